#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock::media {

// The writer: one MP4 or QuickTime file, written on a thread of its own. Pumps append encoded
// packets to a short queue; a pump is "ready" while the queue has room, so encoding runs ahead
// of the disk by a few packets at most.
class Muxer {
 public:
  // Nothing is opened yet. `interrupt` is consulted by every blocking write.
  Muxer(std::filesystem::path file, OutputContainer container, bool optimizeForNetwork,
        AVIOInterruptCB interrupt);
  ~Muxer();  // abandons the file when finish() did not complete
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  AVFormatContext* context() { return context_; }
  bool needsGlobalHeaders() const;
  // Throws RenderError::cannotCreateWriter when FFmpeg cannot make a stream.
  AVStream* addStream();

  // Opens the file, writes the header and starts the writer thread. Throws
  // RenderError::cannotCreateWriter, or RenderError::cannotStartThread when no thread is left.
  void start();

  // Called (on the writer thread) whenever the queue has shrunk or the writer has failed.
  void setReadinessListener(std::function<void()> listener);
  bool isReady();
  // Queues one packet whose timestamps are in its stream's time base (read after start()).
  // Throws RenderError::writerFailed when writing has failed.
  void append(PacketPtr packet);

  // Feeds `frame` (null to drain) to `encoder` and queues every packet it gives back for
  // `stream`, telling `written` each packet's time in the encoder's time base. Throws
  // RenderError::writerFailed.
  void encode(AVCodecContext* encoder, const AVStream* stream, const AVFrame* frame,
              const std::function<void(std::int64_t)>& written = {});

  // Writes what is queued and the index, and closes the file. Throws RenderError::writerFailed.
  void finish();

 private:
  void writeLoop();
  // Ends the writer thread, after writing what is queued when `drain`.
  void stopWriting(bool drain);

  static constexpr std::size_t kReadyBelow = 32;

  std::filesystem::path file_;
  bool optimizeForNetwork_;
  AVFormatContext* context_ = nullptr;

  std::mutex lock_;
  std::condition_variable queueChanged_;
  std::deque<PacketPtr> queue_;
  bool closing_ = false;
  std::optional<int> failure_;
  std::shared_ptr<const std::function<void()>> readinessListener_;
  std::thread writer_;
};

}  // namespace tonaldock::media
