#include "tonal_dock/main_window/preset_menu.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include "TonalDockCore/batch/preset_coder.h"
#include "tonal_dock/main_window/preset_save_popover.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

namespace {

std::vector<Preset> decodedPresets(const model::AppModel& model) {
  return PresetCoder::decode(model.presetsJSON().toStdString());
}

bool isActive(const Preset& preset, const QString& activeID) {
  return !activeID.isEmpty() && QString::fromStdString(preset.id.toString()) == activeID;
}

}  // namespace

PresetMenu::PresetMenu(model::AppModel* model, QWidget* parent)
    : QToolButton(parent),
      model_(model),
      menu_(new QMenu(this)),
      popover_(new PresetSavePopover(model, this)) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMenu(menu_);

  connect(model_, &model::AppModel::presetsJSONChanged, this, &PresetMenu::rebuild);
  connect(model_, &model::AppModel::activePresetIDChanged, this, &PresetMenu::rebuild);
  connect(menu_, &QMenu::aboutToShow, this, &PresetMenu::rebuild);
  using model::AppModel;
  for (auto signal : {&AppModel::filterSettingsChanged, &AppModel::outputSettingsChanged,
                      &AppModel::namingRuleChanged, &AppModel::burnInLUTChanged,
                      &AppModel::reviewPageChanged, &AppModel::selectedLUTChanged}) {
    connect(model_, signal, this, [this] { refreshTitle(decodedPresets(*model_)); });
  }
  rebuild();
}

void PresetMenu::refreshTitle(const std::vector<Preset>& presets) {
  const QString activeID = model_->activePresetID();
  QString title = tr("Preset");
  QString tip;
  for (const Preset& preset : presets) {
    if (!isActive(preset, activeID)) continue;
    const QString name = QString::fromStdString(preset.name);
    // The name alone would claim settings that are no longer the preset's.
    if (model_->activePresetDiffers()) {
      title = tr("%1 (geändert)").arg(name);
      tip = tr("Die Einstellungen weichen vom Preset „%1“ ab. Sichern übernimmt sie.").arg(name);
    } else {
      title = name;
    }
    break;
  }
  if (text() != title) {
    setText(title);
    updateGeometry();
  }
  setToolTip(tip);
}

bool PresetMenu::confirmDeletion(const QString& name) {
  QMessageBox box(window());
  box.setObjectName(QStringLiteral("PresetDeletion"));
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(tr("Preset löschen?"));
  box.setText(tr("Das Preset „%1“ löschen?").arg(name));
  box.setInformativeText(tr("Das lässt sich nicht rückgängig machen."));
  QPushButton* remove = box.addButton(tr("Löschen"), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(tr("Behalten"), QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == remove;
}

QSize PresetMenu::sizeHint() const {
  QSize size = QToolButton::sizeHint();
  size.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
  return size;
}

void PresetMenu::openSavePopover() {
  QString name;
  const QString activeID = model_->activePresetID();
  for (const Preset& preset : decodedPresets(*model_)) {
    if (isActive(preset, activeID)) {
      name = QString::fromStdString(preset.name);
      break;
    }
  }
  popover_->open(this, name);
}

void PresetMenu::rebuild() {
  const std::vector<Preset> presets = decodedPresets(*model_);
  const QString activeID = model_->activePresetID();

  refreshTitle(presets);

  // Actions are triggered from inside the menu's own event handling; the model call that
  // follows rebuilds this menu, so it runs afterwards, once the menu has let go of them.
  const auto later = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };

  menu_->clear();
  delete deleteMenu_;
  if (presets.empty()) {
    menu_->addAction(tr("Noch keine Presets"))->setEnabled(false);
  } else {
    bool checked = false;
    for (const Preset& preset : presets) {
      QAction* action = menu_->addAction(QString::fromStdString(preset.name));
      // Only the first preset with the active id carries the mark.
      if (!checked && isActive(preset, activeID)) {
        action->setIcon(symbol(QStringLiteral("checkmark")));
        checked = true;
      }
      connect(action, &QAction::triggered, this,
              [this, preset, later] { later([this, preset] { model_->applyPreset(preset); }); });
    }
    menu_->addSeparator();
    deleteMenu_ = menu_->addMenu(tr("Löschen"));
    for (const Preset& preset : presets) {
      QAction* action = deleteMenu_->addAction(QString::fromStdString(preset.name));
      const Uuid id = preset.id;
      const QString name = QString::fromStdString(preset.name);
      connect(action, &QAction::triggered, this, [this, id, name, later] {
        later([this, id, name] {
          if (confirmDeletion(name)) model_->deletePreset(id);
        });
      });
    }
  }
  menu_->addSeparator();
  connect(menu_->addAction(tr("Aktuelle Einstellungen sichern…")), &QAction::triggered, this,
          [this, later] { later([this] { openSavePopover(); }); });
}

}  // namespace tonaldock::ui
