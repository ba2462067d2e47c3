#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/transcode/watermark_error.h"

namespace tonaldock::media {

// The pixels of a PNG or SVG watermark, premultiplied, rows from the top. Every picture comes
// from outside and is read within bounds: a PNG's size is checked from its header before it is
// decoded and nothing after its end is read; an SVG is refused when its entities would write
// out too much text, and is drawn in a process of its own that is stopped after a few seconds.
// SVGs are drawn 2048 pixels on their longer side so that shrinking them keeps them sharp;
// larger pictures are kept at the largest size a watermark is drawn. Kept per file (path, size
// and time of change), so previews do not decode it again. Throws WatermarkError.
std::shared_ptr<const image::FloatRGBAImage> loadWatermarkPicture(
    const std::filesystem::path& path);

// The picture `settings` needs: null without a watermark or for a text. Throws WatermarkError.
std::shared_ptr<const image::FloatRGBAImage> watermarkPictureFor(const FilterSettings& settings);

// Why the watermark of `settings` cannot be used, if it cannot: for a check before a batch
// starts or at the field where it is chosen.
std::optional<WatermarkError> watermarkProblem(const FilterSettings& settings);

}  // namespace tonaldock::media
