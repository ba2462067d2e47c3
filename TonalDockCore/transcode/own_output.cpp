#include "TonalDockCore/transcode/own_output.h"

#include <string_view>

namespace tonaldock::media {

namespace {
// MP4 and QuickTime both keep it (as ©cmt); a player shows it among the file's details.
constexpr const char* kCommentKey = "comment";
constexpr std::string_view kMark = "tonal.dock";
}  // namespace

void markAsOwnOutput(AVDictionary** formatMetadata) {
  av_dict_set(formatMetadata, kCommentKey, kMark.data(), 0);
}

bool isOwnOutput(const AVDictionary* formatMetadata) {
  const AVDictionaryEntry* entry = av_dict_get(formatMetadata, kCommentKey, nullptr, 0);
  return entry && entry->value && std::string_view(entry->value) == kMark;
}

}  // namespace tonaldock::media
