#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The small window in which the user names the current settings to keep them as a preset.
// A popup: a click elsewhere closes it like "Abbrechen", and the typed name stays in the
// field for the next time. A name that is already taken is not written over at the first
// Return: the popover says which preset would be replaced and waits for a second "Ersetzen".
class PresetSavePopover : public QFrame {
  Q_OBJECT

 public:
  explicit PresetSavePopover(model::AppModel* model, QWidget* parent = nullptr);

  // Shows the popover below `anchor`, centred on it, with `name` in the field.
  void open(QWidget* anchor, const QString& name);

  QLineEdit* nameField() const { return nameField_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  // The question shown before a preset is replaced; hidden otherwise.
  QLabel* replaceQuestion() const { return question_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void save();
  void updateSaveButton();
  void stopAsking();
  void applyColours();

  model::AppModel* model_;
  QLabel* note_;
  QLabel* question_;
  QString asked_;  // the name, lower-cased, whose replacement the user was asked about
  QLineEdit* nameField_;
  QPushButton* cancelButton_;
  QPushButton* saveButton_;
};

}  // namespace tonaldock::ui
