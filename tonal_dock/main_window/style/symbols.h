#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tonaldock::ui {

// The application's symbols by their names ("folder", "exclamationmark.triangle.fill", …),
// each mapped in one table to a freedesktop icon name and looked up in the icon theme, with
// Breeze as the fallback theme. An unknown name gives a null icon.
QIcon symbol(const QString& name);

// The symbol drawn in one colour at `size` device-independent pixels (for symbols that carry
// a meaning by their colour: amber warnings, teal finished marks, the white badge symbols).
QPixmap tintedSymbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio);

// Makes Breeze the theme to fall back on; call once before the first window is built.
void installSymbolTheme();

}  // namespace tonaldock::ui
