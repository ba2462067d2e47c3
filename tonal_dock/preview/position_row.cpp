#include "tonal_dock/preview/position_row.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "TonalDockCore/batch/status_texts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/jump_to_click_style.h"

namespace tonaldock::ui {

namespace {

constexpr int kTimeWidth = 52;

int steps(double seconds) {
  return static_cast<int>(std::lround(seconds * PositionRow::kStepsPerSecond));
}

}  // namespace

PositionRow::PositionRow(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      slider_(new QSlider(Qt::Horizontal, this)),
      time_(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(slider_, 1);
  row->addWidget(time_);

  slider_->setAccessibleName(tr("Position"));
  slider_->setStyle(JumpToClickStyle::shared());
  slider_->setMinimum(0);
  time_->setFont(monospacedDigits(captionFont()));
  time_->setFixedWidth(kTimeWidth);
  time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Only the user's moves reach here: the model's echo is written with the signals blocked.
  connect(slider_, &QSlider::valueChanged, model_, [this](int value) {
    model_->setPreviewTime(static_cast<double>(value) / kStepsPerSecond);
    model_->schedulePreview();
  });
  // While the thumb is held, the picture follows it with frames that can be had quickly.
  connect(slider_, &QSlider::sliderPressed, model_, [this] { model_->setScrubbing(true); });
  connect(slider_, &QSlider::sliderReleased, model_, [this] { model_->setScrubbing(false); });
  connect(model_, &model::AppModel::previewDurationChanged, this, &PositionRow::refreshRange);
  connect(model_, &model::AppModel::previewTimeChanged, this, &PositionRow::refreshTime);
  followPalette(this, [this] { applyColours(); });
  refreshRange();
}

void PositionRow::refreshRange() {
  const double duration = model_->previewDuration();
  {
    const QSignalBlocker quiet(slider_);
    slider_->setMaximum(steps(std::max(0.01, duration)));
    slider_->setSingleStep(std::max(1, slider_->maximum() / 100));
    slider_->setPageStep(std::max(1, slider_->maximum() / 10));
  }
  slider_->setEnabled(duration > 0);
  refreshTime();
}

void PositionRow::refreshTime() {
  const double time = model_->previewTime();
  // While the user holds the thumb, it stays where the pointer put it.
  if (!slider_->isSliderDown()) {
    const QSignalBlocker quiet(slider_);
    slider_->setValue(steps(time));
  }
  time_->setText(QString::fromStdString(positionText(time)));
}

void PositionRow::applyColours() { setTextColor(time_, secondaryText(palette())); }

}  // namespace tonaldock::ui
