#include "tests/support/outside_pictures.h"

#include <cstdint>

#include "tests/support/test_support.h"

namespace tonaldock::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
}

fs::path validPng(const fs::path& folder) {
  const fs::path file = folder / "logo.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=white@0.8:s=64x32,format=rgba", "-frames:v", "1",
          file.string()});
  return file;
}

// `prolog` stands between the XML declaration and the document type.
fs::path entityHeavySvg(const fs::path& folder, const std::string& prolog) {
  const fs::path file = folder / "entities.svg";
  std::string refs;
  for (int i = 0; i < 50000; ++i) refs += "&e;";
  writeFile(file, "<?xml version=\"1.0\"?>" + prolog + "<!DOCTYPE svg [<!ENTITY e \"" +
                      std::string(50000, 'A') +
                      "\">]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                      "height=\"10\"><text>" +
                      refs + "</text></svg>");
  return file;
}

}  // namespace

const std::vector<OutsidePicture>& outsidePictures() {
  static const std::vector<OutsidePicture> all = {
      {"valid PNG", validPng, ""},
      {"valid SVG",
       [](const fs::path& folder) {
         const fs::path file = folder / "logo.svg";
         writeFile(file, R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)"
                         R"(<rect width="50" height="50" fill="white"/></svg>)");
         return file;
       },
       ""},
      // One 50 kB entity written out 50,000 times: 2.5 GB of text from a 200 kB file.
      {"entity-heavy SVG", [](const fs::path& folder) { return entityHeavySvg(folder, ""); },
       "Entitäten"},
      // The same behind a comment that names a document type without entities.
      {"entity-heavy SVG behind a commented document type",
       [](const fs::path& folder) { return entityHeavySvg(folder, "<!-- <!DOCTYPE x> -->"); },
       "Entitäten"},
      // A header promising 16000 × 16000 pixels, 1 GB decoded, in a file of a few bytes.
      {"huge-header PNG",
       [](const fs::path& folder) {
         const fs::path file = folder / "huge.png";
         const std::string header = bigEndian(16000) + bigEndian(16000) + "\x08\x06\x00\x00\x00"s;
         writeFile(file, "\x89PNG\r\n\x1a\n"s + pngChunk("IHDR", header) +
                             pngChunk("IDAT", std::string(64, '\0')) + pngChunk("IEND", ""));
         return file;
       },
       "16000 × 16000 Bildpunkten zu groß"},
      // A valid picture followed by 2 GB of nothing: used, without reading the tail.
      {"sparse-tail PNG",
       [](const fs::path& folder) {
         const fs::path file = validPng(folder);
         fs::resize_file(file, std::uintmax_t{2} << 30);
         return file;
       },
       "", "zu groß"},
      // Wide dilations inside dilations: minutes of drawing from 600 bytes. (A blur in front
      // of them lets the renderer take a fast path, so the filter is the dilation alone.)
      {"slow-filter SVG",
       [](const fs::path& folder) {
         const fs::path file = folder / "slow.svg";
         std::string nested = R"(<rect x="100" y="100" width="800" height="800" fill="red"/>)";
         for (int i = 0; i < 12; ++i) nested = R"svg(<g filter="url(#f)">)svg" + nested + "</g>";
         writeFile(file, R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">)"
                         R"(<defs><filter id="f" x="-100%" y="-100%" width="300%" height="300%">)"
                         R"(<feMorphology operator="dilate" radius="200"/></filter></defs>)" +
                             nested + "</svg>");
         return file;
       },
       "nicht in fünf Sekunden"},
      {"text named .png",
       [](const fs::path& folder) {
         const fs::path file = folder / "text.png";
         writeFile(file, "kein Bild");
         return file;
       },
       "kein PNG- oder SVG-Bild"},
  };
  return all;
}

}  // namespace tonaldock::testing
