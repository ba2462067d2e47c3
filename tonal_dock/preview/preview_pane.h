#pragma once

#include <QWidget>

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class CardSlot;
class GradingPanel;
class PictureArea;
class PositionRow;
class PreviewGeometry;
class ZoomBar;

// The middle column's content, top to bottom: the card about the batch, the before/after
// picture with its zoom bar, the position in the clip and the grading controls. Its own state
// is only how the picture is looked at (`geometry()`), which outlives clip changes.
class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(model::AppModel* model, QWidget* parent = nullptr);

  PreviewGeometry* geometry() const { return geometry_; }
  CardSlot* cardSlot() const { return cardSlot_; }
  PictureArea* pictureArea() const { return pictureArea_; }
  ZoomBar* zoomBar() const { return zoomBar_; }
  PositionRow* positionRow() const { return positionRow_; }
  GradingPanel* gradingPanel() const { return gradingPanel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeZoomBar();

  PreviewGeometry* geometry_;
  CardSlot* cardSlot_;
  PictureArea* pictureArea_;
  ZoomBar* zoomBar_;
  PositionRow* positionRow_;
  GradingPanel* gradingPanel_;
};

}  // namespace tonaldock::ui
