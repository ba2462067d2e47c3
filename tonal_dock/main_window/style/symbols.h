#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tonaldock::ui {

// The application's symbols by their names ("folder", "exclamationmark.triangle.fill", …),
// each mapped in one table to a freedesktop icon name and looked up in the icon theme, with
// Breeze as the fallback theme. An unknown name gives a null icon.
QIcon symbol(const QString& name);

// The symbol drawn in one colour at `size` device-independent pixels (for symbols that carry
// a meaning by their colour: amber warnings, teal finished marks, the white badge symbols).
QPixmap tintedSymbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio);

// Makes Breeze the theme to fall back on; call once before the first window is built. When
// Breeze is the theme in use, it follows the application palette from then on: Breeze Dark's
// light symbols in a dark window, Breeze's dark ones in a light window.
void installSymbolTheme();

// Every symbol name the table knows, sorted, and the icon name it stands for (empty for an
// unknown name).
QStringList symbolNames();
QString symbolIconName(const QString& name);

}  // namespace tonaldock::ui
