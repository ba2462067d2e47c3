#include "tonal_dock/main_window/style/brand_colors.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <utility>

namespace tonaldock::ui {

namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QColor rgb(qreal red, qreal green, qreal blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

const QColor kDarkTeal = rgb(0.078, 0.722, 0.651);
const QColor kLightTeal = rgb(0.051, 0.58, 0.533);
const QColor kDarkAmber = rgb(0.961, 0.62, 0.043);
const QColor kLightAmber = rgb(0.8, 0.47, 0.0);

// Calls `apply` once for every palette change of the widget it is parented to. A flag instead
// of blocking the widget's events: `apply` may set palettes on the widget itself, which posts
// another PaletteChange while the first one is still being handled.
class PaletteFollower : public QObject {
 public:
  PaletteFollower(QWidget* widget, std::function<void()> apply)
      : QObject(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
    run();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange && watched == parent()) run();
    return false;
  }

 private:
  void run() {
    if (running_) return;
    running_ = true;
    apply_();
    running_ = false;
  }

  std::function<void()> apply_;
  bool running_ = false;
};

}  // namespace

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor brandTeal(const QPalette& palette) { return isDark(palette) ? kDarkTeal : kLightTeal; }

QColor brandAmber(const QPalette& palette) { return isDark(palette) ? kDarkAmber : kLightAmber; }

QLinearGradient brandGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, kDarkTeal);
  gradient.setColorAt(1, kDarkAmber);
  return gradient;
}

QColor primaryText(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor secondaryText(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.55);
}

QColor tertiaryText(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.3);
}

QColor quaternaryFill(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.12);
}

QColor quinaryFill(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.06);
}

QColor secondaryBackground(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor window = palette.color(QPalette::Window);
  if (isDark(palette)) {
    // Dark fields and check boxes are darker than the window; a card a shade lighter than
    // the window keeps them standing out on it.
    const QColor text = palette.color(QPalette::WindowText);
    constexpr double kLift = 0.06;
    return QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * kLift,
                            window.greenF() + (text.greenF() - window.greenF()) * kLift,
                            window.blueF() + (text.blueF() - window.blueF()) * kLift);
  }
  // Light: halfway between the base (the colour of lists and fields) and the window, so a
  // card sets itself off without the contrast of a list.
  return QColor::fromRgbF((base.redF() + window.redF()) / 2, (base.greenF() + window.greenF()) / 2,
                          (base.blueF() + window.blueF()) / 2);
}

QColor separator(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.15);
}

void tintWithBrand(QWidget* window) {
  QPalette tinted = window->palette();
  const QColor teal = brandTeal(tinted);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    tinted.setColor(group, QPalette::Highlight, teal);
    tinted.setColor(group, QPalette::Link, teal);
  }
  window->setPalette(tinted);
}

void followPalette(QWidget* widget, std::function<void()> apply) {
  new PaletteFollower(widget, std::move(apply));
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  widget->setPalette(palette);
}

}  // namespace tonaldock::ui
