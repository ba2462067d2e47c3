/*
 * Renders an image into RGBA bytes, RGBA floats or planar YCbCr, spreading bands of rows over a
 * thread pool. Each public method turns the rectangle into a pixel region and refuses unusable
 * input; then every band evaluates the image's node segment by segment into scratch planes and
 * converts them to the output format. Output rows count down from the top while picture y counts
 * up, so a row is always fetched at top() − row. Bands share the output buffer but write separate
 * rows, and each has its own evaluation context, so their bodies need no locks.
 */
#include "TonalDockCore/image/render_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TonalDockCore/image/image_node.h"
#include "TonalDockCore/image/pixel_kernels.h"
#include "TonalDockCore/image/thread_pool.h"
#include "TonalDockCore/image/ycbcr.h"

namespace tonaldock::image {

namespace {

struct Region {
  int x0, y0, width, height;  // pixels; y0 is the bottom row
  // Inclusive: with y0 = 10 and height = 4 the top row is 13, and output rows 0 to 3 read y = 13
  // down to 10.
  int top() const { return y0 + height - 1; }
};

// Gives no region for a rectangle that is empty, infinite or not finite in its origin, or that
// spans more than 65536 pixels on a side. The limit keeps the row and column arithmetic below
// within int; buffer sizes still need size_t, as 65536 × 65536 × 4 is 2^34.
std::optional<Region> pixelRegion(const Rect& rect) {
  if (rect.isInfinite() || rect.isEmpty()) return std::nullopt;
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y)) return std::nullopt;
  const PixelBounds b = pixelBounds(rect);
  const long long w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (w <= 0 || h <= 0 || w > (1 << 16) || h > (1 << 16)) return std::nullopt;
  return Region{static_cast<int>(b.x0), static_cast<int>(b.y0), static_cast<int>(w),
                static_cast<int>(h)};
}

class PooledRenderContext final : public RenderContext {
 public:
  // threads_ is declared before pool_ and so is initialised first; the pool size uses the clamped
  // value, and 0 threads cannot wrap around to a huge count.
  PooledRenderContext(unsigned threads, int bandRows)
      : threads_(std::max(1u, threads)), bandRows_(bandRows), pool_(threads_ - 1) {}

  unsigned threadCount() const override { return threads_; }

  std::optional<RGBA8Bitmap> renderRGBA8(const Image& image, const Rect& rect) const override {
    auto region = pixelRegion(rect);
    // The row loops dereference image.node(), so an empty image has to be turned away here.
    if (image.isEmpty() || !region) return std::nullopt;
    RGBA8Bitmap bitmap;
    bitmap.width = region->width;
    bitmap.height = region->height;
    bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height * 4);
    renderRGBA8Rows(image, *region, bitmap.pixels.data(), static_cast<std::ptrdiff_t>(bitmap.width) * 4);
    return bitmap;
  }

  // `pixels` is the start of the top row and `stride` the byte distance to the row below, which
  // may be negative. Each row takes 4 · width bytes; any padding beyond that is left untouched.
  bool renderRGBA8(const Image& image, const Rect& rect, std::uint8_t* pixels,
                   std::ptrdiff_t stride) const override {
    auto region = pixelRegion(rect);
    if (image.isEmpty() || !region || !pixels) return false;
    renderRGBA8Rows(image, *region, pixels, stride);
    return true;
  }

  std::optional<FloatRGBAImage> renderFloatRGBA(const Image& image,
                                                const Rect& rect) const override {
    auto region = pixelRegion(rect);
    if (image.isEmpty() || !region) return std::nullopt;
    FloatRGBAImage result;
    result.width = region->width;
    result.height = region->height;
    result.pixels.resize(static_cast<size_t>(result.width) * result.height * 4);
    forEachRow(*region, [&](EvalContext& context, const Planes& planes, int row) {
      const int y = region->top() - row;
      float* out = result.pixels.data() + static_cast<size_t>(row) * result.width * 4;
      for (int x = 0; x < region->width; x += kSegment) {
        const int n = std::min(kSegment, region->width - x);
        // The planes are reused for the next segment, so their values must be copied out before
        // evalRow is called again.
        image.node()->evalRow(context, y, region->x0 + x, n, planes);
        for (int i = 0; i < n; ++i) {
          for (int c = 0; c < 4; ++c) out[4 * static_cast<size_t>(x + i) + c] = planes.c[c][i];
        }
      }
    });
    return result;
  }

  bool renderPlanar(const Image& image, const Rect& rect,
                    const MutablePlanarFrameView& out) const override {
    auto region = pixelRegion(rect);
    if (image.isEmpty() || !region || !isSupported(out.format)) return false;
    // The frame must match the region exactly; nothing is cropped or scaled to fit.
    if (region->width != out.width || region->height != out.height) return false;
    for (auto* plane : out.planes) {
      if (!plane) return false;
    }
    if (out.format.bitDepth == 8) return renderPlanarAs<std::uint8_t>(image, *region, out);
    return renderPlanarAs<std::uint16_t>(image, *region, out);
  }

 private:
  void renderRGBA8Rows(const Image& image, const Region& region, std::uint8_t* pixels,
                   std::ptrdiff_t stride) const {
    forEachRow(region, [&](EvalContext& context, const Planes& planes, int row) {
      const int y = region.top() - row;
      std::uint8_t* out = pixels + stride * row;
      for (int x = 0; x < region.width; x += kSegment) {
        const int n = std::min(kSegment, region.width - x);
        image.node()->evalRow(context, y, region.x0 + x, n, planes);
        kernels::packRGBA8(planes, n, out + 4 * static_cast<size_t>(x));
      }
    });
  }

  // Calls body(context, planes, firstRow, endRow) for bands of rows (0 = top) of the region,
  // each band a multiple of `rowMultiple` rows high and with its own evaluation context.
  template <class Body>
  void forEachBand(const Region& region, int rowMultiple, Body&& body) const {
    int bandRows = bandRows_;
    if (bandRows <= 0) {
      // A few bands per thread so that uneven bands even out; not too thin, since nodes that
      // need a neighbourhood recompute their margin in every band.
      const int perThread = threads_ == 1 ? 1 : 4;
      const int parts = static_cast<int>(threads_) * perThread;
      // For 1080 rows and 8 threads, parts is 32 and a band gets (1080 + 31) / 32 = 34 rows, which
      // makes 32 bands, the last with 26 rows.
      bandRows = std::max(32, (region.height + parts - 1) / parts);
    }
    // Rounding up makes every band start on a multiple of rowMultiple. Otherwise two bands could
    // share a chroma row and both write it.
    bandRows = std::max(rowMultiple, (bandRows + rowMultiple - 1) / rowMultiple * rowMultiple);
    const size_t bands = static_cast<size_t>((region.height + bandRows - 1) / bandRows);
    // The bands capture locals by reference and callers use the output straight afterwards, so
    // this call must not return before all bands are done.
    pool_.parallelFor(bands, [&](size_t band) {
      EvalContext context;
      // Built from the context, so declared after it and destroyed before it.
      ScratchPlanes planes(context);
      const int first = static_cast<int>(band) * bandRows;
      const int last = std::min(region.height, first + bandRows);
      body(context, *planes, first, last);
    });
  }

  template <class Body>
  void forEachRow(const Region& region, Body&& body) const {
    forEachBand(region, 1, [&](EvalContext& context, const Planes& planes, int first, int last) {
      for (int row = first; row < last; ++row) body(context, planes, row);
    });
  }

  template <class Sample>
  bool renderPlanarAs(const Image& image, const Region& region,
                      const MutablePlanarFrameView& out) const {
    const YCbCrCoefficients k = coefficientsFor(out.format);
    const int sx = out.format.chromaShiftX, sy = out.format.chromaShiftY;
    const int group = 1 << sy;
    // Rounded up so that an odd last column gets its own sample: width 5 with sx = 1 gives 3.
    const size_t chromaWidth = static_cast<size_t>((region.width + (1 << sx) - 1) >> sx);
    auto plane = [&](int p, int row) {
      return reinterpret_cast<Sample*>(out.planes[p] + out.strides[p] * row);
    };
    // The chroma of a sample is the average over the pixels it covers: the pixels of a row are
    // summed in pairs first, then the rows. The order is the same whatever the bands.
    forEachBand(region, group, [&](EvalContext& context, const Planes& planes, int first,
                                   int last) {
      const size_t width = static_cast<size_t>(region.width);
      // Allocated per band, since bands may run at the same time, and reused for all groups of the
      // band.
      std::vector<float> cbRow(width), crRow(width), cbSum(chromaWidth), crSum(chromaWidth),
          count(chromaWidth);
      int countedRows = 0;  // the rows `count` was filled for
      for (int groupRow = first; groupRow < last; groupRow += group) {
        // The last group is cut short when the height is no multiple of the group: 5 rows in
        // groups of 2 end with a single row.
        const int rows = std::min(group, last - groupRow);
        for (int row = groupRow; row < groupRow + rows; ++row) {
          const int y = region.top() - row;
          Sample* luma = plane(0, row);
          for (int x = 0; x < region.width; x += kSegment) {
            const int n = std::min(kSegment, region.width - x);
            image.node()->evalRow(context, y, region.x0 + x, n, planes);
            if constexpr (sizeof(Sample) == 1) {
              // Luma goes straight to the output, but chroma is kept as floats for the whole row,
              // so that averaging does not depend on where segments end.
              kernels::encodeYCbCr8(planes, n, k, luma + x, cbRow.data() + x, crRow.data() + x);
            } else {
              kernels::encodeYCbCr16(planes, n, k, luma + x, cbRow.data() + x, crRow.data() + x);
            }
          }
          // Nothing here clears the sums between groups; the row == groupRow flag is what marks
          // the start of a new sum.
          kernels::accumulateChroma(cbRow.data(), crRow.data(), region.width, sx,
                                    row == groupRow, cbSum.data(), crSum.data());
        }
        // Starts at 0, so the first group fills the counts; after that only a shorter last group
        // changes them.
        if (rows != countedRows) {
          for (size_t c = 0; c < chromaWidth; ++c) {
            // For width 5 and sx = 1 the samples cover 2, 2 and 1 columns, because (2 << 1) + 1 is
            // not below 5; over two rows the counts are 4, 4 and 2.
            const bool pair = sx == 1 && (c << 1) + 1 < width;
            count[c] = static_cast<float>((pair ? 2 : 1) * rows);
          }
          countedRows = rows;
        }
        // The shift is exact, because bands and groups start on multiples of 1 << sy.
        Sample* cb = plane(1, groupRow >> sy);
        Sample* cr = plane(2, groupRow >> sy);
        const int samples = static_cast<int>(chromaWidth);
        if constexpr (sizeof(Sample) == 1) {
          kernels::quantizeChroma8(cbSum.data(), count.data(), samples, k, cb);
          kernels::quantizeChroma8(crSum.data(), count.data(), samples, k, cr);
        } else {
          kernels::quantizeChroma16(cbSum.data(), count.data(), samples, k, cb);
          kernels::quantizeChroma16(crSum.data(), count.data(), samples, k, cr);
        }
      }
    });
    return true;
  }

  unsigned threads_;
  // Zero or less lets forEachBand choose the height from the region and the thread count.
  int bandRows_;
  // Mutable because the const render methods run their bands on it.
  mutable ThreadPool pool_;
};

}  // namespace

std::shared_ptr<RenderContext> RenderContext::makeUnmanaged() {
  return std::make_shared<PooledRenderContext>(availableProcessors(), 0);
}

std::shared_ptr<RenderContext> RenderContext::make(unsigned threads) {
  return std::make_shared<PooledRenderContext>(threads, 0);
}

// A positive bandRows fixes the band height, apart from rounding: 33 becomes 34 for output whose
// chroma is halved vertically.
std::shared_ptr<RenderContext> RenderContext::make(unsigned threads, int bandRows) {
  return std::make_shared<PooledRenderContext>(threads, bandRows);
}

}  // namespace tonaldock::image
