#pragma once

#include <filesystem>
#include <memory>

#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/transcode/watermark_error.h"

namespace tonaldock::media {

// The pixels of a PNG or SVG watermark, premultiplied, rows from the top; SVGs are drawn
// 2048 pixels wide so that shrinking them keeps them sharp. Kept per file (path, size and
// time of change), so previews do not decode it again. Throws WatermarkError.
std::shared_ptr<const image::FloatRGBAImage> loadWatermarkPicture(
    const std::filesystem::path& path);

// The picture `settings` needs: null without a watermark or for a text. Throws WatermarkError.
std::shared_ptr<const image::FloatRGBAImage> watermarkPictureFor(const FilterSettings& settings);

}  // namespace tonaldock::media
