#pragma once

#include <functional>

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

class QWidget;

namespace tonaldock::ui {

// The window counts as dark when its palette's window colour is dark; the brand colours take
// their dark or light components from that, so a palette change switches them at once.
bool isDark(const QPalette& palette);

QColor brandTeal(const QPalette& palette);
QColor brandAmber(const QPalette& palette);

// From the dark teal at the top-left corner of `rect` to the dark amber at its bottom-right;
// the same in light and dark windows.
QLinearGradient brandGradient(const QRectF& rect);

// The semantic styles every view shares, made from the palette so a system theme carries
// through: text at decreasing emphasis, fills for tracks, the card background and hairlines.
QColor primaryText(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
QColor quaternaryFill(const QPalette& palette);
QColor quinaryFill(const QPalette& palette);
QColor secondaryBackground(const QPalette& palette);
QColor separator(const QPalette& palette);

// Runs `apply` now and again whenever `widget`'s palette changes (the system switched between
// light and dark); for views that hand a brand colour on to a child instead of painting it.
// `apply` may change palettes itself: it is not re-entered.
void followPalette(QWidget* widget, std::function<void()> apply);

// Gives a window's selections, check marks, focus rings and links the brand teal of its
// current palette. Call it from followPalette() so it follows light and dark.
void tintWithBrand(QWidget* window);

// Sets the text colour of a label, button or check box.
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace tonaldock::ui
