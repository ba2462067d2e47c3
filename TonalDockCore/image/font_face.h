#pragma once

// Inside of the image layer's text rendering; not part of its public interface.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace tonaldock::image {

// Readability on bright pictures: the white glyphs get a soft dark rim this wide, at this
// opacity. The rim lies inside the text image, whose origin stays its bottom-left corner.
inline constexpr int kRim = 2;
inline constexpr float kRimOpacity = 0.55f;

// Invalid bytes become U+FFFD; line breaks and other control characters become spaces, since
// a caption is one line.
std::vector<char32_t> decodeUTF8(const std::string& text);

// The strongest glyph coverage within the rim's disc around (x, y) of a width × height
// coverage map (rows from the top).
float rimAt(const float* coverage, int width, int height, int x, int y);

// One caption pixel, premultiplied: the white glyph over its translucent black rim.
inline void writeCaptionPixel(float glyph, float rim, float* rgba) {
  rgba[0] = rgba[1] = rgba[2] = glyph;
  rgba[3] = glyph + (1.0f - glyph) * kRimOpacity * rim;
}

// A FreeType library with one face of a fontconfig font at a pixel size.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  FreeTypeSession() = default;
  FreeTypeSession(const FreeTypeSession&) = delete;
  FreeTypeSession& operator=(const FreeTypeSession&) = delete;
  ~FreeTypeSession();

  // False when the font cannot be found or opened at that size.
  bool open(const std::string& fontName, int pixels);
};

}  // namespace tonaldock::image
