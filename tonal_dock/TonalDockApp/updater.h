#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QWidget;

namespace tonaldock::app {

// What one check came to. A newer version carries its number, notes and download page; a
// failure carries a German reason.
struct UpdateCheckResult {
  enum class Kind { updateAvailable, upToDate, failed };
  Kind kind = Kind::failed;
  // The user asked for this check (menu or settings) rather than the launch.
  bool userInitiated = false;
  QString version;
  QString notes;
  QUrl downloadPage;
  QString error;
};

// Dot-separated version numbers compared component by component as numbers ("0.10.0" is newer
// than "0.9.3"); a missing component counts as 0. Empty when `text` is not such a number.
std::optional<std::vector<unsigned long long>> parseVersion(const QString& text);
// -1, 0 or 1 as `a` is older than, equal to or newer than `b`.
int compareVersions(const std::vector<unsigned long long>& a,
                     const std::vector<unsigned long long>& b);

// Reads the build's update feed, a small JSON document
//   {"version": "1.2.0", "notes": "…", "url": "https://…"}
// over HTTPS only, and offers a newer version by sending the user to its download page:
// nothing is downloaded or run. Keeps its own two settings (whether to check at launch, when
// the last check completed). Lives on the main thread.
class Updater : public QObject {
  Q_OBJECT

 public:
  // Shows a result to the user; the default one opens a dialog.
  using Presenter = std::function<void(const UpdateCheckResult&)>;

  static constexpr const char* kChecksOnLaunchKey = "updates/checksOnLaunch";
  static constexpr const char* kLastCheckDateKey = "updates/lastCheckDate";

  // An empty `feed` switches updates off; `currentVersion` is the version running now.
  Updater(QUrl feed, QString currentVersion, QObject* parent = nullptr);
  ~Updater() override;

  QUrl feedUrl() const { return feed_; }
  QString currentVersion() const { return currentVersion_; }
  // Whether this build has a feed at all.
  bool isEnabled() const { return !feed_.isEmpty(); }

  // Whether the updater looks for a newer version on its own at launch (on unless the user
  // switched it off).
  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool checks);

  // False while a check runs and in a build without a feed.
  bool canCheckForUpdates() const;
  bool isChecking() const { return reply_ != nullptr; }

  // When the last check that got a readable answer completed; none before the first.
  std::optional<QDateTime> lastUpdateCheckDate() const;

  // Once per run: a quiet check as soon as the event loop runs, when automatic checks are on.
  void start();

  // The user asked: check now and tell the outcome, good or bad.
  void checkForUpdates();
  // A check that speaks up only when there is a newer version.
  void checkForUpdatesInBackground();

  void setPresenter(Presenter presenter);
  // How long a whole check may take before it gives up, however slowly the server keeps
  // sending (Qt's own transfer timeout starts again with every byte).
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  // Trusts exactly these certificate authorities and goes to the server directly; for tests
  // against a local server with a certificate made on the spot.
  void setTrustedCertificatesForTesting(const QList<QSslCertificate>& authorities);

  // At most this many characters of release notes are shown; a text label laying out a
  // feed's worth of notes kept the window frozen for seconds.
  static constexpr qsizetype kShownNotesLimit = 2000;
  // `notes` cut to kShownNotesLimit at a line or word break, with "…" where text was left out.
  static QString shownNotes(const QString& notes);

  // The dialog the default presenter shows.
  static void presentInDialog(const UpdateCheckResult& result, const QString& currentVersion,
                              QWidget* parent);

 signals:
  void canCheckForUpdatesChanged();
  void automaticallyChecksForUpdatesChanged();
  void lastUpdateCheckDateChanged();
  // Every check ends here, shown to the user or not.
  void checkFinished(const tonaldock::app::UpdateCheckResult& result);

 private:
  void beginCheck(bool userInitiated);
  void finishReply();
  void finish(UpdateCheckResult result);
  UpdateCheckResult readFeed(const QByteArray& body) const;
  QString networkErrorText(QNetworkReply* reply) const;

  QUrl feed_;
  QString currentVersion_;
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> reply_;
  bool userInitiated_ = false;
  bool started_ = false;
  // Set when the reply was stopped on purpose, so its error reads as the reason, not "aborted".
  QString abortReason_;
  std::chrono::milliseconds timeout_{15000};
  std::optional<QList<QSslCertificate>> trustedAuthorities_;
  Presenter presenter_;
};

}  // namespace tonaldock::app
