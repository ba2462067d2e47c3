#include "TonalDockCore/transcode/key_frame_index.h"

#include <algorithm>

namespace tonaldock::media {

namespace {

// Packets read at most while learning the offset: enough to pass the second key frame of a
// clip with a key frame every second, few enough to cost nothing next to one decoded frame.
constexpr int kLearningPackets = 64;

}  // namespace

KeyFrameIndex KeyFrameIndex::read(AVFormatContext& format, AVStream& video) {
  KeyFrameIndex index;
  const int count = avformat_index_get_entries_count(&video);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(&video, i);
    if (!entry || !(entry->flags & AVINDEX_KEYFRAME) || (entry->flags & AVINDEX_DISCARD_FRAME)) {
      continue;
    }
    index.entries_.push_back(Entry{entry->timestamp, entry->pos, entry->timestamp, false});
  }
  if (index.entries_.empty()) return index;

  PacketPtr packet = makePacket();
  if (!packet) return index;
  int keyFrames = 0;
  for (int videoPackets = 0; videoPackets < kLearningPackets && keyFrames < 2;) {
    if (av_read_frame(&format, packet.get()) < 0) break;
    if (packet->stream_index == video.index) {
      ++videoPackets;
      if (packet->flags & AV_PKT_FLAG_KEY) {
        ++keyFrames;
        index.learn(*packet);
      }
    }
    av_packet_unref(packet.get());
  }
  index.estimateUnknown();
  return index;
}

int KeyFrameIndex::lastAtOrBefore(std::int64_t timestamp) const {
  // Key frames are shown in the order they are stored.
  const auto after = std::upper_bound(
      entries_.begin(), entries_.end(), timestamp,
      [](std::int64_t value, const Entry& entry) { return value < entry.pts; });
  return static_cast<int>(after - entries_.begin()) - 1;
}

void KeyFrameIndex::learn(const AVPacket& packet) {
  if (packet.pts == AV_NOPTS_VALUE || packet.pos < 0) return;
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return entry.pos == packet.pos; });
  if (found == entries_.end() || (found->known && found->pts == packet.pts)) return;
  found->pts = packet.pts;
  found->known = true;
  estimateUnknown();
}

void KeyFrameIndex::estimateUnknown() {
  // The offset of the nearest known key frame before each unknown one; before the first known
  // one, that one's.
  std::int64_t offset = 0;
  const auto firstKnown = std::find_if(entries_.begin(), entries_.end(),
                                       [](const Entry& entry) { return entry.known; });
  if (firstKnown == entries_.end()) return;
  offset = firstKnown->pts - firstKnown->dts;
  for (Entry& entry : entries_) {
    if (entry.known) {
      offset = entry.pts - entry.dts;
    } else {
      entry.pts = entry.dts + offset;
    }
  }
}

}  // namespace tonaldock::media
