// How responsive the real main window stays: the longest gap between two turns of its event
// loop while it scans a folder of 200 clips, while it indexes a LUT folder tree of 40,000
// files and parses a 64³ LUT of 16 MB, and while it renders a batch of 4, and the time from
// building the window to its first painted frame.
//
// A 1 ms timer records its own lateness; any work that holds the main thread shows up as a
// gap. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   main_window_bench [CLIPS=200] [BATCH=4]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "TonalDockCore/transcode/media_log.h"
#include "bench/event_loop_stalls.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace fs = std::filesystem;
using tonaldock::bench::runUntil;
using tonaldock::bench::StallMeter;
using tonaldock::model::AppModel;
using tonaldock::ui::MainWindow;

namespace {

void makeClip(const fs::path& path, const std::string& size, double seconds) {
  const std::string command = "ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i "
                              "testsrc2=size=" + size + ":rate=25:duration=" +
                              std::to_string(seconds) +
                              " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                              " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
                              "-shortest '" + path.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg fehlgeschlagen: %s\n", command.c_str());
    std::exit(1);
  }
}

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Paint events reaching any widget of the window.
class FirstPaint : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int clipCount = argc > 1 ? std::atoi(argv[1]) : 200;
  const int batchCount = argc > 2 ? std::atoi(argv[2]) : 4;
  QTemporaryDir work;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path() + "/settings");
  QApplication::setOrganizationName(QStringLiteral("TonalDockBench"));
  tonaldock::ui::installSymbolTheme();
  tonaldock::silenceMediaLog();

  // Start-up: from building the model and the window to the first painted frame.
  FirstPaint firstPaint;
  app.installEventFilter(&firstPaint);
  QElapsedTimer startup;
  startup.start();
  AppModel model;
  MainWindow window(&model);
  window.show();
  runUntil([&] { return firstPaint.painted; }, 10000);
  const double startupMs = static_cast<double>(startup.nsecsElapsed()) / 1e6;
  app.removeEventFilter(&firstPaint);
  std::printf("Start bis zum ersten gemalten Bild: %.1f ms (Ziel < 500 ms)\n", startupMs);

  const fs::path root = work.path().toStdString();
  const fs::path many = root / "viele";
  const fs::path batch = root / "stapel";
  const fs::path dest = root / "ziel";
  fs::create_directories(many);
  fs::create_directories(batch);
  fs::create_directories(dest);
  makeClip(many / "clip_0000.mov", "320x180", 1);
  for (int i = 1; i < clipCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip_%04d.mov", i);
    fs::copy_file(many / "clip_0000.mov", many / name);
  }
  makeClip(batch / "b_0.mov", "1280x720", 4);
  for (int i = 1; i < batchCount; ++i) {
    fs::copy_file(batch / "b_0.mov", batch / ("b_" + std::to_string(i) + ".mov"));
  }

  StallMeter meter;
  meter.start();
  QElapsedTimer scan;
  scan.start();
  model.openSourceFolder(many);
  runUntil([&] { return !model.isScanning(); }, 120000);
  const double scanMs = static_cast<double>(scan.elapsed());
  settle(500);  // the list, the selection's preview and the status bar catch up
  meter.stop();
  std::printf("Durchsuchen von %d Clips (%.0f ms): längste Pause %.1f ms, 99 %% unter %.1f ms, "
              "%zu Takte (Ziel < 50 ms)\n",
              clipCount, scanMs, meter.longest(), meter.percentile(0.99), meter.ticks());

  // LUTs: a LUT folder that is really a big tree with a few LUTs in it (someone registered
  // their home folder), then the largest table there is.
  const fs::path lutTree = root / "luts";
  for (int folder = 0; folder < 400; ++folder) {
    const fs::path sub = lutTree / ("ordner_" + std::to_string(folder)) / "tief";
    fs::create_directories(sub);
    for (int i = 0; i < 100; ++i) std::ofstream(sub / ("datei_" + std::to_string(i) + ".txt"));
    if (folder % 20 == 0) std::ofstream(sub / ("look_" + std::to_string(folder) + ".cube"));
  }
  {
    std::ofstream big(lutTree / "gross.cube");
    big << "LUT_3D_SIZE 64\n";
    for (int i = 0; i < 64 * 64 * 64; ++i) {
      big << "0.12345678901234567 0.12345678901234567 0.12345678901234567\n";
    }
  }
  settle(300);
  meter.start();
  QElapsedTimer lutWork;
  lutWork.start();
  model.setLutFolderPaths(QString::fromStdString(lutTree.string()));
  model.reloadLUTLibrary();
  runUntil([&] { return !model.lutEntries().empty(); }, 120000);
  const double indexMs = static_cast<double>(lutWork.elapsed());
  settle(500);
  meter.stop();
  std::printf("LUT-Ordner mit %zu LUTs einlesen (%.0f ms): längste Pause %.1f ms, 99 %% unter "
              "%.1f ms, %zu Takte (Ziel < 50 ms)\n",
              model.lutEntries().size(), indexMs, meter.longest(), meter.percentile(0.99),
              meter.ticks());
  meter.start();
  lutWork.restart();
  for (const auto& entry : model.lutEntries()) {
    if (entry.url.filename() == "gross.cube") model.setSelectedLUT(entry);
  }
  runUntil([&] { return model.loadedLUT() != nullptr || model.lutError(); }, 120000);
  const double lutMs = static_cast<double>(lutWork.elapsed());
  settle(500);
  meter.stop();
  std::printf("64³-LUT von 16 MB laden (%.0f ms): längste Pause %.1f ms, 99 %% unter %.1f ms, "
              "%zu Takte (Ziel < 50 ms)\n",
              lutMs, meter.longest(), meter.percentile(0.99), meter.ticks());
  model.setSelectedLUT(std::nullopt);

  model.openSourceFolder(batch);
  runUntil([&] { return !model.isScanning(); }, 60000);
  model.setDestinationFolder(dest);
  settle(300);
  meter.start();
  QElapsedTimer render;
  render.start();
  model.startRender();
  runUntil([&] { return !model.isRunning(); }, 600000);
  const double renderMs = static_cast<double>(render.elapsed());
  settle(1200);  // the summary card's entrance and reveal
  meter.stop();
  std::printf("Stapel von %d Clips (%.0f ms): längste Pause %.1f ms, 99 %% unter %.1f ms, "
              "%zu Takte (Ziel < 50 ms)\n",
              batchCount, renderMs, meter.longest(), meter.percentile(0.99), meter.ticks());
  return 0;
}
