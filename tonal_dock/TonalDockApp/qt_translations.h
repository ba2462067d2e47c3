#pragma once

#include <QString>

class QCoreApplication;

namespace tonaldock::app {

// Makes Qt's own texts (the folder dialog's "Suchen in:", "Neuer Ordner", "Abbrechen", the
// standard buttons and context menus) German like the rest of the program, from Qt's German
// table `qtbase_de.qm` (Debian: qt6-translations-l10n) in Qt's translations folder, or in
// `folder` when given. Returns false, and the texts stay English, when the table is missing.
bool installQtTranslations(QCoreApplication& app, const QString& folder = {});

}  // namespace tonaldock::app
