#pragma once

#include <QString>

namespace tonaldock::model {

// A byte count as file managers show it, in decimal units and the German style: no decimals
// up to kilobytes, one for megabytes, two from gigabytes on, trailing zeros dropped
// ("350 kB", "1,5 MB", "1,2 GB", "1,23 GB").
QString formatByteCount(qint64 bytes);

}  // namespace tonaldock::model
