// The preview flow: duration on selection, debounced renders, stale answers dropped.
#include <QSignalSpy>
#include <QTest>

#include "tests/model/model_fixture.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

class PreviewTest : public ModelTest {
 protected:
  bool waitForPreview() {
    return waitUntil([&] { return model->preview() && !model->isPreviewing(); });
  }
  // A LUT that turns every pixel into one colour.
  LUTEntry constantLUT(const std::string& name, const std::string& rgb) {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) text += rgb + "\n";
    fs::create_directories(temp / "LUTs");
    writeFile(temp / "LUTs" / (name + ".cube"), text);
    model->setLutFolderPaths(model::toQString(temp / "LUTs"));
    model->reloadLUTLibrary();
    waitForLUTs();
    for (const auto& entry : model->lutEntries()) {
      if (entry.name() == name) return entry;
    }
    throw std::runtime_error("LUT not indexed");
  }
};

bool isReddish(const image::RGBA8Bitmap& bitmap) {
  const auto* p = bitmap.row(bitmap.height / 2) + (bitmap.width / 2) * 4;
  return p[0] > 200 && p[2] < 60;
}

TEST_F(PreviewTest, NewSelectionOpensAtOneSecondOrHalfTheClip) {
  struct Case {
    double seconds;
    double position;
  };
  const std::vector<Case> cases = {{1.5, 0.75}, {10.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto clip = makeClip(temp / "clips",
                               {.name = std::to_string(c.seconds) + ".mp4", .width = 64,
                                .height = 36, .seconds = c.seconds});
    model->setSelectedFile(MediaScanner::probe(clip));
    EXPECT_EQ(model->previewDuration(), 0);
    ASSERT_TRUE(waitForPreview());
    EXPECT_NEAR(model->previewDuration(), c.seconds, 0.05);
    EXPECT_NEAR(model->previewTime(), c.position, 0.03);
    EXPECT_FALSE(model->previewError());
    EXPECT_EQ(model->preview()->size, (Size{64, 36}));
  }

  // A clip whose duration cannot be read is shown at 0, and the failed render says why.
  MediaFile missing(temp / "gone.mp4", 64, 36, 8, 1.0, false, std::nullopt, std::nullopt);
  model->setSelectedFile(missing);
  EXPECT_FALSE(model->preview());  // reset at once
  ASSERT_TRUE(waitUntil([&] { return model->previewError().has_value(); }));
  EXPECT_EQ(model->previewDuration(), 0);
  EXPECT_EQ(model->previewTime(), 0);
  EXPECT_TRUE(model->previewError()->startsWith("gone.mp4"));
}

TEST_F(PreviewTest, SliderMovedInStepsRendersOnceAfterThePause) {
  const auto clip = makeClip(temp / "clips", {.name = "a.mp4"});
  model->setSelectedFile(MediaScanner::probe(clip));
  ASSERT_TRUE(waitForPreview());
  QSignalSpy previewing(model.get(), &AppModel::isPreviewingChanged);
  QSignalSpy previews(model.get(), &AppModel::previewChanged);

  FilterSettings settings = model->filterSettings();
  for (int step = 1; step <= 10; ++step) {
    settings.lutStrength = 1.0f - static_cast<float>(step) * 0.05f;
    model->setFilterSettings(settings);
    QCoreApplication::processEvents();  // the drag goes on without a 60 ms pause
  }
  EXPECT_EQ(previewing.count(), 0);
  ASSERT_TRUE(waitUntil([&] { return previewing.count() == 2; }));
  EXPECT_FALSE(model->isPreviewing());
  EXPECT_TRUE(previewing.at(0).isEmpty());
  // Strength alone does not change an ungraded picture, so the render may leave `preview`
  // as it was; what matters is that exactly one render ran.
  EXPECT_LE(previews.count(), 1);
}

TEST_F(PreviewTest, AnswersForAClipNoLongerSelectedChangeNothing) {
  const auto a = makeClip(temp / "clips", {.name = "a.mp4", .width = 96, .height = 54,
                                           .seconds = 1.5});
  const auto b = makeClip(temp / "clips", {.name = "b.mp4", .width = 64, .height = 36});
  std::vector<double> durations;
  std::vector<double> widths;
  QObject::connect(model.get(), &AppModel::previewDurationChanged, [&] {
    durations.push_back(model->previewDuration());
  });
  QObject::connect(model.get(), &AppModel::previewChanged, [&] {
    if (model->preview()) widths.push_back(model->preview()->size.width);
  });

  // A's duration is asked for and then arrives for nobody.
  model->setSelectedFile(MediaScanner::probe(a));
  model->setSelectedFile(MediaScanner::probe(b));
  ASSERT_TRUE(waitForPreview());
  for (double d : durations) EXPECT_LT(d, 1.0) << "A's duration was applied";

  // A's render is running when B is selected; its picture must not show.
  model->setSelectedFile(MediaScanner::probe(a));
  bool switched = false;
  auto connection = QObject::connect(model.get(), &AppModel::isPreviewingChanged, [&] {
    if (model->isPreviewing() && !switched) {
      switched = true;
      model->setSelectedFile(MediaScanner::probe(b));
    }
  });
  ASSERT_TRUE(waitUntil([&] { return switched && model->preview() && !model->isPreviewing(); }));
  QObject::disconnect(connection);
  widths.clear();
  ASSERT_TRUE(waitUntil([&] { return model->previewTime() > 0 && model->preview(); }));
  EXPECT_EQ(model->preview()->size.width, 64);
  for (double w : widths) EXPECT_EQ(w, 64) << "A's picture was shown for B";
}

TEST_F(PreviewTest, UnreadableClipGetsNoRender) {
  const auto clip = makeClip(temp / "clips", {.name = "a.mp4"});
  model->setSelectedFile(MediaScanner::probe(clip));
  ASSERT_TRUE(waitForPreview());
  MediaFile unreadable = MediaScanner::probe(clip);
  unreadable.unavailable = "kaputt";
  QSignalSpy previewing(model.get(), &AppModel::isPreviewingChanged);
  model->setSelectedFile(unreadable);
  EXPECT_FALSE(model->preview());
  // The duration still arrives; no render follows it.
  ASSERT_TRUE(waitUntil([&] { return model->previewDuration() > 0; }));
  QTest::qWait(static_cast<int>(model->previewDebounce().count()) * 2);
  EXPECT_EQ(previewing.count(), 0);
  EXPECT_FALSE(model->preview());
}

TEST_F(PreviewTest, ChangingTheLUTDuringARenderShowsOnlyTheNewLook) {
  const auto clip = makeClip(temp / "clips", {.name = "a.mp4"});
  const LUTEntry blue = constantLUT("Blue", "0 0 1");
  const LUTEntry red = constantLUT("Red", "1 0 0");
  model->setSelectedLUT(blue);
  waitForLUTs();
  model->setSelectedFile(MediaScanner::probe(clip));

  std::vector<bool> shownRed;
  QObject::connect(model.get(), &AppModel::previewChanged, [&] {
    if (model->preview()) shownRed.push_back(isReddish(model->preview()->graded));
  });
  bool switched = false;
  QObject::connect(model.get(), &AppModel::isPreviewingChanged, [&] {
    if (model->isPreviewing() && !switched) {
      switched = true;
      model->setSelectedLUT(red);
    }
  });
  ASSERT_TRUE(waitUntil([&] { return switched && !shownRed.empty() && !model->isPreviewing(); }));
  for (bool isRed : shownRed) EXPECT_TRUE(isRed) << "the old look was shown";
}

// A clip with key frames at 0 and 2 s: an exact frame far into a group takes a while, and the
// key frame decoded on the way stands in for it first.
class ProgressivePreviewTest : public PreviewTest {
 protected:
  struct Shown {
    double time;
    bool approximate;
  };
  std::vector<Shown> shown;

  void SetUp() override {
    PreviewTest::SetUp();
    const fs::path clip = temp / "clips" / "one group.mp4";
    fs::create_directories(clip.parent_path());
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=4", "-c:v", "libx264", "-preset",
            "ultrafast", "-x264-params", "keyint=50:scenecut=0", clip.string()});
    model->setApproximateAfter(std::chrono::milliseconds(0));
    model->setSelectedFile(MediaScanner::probe(clip));
    if (!waitForPreview()) throw std::runtime_error("no first picture");
    QObject::connect(model.get(), &AppModel::previewChanged, [this] {
      if (model->preview()) shown.push_back({model->preview()->time, model->previewIsApproximate()});
    });
  }

  void showTime(double seconds) {
    model->setPreviewTime(seconds);
    model->schedulePreview();
  }
  bool waitForExact(double seconds) {
    return waitUntil([&] {
      return model->preview() && !model->previewIsApproximate() && !model->isPreviewing() &&
             std::abs(model->preview()->time - seconds) < 1e-6;
    });
  }
};

TEST_F(ProgressivePreviewTest, TheKeyFrameShowsFirstThenTheExactFrame) {
  showTime(3.6);
  ASSERT_TRUE(waitForExact(3.6));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].approximate);
  EXPECT_NEAR(shown[0].time, 2.0, 1e-6);
  EXPECT_FALSE(shown[1].approximate);
  EXPECT_NEAR(shown[1].time, 3.6, 1e-6);
  EXPECT_NEAR(model->previewTime(), 3.6, 1e-9);  // the position stays where it was put
}

TEST_F(ProgressivePreviewTest, AnOlderRequestsPictureNeverFollowsANewerOne) {
  std::optional<std::size_t> switchedAt;
  QObject::connect(model.get(), &AppModel::previewChanged, [&] {
    if (!switchedAt && model->previewIsApproximate()) {
      switchedAt = shown.size();
      showTime(0.52);
    }
  });
  showTime(3.6);
  ASSERT_TRUE(waitForExact(0.52));
  ASSERT_TRUE(switchedAt.has_value());
  for (std::size_t i = *switchedAt; i < shown.size(); ++i) {
    EXPECT_LT(shown[i].time, 1.0) << "the picture for 3.6 s came after the one for 0.52 s";
  }
}

TEST_F(ProgressivePreviewTest, WhileScrubbingQuickPicturesFollowBeforeThePause) {
  model->setPreviewDebounce(std::chrono::milliseconds(3000));
  model->setScrubbing(true);
  for (double t : {1.3, 2.1, 2.9, 3.72}) {
    showTime(t);
    QTest::qWait(20);
  }
  ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, std::chrono::milliseconds(2000)));
  EXPECT_TRUE(shown.front().approximate);
  EXPECT_LE(model->preview()->size.width, model->scrubPictureSide());
  model->setScrubbing(false);
  model->setPreviewDebounce(std::chrono::milliseconds(60));
  showTime(3.72);
  ASSERT_TRUE(waitForExact(3.72));
}

}  // namespace
}  // namespace tonaldock::testing
