#pragma once

#include <QString>

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// Opens the folder or clip the program was started with exactly as a drop on the window
// would. Takes a path (relative to the working folder) or a "file:" URL, the two forms file
// managers pass to "open with".
void openLaunchArgument(model::AppModel& model, const QString& argument);

}  // namespace tonaldock::ui
