#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tonaldock {

// Why a render failed. One type for the whole engine: the case, its payload and the German
// message built in one place (message()).
//
// The error a reader/writer case carries is either an FFmpeg status code (AVERROR values,
// errno codes as AVERROR(e)) or another RenderError.
class RenderError : public std::exception {
 public:
  enum class Kind {
    noVideoTrack,           // payload: source
    cannotCreateReader,     // payload: the cause
    cannotCreateWriter,     // payload: the cause
    writerFailed,           // payload: optional cause
    audioTrackNotWritable,  // payload: source
    cancelled,              // no payload
  };

  static RenderError noVideoTrack(std::filesystem::path source);
  static RenderError cannotCreateReader(int ffmpegStatus);
  static RenderError cannotCreateReader(const RenderError& cause);
  static RenderError cannotCreateWriter(int ffmpegStatus);
  static RenderError cannotCreateWriter(const RenderError& cause);
  static RenderError writerFailed();
  static RenderError writerFailed(int ffmpegStatus);
  static RenderError writerFailed(const RenderError& cause);
  static RenderError audioTrackNotWritable(std::filesystem::path source);
  static RenderError cancelled();
  // The destination is the source clip itself (same file, perhaps under another name).
  static RenderError cannotCreateWriterOverSource(std::filesystem::path source);
  // Something appeared at the destination during the render and may not be replaced.
  static RenderError cannotCreateWriterOverExisting(std::filesystem::path destination);
  // A folder on the way to the destination is no longer an ordinary folder below the
  // destination root (swapped for a link, say): nothing is written there.
  static RenderError cannotCreateWriterOutsideRoot(std::filesystem::path destination);
  // The pictures ended at `renderedSeconds` although the source was found to last
  // `expectedSeconds`: it is cut short, or shrank while it was read.
  static RenderError cannotCreateReaderEndedEarly(std::filesystem::path source,
                                                  double renderedSeconds, double expectedSeconds);
  // The source (after following links) is a pipe, device, socket or folder: reading it could
  // block for ever or never end, so it is refused before it is opened.
  static RenderError cannotCreateReaderFromNonFile(std::filesystem::path source,
                                                   std::filesystem::file_type type);
  // Sound track `track` (from 1) of `source` cannot be decoded. An editing proxy without it
  // would not relink, so it is not left out.
  static RenderError cannotReadAudioTrack(std::filesystem::path source, int track);
  // The codec cannot take the output's picture size; `reason` is the German sentence that
  // says so (see frameSizeProblem).
  static RenderError cannotCreateWriterForFrameSize(std::filesystem::path source,
                                                    std::string reason);
  // A stage of the render found no thread to run on (see ThreadStartError); `errnoValue` is
  // the thread library's answer.
  static RenderError cannotStartThread(int errnoValue);

  Kind kind() const { return kind_; }
  const std::filesystem::path& source() const { return source_; }
  // The FFmpeg status the error carries, if it carries one.
  std::optional<int> causeStatus() const { return causeStatus_; }
  // The engine's own error the error carries, if it carries one.
  const RenderError* causeError() const { return causeError_.get(); }
  bool hasCause() const { return causeStatus_ || causeError_; }
  // What the source was instead of a file, for a reader refused before opening.
  std::optional<std::filesystem::file_type> nonFileType() const { return nonFileType_; }
  // The sound track (from 1) that could not be read, for a reader refused for it.
  std::optional<int> audioTrack() const { return audioTrack_; }

  // The German message the user sees.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const RenderError& other) const;

 private:
  explicit RenderError(Kind kind) : kind_(kind) {}
  void buildMessage();

  Kind kind_;
  std::filesystem::path source_;
  std::optional<int> causeStatus_;
  std::shared_ptr<const RenderError> causeError_;
  bool overSource_ = false;
  bool overExisting_ = false;
  bool outsideRoot_ = false;
  std::optional<std::pair<double, double>> endedEarly_;  // rendered, expected seconds
  std::optional<std::filesystem::file_type> nonFileType_;
  std::optional<int> audioTrack_;
  std::optional<int> threadStartErrno_;
  std::string frameSizeReason_;
  std::string message_;
};

// FFmpeg's status as one German sentence: its own codes here, the system's error numbers
// through describeSystemError(); never FFmpeg's English text.
std::string describeFFmpegStatus(int status);

// What a source is that is not a file, as the end of a German sentence ("keine Datei, sondern
// eine Pipe"), for "<name> ist …" and "Es ist …".
std::string describeNonFile(std::filesystem::file_type type);

}  // namespace tonaldock
