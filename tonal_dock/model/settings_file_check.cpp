#include "tonal_dock/model/settings_file_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tonaldock::model {

namespace {

// Nothing but text: tabs and line breaks are the only control characters an INI file holds.
bool isPlainText(const QByteArray& bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
      return false;
    }
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  return !decoder.hasError();
}

// The keys of the top level (QSettings' "General" group) with the text after "=" as written.
// Lines QSettings skips without keeping them make the file not fully read.
bool readTopLevel(const QByteArray& bytes, std::map<QString, QString>& values) {
  bool everyLineKept = true;
  bool topLevel = true;
  for (const QByteArray& rawLine : bytes.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      topLevel = line == QLatin1String("[General]");
      continue;
    }
    const auto equals = line.indexOf(u'=');
    if (equals < 0) {
      everyLineKept = false;
      continue;
    }
    if (topLevel) values[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
  }
  return everyLineKept;
}

}  // namespace

SettingsFileCheck::SettingsFileCheck(const QSettings& settings) : fileName_(settings.fileName()) {
  QFile file(fileName_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    fullyRead_ = false;
    return;
  }
  const QByteArray bytes = file.readAll();
  std::map<QString, QString> written;
  // Every line is read whatever else is wrong with the file: stray bytes elsewhere must not
  // cost a value its raw text.
  const bool everyLineKept = readTopLevel(bytes, written);
  fullyRead_ = isPlainText(bytes) && everyLineKept && settings.status() == QSettings::NoError;
  for (const auto& [key, text] : written) {
    // A file QSettings gave up on (stray bytes before a key, say) returns no keys at all.
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QString) continue;
    fullyRead_ = false;
    // "@ByteArray(…)" still reads as its text.
    if (value.typeId() == QMetaType::QByteArray) continue;
    rawValues_[key] = text;
  }
  for (const QString& key : settings.allKeys()) {
    if (settings.value(key).typeId() != QMetaType::QString) fullyRead_ = false;
  }
}

std::optional<QString> SettingsFileCheck::rawValue(const QString& key) const {
  if (const auto it = rawValues_.find(key); it != rawValues_.end()) return it->second;
  return std::nullopt;
}

std::optional<QString> SettingsFileCheck::keepCopy() const {
  QFile original(fileName_);
  if (!original.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = original.readAll();
  const QFileInfo info(fileName_);
  const QString prefix = info.fileName() + QStringLiteral(".unlesbar-");
  const QDir folder = info.dir();
  for (const QString& name : folder.entryList({prefix + u'*'}, QDir::Files)) {
    QFile copy(folder.filePath(name));
    if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes) return copy.fileName();
  }
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString path = folder.filePath(prefix + stamp);
    if (attempt > 0) path += u'-' + QString::number(attempt);
    // QFile::copy never replaces an existing file.
    if (QFile::copy(fileName_, path)) return path;
  }
  return std::nullopt;
}

}  // namespace tonaldock::model
