#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs the model tests inside an event loop, with the preferences in a private folder so that
// no test reads or writes the user's own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TonalDockModelTests"));
  QCoreApplication::setApplicationName(QStringLiteral("tonal_dock"));
  QTemporaryDir settingsFolder;
  if (!settingsFolder.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  return RUN_ALL_TESTS();
}
