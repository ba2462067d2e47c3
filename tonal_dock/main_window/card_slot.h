#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The place above the picture for at most one card: the question about existing outputs
// while a run waits for an answer, otherwise the last batch's summary while no batch runs.
// A card slides in from the top edge with a fade, and out again the same way.
class CardSlot : public QWidget {
  Q_OBJECT

 public:
  explicit CardSlot(model::AppModel* model, QWidget* parent = nullptr);

  // The card on show (null when none); for tests.
  QWidget* card() const { return card_; }

  // Space kept below a card, so the slot takes no room at all while it is empty.
  void setGap(int gap) { gap_ = gap; updateGeometry(); }

  // Turns the slide off (tests and screenshots want the final layout at once).
  static void setAnimated(bool animated);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Kind { none, prompt, summary };
  Kind wantedKind() const;
  // Shows the card the model asks for; `contentChanged` makes it again even of the same kind.
  void refresh(bool contentChanged);
  void setShown(double shown);
  void placeCards();
  int cardHeight(const QWidget* card, int width) const;

  model::AppModel* model_;
  Kind kind_ = Kind::none;
  QPointer<QWidget> card_;      // the current card
  QPointer<QWidget> leaving_;   // the card sliding out
  double shown_ = 0;            // 0 hidden … 1 fully in
  int gap_ = 0;
  QVariantAnimation* slide_;
};

}  // namespace tonaldock::ui
