// The renderer's face: one clip slot per file, each request's extraction on it, and the
// before/after pictures rendered outside the slot's lock. How a frame is found is in
// frame_extraction.*, what a slot holds in clip_slot.*, the shrinking in frame_shrinker.*.

#include "TonalDockCore/transcode/preview_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/caption_text.h"
#include "TonalDockCore/transcode/clip_slot.h"
#include "TonalDockCore/transcode/frame_extraction.h"
#include "TonalDockCore/transcode/local_file.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/watermark_picture.h"

namespace tonaldock {

using media::ClipSlot;
using media::DecodedFrame;
using media::Extraction;
using media::Outcome;
using media::QuickPicture;

namespace {

// Decoders kept open at once. Each holds frame threads and reference pictures (well over a
// hundred megabytes for 4K); clips beyond this are closed again and reopened when asked for.
constexpr std::size_t kOpenClipLimit = 4;
// How long a picture for a moving position may decode on before it shows what it has.
constexpr std::chrono::milliseconds kQuickDecodeBudget{120};

using Clock = std::chrono::steady_clock;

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

// A caption of fixed pixel size keeps its proportion to the frame as a render writes it: on a
// picture smaller than the source, it is drawn smaller by the same factor (as on a render to
// a smaller size), so the 1920-pixel picture of a 4K clip shows it as its 1080p render does.
double captionScaleOf(const AVFrame& shown, const AVStream& video) {
  const double source = std::max(video.codecpar->width, video.codecpar->height);
  const double small = std::max(shown.width, shown.height);
  return source > 0 ? std::min(1.0, small / source) : 1.0;
}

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

}  // namespace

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
void PreviewRenderer::Impl::open(ClipSlot& slot, const std::shared_ptr<ClipSlot>& shared,
                                 const std::filesystem::path& url, double seconds) {
  if (slot.stopped) throw PreviewError::frameUnavailable(url, seconds);
  try {
    slot.open(url, decoderThreads);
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
  double captionScale = 1.0;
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
    if (fitted) {
      original = slot->picture->image(*fitted);
      captionScale = captionScaleOf(*fitted, *slot->clip->video);
    }
    deliveredTime = frame->time;
  }
  if (original.isEmpty()) throw PreviewError::frameUnavailable(url, seconds);
  FramePreview result =
      impl.render(original, deliveredTime, chain, caption->at(deliveredTime), captionScale);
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
    const QuickPicture* picture = slot->quickPictureNear(target, media::kPreviewTolerance, side);
    if (!picture) {
      // A frame the decoder gave last, when it is near enough.
      for (const std::optional<DecodedFrame>* decoded : {&slot->current, &slot->before}) {
        if (*decoded && std::fabs((*decoded)->time - target) <= media::kPreviewTolerance) {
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
    bytes += slot->cachedBytes();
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

