#include "TonalDockCore/transcode/video_pump.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

#include "TonalDockCore/transcode/intra_codec_facts.h"
#include "TonalDockCore/transcode/keyframe_interval.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/render_size.h"
#include "TonalDockCore/transcode/video_encoding.h"
#include "TonalDockCore/transcode/watermark_picture.h"

namespace tonaldock::media {

namespace {

bool isQuarterTurn(image::DisplayRotation rotation) {
  return rotation == image::DisplayRotation::clockwise90 ||
         rotation == image::DisplayRotation::counterClockwise90;
}

// The dither noise breaks up banding of 8-bit output; a 10-bit output keeps the graded
// floats' steps and would only get noisier.
FilterSettings gradingFor(const RenderJob& job) {
  FilterSettings settings = job.filterSettings;
  if (videoEncoding(job.outputSettings.codec).bitDepth > 8) settings.dither = false;
  return settings;
}

}  // namespace

VideoTrack::VideoTrack(const SourceClip& clip, const RenderJob& job,
                       std::shared_ptr<const image::RenderContext> context, Muxer& muxer,
                       PacketQueue& packets, std::stop_token stop,
                       std::function<void(double)> progress, std::optional<FrameGrid> grid)
    : source_(clip.video),
      context_(std::move(context)),
      muxer_(muxer),
      packets_(packets),
      stop_(std::move(stop)),
      progress_(std::move(progress)),
      chain_(job.lut, gradingFor(job), watermarkPictureFor(job.filterSettings)),
      picture_(clipColour(*clip.video->codecpar), clip.rotation),
      decoded_(makeFrame()),
      colour_(colourAfterGrading(*clip.video->codecpar, chain_.gradesWithLUT(),
                                 job.filterSettings.colourAfterLUT)),
      grid_(grid) {
  if (job.poster) posterSeconds_ = job.poster->seconds;
  if (!decoded_) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  durationSeconds_ = std::max(clip.durationSeconds, 0.001);
  startPts_ = av_rescale_q(clip.startTime, AV_TIME_BASE_Q, source_->time_base);
  firstFramePts_ = source_->start_time != AV_NOPTS_VALUE ? source_->start_time : startPts_;
  if (job.filterSettings.burnInText && !job.filterSettings.burnInText->empty()) {
    caption_.emplace(*job.filterSettings.burnInText, captionFacts(job.source, job.lut),
                     SourceTimecode(clip.timecode, av_guess_frame_rate(clip.format.get(),
                                                                       const_cast<AVStream*>(source_), nullptr)));
  }

  const AVCodecParameters& p = *source_->codecpar;
  const bool turned = isQuarterTurn(clip.rotation);
  const Size oriented{static_cast<double>(turned ? p.height : p.width),
                      static_cast<double>(turned ? p.width : p.height)};
  const Size target = RenderSize::target(oriented, job.outputSettings.resolution);
  width_ = static_cast<int>(target.width);
  height_ = static_cast<int>(target.height);
  if (RenderSize::factor(oriented, target)) {
    // Fill the even-rounded output exactly; the ratio of the two scales differs from 1 by a
    // pixel's worth at most, which is what the encoder would otherwise have to absorb.
    scale_ = target.height / oriented.height;
    storedWidth_ = turned ? height_ : width_;
    storedHeight_ = turned ? width_ : height_;
  }
  if (auto problem = frameSizeProblem(job.outputSettings.codec, width_, height_,
                                      job.source.filename().string())) {
    throw RenderError::cannotCreateWriterForFrameSize(job.source, *problem);
  }
  openDecoder(clip, job);
  openEncoder(clip, job);
}

void VideoTrack::openDecoder(const SourceClip& clip, const RenderJob& job) {
  const AVCodec* codec = avcodec_find_decoder(source_->codecpar->codec_id);
  if (!codec) throw RenderError::cannotCreateReader(RenderError::noVideoTrack(job.source));
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) throw RenderError::cannotCreateReader(AVERROR(ENOMEM));
  int status = avcodec_parameters_to_context(decoder_.get(), source_->codecpar);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  decoder_->pkt_timebase = source_->time_base;
  decoder_->thread_count = 0;  // one per processor
  decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  status = avcodec_open2(decoder_.get(), codec, nullptr);
  // Opening a codec answers EAGAIN when its threads could not be started: the source is fine.
  if (status == AVERROR(EAGAIN)) throw RenderError::cannotStartThread(EAGAIN);
  if (status < 0) throw RenderError::cannotCreateReader(status);
  (void)clip;
}

void VideoTrack::openEncoder(const SourceClip& clip, const RenderJob& job) {
  const bool hevc = job.outputSettings.codec == OutputCodec::hevc;
  encoding_ = videoEncoding(job.outputSettings.codec);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoding_.encoder);
  if (!codec) throw RenderError::cannotCreateWriter(AVERROR_ENCODER_NOT_FOUND);
  encoder_.reset(avcodec_alloc_context3(codec));
  if (!encoder_) throw RenderError::cannotCreateWriter(AVERROR(ENOMEM));
  AVCodecContext& e = *encoder_;
  e.width = width_;
  e.height = height_;
  e.pix_fmt = encoding_.pixelFormat;
  e.time_base = grid_ ? av_inv_q(grid_->rate) : source_->time_base;
  AVRational rate = grid_ ? grid_->rate
                          : av_guess_frame_rate(clip.format.get(), const_cast<AVStream*>(source_),
                                                nullptr);
  if (rate.num > 0 && rate.den > 0) e.framerate = rate;
  e.sample_aspect_ratio = AVRational{1, 1};
  if (encoding_.usesBitrate) e.bit_rate = job.outputSettings.bitrate;
  e.thread_count = 0;  // the encoder's own choice
  // Tagged with the rule the pixels were written with, also where the source said nothing, so
  // players decode the output as the engine decoded the source (or, after a LUT, as Rec. 709).
  e.color_primaries = colour_.primaries;
  e.color_trc = colour_.transfer;
  e.colorspace = colour_.space;
  e.color_range = colour_.range();
  if (muxer_.needsGlobalHeaders()) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The key-frame distance follows the purpose the settings stand for; scene cuts still start
  // groups of pictures early, and everything else stays at the encoders' defaults.
  const AVRational averageRate = grid_ ? grid_->rate : source_->avg_frame_rate;
  const KeyframeInterval keyframes = keyframeInterval(
      purposeOf(job.outputSettings),
      averageRate.num > 0 && averageRate.den > 0 ? averageRate : rate);
  AVDictionary* options = nullptr;
  if (hevc) {
    const std::string params = "log-level=error:keyint=" + std::to_string(keyframes.maximum) +
                               ":min-keyint=" + std::to_string(keyframes.minimum);
    av_dict_set(&options, "x265-params", params.c_str(), 0);
  } else {
    // Intra-frame codecs make every frame a key frame whatever these say.
    e.gop_size = keyframes.maximum;
    e.keyint_min = keyframes.minimum;
  }
  if (encoding_.profile) av_dict_set(&options, "profile", encoding_.profile, 0);
  int status = avcodec_open2(encoder_.get(), codec, &options);
  av_dict_free(&options);
  if (status == AVERROR(EAGAIN)) throw RenderError::cannotStartThread(EAGAIN);
  if (status < 0) throw RenderError::cannotCreateWriter(status);

  stream_ = muxer_.addStream();
  status = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
  if (status < 0) throw RenderError::cannotCreateWriter(status);
  if (encoding_.codecTag) stream_->codecpar->codec_tag = encoding_.codecTag;
  stream_->time_base = encoder_->time_base;
  stream_->avg_frame_rate = encoder_->framerate;
}

bool VideoTrack::appendNextSample() {
  for (;;) {
    int status = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (status == 0) {
      encode(*decoded_);
      av_frame_unref(decoded_.get());
      return true;
    }
    if (status == AVERROR_EOF) return false;
    if (status != AVERROR(EAGAIN)) throw RenderError::writerFailed(status);
    if (draining_) return false;
    std::optional<PacketPtr> packet = packets_.pop(stop_);
    if (!packet) {
      if (stop_.stop_requested()) throw RenderError::cancelled();
      draining_ = true;
      status = avcodec_send_packet(decoder_.get(), nullptr);
    } else {
      status = avcodec_send_packet(decoder_.get(), packet->get());
    }
    if (status < 0 && status != AVERROR_EOF) throw RenderError::writerFailed(status);
  }
}

void VideoTrack::encode(const AVFrame& decoded) {
  std::int64_t pts = decoded.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) {
    pts = lastPts_ == AV_NOPTS_VALUE ? startPts_ : lastPts_ + startPts_ + std::max<std::int64_t>(1, decoded.pkt_duration);
  }
  // The source frame's own time names its timecode, before any adjustment for the encoder.
  const double sourceSeconds = static_cast<double>(pts - firstFramePts_) * av_q2d(source_->time_base);
  pts -= startPts_;
  // The encoder needs strictly increasing times; a repeated time is moved by one tick.
  if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
  lastPts_ = pts;

  if (!grid_) {
    FramePtr out = graded(decoded, sourceSeconds);
    out->pts = pts;
    sendToEncoder(out.get());
    return;
  }
  // Each grid frame shows the source frame nearest its time: the held one up to halfway to
  // this one.
  const double seconds = static_cast<double>(pts) * av_q2d(source_->time_base);
  if (held_) sendHeldFrameUntil((heldSeconds_ + seconds) / 2);
  held_.reset(av_frame_clone(&decoded));
  if (!held_) throw RenderError::writerFailed(AVERROR(ENOMEM));
  heldSeconds_ = seconds;
  heldSourceSeconds_ = sourceSeconds;
  const AVRational nominal = source_->avg_frame_rate;
  const double ownSeconds =
      decoded.pkt_duration > 0
          ? static_cast<double>(decoded.pkt_duration) * av_q2d(source_->time_base)
      : nominal.num > 0 && nominal.den > 0 ? av_q2d(av_inv_q(nominal))
                                           : 0.0;
  heldEndSeconds_ = seconds + ownSeconds;
}

FramePtr VideoTrack::graded(const AVFrame& decoded, double sourceSeconds) {
  // A smaller output is graded at its own size: scaled first, while still YCbCr at the
  // source's depth, so levels, LUT, dither and overlays work on the pixels that are written.
  // The dither's noise then keeps its strength (a scaler would average most of it away) and
  // a caption of fixed pixel size is drawn at the share of the frame it always had. The
  // scaled frame may share the decoded frame's chroma; it goes with this call, so the decoder
  // gets its buffers back before the next frame.
  FramePtr sized;
  if (scale_) {
    sized = shrinker_.sizedTo(decoded, storedWidth_, storedHeight_);
    if (!sized) throw RenderError::writerFailed(AVERROR(ENOMEM));
  }
  image::Image frame = picture_.image(sized ? *sized : decoded);
  if (frame.isEmpty()) throw RenderError::writerFailed(AVERROR(ENOMEM));
  frame = caption_ ? chain_.apply(frame, caption_->at(sourceSeconds), scale_.value_or(1.0))
                   : chain_.apply(frame);
  const image::Rect extent = frame.extent();
  // The top-left of the picture; unscaled odd sizes lose their last row and column.
  const image::Rect region{std::round(extent.x), std::round(extent.maxY()) - height_,
                           static_cast<double>(width_), static_cast<double>(height_)};

  FramePtr out = makeFrame();
  if (!out) throw RenderError::writerFailed(AVERROR(ENOMEM));
  out->format = encoding_.pixelFormat;
  out->width = width_;
  out->height = height_;
  int status = av_frame_get_buffer(out.get(), 0);
  if (status < 0) throw RenderError::writerFailed(status);
  image::MutablePlanarFrameView view;
  for (int p = 0; p < 3; ++p) {
    view.planes[p] = out->data[p];
    view.strides[p] = out->linesize[p];
  }
  view.width = width_;
  view.height = height_;
  view.format.matrix = colour_.matrix;
  view.format.fullRange = colour_.fullRange;
  view.format.bitDepth = encoding_.bitDepth;
  view.format.chromaShiftX = 1;
  view.format.chromaShiftY = encoding_.chromaShiftY;
  if (!context_->renderPlanar(frame, region, view)) throw RenderError::writerFailed();
  out->color_primaries = encoder_->color_primaries;
  out->color_trc = encoder_->color_trc;
  out->colorspace = encoder_->colorspace;
  out->color_range = encoder_->color_range;
  return out;
}

void VideoTrack::sendHeldFrameUntil(double untilSeconds) {
  const double frameSeconds = av_q2d(av_inv_q(grid_->rate));
  FramePtr out;
  while ((!grid_->exact || nextGridFrame_ < grid_->frames) &&
         static_cast<double>(nextGridFrame_) * frameSeconds < untilSeconds) {
    if (!out) out = graded(*held_, heldSourceSeconds_);
    // The encoder keeps its own reference to the pictures; the frame can go again.
    out->pts = nextGridFrame_++;
    sendToEncoder(out.get());
  }
}

double VideoTrack::renderedSeconds() const {
  if (lastPts_ == AV_NOPTS_VALUE) return 0;
  const double lastSource = static_cast<double>(lastPts_) * av_q2d(source_->time_base);
  // On a grid the output ends with its last grid frame: too few of them cut the picture short
  // however far the source's frames went, and the last source frame repeated to the grid's end
  // does not stand in for pictures the source never gave.
  if (grid_) return std::min(lastSource, static_cast<double>(nextGridFrame_) / av_q2d(grid_->rate));
  return lastSource;
}

void VideoTrack::sendToEncoder(const AVFrame* frame) {
  if (frame) {
    readFraction_ = static_cast<double>(frame->pts) * av_q2d(encoder_->time_base) / durationSeconds_;
    reportProgress();
    if (posterSeconds_) keepForPoster(*frame);
  }
  muxer_.encode(encoder_.get(), stream_, frame, [this](std::int64_t pts) {
    writtenFraction_ = std::max(
        writtenFraction_, static_cast<double>(pts) * av_q2d(encoder_->time_base) / durationSeconds_);
    reportProgress();
  });
}

void VideoTrack::reportProgress() {
  // Half for the frames read, half for what the encoder has given back: a 4K encoder holds
  // dozens of frames in its look-ahead and takes many seconds to drain them at the end, and a
  // figure taken at the input alone would stand still at 99 % all that time.
  const double fraction = std::min(1.0, 0.5 * (readFraction_ + writtenFraction_));
  if (!progress_ || fraction <= reportedFraction_) return;
  reportedFraction_ = fraction;
  progress_(fraction);
}

void VideoTrack::keepForPoster(const AVFrame& sent) {
  // Counted from the output's first picture, as the poster of a finished file is.
  if (posterPts_ == AV_NOPTS_VALUE) {
    const std::int64_t after = std::llround(std::max(0.0, *posterSeconds_) * AV_TIME_BASE);
    posterPts_ = sent.pts + av_rescale_q(after, AV_TIME_BASE_Q, encoder_->time_base);
  }
  if (poster_ && sent.pts > posterPts_) return;
  if (!poster_) poster_ = makeFrame();
  if (poster_) av_frame_unref(poster_.get());
  if (!poster_ || av_frame_ref(poster_.get(), &sent) < 0) {
    // Without it the page decodes the finished file, as for a preview made earlier.
    poster_.reset();
    posterSeconds_.reset();
  }
}

void VideoTrack::markAsFinished() {
  if (grid_ && held_) {
    // The last source frame fills the grid to its end: the grid's own for an exact one, else
    // the later of the stated length and where that frame's time ends.
    const double frameSeconds = av_q2d(av_inv_q(grid_->rate));
    sendHeldFrameUntil(grid_->exact
                           ? std::numeric_limits<double>::infinity()
                           : std::max(static_cast<double>(grid_->frames) * frameSeconds - 1e-9,
                                      heldEndSeconds_ - 1e-9));
  }
  sendToEncoder(nullptr);
}

}  // namespace tonaldock::media
