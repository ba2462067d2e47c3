#include "TonalDockCore/batch/media_scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <map>
#include <thread>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "TonalDockCore/batch/video_bit_depth.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/text_case.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock {

namespace fs = std::filesystem;

namespace {

bool isVideoName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return MediaScanner::videoExtensions().count(lowercased(name.substr(dot + 1))) > 0;
}

// Depth first, each folder's items in name order, every item before its contents; hidden
// names skipped. Links to folders are not entered, so a link loop cannot trap the walk.
void collect(const fs::path& folder, bool recursive, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::directory_entry> items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().native().starts_with('.')) continue;
    items.push_back(*it);
  }
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });
  for (const auto& item : items) {
    if (isVideoName(item.path().filename().native())) out.push_back(item.path());
    if (!recursive) continue;
    std::error_code typeError;
    if (item.symlink_status(typeError).type() == fs::file_type::directory && !typeError) {
      collect(item.path(), recursive, out);
    }
  }
}

MediaFile unavailableRecord(const fs::path& url, std::string reason) {
  return MediaFile(url, 0, 0, std::nullopt, 0, false, std::nullopt, std::move(reason));
}

std::string cannotRead() { return localized("Die Datei konnte nicht gelesen werden."); }

std::string openFailure(int error) {
  if (error == AVERROR(ENOENT)) return localized("Die Datei wurde nicht gefunden.");
  if (error == AVERROR(EACCES) || error == AVERROR(EPERM)) {
    return localized("Keine Berechtigung, die Datei zu lesen.");
  }
  if (error == AVERROR_INVALIDDATA) {
    return localized("Das Dateiformat wird nicht erkannt oder die Datei ist beschädigt.");
  }
  return cannotRead();
}

// The first real video stream; a cover picture is not one.
AVStream* firstVideoStream(AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* s = format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return s;
    }
  }
  return nullptr;
}

const int32_t* displayMatrix(const AVStream* stream) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
  const AVPacketSideData* sd =
      av_packet_side_data_get(stream->codecpar->coded_side_data,
                              stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (sd && sd->size >= 9 * sizeof(int32_t)) return reinterpret_cast<const int32_t*>(sd->data);
#else
  size_t size = 0;
  const uint8_t* data =
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data && size >= 9 * sizeof(int32_t)) return reinterpret_cast<const int32_t*>(data);
#endif
  return nullptr;
}

// The stored size turned by the track's display matrix: the bounding box of the transformed
// picture, so a clip recorded on its side reports its upright size.
std::pair<int, int> displayedSize(const AVStream* stream) {
  const double w = stream->codecpar->width, h = stream->codecpar->height;
  const int32_t* m = displayMatrix(stream);
  if (!m) return {static_cast<int>(w), static_cast<int>(h)};
  // 16.16 fixed point; x' = a·x + c·y, y' = b·x + d·y.
  const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
  const double width = std::fabs(a) * w + std::fabs(c) * h;
  const double height = std::fabs(b) * w + std::fabs(d) * h;
  auto truncated = [](double v) {
    return std::isfinite(v) && v < 1e9 ? static_cast<int>(v) : 0;
  };
  return {truncated(width), truncated(height)};
}

// Seconds, or a negative value when no duration is known yet.
double knownDuration(const AVFormatContext* format) {
  if (format->duration != AV_NOPTS_VALUE) {
    return static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  double longest = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    if (s->duration != AV_NOPTS_VALUE && s->time_base.den != 0) {
      longest = std::max(longest, static_cast<double>(s->duration) * av_q2d(s->time_base));
    }
  }
  return longest;
}

int priority(const std::optional<ProxyRule>& rule) {
  if (!rule) return 0;
  switch (*rule) {
    case ProxyRule::proxyFolder:
      return 3;
    case ProxyRule::filename:
      return 2;
    case ProxyRule::resolution:
      return 1;
  }
  return 0;
}

}  // namespace

const std::set<std::string>& MediaScanner::videoExtensions() {
  static const std::set<std::string> extensions = {"mov", "mp4", "m4v", "mts", "m2ts", "avi"};
  return extensions;
}

std::optional<ProxyRule> MediaScanner::proxyRule(const fs::path& url, int width, int height,
                                                 const ScannerSettings& settings) {
  for (const auto& component : url.parent_path()) {
    if (settings.proxyFolderNames.count(lowercased(component.native()))) {
      return ProxyRule::proxyFolder;
    }
  }
  const int shortEdge = std::min(width, height);
  if (shortEdge > 0 && shortEdge <= settings.maxProxyHeight) return ProxyRule::resolution;
  const std::string name = lowercased(url.filename().native());
  for (const auto& marker : settings.filenameMarkers) {
    if (name.find(marker) != std::string::npos) return ProxyRule::filename;
  }
  return std::nullopt;
}

std::optional<int> MediaScanner::bitDepth(std::string_view mediaSubType,
                                          std::span<const std::uint8_t> configuration) {
  if (mediaSubType == "hvc1") {
    // HEVCDecoderConfigurationRecord: bitDepthLumaMinus8 in the low three bits of byte 17.
    if (configuration.size() > 17) return 8 + (configuration[17] & 7);
  } else if (mediaSubType == "avc1") {
    // AVCDecoderConfigurationRecord: byte 1 is the profile; High 10, High 4:2:2 and
    // High 4:4:4 Predictive carry more than eight bits.
    if (configuration.size() > 1) {
      const int profile = configuration[1];
      return (profile == 110 || profile == 122 || profile == 244) ? 10 : 8;
    }
  }
  return std::nullopt;
}

MediaFile MediaScanner::probe(const fs::path& url, const ScannerSettings& settings) {
  // Only regular files are opened: a FIFO would block the scan.
  struct stat info {};
  if (::stat(url.c_str(), &info) != 0) return unavailableRecord(url, openFailure(AVERROR(errno)));
  if (!S_ISREG(info.st_mode)) return unavailableRecord(url, cannotRead());

  // The "file:" prefix and the whitelist keep a name such as "http:x.mov" a local file.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  const std::string target = "file:" + url.native();
  const int opened = avformat_open_input(&raw, target.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return unavailableRecord(url, openFailure(opened));
  media::InputFormatPtr format(raw);

  // Reading stream details decodes packets; containers with a full header (MOV, MP4) do
  // not need it, streams without one (MPEG-TS) do.
  bool analysed = false;
  auto analyse = [&] {
    if (analysed) return true;
    analysed = true;
    // The frame rate is not needed; without this FFmpeg decodes on to measure it.
    format->fps_probe_size = 0;
    return avformat_find_stream_info(format.get(), nullptr) >= 0;
  };
  if ((format->ctx_flags & AVFMTCTX_NOHEADER) && !analyse()) {
    return unavailableRecord(url, localized("Die Datei ist beschädigt oder unvollständig."));
  }
  AVStream* video = firstVideoStream(format.get());
  if (!video) return unavailableRecord(url, localized("Keine Videospur"));
  if (video->codecpar->width <= 0 || video->codecpar->height <= 0 ||
      knownDuration(format.get()) < 0) {
    if (!analyse()) {
      return unavailableRecord(url, localized("Die Datei ist beschädigt oder unvollständig."));
    }
    video = firstVideoStream(format.get());
    if (!video) return unavailableRecord(url, localized("Keine Videospur"));
  }

  double duration = knownDuration(format.get());
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  const auto [width, height] = displayedSize(video);
  const auto rule = proxyRule(url, width, height, settings);
  return MediaFile(url, width, height, videoBitDepth(format.get(), video), duration,
                   rule.has_value(), rule, std::nullopt);
}

std::vector<MediaFile> MediaScanner::scan(const fs::path& folder,
                                          const ScannerSettings& settings) {
  return scanCounted(folder, settings).files;
}

ScanResult MediaScanner::scanCounted(const fs::path& folder, const ScannerSettings& settings) {
  std::error_code ec;
  const fs::path root = fs::absolute(folder, ec);
  if (ec) return {};
  std::vector<fs::path> items;
  collect(root, settings.recursive, items);

  // Probing is mostly waiting for the disk; a few at once keep it busy. Each record lands
  // in its item's slot, so the outcome is the same as probing one after another.
  std::vector<std::optional<MediaFile>> probed(items.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < items.size();) {
      try {
        probed[i] = probe(items[i], settings);
      } catch (...) {
        probed[i] = unavailableRecord(items[i], cannotRead());
      }
    }
  };
  const size_t workers = std::min<size_t>(items.size(), 4);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 1; t < workers; ++t) threads.emplace_back(worker);
    worker();
  }

  std::vector<MediaFile> usable, unusable;
  for (auto& record : probed) (record->isUsable() ? usable : unusable).push_back(std::move(*record));

  ScanResult counted;
  std::vector<MediaFile>& result = counted.files;
  if (settings.proxiesOnly) {
    const std::size_t readable = usable.size();
    std::map<std::string, MediaFile> best;
    for (auto& record : usable) {
      if (!record.isProxyCandidate) continue;
      auto it = best.find(record.basename());
      if (it == best.end()) {
        best.emplace(record.basename(), std::move(record));
        continue;
      }
      const MediaFile& chosen = it->second;
      if (record.shortEdge() < chosen.shortEdge() ||
          (record.shortEdge() == chosen.shortEdge() &&
           priority(record.matchedRule) > priority(chosen.matchedRule))) {
        it->second = std::move(record);
      }
    }
    for (auto& [name, record] : best) result.push_back(std::move(record));
    counted.hiddenByProxyRule = readable - result.size();
  } else {
    result = std::move(usable);
  }
  for (auto& record : unusable) result.push_back(std::move(record));
  std::sort(result.begin(), result.end(), [](const MediaFile& a, const MediaFile& b) {
    return a.url.native() < b.url.native();
  });
  return counted;
}

}  // namespace tonaldock
