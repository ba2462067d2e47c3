#include "TonalDockCore/transcode/relink_check.h"

#include <algorithm>

#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/source_clip.h"

namespace tonaldock {

namespace {

int interruptNever(void*) { return 0; }

std::string rateText(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return localized("unbekannt");
  if (rate.den == 1) return std::to_string(rate.num);
  return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// "1, 1, 1, 1" for four mono tracks; "keine" without sound.
std::string channelsText(const media::SourceClip& clip) {
  if (clip.audioTracks.empty()) return localized("keine");
  std::string out;
  for (const AVStream* track : clip.audioTracks) {
    if (!out.empty()) out += ", ";
    out += std::to_string(track->codecpar->ch_layout.nb_channels);
  }
  return out;
}

media::SourceClip openClip(const std::filesystem::path& file, bool isProxy) {
  try {
    return media::SourceClip::open(file, AVIOInterruptCB{&interruptNever, nullptr});
  } catch (const RenderError& error) {
    // The reader's own message speaks of "the source" whichever file it was.
    throw RelinkError(file, isProxy,
                      error.causeStatus() ? describeFFmpegStatus(*error.causeStatus())
                      : error.causeError() ? error.causeError()->message()
                                           : error.message());
  }
}

}  // namespace

RelinkError::RelinkError(std::filesystem::path file, bool isProxy, std::string reason)
    : file_(std::move(file)), isProxy_(isProxy) {
  message_ = fillIn(isProxy_ ? localized("Der Proxy „%1“ lässt sich nicht öffnen: %2")
                             : localized("Die Quelle „%1“ lässt sich nicht öffnen: %2"),
                    {file_.string(), reason});
}

std::vector<RelinkItem> checkRelink(const std::filesystem::path& source,
                                    const std::filesystem::path& proxy) {
  const media::SourceClip a = openClip(source, false);
  const media::SourceClip b = openClip(proxy, true);
  std::vector<RelinkItem> items;
  auto add = [&items](const char* what, std::string x, std::string y, bool same) {
    items.push_back({localized(what), std::move(x), std::move(y), same});
  };
  add("Basisname", source.stem().string(), proxy.stem().string(),
      source.stem() == proxy.stem());
  const std::string none = localized("keiner");
  // The separator before the frames tells drop-frame (";") from non-drop (":"), so comparing
  // the text compares both.
  add("Start-Timecode", a.timecode.value_or(none), b.timecode.value_or(none),
      a.timecode == b.timecode);
  add("Bildrate", rateText(a.frameRate), rateText(b.frameRate),
      a.frameRate.num > 0 && av_cmp_q(a.frameRate, b.frameRate) == 0);
  add("Anzahl Bilder", std::to_string(a.frameCount), std::to_string(b.frameCount),
      a.frameCount > 0 && a.frameCount == b.frameCount);
  add("Anzahl Tonspuren", std::to_string(a.audioTracks.size()),
      std::to_string(b.audioTracks.size()), a.audioTracks.size() == b.audioTracks.size());
  add("Kanäle je Tonspur", channelsText(a), channelsText(b), channelsText(a) == channelsText(b));
  return items;
}

bool relinks(const std::vector<RelinkItem>& items) {
  return std::all_of(items.begin(), items.end(), [](const RelinkItem& i) { return i.matches; });
}

}  // namespace tonaldock
