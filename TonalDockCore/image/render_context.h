#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "TonalDockCore/image/image.h"

namespace tonaldock::image {

// Computes the pixels of image graphs. Per-pixel nodes are evaluated fused, row by row in
// 32-bit float, in parallel over bands of rows; only nodes that need a neighbourhood
// (scaling, text) materialise buffers. The result does not depend on the number of threads.
// Safe to use from several threads at once.
class RenderContext {
 public:
  // A context with one worker per processor this process may use, and no colour conversion.
  static std::shared_ptr<RenderContext> makeUnmanaged();
  // threads == 1 renders on the calling thread only.
  static std::shared_ptr<RenderContext> make(unsigned threads);
  // As make(threads), with bands of `bandRows` rows (0: chosen by the context). The result
  // never depends on either; this exists so that tests can show it.
  static std::shared_ptr<RenderContext> make(unsigned threads, int bandRows);

  virtual ~RenderContext() = default;

  // `region` is in image coordinates (origin bottom left); the bitmap's first row is the
  // region's top. Values are clamped to 0…1 and rounded. nullopt when the region is empty or
  // infinite or the image is empty.
  virtual std::optional<RGBA8Bitmap> renderRGBA8(const Image& image, const Rect& region) const = 0;
  // The same into memory the caller owns (for example a reused frame buffer): `rows` rows of
  // width·4 bytes, `stride` bytes apart, the first being the region's top. False when the
  // region is empty or infinite, the image is empty or the buffer is null.
  virtual bool renderRGBA8(const Image& image, const Rect& region, std::uint8_t* pixels,
                           std::ptrdiff_t stride) const = 0;
  virtual std::optional<FloatRGBAImage> renderFloatRGBA(const Image& image,
                                                        const Rect& region) const = 0;
  // Converts RGB to YCbCr with `out.format` (matrix, range, depth, subsampling), writing
  // out.width × out.height pixels of `region` (whose size must match). Chroma is the average
  // of the covered pixels. False when the image is empty or the format is unsupported.
  virtual bool renderPlanar(const Image& image, const Rect& region,
                            const MutablePlanarFrameView& out) const = 0;

  virtual unsigned threadCount() const = 0;
};

}  // namespace tonaldock::image
