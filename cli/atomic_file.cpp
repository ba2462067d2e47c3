#include "cli/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tonaldock::cli {

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  // The process id keeps two writers on different machines apart; the leading dot keeps the
  // half-written file out of listings that look for the final name.
  std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() +
                                                          ".tmp-" + std::to_string(::getpid()));
  char host[64] = {};
  if (::gethostname(host, sizeof host - 1) == 0) temporary += std::string("-") + host;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t written = 0; ok && written < contents.size();) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      ok = errno == EINTR;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  // On shared storage the data must be out before the name points at it.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace tonaldock::cli
