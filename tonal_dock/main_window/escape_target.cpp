#include "tonal_dock/main_window/escape_target.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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

}  // namespace tonaldock::ui
