#include "tonal_dock/main_window/existing_files_prompt.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/summary_texts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {
namespace {

constexpr int kRadius = 10;
constexpr int kPadding = 10;
constexpr int kSpacing = 8;
constexpr int kButtonSpacing = 6;
constexpr int kIconSize = 16;

QString argb(const QColor& color) { return color.name(QColor::HexArgb); }

// Small buttons drawn by a style sheet, so that the two answers that render stand out in the
// brand teal against the plain ones. The invisible border keeps both kinds the same size and
// turns into the focus ring.
QString smallButtonSheet(const QColor& fill, const QColor& hover, const QColor& pressed,
                         const QColor& text, const QColor& focus) {
  return QStringLiteral(
             "QPushButton { background-color: %1; color: %4; border: 1px solid transparent;"
             " border-radius: 5px; padding: 2px 10px; }"
             "QPushButton:hover { background-color: %2; }"
             "QPushButton:pressed { background-color: %3; }"
             "QPushButton:focus { border-color: %5; }")
      .arg(argb(fill), argb(hover), argb(pressed), argb(text), argb(focus));
}

QPushButton* smallButton(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFont(captionFont());
  button->setToolTip(tooltip);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QString fromCore(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ExistingFilesPrompt::ExistingFilesPrompt(model::AppModel* model, const model::PendingRun& pending,
                                         QWidget* parent)
    : QWidget(parent), model_(model) {
  const std::size_t jobs = pending.jobs.size();
  const std::size_t existing = std::min(pending.existing.size(), jobs);
  const std::size_t missing = jobs - existing;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(kSpacing);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  icon_ = new QLabel(this);
  icon_->setFixedSize(kIconSize, kIconSize);
  header->addWidget(icon_, 0, Qt::AlignTop);
  auto* message = new QLabel(fromCore(existingOutputsText(existing, jobs)), this);
  message->setFont(calloutFont());
  message->setWordWrap(true);
  header->addWidget(message, 1);
  layout->addLayout(header);

  auto* renderRow = new QHBoxLayout;
  renderRow->setSpacing(kButtonSpacing);
  skip_ = smallButton(tr("Überspringen"), fromCore(skipExistingTooltip(missing)), this);
  replace_ = smallButton(tr("Ersetzen"), fromCore(replaceExistingTooltip(jobs)), this);
  renderRow->addWidget(skip_);
  renderRow->addWidget(replace_);
  renderRow->addStretch(1);
  layout->addLayout(renderRow);

  auto* otherRow = new QHBoxLayout;
  otherRow->setSpacing(kButtonSpacing);
  number_ = smallButton(tr("Danebenlegen"), fromCore(numberExistingTooltip()), this);
  cancel_ = smallButton(tr("Abbrechen"), QString(), this);
  otherRow->addWidget(number_);
  otherRow->addWidget(cancel_);
  otherRow->addStretch(1);
  layout->addLayout(otherRow);

  note_ = new QLabel(fromCore(skipExistingNote(missing)), this);
  note_->setFont(caption2Font());
  note_->setWordWrap(true);
  layout->addWidget(note_);

  connect(skip_, &QPushButton::clicked, this,
          [this] { model_->resolvePendingRun(ExistingOutputPolicy::skip); });
  connect(replace_, &QPushButton::clicked, this,
          [this] { model_->resolvePendingRun(ExistingOutputPolicy::replace); });
  connect(number_, &QPushButton::clicked, this,
          [this] { model_->resolvePendingRun(ExistingOutputPolicy::number); });
  connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancelPendingRun(); });

  followPalette(this, [this] { applyPalette(); });
}

void ExistingFilesPrompt::applyPalette() {
  const QPalette& colors = palette();
  icon_->setPixmap(tintedSymbol(QStringLiteral("questionmark.folder"), kIconSize,
                                primaryText(colors), devicePixelRatioF()));
  setTextColor(note_, secondaryText(colors));

  const QColor focus = colors.color(QPalette::Highlight);
  const QColor teal = brandTeal(colors);
  const QString prominent = smallButtonSheet(teal, teal.lighter(112), teal.darker(115),
                                             Qt::white, focus);
  skip_->setStyleSheet(prominent);
  replace_->setStyleSheet(prominent);

  const QColor fill = quaternaryFill(colors);
  QColor hover = fill;
  hover.setAlphaF(std::min(1.0f, fill.alphaF() * 1.6f));
  QColor pressed = fill;
  pressed.setAlphaF(std::min(1.0f, fill.alphaF() * 2.2f));
  const QString bordered = smallButtonSheet(fill, hover, pressed, primaryText(colors), focus);
  number_->setStyleSheet(bordered);
  cancel_->setStyleSheet(bordered);
}

void ExistingFilesPrompt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.fillPath(card, secondaryBackground(palette()));
}

}  // namespace tonaldock::ui
