#pragma once

#include <filesystem>
#include <optional>

#include <QString>

namespace tonaldock::model {

// Asks the user for one folder. The application shows a modal folder dialog; tests script the
// answers.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // The chosen folder, or nothing when the user cancels. The dialog opens at `startAt` when
  // given (the folder the question is about), not at the program's working directory.
  virtual std::optional<std::filesystem::path> pickFolder(
      const QString& title, const std::optional<std::filesystem::path>& startAt) = 0;
};

}  // namespace tonaldock::model
