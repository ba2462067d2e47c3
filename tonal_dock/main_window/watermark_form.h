#pragma once

#include <QWidget>

class QComboBox;
class QFormLayout;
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
};

}  // namespace tonaldock::ui
