#pragma once

class QWidget;

namespace tonaldock::ui {

// Whether Escape, pressed now, is meant for `window` itself rather than for what holds the
// keyboard: a text field where the user drops an edit, an open popup or popover, a dialog.
// Only then may Escape cancel the window's work; a batch lost to a key meant for a field
// cannot be brought back.
bool escapeReachesWindow(const QWidget* window);

}  // namespace tonaldock::ui
