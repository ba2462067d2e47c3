#pragma once

#include <filesystem>

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class ElidedLabel;

// One registered LUT folder: its symbol (a question badge in amber when nothing is at its path
// any more, e.g. an unmounted volume), its name over the folder that holds it, and buttons to
// show it in the file manager and to remove it from the model's list.
class LUTFolderRow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString symbolName READ symbolName)
  Q_PROPERTY(QColor symbolColour READ symbolColour)

 public:
  LUTFolderRow(model::AppModel* model, std::filesystem::path folder, QWidget* parent = nullptr);

  const std::filesystem::path& folder() const { return folder_; }
  bool exists() const { return exists_; }
  // Looks at the disk again; the symbol changes when the folder came or went. True when it
  // did.
  bool refreshPresence();

  QString symbolName() const;
  QColor symbolColour() const;

  QToolButton* revealButton() const { return reveal_; }
  QToolButton* removeButton() const { return remove_; }
  QLabel* nameLabel() const { return name_; }
  ElidedLabel* parentLabel() const { return parent_; }

 private:
  void applyColours();

  model::AppModel* model_;
  std::filesystem::path folder_;
  bool exists_ = false;

  QLabel* symbol_;
  QLabel* name_;
  ElidedLabel* parent_;
  QToolButton* reveal_;
  QToolButton* remove_;
};

}  // namespace tonaldock::ui
