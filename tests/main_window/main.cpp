#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TonalDockCore/transcode/media_log.h"
#include "tonal_dock/main_window/style/symbols.h"

// Runs the window tests inside a QApplication with the preferences in a private folder, so
// that no test reads or writes the user's own. The platform is offscreen unless the caller
// chose one (a real display shows the same windows).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("TonalDockWindowTests"));
  QApplication::setApplicationName(QStringLiteral("tonal_dock"));
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();
  return RUN_ALL_TESTS();
}
