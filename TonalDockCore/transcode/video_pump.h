#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/caption_text.h"
#include "TonalDockCore/transcode/demuxer.h"
#include "TonalDockCore/transcode/frame_picture.h"
#include "TonalDockCore/transcode/frame_shrinker.h"
#include "TonalDockCore/transcode/muxer.h"
#include "TonalDockCore/transcode/render_job.h"
#include "TonalDockCore/transcode/sample_pump.h"
#include "TonalDockCore/transcode/source_clip.h"
#include "TonalDockCore/transcode/video_encoding.h"

namespace tonaldock::media {

// The video track of a render: decodes the source's packets, scales each frame to the output
// size (still YCbCr), grades it upright through the clip's filter chain, renders it into the
// encoder's frame (4:2:0 8-bit for H.264 and HEVC, 4:2:2 at the codec's depth for ProRes and
// DNxHR) with the source's own YCbCr rule (Rec. 709 after a LUT, see clip_colour.h), encodes it
// and queues the packets for the writer. One sample is one decoded frame.
class VideoTrack final : public PumpTrack {
 public:
  // The frames the output is written on instead of the source's own. Exactly `frames` of
  // them where another clip must be matched frame for frame: an editing proxy made from a
  // camera's proxy relinks to the original only with the original's rate and count. At least
  // `frames` under a frame-rate limit, and more while the source's frames go on: a file may
  // state a shorter picture than its frames fill (B-frames after a change of rate), and a grid
  // that stopped at the stated length would drop its last pictures.
  struct FrameGrid {
    AVRational rate;
    std::int64_t frames;
    bool exact = true;
  };

  // Opens the decoder and the encoder and adds the output stream. Throws RenderError:
  // cannotCreateReader when the video cannot be decoded, cannotCreateWriter when the encoder
  // cannot be opened or cannot take the output size. With a `grid` the output has its frames
  // (see FrameGrid), each showing the source's frame nearest in time.
  VideoTrack(const SourceClip& clip, const RenderJob& job,
             std::shared_ptr<const image::RenderContext> context, Muxer& muxer,
             PacketQueue& packets, std::stop_token stop, std::function<void(double)> progress,
             std::optional<FrameGrid> grid = std::nullopt);

  AVStream* outputStream() const { return stream_; }
  int outputWidth() const { return width_; }
  int outputHeight() const { return height_; }
  // Where the last source picture given to the encoder starts, in seconds from the clip's
  // start (on a frame grid no later than the grid's last frame ends); 0 before the first.
  double renderedSeconds() const;
  // With a poster in the job: the graded frame the output shows at the poster's time, the last
  // one that starts at or before it (the first when none does). Null without one.
  const AVFrame* posterFrame() const { return poster_.get(); }

  bool isReadyForMoreData() override { return muxer_.isReady(); }
  bool appendNextSample() override;
  void markAsFinished() override;

 private:
  void openDecoder(const SourceClip& clip, const RenderJob& job);
  void openEncoder(const SourceClip& clip, const RenderJob& job);
  void encode(const AVFrame& decoded);
  // The decoded frame scaled, graded and converted into a frame for the encoder (no time set).
  FramePtr graded(const AVFrame& decoded, double sourceSeconds);
  void sendToEncoder(const AVFrame* frame);
  // Sends the held frame for every grid frame before `untilSeconds`, graded once when it is
  // sent at all: under a frame-rate limit most source frames are never shown.
  void sendHeldFrameUntil(double untilSeconds);
  void reportProgress();
  void keepForPoster(const AVFrame& sent);

  const AVStream* source_;
  std::shared_ptr<const image::RenderContext> context_;
  Muxer& muxer_;
  PacketQueue& packets_;
  std::stop_token stop_;
  std::function<void(double)> progress_;
  // Of the clip's duration: read into the encoder, given back by it, and last reported.
  double readFraction_ = 0, writtenFraction_ = 0, reportedFraction_ = -1;
  FilterChain chain_;
  std::optional<CaptionText> caption_;
  FramePicture picture_;

  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  VideoEncoding encoding_{};
  AVStream* stream_ = nullptr;
  FramePtr decoded_;
  bool draining_ = false;

  int width_ = 0, height_ = 0;
  // Vertical scale when the frames are made smaller, and their size as stored (before
  // turning) at the output's size.
  std::optional<double> scale_;
  int storedWidth_ = 0, storedHeight_ = 0;
  FrameShrinker shrinker_;
  ClipColour colour_;  // what the output is written with and tagged as

  std::int64_t startPts_ = 0;  // the clip's start in the source stream's time base
  std::int64_t firstFramePts_ = 0;  // the video's first frame, which the start timecode names
  std::int64_t lastPts_ = AV_NOPTS_VALUE;
  double durationSeconds_ = 0.001;

  std::optional<FrameGrid> grid_;
  FramePtr held_;  // with a grid: the last decoded frame, waiting for the next one's time
  double heldSeconds_ = 0;
  double heldSourceSeconds_ = 0;  // the held frame's time on the timecode's clock
  double heldEndSeconds_ = 0;  // where the held frame's own time ends
  std::int64_t nextGridFrame_ = 0;

  // A reference to a frame given to the encoder, not a copy: one more picture held at most.
  std::optional<double> posterSeconds_;
  std::int64_t posterPts_ = AV_NOPTS_VALUE;  // in the encoder's time base, from the first frame
  FramePtr poster_;
};

}  // namespace tonaldock::media
