// The review page a batch of client previews ends with: when it is written, where, what an
// existing page does to it, and how the model tells the window.
#include <QSignalSpy>

#include "TonalDockCore/transcode/poster_frame.h"
#include "tests/model/model_fixture.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;
using Kind = ReviewPageOutcome::Kind;

class ReviewPageTest : public ModelTest {
 protected:
  // Two clips a and b in source/, destination out/. Two seconds, so the poster shows the
  // second one in, whatever the previews' exact length.
  void prepareClips() {
    source = temp / "source";
    destination = temp / "out";
    for (const char* name : {"a.mp4", "b.mp4"}) makeClip(source, {.name = name, .seconds = 2});
    openAndScan(source);
    model->setDestinationFolder(destination);
    model->setReviewPage(true);
  }

  bool runToTheEnd() {
    model->startRender();
    return waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40));
  }

  fs::path source;
  fs::path destination;
};

TEST_F(ModelTest, ReviewPageIsOffUntilSetAndSignalsOnlyChanges) {
  EXPECT_FALSE(model->reviewPage());
  EXPECT_FALSE(model->writesReviewPage());
  QSignalSpy changed(model.get(), &AppModel::reviewPageChanged);
  model->setReviewPage(true);
  model->setReviewPage(true);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(model->property("reviewPage").toBool());
  EXPECT_TRUE(model->writesReviewPage());
  // Editing proxies never get one, but the choice waits for the previews to come back.
  model->setOutputPurpose(OutputPurpose::editingProxy);
  EXPECT_TRUE(model->reviewPage());
  EXPECT_FALSE(model->writesReviewPage());
  model->setOutputPurpose(OutputPurpose::clientPreview);
  EXPECT_TRUE(model->writesReviewPage());
  model->setProperty("reviewPage", false);
  EXPECT_FALSE(model->reviewPage());
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(ModelTest, ReviewPageTravelsWithPresetsAndTheRestart) {
  model->setReviewPage(true);
  model->savePreset("Kunde");
  ASSERT_EQ(model->presets().size(), 1u);
  EXPECT_TRUE(model->presets()[0].reviewPage);
  EXPECT_NE(model->presetsJSON().indexOf("\"reviewPage\":true"), -1)
      << model->presetsJSON().toStdString();
  EXPECT_FALSE(model->activePresetDiffers());

  model->setReviewPage(false);
  EXPECT_TRUE(model->activePresetDiffers()) << "the menu must say the settings moved away";
  model->applyPreset(model->presets()[0]);
  EXPECT_TRUE(model->reviewPage());
  EXPECT_FALSE(model->activePresetDiffers());

  Preset without;
  without.name = "Ohne";
  model->applyPreset(without);
  EXPECT_FALSE(model->reviewPage());

  // The active preset's settings come back with the next start.
  model->applyPreset(model->presets()[0]);
  model = makeModel();
  EXPECT_FALSE(model->reviewPage());
  model->restoreSession();
  EXPECT_TRUE(model->reviewPage());
}

TEST_F(ReviewPageTest, WrittenAtTheEndOfABatchOfClientPreviewsOnly) {
  struct Case {
    const char* what;
    OutputPurpose purpose;
    bool option;
    bool cancel;
    bool page;
  };
  const Case cases[] = {
      {"client previews with the option", OutputPurpose::clientPreview, true, false, true},
      {"client previews without it", OutputPurpose::clientPreview, false, false, false},
      {"editing proxies with it", OutputPurpose::editingProxy, true, false, false},
      {"a cancelled batch", OutputPurpose::clientPreview, true, true, false},
  };
  prepareClips();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination);
    model->setOutputPurpose(c.purpose);
    model->setReviewPage(c.option);
    model->startRender();
    ASSERT_TRUE(model->isRunning());
    if (c.cancel) model->coordinator()->cancel();
    ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->wasCancelled, c.cancel);
    EXPECT_EQ(fs::exists(destination / "index.html"), c.page);
    EXPECT_EQ(fs::exists(destination / "index-bilder"), c.page);
    EXPECT_EQ(model->lastReviewPage().has_value(), c.page);
    if (!c.page) continue;
    EXPECT_EQ(model->lastReviewPage()->kind, Kind::written) << model->lastReviewPage()->message;
    EXPECT_EQ(model->lastReviewPage()->page, destination / "index.html");
    const std::string html = readFile(destination / "index.html");
    for (const char* preview : {"a_preview.mp4", "b_preview.mp4"}) {
      EXPECT_NE(html.find(preview), std::string::npos) << preview;
    }
    // The posters come from the renders: decoding the finished previews would give other
    // bytes (and cost a decode of every preview at the end).
    for (const char* name : {"a_preview", "b_preview"}) {
      SCOPED_TRACE(name);
      const fs::path poster = destination / "index-bilder" / (std::string(name) + ".jpg");
      ASSERT_TRUE(fs::is_regular_file(poster));
      const auto decoded = media::posterJpeg(destination / (std::string(name) + ".mp4"),
                                             media::firstPreviewTime(2), 800);
      ASSERT_TRUE(decoded);
      EXPECT_NE(readFile(poster), *decoded);
    }
  }
}

// The prompt asks about clips only: a page already there is numbered unless the answer to the
// prompt says what happens to outputs that exist. Previews that stay are on the page too.
TEST_F(ReviewPageTest, AnExistingPageFollowsTheAnswerOrGetsANumber) {
  struct Case {
    const char* what;
    bool previewsThere;
    std::optional<ExistingOutputPolicy> answer;  // absent: no prompt
    Kind kind;
    const char* page;
    bool oldPageKept;
    long long finished;
  };
  const Case cases[] = {
      {"no prompt", false, std::nullopt, Kind::written, "index_2.html", true, 2},
      {"Danebenlegen", true, ExistingOutputPolicy::number, Kind::written, "index_2.html", true, 2},
      {"Ersetzen", true, ExistingOutputPolicy::replace, Kind::written, "index.html", false, 2},
      {"Überspringen", true, ExistingOutputPolicy::skip, Kind::keptExisting, "index.html", true,
       0},
  };
  prepareClips();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination);
    if (c.previewsThere) {
      model->setReviewPage(false);
      ASSERT_TRUE(runToTheEnd());
      model->setReviewPage(true);
    }
    fs::create_directories(destination);
    writeFile(destination / "index.html", "alt");

    model->startRender();
    EXPECT_EQ(model->pendingRun().has_value(), c.answer.has_value());
    if (c.answer) model->resolvePendingRun(*c.answer);
    ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->finished, c.finished);
    ASSERT_TRUE(model->lastReviewPage());
    EXPECT_EQ(model->lastReviewPage()->kind, c.kind) << model->lastReviewPage()->message;
    EXPECT_EQ(model->lastReviewPage()->page, destination / c.page);
    EXPECT_EQ(readFile(destination / "index.html") == "alt", c.oldPageKept);
  }
}

// Skipping every clip renders nothing, but the previews found in place still get their page;
// their posters are decoded from the files.
TEST_F(ReviewPageTest, SkippingEveryClipStillWritesThePageOfThePreviewsThere) {
  prepareClips();
  model->setReviewPage(false);
  ASSERT_TRUE(runToTheEnd());
  model->setReviewPage(true);
  model->startRender();
  ASSERT_TRUE(model->pendingRun());
  model->resolvePendingRun(ExistingOutputPolicy::skip);
  ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));
  ASSERT_TRUE(model->lastSummary());
  EXPECT_EQ(model->lastSummary()->finished, 0);
  EXPECT_EQ(model->lastSummary()->skipped, 2);
  ASSERT_TRUE(model->lastReviewPage());
  EXPECT_EQ(model->lastReviewPage()->kind, Kind::written) << model->lastReviewPage()->message;
  const std::string html = readFile(destination / "index.html");
  EXPECT_NE(html.find("a_preview.mp4"), std::string::npos);
  EXPECT_NE(html.find("b_preview.mp4"), std::string::npos);
  const auto decoded =
      media::posterJpeg(destination / "a_preview.mp4", media::firstPreviewTime(2), 800);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(readFile(destination / "index-bilder" / "a_preview.jpg"), *decoded);

  // Dismissing the summary takes the page's report with it.
  QSignalSpy pageChanged(model.get(), &AppModel::lastReviewPageChanged);
  model->dismissSummary();
  EXPECT_FALSE(model->lastReviewPage());
  EXPECT_EQ(pageChanged.count(), 1);
}

// The previews are delivered all the same: a page that cannot be written is reported, and no
// clip counts as failed.
TEST_F(ReviewPageTest, APageThatCannotBeWrittenFailsNoClip) {
  prepareClips();
  fs::create_directories(destination);
  writeFile(destination / "index-bilder", "a file where the pictures would go");
  ASSERT_TRUE(runToTheEnd());
  ASSERT_TRUE(model->lastSummary());
  EXPECT_EQ(model->lastSummary()->finished, 2);
  EXPECT_EQ(model->lastSummary()->failed, 0);
  EXPECT_TRUE(model->lastSummary()->failures.empty());
  ASSERT_TRUE(model->lastReviewPage());
  EXPECT_EQ(model->lastReviewPage()->kind, Kind::failed);
  EXPECT_EQ(model->lastReviewPage()->message,
            "Die Übersichtsseite " + (destination / "index.html").string() +
                " konnte nicht geschrieben werden: Der Ordner für die Bilder fehlt.");
  EXPECT_FALSE(fs::exists(destination / "index.html"));

  // The next batch's summary does not carry the old report.
  fs::remove(destination / "index-bilder");
  model->setReviewPage(false);
  model->startRender();
  model->resolvePendingRun(ExistingOutputPolicy::replace);
  ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));
  ASSERT_TRUE(model->lastSummary());
  EXPECT_FALSE(model->lastReviewPage());
}

}  // namespace
}  // namespace tonaldock::testing
