// The render of one clip, stage by stage:
//   demuxer thread   reads packets into one short queue per track
//   video pump       decode → upright image → filter chain → Lanczos → YCbCr → encoder
//   audio pumps      one per sound track: copy AAC packets, or decode → resample → encoder
//                    (always the latter for the PCM of ProRes and DNxHR proxies)
//   writer thread    interleaves the encoded packets into the temporary file
// The pumps finish through their PumpState; the first failure stops all other stages.
//
// An editing proxy made from a camera's proxy stands in for the camera's original: its sound,
// start timecode and frame grid come from the original (read by a second demuxer), only the
// picture from the small file. A client preview under a frame-rate limit keeps every n-th
// frame on the same kind of grid.

#include "TonalDockCore/transcode/render_engine.h"

#include <filesystem>
#include <thread>
#include <vector>

#include "TonalDockCore/batch/camera_proxies.h"
#include "TonalDockCore/thread_start.h"
#include "TonalDockCore/transcode/audio_pump.h"
#include "TonalDockCore/transcode/demuxer.h"
#include "TonalDockCore/transcode/frame_rate_limit.h"
#include "TonalDockCore/transcode/muxer.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/poster_frame.h"
#include "TonalDockCore/transcode/sample_pump.h"
#include "TonalDockCore/transcode/source_clip.h"
#include "TonalDockCore/transcode/temp_output.h"
#include "TonalDockCore/transcode/video_pump.h"

namespace tonaldock {

namespace {

// Enough for the decoder's frame threads to stay busy; a few megabytes of compressed data at
// most.
constexpr std::size_t kVideoPacketQueue = 24;
constexpr std::size_t kAudioPacketQueue = 96;

// How much shorter than the source a render may come out before it counts as cut short: a
// frame's length, an audio track that runs on past the picture, rounding in the container's
// figures. A share of the duration would let a long clip lose minutes unnoticed.
constexpr double kShortfallTolerance = 1.0;  // seconds

// The picture's length as the source states it: the video track's own, else the file's.
double statedVideoSeconds(const media::SourceClip& clip) {
  const AVStream* video = clip.video;
  if (video->duration != AV_NOPTS_VALUE && video->duration > 0 && video->time_base.den > 0) {
    return static_cast<double>(video->duration) * av_q2d(video->time_base);
  }
  return clip.durationSeconds;
}

// How long one picture lasts, by the track's average rate: the last picture starts that much
// before the end (two seconds in a time-lapse at half a frame per second).
double frameSeconds(const media::SourceClip& clip) {
  const AVRational rate = clip.video->avg_frame_rate;
  return rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 0.0;
}

int interruptRequested(void* opaque) {
  return static_cast<const std::stop_token*>(opaque)->stop_requested() ? 1 : 0;
}

}  // namespace

RenderEngine::RenderEngine(std::shared_ptr<image::RenderContext> context)
    : context_(std::move(context)) {}

void RenderEngine::render(const RenderJob& job, std::function<void(double)> progress,
                          std::stop_token stop) const {
  // One stop for every stage of this render: the caller's request or the first failure.
  std::stop_source group;
  std::stop_callback forwardCancel(stop, [&group] { group.request_stop(); });
  const std::stop_token groupToken = group.get_token();
  const AVIOInterruptCB interrupt{&interruptRequested, const_cast<std::stop_token*>(&groupToken)};

  // A stop request interrupts FFmpeg's blocking calls, which then fail with their own error;
  // the caller asked for a cancellation, not for that error.
  auto whenCancelled = [&stop](const RenderError& error) {
    return stop.stop_requested() ? RenderError::cancelled() : error;
  };

  // Editors compare every sound track with the original's before they attach a proxy;
  // browsers play one stereo track.
  const bool editingProxy = purposeOf(job.outputSettings) == OutputPurpose::editingProxy;
  std::optional<media::SourceClip> clip;
  std::optional<media::SourceClip> original;
  try {
    clip.emplace(media::SourceClip::open(job.source, interrupt));
    if (editingProxy) {
      if (auto path = cameraOriginal(job.source)) {
        original.emplace(media::SourceClip::open(*path, interrupt));
      }
    }
  } catch (const RenderError& error) {
    throw whenCancelled(error);
  }
  const media::SourceClip& sound = original ? *original : *clip;
  std::vector<AVStream*> soundTracks = sound.audioTracks;
  if (!editingProxy && soundTracks.size() > 1) soundTracks.resize(1);
  std::optional<media::VideoTrack::FrameGrid> grid;
  if (original && original->frameRate.num > 0 && original->frameCount > 0) {
    grid = media::VideoTrack::FrameGrid{original->frameRate, original->frameCount};
  } else if (auto reduced = media::reducedFrameRate(job.outputSettings, clip->frameRate,
                                                    clip->frameCount, statedVideoSeconds(*clip))) {
    grid = media::VideoTrack::FrameGrid{reduced->rate, reduced->frames, /*exact=*/false};
  }

  // An output named like its source (a proxy written into the source folder, say) would
  // replace the only copy of the clip once it is renamed into place.
  std::error_code sameFileError;
  if (std::filesystem::equivalent(job.source, job.destination, sameFileError)) {
    throw RenderError::cannotCreateWriterOverSource(job.source);
  }

  // A source that shrank after it was listed (a recording still being copied back, a
  // transport stream cut off) would render "finished" with half its frames.
  if (job.listedDuration - clip->durationSeconds > kShortfallTolerance) {
    throw RenderError::cannotCreateReaderEndedEarly(job.source, clip->durationSeconds,
                                                    job.listedDuration);
  }

  // Editors that read ProRes and DNxHR on Linux import no AAC beside them.
  const media::SoundLayout soundLayout =
      !editingProxy                               ? media::SoundLayout::stereo
      : isIntraFrame(job.outputSettings.codec) ? media::SoundLayout::asSourcePCM
                                                  : media::SoundLayout::asSource;

  // Declared before the writer, so the file is closed before it is removed.
  media::TemporaryOutput output(job.destination, job.replaceExisting, job.destinationRoot);
  std::optional<media::Muxer> muxer;
  media::PacketQueue videoPackets(kVideoPacketQueue);
  std::vector<std::unique_ptr<media::PacketQueue>> audioPackets;
  std::optional<media::VideoTrack> video;
  std::vector<std::unique_ptr<PumpTrack>> audio;
  std::vector<media::Demuxer::Route> videoRoutes, soundRoutes;
  try {
    muxer.emplace(output.path(), job.outputSettings.container,
                  job.outputSettings.optimizeForNetwork, interrupt);
    video.emplace(*clip, job, context_, *muxer, videoPackets, groupToken, progress, grid);
    videoRoutes.push_back({clip->video, &videoPackets});
    for (AVStream* track : soundTracks) {
      auto packets = std::make_unique<media::PacketQueue>(kAudioPacketQueue);
      auto pumpTrack = media::makeAudioTrack(sound, *track, job, soundLayout, *muxer, *packets,
                                             groupToken);
      if (!pumpTrack) continue;
      (original ? soundRoutes : videoRoutes).push_back({track, packets.get()});
      audio.push_back(std::move(pumpTrack));
      audioPackets.push_back(std::move(packets));
    }
    // Only this one tag is ever written: metadata copied wholesale would carry a source's
    // timecode into MP4 files, whose muxer turns it into a timecode track.
    if (job.outputSettings.writesTimecode() && sound.timecode) {
      av_dict_set(&video->outputStream()->metadata, "timecode", sound.timecode->c_str(), 0);
    }
    muxer->start();
  } catch (const RenderError& error) {
    throw whenCancelled(error);
  }

  SamplePump videoPump("video", *video);
  std::vector<std::unique_ptr<SamplePump>> audioPumps;
  for (auto& track : audio) audioPumps.push_back(std::make_unique<SamplePump>("audio", *track));
  muxer->setReadinessListener([&] {
    videoPump.readinessChanged();
    for (auto& pump : audioPumps) pump->readinessChanged();
  });

  std::vector<std::unique_ptr<media::Demuxer>> demuxers;
  demuxers.push_back(std::make_unique<media::Demuxer>(clip->format.get(), videoRoutes));
  if (!soundRoutes.empty()) {
    demuxers.push_back(
        std::make_unique<media::Demuxer>(original->format.get(), soundRoutes, /*skipOthers=*/true));
  }
  std::optional<RenderError> failure;
  std::vector<std::thread> demuxing;
  for (auto& demuxer : demuxers) {
    try {
      demuxing.push_back(startThread([&, d = demuxer.get()] { d->run(groupToken); }));
    } catch (const ThreadStartError& error) {
      // A reader already running is released from its full queue by the stop.
      failure = RenderError::cannotStartThread(error.errnoValue());
      group.request_stop();
      break;
    }
  }
  std::vector<SamplePump*> pumps{&videoPump};
  for (auto& pump : audioPumps) pumps.push_back(pump.get());
  // A failed pump stops the group, which also releases the readers from full queues; pumps
  // that all end normally have read the queues to their end, so the readers are done too.
  if (!failure) failure = runPumps(pumps, group);
  for (auto& thread : demuxing) thread.join();
  muxer->setReadinessListener(nullptr);

  if (failure) throw *failure;
  for (const auto& demuxer : demuxers) {
    if (demuxer->readError()) throw RenderError::writerFailed(*demuxer->readError());
  }
  // Also shrinking while it is read only shows as an early end of the file.
  if (const double expected = statedVideoSeconds(*clip);
      expected - video->renderedSeconds() > kShortfallTolerance + frameSeconds(*clip)) {
    throw RenderError::cannotCreateReaderEndedEarly(job.source, video->renderedSeconds(), expected);
  }
  try {
    muxer->finish();
    output.commit();
  } catch (const RenderError& error) {
    throw whenCancelled(error);
  }
  if (job.poster) {
    const AVFrame* shown = video->posterFrame();
    job.poster->jpeg = shown ? media::posterJpeg(*shown, job.poster->maximumSide) : std::nullopt;
  }
  if (progress) progress(1.0);
}

}  // namespace tonaldock
