// Frame extraction on FFmpeg. Each clip keeps one opened demuxer and one threaded decoder,
// the key frames by presentation time (read from the index once), and the last two frames it
// decoded, so that scrubbing decodes as little as possible:
//   - a request between those two frames (a repeat, say) decodes nothing;
//   - a request ahead in the same group of pictures, or just past its end, decodes on from
//     where the decoder stands;
//   - anything else seeks to the last key frame shown at or before the requested time (or to
//     the next one when that lies less than half a frame after it) and decodes forward.
// Non-reference frames more than a frame and a half before the requested time are not decoded:
// nothing refers to them and they cannot be the nearest frame, so the delivered frame stays
// the one a decode from the start gives. The frame nearest the requested time is delivered if
// it lies within a quarter second.

#include "TonalDockCore/transcode/preview_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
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
#include "TonalDockCore/transcode/key_frame_index.h"
#include "TonalDockCore/transcode/local_file.h"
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
// A key frame this many frames ahead of the decoder is reached by decoding on: a seek costs
// the decoder's refill, about as much.
constexpr double kDecodeOnAcrossKeyFrame = 2;
// Non-reference frames are skipped only this many frame durations before the requested time,
// so that both neighbours of the time are always decoded.
constexpr double kSkipMargin = 1.5;
// Small pictures kept per clip for a moving position.
constexpr std::size_t kQuickCacheBytes = 32u << 20;
// How long a picture for a moving position may decode on before it shows what it has.
constexpr std::chrono::milliseconds kQuickDecodeBudget{120};
constexpr double kUnknownFrameSeconds = 1.0 / 25;
// A stand-in comes first when the exact frame would take longer than this many times the key
// frame's decode (plus 25 ms for making a picture).
constexpr double kStandInFactor = 1.3;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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
  status = media::openLocalInput(&raw, url);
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

// Frames larger than 1920 on a side are shrunk with swscale while still in their
// stored YCbCr form, before the image layer turns and converts them: at 4K this costs a
// twentieth of scaling the RGB picture, and both renderings then work on the small frame.
class FrameShrinker {
 public:
  // `flags`: swscale's filter. Lanczos for the picture that is judged; an area average for
  // pictures that only stand in for a moment, at a third of the cost from 4K.
  explicit FrameShrinker(int flags = SWS_LANCZOS) : flags_(flags) {}

  // The frame fitted into maximumSide² (turning it later does not change its longer side); the
  // frame itself when it fits. nullptr when swscale cannot do it. The result lives until the
  // next call.
  const AVFrame* fitted(const AVFrame& frame, double maximumSide = kMaximumSide) {
    return scaled(frame, maximumSide, false);
  }

  // As fitted(), into a frame of its own that outlives later calls (a copy when it fits).
  media::FramePtr fittedCopy(const AVFrame& frame, double maximumSide) {
    const AVFrame* result = scaled(frame, maximumSide, true);
    if (!result) return nullptr;
    if (result == &frame) {
      media::FramePtr copy(av_frame_clone(&frame));
      return copy;
    }
    return std::move(shrunk_);
  }

  // The buffer kept for the next frame.
  std::size_t bytes() const;

 private:
  const AVFrame* scaled(const AVFrame& frame, double maximumSide, bool fresh) {
    const double longest = std::max(frame.width, frame.height);
    if (longest <= maximumSide) return &frame;
    const double scale = maximumSide / longest;
    const int width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));

    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixelFormat target = shrunkFormat(format);
    if (!scaler_ || from_ != format || fromWidth_ != frame.width || fromHeight_ != frame.height ||
        toWidth_ != width || toHeight_ != height) {
      // No accurate rounding: at 10 bits it costs swscale its fast paths for a difference
      // below one code value.
      scaler_.reset(sws_getContext(frame.width, frame.height, format, width, height, target,
                                   flags_, nullptr, nullptr, nullptr));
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
    if (fresh || !shrunk_ || !av_frame_is_writable(shrunk_.get()) || shrunk_->format != target ||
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

  int flags_;
  media::SwsPtr scaler_;
  AVPixelFormat from_ = AV_PIX_FMT_NONE;
  int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
  media::FramePtr shrunk_;
};

struct DecodedFrame {
  media::FramePtr frame;
  double time = 0;  // seconds from the clip's start
};

// A small picture kept for a moving position.
struct QuickPicture {
  media::FramePtr frame;  // fitted into the size it was asked for
  double time = 0;
  std::size_t bytes = 0;
  int maximumSide = 0;
};

// A caption of fixed pixel size on a picture smaller than the exact one it stands in for
// (which is fitted into kMaximumSide) is drawn smaller by the same factor.
double captionScaleOf(const AVFrame& shown, const AVStream& video) {
  const double longest = std::max(video.codecpar->width, video.codecpar->height);
  const double exact = std::min(longest, kMaximumSide);
  const double small = std::max(shown.width, shown.height);
  return exact > 0 ? std::min(1.0, small / exact) : 1.0;
}

std::size_t bytesOf(const AVFrame& frame) {
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : frame.buf) {
    if (buffer) bytes += buffer->size;
  }
  return bytes;
}

}  // namespace

std::size_t FrameShrinker::bytes() const { return shrunk_ ? bytesOf(*shrunk_) : 0; }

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
  media::KeyFrameIndex keyFrames;
  FrameShrinker shrinker;
  FrameShrinker quickShrinker{SWS_AREA};
  media::PacketPtr packet;
  double startSeconds = 0;  // the clip's start on the stream's clock
  double frameSeconds = kUnknownFrameSeconds;

  // The last two frames received from the decoder, in presentation order; no other frame lies
  // between them. Before `before` exists, no frame lies between `knownFrom` and `current`.
  std::optional<DecodedFrame> before, current;
  double knownFrom = std::numeric_limits<double>::infinity();
  bool draining = false;  // the end of the file was reached and the decoder is being emptied
  bool atEnd = false;     // the decoder gave its last frame: `current` is the clip's last
  // The key frame the decoder was last sought to while no frame has come out since (-1: none).
  int soughtKey = -1;
  bool awaitingFirst = false;
  // The latest presentation time among packets sent with frames left undecoded: frames up to
  // here may be missing from what the decoder gives.
  double skippedUpTo = -std::numeric_limits<double>::infinity();

  // Measured costs, for telling whether the exact frame will be slow.
  double keyFrameMs = 0;  // from a seek to the first frame
  double frameMs = 0;     // between two frames while decoding on

  std::deque<QuickPicture> quickPictures;  // most recently used first
  std::size_t quickBytes = 0;

  PreviewStatistics statistics;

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
    keyFrames = {};
    quickPictures.clear();
    quickBytes = 0;
    isOpen = false;
  }

  void resetPosition() {
    before.reset();
    current.reset();
    knownFrom = std::numeric_limits<double>::infinity();
    draining = false;
    atEnd = false;
    soughtKey = -1;
    awaitingFirst = false;
    skippedUpTo = -std::numeric_limits<double>::infinity();
  }

  double secondsOf(std::int64_t timestamp) const {
    return timestamp * av_q2d(clip->video->time_base) - startSeconds;
  }
  std::int64_t timestampOf(double seconds) const {
    return static_cast<std::int64_t>(
        std::llround((seconds + startSeconds) / av_q2d(clip->video->time_base)));
  }

  // The picture kept nearest `seconds` within `reach`, or nullptr.
  const QuickPicture* quickPictureNear(double seconds, double reach, int maximumSide) {
    auto best = quickPictures.end();
    for (auto it = quickPictures.begin(); it != quickPictures.end(); ++it) {
      if (it->maximumSide != maximumSide) continue;
      const double distance = std::fabs(it->time - seconds);
      if (distance <= reach && (best == quickPictures.end() ||
                                distance < std::fabs(best->time - seconds))) {
        best = it;
      }
    }
    if (best == quickPictures.end()) return nullptr;
    // Most recently used first, so that the oldest go when memory runs short.
    if (best != quickPictures.begin()) {
      QuickPicture used = std::move(*best);
      quickPictures.erase(best);
      quickPictures.push_front(std::move(used));
    }
    return &quickPictures.front();
  }

  const QuickPicture* keepQuickPicture(media::FramePtr frame, double time, int maximumSide) {
    QuickPicture kept{std::move(frame), time, 0, maximumSide};
    kept.bytes = bytesOf(*kept.frame);
    quickBytes += kept.bytes;
    quickPictures.push_front(std::move(kept));
    while (quickBytes > kQuickCacheBytes && quickPictures.size() > 1) {
      quickBytes -= quickPictures.back().bytes;
      quickPictures.pop_back();
    }
    return &quickPictures.front();
  }
};

// The caption of a preview: the typed text, its placeholders filled in for a frame's time.
class PreviewCaption {
 public:
  // `slot` must be open.
  PreviewCaption(const ClipSlot& slot, const std::filesystem::path& url,
                 const std::optional<CubeLUT>& lut, const FilterSettings& settings) {
    if (!settings.burnInText || settings.burnInText->empty()) return;
    text_.emplace(*settings.burnInText, media::captionFacts(url, lut),
                  media::SourceTimecode(slot.clip->timecode, slot.frameRate()));
    offset_ = slot.startSeconds - slot.firstFrameSeconds();
  }

  std::optional<std::string> at(double time) const {
    if (!text_) return std::nullopt;
    return text_->at(time + offset_);
  }

 private:
  std::optional<media::CaptionText> text_;
  double offset_ = 0;  // from a frame's time to its time on the source's timecode clock
};

struct PreviewRenderer::Impl {
  std::shared_ptr<image::RenderContext> context;
  int decoderThreads = 2;
  std::atomic<bool> overlaysOnOriginal{false};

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

  // Opens the clip under the slot's lock; throws PreviewError. Nothing is kept of a clip that
  // failed, so the next request tries again.
  void open(ClipSlot& slot, const std::shared_ptr<ClipSlot>& shared,
            const std::filesystem::path& url, double seconds);

  FramePreview render(const image::Image& original, double time, const FilterChain& chain,
                      const std::optional<std::string>& caption = std::nullopt,
                      double captionScale = 1.0) const {
    if (original.isEmpty()) throw PreviewError::renderFailed();
    const image::Rect extent = original.extent();
    const image::Image gradedImage =
        caption ? chain.apply(original, *caption, captionScale) : chain.apply(original);
    image::Image before = original;
    if (overlaysOnOriginal.load(std::memory_order_relaxed)) {
      before = caption ? chain.applyOverlays(original, *caption, captionScale)
                       : chain.applyOverlays(original);
    }
    auto untouched = context->renderRGBA8(before, extent);
    if (!untouched) throw PreviewError::renderFailed();
    // Without anything to do the chain gives the picture back: one render serves both.
    auto graded = gradedImage.node() == before.node()
                      ? std::optional<image::RGBA8Bitmap>(*untouched)
                      : context->renderRGBA8(gradedImage, extent);
    if (!graded) throw PreviewError::renderFailed();
    FramePreview result;
    result.original = std::move(*untouched);
    result.graded = std::move(*graded);
    result.time = time;
    result.size = Size{extent.width, extent.height};
    return result;
  }
};

namespace {

double frameSecondsOf(const AVStream& stream) {
  for (AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) return av_q2d(av_inv_q(rate));
  }
  return kUnknownFrameSeconds;
}

// Opens the clip and its decoder when the slot has none. Throws RenderError.
void openClip(ClipSlot& slot, const std::filesystem::path& url, int decoderThreads) {
  if (!slot.clip) {
    slot.clip.emplace(media::SourceClip::open(url, slot.interrupt()));
    slot.isOpen = true;
  }
  if (slot.decoder) return;
  AVStream* stream = slot.clip->video;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw RenderError::cannotCreateReader(AVERROR_DECODER_NOT_FOUND);
  media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  decoder->pkt_timebase = stream->time_base;
  decoder->thread_count = decoderThreads;
  decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  status = avcodec_open2(decoder.get(), codec, nullptr);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  slot.packet = media::makePacket();
  if (!slot.packet) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  slot.picture.emplace(media::clipColour(*stream->codecpar), slot.clip->rotation);
  slot.startSeconds = static_cast<double>(slot.clip->startTime) / AV_TIME_BASE;
  slot.frameSeconds = frameSecondsOf(*stream);
  slot.keyFrames = media::KeyFrameIndex::read(*slot.clip->format, *stream);
  slot.decoder = std::move(decoder);
  // Reading the index moved the demuxer: the next request seeks.
  slot.resetPosition();
}

// How a decode towards a time ended.
enum class Outcome { found, stopped, failed };

// One request's way to its frame on a slot.
class Extraction {
 public:
  using Offer = std::function<void(const DecodedFrame&)>;

  // `what`: which packets to leave undecoded. `offer`, when set, is given a picture at hand
  // once the exact frame turns out to take longer than `offerAfterMs`.
  Extraction(ClipSlot& slot, double target, std::stop_token stop, Offer offer = {},
             double offerAfterMs = 0)
      : slot_(slot),
        target_(target),
        stop_(std::move(stop)),
        offer_(std::move(offer)),
        offerAfterMs_(offerAfterMs) {}

  Outcome run() {
    if (knowsTarget()) return Outcome::found;
    planKey();
    if (needsSeek()) {
      offerAtHand();
      if (!seek(key_)) return Outcome::failed;
    }
    for (;;) {
      const Step step = decodeUpToTarget();
      if (step == Step::stopped) return Outcome::stopped;
      if (step == Step::failed) return Outcome::failed;
      if (step == Step::tooLate) {
        // The key frame is shown later than its index said: the group before holds the time.
        if (!seek(--key_)) return Outcome::failed;
        continue;
      }
      return knowsTarget() ? Outcome::found : Outcome::failed;
    }
  }

  // After run() found it: the frame nearest the target within the tolerance, or nullptr.
  const DecodedFrame* nearest() const {
    if (!slot_.current) return nullptr;
    const DecodedFrame* nearest = &*slot_.current;
    if (slot_.before &&
        std::fabs(slot_.before->time - target_) <= std::fabs(slot_.current->time - target_)) {
      nearest = &*slot_.before;
    }
    // A small allowance for timestamps that are exact only to the stream's clock.
    if (std::fabs(nearest->time - target_) > kTolerance + 1e-6) return nullptr;
    return nearest;
  }

  // Whether run() would decode on from where the decoder stands (or needs nothing decoded).
  bool decodesOn() {
    if (knowsTarget()) return true;
    planKey();
    return slot_.current && !needsSeek();
  }

  // Makes run() stop at `deadline` as if asked to, leaving the frames decoded so far.
  void stopAt(Clock::time_point deadline) { deadline_ = deadline; }

  // Seeks to the key frame at or before the target and decodes only that frame.
  Outcome runToKeyFrame() {
    keyFrameOnly_ = true;
    planKey();
    if (!slot_.keyFrames.empty() && halfFrame_) --key_;  // the one at or before, nothing later
    halfFrame_ = false;
    if (!seek(key_)) return Outcome::failed;
    const Step step = decodeUpToTarget();
    if (step == Step::stopped) return Outcome::stopped;
    return slot_.current ? Outcome::found : Outcome::failed;
  }

 private:
  enum class Step { more, reached, tooLate, stopped, failed };

  const AVStream& stream() const { return *slot_.clip->video; }
  bool stopped() const {
    return slot_.stopped.load(std::memory_order_relaxed) || stop_.stop_requested() ||
           (deadline_ && Clock::now() >= *deadline_);
  }
  bool hasIndex() const { return !slot_.keyFrames.empty(); }
  double keyTime(int key) const {
    return key < 0 ? -std::numeric_limits<double>::infinity()
                   : slot_.secondsOf(slot_.keyFrames.presentationTime(key));
  }

  // Whether the frames at hand decide the nearest frame to the target.
  bool knowsTarget() const {
    if (!slot_.current) return false;
    const double from = slot_.before ? slot_.before->time : slot_.knownFrom;
    return target_ >= from && (target_ <= slot_.current->time || slot_.atEnd);
  }

  // The key frame to decode from: the last one shown at or before the target, or the next
  // when it lies less than half a frame after the target (it is then the nearest frame).
  void planKey() {
    if (!hasIndex()) return;
    halfFrame_ = false;
    key_ = slot_.keyFrames.lastAtOrBefore(slot_.timestampOf(target_));
    if (key_ + 1 < slot_.keyFrames.size() &&
        keyTime(key_ + 1) - target_ < slot_.frameSeconds * 0.5) {
      ++key_;
      halfFrame_ = true;
    }
  }

  bool needsSeek() const {
    if (!slot_.current) {
      // A stopped request left the decoder just after a seek to this very key frame.
      return !(hasIndex() && slot_.awaitingFirst && slot_.soughtKey == key_ && key_ >= 0 &&
               !halfFrame_ && !slot_.draining &&
               target_ - kSkipMargin * slot_.frameSeconds > slot_.skippedUpTo);
    }
    if (slot_.atEnd || slot_.draining || target_ < slot_.current->time) return true;
    // Frames near the target may already have been left undecoded for an earlier request.
    if (slot_.skippedUpTo > slot_.current->time &&
        target_ - kSkipMargin * slot_.frameSeconds <= slot_.skippedUpTo) {
      return true;
    }
    if (!hasIndex()) return target_ - slot_.current->time > kDecodeOnWithoutIndex;
    const double key = keyTime(key_);
    if (key <= slot_.current->time + 1e-6) return false;  // the same group of pictures
    return key - slot_.current->time > (kDecodeOnAcrossKeyFrame + 0.5) * slot_.frameSeconds;
  }

  bool seek(int key) {
    AVFormatContext* format = slot_.clip->format.get();
    const int index = slot_.clip->video->index;
    // Demuxers take the time as a presentation time (MOV turns it into a decode time itself).
    const std::int64_t timestamp =
        hasIndex() ? slot_.keyFrames.presentationTime(std::max(key, 0)) : slot_.timestampOf(target_);
    int status = av_seek_frame(format, index, timestamp, AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
      // Some demuxers cannot seek backwards to a time; starting over always works.
      status =
          av_seek_frame(format, -1, format->start_time != AV_NOPTS_VALUE ? format->start_time : 0,
                        AVSEEK_FLAG_BACKWARD);
    }
    if (status < 0) return false;
    avcodec_flush_buffers(slot_.decoder.get());
    slot_.resetPosition();
    ++slot_.statistics.seeks;
    if (hasIndex()) {
      slot_.soughtKey = key;
      slot_.awaitingFirst = true;
    } else {
      slot_.knownFrom = target_;
    }
    seekStarted_ = Clock::now();
    return true;
  }

  // Which frames of `packet` the decoder may leave out.
  AVDiscard discardFor(const AVPacket& packet) const {
    // Even when only the key frame is wanted, the packets the frame threads take in after it
    // are decoded as usual: the next picture of a moving position decodes on from there.
    if (packet.flags & AV_PKT_FLAG_KEY) return AVDISCARD_DEFAULT;
    if (packet.pts == AV_NOPTS_VALUE) return AVDISCARD_DEFAULT;
    const double time = slot_.secondsOf(packet.pts);
    return time < target_ - kSkipMargin * slot_.frameSeconds ? AVDISCARD_NONREF
                                                              : AVDISCARD_DEFAULT;
  }

  // Decodes until a frame at or after the target arrives or the clip ends.
  Step decodeUpToTarget() {
    AVCodecContext* decoder = slot_.decoder.get();
    AVPacket* packet = slot_.packet.get();
    media::FramePtr frame = media::makeFrame();
    if (!frame) return Step::failed;
    Clock::time_point lastFrame = Clock::now();
    bool decodedOn = false;
    for (;;) {
      if (stopped()) return Step::stopped;
      int status = avcodec_receive_frame(decoder, frame.get());
      if (status == 0) {
        ++slot_.statistics.framesDecoded;
        if (decodedOn) {
          const double ms = millisecondsSince(lastFrame);
          slot_.frameMs = slot_.frameMs > 0 ? slot_.frameMs * 0.8 + ms * 0.2 : ms;
        }
        lastFrame = Clock::now();
        decodedOn = true;
        const Step step = accept(std::move(frame));
        if (step != Step::more) return step;
        if (keyFrameOnly_ && slot_.current) return Step::reached;
        if (slot_.current) offerIfSlow(*slot_.current);
        frame = media::makeFrame();
        if (!frame) return Step::failed;
        continue;
      }
      if (status == AVERROR_EOF) {
        slot_.atEnd = true;
        return slot_.current ? Step::reached : Step::failed;
      }
      if (status != AVERROR(EAGAIN)) return Step::failed;

      status = av_read_frame(slot_.clip->format.get(), packet);
      if (slot_.stopped) {
        av_packet_unref(packet);
        return Step::failed;
      }
      if (status < 0) {
        // The end of the file, or a read error: what was decoded so far is all there is.
        slot_.draining = true;
        if (avcodec_send_packet(decoder, nullptr) < 0) {
          slot_.atEnd = true;
          return slot_.current ? Step::reached : Step::failed;
        }
        continue;
      }
      if (packet->stream_index == slot_.clip->video->index) {
        if (packet->flags & AV_PKT_FLAG_KEY) slot_.keyFrames.learn(*packet);
        const AVDiscard discard = discardFor(*packet);
        decoder->skip_frame = discard;
        if (discard != AVDISCARD_DEFAULT) {
          ++slot_.statistics.packetsSkipped;
          slot_.skippedUpTo = std::max(slot_.skippedUpTo, slot_.secondsOf(packet->pts));
        }
        // A damaged packet costs its frame, not the extraction.
        avcodec_send_packet(decoder, packet);
      }
      av_packet_unref(packet);
    }
  }

  // Keeps a decoded frame as the current one. `reached` when it reaches the target, `tooLate`
  // when the first frame after a seek already lies beyond it, `more` to go on decoding.
  Step accept(media::FramePtr frame) {
    std::int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) timestamp = frame->pts;
    if (timestamp == AV_NOPTS_VALUE) return Step::more;  // a frame without a time cannot be placed
    const double time = slot_.secondsOf(timestamp);
    if (slot_.awaitingFirst) {
      slot_.awaitingFirst = false;
      const double ms = millisecondsSince(seekStarted_);
      slot_.keyFrameMs = slot_.keyFrameMs > 0 ? slot_.keyFrameMs * 0.7 + ms * 0.3 : ms;
      const bool late = time > target_ + 1e-6;
      if (late && !halfFrame_ && key_ > 0 && !keyFrameOnly_) return Step::tooLate;
      // Nothing lies between the target and a late first frame: it is the next key frame
      // (less than half a frame away) or the clip's first picture.
      slot_.knownFrom = late ? target_ : time;
    }
    if (slot_.current && time <= slot_.current->time) {
      // Out of order after a damaged stretch: keep the later picture of the two.
      return slot_.current->time >= target_ ? Step::reached : Step::more;
    }
    if (slot_.current) {
      if (slot_.skippedUpTo >= slot_.current->time) {
        // A frame left undecoded may lie between the two.
        slot_.before.reset();
        slot_.knownFrom = time;
      } else {
        slot_.before = std::move(slot_.current);
      }
    }
    slot_.current = DecodedFrame{std::move(frame), time};
    return time >= target_ ? Step::reached : Step::more;
  }

  // How long the exact frame may take before a stand-in is shown: the caller's limit, or less
  // where a key frame decodes fast. A clip whose key frame takes 11 ms should not keep the
  // eye waiting 140 ms for the first picture; a stand-in costs a few milliseconds.
  double offerAfter() const {
    return slot_.keyFrameMs > 0 ? std::min(offerAfterMs_, kStandInFactor * (slot_.keyFrameMs + 25))
                                : offerAfterMs_;
  }

  // Estimated milliseconds from a frame at `from` to the target.
  double remainingMs(double from) const {
    const double frames = (target_ - from) / slot_.frameSeconds;
    const double perFrame = slot_.frameMs > 0 ? slot_.frameMs : slot_.keyFrameMs * 0.5;
    return frames * perFrame;
  }

  void offerIfSlow(const DecodedFrame& frame) {
    if (!offer_ || offered_ || target_ - frame.time < slot_.frameSeconds * 2) return;
    if (millisecondsSince(started_) + remainingMs(frame.time) <= offerAfter()) return;
    offered_ = true;
    offer_(frame);
  }

  // Before a seek: a frame at hand within the tolerance, when the way to the exact one is long.
  void offerAtHand() {
    if (!offer_ || offered_ || !slot_.current || slot_.keyFrameMs <= 0) return;
    const DecodedFrame* nearest = &*slot_.current;
    if (slot_.before &&
        std::fabs(slot_.before->time - target_) < std::fabs(slot_.current->time - target_)) {
      nearest = &*slot_.before;
    }
    if (std::fabs(nearest->time - target_) > kTolerance) return;
    const double fromKey = hasIndex() ? std::max(keyTime(key_), 0.0) : target_;
    if (slot_.keyFrameMs + remainingMs(fromKey) <= offerAfter()) return;
    offered_ = true;
    offer_(*nearest);
  }

  ClipSlot& slot_;
  double target_;
  std::stop_token stop_;
  Offer offer_;
  double offerAfterMs_;
  bool offered_ = false;
  bool keyFrameOnly_ = false;
  std::optional<Clock::time_point> deadline_;
  int key_ = -1;
  bool halfFrame_ = false;
  Clock::time_point started_ = Clock::now();
  Clock::time_point seekStarted_ = Clock::now();
};

}  // namespace

void PreviewRenderer::Impl::open(ClipSlot& slot, const std::shared_ptr<ClipSlot>& shared,
                                 const std::filesystem::path& url, double seconds) {
  if (slot.stopped) throw PreviewError::frameUnavailable(url, seconds);
  try {
    openClip(slot, url, decoderThreads);
  } catch (const RenderError& error) {
    slot.close();
    dropFailed(url, shared);
    if (slot.stopped) throw PreviewError::frameUnavailable(url, seconds);
    if (error.kind() == RenderError::Kind::noVideoTrack) throw PreviewError::noVideoTrack(url);
    throw PreviewError::unreadable(url, reasonOf(error));
  }
}

PreviewRenderer::PreviewRenderer(std::shared_ptr<image::RenderContext> context,
                                 int decoderThreads)
    : impl_(std::make_unique<Impl>()) {
  impl_->context = std::move(context);
  // Frame threads beyond a few add delay after every seek without making one frame sooner.
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  impl_->decoderThreads = decoderThreads > 0 ? decoderThreads : std::min(processors, 4);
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
                                      const FilterSettings& settings,
                                      const PreviewProgress& progress) {
  Impl& impl = *impl_;
  const double target = seconds > 0 ? seconds : 0;  // a NaN asks for the start as well
  const std::shared_ptr<ClipSlot> slot = impl.slotFor(url);
  const FilterChain chain(lut, settings, media::watermarkPictureFor(settings));

  image::Image original;
  double deliveredTime = 0;
  std::optional<PreviewCaption> caption;
  {
    std::lock_guard use(slot->use);
    impl.open(*slot, slot, url, seconds);
    caption.emplace(*slot, url, lut, settings);
    Extraction::Offer offer;
    if (progress.approximate) {
      offer = [&](const DecodedFrame& frame) {
        const AVFrame* fitted =
            slot->quickShrinker.fitted(*frame.frame, std::max(16, progress.approximateSide));
        if (!fitted) return;
        try {
          const FramePreview early =
              impl.render(slot->picture->image(*fitted), frame.time, chain,
                          caption->at(frame.time), captionScaleOf(*fitted, *slot->clip->video));
          progress.approximate(early);
        } catch (const PreviewError&) {
          // The exact frame still comes, or says why not.
        }
      };
    }
    Extraction extraction(*slot, target, progress.stop, std::move(offer),
                          static_cast<double>(progress.approximateAfter.count()));
    Outcome outcome = extraction.run();
    if (outcome == Outcome::failed && !slot->stopped) {
      // What an earlier request left behind may have misled this one: once more from a seek.
      slot->resetPosition();
      outcome = Extraction(*slot, target, progress.stop).run();
    }
    const DecodedFrame* frame = outcome == Outcome::found ? extraction.nearest() : nullptr;
    if (!frame || slot->stopped) {
      // A failed decode leaves the position unknown; a stopped one leaves it where it is.
      if (outcome != Outcome::stopped) slot->resetPosition();
      throw PreviewError::frameUnavailable(url, seconds);
    }
    // The picture holds its own reference to the frame's buffers, so the clip is free for the
    // next request while this one renders.
    const AVFrame* fitted = slot->shrinker.fitted(*frame->frame);
    if (fitted) original = slot->picture->image(*fitted);
    deliveredTime = frame->time;
  }
  if (original.isEmpty()) throw PreviewError::frameUnavailable(url, seconds);
  FramePreview result = impl.render(original, deliveredTime, chain, caption->at(deliveredTime));
  impl.closeIdleClips();
  return result;
}

FramePreview PreviewRenderer::quickPreview(const std::filesystem::path& url, double seconds,
                                           const std::optional<CubeLUT>& lut,
                                           const FilterSettings& settings, int maximumSide,
                                           std::stop_token stop) {
  Impl& impl = *impl_;
  const double target = seconds > 0 ? seconds : 0;
  const std::shared_ptr<ClipSlot> slot = impl.slotFor(url);
  const int side = std::max(16, maximumSide);

  image::Image original;
  double deliveredTime = 0;
  std::optional<PreviewCaption> caption;
  double captionScale = 1.0;
  {
    std::lock_guard use(slot->use);
    impl.open(*slot, slot, url, seconds);
    caption.emplace(*slot, url, lut, settings);
    const QuickPicture* picture = slot->quickPictureNear(target, kTolerance, side);
    if (!picture) {
      // A frame the decoder gave last, when it is near enough.
      for (const std::optional<DecodedFrame>* decoded : {&slot->current, &slot->before}) {
        if (*decoded && std::fabs((*decoded)->time - target) <= kTolerance) {
          if (auto small = slot->quickShrinker.fittedCopy(*(*decoded)->frame, side)) {
            picture = slot->keepQuickPicture(std::move(small), (*decoded)->time, side);
          }
          break;
        }
      }
    }
    // Ahead in the group the decoder stands in, and more than two frames beyond what is at
    // hand: as far towards the time as a moment allows, so that a hand moving forwards sees
    // new frames, not only the key frames.
    Extraction onward(*slot, target, stop);
    onward.stopAt(Clock::now() + kQuickDecodeBudget);
    if (slot->current && (!picture || target - picture->time > 2 * slot->frameSeconds) &&
        onward.decodesOn()) {
      const Outcome outcome = onward.run();
      if (slot->stopped || stop.stop_requested() || outcome == Outcome::failed) {
        if (outcome == Outcome::failed) slot->resetPosition();
        throw PreviewError::frameUnavailable(url, seconds);
      }
      const DecodedFrame* reached = outcome == Outcome::found ? onward.nearest() : nullptr;
      if (!reached && slot->current) reached = &*slot->current;
      if (reached && (!picture || reached->time > picture->time)) {
        picture = slot->quickPictureNear(reached->time, 1e-6, side);
        if (!picture) {
          auto small = slot->quickShrinker.fittedCopy(*reached->frame, side);
          if (!small) throw PreviewError::frameUnavailable(url, seconds);
          picture = slot->keepQuickPicture(std::move(small), reached->time, side);
        }
      }
    }
    if (!picture && !slot->keyFrames.empty()) {
      // The key frame at or before the time, when it was decoded before.
      const int key = std::max(0, slot->keyFrames.lastAtOrBefore(slot->timestampOf(target)));
      picture = slot->quickPictureNear(slot->secondsOf(slot->keyFrames.presentationTime(key)),
                                       slot->frameSeconds * 0.5, side);
    }
    if (!picture) {
      // The key frame at or before the time: one frame to decode.
      Extraction extraction(*slot, target, stop);
      const Outcome outcome = extraction.runToKeyFrame();
      if (outcome != Outcome::found || slot->stopped || !slot->current) {
        if (outcome != Outcome::stopped) slot->resetPosition();
        throw PreviewError::frameUnavailable(url, seconds);
      }
      const double time = slot->current->time;
      picture = slot->quickPictureNear(time, 1e-6, side);
      if (!picture) {
        auto small = slot->quickShrinker.fittedCopy(*slot->current->frame, side);
        if (!small) throw PreviewError::frameUnavailable(url, seconds);
        picture = slot->keepQuickPicture(std::move(small), time, side);
      }
    }
    original = slot->picture->image(*picture->frame);
    deliveredTime = picture->time;
    captionScale = captionScaleOf(*picture->frame, *slot->clip->video);
  }
  // With the caption of its frame and the watermark, as the exact picture it stands in for.
  const FilterChain chain(lut, settings, media::watermarkPictureFor(settings));
  return impl.render(original, deliveredTime, chain, caption->at(deliveredTime), captionScale);
}

PreviewStatistics PreviewRenderer::statistics(const std::filesystem::path& url) const {
  std::shared_ptr<ClipSlot> slot;
  {
    std::lock_guard lock(impl_->cacheLock);
    auto found = impl_->clips.find(url);
    if (found == impl_->clips.end()) return {};
    slot = found->second;
  }
  std::lock_guard use(slot->use);
  return slot->statistics;
}

void PreviewRenderer::setOverlaysOnOriginal(bool on) { impl_->overlaysOnOriginal = on; }

std::size_t PreviewRenderer::cachedBytes() const {
  std::vector<std::shared_ptr<ClipSlot>> slots;
  {
    std::lock_guard lock(impl_->cacheLock);
    for (const auto& [url, slot] : impl_->clips) slots.push_back(slot);
  }
  std::size_t bytes = 0;
  for (const auto& slot : slots) {
    std::lock_guard use(slot->use);
    bytes += slot->quickBytes + slot->shrinker.bytes() + slot->quickShrinker.bytes();
    for (const std::optional<DecodedFrame>* kept : {&slot->before, &slot->current}) {
      if (*kept && (*kept)->frame) bytes += bytesOf(*(*kept)->frame);
    }
  }
  return bytes;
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
