#pragma once

#include <filesystem>
#include <optional>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// One clip to render: where from, where to, and how to grade and encode it.
struct RenderJob {
  std::filesystem::path source;
  std::filesystem::path destination;  // replaced when the render completes
  std::optional<CubeLUT> lut;         // absent: no LUT step
  FilterSettings filterSettings;
  OutputSettings outputSettings;
};

}  // namespace tonaldock
