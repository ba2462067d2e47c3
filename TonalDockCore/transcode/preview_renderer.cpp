// Frame extraction on FFmpeg. Each clip keeps one opened demuxer and one threaded decoder,
// together with the last two frames it decoded, so that scrubbing decodes as little as
// possible:
//   - a request between those two frames (a repeat, say) decodes nothing;
//   - a request a little ahead, in the same group of pictures, decodes forward from where the
//     decoder stands;
//   - anything else seeks to the key frame before the requested time and decodes forward.
// The frame nearest the requested time is delivered if it lies within a quarter second.

#include "TonalDockCore/transcode/preview_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/transcode/caption_text.h"
#include "TonalDockCore/transcode/watermark_picture.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/frame_picture.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/source_clip.h"

namespace tonaldock {

namespace {

constexpr double kTolerance = 0.25;    // seconds either side of the requested time
constexpr double kMaximumSide = 1920;  // pixels, either side of the delivered frame
// Decoders kept open at once. Each holds frame threads and reference pictures (well over a
// hundred megabytes for 4K); clips beyond this are closed again and reopened when asked for.
constexpr std::size_t kOpenClipLimit = 4;
// Without an index the key frames are unknown; this far ahead, decoding on beats seeking.
constexpr double kDecodeOnWithoutIndex = 1.0;

int interruptRequested(void* opaque) {
  return static_cast<const std::atomic<bool>*>(opaque)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The reason text of an unreadable clip: FFmpeg's status in our words where we have them.
std::string reasonOf(const RenderError& error) {
  if (error.causeError()) return reasonOf(*error.causeError());
  if (error.causeStatus()) return describeFFmpegStatus(*error.causeStatus());
  if (error.nonFileType()) return localized("Es ist ") + describeNonFile(*error.nonFileType()) + ".";
  return error.message();
}

// A duration for a file the clip reader refuses for lack of a video track: the container's.
// nullopt when FFmpeg cannot read it at all.
std::optional<double> containerDuration(const std::filesystem::path& url, AVIOInterruptCB interrupt,
                                        int& status) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    status = AVERROR(ENOMEM);
    return std::nullopt;
  }
  raw->interrupt_callback = interrupt;
  status = avformat_open_input(&raw, url.c_str(), nullptr, nullptr);
  if (status < 0) return std::nullopt;
  media::InputFormatPtr format(raw);
  status = avformat_find_stream_info(raw, nullptr);
  if (status < 0) return std::nullopt;
  if (raw->duration == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(raw->duration) / AV_TIME_BASE;
}

double usableDuration(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Frames larger than 1920 on a side are shrunk with swscale's Lanczos while still in their
// stored YCbCr form, before the image layer turns and converts them: at 4K this costs a
// twentieth of scaling the RGB picture, and both renderings then work on the small frame.
class FrameShrinker {
 public:
  // The frame fitted into 1920×1920 (turning it later does not change its longer side); the
  // frame itself when it fits. nullptr when swscale cannot do it.
  const AVFrame* fitted(const AVFrame& frame) {
    const double longest = std::max(frame.width, frame.height);
    if (longest <= kMaximumSide) return &frame;
    const double scale = kMaximumSide / longest;
    const int width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));

    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixelFormat target = shrunkFormat(format);
    if (!scaler_ || from_ != format || fromWidth_ != frame.width || fromHeight_ != frame.height ||
        toWidth_ != width || toHeight_ != height) {
      scaler_.reset(sws_getContext(frame.width, frame.height, format, width, height, target,
                                   SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                   nullptr, nullptr));
      if (!scaler_) return nullptr;
      // Values keep their range and matrix: the image layer converts them by the clip's rule.
      int* inverse = nullptr;
      int* table = nullptr;
      int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
      if (sws_getColorspaceDetails(scaler_.get(), &inverse, &sourceRange, &table, &targetRange,
                                   &brightness, &contrast, &saturation) >= 0) {
        sws_setColorspaceDetails(scaler_.get(), inverse, sourceRange, inverse, sourceRange,
                                 brightness, contrast, saturation);
      }
      from_ = format;
      fromWidth_ = frame.width;
      fromHeight_ = frame.height;
      toWidth_ = width;
      toHeight_ = height;
    }
    // The last frame's buffer is reused once the pictures made from it are gone: fresh
    // buffers of this size cost more in page faults than the scaling itself.
    if (!shrunk_ || !av_frame_is_writable(shrunk_.get()) || shrunk_->format != target ||
        shrunk_->width != width || shrunk_->height != height) {
      shrunk_ = media::makeFrame();
      if (!shrunk_) return nullptr;
      shrunk_->format = target;
      shrunk_->width = width;
      shrunk_->height = height;
      if (av_frame_get_buffer(shrunk_.get(), 0) < 0) {
        shrunk_.reset();
        return nullptr;
      }
    }
    if (sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, shrunk_->data,
                  shrunk_->linesize) != height) {
      return nullptr;
    }
    return shrunk_.get();
  }

 private:
  // YCbCr becomes planar 4:4:4 of its depth (the chroma is scaled, not subsampled again);
  // other layouts keep their own format, which the frame picture knows how to read.
  static AVPixelFormat shrunkFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || d->nb_components < 3) {
      return format;
    }
    const int depth = d->comp[0].depth;
    if (depth <= 8) return AV_PIX_FMT_YUV444P;
    if (depth <= 10) return AV_PIX_FMT_YUV444P10LE;
    if (depth <= 12) return AV_PIX_FMT_YUV444P12LE;
    return AV_PIX_FMT_YUV444P16LE;
  }

  media::SwsPtr scaler_;
  AVPixelFormat from_ = AV_PIX_FMT_NONE;
  int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
  media::FramePtr shrunk_;
};

struct DecodedFrame {
  media::FramePtr frame;
  double time = 0;  // seconds from the clip's start
};

}  // namespace

// One clip of the cache: its opened file, decoder and decoding position.
struct ClipSlot {
  // Set once by forget(); every blocking FFmpeg call and every loop step of this slot checks it.
  std::atomic<bool> stopped{false};
  // Whether the decoder is open, readable without `use` (for closing idle clips).
  std::atomic<bool> isOpen{false};

  // Serialises requests for this clip; everything below is guarded by it.
  std::mutex use;
  std::optional<media::SourceClip> clip;
  media::CodecContextPtr decoder;
  std::optional<media::FramePicture> picture;
  FrameShrinker shrinker;
  media::PacketPtr packet;
  double startSeconds = 0;  // the clip's start on the stream's clock

  // The last two frames received from the decoder, in presentation order; no other frame lies
  // between them. Before `before` exists, no frame lies between `knownFrom` and `current`.
  std::optional<DecodedFrame> before, current;
  double knownFrom = std::numeric_limits<double>::infinity();
  bool draining = false;  // the end of the file was reached and the decoder is being emptied
  bool atEnd = false;     // the decoder gave its last frame: `current` is the clip's last

  AVIOInterruptCB interrupt() { return AVIOInterruptCB{&interruptRequested, &stopped}; }

  // The rate the clip's frames are counted at and the time of its first frame, for the
  // caption's timecode.
  AVRational frameRate() const {
    return av_guess_frame_rate(clip->format.get(), clip->video, nullptr);
  }
  double firstFrameSeconds() const {
    const AVStream* video = clip->video;
    return video->start_time != AV_NOPTS_VALUE ? video->start_time * av_q2d(video->time_base)
                                               : startSeconds;
  }

  void close() {
    resetPosition();
    packet.reset();
    picture.reset();
    decoder.reset();
    clip.reset();
    isOpen = false;
  }

  void resetPosition() {
    before.reset();
    current.reset();
    knownFrom = std::numeric_limits<double>::infinity();
    draining = false;
    atEnd = false;
  }
};

struct PreviewRenderer::Impl {
  std::shared_ptr<image::RenderContext> context;

  // Guards the maps and the use counter; never held while opening or decoding.
  std::mutex cacheLock;
  std::map<std::filesystem::path, std::shared_ptr<ClipSlot>> clips;
  std::map<std::filesystem::path, double> durations;
  std::map<const ClipSlot*, std::uint64_t> lastUse;
  std::uint64_t useCounter = 0;

  std::shared_ptr<ClipSlot> slotFor(const std::filesystem::path& url) {
    std::lock_guard lock(cacheLock);
    auto& slot = clips[url];
    if (!slot) slot = std::make_shared<ClipSlot>();
    lastUse[slot.get()] = ++useCounter;
    return slot;
  }

  // Drops a slot whose clip could not be opened, so that the next request tries again.
  void dropFailed(const std::filesystem::path& url, const std::shared_ptr<ClipSlot>& slot) {
    std::lock_guard lock(cacheLock);
    auto found = clips.find(url);
    if (found != clips.end() && found->second == slot) {
      clips.erase(found);
      lastUse.erase(slot.get());
    }
  }

  void stopAndDrop(const std::shared_ptr<ClipSlot>& slot) {
    slot->stopped = true;
    lastUse.erase(slot.get());
  }

  // Closes the least recently used idle clips beyond the limit. A clip in use is left alone.
  void closeIdleClips() {
    std::vector<std::shared_ptr<ClipSlot>> candidates;
    {
      std::lock_guard lock(cacheLock);
      for (const auto& [url, slot] : clips) {
        if (slot->isOpen) candidates.push_back(slot);
      }
      if (candidates.size() <= kOpenClipLimit) return;
      std::sort(candidates.begin(), candidates.end(), [this](const auto& a, const auto& b) {
        return lastUse[a.get()] < lastUse[b.get()];
      });
      candidates.resize(candidates.size() - kOpenClipLimit);
    }
    for (const auto& slot : candidates) {
      std::unique_lock use(slot->use, std::try_to_lock);
      if (use.owns_lock()) slot->close();
    }
  }
};

namespace {

// Opens the clip and its decoder when the slot has none. Throws RenderError.
void openClip(ClipSlot& slot, const std::filesystem::path& url) {
  if (!slot.clip) {
    slot.clip.emplace(media::SourceClip::open(url, slot.interrupt()));
    slot.isOpen = true;
  }
  if (slot.decoder) return;
  const AVStream* stream = slot.clip->video;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw RenderError::cannotCreateReader(AVERROR_DECODER_NOT_FOUND);
  media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  decoder->pkt_timebase = stream->time_base;
  decoder->thread_count = 0;  // one per processor
  decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  status = avcodec_open2(decoder.get(), codec, nullptr);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  slot.packet = media::makePacket();
  if (!slot.packet) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  slot.picture.emplace(media::clipColour(*stream->codecpar), slot.clip->rotation);
  slot.startSeconds = static_cast<double>(slot.clip->startTime) / AV_TIME_BASE;
  slot.decoder = std::move(decoder);
  slot.resetPosition();
}

class Extraction {
 public:
  Extraction(ClipSlot& slot, double target) : slot_(slot), target_(target) {}

  // The frame nearest the target within the tolerance, or nullptr.
  const DecodedFrame* run() {
    if (!knowsTarget()) {
      if (needsSeek() && !seek()) return nullptr;
      if (!decodeUpToTarget()) return nullptr;
      if (!knowsTarget()) return nullptr;
    }
    const DecodedFrame* nearest = &*slot_.current;
    if (slot_.before &&
        std::fabs(slot_.before->time - target_) <= std::fabs(slot_.current->time - target_)) {
      nearest = &*slot_.before;
    }
    // A small allowance for timestamps that are exact only to the stream's clock.
    if (std::fabs(nearest->time - target_) > kTolerance + 1e-6) return nullptr;
    return nearest;
  }

 private:
  const AVStream& stream() const { return *slot_.clip->video; }
  bool stopped() const { return slot_.stopped.load(std::memory_order_relaxed); }

  // Whether the frames at hand decide the nearest frame to the target.
  bool knowsTarget() const {
    if (!slot_.current) return false;
    const double from = slot_.before ? slot_.before->time : slot_.knownFrom;
    return target_ >= from && (target_ <= slot_.current->time || slot_.atEnd);
  }

  std::int64_t targetTimestamp() const {
    return static_cast<std::int64_t>(
        std::llround((target_ + slot_.startSeconds) / av_q2d(stream().time_base)));
  }

  // Decoding on from the current position is right when the target lies ahead and no key
  // frame lies between the position and the target.
  bool needsSeek() const {
    if (!slot_.current || slot_.atEnd || slot_.draining || target_ < slot_.current->time) {
      return true;
    }
    AVStream* s = slot_.clip->video;
    const int index = av_index_search_timestamp(s, targetTimestamp(), AVSEEK_FLAG_BACKWARD);
    if (index < 0) return target_ - slot_.current->time > kDecodeOnWithoutIndex;
    const AVIndexEntry* keyFrame = avformat_index_get_entry(s, index);
    if (!keyFrame) return true;
    const double keyTime = keyFrame->timestamp * av_q2d(s->time_base) - slot_.startSeconds;
    return keyTime > slot_.current->time;
  }

  bool seek() {
    AVFormatContext* format = slot_.clip->format.get();
    const int index = slot_.clip->video->index;
    int status = av_seek_frame(format, index, targetTimestamp(), AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
      // Some demuxers cannot seek backwards to a time; starting over always works.
      status =
          av_seek_frame(format, -1, format->start_time != AV_NOPTS_VALUE ? format->start_time : 0,
                        AVSEEK_FLAG_BACKWARD);
    }
    if (status < 0) return false;
    avcodec_flush_buffers(slot_.decoder.get());
    slot_.resetPosition();
    slot_.knownFrom = target_;
    return true;
  }

  // Decodes until a frame at or after the target arrives or the clip ends. False on a stop or
  // an error that leaves nothing to deliver.
  bool decodeUpToTarget() {
    AVCodecContext* decoder = slot_.decoder.get();
    AVPacket* packet = slot_.packet.get();
    media::FramePtr frame = media::makeFrame();
    if (!frame) return false;
    for (;;) {
      if (stopped()) return false;
      int status = avcodec_receive_frame(decoder, frame.get());
      if (status == 0) {
        if (accept(std::move(frame))) return true;
        frame = media::makeFrame();
        if (!frame) return false;
        continue;
      }
      if (status == AVERROR_EOF) {
        slot_.atEnd = true;
        return slot_.current.has_value();
      }
      if (status != AVERROR(EAGAIN)) return false;

      status = av_read_frame(slot_.clip->format.get(), packet);
      if (stopped()) {
        av_packet_unref(packet);
        return false;
      }
      if (status < 0) {
        // The end of the file, or a read error: what was decoded so far is all there is.
        slot_.draining = true;
        if (avcodec_send_packet(decoder, nullptr) < 0) {
          slot_.atEnd = true;
          return slot_.current.has_value();
        }
        continue;
      }
      if (packet->stream_index == slot_.clip->video->index) {
        // A damaged packet costs its frame, not the extraction.
        avcodec_send_packet(decoder, packet);
      }
      av_packet_unref(packet);
    }
  }

  // Keeps a decoded frame as the current one; true when it reaches the target.
  bool accept(media::FramePtr frame) {
    std::int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) timestamp = frame->pts;
    if (timestamp == AV_NOPTS_VALUE) return false;  // a frame without a time cannot be placed
    const double time = timestamp * av_q2d(stream().time_base) - slot_.startSeconds;
    if (slot_.current && time <= slot_.current->time) {
      // Out of order after a damaged stretch: keep the later picture of the two.
      return slot_.current->time >= target_;
    }
    if (slot_.current) slot_.before = std::move(slot_.current);
    slot_.current = DecodedFrame{std::move(frame), time};
    return time >= target_;
  }

  ClipSlot& slot_;
  double target_;
};

}  // namespace

PreviewRenderer::PreviewRenderer(std::shared_ptr<image::RenderContext> context)
    : impl_(std::make_unique<Impl>()) {
  impl_->context = std::move(context);
}

PreviewRenderer::~PreviewRenderer() { forgetAll(); }

double PreviewRenderer::duration(const std::filesystem::path& url) {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.cacheLock);
    if (auto found = impl.durations.find(url); found != impl.durations.end()) return found->second;
  }
  const std::shared_ptr<ClipSlot> slot = impl.slotFor(url);
  double seconds = 0;
  {
    std::lock_guard use(slot->use);
    {
      // Another request may have found it while this one waited.
      std::lock_guard lock(impl.cacheLock);
      if (auto found = impl.durations.find(url); found != impl.durations.end()) {
        return found->second;
      }
    }
    try {
      if (!slot->clip) {
        slot->clip.emplace(media::SourceClip::open(url, slot->interrupt()));
        slot->isOpen = true;
      }
      seconds = slot->clip->durationSeconds;
    } catch (const RenderError& error) {
      if (error.kind() != RenderError::Kind::noVideoTrack) {
        impl.dropFailed(url, slot);
        throw PreviewError::unreadable(url, reasonOf(error));
      }
      // A sound-only file still has a duration; its missing picture is the preview's concern.
      int status = 0;
      const auto container = containerDuration(url, slot->interrupt(), status);
      impl.dropFailed(url, slot);
      if (!container) throw PreviewError::unreadable(url, describeFFmpegStatus(status));
      seconds = *container;
    }
  }
  seconds = usableDuration(seconds);
  {
    std::lock_guard lock(impl.cacheLock);
    // A forget() while the file was being read must not be undone by this answer.
    if (!slot->stopped) impl.durations[url] = seconds;
  }
  impl.closeIdleClips();
  return seconds;
}

FramePreview PreviewRenderer::preview(const std::filesystem::path& url, double seconds,
                                      const std::optional<CubeLUT>& lut,
                                      const FilterSettings& settings) {
  Impl& impl = *impl_;
  const double target = seconds > 0 ? seconds : 0;  // a NaN asks for the start as well
  const std::shared_ptr<ClipSlot> slot = impl.slotFor(url);

  image::Image original;
  double deliveredTime = 0;
  std::optional<media::CaptionText> caption;
  double captionSeconds = 0;
  {
    std::lock_guard use(slot->use);
    if (slot->stopped) throw PreviewError::frameUnavailable(url, seconds);
    try {
      openClip(*slot, url);
    } catch (const RenderError& error) {
      slot->close();
      impl.dropFailed(url, slot);
      if (slot->stopped) throw PreviewError::frameUnavailable(url, seconds);
      if (error.kind() == RenderError::Kind::noVideoTrack) throw PreviewError::noVideoTrack(url);
      throw PreviewError::unreadable(url, reasonOf(error));
    }
    const DecodedFrame* frame = Extraction(*slot, target).run();
    if (!frame || slot->stopped) {
      // A failed or interrupted decode leaves the position unknown.
      slot->resetPosition();
      throw PreviewError::frameUnavailable(url, seconds);
    }
    // The picture holds its own reference to the frame's buffers, so the clip is free for the
    // next request while this one renders.
    const AVFrame* fitted = slot->shrinker.fitted(*frame->frame);
    if (fitted) original = slot->picture->image(*fitted);
    deliveredTime = frame->time;
    if (settings.burnInText && !settings.burnInText->empty()) {
      caption.emplace(*settings.burnInText, media::captionFacts(url, lut),
                      media::SourceTimecode(slot->clip->timecode, slot->frameRate()));
      captionSeconds = deliveredTime + slot->startSeconds - slot->firstFrameSeconds();
    }
  }
  if (original.isEmpty()) throw PreviewError::frameUnavailable(url, seconds);

  const image::Rect extent = original.extent();
  const FilterChain chain(lut, settings, media::watermarkPictureFor(settings));
  const image::Image gradedImage =
      caption ? chain.apply(original, caption->at(captionSeconds)) : chain.apply(original);
  auto graded = impl.context->renderRGBA8(gradedImage, extent);
  if (!graded) throw PreviewError::renderFailed();
  auto untouched = impl.context->renderRGBA8(original, extent);
  if (!untouched) throw PreviewError::renderFailed();

  impl.closeIdleClips();
  FramePreview result;
  result.original = std::move(*untouched);
  result.graded = std::move(*graded);
  result.time = deliveredTime;
  result.size = Size{extent.width, extent.height};
  return result;
}

void PreviewRenderer::forget(const std::filesystem::path& url) {
  Impl& impl = *impl_;
  std::lock_guard lock(impl.cacheLock);
  if (auto found = impl.clips.find(url); found != impl.clips.end()) {
    impl.stopAndDrop(found->second);
    impl.clips.erase(found);
  }
  impl.durations.erase(url);
}

void PreviewRenderer::forgetAll() {
  Impl& impl = *impl_;
  std::lock_guard lock(impl.cacheLock);
  for (const auto& [url, slot] : impl.clips) impl.stopAndDrop(slot);
  impl.clips.clear();
  impl.durations.clear();
}

}  // namespace tonaldock
