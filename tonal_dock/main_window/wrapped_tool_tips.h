#pragma once

#include <QString>

namespace tonaldock::ui {

// Long tooltips of the application wrap into lines of a readable width. Qt shows a plain-text
// tooltip on one line, and a sentence of a hundred characters runs off the side of the screen
// that the pointer is near. The widgets keep their plain texts; only the shown tip is
// wrapped. Installed once for the whole application; calling it again does nothing.
void wrapLongToolTips();

// The tooltip as it is shown for `text`: unchanged when it is short or already rich text,
// otherwise as rich text that wraps, with its line breaks kept.
QString shownToolTip(const QString& text);

}  // namespace tonaldock::ui
