// The LUT picker in the whole window names each table's kind: a 1D table and a 65-point grid,
// made here, are chosen in turn; the picker and its tooltips say "1D 1024" and "65³", and the
// split picture's after half is graded while its before half is not. Light and dark.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QToolTip>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/main_window/window_fixture.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/comparison_view.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/preview_pane.h"
#include "tonal_dock/preview/zoom_bar.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCurveSize = 1024;
constexpr int kGridSize = 65;
// Long enough that the picker must shorten it at the window's default size.
const std::string kGridName = "Kodak 2383 Druckfilm-Emulation für Kino und Fernsehen (D65)";

void appendNumber(std::string& out, double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, 6);
  out.append(buffer, end);
}

void appendRow(std::string& out, double r, double g, double b) {
  appendNumber(out, r);
  out += ' ';
  appendNumber(out, g);
  out += ' ';
  appendNumber(out, b);
  out += '\n';
}

// A warm curve per channel: red and green lifted, blue lowered.
std::string curveLUT() {
  std::string text = "TITLE \"Warme Kurve\"\nLUT_1D_SIZE " + std::to_string(kCurveSize) + "\n";
  for (int i = 0; i < kCurveSize; ++i) {
    const double x = static_cast<double>(i) / (kCurveSize - 1);
    appendRow(text, std::pow(x, 0.6), std::pow(x, 0.8), 0.6 * x);
  }
  return text;
}

// A cool look on a 65-point grid (274,625 rows): red lowered, blue lifted.
std::string gridLUT() {
  std::string text = "# made by the test\nLUT_3D_SIZE " + std::to_string(kGridSize) + "\n";
  text.reserve(static_cast<std::size_t>(kGridSize) * kGridSize * kGridSize * 27);
  const double last = kGridSize - 1;
  for (int b = 0; b < kGridSize; ++b) {
    for (int g = 0; g < kGridSize; ++g) {
      for (int r = 0; r < kGridSize; ++r) {
        appendRow(text, 0.6 * r / last, std::min(1.0, 0.95 * g / last + 0.03),
                  std::min(1.0, 1.15 * b / last + 0.08));
      }
    }
  }
  return text;
}

class LUTKindsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ui::ZoomBar::setAnimated(false);
    ui::ComparisonView::setAnimationsEnabled(false);
    model->setPreviewDebounce(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    ui::ZoomBar::setAnimated(true);
    ui::ComparisonView::setAnimationsEnabled(true);
    WindowTest::TearDown();
  }

  ui::PreviewPane* pane() const { return window->detailColumn()->previewPane(); }
  ui::ElidingComboBox* picker() const {
    return qobject_cast<ui::ElidingComboBox*>(pane()->gradingPanel()->lutPicker());
  }
  ui::ComparisonView* comparison() const { return pane()->pictureArea()->comparisonView(); }

  // A clip of grey running from dark at the top to light at the bottom, the same across each
  // row: left and right of the line show the same greys until a LUT changes one side.
  void openGreyRamp() {
    const auto folder = temp / "Drehtag 3";
    fs::create_directories(folder);
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x180:r=25:d=0.4", "-vf",
            "format=yuv420p,geq=lum='30+190*Y/H':cb=128:cr=128", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", (folder / "C001_Rampe.mov").string()});
    openAndScan(folder);
    ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  }

  void registerFolder(const fs::path& folder) {
    model->setLutFolderPaths(model::toQString(folder));
    model->reloadLUTLibrary();
    waitForLUTs();
  }

  // The picker's entry for the file, found by the path it carries.
  int entryFor(const fs::path& file) const { return picker()->findData(model::toQString(file)); }

  // Chooses the file's entry as the user does and waits for the picture graded with it. The
  // choice also lists it under "Zuletzt benutzt", so the entries move: found anew each time.
  void choose(const fs::path& file) {
    const int index = entryFor(file);
    ASSERT_GE(index, 0) << file;
    QSignalSpy changed(model.get(), &model::AppModel::previewChanged);
    picker()->setCurrentIndex(index);
    emit picker()->activated(index);
    waitForLUTs();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0 && !model->isPreviewing(); }));
    QApplication::processEvents();
  }

  // The colour the split view shows a quarter of the picture's width left and right of its
  // middle, on the middle row, each the mean of a 7×7 block: the same grey of the source.
  std::pair<QColor, QColor> halves() const {
    const QImage shown = comparison()->grab().toImage();
    const auto& size = model->preview()->size;
    const QRect picture = ui::ComparisonView::fittedRect(
        comparison()->size(), QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
    const double ratio = shown.devicePixelRatio();
    auto mean = [&](int x, int y) {
      double r = 0, g = 0, b = 0;
      int n = 0;
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          const QColor c = shown.pixelColor(static_cast<int>((x + dx) * ratio),
                                            static_cast<int>((y + dy) * ratio));
          r += c.red();
          g += c.green();
          b += c.blue();
          ++n;
        }
      }
      return QColor(static_cast<int>(std::lround(r / n)), static_cast<int>(std::lround(g / n)),
                    static_cast<int>(std::lround(b / n)));
    };
    const int y = picture.center().y();
    return {mean(picture.left() + picture.width() / 4, y),
            mean(picture.left() + picture.width() * 3 / 4, y)};
  }

  static int difference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
  }

  // Whether the model's graded frame differs from its original anywhere.
  bool previewIsGraded() const {
    const auto& frame = *model->preview();
    return frame.graded.pixels != frame.original.pixels;
  }

  QString shot(const QString& name) { return saveScreenshot(window.get(), name); }

  // The window with the picker's tooltip laid on under the pointer: the tip is a window of
  // its own and not in the window's picture. It is drawn where the pointer put it, as the
  // offscreen screen is smaller than the window and would push it aside.
  void shotWithToolTip(const QString& name) {
    QWidget* field = picker();
    const QPoint pointer(field->width() / 3, field->height() / 2);
    QToolTip::showText(field->mapToGlobal(pointer), field->toolTip(), field);
    QApplication::processEvents();
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(QToolTip::text(), field->toolTip());
    QPixmap picture = window->grab();
    {
      QPainter painter(&picture);
      // Below and right of the pointer, as the desktop places it, inside the window.
      QPoint at = field->mapTo(window.get(), pointer) + QPoint(2, 16);
      at.setX(std::min(at.x(), window->width() - tip->width()));
      painter.drawPixmap(at, tip->grab());
    }
    picture.save(shot(name));
    QToolTip::hideText();
  }
};

TEST_F(LUTKindsWindowTest, OneDAndSixtyFivePointLUTsShowTheirKindAndGradeTheAfterHalf) {
  const auto luts = temp / "LUTs" / "Looks";
  fs::create_directories(luts);
  const fs::path curve = luts / "Warme Kurve.cube";
  const fs::path grid = luts / (kGridName + ".cube");
  writeFile(curve, curveLUT());
  writeFile(grid, gridLUT());
  window->show();
  openGreyRamp();
  registerFolder(temp / "LUTs");

  // Without a LUT both halves show the same greys.
  {
    const auto [before, after] = halves();
    EXPECT_LE(difference(before, after), 6) << before.name().toStdString() << " "
                                            << after.name().toStdString();
  }

  // The list names each table with its kind after the name, the tooltip its file and kind.
  const int curveEntry = entryFor(curve);
  const int gridEntry = entryFor(grid);
  ASSERT_GE(curveEntry, 0);
  ASSERT_GE(gridEntry, 0);
  EXPECT_EQ(picker()->itemText(curveEntry).toStdString(), "Warme Kurve  ·  1D 1024");
  EXPECT_EQ(picker()->itemText(gridEntry).toStdString(), kGridName + "  ·  65³");
  EXPECT_EQ(picker()->itemData(curveEntry, Qt::ToolTipRole).toString().toStdString(),
            curve.string() + "\n1D 1024");
  EXPECT_EQ(picker()->itemData(gridEntry, Qt::ToolTipRole).toString().toStdString(),
            grid.string() + "\n65³");
  picker()->showPopup();
  QApplication::processEvents();
  saveScreenshot(picker()->view()->window(), "window_lut_kinds_menu");
  picker()->hidePopup();

  struct Case {
    fs::path file;
    QString text;
    QString screenshot;
  };
  const std::vector<Case> cases = {
      {curve, QStringLiteral("Warme Kurve  ·  1D 1024"), QStringLiteral("window_lut_kind_1d")},
      {grid, QString::fromStdString(kGridName) + "  ·  65³", QStringLiteral("window_lut_kind_65")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString kind = c.text.mid(c.text.lastIndexOf(QStringLiteral("  ·  ")) + 5);
    choose(c.file);
    ASSERT_TRUE(model->loadedLUT());
    EXPECT_FALSE(model->lutError());
    EXPECT_EQ(model->loadedLUT()->kind(), kind.toStdString());
    EXPECT_EQ(picker()->currentText().toStdString(), c.text.toStdString());
    // Shortened or not, the kind stays whole after the name.
    EXPECT_TRUE(picker()->shownText().endsWith("  ·  " + kind))
        << picker()->shownText().toStdString();
    EXPECT_EQ(picker()->toolTip().toStdString(), (model::toQString(c.file) + "\n" + kind).toStdString());

    EXPECT_TRUE(previewIsGraded());
    const auto [before, after] = halves();
    EXPECT_GE(difference(before, after), 30) << before.name().toStdString() << " "
                                             << after.name().toStdString();
    shot(c.screenshot + "_light");
    {
      ApplicationPalette dark(darkPalette());
      shot(c.screenshot + "_dark");
    }
  }
  EXPECT_TRUE(picker()->shownText().contains(QStringLiteral("…")))
      << "the long name is shortened at the default size: " << picker()->shownText().toStdString();
  shotWithToolTip("window_lut_kind_65_tooltip");

  // Strength works on the 1D table as on the grid: at 0 the after half is the before half.
  choose(curve);
  QSignalSpy changed(model.get(), &model::AppModel::previewChanged);
  pane()->gradingPanel()->strengthSlider()->setValue(0);
  ASSERT_TRUE(waitUntil([&] { return changed.count() > 0 && !model->isPreviewing(); }));
  QApplication::processEvents();
  const auto [before, after] = halves();
  EXPECT_LE(difference(before, after), 6) << before.name().toStdString() << " "
                                          << after.name().toStdString();
}

// The sample files, when this checkout has them: a real 1D table of 4096 points grades the
// after half; the BBC's 65-point file, only an excerpt of its rows, names its kind from its
// header in the list, and is refused with its reason once chosen.
TEST_F(LUTKindsWindowTest, SampleOneDAndSixtyFivePointFiles) {
  TONALDOCK_REQUIRE_SHARED_LUTS(shared);
  const auto luts = temp / "LUTs";
  fs::create_directories(luts);
  for (const char* name : {"filmic_1d_4096.cube", "bbc_pq_to_hlg_n65_excerpt.cube"}) {
    if (!fs::exists(shared / name)) GTEST_SKIP() << name << " is not in " << shared;
    fs::copy_file(shared / name, luts / name);
  }
  window->show();
  openGreyRamp();
  registerFolder(luts);

  const int filmic = entryFor(luts / "filmic_1d_4096.cube");
  const int excerpt = entryFor(luts / "bbc_pq_to_hlg_n65_excerpt.cube");
  ASSERT_GE(filmic, 0);
  ASSERT_GE(excerpt, 0);
  EXPECT_EQ(picker()->itemText(filmic).toStdString(), "filmic_1d_4096  ·  1D 4096");
  EXPECT_EQ(picker()->itemText(excerpt).toStdString(), "bbc_pq_to_hlg_n65_excerpt  ·  65³");

  choose(luts / "filmic_1d_4096.cube");
  ASSERT_TRUE(model->loadedLUT());
  EXPECT_TRUE(previewIsGraded());
  {
    const auto [before, after] = halves();
    EXPECT_GE(difference(before, after), 30) << before.name().toStdString() << " "
                                             << after.name().toStdString();
  }
  shot("window_lut_kind_sample_1d_light");

  choose(luts / "bbc_pq_to_hlg_n65_excerpt.cube");
  ASSERT_TRUE(model->lutError());
  EXPECT_TRUE(pane()->gradingPanel()->errorRow()->isVisible());
  EXPECT_TRUE(picker()->currentText().endsWith("  ·  65³"));
  shot("window_lut_kind_sample_65_excerpt_light");
  {
    ApplicationPalette dark(darkPalette());
    shot("window_lut_kind_sample_65_excerpt_dark");
  }
}

}  // namespace
}  // namespace tonaldock::testing
