#include "tonal_dock/main_window/style/symbols.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

namespace {

const QString kLightTheme = QStringLiteral("breeze");
const QString kDarkTheme = QStringLiteral("breeze-dark");

// The one place where a symbol name meets an icon of the theme. The names are Breeze's, chosen
// by how they look at 16 and 22 pixels rather than by what they are called: most of them are
// one-colour glyphs that tint cleanly, and where Breeze has no glyph of the same shape the
// nearest one that says the same thing stands in (a question badge for a folder in doubt,
// the framed zoom arrows for the magnifying glasses).
const QHash<QString, QString>& iconNames() {
  static const QHash<QString, QString> table = {
      // Folders and drives.
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
      {QStringLiteral("folder.badge.questionmark"), QStringLiteral("emblem-question")},
      {QStringLiteral("questionmark.folder"), QStringLiteral("emblem-question")},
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
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
      {QStringLiteral("checkmark"), QStringLiteral("dialog-ok-apply")},
      {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
      {QStringLiteral("xmark"), QStringLiteral("edit-delete-remove")},
      // Clip orientation.
      {QStringLiteral("rectangle.portrait"), QStringLiteral("smartphone")},
      {QStringLiteral("rectangle"), QStringLiteral("video-television")},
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
// the question mark in a badge) cut out, so that filling it with one colour keeps them. Each
// pixel is read as a mix of the shape's main colour and white, which is how the antialiased
// edges of a small mark come out; its share of white becomes transparency. Pixels of a third
// colour (a red badge on a grey drive) keep all of their coverage, and so does a glyph whose
// main colour is light itself (Breeze Dark's), where white is no detail.
void cutOutWhiteDetails(QImage& image) {
  // The main colour is the one that covers the most, counting partly covered pixels by their
  // share (a glyph of thin antialiased strokes has few fully opaque pixels) and taking colours
  // a few steps apart as one.
  struct Cluster {
    double weight = 0, red = 0, green = 0, blue = 0;
    QRgb mean() const {
      return qRgb(qRound(red / weight), qRound(green / weight), qRound(blue / weight));
    }
  };
  std::vector<Cluster> clusters;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      if (qAlpha(pixel) == 0) continue;
      auto near = std::find_if(clusters.begin(), clusters.end(), [pixel](const Cluster& cluster) {
        const QRgb mean = cluster.mean();
        return std::abs(qRed(mean) - qRed(pixel)) + std::abs(qGreen(mean) - qGreen(pixel)) +
                   std::abs(qBlue(mean) - qBlue(pixel)) <= 36;
      });
      if (near == clusters.end()) near = clusters.insert(clusters.end(), Cluster{});
      const double weight = qAlpha(pixel) / 255.0;
      near->weight += weight;
      near->red += weight * qRed(pixel);
      near->green += weight * qGreen(pixel);
      near->blue += weight * qBlue(pixel);
    }
  }
  if (clusters.empty()) return;
  const QRgb main = std::max_element(clusters.cbegin(), clusters.cend(),
                                     [](const Cluster& a, const Cluster& b) { return a.weight < b.weight; })
                        ->mean();
  if (std::min({qRed(main), qGreen(main), qBlue(main)}) >= 200) return;
  const double toWhite[] = {255.0 - qRed(main), 255.0 - qGreen(main), 255.0 - qBlue(main)};
  const double length = toWhite[0] * toWhite[0] + toWhite[1] * toWhite[1] + toWhite[2] * toWhite[2];
  constexpr double kThirdColour = 60;  // distance from the main-to-white line, in 0…255 units
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      if (qAlpha(pixel) == 0) continue;
      const double offset[] = {double(qRed(pixel) - qRed(main)), double(qGreen(pixel) - qGreen(main)),
                               double(qBlue(pixel) - qBlue(main))};
      const double share = std::clamp(
          (offset[0] * toWhite[0] + offset[1] * toWhite[1] + offset[2] * toWhite[2]) / length, 0.0, 1.0);
      double distance = 0;
      for (int c = 0; c < 3; ++c) distance += std::pow(offset[c] - share * toWhite[c], 2);
      if (std::sqrt(distance) > kThirdColour) continue;
      line[x] = qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qRound(qAlpha(pixel) * (1 - share)));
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
