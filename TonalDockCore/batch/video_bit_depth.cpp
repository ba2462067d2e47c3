#include "TonalDockCore/batch/video_bit_depth.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

// FFmpeg 6.1 renamed the profile constants; 5.1 knows only the old names.
#ifdef AV_PROFILE_DNXHR_LB
#define TD_PROFILE(name) AV_PROFILE_##name
#else
#define TD_PROFILE(name) FF_PROFILE_##name
#endif

namespace tonaldock {

namespace {

// The header fields we read end with the depth indicator at 0x21.
constexpr size_t kDnxHeaderBytes = 0x22;
// A decoder holding frames back for reordering gives its first one within this many packets.
constexpr int kMaxDecodedPackets = 32;

std::optional<int> pixelFormatDepth(int format) {
  if (format == AV_PIX_FMT_NONE) return std::nullopt;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  if (!desc || desc->nb_components == 0 || desc->comp[0].depth <= 0) return std::nullopt;
  return desc->comp[0].depth;
}

std::string fourCC(uint32_t tag) {
  std::string text(4, ' ');
  for (size_t i = 0; i < 4; ++i) text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
  return text;
}

std::optional<int> proResProfileDepth(int profile) {
  switch (profile) {
    case TD_PROFILE(PRORES_PROXY):
    case TD_PROFILE(PRORES_LT):
    case TD_PROFILE(PRORES_STANDARD):
    case TD_PROFILE(PRORES_HQ):
      return 10;
    case TD_PROFILE(PRORES_4444):
    case TD_PROFILE(PRORES_XQ):
      return 12;
    default:
      return std::nullopt;
  }
}

// Makes every other stream's packets be passed over while reading, and restores the choice.
class OnlyStream {
 public:
  OnlyStream(AVFormatContext* format, const AVStream* stream) : format_(format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      saved_.push_back(format->streams[i]->discard);
      if (format->streams[i] != stream) format->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  ~OnlyStream() {
    for (unsigned i = 0; i < format_->nb_streams && i < saved_.size(); ++i) {
      format_->streams[i]->discard = saved_[i];
    }
  }
  OnlyStream(const OnlyStream&) = delete;
  OnlyStream& operator=(const OnlyStream&) = delete;

 private:
  AVFormatContext* format_;
  std::vector<AVDiscard> saved_;
};

// The first bytes of the stream's first frame where the container's index says the frame lies
// (MOV, MP4): reading a few bytes there spares reading the whole frame, megabytes at 4K. The
// read position is restored for demuxers that read on from where they stopped.
std::vector<uint8_t> indexedFrameStart(AVFormatContext* format, AVStream* stream, size_t size) {
  if (!format->pb || avformat_index_get_entries_count(stream) <= 0) return {};
  const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
  if (!first || first->pos < 0) return {};
  const int64_t before = avio_tell(format->pb);
  std::vector<uint8_t> bytes(std::min<size_t>(size, static_cast<size_t>(std::max(first->size, 0))));
  int got = 0;
  if (!bytes.empty() && avio_seek(format->pb, first->pos, SEEK_SET) == first->pos) {
    got = avio_read(format->pb, bytes.data(), static_cast<int>(bytes.size()));
  }
  avio_seek(format->pb, before, SEEK_SET);
  bytes.resize(static_cast<size_t>(std::max(got, 0)));
  return bytes;
}

// The first bytes of the stream's first packet, read through the demuxer.
std::vector<uint8_t> demuxedFrameStart(AVFormatContext* format, const AVStream* stream,
                                       size_t size) {
  OnlyStream only(format, stream);
  media::PacketPtr packet = media::makePacket();
  while (av_read_frame(format, packet.get()) >= 0) {
    if (packet->stream_index == stream->index) {
      const size_t n = std::min<size_t>(size, static_cast<size_t>(packet->size));
      return std::vector<uint8_t>(packet->data, packet->data + n);
    }
    av_packet_unref(packet.get());
  }
  return {};
}

std::optional<int> dnxStreamDepth(AVFormatContext* format, AVStream* stream) {
  switch (stream->codecpar->profile) {
    case TD_PROFILE(DNXHR_LB):
    case TD_PROFILE(DNXHR_SQ):
    case TD_PROFILE(DNXHR_HQ):
      return 8;  // these profiles exist only in 8 bits
    default:
      break;
  }
  // HQX and 444 come in 10 and 12 bits, DNxHD in 8 and 10; the frame header says which. The
  // decoder would decode a whole frame to tell (a 4K HQX frame costs over 100 ms).
  if (auto depth = dnxBitDepth(indexedFrameStart(format, stream, kDnxHeaderBytes))) return depth;
  // No index, or one that points at a chunk header (AVI) rather than at the frame.
  return dnxBitDepth(demuxedFrameStart(format, stream, kDnxHeaderBytes));
}

// The pixel format the decoder settles on: some know it from the stream's parameter sets as
// soon as they are opened (HEVC, AV1), the others once they have read the first picture's
// headers, which in one thread happens while that picture is decoded. One thread also because
// the scan probes several clips at once already.
std::optional<int> decodedDepth(AVFormatContext* format, const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return std::nullopt;
  media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
    return std::nullopt;
  }
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return std::nullopt;
  if (auto depth = pixelFormatDepth(decoder->pix_fmt)) return depth;

  OnlyStream only(format, stream);
  media::PacketPtr packet = media::makePacket();
  media::FramePtr frame = media::makeFrame();
  for (int sent = 0; sent < kMaxDecodedPackets;) {
    if (av_read_frame(format, packet.get()) < 0) break;
    if (packet->stream_index != stream->index) {
      av_packet_unref(packet.get());
      continue;
    }
    ++sent;
    // A damaged packet is passed over: a later one may still decode.
    const int accepted = avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (accepted < 0 && accepted != AVERROR(EAGAIN)) continue;
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      return pixelFormatDepth(frame->format);
    }
    // A decoder that reorders holds the frame back, but has its format already.
    if (auto depth = pixelFormatDepth(decoder->pix_fmt)) return depth;
  }
  // What the decoder still holds back.
  if (avcodec_send_packet(decoder.get(), nullptr) >= 0 &&
      avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
    return pixelFormatDepth(frame->format);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> proResBitDepth(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, int>, 6> kCodes = {{
      {"apco", 10}, {"apcs", 10}, {"apcn", 10}, {"apch", 10}, {"ap4h", 12}, {"ap4x", 12}}};
  for (const auto& [known, depth] : kCodes) {
    if (code == known) return depth;
  }
  return std::nullopt;
}

std::optional<int> dnxBitDepth(std::span<const std::uint8_t> h) {
  if (h.size() < kDnxHeaderBytes || h[0] != 0 || h[1] != 0) return std::nullopt;
  // Five-byte prefixes: 00 00 02 80 01 (DNxHD), 00 00 02 80 02 (4:4:4), and 00 00 followed
  // by the header size and 03 for the variable-size DNxHR header.
  const bool fixedHeader = h[2] == 0x02 && h[3] == 0x80 && (h[4] == 0x01 || h[4] == 0x02);
  if (!fixedHeader && h[4] != 0x03) return std::nullopt;
  switch (h[0x21] >> 5) {
    case 1:
      return 8;
    case 2:
      return 10;
    case 3:
      return 12;
    default:
      return std::nullopt;
  }
}

std::optional<int> videoBitDepth(AVFormatContext* format, AVStream* stream) {
  const AVCodecParameters* par = stream->codecpar;
  if (par->bits_per_raw_sample > 0) return par->bits_per_raw_sample;
  if (auto depth = pixelFormatDepth(par->format)) return depth;
  if (par->codec_id == AV_CODEC_ID_PRORES) {
    // MOV leaves ProRes without a pixel format; its four-character code names the variant.
    if (auto depth = proResBitDepth(fourCC(par->codec_tag))) return depth;
    if (auto depth = proResProfileDepth(par->profile)) return depth;
  } else if (par->codec_id == AV_CODEC_ID_DNXHD) {
    // The header is what the decoder itself goes by; if we cannot read it, neither can it.
    return dnxStreamDepth(format, stream);
  } else if (par->extradata && par->extradata_size > 0) {
    if (auto depth = MediaScanner::bitDepth(
            fourCC(par->codec_tag),
            std::span<const uint8_t>(par->extradata, static_cast<size_t>(par->extradata_size)))) {
      return depth;
    }
  }
  return decodedDepth(format, stream);
}

}  // namespace tonaldock
