#include "TonalDockCore/batch/batch_plan.h"

#include <set>

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/settings_ranges.h"
#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/json_nesting.h"
#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

constexpr double kLongestPlannedDuration = 366.0 * 24 * 3600;

constexpr const char* kFormatName = "tonal-dock-plan";

using Json = nlohmann::ordered_json;

std::string quoted(const std::filesystem::path& path) { return path.string(); }

class Reader {
 public:
  explicit Reader(const std::filesystem::path& origin) : origin_(origin) {}

  [[noreturn]] void fail(const std::string& detail) const {
    throw BatchPlanError::malformed(origin_, detail);
  }

  const Json& member(const Json& object, const char* key, const std::string& where) const {
    const auto it = object.find(key);
    if (it == object.end()) fail(fillIn(localized("%1 fehlt „%2“."), {where, key}));
    return *it;
  }

  std::string text(const Json& object, const char* key, const std::string& where) const {
    const Json& value = member(object, key, where);
    if (!value.is_string()) fail(fillIn(localized("%1: „%2“ ist kein Text."), {where, key}));
    return value.get<std::string>();
  }

  std::filesystem::path path(const Json& object, const char* key,
                             const std::string& where) const {
    std::string value = text(object, key, where);
    if (value.empty()) fail(fillIn(localized("%1: „%2“ ist leer."), {where, key}));
    return value;
  }

  const Json& objectMember(const Json& object, const char* key, const std::string& where) const {
    const Json& value = member(object, key, where);
    if (!value.is_object()) fail(fillIn(localized("%1: „%2“ ist kein Objekt."), {where, key}));
    return value;
  }

 private:
  const std::filesystem::path& origin_;
};

// Text that only labels (names on the review page): anything else reads as absent.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json encodeJob(const PlannedJob& job) {
  Json out = {{"source", job.source.string()},
              {"destination", job.destination.string()},
              {"duration", job.duration}};
  if (job.lut) {
    out["lut"] = {{"path", job.lut->path.string()}, {"sha256", job.lut->sha256}};
    if (job.lut->name) out["lut"]["name"] = *job.lut->name;
  }
  if (job.watermarkSha256) out["watermarkSha256"] = *job.watermarkSha256;
  out["filterSettings"] = Json::parse(encodeFilterSettings(job.filterSettings).dump());
  out["outputSettings"] = Json::parse(encodeOutputSettings(job.outputSettings).dump());
  if (job.clipName) out["clipName"] = *job.clipName;
  return out;
}

PlannedJob decodeJob(const Json& json, std::size_t index, const Reader& reader) {
  const std::string where = fillIn(localized("Auftrag %1"), {std::to_string(index + 1)});
  if (!json.is_object()) reader.fail(fillIn(localized("%1 ist kein Objekt."), {where}));
  PlannedJob job;
  job.source = reader.path(json, "source", where);
  job.destination = reader.path(json, "destination", where);
  const Json& duration = reader.member(json, "duration", where);
  if (!duration.is_number() || !(duration.get<double>() >= 0)) {
    reader.fail(fillIn(localized("%1: „duration“ ist keine Dauer."), {where}));
  }
  // A year of footage in one clip is beyond any camera; larger numbers only break sums.
  if (duration.get<double>() > kLongestPlannedDuration) {
    reader.fail(fillIn(localized("%1: „duration“ ist mit %2 s länger als ein Jahr."),
                       {where, duration.dump()}));
  }
  job.duration = duration.get<double>();
  if (const auto it = json.find("lut"); it != json.end() && !it->is_null()) {
    if (!it->is_object()) reader.fail(fillIn(localized("%1: „lut“ ist kein Objekt."), {where}));
    job.lut = PlannedLUT{reader.path(*it, "path", where), reader.text(*it, "sha256", where), {}};
    if (const auto name = it->find("name"); name != it->end() && name->is_string()) {
      job.lut->name = name->get<std::string>();
    }
  }
  job.clipName = optionalText(json, "clipName");
  if (const auto it = json.find("watermarkSha256"); it != json.end() && !it->is_null()) {
    job.watermarkSha256 = reader.text(json, "watermarkSha256", where);
  }
  job.filterSettings = decodeFilterSettings(
      nlohmann::json::parse(reader.objectMember(json, "filterSettings", where).dump()));
  job.outputSettings = decodeOutputSettings(
      nlohmann::json::parse(reader.objectMember(json, "outputSettings", where).dump()));
  if (const auto problems = rangeProblems(job.filterSettings, job.outputSettings);
      !problems.empty()) {
    reader.fail(where + ": " + problems.front());
  }
  return job;
}

// Two jobs of one clip would share one result and one would stay "waiting" for ever; two of
// one destination would write over each other. A plan made by `plan` has neither.
void refuseDuplicates(const BatchPlan& plan, const Reader& reader) {
  std::set<std::filesystem::path> sources, destinations;
  auto check = [&](const std::filesystem::path& source, const std::filesystem::path& destination,
                   const std::string& where) {
    if (!sources.insert(source.lexically_normal()).second) {
      reader.fail(fillIn(localized("%1: Die Quelle %2 steht mehrfach im Plan."),
                         {where, quoted(source)}));
    }
    if (!destinations.insert(destination.lexically_normal()).second) {
      reader.fail(fillIn(localized("%1: Das Ziel %2 steht mehrfach im Plan."),
                         {where, quoted(destination)}));
    }
  };
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    check(plan.jobs[i].source, plan.jobs[i].destination,
          fillIn(localized("Auftrag %1"), {std::to_string(i + 1)}));
  }
  for (const auto& skip : plan.skipped) {
    check(skip.source, skip.destination, localized("Übersprungene Ausgabe"));
  }
}

}  // namespace

std::vector<double> BatchPlan::durations() const {
  std::vector<double> result;
  result.reserve(jobs.size());
  for (const auto& job : jobs) result.push_back(job.duration);
  return result;
}

BatchPlanError BatchPlanError::unreadable(std::filesystem::path plan, const std::string& reason) {
  return {Kind::unreadable,
          fillIn(localized("Der Plan „%1“ kann nicht gelesen werden."), {quoted(plan)}) +
              (reason.empty() ? "" : " " + reason)};
}

BatchPlanError BatchPlanError::malformed(std::filesystem::path plan, std::string detail) {
  return {Kind::malformed,
          fillIn(localized("Der Plan „%1“ ist beschädigt oder kein Plan von tonal.dock: %2"),
                 {quoted(plan), detail})};
}

BatchPlanError BatchPlanError::newerFormat(std::filesystem::path plan, long long version) {
  return {Kind::newerFormat,
          fillIn(localized("Der Plan „%1“ hat das Format %2; dieses Programm kennt nur Format "
                           "%3. Bitte den Plan mit dieser Version neu erstellen oder eine neuere "
                           "Version von tonal-dock-cli verwenden."),
                 {quoted(plan), std::to_string(version),
                  std::to_string(kBatchPlanFormatVersion)})};
}

BatchPlanError BatchPlanError::lutUnreadable(std::filesystem::path lut,
                                             const std::string& reason) {
  return {Kind::lutUnreadable,
          fillIn(localized("Die LUT „%1“ des Plans kann nicht gelesen werden."), {quoted(lut)}) +
              (reason.empty() ? "" : " " + reason) + " " + localized("Nichts wurde gerendert.")};
}

BatchPlanError BatchPlanError::lutChanged(std::filesystem::path lut) {
  return {Kind::lutChanged,
          fillIn(localized("Die LUT „%1“ hat sich seit dem Plan geändert (anderer Inhalt). "
                           "Nichts wurde gerendert; bitte den Plan neu erstellen."),
                 {quoted(lut)})};
}

BatchPlanError BatchPlanError::watermarkChanged(std::filesystem::path picture) {
  return {Kind::watermarkChanged,
          fillIn(localized("Das Wasserzeichen „%1“ hat sich seit dem Plan geändert (anderer "
                           "Inhalt). Nichts wurde gerendert; bitte den Plan neu erstellen."),
                 {quoted(picture)})};
}

BatchPlanError BatchPlanError::pathNotText(std::filesystem::path path) {
  // Shown with the replacement character where the bytes are not UTF-8, as the terminal would.
  std::string shown = Json(path.string()).dump(-1, ' ', false, Json::error_handler_t::replace);
  shown = shown.substr(1, shown.size() - 2);
  return {Kind::pathNotText,
          fillIn(localized("Der Name „%1“ ist kein UTF-8-Text und kann nicht in einen Plan "
                           "geschrieben werden. Bitte die Datei oder den Ordner umbenennen."),
                 {shown})};
}

std::string encodeBatchPlan(const BatchPlan& plan) {
  auto requireText = [](const std::filesystem::path& path) {
    try {
      (void)Json(path.string()).dump();
    } catch (const Json::type_error&) {
      throw BatchPlanError::pathNotText(path);
    }
  };
  requireText(plan.source);
  requireText(plan.destinationFolder);
  for (const auto& job : plan.jobs) {
    requireText(job.source);
    requireText(job.destination);
    if (job.lut) requireText(job.lut->path);
  }
  for (const auto& skip : plan.skipped) {
    requireText(skip.source);
    requireText(skip.destination);
  }
  Json jobs = Json::array();
  for (const auto& job : plan.jobs) jobs.push_back(encodeJob(job));
  Json skipped = Json::array();
  for (const auto& skip : plan.skipped) {
    Json entry = {{"source", skip.source.string()}, {"destination", skip.destination.string()}};
    if (skip.clipName) entry["clipName"] = *skip.clipName;
    if (skip.lutName) entry["lutName"] = *skip.lutName;
    if (skip.lutName) entry["lutStrength"] = skip.lutStrength;
    skipped.push_back(std::move(entry));
  }
  Json options = {{"arguments", plan.arguments}};
  options["existing"] = plan.existing ? Json(std::string(rawValue(*plan.existing))) : Json();
  options["jobs"] = plan.concurrency ? Json(*plan.concurrency) : Json();
  if (plan.reviewPage) options["reviewPage"] = true;
  const Json out = {{"format", kFormatName},
                    {"version", kBatchPlanFormatVersion},
                    {"id", plan.id.toString()},
                    {"created", plan.created},
                    {"source", plan.source.string()},
                    {"destination", plan.destinationFolder.string()},
                    {"options", options},
                    {"jobs", jobs},
                    {"skipped", skipped}};
  // Paths on Linux need not be UTF-8; such bytes become U+FFFD rather than a broken plan.
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

BatchPlan decodeBatchPlan(std::string_view text, const std::filesystem::path& origin) {
  const Reader reader(origin);
  if (!jsonNestingWithin(text)) {
    reader.fail(fillIn(localized("Listen und Objekte sind tiefer als %1 Ebenen verschachtelt."),
                       {std::to_string(kJsonNestingLimit)}));
  }
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) reader.fail(localized("kein gültiges JSON."));
  if (!json.is_object()) reader.fail(localized("kein JSON-Objekt."));
  const std::string top = localized("Der Plan");
  const auto format = json.find("format");
  if (format == json.end() || *format != kFormatName) {
    reader.fail(localized("die Formatangabe fehlt."));
  }
  const Json& version = reader.member(json, "version", top);
  if (!version.is_number_integer() || version.get<long long>() < 1) {
    reader.fail(localized("die Versionsangabe ist ungültig."));
  }
  if (version.get<long long>() > kBatchPlanFormatVersion) {
    throw BatchPlanError::newerFormat(origin, version.get<long long>());
  }

  BatchPlan plan;
  const auto id = Uuid::fromString(reader.text(json, "id", top));
  if (!id) reader.fail(localized("die Kennung ist ungültig."));
  plan.id = *id;
  plan.created = reader.text(json, "created", top);
  plan.source = reader.path(json, "source", top);
  plan.destinationFolder = reader.path(json, "destination", top);
  const Json& options = reader.objectMember(json, "options", top);
  if (const auto it = options.find("arguments"); it != options.end() && it->is_array()) {
    for (const auto& argument : *it) {
      if (argument.is_string()) plan.arguments.push_back(argument.get<std::string>());
    }
  }
  if (const auto it = options.find("existing"); it != options.end() && it->is_string()) {
    plan.existing = existingOutputPolicyFromRawValue(it->get<std::string>());
  }
  if (const auto it = options.find("jobs"); it != options.end() && it->is_number_integer()) {
    plan.concurrency = it->get<int>();
  }
  if (const auto it = options.find("reviewPage"); it != options.end() && it->is_boolean()) {
    plan.reviewPage = it->get<bool>();
  }

  const Json& jobs = reader.member(json, "jobs", top);
  if (!jobs.is_array()) reader.fail(localized("„jobs“ ist keine Liste."));
  for (std::size_t i = 0; i < jobs.size(); ++i) plan.jobs.push_back(decodeJob(jobs[i], i, reader));
  if (const auto it = json.find("skipped"); it != json.end()) {
    if (!it->is_array()) reader.fail(localized("„skipped“ ist keine Liste."));
    for (const auto& skip : *it) {
      if (!skip.is_object()) reader.fail(localized("„skipped“ enthält kein Objekt."));
      PlannedSkip entry;
      entry.source = reader.path(skip, "source", top);
      entry.destination = reader.path(skip, "destination", top);
      entry.clipName = optionalText(skip, "clipName");
      entry.lutName = optionalText(skip, "lutName");
      if (const auto it = skip.find("lutStrength"); it != skip.end() && it->is_number() &&
          it->get<double>() >= 0 && it->get<double>() <= 1) {
        entry.lutStrength = it->get<float>();
      }
      plan.skipped.push_back(std::move(entry));
    }
  }
  refuseDuplicates(plan, reader);
  return plan;
}

BatchPlan readBatchPlan(const std::filesystem::path& file) {
  std::string text;
  try {
    text = readRegularFile(file, kBatchPlanSizeLimit);
  } catch (const FileReadError& e) {
    throw BatchPlanError::unreadable(file, e.reason());
  }
  return decodeBatchPlan(text, file);
}

std::filesystem::path resultsFolder(const std::filesystem::path& planFile) {
  std::filesystem::path folder = planFile;
  folder.replace_extension(".results");
  return folder;
}

}  // namespace tonaldock
