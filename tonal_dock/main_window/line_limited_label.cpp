#include "tonal_dock/main_window/line_limited_label.h"

#include <algorithm>

#include <QPainter>
#include <QTextLayout>

namespace tonaldock::ui {

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(std::max(1, maxLines)) {
  setTextFormat(Qt::PlainText);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList LineLimitedLabel::shownLines(int width) const {
  const QString full = text();
  if (full.isEmpty()) return {};
  width = std::max(width, 1);
  QTextLayout layout(full, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() + 1 == maxLines_) {
      // The last line we may draw takes the rest of the text, shortened to fit.
      const QString rest = full.mid(line.textStart()).simplified();
      lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << full.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

int LineLimitedLabel::heightForLines(int lines) const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  lines = std::max(lines, 1);
  return metrics.height() + (lines - 1) * metrics.lineSpacing() + margins.top() +
         margins.bottom();
}

int LineLimitedLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int textWidth = width - margins.left() - margins.right();
  return heightForLines(static_cast<int>(shownLines(textWidth).size()));
}

QSize LineLimitedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int oneLine = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
  // Wide enough for a short message on one line; a long one wraps rather than widening the card.
  const int width = std::min(oneLine, 360);
  return {width, heightForWidth(width)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 6, heightForLines(1)};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QFontMetrics metrics(font());
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  int y = area.top();
  for (const QString& line : shownLines(area.width())) {
    painter.drawText(QRect(area.left(), y, area.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += metrics.lineSpacing();
  }
}

}  // namespace tonaldock::ui
