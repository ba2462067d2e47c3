#pragma once

#include <QFont>

namespace tonaldock::ui {

// Fonts sized in device-independent pixels, so the window keeps its proportions at any screen
// scale. The text styles name their size once here, for a desktop font of up to 10 points; a
// larger desktop font scales them all (systemFontScale()).
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The desktop font's size over the 10 points the styles are drawn for, at least 1.
double systemFontScale();

QFont bodyFont();      // 13
QFont calloutFont();   // 12
QFont captionFont();   // 11
QFont caption2Font();  // 10
QFont headlineFont();  // 13, semibold

// Digits of equal width, for numbers that change while they are shown.
QFont monospacedDigits(QFont font);

}  // namespace tonaldock::ui
