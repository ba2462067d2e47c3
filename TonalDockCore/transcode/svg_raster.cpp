#include "TonalDockCore/transcode/svg_raster.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>

extern char** environ;

namespace tonaldock::media {

namespace {

constexpr const char* kHelperName = "tonal-dock-svg-raster";

// The drawing process installed in the core's own folder.
std::filesystem::path helperPath() {
  static const int anchor = 0;
  Dl_info info{};
  if (::dladdr(&anchor, &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path() / kHelperName;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Reads the helper's answer until it closes its end, the answer grows past `limit`, or the
// deadline passes. False for the last two.
bool readAnswer(int fd, std::string& answer, std::size_t limit,
                std::chrono::steady_clock::time_point deadline) {
  char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.size() > limit) return false;
  }
}

// The picture in the helper's answer ("W H\n" and the rows); false when it does not add up.
bool parseAnswer(const std::string& answer, int longestSide, image::RGBA8Bitmap& picture) {
  const std::size_t space = answer.find(' '), newline = answer.find('\n');
  if (space == std::string::npos || newline == std::string::npos || space > newline) return false;
  int w = 0, h = 0;
  if (std::from_chars(answer.data(), answer.data() + space, w).ec != std::errc{} ||
      std::from_chars(answer.data() + space + 1, answer.data() + newline, h).ec != std::errc{} ||
      w < 1 || h < 1 || w > longestSide || h > longestSide) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
  if (answer.size() - newline - 1 != bytes) return false;
  picture.width = w;
  picture.height = h;
  picture.pixels.assign(answer.begin() + static_cast<std::ptrdiff_t>(newline) + 1, answer.end());
  return true;
}

}  // namespace

SvgRaster rasteriseSvg(std::string_view svg, int longestSide, std::chrono::milliseconds timeLimit) {
  SvgRaster result;
  const std::filesystem::path helper = helperPath();
  if (helper.empty() || ::access(helper.c_str(), X_OK) != 0) {
    result.outcome = SvgRaster::Outcome::helperMissing;
    return result;
  }
  // The SVG goes in as a file in memory: the helper reads it whole before it answers.
  Fd input(::memfd_create("svg", MFD_CLOEXEC));
  int ends[2];
  if (input.get() < 0 || !writeAll(input.get(), svg) || ::lseek(input.get(), 0, SEEK_SET) != 0 ||
      ::pipe2(ends, O_CLOEXEC) != 0) {
    result.outcome = SvgRaster::Outcome::overLimits;
    return result;
  }
  Fd output(ends[0]), helperOutput(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, helperOutput.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const std::string side = std::to_string(longestSide);
  std::string program = helper.string();
  char* argv[] = {program.data(), const_cast<char*>(side.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  helperOutput.reset();
  input.reset();
  if (spawned != 0) {
    result.outcome = SvgRaster::Outcome::helperMissing;
    return result;
  }

  std::string answer;
  const std::size_t limit = static_cast<std::size_t>(longestSide) * longestSide * 4 + 64;
  const bool complete =
      readAnswer(output.get(), answer, limit, std::chrono::steady_clock::now() + timeLimit);
  if (!complete) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Out of memory under its limit, or ended by its processor-time limit or by us.
  if (!complete || WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 3)) {
    result.outcome = SvgRaster::Outcome::overLimits;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             parseAnswer(answer, longestSide, result.picture)) {
    result.outcome = SvgRaster::Outcome::drawn;
  }
  return result;
}

}  // namespace tonaldock::media
