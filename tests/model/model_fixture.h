#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::testing {

// Answers folder dialogs from a script; an exhausted script cancels.
class ScriptedPicker : public model::FolderPicker {
 public:
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<QString> titles;
  std::vector<std::optional<std::filesystem::path>> startFolders;

  std::optional<std::filesystem::path> pickFolder(
      const QString& title, const std::optional<std::filesystem::path>& startAt) override {
    titles.push_back(title);
    startFolders.push_back(startAt);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct ClipSpec {
  std::string name;              // file name with extension
  std::string pixelFormat = "yuv420p";
  std::string codec = "libx264";  // libx264, libx265, mpeg4 or prores_ks
  int width = 128;
  int height = 72;
  double seconds = 0.4;
  // ffmpeg bitstream filter for the video, e.g. "noise=amount=1": no picture decodes, so the
  // depth cannot be told.
  std::string bitstreamFilter = {};
};

// A fresh model with empty preferences, a scripted folder picker and a temporary folder.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes a clip with the ffmpeg command line (test pattern, 25 frames per second).
  std::filesystem::path makeClip(const std::filesystem::path& folder, const ClipSpec& spec);
  // A ".cube" file of edge 2 that maps black to black and white to `white` (r g b).
  std::filesystem::path writeCube(const std::filesystem::path& path,
                                  const std::string& white = "1 0.5 0.25");

  // Waits until the LUT folders are indexed and the selected LUT is parsed (both run on
  // workers).
  void waitForLUTs();
  // Registers the folder of `cube` as the one LUT folder, indexes it and chooses the LUT its
  // index lists first, waiting for both.
  void chooseFirstLUTIn(const std::filesystem::path& cube);
  // Opens `folder` and waits until its scan has been applied.
  void openAndScan(const std::filesystem::path& folder);
  // Processes events until `done` or the timeout; false on timeout.
  static bool waitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

  std::unique_ptr<model::AppModel> makeModel();

  TempDir temp;
  ScriptedPicker picker;
  std::unique_ptr<model::AppModel> model;

 private:
  std::map<std::string, std::filesystem::path> madeClips_;
};

}  // namespace tonaldock::testing
