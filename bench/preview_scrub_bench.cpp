// How scrubbing a 4K clip feels in the real main window: the position slider is moved every
// 16 ms across the clip for about three seconds, as a hand drags it. Measured are the longest
// time the main thread is held during the drag and until the picture settles (a 1 ms timer
// records its own lateness), and the time from the last move until the picture of the final
// position has been painted.
//
// The clip (3840×2160, 10 s, HEVC) is made once and kept in the system's temporary folder.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
// KEYINT makes a clip with a key frame every KEYINT frames instead of the encoder's default
// (x265 ultrafast puts a single key frame into these ten seconds); the renderer decodes from
// the key frame before the wanted time, so this decides how long the final picture takes.
//
//   preview_scrub_bench [RUNS=3] [KEYINT]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "TonalDockCore/transcode/media_log.h"
#include "bench/event_loop_stalls.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/comparison_view.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/position_row.h"
#include "tonal_dock/preview/preview_pane.h"

namespace fs = std::filesystem;
using tonaldock::bench::runUntil;
using tonaldock::bench::StallMeter;
using tonaldock::model::AppModel;
using tonaldock::ui::MainWindow;

namespace {

constexpr double kClipSeconds = 10;
constexpr int kMoveIntervalMs = 16;
constexpr int kDragMs = 3000;

fs::path clipFolder() { return fs::temp_directory_path() / "tonaldock-scrub-bench"; }

fs::path makeClip(int keyint) {
  const std::string name = keyint > 0 ? "scrub_4k_keyint" + std::to_string(keyint) : "scrub_4k";
  const fs::path clip = clipFolder() / (name + ".mov");
  if (fs::exists(clip)) return clip;
  fs::create_directories(clipFolder());
  const fs::path partial = clipFolder() / "making.mov";
  const std::string command =
      "ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i testsrc2=size=3840x2160:"
      "rate=25:duration=" + std::to_string(kClipSeconds) +
      " -c:v libx265 -preset ultrafast -x265-params log-level=error" +
      (keyint > 0 ? ":keyint=" + std::to_string(keyint) + ":min-keyint=" + std::to_string(keyint)
                  : std::string()) +
      " -tag:v hvc1 "
      "-pix_fmt yuv420p '" + partial.string() + "'";
  std::printf("Erzeuge 4K-HEVC-Clip (einmalig) …\n");
  std::fflush(stdout);
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg fehlgeschlagen: %s\n", command.c_str());
    std::exit(1);
  }
  fs::rename(partial, clip);
  return clip;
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int keyint = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  QTemporaryDir work;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path() + "/settings");
  QApplication::setOrganizationName(QStringLiteral("TonalDockBench"));
  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();

  const fs::path clip = makeClip(keyint);
  const fs::path folder = fs::path(work.path().toStdString()) / "clips";
  fs::create_directories(folder);
  fs::copy_file(clip, folder / clip.filename());

  AppModel model;
  MainWindow window(&model);
  window.resize(MainWindow::kDefaultSize);
  window.show();
  // A 4K camera original is no proxy: the scan must list every clip.
  auto scanner = model.scannerSettings();
  scanner.proxiesOnly = false;
  model.setScannerSettings(scanner);
  QElapsedTimer first;
  first.start();
  model.openSourceFolder(folder);
  if (!runUntil([&] { return !model.isScanning() && model.preview() && !model.isPreviewing(); },
                120000)) {
    std::fprintf(stderr, "Kein erstes Bild (%zu Clips, gewählt: %d, Fehler: %s).\n",
                 model.files().size(), model.selectedFile().has_value(),
                 model.previewError().value_or(QString()).toStdString().c_str());
    return 1;
  }
  std::printf("Erstes Bild nach %lld ms\n", static_cast<long long>(first.elapsed()));
  auto* pane = window.detailColumn()->previewPane();
  QSlider* slider = pane->positionRow()->slider();
  QWidget* picture = pane->pictureArea()->comparisonView();
  PaintCounter painted;
  picture->installEventFilter(&painted);
  // The paints counted when the last picture arrived; a later one has shown it.
  int paintsAtPreview = 0;
  // When, after the last move, the render started and its picture arrived.
  QElapsedTimer settle;
  double renderStartedMs = -1;
  double pictureArrivedMs = -1;
  QObject::connect(&model, &AppModel::previewChanged, [&] {
    paintsAtPreview = painted.paints;
    if (settle.isValid()) pictureArrivedMs = static_cast<double>(settle.nsecsElapsed()) / 1e6;
  });
  QObject::connect(&model, &AppModel::isPreviewingChanged, [&] {
    if (settle.isValid() && model.isPreviewing() && renderStartedMs < 0) {
      renderStartedMs = static_cast<double>(settle.nsecsElapsed()) / 1e6;
    }
  });

  StallMeter meter;
  for (int run = 0; run < runs; ++run) {
    // Each run drags the other way, so that no run starts where the previous one ended.
    const bool forward = run % 2 == 0;
    const double from = forward ? 0.3 : kClipSeconds - 0.7;
    const double to = forward ? kClipSeconds - 0.7 - 0.37 * run : 0.3 + 0.41 * run;
    const int steps = kDragMs / kMoveIntervalMs;
    meter.start();
    slider->setSliderDown(true);
    QElapsedTimer drag;
    drag.start();
    int step = 0;
    QTimer mover;
    mover.setTimerType(Qt::PreciseTimer);
    mover.setInterval(kMoveIntervalMs);
    QObject::connect(&mover, &QTimer::timeout, [&] {
      ++step;
      const double t = from + (to - from) * std::min(1.0, static_cast<double>(step) / steps);
      slider->setSliderPosition(
          static_cast<int>(std::lround(t * tonaldock::ui::PositionRow::kStepsPerSecond)));
      if (step >= steps) mover.stop();
    });
    mover.start();
    runUntil([&] { return !mover.isActive(); }, kDragMs * 4);
    slider->setSliderDown(false);
    const double dragMs = static_cast<double>(drag.elapsed());
    const double dragStall = meter.longest();

    // From the last move until the final position's picture has been painted.
    renderStartedMs = -1;
    pictureArrivedMs = -1;
    settle.start();
    const double wanted = static_cast<double>(slider->value()) /
                          tonaldock::ui::PositionRow::kStepsPerSecond;
    const bool shown = runUntil(
        [&] {
          const auto& preview = model.preview();
          return preview && std::abs(preview->time - wanted) <= 0.25 &&
                 painted.paints > paintsAtPreview;
        },
        30000);
    const double settleMs = static_cast<double>(settle.nsecsElapsed()) / 1e6;
    runUntil([] { return false; }, 300);
    meter.stop();
    std::printf(
        "Lauf %d: %d Schritte in %.0f ms (%.2f s → %.2f s); längste Pause beim Ziehen %.1f ms, "
        "insgesamt %.1f ms (Ziel ≤ 50 ms); Bild der Endposition nach %.0f ms%s (Ziel ≤ 200 ms; "
        "Rendern begann nach %.0f ms, Bild kam nach %.0f ms)\n",
        run + 1, steps, dragMs, from, to, dragStall, meter.longest(), settleMs,
        shown ? "" : " (nicht erschienen)", renderStartedMs, pictureArrivedMs);
    std::fflush(stdout);
  }
  return 0;
}
