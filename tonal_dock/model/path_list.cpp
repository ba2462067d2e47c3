#include "tonal_dock/model/path_list.h"

#include <QStringList>

namespace tonaldock::model {

QString encodePathList(const std::vector<std::filesystem::path>& paths) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(paths.size()));
  for (const auto& path : paths) texts << toQString(path);
  return texts.join(QChar(u'\n'));
}

std::vector<std::filesystem::path> decodePathList(const QString& text) {
  std::vector<std::filesystem::path> paths;
  const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  for (const QString& piece : text.split(QChar(u'\n'), Qt::SkipEmptyParts)) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece[begin])) ++begin;
    while (end > begin && isBlank(piece[end - 1])) --end;
    if (begin == end) continue;
    paths.push_back(toPath(piece.mid(begin, end - begin)));
  }
  return paths;
}

std::filesystem::path standardized(const std::filesystem::path& path) {
  auto normal = path.lexically_normal();
  // "/a/b/" and "/a/b" name one folder; keep the root itself.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

std::filesystem::path toPath(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                             static_cast<std::size_t>(utf8.size())));
}

QString toQString(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                           static_cast<qsizetype>(utf8.size()));
}

}  // namespace tonaldock::model
