#include "TonalDockCore/transcode/clip_slot.h"

#include <cmath>
#include <utility>

#include "TonalDockCore/transcode/clip_colour.h"
#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock::media {

namespace {

// Small pictures kept per clip for a moving position.
constexpr std::size_t kQuickCacheBytes = 32u << 20;

int interruptRequested(void* opaque) {
  return static_cast<const std::atomic<bool>*>(opaque)->load(std::memory_order_relaxed) ? 1 : 0;
}

double frameSecondsOf(const AVStream& stream) {
  for (AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) return av_q2d(av_inv_q(rate));
  }
  return kUnknownFrameSeconds;
}

}  // namespace

AVIOInterruptCB ClipSlot::interrupt() { return AVIOInterruptCB{&interruptRequested, &stopped}; }

void ClipSlot::open(const std::filesystem::path& url, int decoderThreads) {
  if (!clip) {
    clip.emplace(SourceClip::open(url, interrupt()));
    isOpen = true;
  }
  if (decoder) return;
  AVStream* stream = clip->video;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw RenderError::cannotCreateReader(AVERROR_DECODER_NOT_FOUND);
  CodecContextPtr opened(avcodec_alloc_context3(codec));
  if (!opened) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(opened.get(), stream->codecpar);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  opened->pkt_timebase = stream->time_base;
  opened->thread_count = decoderThreads;
  opened->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  status = avcodec_open2(opened.get(), codec, nullptr);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  packet = makePacket();
  if (!packet) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  picture.emplace(clipColour(*stream->codecpar), clip->rotation);
  startSeconds = static_cast<double>(clip->startTime) / AV_TIME_BASE;
  frameSeconds = frameSecondsOf(*stream);
  keyFrames = KeyFrameIndex::read(*clip->format, *stream);
  decoder = std::move(opened);
  // Reading the index moved the demuxer: the next request seeks.
  resetPosition();
}

void ClipSlot::close() {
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

void ClipSlot::resetPosition() {
  before.reset();
  current.reset();
  knownFrom = std::numeric_limits<double>::infinity();
  draining = false;
  atEnd = false;
  soughtKey = -1;
  awaitingFirst = false;
  skippedUpTo = -std::numeric_limits<double>::infinity();
}

AVRational ClipSlot::frameRate() const {
  return av_guess_frame_rate(clip->format.get(), clip->video, nullptr);
}

double ClipSlot::firstFrameSeconds() const {
  const AVStream* video = clip->video;
  return video->start_time != AV_NOPTS_VALUE ? video->start_time * av_q2d(video->time_base)
                                             : startSeconds;
}

double ClipSlot::secondsOf(std::int64_t timestamp) const {
  return timestamp * av_q2d(clip->video->time_base) - startSeconds;
}

std::int64_t ClipSlot::timestampOf(double seconds) const {
  return static_cast<std::int64_t>(
      std::llround((seconds + startSeconds) / av_q2d(clip->video->time_base)));
}

const QuickPicture* ClipSlot::quickPictureNear(double seconds, double reach, int maximumSide) {
  auto best = quickPictures.end();
  for (auto it = quickPictures.begin(); it != quickPictures.end(); ++it) {
    if (it->maximumSide != maximumSide) continue;
    const double distance = std::fabs(it->time - seconds);
    if (distance <= reach &&
        (best == quickPictures.end() || distance < std::fabs(best->time - seconds))) {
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

const QuickPicture* ClipSlot::keepQuickPicture(FramePtr frame, double time, int maximumSide) {
  QuickPicture kept{std::move(frame), time, 0, maximumSide};
  kept.bytes = frameBytes(*kept.frame);
  quickBytes += kept.bytes;
  quickPictures.push_front(std::move(kept));
  while (quickBytes > kQuickCacheBytes && quickPictures.size() > 1) {
    quickBytes -= quickPictures.back().bytes;
    quickPictures.pop_back();
  }
  return &quickPictures.front();
}

std::size_t ClipSlot::cachedBytes() const {
  std::size_t bytes = quickBytes + shrinker.bytes() + quickShrinker.bytes();
  for (const std::optional<DecodedFrame>* kept : {&before, &current}) {
    if (*kept && (*kept)->frame) bytes += frameBytes(*(*kept)->frame);
  }
  return bytes;
}

}  // namespace tonaldock::media
