#pragma once

#include <QString>
#include <QUrl>

namespace tonaldock::app {

// What this build was made as, set once by the build: the version users see, the build
// number (empty when the build gave none) and the address of the update feed (empty when this
// build has no updates).
QString marketingVersion();
QString buildNumber();
QUrl updateFeedUrl();

}  // namespace tonaldock::app
