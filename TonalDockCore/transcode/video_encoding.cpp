#include "TonalDockCore/transcode/video_encoding.h"

extern "C" {
#include <libavutil/macros.h>
}

namespace tonaldock::media {

VideoEncoding videoEncoding(OutputCodec codec) {
  // ProRes 422 and DNxHR HQX are 10-bit 4:2:2 formats: the graded floats are written at that
  // depth, so a 10-bit source keeps its precision; LB and SQ store 8 bits.
  constexpr std::uint32_t kDnxhrTag = MKTAG('A', 'V', 'd', 'h');
  switch (codec) {
    case OutputCodec::h264:
      return {"libx264", "high", AV_PIX_FMT_YUV420P, 8, 1, 0, true};
    case OutputCodec::hevc:
      // "hvc1" is the tag browsers and QuickTime expect for HEVC in MP4 and MOV.
      return {"libx265", nullptr, AV_PIX_FMT_YUV420P, 8, 1, MKTAG('h', 'v', 'c', '1'), true};
    case OutputCodec::proresProxy:
      return {"prores_ks", "proxy", AV_PIX_FMT_YUV422P10LE, 10, 0, MKTAG('a', 'p', 'c', 'o'),
              false};
    case OutputCodec::proresLT:
      return {"prores_ks", "lt", AV_PIX_FMT_YUV422P10LE, 10, 0, MKTAG('a', 'p', 'c', 's'), false};
    case OutputCodec::proresHQ:
      return {"prores_ks", "hq", AV_PIX_FMT_YUV422P10LE, 10, 0, MKTAG('a', 'p', 'c', 'h'), false};
    case OutputCodec::dnxhrLB:
      return {"dnxhd", "dnxhr_lb", AV_PIX_FMT_YUV422P, 8, 0, kDnxhrTag, false};
    case OutputCodec::dnxhrSQ:
      return {"dnxhd", "dnxhr_sq", AV_PIX_FMT_YUV422P, 8, 0, kDnxhrTag, false};
    case OutputCodec::dnxhrHQX:
      return {"dnxhd", "dnxhr_hqx", AV_PIX_FMT_YUV422P10LE, 10, 0, kDnxhrTag, false};
  }
  return videoEncoding(OutputCodec::h264);
}

}  // namespace tonaldock::media
