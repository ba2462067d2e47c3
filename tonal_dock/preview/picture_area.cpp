#include "tonal_dock/preview/picture_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include "tonal_dock/main_window/activity_indicator.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/comparison_view.h"
#include "tonal_dock/preview/preview_geometry.h"

namespace tonaldock::ui {

namespace {

constexpr int kShadowBlur = 20;    // how far the blurred edge reaches beyond the area
constexpr int kShadowOffset = 6;   // downwards
constexpr double kShadowOpacity = 0.18;
constexpr int kTextMargin = 16;
constexpr int kBadgeInset = 8;
constexpr int kBadgeFromEdge = 10;
constexpr int kBadgeSpinner = 14;

// The area is black in light and dark windows alike, so what lies on it takes the colours of
// a dark window.
QPalette onBlack(QPalette palette) {
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  return palette;
}

// A blurred rounded rectangle, small enough to be made once and stretched over any area from
// its middle: the corners keep their shape, the sides are the same everywhere.
// Kept as an image: a pixmap made once would outlive the application object.
const QImage& shadowTile() {
  static const QImage tile = [] {
    const int corner = kShadowBlur + PictureArea::kRadius;
    const int side = 2 * corner + 1;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      painter.drawRoundedRect(QRectF(kShadowBlur, kShadowBlur, side - 2 * kShadowBlur,
                                     side - 2 * kShadowBlur),
                              PictureArea::kRadius, PictureArea::kRadius);
    }
    std::vector<double> alpha(static_cast<std::size_t>(side * side));
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        alpha[static_cast<std::size_t>(y * side + x)] = qAlpha(mask.pixel(x, y)) / 255.0;
      }
    }
    // Three box passes each way come close to a Gaussian of about 6.5 pixels.
    constexpr int kBox = 6;
    std::vector<double> line(static_cast<std::size_t>(side));
    auto blur = [&](bool rows) {
      for (int i = 0; i < side; ++i) {
        auto at = [&](int j) -> double& {
          return alpha[static_cast<std::size_t>(rows ? i * side + j : j * side + i)];
        };
        for (int j = 0; j < side; ++j) {
          double sum = 0;
          for (int k = -kBox; k <= kBox; ++k) sum += at(std::clamp(j + k, 0, side - 1));
          line[static_cast<std::size_t>(j)] = sum / (2 * kBox + 1);
        }
        for (int j = 0; j < side; ++j) at(j) = line[static_cast<std::size_t>(j)];
      }
    };
    for (int pass = 0; pass < 3; ++pass) {
      blur(true);
      blur(false);
    }
    QImage shadow(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const int a = static_cast<int>(
            std::lround(alpha[static_cast<std::size_t>(y * side + x)] * kShadowOpacity * 255));
        shadow.setPixel(x, y, qRgba(0, 0, 0, a));
      }
    }
    return shadow;
  }();
  return tile;
}

QPainterPath roundedArea(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, PictureArea::kRadius, PictureArea::kRadius);
  return path;
}

// Rounds off the corners of whatever lies in the area (the picture reaches them when its
// aspect ratio matches the area's): paints the window's background and the area's own shadow
// over the parts of the rectangle outside the rounded outline.
class CornerMask : public QWidget {
 public:
  explicit CornerMask(QWidget* area) : QWidget(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside = outside.subtracted(roundedArea(QRectF(rect())));
    painter.setClipPath(outside);
    const QWidget* behind = parentWidget()->parentWidget();
    painter.fillRect(rect(), (behind ? behind : parentWidget())->palette().color(QPalette::Window));
    PictureArea::paintShadow(painter, rect());
  }
};

// The dark translucent plate under the small signs that lie on the picture.
void paintPlate(QPainter& painter, const QRect& rect) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 255, 255, 28), 0.5));
  painter.setBrush(QColor(30, 30, 30, 170));
  painter.drawRoundedRect(QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
}

// The small turning indicator on a dark translucent plate.
class BusyBadge : public QWidget {
 public:
  explicit BusyBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPalette(onBlack(palette()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBadgeInset, kBadgeInset, kBadgeInset, kBadgeInset);
    row->addWidget(new ActivityIndicator(kBadgeSpinner, this));
    setFixedSize(kBadgeSpinner + 2 * kBadgeInset, kBadgeSpinner + 2 * kBadgeInset);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintPlate(painter, rect());
  }
};

// The mark on a stand-in picture: "≈" on the same plate as the badge, large and light enough
// that it does not read as "=".
class ApproximateMark : public QWidget {
 public:
  explicit ApproximateMark(QWidget* parent) : QWidget(parent) {
    setPalette(onBlack(palette()));
    setFont(systemFont(17, QFont::DemiBold));
    setToolTip(PictureArea::tr("Ein Bild in der Nähe – das genaue folgt gleich."));
    const int side = kBadgeSpinner + 2 * kBadgeInset;
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintPlate(painter, rect());
    painter.setPen(primaryText(palette()));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("≈"));
  }
};

}  // namespace

PictureArea::PictureArea(model::AppModel* model, PreviewGeometry* geometry, QWidget* parent)
    : QWidget(parent),
      model_(model),
      geometry_(geometry),
      view_(new ComparisonView(geometry, this)),
      spinner_(new ActivityIndicator(24, this)),
      badge_(new BusyBadge(this)),
      approximateMark_(new ApproximateMark(this)),
      corners_(new CornerMask(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  view_->setEdgeGrabDistance(28);
  spinner_->setPalette(onBlack(spinner_->palette()));
  corners_->raise();
  badge_->raise();
  approximateMark_->raise();

  using model::AppModel;
  connect(model_, &AppModel::previewChanged, this, &PictureArea::refresh);
  connect(model_, &AppModel::previewErrorChanged, this, &PictureArea::refresh);
  connect(model_, &AppModel::selectedFileChanged, this, &PictureArea::refresh);
  connect(model_, &AppModel::isPreviewingChanged, this, &PictureArea::refresh);
  connect(model_, &AppModel::previewIsApproximateChanged, this, &PictureArea::refresh);
  refresh();
}

bool PictureArea::showsPicture() const { return model_->preview().has_value(); }

bool PictureArea::showsSpinner() const {
  const auto& file = model_->selectedFile();
  // An unreadable clip gets no picture at all: its reason stands there instead.
  return !showsPicture() && !model_->previewError() && file && !file->unavailable;
}

bool PictureArea::showsBusyBadge() const { return showsPicture() && model_->isPreviewing(); }

bool PictureArea::showsApproximateMark() const {
  return showsPicture() && model_->previewIsApproximate();
}

QString PictureArea::text() const {
  if (showsPicture()) return {};
  if (const auto& error = model_->previewError()) return *error;
  const auto& file = model_->selectedFile();
  if (!file) return tr("Keine Datei gewählt");
  if (file->unavailable) return QString::fromStdString(*file->unavailable);
  return {};
}

void PictureArea::refresh() {
  const auto& preview = model_->preview();
  // The view wraps the model's own buffers; handing it the frame again on every change keeps
  // it from holding on to a replaced one.
  view_->setFrame(preview ? &*preview : nullptr);
  view_->setVisible(preview.has_value());
  spinner_->setVisible(showsSpinner());
  badge_->setVisible(showsBusyBadge());
  approximateMark_->setVisible(showsApproximateMark());
  placeChildren();
  update();
}

void PictureArea::placeChildren() {
  const QRect area = rect();
  corners_->setGeometry(area);
  spinner_->move(area.center() - QPoint(spinner_->width() / 2, spinner_->height() / 2));
  badge_->move(area.right() + 1 - kBadgeFromEdge - badge_->width(), kBadgeFromEdge);
  approximateMark_->move(kBadgeFromEdge, kBadgeFromEdge);
  if (const auto& preview = model_->preview()) {
    // The picture keeps the frame's aspect ratio and sits in the middle of the area.
    const QSize frameSize(static_cast<int>(std::lround(preview->size.width)),
                          static_cast<int>(std::lround(preview->size.height)));
    const QRect fitted = ComparisonView::fittedRect(area.size(), frameSize);
    view_->setGeometry(fitted);
    geometry_->setViewportSize(QSizeF(fitted.size()));
  }
}

void PictureArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
  // Pictures for a moving position are made at the size they are shown at, in device pixels.
  const double side = std::max(width(), height()) * devicePixelRatioF();
  model_->setScrubPictureSide(static_cast<int>(std::lround(side)));
}

void PictureArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedArea(QRectF(rect())), Qt::black);
  const QString shown = text();
  if (shown.isEmpty()) return;
  // Secondary text as a dark window shows it.
  painter.setPen(secondaryText(onBlack(palette())));
  const auto& file = model_->selectedFile();
  const bool reason = model_->previewError() || (file && file->unavailable);
  painter.setFont(reason ? calloutFont() : bodyFont());
  painter.drawText(rect().adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin),
                   Qt::AlignCenter | Qt::TextWordWrap, shown);
}

void PictureArea::paintShadow(QPainter& painter, const QRect& area) {
  const int corner = kShadowBlur + kRadius;
  const QRect target =
      area.adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur).translated(0, kShadowOffset);
  qDrawBorderPixmap(&painter, target, QMargins(corner, corner, corner, corner),
                    QPixmap::fromImage(shadowTile()));
}

}  // namespace tonaldock::ui
