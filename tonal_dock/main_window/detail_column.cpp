#include "tonal_dock/main_window/detail_column.h"

#include <QVBoxLayout>

#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/status_bar.h"
#include "tonal_dock/preview/preview_pane.h"

namespace tonaldock::ui {

DetailColumn::DetailColumn(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      previewPane_(new PreviewPane(model, this)),
      statusBar_(new StatusBar(model, this)) {
  setMinimumSize(460, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(previewPane_, 1);
  column->addWidget(statusBar_);
}

CardSlot* DetailColumn::cardSlot() const { return previewPane_->cardSlot(); }

}  // namespace tonaldock::ui
