#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonaldock::testing {

// A fresh folder under the system's temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int exitStatus = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs argv[0] with the arguments (no shell), collecting stdout and stderr.
CommandResult run(const std::vector<std::string>& argv,
                  const std::optional<std::filesystem::path>& workingDirectory = std::nullopt);

// A command started without waiting for it, so that a test can signal it while it runs. Its
// standard output and error are collected; a process still running when the object goes away
// is killed and reaped.
class StartedProcess {
 public:
  explicit StartedProcess(const std::vector<std::string>& argv);
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  void signal(int signalNumber) const;
  // Whether the process has not ended yet (it is not reaped: wait() still reports it).
  bool running() const;
  // Waits for the end; exitStatus as for run().
  CommandResult wait();

 private:
  TempDir outputs_;
  int pid_ = -1;
};

// Runs the ffmpeg command line quietly with the given arguments (after "-y -hide_banner
// -loglevel error"); fails the current test when it does not succeed.
void ffmpeg(const std::vector<std::string>& args);
// ffprobe -v error <args>; returns stdout.
std::string ffprobe(const std::vector<std::string>& args);

std::string readFile(const std::filesystem::path& path);

// A picture file (JPEG, PNG) as the ffmpeg command line decodes it, 8-bit RGB.
struct DecodedPicture {
  int width = 0, height = 0;
  std::string rgb;
};
DecodedPicture decodedPicture(const std::filesystem::path& file);
// Peak signal-to-noise ratio of `b` against `a` in dB: 0 when their sizes differ, infinity
// when they are equal.
double psnr(const DecodedPicture& a, const DecodedPicture& b);

// Whether a render's temporary file (".sb-" in its name) lies anywhere below `folder`; a
// missing folder has none.
bool hasTemporaryOutputs(const std::filesystem::path& folder);
void writeFile(const std::filesystem::path& path, const std::string& contents);

// The public sample LUTs beside the repository, when the checkout has them.
std::optional<std::filesystem::path> sharedLutsFolder();

// The command-line tool built with the tests.
std::filesystem::path cliPath();

}  // namespace tonaldock::testing

// Skips the current test when the sample LUT folder is absent (a user's clone has none).
#define TONALDOCK_REQUIRE_SHARED_LUTS(var)                                                   \
  auto var##_opt = ::tonaldock::testing::sharedLutsFolder();                                 \
  if (!var##_opt) GTEST_SKIP() << "../shared/luts is not present in this checkout; skipped"; \
  const std::filesystem::path var = *var##_opt
