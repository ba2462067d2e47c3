#include "tests/model/model_fixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {

void ModelTest::SetUp() {
  QSettings().clear();
  model = makeModel();
}

void ModelTest::TearDown() {
  model.reset();
  QSettings().clear();
}

void ModelTest::waitForLUTs() {
  ASSERT_TRUE(waitUntil([&] { return !model->isIndexingLUTs() && !model->isLoadingLUT(); }));
}

void ModelTest::chooseFirstLUTIn(const std::filesystem::path& cube) {
  model->setLutFolderPaths(model::toQString(cube.parent_path()));
  model->reloadLUTLibrary();
  waitForLUTs();
  ASSERT_FALSE(model->lutEntries().empty());
  model->setSelectedLUT(model->lutEntries().front());
  waitForLUTs();
}

std::unique_ptr<model::AppModel> ModelTest::makeModel() {
  auto made = std::make_unique<model::AppModel>();
  made->setFolderPicker(&picker);
  return made;
}

std::filesystem::path ModelTest::makeClip(const std::filesystem::path& folder,
                                          const ClipSpec& spec) {
  std::filesystem::create_directories(folder);
  const auto path = folder / spec.name;
  // Clips that differ only in name are made once and copied: ffmpeg is the slow part here.
  const std::string key = spec.codec + "|" + spec.pixelFormat + "|" + std::to_string(spec.width) +
                          "x" + std::to_string(spec.height) + "|" + std::to_string(spec.seconds) +
                          "|" + spec.bitstreamFilter + "|" + path.extension().string();
  if (auto made = madeClips_.find(key); made != madeClips_.end()) {
    std::filesystem::copy_file(made->second, path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "testsrc2=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
          ":rate=25:duration=" + std::to_string(spec.seconds),
      "-c:v", spec.codec};
  if (spec.codec == "libx265") {
    args.insert(args.end(), {"-x265-params", "log-level=error", "-tag:v", "hvc1"});
  }
  if (spec.codec != "mpeg4") args.insert(args.end(), {"-pix_fmt", spec.pixelFormat});
  if (spec.codec == "libx264") args.insert(args.end(), {"-preset", "ultrafast"});
  if (!spec.bitstreamFilter.empty()) args.insert(args.end(), {"-bsf:v", spec.bitstreamFilter});
  args.push_back(path.string());
  ffmpeg(args);
  madeClips_.emplace(key, path);
  return path;
}

std::filesystem::path ModelTest::writeCube(const std::filesystem::path& path,
                                           const std::string& white) {
  std::filesystem::create_directories(path.parent_path());
  // Edge 2, red fastest: only the entry for white is tinted.
  writeFile(path, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n" + white +
                      "\n");
  return path;
}

void ModelTest::openAndScan(const std::filesystem::path& folder) {
  model->openSourceFolder(folder);
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
}

bool ModelTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

}  // namespace tonaldock::testing
