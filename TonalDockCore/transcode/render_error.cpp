#include "TonalDockCore/transcode/render_error.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

#include "TonalDockCore/localization.h"
#include "TonalDockCore/system_error_text.h"

namespace tonaldock {

namespace {

// "2,9 s": one decimal, German decimal comma.
std::string secondsText(double seconds) {
  // Beyond what lround can hold: a figure from a file, not from a clock.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", seconds);
    return text;
  }
  std::string text = std::to_string(std::lround(seconds * 10));
  if (text.size() < 2) text.insert(0, "0");
  text.insert(text.size() - 1, ",");
  return text + " s";
}

}  // namespace

std::string describeFFmpegStatus(int status) {
  switch (status) {
    case AVERROR_INVALIDDATA:
      return localized("Die Datei enthält ungültige Daten.");
    case AVERROR_EXTERNAL:
      return localized("Eine eingebundene Programmbibliothek meldet einen Fehler.");
    case AVERROR_EOF:
      return localized("Die Datei endet vorzeitig.");
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
      return localized("Dieses Format wird nicht unterstützt.");
    case AVERROR_ENCODER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
      return localized("Dieses Ausgabeformat ist in diesem Programm nicht verfügbar.");
    case AVERROR_PROTOCOL_NOT_FOUND:
      return localized("Nur Dateien auf diesem Rechner werden geöffnet.");
    case AVERROR_PATCHWELCOME:
      return localized("Diese Variante des Formats wird nicht unterstützt.");
    case AVERROR_EXIT:
      return localized("Abgebrochen.");
    default:
      break;
  }
  // FFmpeg passes the system's error numbers through as their negatives.
  if (status < 0 && status > -4096) return describeSystemError(AVUNERROR(status));
  return fillIn(localized("Fehler der Medienbibliothek (Code %1)."), {std::to_string(status)});
}

std::string describeNonFile(std::filesystem::file_type type) {
  using std::filesystem::file_type;
  switch (type) {
    case file_type::fifo:
      return localized("keine Datei, sondern eine Pipe");
    case file_type::block:
    case file_type::character:
      return localized("keine Datei, sondern ein Gerät");
    case file_type::socket:
      return localized("keine Datei, sondern ein Socket");
    case file_type::directory:
      return localized("ein Ordner");
    default:
      return localized("keine gewöhnliche Datei");
  }
}

RenderError RenderError::noVideoTrack(std::filesystem::path source) {
  RenderError e(Kind::noVideoTrack);
  e.source_ = std::move(source);
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateReader(int ffmpegStatus) {
  RenderError e(Kind::cannotCreateReader);
  e.causeStatus_ = ffmpegStatus;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateReader(const RenderError& cause) {
  RenderError e(Kind::cannotCreateReader);
  e.causeError_ = std::make_shared<const RenderError>(cause);
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriter(int ffmpegStatus) {
  RenderError e(Kind::cannotCreateWriter);
  e.causeStatus_ = ffmpegStatus;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriter(const RenderError& cause) {
  RenderError e(Kind::cannotCreateWriter);
  e.causeError_ = std::make_shared<const RenderError>(cause);
  e.buildMessage();
  return e;
}

RenderError RenderError::writerFailed() {
  RenderError e(Kind::writerFailed);
  e.buildMessage();
  return e;
}

RenderError RenderError::writerFailed(int ffmpegStatus) {
  RenderError e(Kind::writerFailed);
  e.causeStatus_ = ffmpegStatus;
  e.buildMessage();
  return e;
}

RenderError RenderError::writerFailed(const RenderError& cause) {
  RenderError e(Kind::writerFailed);
  e.causeError_ = std::make_shared<const RenderError>(cause);
  e.buildMessage();
  return e;
}

RenderError RenderError::audioTrackNotWritable(std::filesystem::path source) {
  RenderError e(Kind::audioTrackNotWritable);
  e.source_ = std::move(source);
  e.buildMessage();
  return e;
}

RenderError RenderError::cancelled() {
  RenderError e(Kind::cancelled);
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriterOverSource(std::filesystem::path source) {
  RenderError e(Kind::cannotCreateWriter);
  e.source_ = std::move(source);
  e.overSource_ = true;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriterOverExisting(std::filesystem::path destination) {
  RenderError e(Kind::cannotCreateWriter);
  e.source_ = std::move(destination);
  e.overExisting_ = true;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriterOutsideRoot(std::filesystem::path destination) {
  RenderError e(Kind::cannotCreateWriter);
  e.source_ = std::move(destination);
  e.outsideRoot_ = true;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateReaderEndedEarly(std::filesystem::path source,
                                                      double renderedSeconds,
                                                      double expectedSeconds) {
  RenderError e(Kind::cannotCreateReader);
  e.source_ = std::move(source);
  e.endedEarly_ = std::pair{renderedSeconds, expectedSeconds};
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateReaderFromNonFile(std::filesystem::path source,
                                                       std::filesystem::file_type type) {
  RenderError e(Kind::cannotCreateReader);
  e.source_ = std::move(source);
  e.nonFileType_ = type;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotReadAudioTrack(std::filesystem::path source, int track) {
  RenderError e(Kind::cannotCreateReader);
  e.source_ = std::move(source);
  e.audioTrack_ = track;
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotCreateWriterForFrameSize(std::filesystem::path source,
                                                        std::string reason) {
  RenderError e(Kind::cannotCreateWriter);
  e.source_ = std::move(source);
  e.frameSizeReason_ = std::move(reason);
  e.buildMessage();
  return e;
}

RenderError RenderError::cannotStartThread(int errnoValue) {
  RenderError e(Kind::writerFailed);
  e.threadStartErrno_ = errnoValue;
  e.buildMessage();
  return e;
}

void RenderError::buildMessage() {
  std::string inner;
  if (threadStartErrno_) {
    inner = describeThreadStartError(*threadStartErrno_);
  } else if (!frameSizeReason_.empty()) {
    inner = frameSizeReason_;
  } else if (audioTrack_) {
    inner = fillIn(localized("Tonspur %1 von %2 lässt sich nicht lesen."),
                   {std::to_string(*audioTrack_), source_.filename().string()});
  } else if (nonFileType_) {
    inner = source_.filename().string() + localized(" ist ") + describeNonFile(*nonFileType_) + ".";
  } else if (overSource_) {
    inner = localized("Die Ausgabe würde die Quelldatei ") + source_.filename().string() +
            localized(" ersetzen.");
  } else if (overExisting_) {
    inner = localized("Während des Renderns ist dort die Datei ") + source_.filename().string() +
            localized(" entstanden; sie wird nicht überschrieben.");
  } else if (outsideRoot_) {
    inner = fillIn(localized("Der Ordner „%1“ ist kein gewöhnlicher Ordner im Zielbereich mehr "
                             "(etwa ein Verweis, der hinausführt); dort wird nichts geschrieben."),
                   {source_.parent_path().string()});
  } else if (endedEarly_) {
    inner = source_.filename().string() + localized(" endet nach ") +
            secondsText(endedEarly_->first) + localized(" statt nach ") +
            secondsText(endedEarly_->second) +
            localized(" – die Datei ist unvollständig oder wurde beim Lesen gekürzt.");
  } else if (causeError_) {
    inner = causeError_->message();
  } else if (causeStatus_) {
    inner = describeFFmpegStatus(*causeStatus_);
  }
  const std::string name = source_.filename().string();
  switch (kind_) {
    case Kind::noVideoTrack:
      message_ = name + localized(" enthält keine Videospur.");
      break;
    case Kind::cannotCreateReader:
      message_ = localized("Quelle konnte nicht gelesen werden: ") + inner;
      break;
    case Kind::cannotCreateWriter:
      message_ = localized("Ziel konnte nicht geschrieben werden: ") + inner;
      break;
    case Kind::writerFailed:
      message_ = localized("Export fehlgeschlagen: ") +
                 (hasCause() || threadStartErrno_ ? inner : localized("unbekannter Fehler"));
      break;
    case Kind::audioTrackNotWritable:
      message_ = localized("Die Tonspur von ") + name +
                 localized(" lässt sich nicht in die Ausgabe schreiben.");
      break;
    case Kind::cancelled:
      message_ = localized("Abgebrochen.");
      break;
  }
}

bool RenderError::operator==(const RenderError& other) const {
  if (kind_ != other.kind_ || source_ != other.source_ || causeStatus_ != other.causeStatus_ ||
      overSource_ != other.overSource_ || overExisting_ != other.overExisting_ ||
      outsideRoot_ != other.outsideRoot_ ||
      endedEarly_ != other.endedEarly_ || nonFileType_ != other.nonFileType_ ||
      audioTrack_ != other.audioTrack_ || threadStartErrno_ != other.threadStartErrno_ ||
      frameSizeReason_ != other.frameSizeReason_) {
    return false;
  }
  if (!causeError_ || !other.causeError_) return !causeError_ && !other.causeError_;
  return *causeError_ == *other.causeError_;
}

}  // namespace tonaldock
