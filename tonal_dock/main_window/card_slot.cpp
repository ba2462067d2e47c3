#include "tonal_dock/main_window/card_slot.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include "tonal_dock/main_window/existing_files_prompt.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {
namespace {

bool gAnimated = true;
constexpr int kSlideMs = 450;

// A spring that settles quickly with a barely visible overshoot.
QEasingCurve springCurve() {
  QEasingCurve curve(QEasingCurve::OutBack);
  curve.setOvershoot(0.6);
  return curve;
}

void setOpacity(QWidget* card, double opacity) {
  if (!card) return;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
  if (opacity >= 1) {
    if (effect) card->setGraphicsEffect(nullptr);  // painting without an effect is cheaper
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

// A card may go while one of its own buttons is still handling the click that made it go.
void discard(QPointer<QWidget>& card) {
  if (!card) return;
  card->hide();
  card->deleteLater();
  card = nullptr;
}

}  // namespace

void CardSlot::setAnimated(bool animated) { gAnimated = animated; }

CardSlot::CardSlot(model::AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model), slide_(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(springCurve());
  connect(slide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setShown(value.toDouble()); });
  connect(slide_, &QVariantAnimation::finished, this, [this] {
    discard(leaving_);
    placeCards();
  });
  using model::AppModel;
  for (auto signal : {&AppModel::pendingRunChanged, &AppModel::lastSummaryChanged,
                      &AppModel::lastReviewPageChanged, &AppModel::destinationFolderChanged}) {
    connect(model_, signal, this, [this] { refresh(true); });
  }
  connect(model_, &AppModel::isRunningChanged, this, [this] { refresh(false); });
  refresh(true);
}

CardSlot::Kind CardSlot::wantedKind() const {
  if (model_->pendingRun()) return Kind::prompt;
  if (model_->lastSummary() && !model_->isRunning()) return Kind::summary;
  return Kind::none;
}

void CardSlot::refresh(bool contentChanged) {
  const Kind wanted = wantedKind();
  if (wanted == kind_ && !contentChanged) return;
  kind_ = wanted;
  discard(leaving_);
  const bool wasShowing = card_ != nullptr;
  if (wasShowing) {
    if (wanted == Kind::none) {
      leaving_ = card_;  // slides out, then goes
    } else {
      discard(card_);  // one card for another takes the place at once
    }
    card_ = nullptr;
  }
  switch (wanted) {
    case Kind::prompt:
      card_ = new ExistingFilesPrompt(model_, *model_->pendingRun(), this);
      break;
    case Kind::summary:
      card_ = new SummaryView(model_, *model_->lastSummary(), model_->destinationFolder(),
                              model_->lastReviewPage(), this);
      break;
    case Kind::none:
      break;
  }
  if (card_) {
    // A card that grows later (the summary's note that no file manager answered) asks for
    // its new height; without this the slot kept the old one and the card squeezed its bars.
    card_->installEventFilter(this);
    card_->show();
  }
  const double target = card_ ? 1.0 : 0.0;
  slide_->stop();
  if (!gAnimated || !isVisible() || shown_ == target) {
    discard(leaving_);
    setShown(target);
    return;
  }
  slide_->setStartValue(shown_);
  slide_->setEndValue(target);
  slide_->start();
}

void CardSlot::setShown(double shown) {
  shown_ = shown;
  updateGeometry();
  placeCards();
}

int CardSlot::cardHeight(const QWidget* card, int width) const {
  if (!card) return 0;
  const int h = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
  return h > 0 ? h : card->sizeHint().height();
}

void CardSlot::placeCards() {
  const int w = width();
  for (QWidget* card : {card_.data(), leaving_.data()}) {
    if (!card) continue;
    const int h = cardHeight(card, w);
    const double shown = std::clamp(shown_, 0.0, 1.0);
    card->setGeometry(0, static_cast<int>(-(1 - shown) * h), w, h);
    setOpacity(card, shown);
  }
}

int CardSlot::heightForWidth(int width) const {
  const QWidget* card = card_ ? card_.data() : leaving_.data();
  // The spring may overshoot a little; the slot never grows beyond the card.
  if (!card) return 0;
  return static_cast<int>((cardHeight(card, width) + gap_) * std::clamp(shown_, 0.0, 1.0));
}

QSize CardSlot::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

QSize CardSlot::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 400)}; }

bool CardSlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_.data() && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeCards();
  }
  return QWidget::eventFilter(watched, event);
}

void CardSlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCards();
  updateGeometry();
}

}  // namespace tonaldock::ui
