#include "tonal_dock/main_window/style/symbols.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

namespace {

const QString kLightTheme = QStringLiteral("breeze");
const QString kDarkTheme = QStringLiteral("breeze-dark");

// The one place where a symbol name meets an icon of the theme. The names are Breeze's, chosen
// by how they look at 16 and 22 pixels rather than by what they are called: most of them are
// one-colour glyphs that tint cleanly, and where Breeze has no glyph of the same shape the
// nearest one that says the same thing stands in (a question bubble for a folder in doubt,
// the framed zoom arrows for the magnifying glasses).
const QHash<QString, QString>& iconNames() {
  static const QHash<QString, QString> table = {
      // Folders and drives.
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
      {QStringLiteral("folder.badge.questionmark"), QStringLiteral("emblem-question")},
      {QStringLiteral("questionmark.folder"), QStringLiteral("dialog-question")},
      {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
      {QStringLiteral("externaldrive.trianglebadge.exclamationmark"),
       QStringLiteral("disk-quota-critical")},
      {QStringLiteral("arrow.up.forward.square"), QStringLiteral("document-open-folder")},
      // Window and settings.
      {QStringLiteral("sidebar.trailing"), QStringLiteral("view-right-new")},
      {QStringLiteral("swatchpalette"), QStringLiteral("color-management")},
      {QStringLiteral("arrow.down.circle"), QStringLiteral("download")},
      {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
      // States of clips and batches.
      {QStringLiteral("exclamationmark.triangle"), QStringLiteral("data-warning")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("emblem-warning")},
      {QStringLiteral("exclamationmark"), QStringLiteral("emblem-important-symbolic")},
      {QStringLiteral("minus.circle"), QStringLiteral("process-stop")},
      {QStringLiteral("clock"), QStringLiteral("clock")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-success")},
      {QStringLiteral("checkmark"), QStringLiteral("dialog-ok-apply")},
      {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
      {QStringLiteral("xmark"), QStringLiteral("edit-delete-remove")},
      // Clip orientation.
      {QStringLiteral("rectangle.portrait"), QStringLiteral("rotation-locked-portrait")},
      {QStringLiteral("rectangle"), QStringLiteral("rotation-locked-landscape")},
      // Preview.
      {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
      {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
      {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("zoom-fit-best")},
      {QStringLiteral("1.magnifyingglass"), QStringLiteral("zoom-original")},
      {QStringLiteral("star"), QStringLiteral("rating-unrated")},
      {QStringLiteral("star.fill"), QStringLiteral("rating")},
  };
  return table;
}

bool followsPalette(const QString& theme) { return theme == kLightTheme || theme == kDarkTheme; }

// Breeze draws its one-colour symbols in the text colour of its own scheme, so a dark window
// needs Breeze Dark. Icons already handed out look the theme up again when it changes.
void matchThemeToPalette() {
  if (!followsPalette(QIcon::themeName())) return;
  const QString wanted = isDark(QGuiApplication::palette()) ? kDarkTheme : kLightTheme;
  if (QIcon::themeName() != wanted) QIcon::setThemeName(wanted);
}

class ThemeFollower : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
      matchThemeToPalette();
    return false;
  }
};

// The folders where icon themes are installed. Desktop platforms name them already; the
// offscreen and minimal platforms do not, and there the symbols would all be missing.
void addSystemIconFolders() {
  QStringList paths = QIcon::themeSearchPaths();
  QStringList folders = {QDir::homePath() + QStringLiteral("/.icons")};
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << data + QStringLiteral("/icons");
  folders << QStringLiteral("/usr/share/icons");
  for (const QString& folder : folders) {
    if (!paths.contains(folder) && QDir(folder).exists()) paths << folder;
  }
  QIcon::setThemeSearchPaths(paths);
}

// The icon with the white details inside a coloured shape (the mark in a warning triangle,
// the tick in a success badge) cut out, so that filling it with one colour keeps them. A glyph
// that is all one colour, light or dark, is left alone.
void cutOutWhiteDetails(QImage& image) {
  auto whiteness = [](QRgb pixel) {
    const int lowest = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return std::clamp((lowest - 200) / 45.0, 0.0, 1.0);
  };
  bool hasWhite = false;
  bool hasColour = false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) < 128) continue;
      const double white = whiteness(line[x]);
      hasWhite = hasWhite || white >= 1;
      hasColour = hasColour || white <= 0;
    }
  }
  if (!hasWhite || !hasColour) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = qRound(qAlpha(line[x]) * (1 - whiteness(line[x])));
      line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
    }
  }
}

}  // namespace

QIcon symbol(const QString& name) {
  const QString iconName = symbolIconName(name);
  if (iconName.isEmpty()) return {};
  matchThemeToPalette();
  return QIcon::fromTheme(iconName);
}

QPixmap tintedSymbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
  const int pixels = qRound(size * devicePixelRatio);
  QImage image(pixels, pixels, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QIcon icon = symbol(name);
  if (!icon.isNull()) {
    {
      // Breeze's sizes are fixed; QIcon::paint would centre the nearest smaller one instead
      // of filling the square.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(image.rect(), icon.pixmap(QSize(size, size), devicePixelRatio));
    }
    cutOutWhiteDetails(image);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

void installSymbolTheme() {
  addSystemIconFolders();
  QIcon::setFallbackThemeName(isDark(QGuiApplication::palette()) ? kDarkTheme : kLightTheme);
  const QString theme = QIcon::themeName();
  if (theme.isEmpty() || theme == QStringLiteral("hicolor")) QIcon::setThemeName(kLightTheme);
  matchThemeToPalette();
  static bool following = false;
  if (!following && qApp != nullptr) {
    qApp->installEventFilter(new ThemeFollower(qApp));
    following = true;
  }
}

QStringList symbolNames() {
  QStringList names = iconNames().keys();
  names.sort();
  return names;
}

QString symbolIconName(const QString& name) { return iconNames().value(name); }

}  // namespace tonaldock::ui
