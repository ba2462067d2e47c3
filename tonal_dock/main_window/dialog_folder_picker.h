#pragma once

#include <QPointer>
#include <QWidget>

#include "tonal_dock/model/folder_picker.h"

namespace tonaldock::ui {

// The model's folder questions as the desktop's folder dialog, over the window the user works
// in (the settings window asks over itself, so it stays in front), else over `parent`.
class DialogFolderPicker : public model::FolderPicker {
 public:
  explicit DialogFolderPicker(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  std::optional<std::filesystem::path> pickFolder(
      const QString& title, const std::optional<std::filesystem::path>& startAt) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace tonaldock::ui
