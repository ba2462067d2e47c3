#include "TonalDockCore/system_error_text.h"

#include <cerrno>
#include <utility>

#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

// The errors people meet with files, folders and disks; the rest get a number to quote.
constexpr std::pair<int, const char*> kTexts[] = {
    {ENOENT, "Datei oder Ordner nicht gefunden."},
    {EACCES, "Keine Berechtigung für den Zugriff."},
    {EPERM, "Keine Berechtigung für den Zugriff."},
    {ENOSPC, "Auf dem Datenträger ist kein Platz mehr frei."},
    {EDQUOT, "Das Speicherkontingent auf dem Datenträger ist erschöpft."},
    {ENOTDIR, "Ein Teil des Pfades ist kein Ordner."},
    {EISDIR, "Das ist ein Ordner, keine Datei."},
    {ENAMETOOLONG, "Der Dateiname ist zu lang."},
    {EINVAL, "Ungültiger Wert oder ungültige Angabe."},
    {EIO, "Ein- oder Ausgabefehler beim Zugriff auf den Datenträger."},
    {EROFS, "Der Datenträger ist schreibgeschützt."},
    {EEXIST, "Die Datei gibt es bereits."},
    {ELOOP, "Zu viele symbolische Verknüpfungen im Pfad."},
    {EMFILE, "Zu viele offene Dateien."},
    {ENFILE, "Zu viele offene Dateien im System."},
    {ENOMEM, "Nicht genügend Arbeitsspeicher."},
    {EFBIG, "Die Datei ist zu groß."},
    {EBUSY, "Die Datei oder das Gerät ist belegt."},
    {ETXTBSY, "Die Datei ist belegt."},
    {EXDEV, "Verschieben zwischen verschiedenen Datenträgern ist nicht möglich."},
    {ENXIO, "Das Gerät oder die Adresse gibt es nicht."},
    {ENODEV, "Das Gerät gibt es nicht."},
    {ESTALE, "Die Netzwerkfreigabe ist nicht mehr erreichbar."},
    {ETIMEDOUT, "Zeitüberschreitung."},
    {ECONNREFUSED, "Die Verbindung wurde abgelehnt."},
    {EAGAIN, "Die Quelle ist gerade nicht bereit."},
    {EPIPE, "Die Gegenseite hat die Verbindung geschlossen."},
    {ENOTEMPTY, "Der Ordner ist nicht leer."},
    {EOVERFLOW, "Die Datei ist für diesen Zugriff zu groß."},
};

}  // namespace

std::string describeSystemError(int errnoValue) {
  for (const auto& [value, text] : kTexts) {
    if (value == errnoValue) return localized(text);
  }
  return fillIn(localized("Systemfehler Nummer %1."), {std::to_string(errnoValue)});
}

std::string describeThreadStartError(int errnoValue) {
  const std::string first = localized("Das System startet keinen weiteren Thread.");
  // The thread library's answer when the count of threads or the memory for a stack runs out.
  if (errnoValue == EAGAIN || errnoValue == ENOMEM) {
    return first + " " +
           localized("Es laufen schon zu viele, oder der Arbeitsspeicher reicht nicht.");
  }
  return first + " " + describeSystemError(errnoValue);
}

}  // namespace tonaldock
