#include "TonalDockCore/batch/content_hash.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace tonaldock {

std::string sha256Hex(std::string_view bytes) {
  // FFmpeg is linked anyway; its digest saves a second crypto library.
  std::unique_ptr<AVSHA, decltype(&av_free)> context(av_sha_alloc(), &av_free);
  if (!context || av_sha_init(context.get(), 256) < 0) return {};
  av_sha_update(context.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::uint8_t digest[32];
  av_sha_final(context.get(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

}  // namespace tonaldock
