#include "tonal_dock/main_window/detail_column.h"

#include <QVBoxLayout>

#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/picture_placeholder.h"
#include "tonal_dock/main_window/status_bar.h"

namespace tonaldock::ui {

DetailColumn::DetailColumn(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      cardSlot_(new CardSlot(model, this)),
      picture_(new PicturePlaceholder(model, this)),
      statusBar_(new StatusBar(model, this)) {
  setMinimumSize(460, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* content = new QVBoxLayout;
  content->setContentsMargins(18, 18, 18, 18);
  content->setSpacing(0);
  cardSlot_->setGap(14);
  content->addWidget(cardSlot_);
  content->addWidget(picture_, 1);
  column->addLayout(content, 1);
  column->addWidget(statusBar_);
}

}  // namespace tonaldock::ui
