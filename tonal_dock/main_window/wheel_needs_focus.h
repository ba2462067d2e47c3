#pragma once

class QWidget;

namespace tonaldock::ui {

// Under `panel`, drop-downs, spin boxes and sliders take the mouse wheel only while they have
// the keyboard (a click or Tab gives it to them). A wheel meant to scroll a panel otherwise
// changes whatever control passes under the pointer, unseen, and the next batch uses it; here
// it scrolls the nearest scroll area around the control instead. Covers the controls there
// now and those added to the panel later.
void wheelNeedsFocus(QWidget* panel);

}  // namespace tonaldock::ui
