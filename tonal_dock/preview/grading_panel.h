#pragma once

#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/style/panel.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The grading controls under the picture: which LUT (grouped as the library arranges them,
// with a star to pin it to the favourites and a button to read the folders again), why it
// cannot be read, how strongly it applies, and how the source's levels are treated. While
// no LUT is indexed, the picker ends with "LUT-Ordner hinzufügen…", so a first start points
// to where LUTs come from.
class GradingPanel : public Panel {
  Q_OBJECT

 public:
  static constexpr int kMaximumWidth = 560;
  // The strength slider moves in thousandths.
  static constexpr int kStrengthSteps = 1000;

  explicit GradingPanel(model::AppModel* model, QWidget* parent = nullptr);

  QComboBox* lutPicker() const { return lutPicker_; }
  QToolButton* favouriteButton() const { return favourite_; }
  QToolButton* reloadButton() const { return reload_; }
  QWidget* errorRow() const { return errorRow_; }
  QLabel* errorText() const { return errorText_; }
  QSlider* strengthSlider() const { return strength_; }
  QLabel* strengthLabel() const { return strengthText_; }
  QComboBox* levelsPicker() const { return levels_; }

 signals:
  // The user chose "LUT-Ordner hinzufügen…": the settings should open on their LUT tab.
  void lutFoldersWanted();

 private:
  void rebuildLUTPicker();
  void refreshSelection();
  void refreshFavourite();
  void refreshError();
  void refreshSettings();
  void applyColours();

  model::AppModel* model_;
  QList<QLabel*> labels_;
  ElidingComboBox* lutPicker_;
  QToolButton* favourite_;
  QToolButton* reload_;
  QWidget* errorRow_;
  QLabel* errorIcon_;
  QLabel* errorText_;
  QSlider* strength_;
  QLabel* strengthText_;
  QComboBox* levels_;
};

}  // namespace tonaldock::ui
