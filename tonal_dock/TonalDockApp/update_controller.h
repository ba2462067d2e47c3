#pragma once

#include <optional>

#include <QDateTime>
#include <QObject>

namespace tonaldock::app {

class Updater;

// The application's small observable wrapper around the updater: whether it checks on its own
// at launch, whether a check may be started now, and the check-now request. The settings
// window shows the flag, the date and the button; the menu shows the command.
class UpdateController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool checksOnLaunch READ checksOnLaunch WRITE setChecksOnLaunch NOTIFY
                 checksOnLaunchChanged)
  Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

 public:
  // Takes the updater (made with the build's feed address) and starts it: a check in the
  // background when automatic checks are on.
  explicit UpdateController(Updater* updater, QObject* parent = nullptr);

  bool checksOnLaunch() const { return checksOnLaunch_; }
  // Stores the flag and writes it into the updater only when the updater's differs.
  void setChecksOnLaunch(bool checks);
  bool canCheck() const { return canCheck_; }
  // When the last completed check was; none before the first.
  std::optional<QDateTime> lastCheckDate() const;
  // Whether this build has an update feed at all (an empty feed address switches updates off).
  bool isEnabled() const;

  Updater* updater() const { return updater_; }

  // The user asked: check now and say what came of it.
  void checkForUpdates();

 signals:
  void checksOnLaunchChanged();
  void canCheckChanged();
  void lastCheckDateChanged();

 private:
  Updater* updater_;
  bool checksOnLaunch_ = false;
  bool canCheck_ = true;
};

}  // namespace tonaldock::app
