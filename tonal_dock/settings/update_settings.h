#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tonaldock::app {
class UpdateController;
}

namespace tonaldock::ui {

// The "Updates" tab: whether the application looks for a newer version when it opens, a
// button to look now, and when it last looked. Everything shown lives in the update
// controller; without one, or in a build without an update feed, the tab says that updates
// are off and offers nothing.
class UpdateSettings : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateSettings(app::UpdateController* updates, QWidget* parent = nullptr);

  QCheckBox* checksOnLaunchToggle() const { return checksOnLaunch_; }
  QLabel* explanation() const { return explanation_; }
  QPushButton* checkNowButton() const { return checkNow_; }
  QLabel* lastCheckLabel() const { return lastCheck_; }
  QLabel* unavailableNote() const { return unavailable_; }

 private:
  bool isEnabled() const;
  void refresh();
  void refreshLastCheck();
  void applyColours();

  app::UpdateController* updates_;
  QCheckBox* checksOnLaunch_;
  QLabel* explanation_;
  QPushButton* checkNow_;
  QLabel* lastCheck_;
  QLabel* unavailable_;
};

}  // namespace tonaldock::ui
