#include "tonal_dock/preview/comparison_view.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include <QApplication>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPinchGesture>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tonal_dock/preview/preview_geometry.h"

namespace tonaldock::ui {
namespace {

using Pixel = std::function<QRgb(int x, int y)>;

image::RGBA8Bitmap bitmap(int width, int height, const Pixel& pixel) {
  image::RGBA8Bitmap result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = result.row(y);
    for (int x = 0; x < width; ++x) {
      const QRgb c = pixel(x, y);
      row[4 * x] = qRed(c);
      row[4 * x + 1] = qGreen(c);
      row[4 * x + 2] = qBlue(c);
      row[4 * x + 3] = 255;
    }
  }
  return result;
}

FramePreview framePair(int width, int height, const Pixel& original, const Pixel& graded) {
  FramePreview frame;
  frame.original = bitmap(width, height, original);
  frame.graded = bitmap(width, height, graded);
  frame.size = {double(width), double(height)};
  return frame;
}

QRgb solid(QRgb colour, int, int) { return colour; }

bool checker(int x, int y) { return (x + y) % 2 == 0; }

// A view of a given size showing `frame`, shown offscreen so synthetic input reaches it.
class ComparisonViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ComparisonView::setAnimationsEnabled(false); }
  void TearDown() override { ComparisonView::setAnimationsEnabled(true); }

  void show(const FramePreview& frame, QSize size) {
    frame_ = frame;
    view.setFrame(&frame_);
    view.resize(size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  void drag(QPoint from, const std::vector<QPoint>& moves) {
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    for (QPoint to : moves) QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, moves.empty() ? from : moves.back());
  }

  // A double click as the desktop delivers it: press, release, the double click, release,
  // within the double-click time. QTest's own sends the double click alone.
  void doubleClick(QPoint at) {
    QTest::lastMouseTimestamp += 1000;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, int after) {
      QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, {});
      event.setTimestamp(static_cast<quint64>(QTest::lastMouseTimestamp + after));
      QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, 0);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 60);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 120);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 180);
    QTest::lastMouseTimestamp += 1000;
  }

  void wheel(int angle, Qt::KeyboardModifiers modifiers) {
    const QPointF at(view.width() / 2.0, view.height() / 2.0);
    QWheelEvent event(at, view.mapToGlobal(at), {}, {0, angle}, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }

  PreviewGeometry geometry;
  ComparisonView view{&geometry};
  FramePreview frame_;
};

const FramePreview& smallFrame() {
  static const FramePreview frame =
      framePair(64, 36, [](int x, int y) { return solid(qRgb(255, 0, 0), x, y); },
                [](int x, int y) { return solid(qRgb(0, 0, 255), x, y); });
  return frame;
}

// A 1920×1080 preview, as the renderer delivers for full-HD clips; grey, as only its size
// matters where it is used.
const FramePreview& fullHdFrame() {
  static const FramePreview frame = [] {
    FramePreview f;
    for (image::RGBA8Bitmap* bitmap : {&f.original, &f.graded}) {
      bitmap->width = 1920;
      bitmap->height = 1080;
      bitmap->pixels.assign(size_t(1920) * 1080 * 4, 255);
    }
    f.size = {1920, 1080};
    return f;
  }();
  return frame;
}

// ---- Dragging: the line or the picture ----

struct DragCase {
  const char* name;
  double zoom;
  QPoint from;
  std::vector<QPoint> moves;
  double split;
  QPointF pan;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class ComparisonViewDrag : public ComparisonViewTest,
                           public ::testing::WithParamInterface<DragCase> {};

TEST_P(ComparisonViewDrag, MovesTheLineOrPans) {
  const DragCase& c = GetParam();
  show(smallFrame(), {400, 225});
  geometry.setZoom(c.zoom);
  drag(c.from, c.moves);
  EXPECT_DOUBLE_EQ(geometry.split(), c.split);
  EXPECT_DOUBLE_EQ(geometry.pan().x(), c.pan.x());
  EXPECT_DOUBLE_EQ(geometry.pan().y(), c.pan.y());
}

// The line stands at 200 of 400 points; at zoom 2 the picture can move ±200 by ±112.5.
INSTANTIATE_TEST_SUITE_P(
    ComparisonView, ComparisonViewDrag,
    ::testing::Values(
        DragCase{"FittedLineFollowsPointer", 1, {30, 100}, {{120, 80}, {300, 10}}, 0.75, {}},
        DragCase{"FittedPressAloneMovesLine", 1, {100, 100}, {}, 0.25, {}},
        DragCase{"FittedStopsAtLeftEdge", 1, {200, 100}, {{-50, 100}}, 0.0, {}},
        DragCase{"FittedStopsAtRightEdge", 1, {200, 100}, {{450, 100}}, 1.0, {}},
        DragCase{"ZoomedNearLineMovesLine", 2, {220, 100}, {{300, 150}}, 0.75, {}},
        DragCase{"ZoomedLineDragStaysLineDrag", 2, {185, 100}, {{50, 100}, {390, 40}}, 0.975,
                 {}},
        DragCase{"ZoomedAwayFromLinePans", 2, {240, 100}, {{340, 150}}, 0.5, {100, 50}},
        DragCase{"ZoomedPanStopsAtLowerRight", 2, {240, 100}, {{900, 700}}, 0.5, {200, 112.5}},
        DragCase{"ZoomedPanStopsAtUpperLeft", 2, {160, 100}, {{-500, -500}}, 0.5,
                 {-200, -112.5}},
        DragCase{"BarelyZoomedStillMovesLine", 1.001, {380, 100}, {{390, 100}}, 0.975, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComparisonViewTest, PanContinuesFromLastDrag) {
  show(smallFrame(), {400, 225});
  geometry.setZoom(2);
  drag({300, 100}, {{350, 120}});
  drag({300, 100}, {{330, 90}});
  EXPECT_EQ(geometry.pan(), QPointF(80, 10));
}

// The zoom bar recentres between two drags: the next drag must start from the centre, not
// jump back to where the last one left the picture.
TEST_F(ComparisonViewTest, DragAfterTheZoomBarStartsFromTheShownPicture) {
  show(smallFrame(), {400, 225});
  geometry.setZoom(2);
  drag({300, 100}, {{350, 120}});
  geometry.zoomTo(1);
  geometry.zoomTo(2);
  drag({300, 100}, {{330, 90}});
  EXPECT_EQ(geometry.pan(), QPointF(30, -10));

  // A pinch after the bar zoomed in starts from the bar's zoom too.
  geometry.zoomTo(4);
  QPinchGesture pinch;
  pinch.setTotalScaleFactor(1.5);
  QGestureEvent event({&pinch});
  QApplication::sendEvent(&view, &event);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 6);
}

// ---- Pinch, Strg+wheel, double click ----

struct PinchCase {
  const char* name;
  std::vector<double> magnifications;  // one pinch each
  double zoom;
};
void PrintTo(const PinchCase& c, std::ostream* os) { *os << c.name; }

class ComparisonViewPinch : public ComparisonViewTest,
                            public ::testing::WithParamInterface<PinchCase> {};

TEST_P(ComparisonViewPinch, ZoomsFromWherePinchBegan) {
  show(smallFrame(), {400, 225});
  for (double magnification : GetParam().magnifications) {
    view.pinchChanged(magnification * 0.9);
    view.pinchChanged(magnification);
    view.pinchEnded();
  }
  EXPECT_DOUBLE_EQ(geometry.zoom(), GetParam().zoom);
}

INSTANTIATE_TEST_SUITE_P(ComparisonView, ComparisonViewPinch,
                         ::testing::Values(PinchCase{"Widens", {2.5}, 2.5},
                                           PinchCase{"Accumulates", {2, 1.5}, 3},
                                           PinchCase{"StopsAtOne", {0.4}, 1},
                                           PinchCase{"StopsAtTwelve", {4, 5}, 12},
                                           PinchCase{"TwelveThenBack", {20, 0.5}, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComparisonViewTest, PinchEndingUnzoomedRecentres) {
  show(smallFrame(), {400, 225});
  view.pinchChanged(2);
  view.pinchEnded();
  drag({300, 100}, {{350, 130}});
  ASSERT_EQ(geometry.pan(), QPointF(50, 30));

  view.pinchChanged(0.3);
  EXPECT_EQ(geometry.pan(), QPointF(50, 30)) << "recentres only when the pinch ends";
  view.pinchEnded();
  EXPECT_DOUBLE_EQ(geometry.zoom(), 1);
  EXPECT_EQ(geometry.pan(), QPointF(0, 0));

  // The next pan starts from the centre, not from where the picture was before.
  view.pinchChanged(2);
  view.pinchEnded();
  drag({300, 100}, {{310, 100}});
  EXPECT_EQ(geometry.pan(), QPointF(10, 0));
}

TEST_F(ComparisonViewTest, PinchGestureEventZooms) {
  show(smallFrame(), {400, 225});
  QPinchGesture pinch;
  pinch.setTotalScaleFactor(2.5);
  QGestureEvent event({&pinch});
  QApplication::sendEvent(&view, &event);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 2.5);
  EXPECT_TRUE(event.isAccepted(&pinch));
}

// A touchpad pinch comes as steps of relative magnification between a begin and an end.
TEST_F(ComparisonViewTest, TouchpadPinchZooms) {
  show(smallFrame(), {400, 225});
  geometry.setPan({30, 20});
  const auto send = [&](Qt::NativeGestureType type, double value) {
    const QPointF at(200, 100);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view.mapToGlobal(at), value, {});
    QApplication::sendEvent(&view, &event);
  };
  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, 1);
  send(Qt::ZoomNativeGesture, 0.5);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 3);
  send(Qt::EndNativeGesture, 0);

  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, -0.9);
  send(Qt::EndNativeGesture, 0);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 1);
  EXPECT_EQ(geometry.pan(), QPointF(0, 0));
}

TEST_F(ComparisonViewTest, StrgWheelZoomsPlainWheelDoesNot) {
  show(smallFrame(), {400, 225});
  wheel(120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 1);

  wheel(240, Qt::ControlModifier);
  EXPECT_NEAR(geometry.zoom(), 1.21, 1e-9);
  drag({300, 100}, {{340, 100}});
  ASSERT_EQ(geometry.pan(), QPointF(40, 0));

  wheel(-120 * 40, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 1);
  EXPECT_EQ(geometry.pan(), QPointF(0, 0));
  for (int i = 0; i < 40; ++i) wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 12);
}

// A double click zooms to one preview pixel per point around the pointer, which keeps the spot
// it points at, and back; its first click does not leave the line at the pointer.
TEST_F(ComparisonViewTest, DoubleClickTogglesOnePixelPerPointAroundThePointer) {
  show(fullHdFrame(), {640, 360});
  struct Case {
    const char* what;
    QPoint at;
    // At zoom 3 the spot (at − centre − pan) / 3 from the picture's centre is under `at`.
    QPointF pan;
  };
  const Case cases[] = {
      {"centre", {320, 180}, {0, 0}},
      {"right of the middle, high", {500, 100}, {-360, 160}},
      // Kept at the corner: the picture's corner stays in the view's corner, no black beyond.
      {"top left corner", {0, 0}, {640, 360}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double split = geometry.split();
    doubleClick(c.at);
    EXPECT_DOUBLE_EQ(geometry.zoom(), 3);
    EXPECT_EQ(geometry.pan(), c.pan);
    EXPECT_DOUBLE_EQ(geometry.split(), split) << "the first click moved the line";
    doubleClick(c.at);
    EXPECT_DOUBLE_EQ(geometry.zoom(), 1);
    EXPECT_EQ(geometry.pan(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(geometry.split(), split);
  }

  // A drag after the double click pans from where it left the picture.
  doubleClick({500, 100});
  drag({200, 100}, {{150, 60}});
  EXPECT_EQ(geometry.pan(), QPointF(-410, 120));
  // A single click still puts the line where it is.
  doubleClick({500, 100});
  QTest::mouseClick(&view, Qt::LeftButton, {}, {160, 100});
  EXPECT_DOUBLE_EQ(geometry.split(), 0.25);

  // Both ends of the double click are where the next gestures start from.
  view.pinchChanged(2);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 2);
}

TEST_F(ComparisonViewTest, DoubleClickAnimatesToItsTarget) {
  ComparisonView::setAnimationsEnabled(true);
  show(fullHdFrame(), {640, 360});
  QTest::mouseDClick(&view, Qt::LeftButton, {}, {500, 100});
  EXPECT_LT(geometry.zoom(), 3);
  EXPECT_TRUE(testing::waitFor([&] { return geometry.zoom() == 3; }, 2000));
}

// ---- Geometry ----

TEST_F(ComparisonViewTest, KeepsFrameAspectAndReportsItsSize) {
  show(smallFrame(), {400, 225});
  EXPECT_EQ(geometry.viewportSize(), QSizeF(400, 225));
  view.resize(500, 281);
  EXPECT_TRUE(testing::waitFor([&] { return geometry.viewportSize() == QSizeF(500, 281); }));
  EXPECT_EQ(view.heightForWidth(640), 360);

  FramePreview portrait = framePair(36, 64, [](int, int) { return 0u; },
                                    [](int, int) { return 0u; });
  view.setFrame(&portrait);
  EXPECT_EQ(view.heightForWidth(360), 640);
  view.setFrame(nullptr);

  EXPECT_EQ(ComparisonView::fittedRect({1000, 1000}, {1920, 1080}), QRect(0, 218, 1000, 563));
  EXPECT_EQ(ComparisonView::fittedRect({1000, 300}, {1920, 1080}), QRect(233, 0, 533, 300));
  EXPECT_EQ(ComparisonView::fittedRect({0, 300}, {1920, 1080}), QRect());
}

// ---- Pixels ----

struct SplitCase {
  const char* name;
  double split;
  QRgb left, right;  // what shows in the left and right quarter
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ComparisonViewSplit : public ComparisonViewTest,
                            public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ComparisonViewSplit, ShowsEachPictureOnItsSide) {
  show(smallFrame(), {400, 225});
  for (double zoom : {1.0, 4.0}) {
    geometry.setZoom(zoom);
    geometry.setSplit(GetParam().split);
    const QImage shot = view.grab().toImage();
    for (int y : {20, 200}) {
      EXPECT_EQ(shot.pixel(60, y) & RGB_MASK, GetParam().left & RGB_MASK) << zoom;
      EXPECT_EQ(shot.pixel(340, y) & RGB_MASK, GetParam().right & RGB_MASK) << zoom;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ComparisonView, ComparisonViewSplit,
    ::testing::Values(SplitCase{"OnlyGraded", 0, qRgb(0, 0, 255), qRgb(0, 0, 255)},
                      SplitCase{"Both", 0.5, qRgb(255, 0, 0), qRgb(0, 0, 255)},
                      SplitCase{"OnlyUntouched", 1, qRgb(255, 0, 0), qRgb(255, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComparisonViewTest, WithoutFramePaintsNoPicture) {
  show(smallFrame(), {400, 225});
  view.setFrame(nullptr);
  const QImage shot = view.grab().toImage();
  EXPECT_NE(shot.pixel(60, 20) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
  EXPECT_NE(shot.pixel(340, 20) & RGB_MASK, qRgb(0, 0, 255) & RGB_MASK);
}

struct SharpCase {
  const char* name;
  double zoom;
  QPointF pan;
};
void PrintTo(const SharpCase& c, std::ostream* os) { *os << c.name; }

class ComparisonViewSharpPixels : public ComparisonViewTest,
                                  public ::testing::WithParamInterface<SharpCase> {};

// Every screen pixel shows exactly the preview pixel under its centre, pure black or white, so
// preview pixels are hard-edged squares; a pixel may only differ right at a square's edge.
TEST_P(ComparisonViewSharpPixels, ShowPreviewPixelsAsSquares) {
  const auto board = [](int x, int y) { return checker(x, y) ? qRgb(255, 255, 255) : 0u; };
  show(framePair(64, 36, board, board), {640, 360});
  geometry.setSplit(0);
  geometry.setZoom(GetParam().zoom);
  geometry.setPan(GetParam().pan);
  const QImage shot = view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(640, 360));

  const double zoom = GetParam().zoom, perPixel = zoom * 10;  // points per preview pixel
  const double left = 320 - zoom * 320 + GetParam().pan.x();
  const double top = 180 - zoom * 180 + GetParam().pan.y();
  int wrong = 0;
  for (int y = 0; y < 360; ++y) {
    if (std::abs(y - 180) < 16) continue;  // the labels
    const double v = (y + 0.5 - top) / perPixel;
    for (int x = 4; x < 640; ++x) {  // past the line at the left edge
      const QRgb pixel = shot.pixel(x, y) & RGB_MASK;
      if (pixel != 0 && pixel != RGB_MASK) {
        ++wrong;
        continue;
      }
      const double u = (x + 0.5 - left) / perPixel;
      const double nearEdgeU = std::abs(u - std::round(u)) * perPixel;
      const double nearEdgeV = std::abs(v - std::round(v)) * perPixel;
      if (nearEdgeU < 1 || nearEdgeV < 1) continue;
      const bool white = checker(int(std::floor(u)), int(std::floor(v)));
      if (pixel != (white ? RGB_MASK : 0u)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(ComparisonView, ComparisonViewSharpPixels,
                         ::testing::Values(SharpCase{"Zoom2", 2, {}},
                                           SharpCase{"Zoom12", 12, {}},
                                           SharpCase{"Zoom12Panned", 12, {-3100.5, 1700.25}},
                                           SharpCase{"Zoom5Panned", 5.3, {777, -333}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Screenshots ----

// A frame with colour sweeps, a grey ramp and fine detail, and a warm high-contrast "grade".
FramePreview colourfulFrame() {
  constexpr int kWidth = 960, kHeight = 540;
  const auto original = [](int x, int y) -> QRgb {
    if (y > kHeight * 3 / 4) {
      const int grey = 255 * x / (kWidth - 1);
      return qRgb(grey, grey, grey);
    }
    const QColor hue = QColor::fromHsvF(double(x) / kWidth, 0.35 + 0.5 * y / kHeight,
                                        0.55 + 0.3 * std::sin(y * 0.02));
    const bool ring = std::abs(std::hypot(x - 640.0, y - 200.0) - 90) < 3;
    return ring ? qRgb(250, 250, 240) : hue.rgb();
  };
  const auto graded = [&](int x, int y) -> QRgb {
    const QRgb c = original(x, y);
    const auto curve = [](double v, double gain, double lift) {
      const double s = v / 255.0;
      const double contrast = s * s * (3 - 2 * s);
      return int(std::clamp((contrast * gain + lift) * 255, 0.0, 255.0));
    };
    return qRgb(curve(qRed(c), 1.08, 0.03), curve(qGreen(c), 0.98, 0.0),
                curve(qBlue(c), 0.85, 0.05));
  };
  return framePair(kWidth, kHeight, original, graded);
}

TEST_F(ComparisonViewTest, Screenshots) {
  show(colourfulFrame(), {640, 360});
  testing::saveScreenshot(&view, QStringLiteral("comparison_view_fitted"));
  geometry.setZoom(6);
  geometry.setPan({-900, 300});
  geometry.setSplit(0.6);
  testing::saveScreenshot(&view, QStringLiteral("comparison_view_zoomed"));
}

}  // namespace
}  // namespace tonaldock::ui
