#include "TonalDockCore/transcode/watermark_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/system_error_text.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/svg_entities.h"
#include "TonalDockCore/transcode/svg_raster.h"

namespace tonaldock::media {

namespace {

// A watermark is drawn at a share of the frame's width: a picture beyond 64 megapixels gains
// nothing and would take gigabytes to decode, so its header alone decides.
constexpr std::uint64_t kPixelBudget = 64'000'000;
// The compressed image, up to the PNG's end: whatever follows it (a sparse tail, say) is not read.
constexpr std::uint64_t kLargestPng = std::uint64_t{128} << 20;
constexpr std::uintmax_t kLargestSvg = std::uintmax_t{16} << 20;
// Text that entity references of an SVG may write out: a logo needs none.
constexpr std::size_t kSvgEntityBudget = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kSvgTimeLimit{5000};
// SVGs are drawn this large so that shrinking them keeps them sharp; pictures are kept at most
// as large as an Ultra HD frame is wide, the widest they are drawn.
constexpr int kSvgSide = 2048;
constexpr int kKeptSide = 3840;
// Pictures kept for previews, at most this many pixels together.
constexpr std::size_t kCachedPixels = std::size_t{kKeptSide} * kKeptSide;
constexpr std::size_t kCachedRefusals = 8;

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct FileStamp {
  std::filesystem::path path;
  off_t size = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// Pictures, and the refusals of files that will not change their mind: a preview asks again for
// every frame shown, and an SVG stopped after five seconds would stop the preview each time.
class PictureCache {
 public:
  // The picture of `stamp`; throws its refusal when it was refused before.
  std::shared_ptr<const image::FloatRGBAImage> get(const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, picture] : entries_) {
      if (key == stamp) return picture;
    }
    for (const auto& [key, refusal] : refusals_) {
      if (key == stamp) throw refusal;
    }
    return nullptr;
  }
  void refuse(const FileStamp& stamp, const WatermarkError& refusal) {
    // An unreadable file may be readable a moment later.
    if (refusal.kind() == WatermarkError::Kind::unreadable) return;
    std::lock_guard lock(mutex_);
    refusals_.emplace_front(stamp, refusal);
    if (refusals_.size() > kCachedRefusals) refusals_.pop_back();
  }
  void put(const FileStamp& stamp, std::shared_ptr<const image::FloatRGBAImage> picture) {
    std::lock_guard lock(mutex_);
    entries_.emplace_front(stamp, std::move(picture));
    std::size_t pixels = 0;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      pixels += static_cast<std::size_t>(entry->second->width) * entry->second->height;
      if (pixels > kCachedPixels && entry != entries_.begin()) {
        entries_.erase(entry, entries_.end());
        break;
      }
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<FileStamp, std::shared_ptr<const image::FloatRGBAImage>>> entries_;
  std::deque<std::pair<FileStamp, WatermarkError>> refusals_;
};

PictureCache& cache() {
  static PictureCache instance;
  return instance;
}

std::uint32_t bigEndian(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

  // Up to `count` bytes appended to `out`; false when fewer were there.
  bool read(std::string& out, std::size_t count) {
    const std::size_t start = out.size();
    out.resize(start + count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::read(fd_, out.data() + start + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(start + got);
    return got == count;
  }

 private:
  int fd_;
};

// The PNG's chunks from its signature to its end chunk, once its header has shown a size
// within the budget. `bytes` holds the signature already.
void readPngChunks(const std::filesystem::path& path, OpenFile& file, std::string& bytes) {
  for (bool first = true;; first = false) {
    const std::size_t at = bytes.size();
    if (!file.read(bytes, 8)) throw WatermarkError::notAnImage(path);
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    const std::uint32_t length = bigEndian(head);
    const std::string type(bytes, at + 4, 4);
    if (length > 0x7fffffffu || (first && (type != "IHDR" || length != 13))) {
      throw WatermarkError::notAnImage(path);
    }
    if (bytes.size() + length + 4 > kLargestPng) {
      throw WatermarkError::unreadable(
          path, FileReadError::tooLarge(path, bytes.size() + length + 4, kLargestPng).reason());
    }
    if (!file.read(bytes, length + 4)) throw WatermarkError::notAnImage(path);
    if (first) {
      const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + 8);
      const std::uint64_t width = bigEndian(header), height = bigEndian(header + 4);
      if (width == 0 || height == 0) throw WatermarkError::notAnImage(path);
      if (width * height > kPixelBudget) {
        throw WatermarkError::tooLarge(path, static_cast<long long>(width),
                                       static_cast<long long>(height));
      }
    }
    if (type == "IEND") return;
  }
}

FramePtr decodePng(const std::filesystem::path& path, std::string bytes) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (!codec) throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR_DECODER_NOT_FOUND));
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  PacketPtr packet = makePacket();
  FramePtr frame = makeFrame();
  if (!decoder || !packet || !frame || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
    throw WatermarkError::unreadable(path, describeFFmpegStatus(AVERROR(ENOMEM)));
  }
  std::memcpy(packet->data, bytes.data(), bytes.size());
  std::string().swap(bytes);
  int status = avcodec_open2(decoder.get(), codec, nullptr);
  if (status >= 0) status = avcodec_send_packet(decoder.get(), packet.get());
  packet.reset();
  if (status >= 0) status = avcodec_send_packet(decoder.get(), nullptr);
  if (status >= 0 || status == AVERROR_EOF) status = avcodec_receive_frame(decoder.get(), frame.get());
  if (status == AVERROR(ENOMEM)) {
    throw WatermarkError::unreadable(path, describeFFmpegStatus(status));
  }
  if (status < 0 || frame->width < 1 || frame->height < 1) throw WatermarkError::notAnImage(path);
  return frame;
}

// `frame` as 8-bit RGBA with its longer side at most kKeptSide.
image::RGBA8Bitmap keptSize(const std::filesystem::path& path, FramePtr frame) {
  const int w = frame->width, h = frame->height;
  const double shrink = std::min(1.0, static_cast<double>(kKeptSide) / std::max(w, h));
  image::RGBA8Bitmap kept;
  kept.width = std::max(1, static_cast<int>(std::lround(w * shrink)));
  kept.height = std::max(1, static_cast<int>(std::lround(h * shrink)));
  SwsPtr scaler(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), kept.width,
                               kept.height, AV_PIX_FMT_RGBA, shrink < 1 ? SWS_AREA : SWS_POINT,
                               nullptr, nullptr, nullptr));
  if (!scaler) throw WatermarkError::notAnImage(path);
  kept.pixels.resize(static_cast<size_t>(kept.width) * kept.height * 4);
  std::uint8_t* planes[4] = {kept.pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {kept.width * 4, 0, 0, 0};
  if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, planes, strides) != kept.height) {
    throw WatermarkError::notAnImage(path);
  }
  return kept;
}

image::RGBA8Bitmap drawSvg(const std::filesystem::path& path, const std::string& svg) {
  if (!entitiesWithinBudget(svg, kSvgEntityBudget)) {
    throw WatermarkError::tooComplex(
        path, localized("Seine Entitäten ergäben beim Lesen mehr als ein Megabyte Text."));
  }
  SvgRaster drawn = rasteriseSvg(svg, kSvgSide, kSvgTimeLimit);
  switch (drawn.outcome) {
    case SvgRaster::Outcome::drawn:
      return std::move(drawn.picture);
    case SvgRaster::Outcome::notDrawable:
      throw WatermarkError::notAnImage(path);
    case SvgRaster::Outcome::overLimits:
      throw WatermarkError::tooComplex(
          path, localized("Es lässt sich nicht in fünf Sekunden und mit einem Gigabyte Speicher "
                          "zeichnen."));
    case SvgRaster::Outcome::helperMissing:
      break;
  }
  throw WatermarkError::unreadable(
      path, localized("Das Zeichenprogramm für SVG-Bilder (tonal-dock-svg-raster) fehlt neben "
                      "der Programmbibliothek."));
}

// Whether `start` (the file's first bytes) can begin an SVG: markup, after a byte-order mark
// and white space.
bool looksLikeMarkup(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && start[first] == '<';
}

std::shared_ptr<const image::FloatRGBAImage> decode(const std::filesystem::path& path) {
  OpenFile file(path);
  if (file.fd() < 0) throw WatermarkError::unreadable(path, describeSystemError(errno));
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) throw WatermarkError::notAnImage(path);
  std::string bytes;
  file.read(bytes, kPngSignature.size());
  image::RGBA8Bitmap rgba;
  if (bytes.size() == kPngSignature.size() &&
      std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) == 0) {
    readPngChunks(path, file, bytes);
    rgba = keptSize(path, decodePng(path, std::move(bytes)));
  } else {
    file.read(bytes, 256);
    if (!looksLikeMarkup(bytes)) {
      throw WatermarkError::notAnImage(path);
    }
    std::string svg;
    try {
      svg = readRegularFile(path, kLargestSvg);
    } catch (const FileReadError& error) {
      throw WatermarkError::unreadable(path, error.reason());
    }
    if (svg.find("<svg") == std::string::npos) throw WatermarkError::notAnImage(path);
    rgba = drawSvg(path, svg);
  }

  auto picture = std::make_shared<image::FloatRGBAImage>();
  picture->width = rgba.width;
  picture->height = rgba.height;
  picture->pixels.resize(rgba.pixels.size());
  for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
    const float alpha = rgba.pixels[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) picture->pixels[i + c] = rgba.pixels[i + c] / 255.0f * alpha;
    picture->pixels[i + 3] = alpha;
  }
  return picture;
}

}  // namespace

std::shared_ptr<const image::FloatRGBAImage> loadWatermarkPicture(
    const std::filesystem::path& path) {
  if (path.empty()) throw WatermarkError::noImage();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw WatermarkError::unreadable(path, describeSystemError(errno));
  // A pipe or device would block the load: only regular files are opened.
  if (!S_ISREG(info.st_mode)) throw WatermarkError::notAnImage(path);
  const FileStamp stamp{path, info.st_size,
                        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                            info.st_mtim.tv_nsec};
  if (auto known = cache().get(stamp)) return known;
  try {
    auto picture = decode(path);
    cache().put(stamp, picture);
    return picture;
  } catch (const WatermarkError& refusal) {
    cache().refuse(stamp, refusal);
    throw;
  }
}

std::shared_ptr<const image::FloatRGBAImage> watermarkPictureFor(const FilterSettings& settings) {
  if (!settings.watermark || settings.watermark->kind != WatermarkKind::image) return nullptr;
  return loadWatermarkPicture(settings.watermark->content);
}

std::optional<WatermarkError> watermarkProblem(const FilterSettings& settings) {
  try {
    watermarkPictureFor(settings);
  } catch (const WatermarkError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace tonaldock::media
