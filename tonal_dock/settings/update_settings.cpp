#include "tonal_dock/settings/update_settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/settings/form_section.h"

namespace tonaldock::ui {

UpdateSettings::UpdateSettings(app::UpdateController* updates, QWidget* parent)
    : QWidget(parent),
      updates_(updates),
      checksOnLaunch_(new QCheckBox(tr("Beim Öffnen nach Updates suchen"), this)),
      explanation_(new QLabel(this)),
      checkNow_(new QPushButton(tr("Jetzt nach Updates suchen"), this)),
      lastCheck_(new QLabel(this)),
      unavailable_(new QLabel(this)) {
  auto* section = new FormSection(tr("Updates"), this);

  checksOnLaunch_->setObjectName(QStringLiteral("checksOnLaunch"));
  checksOnLaunch_->setFont(bodyFont());
  checksOnLaunch_->setToolTip(
      tr("Fragt beim Start beim Server nach, ob eine neuere Fassung vorliegt. Installiert wird "
         "nichts ohne Zustimmung."));
  explanation_->setObjectName(QStringLiteral("explanation"));
  explanation_->setFont(captionFont());
  explanation_->setWordWrap(true);
  checkNow_->setObjectName(QStringLiteral("checkNow"));
  checkNow_->setAutoDefault(false);
  lastCheck_->setObjectName(QStringLiteral("lastCheck"));
  lastCheck_->setFont(monospacedDigits(captionFont()));
  unavailable_->setObjectName(QStringLiteral("updatesOff"));
  unavailable_->setFont(captionFont());
  unavailable_->setWordWrap(true);
  unavailable_->setText(tr("Diese Fassung sucht nicht nach Updates."));

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(checkNow_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(lastCheck_, 0, Qt::AlignVCenter);

  section->content()->addWidget(checksOnLaunch_);
  section->content()->addWidget(explanation_);
  section->content()->addLayout(row);
  section->content()->addWidget(unavailable_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(20, 16, 20, 16);
  page->setSpacing(0);
  page->addWidget(section);
  page->addStretch(1);

  if (updates_) {
    // Only what the user does goes to the controller: refresh() sets the box quietly, and a
    // box set to the value the controller already holds writes nothing.
    connect(checksOnLaunch_, &QCheckBox::toggled, updates_, [this](bool checks) {
      if (checks != updates_->checksOnLaunch()) updates_->setChecksOnLaunch(checks);
    });
    connect(checkNow_, &QPushButton::clicked, updates_, [this] { updates_->checkForUpdates(); });
    connect(updates_, &app::UpdateController::checksOnLaunchChanged, this, [this] { refresh(); });
    connect(updates_, &app::UpdateController::canCheckChanged, this, [this] { refresh(); });
    connect(updates_, &app::UpdateController::lastCheckDateChanged, this,
            [this] { refreshLastCheck(); });
  }
  refresh();
  followPalette(this, [this] { applyColours(); });
}

bool UpdateSettings::isEnabled() const { return updates_ && updates_->isEnabled(); }

void UpdateSettings::refresh() {
  const bool enabled = isEnabled();
  const bool checks = enabled && updates_->checksOnLaunch();
  {
    const QSignalBlocker quiet(checksOnLaunch_);
    checksOnLaunch_->setChecked(checks);
  }
  checksOnLaunch_->setEnabled(enabled);
  explanation_->setText(checks ? tr("Gefundene Updates werden vorgeschlagen, nicht still "
                                    "installiert.")
                               : tr("Es wird von sich aus nicht nachgesehen. Die Suche lässt "
                                    "sich unten jederzeit anstoßen."));
  // Without a feed the explanation would promise a search that cannot start; the note says why
  // instead.
  explanation_->setVisible(enabled);
  checkNow_->setEnabled(enabled && updates_->canCheck());
  unavailable_->setVisible(!enabled);
  refreshLastCheck();
}

void UpdateSettings::refreshLastCheck() {
  const std::optional<QDateTime> last =
      isEnabled() ? updates_->lastCheckDate() : std::optional<QDateTime>();
  // The updater keeps the moment in UTC; the user reads it in local time.
  lastCheck_->setText(
      last ? tr("zuletzt ") + QLocale().toString(last->toLocalTime(), QLocale::ShortFormat)
           : tr("noch nie gesucht"));
}

void UpdateSettings::applyColours() {
  const QColor secondary = secondaryText(palette());
  setTextColor(explanation_, secondary);
  setTextColor(lastCheck_, secondary);
  setTextColor(unavailable_, secondary);
}

}  // namespace tonaldock::ui
