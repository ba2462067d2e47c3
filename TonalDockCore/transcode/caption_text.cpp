#include "TonalDockCore/transcode/caption_text.h"

#include <string_view>

#include "TonalDockCore/batch/camera_proxies.h"
#include "TonalDockCore/local_date.h"

namespace tonaldock::media {

namespace {

constexpr std::string_view kName = "{name}";
constexpr std::string_view kTimecode = "{timecode}";
constexpr std::string_view kLut = "{lut}";
constexpr std::string_view kDate = "{date}";

}  // namespace

CaptionFacts captionFacts(const std::filesystem::path& source, const std::optional<CubeLUT>& lut) {
  CaptionFacts facts;
  // A camera's proxy goes by its original's name, as its outputs do.
  facts.name = cameraOriginal(source).value_or(source).stem().string();
  if (lut) facts.lutName = lut->displayName();
  facts.date = std::chrono::system_clock::now();
  return facts;
}

CaptionText::CaptionText(const std::string& pattern, const CaptionFacts& facts,
                         SourceTimecode timecode)
    : timecode_(timecode) {
  const std::string date = localDate(facts.date);
  const std::string lut = facts.lutName.value_or(std::string());
  std::string piece;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::string_view rest = std::string_view(pattern).substr(i);
    if (rest.starts_with(kTimecode)) {
      pieces_.push_back(std::move(piece));
      piece.clear();
      runs_ = true;
      i += kTimecode.size();
    } else if (rest.starts_with(kName)) {
      piece += facts.name;
      i += kName.size();
    } else if (rest.starts_with(kLut)) {
      piece += lut;
      i += kLut.size();
    } else if (rest.starts_with(kDate)) {
      piece += date;
      i += kDate.size();
    } else {
      piece += pattern[i];
      ++i;
    }
  }
  pieces_.push_back(std::move(piece));
}

std::string CaptionText::at(double seconds) const {
  if (!runs_) return pieces_.front();
  const std::string timecode = timecode_.at(seconds);
  std::string text = pieces_.front();
  for (std::size_t i = 1; i < pieces_.size(); ++i) {
    text += timecode;
    text += pieces_[i];
  }
  return text;
}

const std::vector<std::string>& CaptionText::placeholders() {
  static const std::vector<std::string> list = {std::string(kName), std::string(kTimecode),
                                                std::string(kLut), std::string(kDate)};
  return list;
}

}  // namespace tonaldock::media
