#include "TonalDockCore/batch/media_scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "TonalDockCore/batch/camera_proxies.h"
#include "TonalDockCore/batch/video_bit_depth.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/text_case.h"
#include "TonalDockCore/thread_start.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/local_file.h"
#include "TonalDockCore/transcode/own_output.h"

namespace tonaldock {

namespace fs = std::filesystem;

namespace {

std::string lowercasedExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lowercased(name.substr(dot + 1));
}

// Camera RAW formats FFmpeg cannot decode, by extension, with the name users know them by.
// They are listed as unusable with what to do instead, rather than left out in silence.
const std::map<std::string, std::string>& rawFormats() {
  static const std::map<std::string, std::string> formats = {
      {"braw", "BRAW"}, {"r3d", "R3D"}, {"ari", "ARRIRAW"}, {"crm", "Cinema RAW Light"}};
  return formats;
}

bool isVideoName(const std::string& name) {
  const std::string extension = lowercasedExtension(name);
  return MediaScanner::videoExtensions().count(extension) > 0 ||
         rawFormats().count(extension) > 0;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

std::set<FolderIdentity> identities(const std::vector<fs::path>& folders) {
  std::set<FolderIdentity> result;
  for (const auto& folder : folders) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      result.emplace(info.st_dev, info.st_ino);
    }
  }
  return result;
}

bool isLeftOut(const fs::path& folder, const std::set<FolderIdentity>& leftOut) {
  if (leftOut.empty()) return false;
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && leftOut.contains({info.st_dev, info.st_ino});
}

// Depth first, each folder's items in name order, every item before its contents; hidden
// names and left-out folders skipped. Links to folders are not entered, so a link loop cannot
// trap the walk.
void collect(const fs::path& folder, bool recursive, const std::set<FolderIdentity>& leftOut,
             std::vector<fs::path>& out) {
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
    if (item.symlink_status(typeError).type() == fs::file_type::directory && !typeError &&
        !isLeftOut(item.path(), leftOut)) {
      collect(item.path(), recursive, leftOut, out);
    }
  }
}

MediaFile unavailableRecord(const fs::path& url, std::string reason) {
  return MediaFile(url, 0, 0, std::nullopt, 0, false, std::nullopt, std::move(reason));
}

std::string cannotRead() { return localized("Die Datei konnte nicht gelesen werden."); }

std::string useCameraProxies(const std::string& formatReason) {
  return fillIn(localized("%1 – bitte die Proxys der Kamera oder eine ProRes-Kopie verwenden."),
                {formatReason});
}

// Why a picture that FFmpeg has no decoder for cannot be used: RAW essence in MXF, mostly.
std::string undecodableVideo(const AVCodecParameters& video) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(video.codec_id);
  const std::string name = descriptor ? descriptor->long_name : localized("unbekannt");
  return useCameraProxies(fillIn(localized("Videoformat nicht lesbar (%1)"), {name}));
}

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

// MXF descriptors give the stored picture size (1920×1088 for 1080 lines of H.264); only the
// stream's own parameter sets tell the displayed one.
bool headerGivesStoredSize(const AVFormatContext* format) {
  return std::string_view(format->iformat->name) == "mxf";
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
    case ProxyRule::cameraProxy:
      return 4;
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
  static const std::set<std::string> extensions = {"mov", "mp4", "m4v", "mts",
                                                   "m2ts", "avi", "mxf", "lrv", "lrf"};
  return extensions;
}

std::optional<ProxyRule> MediaScanner::proxyRule(const fs::path& url, int width, int height,
                                                 const ScannerSettings& settings) {
  // The camera's own proxy is what it is, wherever it lies and however large it is.
  if (isCameraProxyName(url)) return ProxyRule::cameraProxy;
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
  const auto rawFormat = rawFormats().find(lowercasedExtension(url.filename().native()));
  if (rawFormat != rawFormats().end()) {
    return unavailableRecord(url, useCameraProxies(fillIn(localized("RAW-Format (%1)"),
                                                          {rawFormat->second})));
  }
  // Only regular files are opened: a FIFO would block the scan.
  struct stat info {};
  if (::stat(url.c_str(), &info) != 0) return unavailableRecord(url, openFailure(AVERROR(errno)));
  if (!S_ISREG(info.st_mode)) return unavailableRecord(url, cannotRead());

  AVFormatContext* raw = nullptr;
  const int opened = media::openLocalInput(&raw, url);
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
  if (((format->ctx_flags & AVFMTCTX_NOHEADER) || headerGivesStoredSize(format.get())) &&
      !analyse()) {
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
  // What FFmpeg guesses from arbitrary bytes can be a video track no decoder can give a
  // picture of.
  if (video->codecpar->width <= 0 || video->codecpar->height <= 0) {
    return unavailableRecord(url, localized("Die Videospur hat keine lesbare Bildgröße."));
  }

  if (!avcodec_find_decoder(video->codecpar->codec_id)) {
    return unavailableRecord(url, undecodableVideo(*video->codecpar));
  }

  double duration = knownDuration(format.get());
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  const auto [width, height] = displayedSize(video);
  const auto rule = proxyRule(url, width, height, settings);
  MediaFile file(url, width, height, videoBitDepth(format.get(), video), duration,
                 rule.has_value(), rule, std::nullopt,
                 rule == ProxyRule::cameraProxy ? cameraOriginal(url) : std::nullopt);
  file.isOwnOutput = media::isOwnOutput(format->metadata);
  return file;
}

std::vector<fs::path> MediaScanner::videoFiles(const fs::path& folder,
                                              const ScannerSettings& settings) {
  std::vector<fs::path> items;
  collect(folder, settings.recursive, identities(settings.leftOutFolders), items);
  return items;
}

std::vector<MediaFile> MediaScanner::scan(const fs::path& folder,
                                          const ScannerSettings& settings) {
  return scanCounted(folder, settings).files;
}

ScanResult MediaScanner::scanCounted(const fs::path& folder, const ScannerSettings& settings) {
  std::error_code ec;
  const fs::path root = fs::absolute(folder, ec);
  if (ec) return {};
  const std::vector<fs::path> items = videoFiles(root, settings);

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
    for (size_t t = 1; t < workers; ++t) {
      try {
        threads.push_back(startThread<std::jthread>(worker));
      } catch (const ThreadStartError&) {
        break;  // fewer at once: this thread probes what the missing ones would have
      }
    }
    worker();
  }

  ScanResult counted;
  std::vector<MediaFile> usable, unusable;
  for (auto& record : probed) {
    if (record->isOwnOutput) {
      ++counted.ownOutputs;
      continue;
    }
    (record->isUsable() ? usable : unusable).push_back(std::move(*record));
  }

  std::vector<MediaFile>& result = counted.files;
  // A camera proxy and its original are one shot: listed once, as the proxy when only proxies
  // are wanted, else as the original.
  auto standsFor = [](const MediaFile& proxy, const MediaFile& original) {
    return proxy.original && *proxy.original == original.url;
  };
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
      if (standsFor(chosen, record)) continue;
      if (standsFor(record, chosen) || record.shortEdge() < chosen.shortEdge() ||
          (record.shortEdge() == chosen.shortEdge() &&
           priority(record.matchedRule) > priority(chosen.matchedRule))) {
        it->second = std::move(record);
      }
    }
    for (auto& [name, record] : best) result.push_back(std::move(record));
    counted.hiddenByProxyRule = readable - result.size();
  } else {
    std::set<fs::path> listed;
    for (const auto& record : usable) listed.insert(record.url);
    for (auto& record : usable) {
      if (!(record.original && listed.count(*record.original))) result.push_back(std::move(record));
    }
  }
  for (auto& record : unusable) result.push_back(std::move(record));
  std::sort(result.begin(), result.end(), [](const MediaFile& a, const MediaFile& b) {
    return a.url.native() < b.url.native();
  });
  return counted;
}

}  // namespace tonaldock
