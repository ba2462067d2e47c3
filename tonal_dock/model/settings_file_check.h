#pragma once

#include <map>
#include <optional>

#include <QSettings>
#include <QString>

namespace tonaldock::model {

// What QSettings could not read of the settings file behind `settings`. A hand-edited line
// such as `presets=[{"name":"a"},{"name":"b"}]` comes back as a list of pieces with the quotes
// gone, stray bytes come back as replacement characters, and lines without "=" are dropped
// when the file is next written: without this check all of them were lost without a word.
class SettingsFileCheck {
 public:
  SettingsFileCheck() = default;
  // Reads the file once, raw, and compares it with what `settings` returns for every key.
  explicit SettingsFileCheck(const QSettings& settings);

  // False when some byte, line or value of the file did not come through QSettings as it is.
  bool fullyRead() const { return fullyRead_; }

  // The value of `key` as written in the file, for a key that QSettings does not return as
  // text (a list, an unknown type) or does not return at all (a file it gave up on); nothing
  // for keys it reads as text or that are absent from the file.
  std::optional<QString> rawValue(const QString& key) const;

  // Copies the file beside itself ("<name>.unlesbar-<time>") unless an identical copy is
  // already there. The copy that lies beside it now, if one does.
  std::optional<QString> keepCopy() const;

 private:
  QString fileName_;
  bool fullyRead_ = true;
  std::map<QString, QString> rawValues_;
};

}  // namespace tonaldock::model
