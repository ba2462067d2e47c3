// The caption and watermark rows of the output panel, and the window's preview showing both.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/output_panel.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/preview_geometry.h"
#include "tonal_dock/preview/preview_pane.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;

// The control of the form row labelled `label`.
template <class T>
T* rowField(QWidget* root, const QString& label) {
  auto* text = qobject_cast<QLabel*>(findText(root, label));
  return text ? qobject_cast<T*>(text->buddy()) : nullptr;
}

void pick(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

class OverlayFormsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    panel = std::make_unique<ui::OutputPanel>(model.get());
    panel->resize(310, 1300);
    panel->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    panel.reset();
    ModelTest::TearDown();
  }
  std::unique_ptr<ui::OutputPanel> panel;
};

TEST_F(OverlayFormsTest, CaptionRowsWriteTheModelAndFollowIt) {
  auto* text = rowField<QLineEdit>(panel.get(), "Text");
  auto* size = rowField<QComboBox>(panel.get(), "Größe");
  ASSERT_TRUE(text && size);
  EXPECT_EQ(size->currentText(), "Standard");
  QStringList sizes;
  for (int i = 0; i < size->count(); ++i) sizes << size->itemText(i);
  EXPECT_EQ(sizes, (QStringList{"Standard", "klein", "mittel", "groß"}));

  QTest::keyClicks(text, "{name} {timecode}");
  EXPECT_EQ(model->filterSettings().burnInText, "{name} {timecode}");
  pick(size, 3);
  EXPECT_EQ(model->filterSettings().captionSize, CaptionSize::large);
  text->selectAll();
  QTest::keyClick(text, Qt::Key_Delete);
  EXPECT_FALSE(model->filterSettings().burnInText) << "an emptied field means no caption";

  FilterSettings stored;  // a preset applied elsewhere
  stored.burnInText = "Kunde";
  model->setFilterSettings(stored);
  EXPECT_EQ(text->text(), "Kunde");
  EXPECT_EQ(size->currentText(), "Standard");
}

TEST_F(OverlayFormsTest, WatermarkRowsShowWhatTheKindNeedsAndWriteTheModel) {
  auto* kind = rowField<QComboBox>(panel.get(), "Art");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->currentText(), "Keines");
  EXPECT_FALSE(findText(panel.get(), "Lage")) << "no watermark, no details";
  saveScreenshot(panel.get(), "output_panel_overlay_none");

  pick(kind, 2);
  ASSERT_TRUE(model->filterSettings().watermark);
  EXPECT_EQ(model->filterSettings().watermark->kind, WatermarkKind::text);
  auto* wording = rowField<QLineEdit>(panel.get(), "Schriftzug");
  auto* opacity = rowField<QSpinBox>(panel.get(), "Deckkraft");
  auto* width = rowField<QSpinBox>(panel.get(), "Breite");
  auto* position = rowField<QComboBox>(panel.get(), "Lage");
  ASSERT_TRUE(wording);
  ASSERT_TRUE(opacity);
  ASSERT_TRUE(width);
  ASSERT_TRUE(position);
  EXPECT_FALSE(findText(panel.get(), "Datei"));
  EXPECT_EQ(opacity->value(), 30);
  EXPECT_EQ(width->value(), 25);
  QTest::keyClicks(wording, "VORSCHAU");
  opacity->setValue(55);
  width->setValue(40);
  pick(position, 4);
  const Watermark expected{WatermarkKind::text, "VORSCHAU", WatermarkPosition::bottomRight, 0.55f,
                           0.4f};
  EXPECT_EQ(model->filterSettings().watermark, expected);

  pick(kind, 1);
  EXPECT_TRUE(findText(panel.get(), "Datei"));
  EXPECT_EQ(model->filterSettings().watermark->content, "") << "a text is no file name";
  FilterSettings settings = model->filterSettings();
  settings.watermark->content = "/bilder/logo.png";
  settings.burnInText = "{name}  {timecode}";
  settings.captionSize = CaptionSize::medium;
  model->setFilterSettings(settings);
  auto* file = rowField<QWidget>(panel.get(), "Datei");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->findChild<QLineEdit*>()->text(), "/bilder/logo.png");
  saveScreenshot(panel.get(), "output_panel_overlay_light");
  {
    ApplicationPalette dark(darkPalette());
    saveScreenshot(panel.get(), "output_panel_overlay_dark");
  }

  pick(kind, 0);
  EXPECT_FALSE(model->filterSettings().watermark);
  EXPECT_FALSE(findText(panel.get(), "Lage"));

  // Switching the kind back and forth brings back what was typed for each kind.
  const std::pair<int, std::string> switches[] = {
      {2, "VORSCHAU"}, {1, "/bilder/logo.png"}, {2, "VORSCHAU"}, {0, ""}, {1, "/bilder/logo.png"}};
  for (const auto& [index, content] : switches) {
    SCOPED_TRACE(index);
    pick(kind, index);
    EXPECT_EQ(model->filterSettings().watermark.value_or(Watermark{}).content, content);
  }
}

TEST_F(OverlayFormsTest, TheWindowsPreviewShowsTheWatermarkAndTheFramesCaption) {
  ui::CardSlot::setAnimated(false);
  ui::SummaryView::setAnimationsEnabled(false);
  const fs::path folder = temp / "Grau";
  fs::create_directories(folder);
  const std::uint8_t grey = 128;
  ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=640x360:r=25:d=2", "-timecode",
          "10:00:00:00", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0",
          (folder / "Grau_C001.mov").string()});
  const fs::path mark = temp / "logo.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=64x32", "-frames:v", "1", mark.string()});

  FilterSettings settings;
  settings.burnInText = "{name}  {timecode}";
  settings.captionSize = CaptionSize::large;
  settings.watermark = Watermark{WatermarkKind::image, mark.string(), WatermarkPosition::topRight,
                                 0.3f, 0.25f};
  model->setFilterSettings(settings);
  ui::MainWindow window(model.get());
  window.resize(ui::MainWindow::kDefaultSize);
  window.show();
  openAndScan(folder);
  ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));

  // On both halves: the split view compares the grade, and the caption in the lower left
  // would otherwise hide in the "Vorher" half.
  for (const image::RGBA8Bitmap* half : {&model->preview()->graded, &model->preview()->original}) {
    SCOPED_TRACE(half == &model->preview()->graded ? "Nachher" : "Vorher");
    ASSERT_EQ(half->width, 640);
    // Top right, a quarter of the width (160 × 80), 3 % of the height in from the edges.
    const int margin = 11, x0 = 640 - margin - 160, top = margin;
    const auto value = [&](int x, int row) { return int{half->row(row)[4 * x]}; };
    EXPECT_NEAR(value(x0 + 80, top + 40), grey + 0.3 * (255 - grey), 2.0);
    EXPECT_NEAR(value(x0 - 3, top + 40), grey, 2.0) << "left of the watermark";
    EXPECT_NEAR(value(x0 + 80, top + 83), grey, 2.0) << "below the watermark";
    EXPECT_NEAR(value(x0 + 2, top + 2), grey + 0.3 * (255 - grey), 2.0);
    // The caption of the frame on screen: the clip's name, in the lower left.
    int white = 0;
    for (int row = 300; row < 360; ++row) {
      for (int x = 0; x < 320; ++x) white += value(x, row) > 240;
    }
    EXPECT_GT(white, 100);
  }
  saveScreenshot(&window, "window_preview_caption_watermark_light");
  {
    ApplicationPalette dark(darkPalette());
    saveScreenshot(&window, "window_preview_caption_watermark_dark");
  }

  // "unten links" shares its corner with the caption: the mark sits above the caption's line.
  settings.watermark->position = WatermarkPosition::bottomLeft;
  QSignalSpy rendering(model.get(), &model::AppModel::isPreviewingChanged);
  model->setFilterSettings(settings);
  ASSERT_TRUE(waitUntil([&] {
    return rendering.count() >= 2 && model->preview() && !model->isPreviewing();
  }));
  const image::RGBA8Bitmap& graded = model->preview()->graded;
  const auto value = [&](int x, int row) { return int{graded.row(row)[4 * x]}; };
  int captionTop = graded.height;
  for (int row = 0; row < graded.height; ++row) {
    for (int x = 0; x < 320; ++x) {
      if (value(x, row) > 240) captionTop = std::min(captionTop, row);
    }
  }
  ASSERT_LT(captionTop, graded.height) << "no caption";
  const int markColumn = 11 + 80;  // the middle of the mark, 3 % in from the left edge
  int markBottom = -1;
  for (int row = 0; row < graded.height; ++row) {
    if (std::abs(value(markColumn, row) - (grey + 0.3 * (255 - grey))) < 3) markBottom = row;
  }
  ASSERT_GE(markBottom, 0) << "no mark";
  EXPECT_LT(markBottom, captionTop) << "the mark lies over the caption";
  saveWindowScreenshots(&window, "window_preview_watermark_bottom_left");
  ui::CardSlot::setAnimated(true);
  ui::SummaryView::setAnimationsEnabled(true);
}

// A watermark picture that cannot be read says why at once, beside its file and in the picture
// area, and Start stays off until it is mended; proxies without the look get no watermark, so
// there it neither blocks nor shows.
TEST_F(OverlayFormsTest, UnreadableWatermarkPictureIsNamedAtOnceAndStopsStart) {
  ui::CardSlot::setAnimated(false);
  ui::SummaryView::setAnimationsEnabled(false);
  const fs::path folder = temp / "Clips";
  makeClip(folder, {.name = "A.mov"});
  const fs::path good = temp / "logo.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=64x32", "-frames:v", "1", good.string()});
  const fs::path notAnImage = temp / "kein_bild.png";
  writeFile(notAnImage, "Das ist kein Bild.");
  const fs::path fifo = temp / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path missing = temp / "fehlt.png";

  ui::MainWindow window(model.get());
  window.resize(ui::MainWindow::kDefaultSize);
  window.show();
  openAndScan(folder);
  model->setDestinationFolder(temp / "out");
  ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  ASSERT_TRUE(window.startButton()->isEnabled());
  auto* picture = window.detailColumn()->previewPane()->pictureArea();
  auto* problem = window.findChild<QWidget*>(QStringLiteral("watermarkProblem"));
  ASSERT_TRUE(problem);

  const auto useWatermark = [&](const fs::path& file) {
    FilterSettings settings = model->filterSettings();
    settings.watermark = Watermark{WatermarkKind::image, file.string()};
    model->setFilterSettings(settings);
  };
  struct Case {
    const char* what;
    fs::path file;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"missing", missing,
       "Das Wasserzeichen „" + model::toQString(missing) + "“ lässt sich nicht lesen: "},
      {"not an image", notAnImage,
       "„" + model::toQString(notAnImage) + "“ ist kein PNG- oder SVG-Bild und taugt nicht als "
       "Wasserzeichen."},
      {"pipe", fifo,
       "„" + model::toQString(fifo) + "“ ist kein PNG- oder SVG-Bild und taugt nicht als "
       "Wasserzeichen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    useWatermark(c.file);
    // At once: no event is handled in between.
    ASSERT_TRUE(model->watermarkError());
    EXPECT_TRUE(model->watermarkError()->startsWith(c.reason)) << model->watermarkError()->toStdString();
    EXPECT_TRUE(problem->isVisibleTo(&window));
    EXPECT_TRUE(findText(problem, *model->watermarkError()));
    EXPECT_EQ(picture->text(), *model->watermarkError());
    EXPECT_FALSE(picture->showsPicture()) << "the last picture stays as if nothing were wrong";
    EXPECT_FALSE(window.startButton()->isEnabled());
    EXPECT_EQ(window.startButton()->toolTip(), *model->watermarkError());
    if (c.file == fifo) saveWindowScreenshots(&window, "window_watermark_unreadable", problem);

    // Mended: the reason goes, the picture and Start come back.
    useWatermark(good);
    EXPECT_FALSE(model->watermarkError());
    EXPECT_FALSE(problem->isVisibleTo(&window));
    EXPECT_TRUE(window.startButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return picture->showsPicture(); }));
  }

  // Broken on disk after it was chosen: Start finds it and says so instead of starting.
  const fs::path copy = temp / "kopie.png";
  fs::copy_file(good, copy);
  useWatermark(copy);
  ASSERT_TRUE(window.startButton()->isEnabled());
  fs::remove(copy);
  window.startButton()->click();
  EXPECT_FALSE(model->isRunning());
  EXPECT_FALSE(model->pendingRun());
  ASSERT_TRUE(model->watermarkError());
  EXPECT_EQ(picture->text(), *model->watermarkError());

  // Editing proxies without the look get no watermark: nothing to read, nothing blocks, and
  // the rows are greyed with a word why.
  model->setOutputPurpose(OutputPurpose::editingProxy);
  model->setBurnInLUT(false);
  EXPECT_FALSE(model->watermarkError());
  EXPECT_TRUE(window.startButton()->isEnabled());
  auto* unused = window.findChild<QLabel*>(QStringLiteral("watermarkUnused"));
  ASSERT_TRUE(unused);
  EXPECT_TRUE(unused->isVisibleTo(&window));
  EXPECT_FALSE(rowField<QComboBox>(&window, "Art")->isEnabled());
  EXPECT_TRUE(waitUntil([&] { return picture->showsPicture(); }));
  saveWindowScreenshots(&window, "window_watermark_unused", unused);
  model->setBurnInLUT(true);
  EXPECT_TRUE(model->watermarkError());
  EXPECT_FALSE(window.startButton()->isEnabled());

  // The preview shows what the outputs get: while proxies get no mark, the picture with a
  // readable one is the picture without; once they get it, it shows.
  const auto pictureWith = [&](bool mark) {
    FilterSettings settings = model->filterSettings();
    if (mark) {
      settings.watermark = Watermark{WatermarkKind::image, good.string()};
    } else {
      settings.watermark.reset();
    }
    // A picture like the last one changes nothing in the model; the render's end is the sign.
    QSignalSpy rendering(model.get(), &model::AppModel::isPreviewingChanged);
    model->setFilterSettings(settings);
    model->schedulePreview();
    EXPECT_TRUE(waitUntil([&] {
      return rendering.count() >= 2 && model->preview() && !model->isPreviewing();
    }));
    return model->preview() ? model->preview()->graded.pixels : std::vector<std::uint8_t>{};
  };
  for (const bool burnIn : {false, true}) {
    SCOPED_TRACE(burnIn ? "proxies with the look" : "proxies without the look");
    model->setBurnInLUT(burnIn);
    const auto marked = pictureWith(true);
    const auto plain = pictureWith(false);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(marked == plain, !burnIn);
  }
  ui::CardSlot::setAnimated(true);
  ui::SummaryView::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace tonaldock::testing
