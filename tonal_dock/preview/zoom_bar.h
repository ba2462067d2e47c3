#pragma once

#include <QWidget>

class QToolButton;
class QVariantAnimation;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class PreviewGeometry;

// The row of zoom buttons over the picture's bottom-right corner: zoom out and in by 1.5,
// one preview pixel per point ("1:1", where banding shows), and back to the fitted picture.
// Hidden and disabled while there is no picture. Changes ease out over 0.15 s.
class ZoomBar : public QWidget {
  Q_OBJECT

 public:
  ZoomBar(model::AppModel* model, PreviewGeometry* geometry, QWidget* parent = nullptr);

  QToolButton* zoomOutButton() const { return zoomOut_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QToolButton* oneToOneButton() const { return oneToOne_; }
  QToolButton* fitButton() const { return fit_; }

  // The zoom at which one pixel of the preview takes one point of the picture area:
  // its width over the area's, within 1…12; 1 without a picture or an area.
  double oneToOneZoom() const;

  // Turns the easing off (tests and screenshots want the final zoom at once).
  static void setAnimated(bool animated);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void zoomTo(double zoom);
  void refresh();
  void applyColours();

  model::AppModel* model_;
  PreviewGeometry* geometry_;
  QToolButton* zoomOut_;
  QToolButton* zoomIn_;
  QToolButton* oneToOne_;
  QToolButton* fit_;
  QVariantAnimation* easing_;
};

}  // namespace tonaldock::ui
