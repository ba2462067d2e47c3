#pragma once

#include <QWidget>

#include "tonal_dock/model/model_types.h"

class QLabel;
class QPushButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

// The question a run waits on when some of its outputs already exist: how many are there,
// and whether to skip them, replace them or write numbered files beside them, or not to
// render at all. Every answer goes to the model, which takes the prompt away.
//
// Escape is left to the window (it cancels a running batch); the prompt takes no shortcut.
class ExistingFilesPrompt : public QWidget {
  Q_OBJECT

 public:
  ExistingFilesPrompt(model::AppModel* model, const model::PendingRun& pending,
                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyPalette();

  model::AppModel* model_;
  QLabel* icon_;
  QLabel* note_;
  QPushButton* skip_;
  QPushButton* replace_;
  QPushButton* number_;
  QPushButton* cancel_;
};

}  // namespace tonaldock::ui
