// The middle column as a person uses it: no clip, a clip on its way, a failed preview, the
// picture with the zoom bar, the position slider, and the grading controls with a LUT folder.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/comparison_view.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/position_row.h"
#include "tonal_dock/preview/preview_geometry.h"
#include "tonal_dock/preview/preview_pane.h"
#include "tonal_dock/preview/zoom_bar.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::PreviewPane;

// The big media are made once for the suite.
std::unique_ptr<TempDir> gMedia;

// A 1920×1080 8-bit clip of a smooth dark horizontal ramp: the material banding shows in.
fs::path gradientClip() { return gMedia->path() / "ramp.mov"; }

// A clip of one frame whose file states no duration at all: the movie, the track and the
// frame's own duration are written as 0, as a still image in a movie can come.
fs::path stillClip() { return gMedia->path() / "still.mov"; }

void zeroDurations(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto zeroAt = [&](const char* box, std::size_t offset) {
    for (auto at = data.find(box); at != std::string::npos; at = data.find(box, at + 4)) {
      std::memset(&data[at + 4 + offset], 0, 4);
    }
  };
  zeroAt("mvhd", 16);  // version+flags, created, modified, time scale, then the duration
  zeroAt("mdhd", 16);
  zeroAt("tkhd", 20);  // … track id and a reserved word before it
  const auto stts = data.find("stts");
  ASSERT_NE(stts, std::string::npos);
  const auto* count = reinterpret_cast<const unsigned char*>(&data[stts + 8]);
  const unsigned entries = count[0] << 24 | count[1] << 16 | count[2] << 8 | count[3];
  for (unsigned i = 0; i < entries; ++i) std::memset(&data[stts + 12 + 8 * i + 4], 0, 4);
  std::ofstream(path, std::ios::binary) << data;
}

class PreviewPaneTest : public ModelTest {
 protected:
  static void SetUpTestSuite() {
    gMedia = std::make_unique<TempDir>();
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=1920x1080:r=25:d=0.2", "-vf",
            "format=yuv420p,geq=lum='40+60*X/W':cb=128:cr=128", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", gradientClip().string()});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25", "-frames:v", "1", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", "-use_editlist", "0", stillClip().string()});
    zeroDurations(stillClip());
  }
  static void TearDownTestSuite() { gMedia.reset(); }

  void SetUp() override {
    ModelTest::SetUp();
    ui::CardSlot::setAnimated(false);
    ui::ZoomBar::setAnimated(false);
    ui::ComparisonView::setAnimationsEnabled(false);
    model->setPreviewDebounce(std::chrono::milliseconds(0));
    pane = std::make_unique<PreviewPane>(model.get());
    pane->resize(900, 760);
  }
  void TearDown() override {
    pane.reset();
    ui::CardSlot::setAnimated(true);
    ui::ZoomBar::setAnimated(true);
    ui::ComparisonView::setAnimationsEnabled(true);
    ModelTest::TearDown();
  }

  ui::PictureArea* area() const { return pane->pictureArea(); }
  ui::ZoomBar* bar() const { return pane->zoomBar(); }
  ui::GradingPanel* grading() const { return pane->gradingPanel(); }
  QSlider* position() const { return pane->positionRow()->slider(); }
  QString shot(const QString& name) { return saveScreenshot(pane.get(), name); }

  // Opens a folder holding `clips` (copied in) and waits for the first one's picture.
  void openWithPicture(const std::vector<fs::path>& clips) {
    const auto folder = temp / "Clips";
    fs::create_directories(folder);
    for (const auto& clip : clips) fs::copy_file(clip, folder / clip.filename());
    openAndScan(folder);
    ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  }
  void openSmallClip() { openWithPicture({makeClip(temp / "made", {.name = "A001.mov"})}); }

  // The LUT folder: one group "Filmisch" with two tables and a broken file, and one table
  // directly in the folder.
  void registerLUTs() {
    const auto luts = temp / "LUTs";
    writeCube(luts / "Filmisch" / "Warm.cube");
    writeCube(luts / "Filmisch" / "Kodak 2383.cube", "0.9 0.8 0.6");
    writeFile(luts / "Filmisch" / "Kaputt.cube", "LUT_3D_SIZE 2\n0 0 0\n");
    writeCube(luts / "Kalt.cube", "0.6 0.8 1");
    model->setLutFolderPaths(model::toQString(luts));
    model->reloadLUTLibrary();
    waitForLUTs();
  }
  // The picker's entry of the LUT named `name`: "Keine", a title, or "Name  ·  Kind".
  static int lutIndex(QComboBox* picker, const QString& name) {
    for (int i = 0; i < picker->count(); ++i) {
      const QString text = picker->itemText(i);
      if (text == name || text.startsWith(name + QStringLiteral("  ·  "))) return i;
    }
    return -1;
  }
  // Picks the entry named `name` in the LUT picker as the user does.
  void pickLUT(const QString& name) {
    QComboBox* picker = grading()->lutPicker();
    const int index = lutIndex(picker, name);
    ASSERT_GE(index, 0) << name.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    waitForLUTs();
  }

  std::unique_ptr<PreviewPane> pane;
};

TEST_F(PreviewPaneTest, WithoutAClipTheAreaSaysSoAndTheControlsRest) {
  pane->show();
  EXPECT_EQ(area()->text(), "Keine Datei gewählt");
  EXPECT_FALSE(area()->showsSpinner());
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_FALSE(bar()->isEnabled());
  EXPECT_FALSE(position()->isEnabled());
  EXPECT_EQ(pane->positionRow()->timeLabel()->text(), "0:00");
  EXPECT_EQ(position()->accessibleName(), "Position");
  EXPECT_EQ(grading()->lutPicker()->currentText(), "Keine");
  EXPECT_FALSE(grading()->favouriteButton()->isVisible());
  EXPECT_FALSE(grading()->errorRow()->isVisible());
  EXPECT_FALSE(grading()->strengthSlider()->isEnabled());
  EXPECT_EQ(grading()->strengthLabel()->text(), "100 %");
  EXPECT_EQ(grading()->levelsPicker()->currentText(), "Automatisch");
  EXPECT_EQ(pane->cardSlot()->card(), nullptr);
  shot("preview_pane_no_clip");
  ApplicationPalette dark(darkPalette());
  shot("preview_pane_no_clip_dark");
}

TEST_F(PreviewPaneTest, SpinnerUntilTheFirstPictureThenTheBadgeWhileANewerOneRenders) {
  model->setPreviewDebounce(std::chrono::hours(1));
  const auto folder = temp / "Clips";
  makeClip(folder, {.name = "A001.mov"});
  openAndScan(folder);
  ASSERT_TRUE(waitUntil([&] { return model->previewDuration() > 0; }));
  pane->show();
  EXPECT_TRUE(area()->showsSpinner());
  EXPECT_EQ(area()->text(), "");
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_TRUE(position()->isEnabled());
  shot("preview_pane_spinner");

  // The first picture; then a newer render starts over it.
  model->setPreviewDebounce(std::chrono::milliseconds(0));
  model->schedulePreview();
  ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  EXPECT_TRUE(area()->showsPicture());
  EXPECT_FALSE(area()->showsBusyBadge());
  EXPECT_TRUE(bar()->isVisible());
  bool sawBadge = false;
  const auto connection = QObject::connect(model.get(), &model::AppModel::isPreviewingChanged, [&] {
    if (!model->isPreviewing() || sawBadge) return;
    sawBadge = area()->showsBusyBadge();
    // At once, before the answer can come in and take the badge away again.
    pane->grab().save(QStringLiteral(TONALDOCK_SCREENSHOT_DIR) + "/preview_pane_picture_busy.png");
  });
  model->schedulePreview();
  ASSERT_TRUE(waitUntil([&] { return sawBadge && !model->isPreviewing(); }));
  QObject::disconnect(connection);
  EXPECT_FALSE(area()->showsBusyBadge());
}

// A picture that stands in for the exact frame carries the quiet mark until the exact one is
// there; the time beside the slider stays the position's.
TEST_F(PreviewPaneTest, AStandInPictureIsMarkedUntilTheExactOneArrives) {
  const auto clip = temp / "made" / "long group.mp4";
  fs::create_directories(clip.parent_path());
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4", "-c:v", "libx264", "-preset",
          "ultrafast", "-x264-params", "keyint=50:scenecut=0", clip.string()});
  pane->resize(640, 560);
  pane->show();
  openWithPicture({clip});
  // Stand-ins and pictures for a moving position are made at the picture area's size.
  const double areaSide =
      std::max(area()->width(), area()->height()) * area()->devicePixelRatioF();
  EXPECT_EQ(model->scrubPictureSide(),
            std::clamp(static_cast<int>(std::lround(areaSide)), 320, 1920));
  model->setApproximateAfter(std::chrono::milliseconds(0));
  bool sawMark = false;
  // Shot once the area has followed (the mark comes with the signal after the picture's),
  // and at once: handling events here would let the exact picture in under the stand-in.
  const auto connection =
      QObject::connect(model.get(), &model::AppModel::previewIsApproximateChanged, [&] {
    if (sawMark || !model->previewIsApproximate()) return;
    sawMark = area()->showsApproximateMark();
    EXPECT_EQ(pane->positionRow()->timeLabel()->text(), "0:04");
    pane->grab().save(QStringLiteral(TONALDOCK_SCREENSHOT_DIR) + "/preview_pane_stand_in.png");
  });
  model->setPreviewTime(3.6);
  model->schedulePreview();
  ASSERT_TRUE(waitUntil([&] { return sawMark && !model->isPreviewing(); }));
  QObject::disconnect(connection);
  EXPECT_FALSE(area()->showsApproximateMark());
  EXPECT_NEAR(model->preview()->time, 3.6, 1e-6);
}

// Pointing at a moment on the track goes there, not one page towards it.
TEST_F(PreviewPaneTest, AClickOnTheTrackGoesToThatPoint) {
  const auto clip = temp / "made" / "ten seconds.mp4";
  fs::create_directories(clip.parent_path());
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=10", "-c:v", "libx264", "-preset",
          "ultrafast", clip.string()});
  pane->resize(640, 560);
  pane->show();
  openWithPicture({clip});
  QSlider* slider = position();
  ASSERT_TRUE(slider->isEnabled());
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  const double share = static_cast<double>(slider->value()) / slider->maximum();
  EXPECT_NEAR(share, 0.75, 0.06) << "a page would have moved it to about 0.2";
  EXPECT_NEAR(model->previewTime(), 7.5, 0.6);
}

TEST_F(PreviewPaneTest, FailedPreviewShowsItsReasonInsteadOfAPicture) {
  // The second clip was readable when the folder was scanned and is broken when it is picked.
  const auto folder = temp / "Clips";
  makeClip(folder, {.name = "A001.mov"});
  makeClip(folder, {.name = "A002.mov"});
  openAndScan(folder);
  writeFile(folder / "A002.mov", "kein Film mehr");
  model->setSelectedFile(model->files().at(1));
  ASSERT_TRUE(waitUntil([&] { return model->previewError() && !model->isPreviewing(); }));
  pane->show();
  EXPECT_FALSE(area()->showsPicture());
  EXPECT_EQ(area()->text(), *model->previewError());
  EXPECT_FALSE(area()->text().isEmpty());
  EXPECT_FALSE(bar()->isVisible());
  shot("preview_pane_error");
}

// What stands in the picture area per state; an unreadable clip gets its reason (the
// scanner's text, as the list's tooltip has it), never a spinner that turns for ever.
TEST_F(PreviewPaneTest, PictureAreaSaysWhatItShowsPerState) {
  const auto folder = temp / "Clips";
  makeClip(folder, {.name = "A001.mov"});
  makeClip(folder, {.name = "A002.mov"});
  writeFile(folder / "A003.mov", "kein Film");
  pane->show();
  struct Case {
    const char* state;
    std::function<void()> reach;
    std::function<QString()> text;
    bool spinner;
  };
  const auto file = [&](const char* name) {
    for (const auto& f : model->files()) {
      if (f.url.filename() == name) return f;
    }
    ADD_FAILURE() << name;
    return model->files().front();
  };
  const std::vector<Case> cases = {
      {"no clip", [] {}, [] { return QString("Keine Datei gewählt"); }, false},
      {"loading",
       [&] {
         model->setPreviewDebounce(std::chrono::hours(1));  // the picture never comes
         openAndScan(folder);
         ASSERT_TRUE(waitUntil([&] { return model->previewDuration() > 0; }));
       },
       [] { return QString(); }, true},
      {"unreadable",
       [&] {
         model->setSelectedFile(file("A003.mov"));
         QTest::qWait(200);  // the duration look-up fails meanwhile; nothing may change that
       },
       [&] { return QString::fromStdString(*file("A003.mov").unavailable); }, false},
      {"error",
       [&] {
         model->setPreviewDebounce(std::chrono::milliseconds(0));
         writeFile(folder / "A002.mov", "kein Film mehr");  // readable when it was scanned
         model->setSelectedFile(file("A002.mov"));
         ASSERT_TRUE(waitUntil([&] { return model->previewError() && !model->isPreviewing(); }));
       },
       [&] { return model->previewError().value_or(QString()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    c.reach();
    QApplication::processEvents();
    EXPECT_FALSE(area()->showsPicture());
    EXPECT_EQ(area()->text(), c.text());
    EXPECT_EQ(area()->showsSpinner(), c.spinner);
    if (std::string(c.state) != "loading") {
      EXPECT_FALSE(area()->text().isEmpty());
    }
  }
  model->setSelectedFile(file("A003.mov"));
  shot("preview_pane_unreadable");
  ApplicationPalette dark(darkPalette());
  shot("preview_pane_unreadable_dark");
}

TEST_F(PreviewPaneTest, ZoomButtonsStepWithinTheirLimits) {
  openSmallClip();
  pane->show();
  ui::PreviewGeometry* geometry = pane->geometry();
  struct Case {
    const char* what;
    double zoom;
    QPointF pan;
    QToolButton* (ui::ZoomBar::*button)() const;
    double zoomAfter;
    QPointF panAfter;
  };
  const std::vector<Case> cases = {
      {"out from 1.2 lands on 1 and recentres", 1.2, {3, -2}, &ui::ZoomBar::zoomOutButton, 1, {}},
      {"out from 3 keeps the pan", 3, {4, 2}, &ui::ZoomBar::zoomOutButton, 2, {4, 2}},
      {"out pulls the pan back inside the picture", 12, {1e5, -1e5},
       &ui::ZoomBar::zoomOutButton, 8, {0, 0}},
      {"in from 1 goes to 1.5", 1, {}, &ui::ZoomBar::zoomInButton, 1.5, {}},
      {"in from 10 stops at 12", 10, {5, 5}, &ui::ZoomBar::zoomInButton, 12, {5, 5}},
      {"fit returns to 1 and recentres", 4, {10, 10}, &ui::ZoomBar::fitButton, 1, {}},
  };
  const QSizeF viewport = geometry->viewportSize();
  ASSERT_GT(viewport.width(), 0);
  for (const auto& c : cases) {
    geometry->setZoom(c.zoom);
    geometry->setPan(c.pan);
    (bar()->*c.button)()->click();
    EXPECT_DOUBLE_EQ(geometry->zoom(), c.zoomAfter) << c.what;
    if (c.zoom == 12) {
      // At 8 the picture reaches 3.5 view widths beyond each side; the pan stays inside that.
      EXPECT_DOUBLE_EQ(geometry->pan().x(), 3.5 * viewport.width()) << c.what;
      EXPECT_DOUBLE_EQ(geometry->pan().y(), -3.5 * viewport.height()) << c.what;
    } else {
      EXPECT_EQ(geometry->pan(), c.panAfter) << c.what;
    }
  }
  geometry->zoomTo(1);
  EXPECT_FALSE(bar()->zoomOutButton()->isEnabled());
  EXPECT_TRUE(bar()->zoomInButton()->isEnabled());
  EXPECT_EQ(bar()->fitButton()->text(), "eingepasst");
  EXPECT_EQ(bar()->fitButton()->toolTip(), "");
  EXPECT_EQ(bar()->toolTip(), "Alt+← und Alt+→ verschieben die Trennlinie.");
  geometry->zoomTo(12);
  EXPECT_TRUE(bar()->zoomOutButton()->isEnabled());
  EXPECT_FALSE(bar()->zoomInButton()->isEnabled());
  EXPECT_EQ(bar()->fitButton()->text(), "1200 %");
}

// The zoom buttons and the line have a keyboard route: the window's shortcuts do what the
// buttons and a drag do, wherever the keyboard is (the picture and the bar take no focus).
TEST_F(PreviewPaneTest, ShortcutsZoomAndMoveTheLine) {
  openWithPicture({gradientClip()});
  pane->show();
  QApplication::setActiveWindow(pane.get());
  ui::PreviewGeometry* geometry = pane->geometry();
  geometry->setSplit(0.5);
  struct Case {
    const char* what;
    QKeySequence key;
    double zoom, split;  // afterwards
  };
  const double oneToOne = bar()->oneToOneZoom();
  ASSERT_GT(oneToOne, 1.5) << "the clip must show 1:1 larger than fitted";
  const Case cases[] = {
      {"Strg++", QKeySequence(Qt::CTRL | Qt::Key_Plus), 1.5, 0.5},
      {"Strg+=", QKeySequence(Qt::CTRL | Qt::Key_Equal), 2.25, 0.5},
      {"Strg+-", QKeySequence(Qt::CTRL | Qt::Key_Minus), 1.5, 0.5},
      {"Strg+0", QKeySequence(Qt::CTRL | Qt::Key_0), 1, 0.5},
      {"Strg+1", QKeySequence(Qt::CTRL | Qt::Key_1), oneToOne, 0.5},
      {"Alt+→", QKeySequence(Qt::ALT | Qt::Key_Right), oneToOne, 0.55},
      {"Alt+←", QKeySequence(Qt::ALT | Qt::Key_Left), oneToOne, 0.5},
      {"Alt+← again", QKeySequence(Qt::ALT | Qt::Key_Left), oneToOne, 0.45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::keySequence(pane.get(), c.key);
    EXPECT_DOUBLE_EQ(geometry->zoom(), c.zoom);
    EXPECT_NEAR(geometry->split(), c.split, 1e-9);
  }
  // The line stops at the edge.
  for (int i = 0; i < 30; ++i) {
    QTest::keySequence(pane.get(), QKeySequence(Qt::ALT | Qt::Key_Left));
  }
  EXPECT_DOUBLE_EQ(geometry->split(), 0);
}

TEST_F(PreviewPaneTest, OneToOneShowsEveryPixelOfTheRamp) {
  openWithPicture({gradientClip()});
  registerLUTs();
  QSignalSpy graded(model.get(), &model::AppModel::previewChanged);
  pickLUT("Kodak 2383");
  ASSERT_TRUE(waitUntil([&] { return graded.count() > 0 && !model->isPreviewing(); }));
  pane->resize(996, 880);
  pane->show();
  QApplication::processEvents();
  ui::PreviewGeometry* geometry = pane->geometry();
  ASSERT_EQ(model->preview()->size.width, 1920);
  ASSERT_EQ(geometry->viewportSize().width(), 960);
  EXPECT_DOUBLE_EQ(bar()->oneToOneZoom(), 2);
  EXPECT_EQ(bar()->oneToOneButton()->toolTip(),
            "Ein Bildpunkt der Quelle je Punkt im Fenster — die Ansicht, in der man Banding "
            "sieht (Strg+1).");
  bar()->oneToOneButton()->click();
  EXPECT_DOUBLE_EQ(geometry->zoom(), 2);
  EXPECT_EQ(bar()->fitButton()->text(), "200 %");
  EXPECT_EQ(bar()->fitButton()->toolTip(), "Einpassen (Strg+0)");
  EXPECT_GE(bar()->fitButton()->width(), 62);
  EXPECT_EQ(bar()->toolTip(), "Ziehen verschiebt das Bild, an der Kante die Trennlinie. Alt+← "
                              "und Alt+→ verschieben die Trennlinie.");
  shot("preview_pane_one_to_one");

  // Zoomed further in and moved; the bar explains the drag.
  geometry->zoomTo(6);
  geometry->setPan({900, 0});
  pane->resize(900, 760);
  QApplication::processEvents();
  QToolTip::showText(bar()->mapToGlobal(QPoint(bar()->width() / 2, 0)), bar()->toolTip(), bar());
  QWidget* tip = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
  }
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(QToolTip::text(), bar()->toolTip());
  // The tooltip is a window of its own: it is laid onto the pane's picture where it stands.
  QPixmap picture = pane->grab();
  {
    QPainter painter(&picture);
    painter.drawPixmap(pane->mapFromGlobal(tip->pos()), tip->grab());
  }
  picture.save(shot("preview_pane_zoomed"));
  QToolTip::hideText();
}

TEST_F(PreviewPaneTest, PositionSliderAndTimeFollowTheModelAndMoveIt) {
  openSmallClip();
  pane->show();
  EXPECT_TRUE(position()->isEnabled());
  EXPECT_EQ(position()->maximum(), 400);
  EXPECT_EQ(position()->value(), 200);  // half the 0.4 s clip

  QLabel* time = pane->positionRow()->timeLabel();
  const std::vector<std::pair<double, QString>> times = {
      {0.2, "0:00"}, {59.5, "1:00"}, {3725, "62:05"}};
  for (const auto& [seconds, text] : times) {
    model->setPreviewTime(seconds);
    EXPECT_EQ(time->text(), text) << seconds;
  }

  // The user moves the slider: the model takes the time and renders the frame there.
  position()->setValue(300);
  EXPECT_DOUBLE_EQ(model->previewTime(), 0.3);
  EXPECT_TRUE(waitUntil([&] {
    return !model->isPreviewing() && model->preview() && std::abs(model->preview()->time - 0.3) < 0.05;
  }));

  // While the thumb is held, the model's echo moves only the text, not the thumb.
  position()->setSliderDown(true);
  model->setPreviewTime(0.1);
  EXPECT_EQ(position()->value(), 300);
  EXPECT_EQ(time->text(), "0:00");
  position()->setSliderDown(false);
  model->setPreviewTime(0.12);
  EXPECT_EQ(position()->value(), 120);
}

TEST_F(PreviewPaneTest, StillImageKeepsTheSliderAtZeroAndShowsItsPicture) {
  openWithPicture({stillClip()});
  pane->show();
  EXPECT_EQ(model->previewDuration(), 0);
  EXPECT_FALSE(position()->isEnabled());
  EXPECT_EQ(position()->value(), 0);
  EXPECT_EQ(pane->positionRow()->timeLabel()->text(), "0:00");
  EXPECT_TRUE(area()->showsPicture());
  EXPECT_TRUE(bar()->isVisible());
  EXPECT_EQ(model->preview()->time, 0);
}

TEST_F(PreviewPaneTest, LUTPickerFavouritesReloadAndErrors) {
  registerLUTs();
  pane->show();
  QComboBox* picker = grading()->lutPicker();
  auto* items = qobject_cast<QStandardItemModel*>(picker->model());
  ASSERT_NE(items, nullptr);
  auto isHeader = [&](const QString& text) {
    const int index = picker->findText(text);
    return index >= 0 && !(items->item(index)->flags() & Qt::ItemIsEnabled);
  };
  EXPECT_EQ(picker->itemText(0), "Keine");
  EXPECT_TRUE(isHeader("Filmisch"));
  EXPECT_TRUE(isHeader("Weitere"));
  // By file name without the extension, then the kind its header names.
  EXPECT_GE(picker->findText("Kodak 2383  ·  2³"), 0);
  EXPECT_EQ(picker->itemData(picker->findText("Kodak 2383  ·  2³"), Qt::ToolTipRole).toString(),
            model::toQString(temp / "LUTs" / "Filmisch" / "Kodak 2383.cube") + "\n2³");
  // The broken file's header still names its kind; the reason comes when it is chosen.
  EXPECT_GE(picker->findText("Kaputt  ·  2³"), 0);

  pickLUT("Warm");
  ASSERT_TRUE(model->selectedLUT());
  EXPECT_EQ(model->selectedLUT()->name(), "Warm");
  EXPECT_TRUE(grading()->strengthSlider()->isEnabled());
  EXPECT_FALSE(grading()->errorRow()->isVisible());
  QToolButton* star = grading()->favouriteButton();
  EXPECT_TRUE(star->isVisible());
  EXPECT_EQ(star->toolTip(), "Als Favorit oben anheften");
  star->click();
  EXPECT_EQ(model->favouriteLUTURLs().count(model::standardized(model->selectedLUT()->url)), 1u);
  EXPECT_EQ(star->toolTip(), "Aus den Favoriten nehmen");
  EXPECT_TRUE(isHeader("Favoriten"));
  EXPECT_EQ(picker->currentText(), "Warm  ·  2³");
  EXPECT_EQ(picker->toolTip(), model::toQString(temp / "LUTs" / "Filmisch" / "Warm.cube") + "\n2³");
  EXPECT_EQ(grading()->reloadButton()->toolTip(), "LUT-Ordner neu einlesen");

  // Strength and levels go to the model; the model's values come back.
  grading()->strengthSlider()->setValue(500);
  EXPECT_DOUBLE_EQ(model->filterSettings().lutStrength, 0.5);
  FilterSettings settings = model->filterSettings();
  settings.lutStrength = 0.999;
  model->setFilterSettings(settings);
  EXPECT_EQ(grading()->strengthLabel()->text(), "99 %");
  EXPECT_EQ(grading()->strengthSlider()->value(), 999);
  QComboBox* levels = grading()->levelsPicker();
  ASSERT_EQ(levels->count(), 3);
  emit levels->activated(2);
  EXPECT_EQ(model->filterSettings().levels, DataLevels::full);
  EXPECT_EQ(levels->currentIndex(), 2);

  picker->showPopup();
  QApplication::processEvents();
  saveScreenshot(picker->view()->window(), "preview_pane_lut_menu");
  picker->hidePopup();
  shot("preview_pane_lut");

  // A file added outside shows up after the reload button.
  writeCube(temp / "LUTs" / "Neu.cube");
  EXPECT_EQ(lutIndex(picker, "Neu"), -1);
  grading()->reloadButton()->click();
  waitForLUTs();
  EXPECT_GE(lutIndex(picker, "Neu"), 0);

  // A table that cannot be read: its reason in amber under the picker, the strength at rest.
  pickLUT("Kaputt");
  ASSERT_TRUE(model->lutError());
  EXPECT_TRUE(grading()->errorRow()->isVisible());
  EXPECT_EQ(grading()->errorText()->text(), *model->lutError());
  EXPECT_FALSE(grading()->strengthSlider()->isEnabled());
  shot("preview_pane_lut_error");
  {
    ApplicationPalette dark(darkPalette());
    shot("preview_pane_lut_error_dark");
  }
  pickLUT("Keine");
  EXPECT_FALSE(model->selectedLUT());
  EXPECT_EQ(picker->toolTip(), "");
  EXPECT_FALSE(star->isVisible());
  EXPECT_FALSE(grading()->errorRow()->isVisible());
}

TEST_F(PreviewPaneTest, WholeWindowWithAGradedPicture) {
  ui::SummaryView::setAnimationsEnabled(false);
  auto window = std::make_unique<ui::MainWindow>(model.get());
  window->resize(ui::MainWindow::kDefaultSize);
  registerLUTs();
  const auto folder = temp / "Drehtag 2";
  makeClip(folder, {.name = "B001_C004.mov", .width = 320, .height = 180, .seconds = 1.0});
  makeClip(folder, {.name = "B001_C005.mov"});
  openAndScan(folder);
  window->show();
  PreviewPane* shown = window->detailColumn()->previewPane();
  EXPECT_EQ(window->detailColumn()->cardSlot(), shown->cardSlot());
  ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  QSignalSpy graded(model.get(), &model::AppModel::previewChanged);
  emit shown->gradingPanel()->lutPicker()->activated(
      lutIndex(shown->gradingPanel()->lutPicker(), "Kodak 2383"));
  ASSERT_TRUE(waitUntil([&] { return graded.count() > 0 && !model->isPreviewing(); }));
  EXPECT_TRUE(shown->pictureArea()->showsPicture());
  EXPECT_EQ(shown->gradingPanel()->lutPicker()->currentText(), "Kodak 2383  ·  2³");
  saveScreenshot(window.get(), "main_window_preview");
  {
    ApplicationPalette dark(darkPalette());
    saveScreenshot(window.get(), "main_window_preview_dark");
  }
  window.reset();
  ui::SummaryView::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace tonaldock::testing
