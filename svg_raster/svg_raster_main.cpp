// Draws one SVG for the core, in a process of its own: an SVG can ask for more memory and time
// than any watermark is worth (deep filter chains, enormous canvases), and a drawing in
// progress cannot be stopped from outside except by ending its process.
//
//   tonal-dock-svg-raster LONGEST_SIDE < picture.svg > pixels
//
// Writes "WIDTH HEIGHT\n" and then the picture as 8-bit RGBA rows from the top, its longer
// side LONGEST_SIDE pixels. Exit status 1 when it is no SVG that can be drawn, 3 when the
// drawing needs more memory than a picture may take; no text on any stream.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr std::size_t kLargestSvg = std::size_t{16} << 20;
constexpr rlim_t kMemory = rlim_t{1} << 30;
constexpr rlim_t kProcessorSeconds = 20;

void limit(int resource, rlim_t most) {
  rlimit current{};
  if (::getrlimit(resource, &current) != 0) return;
  if (current.rlim_max != RLIM_INFINITY && current.rlim_max < most) most = current.rlim_max;
  if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur < most) return;
  current.rlim_cur = most;
  ::setrlimit(resource, &current);
}

bool readAll(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > kLargestSvg) return false;
  }
}

constexpr int kNotDrawable = 1;
constexpr int kOutOfMemory = 3;

// The drawing of `svg` `width` or `height` pixels large (0: from the other side), or null with
// `failure` set to the exit status.
AVFrame* draw(const std::string& svg, int width, int height, int& failure) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SVG);
  if (!codec) return nullptr;
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVDictionary* options = nullptr;
  if (width > 0) av_dict_set_int(&options, "width", width, 0);
  if (height > 0) av_dict_set_int(&options, "height", height, 0);
  av_dict_set_int(&options, "keep_ar", 1, 0);
  int status = decoder && packet && frame ? avcodec_open2(decoder, codec, &options) : AVERROR(ENOMEM);
  av_dict_free(&options);
  if (status >= 0) status = av_new_packet(packet, static_cast<int>(svg.size()));
  if (status >= 0) {
    std::copy(svg.begin(), svg.end(), packet->data);
    status = avcodec_send_packet(decoder, packet);
  }
  if (status >= 0) status = avcodec_receive_frame(decoder, frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  if (status >= 0 && frame->width > 0 && frame->height > 0) return frame;
  failure = status == AVERROR(ENOMEM) ? kOutOfMemory : kNotDrawable;
  av_frame_free(&frame);
  return nullptr;
}

bool writeAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes, size);
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_QUIET);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers reserve terabytes of address space for themselves before main.
  limit(RLIMIT_AS, kMemory);
#endif
  limit(RLIMIT_CPU, kProcessorSeconds);
  limit(RLIMIT_CORE, 0);
  const int longest = argc == 2 ? std::atoi(argv[1]) : 0;
  if (longest < 1 || longest > 16384) return kNotDrawable;
  std::string svg;
  if (!readAll(STDIN_FILENO, svg) || svg.empty()) return kNotDrawable;

  // A thumbnail first, for the proportions: a tall picture is drawn by its height.
  int failure = 0;
  AVFrame* probe = draw(svg, 32, 0, failure);
  if (!probe) return failure;
  const bool tall = probe->height > probe->width;
  av_frame_free(&probe);
  AVFrame* frame = tall ? draw(svg, 0, longest, failure) : draw(svg, longest, 0, failure);
  if (!frame) return failure;
  if (frame->width > longest || frame->height > longest) return kNotDrawable;

  const int w = frame->width, h = frame->height;
  SwsContext* scaler = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!scaler) return 1;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {w * 4, 0, 0, 0};
  const bool converted = sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides) == h;
  sws_freeContext(scaler);
  av_frame_free(&frame);
  if (!converted) return 1;
  const std::string header = std::to_string(w) + ' ' + std::to_string(h) + '\n';
  return writeAll(header.data(), header.size()) && writeAll(rgba.data(), rgba.size()) ? 0 : 1;
}
