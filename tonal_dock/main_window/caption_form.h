#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The caption rows of the output panel: its text (with placeholders) and its size. Writes the
// model's filter settings when the user edits and follows them otherwise.
class CaptionForm : public QWidget {
  Q_OBJECT

 public:
  explicit CaptionForm(model::AppModel* model, QWidget* parent = nullptr);

  // The line naming the placeholders, for the panel to place below its card.
  QLabel* placeholderHint() const { return hint_; }

 private:
  void refresh();

  model::AppModel* model_;
  QLineEdit* textField_ = nullptr;
  QComboBox* sizeBox_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace tonaldock::ui
