#include "TonalDockCore/transcode/frame_extraction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tonaldock::media {

namespace {

// Without an index the key frames are unknown; this far ahead, decoding on beats seeking.
constexpr double kDecodeOnWithoutIndex = 1.0;
// A key frame this many frames ahead of the decoder is reached by decoding on: a seek costs
// the decoder's refill, about as much.
constexpr double kDecodeOnAcrossKeyFrame = 2;
// Non-reference frames are skipped only this many frame durations before the requested time,
// so that both neighbours of the time are always decoded.
constexpr double kSkipMargin = 1.5;
// A stand-in comes first when the exact frame would take longer than this many times the key
// frame's decode (plus 25 ms for making a picture).
constexpr double kStandInFactor = 1.3;

double millisecondsSince(Extraction::Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Extraction::Clock::now() - start).count();
}

}  // namespace

Extraction::Extraction(ClipSlot& slot, double target, std::stop_token stop, Offer offer,
                       double offerAfterMs)
    : slot_(slot),
      target_(target),
      stop_(std::move(stop)),
      offer_(std::move(offer)),
      offerAfterMs_(offerAfterMs) {}

Outcome Extraction::run() {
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

const DecodedFrame* Extraction::nearest() const {
  if (!slot_.current) return nullptr;
  const DecodedFrame* nearest = &*slot_.current;
  if (slot_.before &&
      std::fabs(slot_.before->time - target_) <= std::fabs(slot_.current->time - target_)) {
    nearest = &*slot_.before;
  }
  // A small allowance for timestamps that are exact only to the stream's clock.
  if (std::fabs(nearest->time - target_) > kPreviewTolerance + 1e-6) return nullptr;
  return nearest;
}

bool Extraction::decodesOn() {
  if (knowsTarget()) return true;
  planKey();
  return slot_.current && !needsSeek();
}

Outcome Extraction::runToKeyFrame() {
  keyFrameOnly_ = true;
  planKey();
  if (!slot_.keyFrames.empty() && halfFrame_) --key_;  // the one at or before, nothing later
  halfFrame_ = false;
  if (!seek(key_)) return Outcome::failed;
  const Step step = decodeUpToTarget();
  if (step == Step::stopped) return Outcome::stopped;
  return slot_.current ? Outcome::found : Outcome::failed;
}

bool Extraction::stopped() const {
  return slot_.stopped.load(std::memory_order_relaxed) || stop_.stop_requested() ||
         (deadline_ && Clock::now() >= *deadline_);
}

double Extraction::keyTime(int key) const {
  return key < 0 ? -std::numeric_limits<double>::infinity()
                 : slot_.secondsOf(slot_.keyFrames.presentationTime(key));
}

// Whether the frames at hand decide the nearest frame to the target.
bool Extraction::knowsTarget() const {
  if (!slot_.current) return false;
  const double from = slot_.before ? slot_.before->time : slot_.knownFrom;
  return target_ >= from && (target_ <= slot_.current->time || slot_.atEnd);
}

// The key frame to decode from: the last one shown at or before the target, or the next
// when it lies less than half a frame after the target (it is then the nearest frame).
void Extraction::planKey() {
  if (!hasIndex()) return;
  halfFrame_ = false;
  key_ = slot_.keyFrames.lastAtOrBefore(slot_.timestampOf(target_));
  if (key_ + 1 < slot_.keyFrames.size() &&
      keyTime(key_ + 1) - target_ < slot_.frameSeconds * 0.5) {
    ++key_;
    halfFrame_ = true;
  }
}

bool Extraction::needsSeek() const {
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

bool Extraction::seek(int key) {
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
AVDiscard Extraction::discardFor(const AVPacket& packet) const {
  // Even when only the key frame is wanted, the packets the frame threads take in after it
  // are decoded as usual: the next picture of a moving position decodes on from there.
  if (packet.flags & AV_PKT_FLAG_KEY) return AVDISCARD_DEFAULT;
  if (packet.pts == AV_NOPTS_VALUE) return AVDISCARD_DEFAULT;
  const double time = slot_.secondsOf(packet.pts);
  return time < target_ - kSkipMargin * slot_.frameSeconds ? AVDISCARD_NONREF
                                                            : AVDISCARD_DEFAULT;
}

// Decodes until a frame at or after the target arrives or the clip ends.
Extraction::Step Extraction::decodeUpToTarget() {
  AVCodecContext* decoder = slot_.decoder.get();
  AVPacket* packet = slot_.packet.get();
  FramePtr frame = makeFrame();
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
      frame = makeFrame();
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
Extraction::Step Extraction::accept(FramePtr frame) {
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
double Extraction::offerAfter() const {
  return slot_.keyFrameMs > 0 ? std::min(offerAfterMs_, kStandInFactor * (slot_.keyFrameMs + 25))
                              : offerAfterMs_;
}

// Estimated milliseconds from a frame at `from` to the target.
double Extraction::remainingMs(double from) const {
  const double frames = (target_ - from) / slot_.frameSeconds;
  const double perFrame = slot_.frameMs > 0 ? slot_.frameMs : slot_.keyFrameMs * 0.5;
  return frames * perFrame;
}

void Extraction::offerIfSlow(const DecodedFrame& frame) {
  if (!offer_ || offered_ || target_ - frame.time < slot_.frameSeconds * 2) return;
  if (millisecondsSince(started_) + remainingMs(frame.time) <= offerAfter()) return;
  offered_ = true;
  offer_(frame);
}

// Before a seek: a frame at hand within the tolerance, when the way to the exact one is long.
void Extraction::offerAtHand() {
  if (!offer_ || offered_ || !slot_.current || slot_.keyFrameMs <= 0) return;
  const DecodedFrame* nearest = &*slot_.current;
  if (slot_.before &&
      std::fabs(slot_.before->time - target_) < std::fabs(slot_.current->time - target_)) {
    nearest = &*slot_.before;
  }
  if (std::fabs(nearest->time - target_) > kPreviewTolerance) return;
  const double fromKey = hasIndex() ? std::max(keyTime(key_), 0.0) : target_;
  if (slot_.keyFrameMs + remainingMs(fromKey) <= offerAfter()) return;
  offered_ = true;
  offer_(*nearest);
}

}  // namespace tonaldock::media
