#include "TonalDockCore/transcode/media_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {

void silenceMediaLog() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace tonaldock
