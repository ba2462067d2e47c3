#pragma once

class QWidget;

namespace tonaldock::ui {

// Asks, over `parent`, whether to quit while a batch renders: quitting cancels it and throws
// away the clips in progress. "Weiterrendern" is the default and what Escape chooses, so a
// slip of Strg+Q costs nothing. True when the user chooses to quit.
bool confirmQuitDuringBatch(QWidget* parent);

}  // namespace tonaldock::ui
