// tonal_dock [FOLDER]: the desktop application. A folder or clip given on the command line
// opens as the source folder, exactly as if it had been dropped on the window ("open with").
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "TonalDockCore/transcode/media_log.h"
#include "tonal_dock/main_window/dialog_folder_picker.h"
#include "tonal_dock/main_window/launch_argument.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("tonal.dock"));
  QApplication::setApplicationName(QStringLiteral("tonal_dock"));
  QApplication::setApplicationDisplayName(QStringLiteral("tonal.dock"));
  QApplication::setApplicationVersion(QStringLiteral(TONALDOCK_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("tonal_dock"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QApplication::translate("main", "Graded Vorschauen und Proxys ganzer Clip-Ordner."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("ORDNER"),
                               QApplication::translate("main", "Ordner oder Clip, der sich öffnen soll."),
                               QStringLiteral("[ORDNER]"));
  parser.process(app);

  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();
  tonaldock::model::AppModel model;
  tonaldock::ui::MainWindow window(&model);
  tonaldock::ui::DialogFolderPicker picker(&window);
  model.setFolderPicker(&picker);

  if (const auto args = parser.positionalArguments(); !args.isEmpty()) {
    tonaldock::ui::openLaunchArgument(model, args.first());
  }
  window.show();
  // The LUT folders are read once the window is up, so the first frame is not held back.
  QTimer::singleShot(0, &model, &tonaldock::model::AppModel::reloadLUTLibrary);
  return QApplication::exec();
}
