// tonal_dock [FOLDER]: the desktop application. A folder or clip given on the command line
// opens as the source folder, exactly as if it had been dropped on the window ("open with").
#include <QApplication>
#include <QCommandLineParser>

#include "TonalDockCore/transcode/media_log.h"
#include "tonal_dock/TonalDockApp/qt_translations.h"
#include "tonal_dock/TonalDockApp/tonal_dock_app.h"
#include "tonal_dock/TonalDockApp/version_info.h"
#include "tonal_dock/main_window/launch_argument.h"
#include "tonal_dock/main_window/style/symbols.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("tonal.dock"));
  QApplication::setApplicationName(QStringLiteral("tonal_dock"));
  QApplication::setApplicationDisplayName(QStringLiteral("tonal.dock"));
  QApplication::setApplicationVersion(tonaldock::app::marketingVersion());
  QApplication::setDesktopFileName(QStringLiteral("tonal_dock"));
  tonaldock::app::installQtTranslations(app);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QApplication::translate("main", "Graded Vorschauen und Proxys ganzer Clip-Ordner."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("ORDNER"), QApplication::translate("main", "Ordner oder Clip, der sich öffnen soll."),
      QStringLiteral("[ORDNER]"));
  parser.process(app);

  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();
  tonaldock::app::TonalDockApp shell;
  if (const auto args = parser.positionalArguments(); !args.isEmpty()) {
    tonaldock::ui::openLaunchArgument(shell.model(), args.first());
  }
  shell.showMainWindow();
  return QApplication::exec();
}
