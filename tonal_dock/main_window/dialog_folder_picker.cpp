#include "tonal_dock/main_window/dialog_folder_picker.h"

#include <QApplication>
#include <QFileDialog>

#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

std::optional<std::filesystem::path> DialogFolderPicker::pickFolder(
    const QString& title, const std::optional<std::filesystem::path>& startAt) {
  QWidget* over = QApplication::activeWindow();
  if (!over) over = parent_;
  // Not read-only, so the dialog offers "Neuer Ordner": a destination is often made on the spot.
  const QString folder = QFileDialog::getExistingDirectory(
      over, title, startAt ? model::toQString(*startAt) : QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return model::toPath(folder);
}

}  // namespace tonaldock::ui
