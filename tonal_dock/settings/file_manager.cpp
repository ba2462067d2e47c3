#include "tonal_dock/settings/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

namespace {

// The file manager is started by the bus when it is not running yet; give it time for that,
// but not forever.
constexpr int kCallTimeoutMs = 10000;

void openParentFolder(const std::filesystem::path& folder) {
  std::filesystem::path parent = folder;
  if (!parent.has_filename()) parent = parent.parent_path();  // a trailing separator
  parent = parent.parent_path();
  if (parent.empty()) parent = folder;
  QDesktopServices::openUrl(QUrl::fromLocalFile(model::toQString(parent)));
}

FolderRevealer& currentRevealer() {
  static FolderRevealer revealer = showInFileManager;
  return revealer;
}

}  // namespace

void showInFileManager(const std::filesystem::path& folder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openParentFolder(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(model::toQString(folder)).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* finished) {
                     // No file manager on the bus answers with an error at once.
                     if (finished->isError()) openParentFolder(folder);
                     finished->deleteLater();
                   });
}

FolderRevealer setFolderRevealer(FolderRevealer revealer) {
  FolderRevealer previous = std::move(currentRevealer());
  currentRevealer() = revealer ? std::move(revealer) : FolderRevealer(showInFileManager);
  return previous;
}

void revealFolder(const std::filesystem::path& folder) { currentRevealer()(folder); }

}  // namespace tonaldock::ui
