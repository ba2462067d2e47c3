#pragma once

#include <string>

namespace tonaldock {

// The versions of the libraries the core was built against or runs with, for the application's
// notes on the components it uses. Each is a plain version text such as "5.1.4".
struct LibraryVersions {
  std::string ffmpeg;    // FFmpeg as loaded at run time
  std::string freetype;  // FreeType as built against
  std::string icu;       // ICU as built against
  std::string json;      // nlohmann/json as built against
  // Whether the loaded FFmpeg carries the x264 and x265 encoders.
  bool hasX264 = false;
  bool hasX265 = false;
};

LibraryVersions libraryVersions();

}  // namespace tonaldock
