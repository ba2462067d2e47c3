#include "tonal_dock/main_window/picture_placeholder.h"

#include <QPainter>
#include <QPainterPath>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

PicturePlaceholder::PicturePlaceholder(model::AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumHeight(120);
  connect(model_, &model::AppModel::selectedFileChanged, this, qOverload<>(&QWidget::update));
}

QString PicturePlaceholder::text() const {
  if (const auto& file = model_->selectedFile()) return model::toQString(file->url.stem());
  return tr("Keine Datei gewählt");
}

void PicturePlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath area;
  area.addRoundedRect(QRectF(rect()), 12, 12);
  painter.fillPath(area, Qt::black);
  painter.setFont(calloutFont());
  painter.setPen(QColor(255, 255, 255, 140));
  painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace tonaldock::ui
