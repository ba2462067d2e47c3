#include "tonal_dock/TonalDockApp/update_controller.h"

#include "tonal_dock/TonalDockApp/updater.h"

namespace tonaldock::app {

UpdateController::UpdateController(Updater* updater, QObject* parent)
    : QObject(parent), updater_(updater) {
  // Read, not written back: the updater's own setting is the one that counts at each launch.
  checksOnLaunch_ = updater_->automaticallyChecksForUpdates();
  canCheck_ = updater_->canCheckForUpdates();
  connect(updater_, &Updater::canCheckForUpdatesChanged, this, [this] {
    const bool can = updater_->canCheckForUpdates();
    if (can == canCheck_) return;
    canCheck_ = can;
    emit canCheckChanged();
  });
  connect(updater_, &Updater::lastUpdateCheckDateChanged, this,
          &UpdateController::lastCheckDateChanged);
  updater_->start();
}

void UpdateController::setChecksOnLaunch(bool checks) {
  const bool changed = checks != checksOnLaunch_;
  checksOnLaunch_ = checks;
  if (updater_->automaticallyChecksForUpdates() != checks) {
    updater_->setAutomaticallyChecksForUpdates(checks);
  }
  if (changed) emit checksOnLaunchChanged();
}

std::optional<QDateTime> UpdateController::lastCheckDate() const {
  return updater_->lastUpdateCheckDate();
}

bool UpdateController::isEnabled() const { return updater_->isEnabled(); }

void UpdateController::checkForUpdates() { updater_->checkForUpdates(); }

}  // namespace tonaldock::app
