#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QMetaType>
#include <QString>

#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/lut_library.h"
#include "TonalDockCore/batch/media_file.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/batch/naming_rule.h"
#include "TonalDockCore/batch/review_page_writer.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/output_settings.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock::model {

// Names for the property types of the model, so that views and moc spell them once.
using Path = std::filesystem::path;
using OptionalPath = std::optional<std::filesystem::path>;
using PathSet = std::set<std::filesystem::path>;
using MediaFiles = std::vector<MediaFile>;
using OptionalMediaFile = std::optional<MediaFile>;
using LUTEntries = std::vector<LUTEntry>;
using OptionalLUTEntry = std::optional<LUTEntry>;
using LUTSections = std::vector<LUTSection>;
using SharedCubeLUT = std::shared_ptr<const CubeLUT>;  // null: no LUT loaded
using OptionalText = std::optional<QString>;
using OptionalFramePreview = std::optional<FramePreview>;
using OptionalBatchSummary = std::optional<BatchSummary>;
using OptionalReviewPageOutcome = std::optional<ReviewPageOutcome>;
using OptionalSeconds = std::optional<double>;
using JobStates = std::map<std::filesystem::path, JobState>;

// A batch that waits for the user's answer because some outputs already exist.
struct PendingRun {
  std::vector<RenderJob> jobs;  // computed with `replace`, in clip order
  PathSet existing;             // the destinations among them that exist on disk
};
using OptionalPendingRun = std::optional<PendingRun>;

}  // namespace tonaldock::model

Q_DECLARE_METATYPE(tonaldock::ScannerSettings)
Q_DECLARE_METATYPE(tonaldock::FilterSettings)
Q_DECLARE_METATYPE(tonaldock::NamingRule)
Q_DECLARE_METATYPE(tonaldock::OutputSettings)
Q_DECLARE_METATYPE(tonaldock::OutputPurpose)
Q_DECLARE_METATYPE(tonaldock::model::OptionalPath)
Q_DECLARE_METATYPE(tonaldock::model::PathSet)
Q_DECLARE_METATYPE(tonaldock::model::MediaFiles)
Q_DECLARE_METATYPE(tonaldock::model::OptionalMediaFile)
Q_DECLARE_METATYPE(tonaldock::model::LUTEntries)
Q_DECLARE_METATYPE(tonaldock::model::OptionalLUTEntry)
Q_DECLARE_METATYPE(tonaldock::model::LUTSections)
Q_DECLARE_METATYPE(tonaldock::model::SharedCubeLUT)
Q_DECLARE_METATYPE(tonaldock::model::OptionalText)
Q_DECLARE_METATYPE(tonaldock::model::OptionalFramePreview)
Q_DECLARE_METATYPE(tonaldock::model::OptionalBatchSummary)
Q_DECLARE_METATYPE(tonaldock::model::OptionalReviewPageOutcome)
Q_DECLARE_METATYPE(tonaldock::model::OptionalSeconds)
Q_DECLARE_METATYPE(tonaldock::model::OptionalPendingRun)
Q_DECLARE_METATYPE(tonaldock::model::JobStates)
