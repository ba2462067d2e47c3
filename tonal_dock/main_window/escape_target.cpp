#include "tonal_dock/main_window/escape_target.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tonaldock::ui {

namespace {

bool takesText(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget)) {
    return true;
  }
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

}  // namespace

bool escapeReachesWindow(const QWidget* window) {
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return true;
  if (focus->window() != window) return false;
  return !takesText(focus);
}

EscapeTarget::EscapeTarget(QWidget* window) : QObject(window), window_(window) {
  qApp->installEventFilter(this);
}

EscapeTarget::~EscapeTarget() { qApp->removeEventFilter(this); }

bool EscapeTarget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride ||
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
    return false;
  }
  // Other windows (the settings, a dialog) keep their own Escape.
  const auto* widget = qobject_cast<const QWidget*>(watched);
  const bool ours = QApplication::activePopupWidget() || (widget && widget->window() == window_);
  if (!ours || escapeReachesWindow(window_)) return false;
  // Claimed for the widget that has the keyboard: no shortcut runs, the key press goes to it.
  event->accept();
  return true;
}

}  // namespace tonaldock::ui
