#include "tonal_dock/main_window/style/fonts.h"

#include <QApplication>

namespace tonaldock::ui {

QFont systemFont(int pixelSize, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QFont bodyFont() { return systemFont(13); }
QFont calloutFont() { return systemFont(12); }
QFont captionFont() { return systemFont(11); }
QFont caption2Font() { return systemFont(10); }
QFont headlineFont() { return systemFont(13, QFont::DemiBold); }

QFont monospacedDigits(QFont font) {
  // Qt 6.4 cannot switch on a font's tabular-figures feature. The desktop UI fonts (Noto Sans,
  // DejaVu Sans, Cantarell, Inter's default) already draw their digits at one width, so the
  // font stays as it is.
  return font;
}

}  // namespace tonaldock::ui
