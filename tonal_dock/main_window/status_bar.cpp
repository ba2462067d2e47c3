#include "tonal_dock/main_window/status_bar.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include "TonalDockCore/batch/status_texts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/brand_progress_bar.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {
namespace {

// 30 at the designed font size; taller with a larger desktop font.
int barHeight() { return static_cast<int>(std::lround(30 * systemFontScale())); }
constexpr int kPadding = 16;
constexpr int kSpacing = 10;
constexpr int kTextSize = 11;
constexpr int kIconSize = 14;

QLabel* makeLabel(QWidget* parent, bool digits = false) {
  auto* label = new QLabel(parent);
  QFont font = systemFont(kTextSize);
  label->setFont(digits ? monospacedDigits(font) : font);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QHBoxLayout* makeRow(QWidget* page) {
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(kPadding, 0, kPadding, 0);
  row->setSpacing(kSpacing);
  return row;
}

}  // namespace

StatusBar::StatusBar(model::AppModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedHeight(barHeight());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 1, 0, 0);  // the divider along the top edge

  auto* idle = new QWidget(this);
  auto* idleRow = makeRow(idle);
  selection_ = makeLabel(idle);
  dot_ = makeLabel(idle);
  dot_->setText(QStringLiteral("·"));
  estimate_ = new QWidget(idle);
  auto* estimateRow = new QHBoxLayout(estimate_);
  estimateRow->setContentsMargins(0, 0, 0, 0);
  estimateRow->setSpacing(4);
  estimateIcon_ = new QLabel(estimate_);
  estimateIcon_->setFixedSize(kIconSize, kIconSize);
  estimateText_ = makeLabel(estimate_, true);
  estimateRow->addWidget(estimateIcon_);
  estimateRow->addWidget(estimateText_);
  idleRow->addWidget(selection_);
  idleRow->addWidget(dot_);
  idleRow->addWidget(estimate_);
  idleRow->addStretch(1);
  pages_->addWidget(idle);

  auto* running = new QWidget(this);
  auto* runningRow = makeRow(running);
  bar_ = new BrandProgressBar(running);
  bar_->setFixedWidth(180);
  percent_ = makeLabel(running, true);
  remaining_ = makeLabel(running, true);
  runningRow->addWidget(bar_);
  runningRow->addWidget(percent_);
  runningRow->addWidget(remaining_);
  runningRow->addStretch(1);
  pages_->addWidget(running);

  using model::AppModel;
  for (auto signal : {&AppModel::filesChanged, &AppModel::excludedFilesChanged,
                      &AppModel::outputSettingsChanged, &AppModel::destinationFolderChanged}) {
    connect(model_, signal, this, &StatusBar::refreshIdle);
  }
  connect(model_, &AppModel::isRunningChanged, this, &StatusBar::refreshLayout);
  connect(model_->progress(), &model::BatchProgress::overallChanged, this,
          &StatusBar::refreshProgress);
  connect(model_->progress(), &model::BatchProgress::remainingSecondsChanged, this,
          &StatusBar::refreshProgress);
  followPalette(this, [this] { refreshColours(); });
  refreshLayout();
}

QSize StatusBar::sizeHint() const { return {QWidget::sizeHint().width(), barHeight()}; }

void StatusBar::refreshLayout() {
  const bool running = model_->isRunning();
  pages_->setCurrentIndex(running ? 1 : 0);
  // The free space changes with every batch, so the idle row is refreshed when one ends.
  if (running) {
    refreshProgress();
  } else {
    refreshIdle();
  }
}

void StatusBar::refreshIdle() {
  if (model_->isRunning()) return;
  selection_->setText(model_->selectionSummary());
  const bool anySelected = !model_->selectedFiles().empty();
  dot_->setVisible(anySelected);
  estimate_->setVisible(anySelected);
  if (!anySelected) return;
  const auto estimate = model_->estimatedOutputBytes();
  const auto free = model_->destinationFreeSpace();
  estimateFits_ = estimateFits(estimate, free);
  // Outputs larger than their sources are rarely wanted: a bit rate above the material's.
  const auto sources = model_->selectedSourceBytes();
  estimateGrows_ = sources > 0 && estimate > sources;
  estimateText_->setText(QString::fromStdString(estimateText(estimate, free)));
  if (!estimateFits_) {
    estimate_->setToolTip(tr("Der geschätzte Bedarf übersteigt den freien Platz."));
  } else if (estimateGrows_) {
    estimate_->setToolTip(
        tr("Die Ausgaben werden voraussichtlich größer als die Quellen (%1). Eine niedrigere "
           "Qualität spart Platz.")
            .arg(QString::fromStdString(byteCountText(sources))));
  } else {
    estimate_->setToolTip(tr("Geschätzt aus Bitrate und Gesamtlaufzeit."));
  }
  refreshColours();
}

void StatusBar::refreshProgress() {
  if (!model_->isRunning()) return;
  const auto* progress = model_->progress();
  bar_->setValue(progress->overall());
  percent_->setText(QString::fromStdString(percentText(progress->overall())));
  const auto& remaining = progress->remainingSeconds();
  remaining_->setVisible(remaining.has_value());
  if (remaining) {
    remaining_->setText(tr("noch %1").arg(QString::fromStdString(remainingTimeText(*remaining))));
  }
}

void StatusBar::refreshColours() {
  const QPalette& p = palette();
  setTextColor(selection_, secondaryText(p));
  setTextColor(dot_, tertiaryText(p));
  setTextColor(remaining_, secondaryText(p));
  const QColor estimateColour =
      estimateFits_ && !estimateGrows_ ? secondaryText(p) : brandAmber(p);
  setTextColor(estimateText_, estimateColour);
  const QString icon = estimateFits_ ? QStringLiteral("internaldrive")
                                     : QStringLiteral("externaldrive.trianglebadge.exclamationmark");
  estimateIcon_->setPixmap(tintedSymbol(icon, kIconSize, estimateColour, devicePixelRatioF()));
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The bar material: a shade apart from the column above, with a hairline on top.
  painter.fillRect(rect(), secondaryBackground(palette()));
  painter.fillRect(QRect(0, 0, width(), 1), separator(palette()));
}

}  // namespace tonaldock::ui
