#pragma once

#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The watermark rows of the output panel: none, an image or a text; where, how opaque and how
// wide. Writes the model's filter settings when the user edits and follows them otherwise.
class WatermarkForm : public QWidget {
  Q_OBJECT

 public:
  explicit WatermarkForm(model::AppModel* model, QWidget* parent = nullptr);

 private:
  void refresh();
  void chooseImage();
  void applyColours();

  model::AppModel* model_;
  QFormLayout* form_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QWidget* imageRow_ = nullptr;
  QLineEdit* imageField_ = nullptr;
  QToolButton* chooseButton_ = nullptr;
  QLineEdit* textField_ = nullptr;
  QComboBox* positionBox_ = nullptr;
  QSpinBox* opacityBox_ = nullptr;
  QSpinBox* widthBox_ = nullptr;
  QWidget* problemRow_ = nullptr;  // why the picture cannot be used
  QLabel* problemIcon_ = nullptr;
  QLabel* problemText_ = nullptr;
  QLabel* unusedHint_ = nullptr;  // proxies without the look get no watermark
};

}  // namespace tonaldock::ui
