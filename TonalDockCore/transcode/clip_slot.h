#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>

#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/frame_picture.h"
#include "TonalDockCore/transcode/frame_shrinker.h"
#include "TonalDockCore/transcode/key_frame_index.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "TonalDockCore/transcode/source_clip.h"

namespace tonaldock::media {

// The frame length assumed for a clip that states no frame rate.
inline constexpr double kUnknownFrameSeconds = 1.0 / 25;

struct DecodedFrame {
  FramePtr frame;
  double time = 0;  // seconds from the clip's start
};

// A small picture kept for a moving position.
struct QuickPicture {
  FramePtr frame;  // fitted into the size it was asked for
  double time = 0;
  std::size_t bytes = 0;
  int maximumSide = 0;
};

// One clip of the preview's cache: its opened file, decoder and decoding position.
struct ClipSlot {
  // Set once by forget(); every blocking FFmpeg call and every loop step of this slot checks it.
  std::atomic<bool> stopped{false};
  // Whether the decoder is open, readable without `use` (for closing idle clips).
  std::atomic<bool> isOpen{false};

  // Serialises requests for this clip; everything below is guarded by it.
  std::mutex use;
  std::optional<SourceClip> clip;
  CodecContextPtr decoder;
  std::optional<FramePicture> picture;
  KeyFrameIndex keyFrames;
  FrameShrinker shrinker;
  FrameShrinker quickShrinker{SWS_AREA};
  PacketPtr packet;
  double startSeconds = 0;  // the clip's start on the stream's clock
  double frameSeconds = kUnknownFrameSeconds;

  // The last two frames received from the decoder, in presentation order; no other frame lies
  // between them. Before `before` exists, no frame lies between `knownFrom` and `current`.
  std::optional<DecodedFrame> before, current;
  double knownFrom = std::numeric_limits<double>::infinity();
  bool draining = false;  // the end of the file was reached and the decoder is being emptied
  bool atEnd = false;     // the decoder gave its last frame: `current` is the clip's last
  // The key frame the decoder was last sought to while no frame has come out since (-1: none).
  int soughtKey = -1;
  bool awaitingFirst = false;
  // The latest presentation time among packets sent with frames left undecoded: frames up to
  // here may be missing from what the decoder gives.
  double skippedUpTo = -std::numeric_limits<double>::infinity();

  // Measured costs, for telling whether the exact frame will be slow.
  double keyFrameMs = 0;  // from a seek to the first frame
  double frameMs = 0;     // between two frames while decoding on

  std::deque<QuickPicture> quickPictures;  // most recently used first
  std::size_t quickBytes = 0;

  PreviewStatistics statistics;

  AVIOInterruptCB interrupt();

  // Opens the clip and its decoder when the slot has none. Throws RenderError.
  void open(const std::filesystem::path& url, int decoderThreads);
  void close();
  // Forgets the decoding position: the next request seeks.
  void resetPosition();

  // The rate the clip's frames are counted at and the time of its first frame, for the
  // caption's timecode.
  AVRational frameRate() const;
  double firstFrameSeconds() const;

  double secondsOf(std::int64_t timestamp) const;
  std::int64_t timestampOf(double seconds) const;

  // The picture kept nearest `seconds` within `reach`, or nullptr.
  const QuickPicture* quickPictureNear(double seconds, double reach, int maximumSide);
  const QuickPicture* keepQuickPicture(FramePtr frame, double time, int maximumSide);

  // Bytes of the pictures the slot keeps (not the decoder's own).
  std::size_t cachedBytes() const;
};

}  // namespace tonaldock::media
