#include "tonal_dock/main_window/close_shortcuts.h"

#include <QAction>
#include <QWidget>

namespace tonaldock::ui {

void addCloseShortcuts(QWidget* window) {
  auto* close = new QAction(window);
  close->setObjectName(QStringLiteral("closeWindow"));
  QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
    if (!keys.contains(key)) keys << key;
  }
  close->setShortcuts(keys);
  close->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(close, &QAction::triggered, window, &QWidget::close);
  window->addAction(close);
}

}  // namespace tonaldock::ui
