#include "tonal_dock/main_window/dialog_folder_picker.h"

#include <QFileDialog>

#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

std::optional<std::filesystem::path> DialogFolderPicker::pickFolder(const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(parent_, title);
  if (folder.isEmpty()) return std::nullopt;
  return model::toPath(folder);
}

}  // namespace tonaldock::ui
