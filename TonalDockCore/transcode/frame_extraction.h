#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "TonalDockCore/transcode/clip_slot.h"

namespace tonaldock::media {

// Seconds either side of the requested time within which a preview delivers a frame.
inline constexpr double kPreviewTolerance = 0.25;

// How a decode towards a time ended.
enum class Outcome { found, stopped, failed };

// One request's way to its frame on a clip slot, decoding as little as possible:
//   - a request between the slot's last two frames (a repeat, say) decodes nothing;
//   - a request ahead in the same group of pictures, or just past its end, decodes on from
//     where the decoder stands;
//   - anything else seeks to the last key frame shown at or before the requested time (or to
//     the next one when that lies less than half a frame after it) and decodes forward.
// Non-reference frames more than a frame and a half before the requested time are not decoded:
// nothing refers to them and they cannot be the nearest frame, so the delivered frame stays
// the one a decode from the start gives.
//
// The caller holds the slot's lock for the extraction's whole life.
class Extraction {
 public:
  using Clock = std::chrono::steady_clock;
  using Offer = std::function<void(const DecodedFrame&)>;

  // `offer`, when set, is given a picture at hand once the exact frame turns out to take
  // longer than `offerAfterMs`.
  Extraction(ClipSlot& slot, double target, std::stop_token stop, Offer offer = {},
             double offerAfterMs = 0);

  Outcome run();

  // After run() found it: the frame nearest the target within the tolerance, or nullptr.
  const DecodedFrame* nearest() const;

  // Whether run() would decode on from where the decoder stands (or needs nothing decoded).
  bool decodesOn();

  // Makes run() stop at `deadline` as if asked to, leaving the frames decoded so far.
  void stopAt(Clock::time_point deadline) { deadline_ = deadline; }

  // Seeks to the key frame at or before the target and decodes only that frame.
  Outcome runToKeyFrame();

 private:
  enum class Step { more, reached, tooLate, stopped, failed };

  bool stopped() const;
  bool hasIndex() const { return !slot_.keyFrames.empty(); }
  double keyTime(int key) const;
  bool knowsTarget() const;
  void planKey();
  bool needsSeek() const;
  bool seek(int key);
  AVDiscard discardFor(const AVPacket& packet) const;
  Step decodeUpToTarget();
  Step accept(FramePtr frame);
  double offerAfter() const;
  double remainingMs(double from) const;
  void offerIfSlow(const DecodedFrame& frame);
  void offerAtHand();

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

}  // namespace tonaldock::media
