#include "tonal_dock/TonalDockApp/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tonaldock::app {

QTranslator* installQtTranslations(QCoreApplication& app, const QString& folder) {
  // The program speaks German whatever the desktop's language, so Qt's part does too.
  auto* table = new QTranslator(&app);
  const QString where =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  if (!table->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                   QStringLiteral("_"), where)) {
    delete table;
    return nullptr;
  }
  QCoreApplication::installTranslator(table);
  return table;
}

}  // namespace tonaldock::app
