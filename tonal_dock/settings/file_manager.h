#pragma once

#include <filesystem>
#include <functional>

namespace tonaldock::ui {

// Shows a folder selected in the desktop's file manager.
using FolderRevealer = std::function<void(const std::filesystem::path&)>;

// Asks the file manager over the session bus to show `folder` selected in its parent; where
// there is no bus, no file manager answers or the call fails, opens the parent folder instead.
// Returns at once; the answer is handled in the event loop.
void showInFileManager(const std::filesystem::path& folder);

// The revealer the settings window calls; showInFileManager unless replaced (tests replace it
// to see the call without a desktop). An empty function restores the default. Returns the one
// it replaces.
FolderRevealer setFolderRevealer(FolderRevealer revealer);
void revealFolder(const std::filesystem::path& folder);

}  // namespace tonaldock::ui
