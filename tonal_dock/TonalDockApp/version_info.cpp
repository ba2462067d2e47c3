#include "tonal_dock/TonalDockApp/version_info.h"

// The build passes these to this file only, so a new build number recompiles one file.
#ifndef TONALDOCK_APP_VERSION
#define TONALDOCK_APP_VERSION ""
#endif
#ifndef TONALDOCK_BUILD_NUMBER
#define TONALDOCK_BUILD_NUMBER ""
#endif
#ifndef TONALDOCK_UPDATE_FEED_URL
#define TONALDOCK_UPDATE_FEED_URL ""
#endif

namespace tonaldock::app {

QString marketingVersion() { return QStringLiteral(TONALDOCK_APP_VERSION).trimmed(); }

QString buildNumber() { return QStringLiteral(TONALDOCK_BUILD_NUMBER).trimmed(); }

QUrl updateFeedUrl() {
  const QString text = QStringLiteral(TONALDOCK_UPDATE_FEED_URL).trimmed();
  return text.isEmpty() ? QUrl() : QUrl(text);
}

}  // namespace tonaldock::app
