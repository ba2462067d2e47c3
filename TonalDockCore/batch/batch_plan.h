#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/uuid.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// The newest plan layout this build reads and the one it writes.
inline constexpr int kBatchPlanFormatVersion = 1;

// The largest plan file read: a job takes well under 1 KB, so this holds some 100,000 clips,
// while the parsed form of a larger hostile file could exhaust the memory of a render node.
inline constexpr std::uintmax_t kBatchPlanSizeLimit = std::uintmax_t{64} << 20;

// The largest watermark picture a plan records the content of: far beyond any logo, and a
// device or a runaway file never gets read whole.
inline constexpr std::uintmax_t kPlannedWatermarkSizeLimit = std::uintmax_t{128} << 20;

// A LUT as a plan names it: where it lies and what it must contain.
struct PlannedLUT {
  std::filesystem::path path;
  std::string sha256;  // of the file's bytes, lower-case hexadecimal
  // As the review page names it (the title in the file, else its name); absent in plans made
  // before it was recorded.
  std::optional<std::string> name;

  bool operator==(const PlannedLUT&) const = default;
};

struct PlannedJob {
  std::filesystem::path source;
  std::filesystem::path destination;
  double duration = 0;  // seconds; what the shards are balanced by
  std::optional<PlannedLUT> lut;
  // What an image watermark's file (filterSettings.watermark->content) must contain, lower-case
  // hexadecimal SHA-256; absent in plans made before it was recorded.
  std::optional<std::string> watermarkSha256;
  FilterSettings filterSettings;
  OutputSettings outputSettings;
  // The clip's name where it is not the source's file name (a camera proxy goes by its
  // original's).
  std::optional<std::string> clipName;

  bool operator==(const PlannedJob&) const = default;
};

// An output that was there already and that the batch leaves alone.
struct PlannedSkip {
  std::filesystem::path source;
  std::filesystem::path destination;
  std::optional<std::string> clipName;  // as PlannedJob's
  // The look the batch gives its clips, for the review page; absent without LUT.
  std::optional<std::string> lutName;
  float lutStrength = 1;

  bool operator==(const PlannedSkip&) const = default;
};

// A batch decided once — names, numbering and the existing-outputs choice — and rendered
// later in any number of pieces, possibly on other machines.
struct BatchPlan {
  Uuid id;
  std::string created;  // UTC, "2026-03-05T14:07:00Z"
  std::filesystem::path source;
  std::filesystem::path destinationFolder;
  std::vector<std::string> arguments;  // the options as given
  std::optional<ExistingOutputPolicy> existing;
  std::optional<int> concurrency;  // clips at once per process, when chosen
  bool reviewPage = false;  // a review page once every shard has reported
  std::vector<PlannedJob> jobs;
  std::vector<PlannedSkip> skipped;

  std::vector<double> durations() const;
  bool operator==(const BatchPlan&) const = default;
};

// Why a plan cannot be used. German message built in one place.
class BatchPlanError : public std::exception {
 public:
  enum class Kind {
    unreadable,
    malformed,
    newerFormat,
    lutUnreadable,
    lutChanged,
    watermarkChanged,
    pathNotText
  };

  // `reason`: German sentences, or empty.
  static BatchPlanError unreadable(std::filesystem::path plan, const std::string& reason = {});
  static BatchPlanError malformed(std::filesystem::path plan, std::string detail);
  static BatchPlanError newerFormat(std::filesystem::path plan, long long version);
  static BatchPlanError lutUnreadable(std::filesystem::path lut, const std::string& reason = {});
  static BatchPlanError lutChanged(std::filesystem::path lut);
  // Every shard must mark its clips with the same picture.
  static BatchPlanError watermarkChanged(std::filesystem::path picture);
  // A file name in another encoding than UTF-8: JSON cannot carry it unchanged, and a plan
  // with a replacement character would send every node looking for a file that is not there.
  static BatchPlanError pathNotText(std::filesystem::path path);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  BatchPlanError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

// Indented JSON with a format name and version. Throws `pathNotText`.
std::string encodeBatchPlan(const BatchPlan& plan);
// Strict: anything missing or of the wrong type is `malformed`, a layout newer than this build
// knows is `newerFormat`. `origin` only names the plan in messages.
BatchPlan decodeBatchPlan(std::string_view text, const std::filesystem::path& origin);
BatchPlan readBatchPlan(const std::filesystem::path& file);

// The folder beside the plan where the shards put their results: "x/plan.json" → "x/plan.results".
std::filesystem::path resultsFolder(const std::filesystem::path& planFile);

}  // namespace tonaldock
