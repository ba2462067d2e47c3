#include "tonal_dock/main_window/launch_argument.h"

#include <QFileInfo>
#include <QUrl>

#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

void openLaunchArgument(model::AppModel& model, const QString& argument) {
  if (argument.isEmpty()) return;
  QString path = argument;
  if (argument.startsWith(QStringLiteral("file:"))) {
    const QUrl url(argument);
    if (!url.isLocalFile()) return;
    path = url.toLocalFile();
  }
  model.openSourceFolder(model::toPath(QFileInfo(path).absoluteFilePath()));
}

}  // namespace tonaldock::ui
