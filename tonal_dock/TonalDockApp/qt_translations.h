#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace tonaldock::app {

// Makes Qt's own texts (the folder dialog's "Suchen in:", "Neues Verzeichnis", "Abbrechen", the
// standard buttons and context menus) German like the rest of the program, from Qt's German
// table `qtbase_de.qm` (Debian: qt6-translations-l10n) in Qt's translations folder, or in
// `folder` when given. Returns the installed table (owned by `app`), or null when it is
// missing and the texts stay English.
QTranslator* installQtTranslations(QCoreApplication& app, const QString& folder = {});

}  // namespace tonaldock::app
