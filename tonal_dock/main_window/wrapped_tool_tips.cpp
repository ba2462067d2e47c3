/*
 * Replaces the application's plain tooltips with wrapping ones at the moment they are shown. A
 * single event filter, installed on first use, catches tooltip events, asks shownToolTip() for the
 * text to display and steps in only when that differs from the widget's own.
 */
#include "tonal_dock/main_window/wrapped_tool_tips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace tonaldock::ui {

namespace {

// Wider than this, a line is hard to follow; rich text wraps at about this many characters.
constexpr int kLongestPlainLine = 70;

class ToolTipWrapper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString text = widget->toolTip();
    const QString shown = shownToolTip(text);
    // Unchanged text goes back to the widget, which handles the event as usual.
    if (shown == text) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), shown, widget, QRect(), widget->toolTipDuration());
    return true;
  }
};

}  // namespace

QString shownToolTip(const QString& text) {
  if (text.isEmpty() || Qt::mightBeRichText(text)) return text;
  bool longLine = false;
  // One line of 71 characters converts the whole tip; lines of exactly 70 stay plain.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    longLine |= line.size() > kLongestPlainLine;
  }
  if (!longLine) return text;
  // Escaping comes before the line breaks are put in, or their tags would be escaped too and
  // appear as text.
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

void wrapLongToolTips() {
  static ToolTipWrapper* wrapper = [] {
    auto* filter = new ToolTipWrapper(qApp);
    qApp->installEventFilter(filter);
    return filter;
  }();
  Q_UNUSED(wrapper);
}

}  // namespace tonaldock::ui
