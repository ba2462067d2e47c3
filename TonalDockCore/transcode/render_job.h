#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/held_root.h"
#include "TonalDockCore/transcode/output_settings.h"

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
};

}  // namespace tonaldock
