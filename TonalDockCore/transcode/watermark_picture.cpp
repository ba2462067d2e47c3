#include "TonalDockCore/transcode/watermark_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <string>
#include <tuple>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/local_file.h"
#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock::media {

namespace {

constexpr int kSvgWidth = 2048;
constexpr int kLargestSide = 16384;
constexpr std::size_t kCachedPictures = 4;

struct FileStamp {
  std::filesystem::path path;
  off_t size = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class PictureCache {
 public:
  std::shared_ptr<const image::FloatRGBAImage> get(const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, picture] : entries_) {
      if (key == stamp) return picture;
    }
    return nullptr;
  }
  void put(const FileStamp& stamp, std::shared_ptr<const image::FloatRGBAImage> picture) {
    std::lock_guard lock(mutex_);
    entries_.emplace_front(stamp, std::move(picture));
    if (entries_.size() > kCachedPictures) entries_.pop_back();
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<FileStamp, std::shared_ptr<const image::FloatRGBAImage>>> entries_;
};

PictureCache& cache() {
  static PictureCache instance;
  return instance;
}

// The decoded picture, or the FFmpeg status that stopped it.
std::shared_ptr<const image::FloatRGBAImage> decode(const std::filesystem::path& path) {
  // A name such as "http:x.png" stays a local file.
  AVFormatContext* raw = nullptr;
  int status = openLocalInput(&raw, path);
  if (status < 0) {
    if (status == AVERROR_INVALIDDATA) throw WatermarkError::notAnImage(path);
    throw WatermarkError::unreadable(path, describeFFmpegStatus(status));
  }
  InputFormatPtr format(raw);
  status = avformat_find_stream_info(raw, nullptr);
  if (status < 0) throw WatermarkError::notAnImage(path);
  const AVStream* stream = nullptr;
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      stream = raw->streams[i];
      break;
    }
  }
  const AVCodecID id = stream ? stream->codecpar->codec_id : AV_CODEC_ID_NONE;
  if (id != AV_CODEC_ID_PNG && id != AV_CODEC_ID_SVG) throw WatermarkError::notAnImage(path);
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR_DECODER_NOT_FOUND));
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR(ENOMEM)));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  AVDictionary* decoderOptions = nullptr;
  if (id == AV_CODEC_ID_SVG) {
    av_dict_set_int(&decoderOptions, "width", kSvgWidth, 0);
    av_dict_set_int(&decoderOptions, "keep_ar", 1, 0);
  }
  status = avcodec_open2(decoder.get(), codec, &decoderOptions);
  av_dict_free(&decoderOptions);
  if (status < 0) throw WatermarkError::unreadable(path, describeFFmpegStatus(status));

  PacketPtr packet = makePacket();
  FramePtr frame = makeFrame();
  if (!packet || !frame) throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR(ENOMEM)));
  bool decoded = false;
  while (!decoded) {
    status = av_read_frame(raw, packet.get());
    const bool end = status < 0;
    if (!end && packet->stream_index != stream->index) {
      av_packet_unref(packet.get());
      continue;
    }
    status = avcodec_send_packet(decoder.get(), end ? nullptr : packet.get());
    av_packet_unref(packet.get());
    if (status < 0 && status != AVERROR_EOF) throw WatermarkError::notAnImage(path);
    status = avcodec_receive_frame(decoder.get(), frame.get());
    if (status == 0) decoded = true;
    else if (status != AVERROR(EAGAIN) || end) throw WatermarkError::notAnImage(path);
  }
  const int width = frame->width, height = frame->height;
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
    throw WatermarkError::notAnImage(path);
  }

  SwsPtr scaler(sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
                               height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
  if (!scaler) throw WatermarkError::notAnImage(path);
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) != height) {
    throw WatermarkError::notAnImage(path);
  }

  auto picture = std::make_shared<image::FloatRGBAImage>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const float alpha = rgba[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) picture->pixels[i + c] = rgba[i + c] / 255.0f * alpha;
    picture->pixels[i + 3] = alpha;
  }
  return picture;
}

}  // namespace

std::shared_ptr<const image::FloatRGBAImage> loadWatermarkPicture(
    const std::filesystem::path& path) {
  if (path.empty()) throw WatermarkError::noImage();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR(errno)));
  }
  // A pipe or device would block the load: only regular files are opened.
  if (!S_ISREG(info.st_mode)) throw WatermarkError::notAnImage(path);
  const FileStamp stamp{path, info.st_size,
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                            info.st_mtim.tv_nsec};
  if (auto known = cache().get(stamp)) return known;
  auto picture = decode(path);
  cache().put(stamp, picture);
  return picture;
}

std::shared_ptr<const image::FloatRGBAImage> watermarkPictureFor(const FilterSettings& settings) {
  if (!settings.watermark || settings.watermark->kind != WatermarkKind::image) return nullptr;
  return loadWatermarkPicture(settings.watermark->content);
}

}  // namespace tonaldock::media
