#pragma once

#include <QObject>

class QWidget;

namespace tonaldock::ui {

// Whether Escape, pressed now, is meant for `window` itself rather than for what holds the
// keyboard: a text field where the user drops an edit, an open popup or popover, a dialog.
// Only then may Escape cancel the window's work; a batch lost to a key meant for a field
// cannot be brought back.
bool escapeReachesWindow(const QWidget* window);

// Keeps Escape from the shortcuts of `window` while a popup is open or a field of the window
// has the keyboard: the key then goes to them alone. Asked when the shortcut fires, the
// question above would come too late: a drop-down list closes on the key's first event,
// before the shortcuts are asked, and the window would take the key that closed the list.
class EscapeTarget : public QObject {
 public:
  explicit EscapeTarget(QWidget* window);
  ~EscapeTarget() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace tonaldock::ui
