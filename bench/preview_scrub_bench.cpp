// How fast scrubbing finds its picture, against the limit measured beside it in the same run.
//
// The limit: the same clip already open, seek to the key frame before the time, decode with 2
// frame threads and non-reference frames before the time left undecoded (this program's own
// decoder, no picture made). Beside it, for each clip and target (a key frame, the middle of a
// group, the last frame before the next key frame):
//   - the exact frame after the slider stops: the preview renderer's whole call, from a position
//     elsewhere in the clip (target: ≤ 1.1 × limit + 25 ms);
//   - the first picture after the stop: a stand-in or the exact frame, whichever comes first
//     (target: ≤ 1.3 × (key frame alone + 25 ms));
// and once:
//   - how soon a newer request stops a running one, against one frame's decode;
//   - a picture kept in memory asked for again (target: ≤ 16 ms);
//   - a drag of the position slider in the real window across 3 s of the 4K HEVC clip and of
//     the 1080p clip: new pictures per second (targets ≥ 4 and ≥ 10), the longest time the main
//     thread was held (≤ 50 ms), the time to the exact picture after release, peak memory.
//
// Clips (made once with the ffmpeg command line, kept in the system's temporary folder): 4K
// 10-bit HEVC with a key frame every second and every ten seconds, 4K H.264 and 1080p50 H.264
// with one every two seconds, all with B-frames. Medians of RUNS. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.
//
//   preview_scrub_bench [RUNS=3] [CLIP]
// With CLIP (1 to 4, in the order above) only that clip's exact and first pictures are
// measured, for trying a change to one path.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "bench/event_loop_stalls.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/position_row.h"
#include "tonal_dock/preview/preview_pane.h"

namespace fs = std::filesystem;
namespace media = tonaldock::media;
using tonaldock::bench::runUntil;
using tonaldock::bench::StallMeter;
using tonaldock::model::AppModel;
using tonaldock::ui::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

struct ClipRecipe {
  const char* label;
  const char* file;
  const char* size;
  int rate;
  double seconds;
  double keySeconds;  // distance of the key frames
  const char* encoder;
};

const ClipRecipe kClips[] = {
    {"4K HEVC 10 bit, GOP 1 s", "hevc4k_gop1.mov", "3840x2160", 25, 3.2, 1,
     "-c:v libx265 -preset ultrafast -tag:v hvc1 -pix_fmt yuv420p10le "
     "-x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0:bframes=3"},
    {"4K HEVC 10 bit, GOP 10 s", "hevc4k_gop10.mov", "3840x2160", 25, 10.2, 10,
     "-c:v libx265 -preset ultrafast -tag:v hvc1 -pix_fmt yuv420p10le "
     "-x265-params log-level=error:keyint=250:min-keyint=250:scenecut=0:bframes=3"},
    {"4K H.264, GOP 2 s", "h264_4k_gop2.mp4", "3840x2160", 25, 4.2, 2,
     "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 50 -keyint_min 50 -sc_threshold 0"},
    {"1080p50 H.264, GOP 2 s", "h264_1080p50_gop2.mp4", "1920x1080", 50, 4.2, 2,
     "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 100 -keyint_min 100 "
     "-sc_threshold 0"},
};

fs::path clipFolder() { return fs::temp_directory_path() / "tonaldock-scrub-bench-2"; }

fs::path makeClip(const ClipRecipe& recipe) {
  const fs::path clip = clipFolder() / recipe.file;
  if (fs::exists(clip)) return clip;
  fs::create_directories(clipFolder());
  const fs::path partial = clipFolder() / (std::string("making-") + recipe.file);
  // A moving test picture: quick to encode at 4K on a busy machine, so the first run stays
  // within minutes.
  const std::string command =
      "ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i testsrc2=size=" +
      std::string(recipe.size) + ":rate=" + std::to_string(recipe.rate) +
      ":duration=" + std::to_string(recipe.seconds) + " " +
      recipe.encoder + " '" + partial.string() + "'";
  std::printf("Erzeuge %s (einmalig) …\n", recipe.label);
  std::fflush(stdout);
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg fehlgeschlagen: %s\n", command.c_str());
    std::exit(1);
  }
  fs::rename(partial, clip);
  return clip;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The limit: this program's own decoder on the open clip.
class LimitDecoder {
 public:
  explicit LimitDecoder(const fs::path& clip) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0) std::exit(1);
    format_.reset(raw);
    avformat_find_stream_info(raw, nullptr);
    index_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    stream_ = raw->streams[index_];
    start_ = raw->start_time != AV_NOPTS_VALUE ? raw->start_time / double(AV_TIME_BASE) : 0;
    frameSeconds_ = av_q2d(av_inv_q(stream_->avg_frame_rate));
    // The key frames by presentation time, read once.
    while (av_read_frame(raw, packet_.get()) >= 0) {
      if (packet_->stream_index == index_ && (packet_->flags & AV_PKT_FLAG_KEY)) {
        keys_.push_back(packet_->pts);
      }
      av_packet_unref(packet_.get());
    }
    std::sort(keys_.begin(), keys_.end());
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    decoder_.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder_.get(), stream_->codecpar);
    decoder_->pkt_timebase = stream_->time_base;
    decoder_->thread_count = 2;
    decoder_->thread_type = FF_THREAD_FRAME;
    avcodec_open2(decoder_.get(), codec, nullptr);
  }

  double frameSeconds() const { return frameSeconds_; }
  int framesDecoded() const { return framesDecoded_; }

  // Milliseconds to the frame nearest `target` (or only the key frame before it).
  double decode(double target, bool keyFrameOnly) {
    const auto began = Clock::now();
    const std::int64_t wanted = std::llround((target + start_) / av_q2d(stream_->time_base));
    std::int64_t key = keys_.front();
    for (std::int64_t k : keys_) {
      if (k <= wanted + std::llround(frameSeconds_ * 0.5 / av_q2d(stream_->time_base))) key = k;
    }
    av_seek_frame(format_.get(), index_, key, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder_.get());
    framesDecoded_ = 0;
    media::FramePtr frame = media::makeFrame();
    for (;;) {
      int status = avcodec_receive_frame(decoder_.get(), frame.get());
      if (status == 0) {
        ++framesDecoded_;
        const double time = frame->best_effort_timestamp * av_q2d(stream_->time_base) - start_;
        av_frame_unref(frame.get());
        if (keyFrameOnly || time >= target - frameSeconds_ * 0.5) break;
        continue;
      }
      if (status != AVERROR(EAGAIN)) break;
      if (av_read_frame(format_.get(), packet_.get()) < 0) {
        avcodec_send_packet(decoder_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == index_) {
        const double time = packet_->pts * av_q2d(stream_->time_base) - start_;
        decoder_->skip_frame =
            !(packet_->flags & AV_PKT_FLAG_KEY) && time < target - 1.5 * frameSeconds_
                ? AVDISCARD_NONREF
                : AVDISCARD_DEFAULT;
        avcodec_send_packet(decoder_.get(), packet_.get());
      }
      av_packet_unref(packet_.get());
    }
    return msSince(began);
  }

 private:
  media::InputFormatPtr format_;
  media::CodecContextPtr decoder_;
  media::PacketPtr packet_ = media::makePacket();
  AVStream* stream_ = nullptr;
  int index_ = -1;
  double start_ = 0;
  double frameSeconds_ = 0.04;
  int framesDecoded_ = 0;
  std::vector<std::int64_t> keys_;
};

struct Target {
  const char* label;
  double seconds;
};

// The renderer's exact and first picture for each target, against the limit.
void measureExact(const ClipRecipe& recipe, const fs::path& clip, int runs) {
  LimitDecoder limit(clip);
  tonaldock::PreviewRenderer renderer(tonaldock::image::RenderContext::makeUnmanaged());
  // The second key frame where the clip has a group after it, else the first.
  const double key = recipe.keySeconds * 2 <= recipe.seconds ? recipe.keySeconds : 0;
  const double gop = recipe.keySeconds;
  const Target targets[] = {
      {"Schlüsselbild", key},
      {"Mitte der Gruppe", key + gop * 0.5 + 0.02},
      {"letztes vor dem nächsten Schlüsselbild", key + gop - limit.frameSeconds()},
  };
  std::printf("\n%s\n", recipe.label);
  for (const Target& target : targets) {
    const double t = std::min(target.seconds, recipe.seconds - 0.1);
    std::vector<double> limits, keys, exacts, firsts;
    for (int run = 0; run < runs; ++run) {
      limits.push_back(limit.decode(t, false));
      keys.push_back(limit.decode(t, true));
      // From a position in another group, as after a drag.
      renderer.preview(clip, t >= recipe.seconds / 2 ? 0.1 : recipe.seconds - 0.15, std::nullopt,
                       {});
      tonaldock::PreviewProgress progress;
      double first = -1;
      const auto began = Clock::now();
      progress.approximate = [&](const tonaldock::FramePreview&) { first = msSince(began); };
      renderer.preview(clip, t, std::nullopt, {}, progress);
      const double exact = msSince(began);
      exacts.push_back(exact);
      firsts.push_back(first >= 0 ? first : exact);
    }
    const double l = median(limits), k = median(keys), e = median(exacts), f = median(firsts);
    const double exactGoal = 1.1 * l + 25;
    const double firstGoal = 1.3 * (k + 25);
    std::printf(
        "  %-40s %5.2f s: genau %6.0f ms = %.2f × Grenze %6.0f ms (Ziel ≤ %4.0f ms, %s); "
        "erstes Bild %5.0f ms (Schlüsselbild allein %4.0f ms, Ziel ≤ %4.0f ms, %s)\n",
        target.label, t, e, e / l, l, exactGoal, e <= exactGoal ? "erreicht" : "verfehlt", f, k,
        firstGoal, f <= firstGoal ? "erreicht" : "verfehlt");
    std::fflush(stdout);
  }
}

// How soon a stop reaches a long decode, against one frame's decode.
void measureCancellation(const fs::path& clip, double far) {
  LimitDecoder limit(clip);
  const double whole = limit.decode(far, false);
  const double perFrame = whole / std::max(1, limit.framesDecoded());
  tonaldock::PreviewRenderer renderer(tonaldock::image::RenderContext::makeUnmanaged());
  std::vector<double> delays;
  for (int run = 0; run < 3; ++run) {
    renderer.preview(clip, 0.05, std::nullopt, {});
    std::stop_source stop;
    tonaldock::PreviewProgress progress;
    progress.stop = stop.get_token();
    auto running = std::async(std::launch::async, [&] {
      try {
        renderer.preview(clip, far, std::nullopt, {}, progress);
      } catch (const tonaldock::PreviewError&) {
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto asked = Clock::now();
    stop.request_stop();
    running.get();
    delays.push_back(msSince(asked));
  }
  const double d = median(delays);
  std::printf("\nAbbruch einer laufenden Anfrage: nach %.0f ms = %.2f × ein Bild dekodieren "
              "(%.0f ms)\n",
              d, d / perFrame, perFrame);
}

void measureCacheHit(const fs::path& clip) {
  tonaldock::PreviewRenderer renderer(tonaldock::image::RenderContext::makeUnmanaged());
  // The key frame at 1 s is decoded once; the hand then hovers near it.
  renderer.quickPreview(clip, 1.02, std::nullopt, {}, 960);
  std::vector<double> hits;
  for (int run = 0; run < 5; ++run) {
    const auto began = Clock::now();
    renderer.quickPreview(clip, 1.02 + 0.005 * run, std::nullopt, {}, 960);
    hits.push_back(msSince(began));
  }
  const double h = median(hits);
  std::printf("Bild aus dem Speicher beim Ziehen: %.1f ms (Ziel ≤ 16 ms, %s)\n", h,
              h <= 16 ? "erreicht" : "verfehlt");
}

long peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Counts paints of one widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Drags the position slider of the real window every 16 ms across `span` seconds of the clip.
void measureDrag(const ClipRecipe& recipe, const fs::path& clip, double span, double goal) {
  QTemporaryDir work;
  const fs::path folder = fs::path(work.path().toStdString()) / "clips";
  fs::create_directories(folder);
  fs::copy_file(clip, folder / clip.filename());
  const long memoryBefore = peakMegabytes();

  AppModel model;
  MainWindow window(&model);
  window.resize(MainWindow::kDefaultSize);
  window.show();
  auto scanner = model.scannerSettings();
  scanner.proxiesOnly = false;  // a camera original is no proxy
  model.setScannerSettings(scanner);
  model.openSourceFolder(folder);
  if (!runUntil([&] { return !model.isScanning() && model.preview() && !model.isPreviewing(); },
                120000)) {
    std::fprintf(stderr, "Kein erstes Bild für %s.\n", recipe.label);
    return;
  }
  auto* pane = window.detailColumn()->previewPane();
  QSlider* slider = pane->positionRow()->slider();
  int pictures = 0;
  QObject::connect(&model, &AppModel::previewChanged, [&] { ++pictures; });

  constexpr int kMoveMs = 16;
  const double from = 0.1, to = std::min(recipe.seconds - 0.1, from + span);
  const int steps = static_cast<int>(span * 1000 / kMoveMs);
  StallMeter meter;
  meter.start();
  slider->setSliderDown(true);
  pictures = 0;
  QElapsedTimer drag;
  drag.start();
  int step = 0;
  QTimer mover;
  mover.setTimerType(Qt::PreciseTimer);
  mover.setInterval(kMoveMs);
  QObject::connect(&mover, &QTimer::timeout, [&] {
    ++step;
    const double t = from + (to - from) * std::min(1.0, static_cast<double>(step) / steps);
    slider->setSliderPosition(
        static_cast<int>(std::lround(t * tonaldock::ui::PositionRow::kStepsPerSecond)));
    if (step >= steps) mover.stop();
  });
  mover.start();
  runUntil([&] { return !mover.isActive(); }, static_cast<int>(span * 4000));
  const double dragSeconds = static_cast<double>(drag.elapsed()) / 1000;
  const int dragPictures = pictures;
  const double dragStall = meter.longest();
  slider->setSliderDown(false);
  QElapsedTimer settle;
  settle.start();
  const double wanted = model.previewTime();
  const bool shown = runUntil(
      [&] {
        const auto& preview = model.preview();
        return preview && !model.previewIsApproximate() && !model.isPreviewing() &&
               std::abs(preview->time - wanted) <= 0.25;
      },
      60000);
  const double settleMs = static_cast<double>(settle.nsecsElapsed()) / 1e6;
  meter.stop();
  // What the preview keeps in pictures: the renderer's caches, and the picture on screen in
  // the model (the view paints from the same bitmaps).
  std::size_t shownBytes = 0;
  if (const auto& preview = model.preview()) {
    for (const auto* bitmap : {&preview->original, &preview->graded}) {
      shownBytes += bitmap->pixels.size();
    }
  }
  const double cachedMB =
      static_cast<double>(model.previewRenderer()->cachedBytes() + shownBytes) / (1 << 20);
  const double rate = dragPictures / dragSeconds;
  std::printf(
      "Ziehen über %.1f s, %s: %.1f neue Bilder/s (Ziel ≥ %.0f, %s); längste Pause des "
      "Hauptthreads %.1f ms beim Ziehen, %.1f ms insgesamt (Ziel ≤ 50 ms, %s); genaues Bild "
      "%.0f ms nach dem Loslassen%s; Bilder der Vorschau im Speicher %.0f MB (Ziel < 256 MB, "
      "%s); Spitzenspeicher des Prozesses %ld MB (vorher %ld MB)\n",
      to - from, recipe.label, rate, goal, rate >= goal ? "erreicht" : "verfehlt", dragStall,
      meter.longest(), meter.longest() <= 50 ? "erreicht" : "verfehlt", settleMs,
      shown ? "" : " (nicht erschienen)", cachedMB, cachedMB < 256 ? "erreicht" : "verfehlt",
      peakMegabytes(), memoryBefore);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication::setOrganizationName(QStringLiteral("TonalDockBench"));
  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();

  std::vector<fs::path> clips;
  for (const ClipRecipe& recipe : kClips) clips.push_back(makeClip(recipe));

  std::printf("Genaues Bild und erstes Bild nach dem Anhalten (Median aus %d):\n", runs);
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  if (only >= 1 && only <= static_cast<int>(clips.size())) {
    measureExact(kClips[only - 1], clips[only - 1], runs);
    return 0;
  }
  for (std::size_t i = 0; i < clips.size(); ++i) measureExact(kClips[i], clips[i], runs);
  measureCancellation(clips[1], 9.5);
  measureCacheHit(clips[0]);
  std::printf("\n");
  measureDrag(kClips[0], clips[0], 3.0, 4);
  measureDrag(kClips[3], clips[3], 3.0, 10);
  return 0;
}
