#pragma once

class QWidget;

namespace tonaldock::ui {

// Lets Escape and Strg+W (and the desktop's own close keys) close `window`, as users expect
// of a secondary window such as the settings or the About window.
void addCloseShortcuts(QWidget* window);

}  // namespace tonaldock::ui
