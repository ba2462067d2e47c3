#include "TonalDockCore/transcode/source_clip.h"

#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

#include "TonalDockCore/transcode/local_file.h"
#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock::media {

namespace {

image::DisplayRotation rotationOf(const AVStream* stream) {
  size_t size = 0;
  const std::uint8_t* matrix =
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size < 9 * sizeof(std::int32_t)) return image::DisplayRotation::none;
  double degrees = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (std::isnan(degrees)) return image::DisplayRotation::none;
  return displayRotationForDegrees(degrees);
}

std::optional<std::string> tag(AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  if (!entry || !entry->value || !*entry->value) return std::nullopt;
  return std::string(entry->value);
}

std::optional<std::string> startTimecode(const AVFormatContext* format, const AVStream* video) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
        stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) {
      if (auto tc = tag(stream->metadata, "timecode")) return tc;
    }
  }
  if (auto tc = tag(video->metadata, "timecode")) return tc;
  return tag(format->metadata, "timecode");
}

// Whether the file's index points at media data beyond the end of the file: a copy or
// download that stopped early. The demuxer would only see an early end of file and a render
// would quietly come out short.
bool indexReachesBeyondTheEnd(AVFormatContext* format, const AVStream* stream) {
  if (!stream || !format->pb) return false;
  const std::int64_t fileSize = avio_size(format->pb);
  if (fileSize <= 0) return false;
  const int count = avformat_index_get_entries_count(stream);
  for (int i = count - 1; i >= 0; --i) {
    const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
    if (entry && entry->pos >= 0 && entry->pos + entry->size > fileSize) return true;
  }
  return false;
}

// The index's sample count where the container keeps one (MOV, MP4), else the duration in
// frames (MXF counts its duration in edit units, which are frames).
std::int64_t countFrames(const AVFormatContext* format, const AVStream* video, AVRational rate) {
  if (video->nb_frames > 0) return video->nb_frames;
  if (rate.num <= 0 || rate.den <= 0) return 0;
  if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
    return av_rescale_q(video->duration, video->time_base, av_inv_q(rate));
  }
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    return av_rescale_q(format->duration, AV_TIME_BASE_Q, av_inv_q(rate));
  }
  return 0;
}

// Whether the header gives what a listing shows: the picture's size and rate and the length.
bool headerStatesFacts(const AVFormatContext* format) {
  if (format->ctx_flags & AVFMTCTX_NOHEADER) return false;
  if (format->duration == AV_NOPTS_VALUE || format->duration <= 0) return false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return stream->codecpar->width > 0 && stream->codecpar->height > 0 &&
             stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0;
    }
  }
  return false;
}

}  // namespace

image::DisplayRotation displayRotationForDegrees(double degrees) {
  // Nearest quarter turn; FFmpeg reads the angle counter-clockwise, so +90 means the stored
  // picture is shown turned a quarter to the left.
  long quarter = std::lround(degrees / 90.0);
  quarter = ((quarter % 4) + 4) % 4;
  switch (quarter) {
    case 1:
      return image::DisplayRotation::counterClockwise90;
    case 2:
      return image::DisplayRotation::upsideDown;
    case 3:
      return image::DisplayRotation::clockwise90;
    default:
      return image::DisplayRotation::none;
  }
}

namespace {

SourceClip opened(const std::filesystem::path& source, AVIOInterruptCB interrupt, bool analyse) {
  // Opening a pipe waits for a writer, and a device never ends: both would hang the render or
  // the preview beyond the reach of a cancellation. A missing file falls through to FFmpeg's
  // own message.
  std::error_code statusError;
  const auto type = std::filesystem::status(source, statusError).type();
  if (!statusError && type != std::filesystem::file_type::regular) {
    throw RenderError::cannotCreateReaderFromNonFile(source, type);
  }
  SourceClip clip;
  clip.path = source;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  raw->interrupt_callback = interrupt;
  // On failure avformat_open_input frees the context itself.
  int status = openLocalInput(&raw, source);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  clip.format.reset(raw);
  // Reading the streams decodes their first frames. Headers of MOV, MP4 and MXF files state
  // size, length, rate and timecode without that.
  if (analyse || !headerStatesFacts(raw)) {
    status = avformat_find_stream_info(raw, nullptr);
    if (status < 0) throw RenderError::cannotCreateReader(status);
  }

  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    AVStream* stream = raw->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    // Cover art is a picture, not a video track.
    if (type == AVMEDIA_TYPE_VIDEO && !clip.video &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      clip.video = stream;
    } else if (type == AVMEDIA_TYPE_AUDIO) {
      if (!clip.audio) clip.audio = stream;
      clip.audioTracks.push_back(stream);
    }
  }
  if (!clip.video || clip.video->codecpar->width < 1 || clip.video->codecpar->height < 1) {
    throw RenderError::noVideoTrack(source);
  }
  if (indexReachesBeyondTheEnd(raw, clip.video) || indexReachesBeyondTheEnd(raw, clip.audio)) {
    throw RenderError::cannotCreateReader(AVERROR_INVALIDDATA);
  }
  clip.rotation = rotationOf(clip.video);
  if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
    clip.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
  } else if (clip.video->duration != AV_NOPTS_VALUE && clip.video->duration > 0) {
    clip.durationSeconds = static_cast<double>(clip.video->duration) * av_q2d(clip.video->time_base);
  }
  clip.startTime = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
  clip.timecode = startTimecode(raw, clip.video);
  const AVRational rate = av_guess_frame_rate(raw, clip.video, nullptr);
  if (rate.num > 0 && rate.den > 0) clip.frameRate = rate;
  clip.frameCount = countFrames(raw, clip.video, clip.frameRate);
  return clip;
}

}  // namespace

SourceClip SourceClip::open(const std::filesystem::path& source, AVIOInterruptCB interrupt) {
  return opened(source, interrupt, true);
}

SourceClip SourceClip::openHeader(const std::filesystem::path& source, AVIOInterruptCB interrupt) {
  return opened(source, interrupt, false);
}

}  // namespace tonaldock::media
