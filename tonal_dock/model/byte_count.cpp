#include "tonal_dock/model/byte_count.h"

#include <QLocale>

namespace tonaldock::model {

QString formatByteCount(qint64 bytes) {
  const QLocale german(QLocale::German);
  const qint64 magnitude = bytes < 0 ? -bytes : bytes;
  int decimals = 0;
  if (magnitude >= 1'000'000'000) {
    decimals = 2;
  } else if (magnitude >= 1'000'000) {
    decimals = 1;
  }
  QString text = german.formattedDataSize(bytes, decimals, QLocale::DataSizeSIFormat);
  if (decimals == 0) return text;
  // "1,20 GB" → "1,2 GB", "12,00 TB" → "12 TB".
  const QString point = german.decimalPoint();
  const qsizetype space = text.indexOf(u' ');
  const qsizetype pointAt = text.lastIndexOf(point, space);
  if (space < 0 || pointAt < 0) return text;
  qsizetype end = space;
  while (end > pointAt + 1 && text[end - 1] == u'0') --end;
  if (end == pointAt + 1) end = pointAt;
  return text.left(end) + text.mid(space);
}

}  // namespace tonaldock::model
