#include "TonalDockCore/library_versions.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uvernum.h>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

namespace tonaldock {

LibraryVersions libraryVersions() {
  LibraryVersions versions;
  // Distribution builds append their packaging revision ("5.1.4-0+deb12u1"); the upstream
  // release is what names the library.
  versions.ffmpeg = av_version_info();
  if (const auto dash = versions.ffmpeg.find('-'); dash != std::string::npos) {
    versions.ffmpeg.resize(dash);
  }
  versions.freetype = std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR) +
                      "." + std::to_string(FREETYPE_PATCH);
  versions.icu = U_ICU_VERSION;
  versions.json = std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                  std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                  std::to_string(NLOHMANN_JSON_VERSION_PATCH);
  versions.hasX264 = avcodec_find_encoder_by_name("libx264") != nullptr;
  versions.hasX265 = avcodec_find_encoder_by_name("libx265") != nullptr;
  return versions;
}

}  // namespace tonaldock
