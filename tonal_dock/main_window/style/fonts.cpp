#include "tonal_dock/main_window/style/fonts.h"

#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

namespace tonaldock::ui {

namespace {

bool hasTabularDigits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero)) return false;
  }
  return true;
}

}  // namespace

double systemFontScale() {
  // The sizes are drawn for a 10-point desktop font. A larger one (a user who needs bigger
  // text) scales every style with it, so no text of ours stays small beside the system's.
  constexpr double kDesignedFor = 10.0;
  const QFont font = QApplication::font();
  double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0 / 96.0;
  return points > kDesignedFor ? points / kDesignedFor : 1.0;
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPixelSize(static_cast<int>(std::lround(pixelSize * systemFontScale())));
  font.setWeight(weight);
  return font;
}

QFont bodyFont() { return systemFont(13); }
QFont calloutFont() { return systemFont(12); }
QFont captionFont() { return systemFont(11); }
QFont caption2Font() { return systemFont(10); }
QFont headlineFont() { return systemFont(13, QFont::DemiBold); }

QFont monospacedDigits(QFont font) {
  // This Qt cannot switch on a font's tabular-figures feature. The usual desktop fonts (DejaVu
  // Sans, Noto Sans, Cantarell) draw their digits at one width anyway, so the font stays as it
  // is; only a font with proportional digits gives way to the system's fixed-width font at the
  // same size and weight, which looks different but no longer jitters while counting.
  if (hasTabularDigits(font)) return font;
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (font.pixelSize() > 0)
    fixed.setPixelSize(font.pixelSize());
  else
    fixed.setPointSizeF(font.pointSizeF());
  fixed.setWeight(font.weight());
  fixed.setItalic(font.italic());
  return fixed;
}

}  // namespace tonaldock::ui
