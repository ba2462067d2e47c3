#include "TonalDockCore/batch/review_page_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "TonalDockCore/batch/review_page.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/poster_frame.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/source_clip.h"
#include "TonalDockCore/transcode/temp_output.h"

namespace tonaldock {

namespace {

namespace fs = std::filesystem;

// Sharp on a card of a high-density screen, some 50 to 100 kB a poster.
constexpr int kPosterSide = 800;

// Where a preview lies below `folder`; nothing when it lies elsewhere or is no file.
std::optional<fs::path> relativeInside(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  return relative;
}

std::chrono::system_clock::time_point modified(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Size, length and rate as the preview itself has them.
bool readPreviewFacts(const fs::path& preview, ReviewClip& clip) {
  try {
    const auto opened = media::SourceClip::openHeader(preview, AVIOInterruptCB{});
    clip.duration = opened.durationSeconds;
    clip.width = opened.video->codecpar->width;
    clip.height = opened.video->codecpar->height;
    if (opened.frameRate.num > 0 && opened.frameRate.den > 0) {
      clip.frameRate = av_q2d(opened.frameRate);
    }
  } catch (const RenderError&) {
    return false;
  }
  std::error_code error;
  const auto bytes = fs::file_size(preview, error);
  clip.fileBytes = error ? 0 : static_cast<std::int64_t>(bytes);
  clip.rendered = modified(preview);
  return true;
}

std::optional<std::string> startTimecode(const fs::path& source) {
  try {
    return media::SourceClip::openHeader(source, AVIOInterruptCB{}).timecode;
  } catch (const RenderError&) {
    return std::nullopt;  // the source may be on a machine this one does not see
  }
}

// "index.html", "index_2.html", …, and the folder of its pictures.
struct PageNames {
  fs::path page;
  fs::path pictures;
};

PageNames pageNames(const fs::path& folder, int number) {
  const std::string stem = number == 1 ? "index" : "index_" + std::to_string(number);
  return {folder / (stem + ".html"), folder / (stem + "-bilder")};
}

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

ReviewPageOutcome failure(const fs::path& page, const std::string& reason) {
  return {ReviewPageOutcome::Kind::failed, page,
          fillIn(localized("Die Übersichtsseite %1 konnte nicht geschrieben werden: %2"),
                 {page.string(), reason})};
}

// Writes `bytes` into the temporary file of a pending output.
bool fill(const media::TemporaryOutput& output, std::string_view bytes) {
  std::ofstream stream(output.path(), std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  return static_cast<bool>(stream);
}

// The poster of a preview as the window first shows it: the one its render took at that time,
// else a frame decoded from the file.
std::optional<std::string> posterOf(const ReviewEntry& entry, double seconds) {
  if (const auto& taken = entry.poster;
      taken && taken->jpeg && taken->maximumSide == kPosterSide &&
      std::abs(taken->seconds - seconds) < 1e-6) {
    return taken->jpeg;
  }
  return media::posterJpeg(entry.destination, seconds, kPosterSide);
}

}  // namespace

void requestPosters(std::vector<RenderJob>& jobs) {
  for (auto& job : jobs) {
    // The page shows a preview at a time its length decides: a clip of unknown length gets its
    // poster from the finished file.
    if (job.listedDuration <= 0) continue;
    job.poster = std::make_shared<media::PosterCapture>(
        media::PosterCapture{media::firstPreviewTime(job.listedDuration), kPosterSide, {}});
  }
}

ReviewEntry reviewEntryFor(const RenderJob& job, const std::optional<std::string>& clipName,
                           bool existedBefore) {
  ReviewEntry entry;
  entry.source = job.source;
  entry.destination = job.destination;
  entry.name = clipName.value_or(job.source.filename().string());
  if (job.lut) entry.lutName = job.lut->displayName();
  entry.lutStrength = job.filterSettings.lutStrength;
  entry.existedBefore = existedBefore;
  if (!existedBefore) entry.poster = job.poster;
  return entry;
}

std::vector<ReviewEntry> reviewEntriesFor(const std::vector<RenderJob>& jobs,
                                          const std::vector<JobStatus>& statuses,
                                          const std::vector<RenderJob>& foundInPlace,
                                          const std::map<fs::path, std::string>& clipNames) {
  std::set<fs::path> finished;
  for (const auto& status : statuses) {
    if (status.state.kind() == JobState::Kind::finished) finished.insert(status.source);
  }
  const auto nameOf = [&](const RenderJob& job) -> std::optional<std::string> {
    const auto it = clipNames.find(job.source);
    if (it == clipNames.end()) return std::nullopt;
    return it->second;
  };
  std::vector<ReviewEntry> entries;
  for (const auto& job : jobs) {
    if (finished.contains(job.source)) entries.push_back(reviewEntryFor(job, nameOf(job), false));
  }
  for (const auto& job : foundInPlace) entries.push_back(reviewEntryFor(job, nameOf(job), true));
  return entries;
}

fs::path reviewPageFile(const fs::path& folder) { return pageNames(folder, 1).page; }

ReviewPageOutcome writeReviewPage(const fs::path& folder, const std::vector<ReviewEntry>& entries,
                                  ExistingOutputPolicy policy,
                                  std::chrono::system_clock::time_point now) {
  PageNames names = pageNames(folder, 1);
  if (present(names.page)) {
    if (policy == ExistingOutputPolicy::skip) {
      return {ReviewPageOutcome::Kind::keptExisting, names.page, {}};
    }
    if (policy == ExistingOutputPolicy::number) {
      for (int number = 2; present(names.page) || present(names.pictures); ++number) {
        names = pageNames(folder, number);
      }
    }
  }
  const bool replacePage = policy == ExistingOutputPolicy::replace;

  ReviewPage page;
  page.title = folder.lexically_normal().filename().string();
  if (page.title.empty()) page.title = folder.lexically_normal().parent_path().filename().string();
  page.created = now;
  std::vector<std::unique_ptr<media::TemporaryOutput>> pending;
  std::set<fs::path> posterNames;
  try {
    for (const auto& entry : entries) {
      const auto video = relativeInside(folder, entry.destination);
      if (!video) continue;
      ReviewClip clip;
      clip.name = entry.name;
      clip.video = *video;
      clip.lutName = entry.lutName;
      clip.lutStrength = entry.lutStrength;
      clip.existedBefore = entry.existedBefore;
      if (!readPreviewFacts(entry.destination, clip)) continue;
      clip.startTimecode = startTimecode(entry.source);

      if (const auto jpeg = posterOf(entry, media::firstPreviewTime(clip.duration))) {
        fs::path poster = names.pictures.filename() / video->parent_path() /
                          (video->stem().string() + ".jpg");
        for (int n = 2; !posterNames.insert(poster).second; ++n) {
          poster.replace_filename(video->stem().string() + "_" + std::to_string(n) + ".jpg");
        }
        const fs::path file = folder / poster;
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        if (error) return failure(names.page, localized("Der Ordner für die Bilder fehlt."));
        // The pictures belong to the page of this name: only that page shows them.
        auto output = std::make_unique<media::TemporaryOutput>(file, true);
        if (!fill(*output, *jpeg)) return failure(names.page, localized("Ein Bild wurde nicht vollständig gespeichert."));
        pending.push_back(std::move(output));
        clip.poster = poster;
      }
      page.clips.push_back(std::move(clip));
    }
    // Listed by folder, the top one first, as the page groups them.
    std::stable_sort(page.clips.begin(), page.clips.end(), [](const auto& a, const auto& b) {
      return a.video.parent_path() < b.video.parent_path();
    });

    media::TemporaryOutput pageOutput(names.page, replacePage);
    if (!fill(pageOutput, reviewPageHtml(page))) {
      return failure(names.page, localized("Die Seite wurde nicht vollständig gespeichert."));
    }
    for (auto& poster : pending) poster->commit();
    pageOutput.commit();
  } catch (const RenderError& error) {
    return failure(names.page, error.message());
  }
  return {ReviewPageOutcome::Kind::written, names.page, {}};
}

}  // namespace tonaldock
