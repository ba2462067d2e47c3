#pragma once

#include <QWidget>

class QPainter;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class ActivityIndicator;
class ComparisonView;
class PreviewGeometry;

// The black rounded area of the middle column that holds the picture. It shows, by
// precedence: the before/after comparison of the current preview, fitted to the frame's
// aspect ratio; the reason the preview failed; that no clip is selected; why the selected clip
// cannot be read; or a spinner while the first picture of a clip is coming. While a newer
// picture renders over one already shown, a small badge turns in the top-right corner; while
// the picture only stands in for the exact frame of the position (a nearby one shown at once),
// a quiet "≈" sits in the top-left.
class PictureArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRadius = 12;

  PictureArea(model::AppModel* model, PreviewGeometry* geometry, QWidget* parent = nullptr);

  ComparisonView* comparisonView() const { return view_; }

  // What stands in the area in place of a picture; empty while a picture or the spinner shows.
  QString text() const;
  bool showsPicture() const;
  bool showsSpinner() const;
  bool showsBusyBadge() const;
  bool showsApproximateMark() const;

  // Paints the soft shadow an area at `area` casts (black at 0.18, blurred over 14 pixels,
  // 6 pixels down). The parent paints it under the area; the area paints it again into its
  // own rounded-off corners, which lie over the parent.
  static void paintShadow(QPainter& painter, const QRect& area);

  QSize sizeHint() const override { return {480, 270}; }
  QSize minimumSizeHint() const override { return {160, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeChildren();

  model::AppModel* model_;
  PreviewGeometry* geometry_;
  ComparisonView* view_;
  ActivityIndicator* spinner_;
  QWidget* badge_;
  QWidget* approximateMark_;
  QWidget* corners_;
};

}  // namespace tonaldock::ui
