#include "TonalDockCore/transcode/render_error.h"

#include <gtest/gtest.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace tonaldock {
namespace {

TEST(RenderErrorTest, MessagesAreTheGermanSentencesOfEachCase) {
  const std::filesystem::path source = "/clips/Tag 1/A001.mov";
  struct Case {
    RenderError error;
    const char* message;
  };
  const Case cases[] = {
      {RenderError::noVideoTrack(source), "A001.mov enthält keine Videospur."},
      {RenderError::cannotCreateReader(AVERROR(ENOENT)),
       "Quelle konnte nicht gelesen werden: Datei oder Ordner nicht gefunden."},
      {RenderError::cannotCreateReader(RenderError::noVideoTrack(source)),
       "Quelle konnte nicht gelesen werden: A001.mov enthält keine Videospur."},
      {RenderError::cannotCreateWriter(AVERROR(EACCES)),
       "Ziel konnte nicht geschrieben werden: Keine Berechtigung für den Zugriff."},
      {RenderError::cannotCreateWriter(RenderError::cancelled()),
       "Ziel konnte nicht geschrieben werden: Abgebrochen."},
      {RenderError::writerFailed(), "Export fehlgeschlagen: unbekannter Fehler"},
      {RenderError::writerFailed(AVERROR(ENOSPC)),
       "Export fehlgeschlagen: Auf dem Datenträger ist kein Platz mehr frei."},
      {RenderError::writerFailed(AVERROR_INVALIDDATA),
       "Export fehlgeschlagen: Die Datei enthält ungültige Daten."},
      {RenderError::writerFailed(AVERROR(EIO)),
       "Export fehlgeschlagen: Ein- oder Ausgabefehler beim Zugriff auf den Datenträger."},
      {RenderError::audioTrackNotWritable(source),
       "Die Tonspur von A001.mov lässt sich nicht in die Ausgabe schreiben."},
      {RenderError::cancelled(), "Abgebrochen."},
      // The thread library's EAGAIN is no source that is "not ready".
      {RenderError::cannotStartThread(EAGAIN),
       "Export fehlgeschlagen: Das System startet keinen weiteren Thread. Es laufen schon zu "
       "viele, oder der Arbeitsspeicher reicht nicht."},
      {RenderError::cannotStartThread(EPERM),
       "Export fehlgeschlagen: Das System startet keinen weiteren Thread. Keine Berechtigung "
       "für den Zugriff."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_STREQ(c.error.what(), c.message);
  }
}

// The system's and FFmpeg's texts people met in English, and any status no table knows.
TEST(RenderErrorTest, NoStatusReachesUsersInEnglish) {
  struct Case {
    int status;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {AVERROR(ENOTDIR), "Not a directory", "Ein Teil des Pfades ist kein Ordner."},
      {AVERROR(EISDIR), "Is a directory", "Das ist ein Ordner, keine Datei."},
      {AVERROR(ENAMETOOLONG), "File name too long", "Der Dateiname ist zu lang."},
      {AVERROR_EXTERNAL, "Generic error in an external library",
       "Eine eingebundene Programmbibliothek meldet einen Fehler."},
      {AVERROR(EINVAL), "Invalid argument", "Ungültiger Wert oder ungültige Angabe."},
      {AVERROR(EIO), "Input/output error",
       "Ein- oder Ausgabefehler beim Zugriff auf den Datenträger."},
      {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found",
       "Nur Dateien auf diesem Rechner werden geöffnet."},
      {AVERROR(ENOTRECOVERABLE), "State not recoverable", "Systemfehler Nummer 131."},
      {AVERROR_BUG2, "Internal bug, should not have happened",
       "Fehler der Medienbibliothek (Code -541545794)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    const std::string text = describeFFmpegStatus(c.status);
    EXPECT_EQ(text, c.german);
    EXPECT_EQ(RenderError::cannotCreateReader(c.status).message(),
              std::string("Quelle konnte nicht gelesen werden: ") + c.german);
  }
}

TEST(RenderErrorTest, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(RenderError::cannotCreateWriter(RenderError::cancelled()),
            RenderError::cannotCreateWriter(RenderError::cancelled()));
  EXPECT_NE(RenderError::cannotCreateWriter(RenderError::cancelled()),
            RenderError::cannotCreateReader(RenderError::cancelled()));
  EXPECT_NE(RenderError::writerFailed(), RenderError::writerFailed(AVERROR(EIO)));
  EXPECT_NE(RenderError::writerFailed(AVERROR(EIO)), RenderError::writerFailed(AVERROR(ENOSPC)));
  EXPECT_NE(RenderError::noVideoTrack("a.mov"), RenderError::noVideoTrack("b.mov"));
  EXPECT_EQ(RenderError::writerFailed(AVERROR(EIO)).causeStatus(), AVERROR(EIO));
  ASSERT_NE(RenderError::cannotCreateReader(RenderError::cancelled()).causeError(), nullptr);
  EXPECT_EQ(*RenderError::cannotCreateReader(RenderError::cancelled()).causeError(),
            RenderError::cancelled());
}

}  // namespace
}  // namespace tonaldock
