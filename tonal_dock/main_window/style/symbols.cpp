#include "tonal_dock/main_window/style/symbols.h"

#include <QHash>
#include <QPainter>

namespace tonaldock::ui {

namespace {

// The one place where a symbol name meets an icon of the theme. Names are Breeze's, most of
// them from its 16 and 22 pixel action and status sets, which draw in one colour and tint well.
const QHash<QString, QString>& iconNames() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
      {QStringLiteral("folder.badge.questionmark"), QStringLiteral("dialog-question")},
      {QStringLiteral("questionmark.folder"), QStringLiteral("dialog-question")},
      {QStringLiteral("sidebar.trailing"), QStringLiteral("sidebar-expand-right")},
      {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
      {QStringLiteral("externaldrive.trianglebadge.exclamationmark"),
       QStringLiteral("data-warning")},
      {QStringLiteral("exclamationmark.triangle"), QStringLiteral("data-warning")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
      {QStringLiteral("exclamationmark"), QStringLiteral("emblem-important")},
      {QStringLiteral("rectangle.portrait"), QStringLiteral("rotation-locked-portrait")},
      {QStringLiteral("rectangle"), QStringLiteral("rotation-locked-landscape")},
      {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
      {QStringLiteral("clock"), QStringLiteral("clock")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-success")},
      {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
      {QStringLiteral("xmark"), QStringLiteral("window-close")},
      {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
      {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out")},
      {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in")},
      {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("zoom-fit-best")},
      {QStringLiteral("1.magnifyingglass"), QStringLiteral("zoom-original")},
      {QStringLiteral("star"), QStringLiteral("rating-unrated")},
      {QStringLiteral("star.fill"), QStringLiteral("rating")},
      {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
  };
  return table;
}

}  // namespace

QIcon symbol(const QString& name) {
  const auto found = iconNames().constFind(name);
  if (found == iconNames().constEnd()) return {};
  return QIcon::fromTheme(found.value());
}

QPixmap tintedSymbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
  const QIcon icon = symbol(name);
  const int pixels = qRound(size * devicePixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  if (!icon.isNull()) {
    QPainter painter(&pixmap);
    icon.paint(&painter, QRect(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
  }
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

void installSymbolTheme() {
  QIcon::setFallbackThemeName(QStringLiteral("breeze"));
  const QString theme = QIcon::themeName();
  if (theme.isEmpty() || theme == QStringLiteral("hicolor"))
    QIcon::setThemeName(QStringLiteral("breeze"));
}

}  // namespace tonaldock::ui
