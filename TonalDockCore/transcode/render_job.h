#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/held_root.h"
#include "TonalDockCore/transcode/output_settings.h"
#include "TonalDockCore/transcode/poster_frame.h"

namespace tonaldock {

// One clip to render: where from, where to, and how to grade and encode it.
struct RenderJob {
  std::filesystem::path source;
  std::filesystem::path destination;  // written when the render completes
  std::optional<CubeLUT> lut;         // absent: no LUT step
  FilterSettings filterSettings;
  OutputSettings outputSettings;
  // Whether a file at the destination is replaced. Otherwise one that is there when the
  // render completes (made by someone else meanwhile) stays, and the render fails.
  bool replaceExisting = false;
  // The source's duration in seconds when the batch was listed (0: unknown). A source that has
  // shrunk since then fails instead of giving a short output.
  double listedDuration = 0;
  // Set where destinations were checked to lie below a root: the output is then written
  // through the root held open, so a folder swapped for a link since cannot lead outside.
  std::shared_ptr<const media::HeldRoot> destinationRoot = nullptr;
  // Set where a review page will show the output: the render fills it with the poster. Shared
  // by the job's copies, so whoever made the job reads it once the render has returned.
  std::shared_ptr<media::PosterCapture> poster = nullptr;
};

}  // namespace tonaldock
