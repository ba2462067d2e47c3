#pragma once

#include <QString>
#include <QWidget>

#include "TonalDockCore/batch/summary_texts.h"

class QVariantAnimation;

namespace tonaldock::ui {

// The round mark at the head of a batch summary, 28 pixels across: the brand gradient behind
// a check mark for a batch that went through, amber behind a stop sign or an exclamation
// mark for one that was cancelled or had failures. The circle is drawn at `scale` around its
// centre (the summary grows it while it appears); the symbol can bounce once.
class SummaryBadge : public QWidget {
  Q_OBJECT

 public:
  explicit SummaryBadge(SummaryOutcome outcome, QWidget* parent = nullptr);

  SummaryOutcome outcome() const { return outcome_; }
  // The symbol's name ("checkmark", "exclamationmark", "stop.fill").
  QString symbolName() const;

  double scale() const { return scale_; }
  void setScale(double scale);

  // A short overshoot of the symbol, played once when the summary is revealed.
  void bounce();
  // Ends a bounce in progress at the symbol's resting size.
  void finishBounce();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SummaryOutcome outcome_;
  double scale_ = 1;
  double symbolScale_ = 1;
  QVariantAnimation* bounce_;
};

}  // namespace tonaldock::ui
