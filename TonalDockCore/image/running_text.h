#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "TonalDockCore/image/image.h"

namespace tonaldock::image {

struct FreeTypeSession;

// Text that changes on every frame (a running timecode), drawn like Image::text: white glyphs
// with a dark rim. Each glyph is rasterised once and kept, and a text is only a list of kept
// glyphs and their places: its pixels are computed when the frame is rendered, row by row,
// so a new text each frame costs next to nothing. Digits share one advance, so a running number does not make the text
// after it jitter. The box height is the font's, whatever the characters, so the text does
// not jump up and down. Safe to use from several threads.
class RunningText {
 public:
  RunningText(const std::string& fontName, int pixels);
  ~RunningText();
  RunningText(const RunningText&) = delete;
  RunningText& operator=(const RunningText&) = delete;

  // The text with its box's bottom-left corner at (0, 0); empty when nothing can be drawn.
  Image render(const std::string& utf8) const;

  struct Glyph;  // a rasterised glyph, shared with the texts that use it

 private:
  std::shared_ptr<const Glyph> glyph(char32_t codepoint) const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::unique_ptr<FreeTypeSession> font_;
  mutable std::map<char32_t, std::shared_ptr<const Glyph>> glyphs_;
  long digitAdvance_ = 0;  // 26.6
  int above_ = 0, below_ = 0;  // the font's extent above and below the baseline, below ≤ 0
};

}  // namespace tonaldock::image
