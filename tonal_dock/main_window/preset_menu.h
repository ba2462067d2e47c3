#pragma once

#include <QPointer>
#include <QToolButton>

#include "TonalDockCore/batch/preset.h"

class QMenu;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class PresetSavePopover;

// The toolbar's pull-down of saved presets: apply one, delete one, or keep the current
// settings under a name. Holds no copy of the list; it decodes the model's stored text
// whenever that or the active preset changes, and again before the menu opens.
class PresetMenu : public QToolButton {
  Q_OBJECT

 public:
  explicit PresetMenu(model::AppModel* model, QWidget* parent = nullptr);

  QMenu* menu() const { return menu_; }
  PresetSavePopover* popover() const { return popover_; }
  // "Aktuelle Einstellungen sichern…": the popover with the active preset's name.
  void openSavePopover();

  // Room for the menu arrow beside the label; the plain tool button draws it over the text.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void rebuild();
  // The label: the active preset's name, marked once the settings have left it.
  void refreshTitle(const std::vector<Preset>& presets);
  // Asks before a preset is gone for good.
  bool confirmDeletion(const QString& name);

  model::AppModel* model_;
  QMenu* menu_;
  QPointer<QMenu> deleteMenu_;
  PresetSavePopover* popover_;
};

}  // namespace tonaldock::ui
