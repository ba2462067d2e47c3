/*
 * Presents a decoded planar YCbCr frame as an image whose rows are turned into RGB only when asked
 * for. Image::fromPlanarFrame checks the view and builds a node with the displayed size; its
 * compute then serves one row segment at a time and zeroes what lies outside the frame. Unrotated
 * frames go to the row kernels, while rotated ones are fetched pixel by pixel through
 * storedPosition. Picture y counts up from the bottom and stored rows count down from the top, so
 * both paths convert between the two. The samples are not copied, so the planes must stay valid as
 * long as the node.
 */
#include <cstdint>
#include <memory>

#include "TonalDockCore/image/image.h"
#include "TonalDockCore/image/image_node.h"
#include "TonalDockCore/image/pixel_kernels.h"
#include "TonalDockCore/image/ycbcr.h"

namespace tonaldock::image {

namespace {

// A decoded YCbCr frame as RGB. Chroma is taken from the sample covering each pixel (nearest
// neighbour), which keeps an untouched frame exact through decoding and re-encoding.
class PlanarFrameNode final : public ImageNode {
 public:
  PlanarFrameNode(const PlanarFrameView& frame, DisplayRotation rotation,
                  std::shared_ptr<const void> keepAlive, Rect extent)
      : ImageNode(extent),
        frame_(frame),
        rotation_(rotation),
        keepAlive_(std::move(keepAlive)),
        k_(coefficientsFor(frame.format)) {}

  void compute(EvalContext&, int y, int x0, int n, const Planes& out) const override {
    // Both fills come before the early return: when from equals to they cover all n values, so a
    // segment that misses the frame is still written.
    SegmentSpan span = inside(y, x0, n);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
    if (span.empty()) return;
    if (rotation_ == DisplayRotation::none) {
      // Stored rows are picture rows: the fast path along a row.
      const int row = frame_.height - 1 - y, sy = frame_.format.chromaShiftY;
      // Output index i shows column x0 + i, so this is the stored column for index span.from, not
      // for index 0.
      const int column = x0 + span.from;
      if (frame_.format.bitDepth == 8) {
        kernels::decodeYCbCr8(rowOf<std::uint8_t>(0, row), rowOf<std::uint8_t>(1, row >> sy),
                              rowOf<std::uint8_t>(2, row >> sy), column,
                              frame_.format.chromaShiftX, k_, out, span.from, span.to);
      } else {
        kernels::decodeYCbCr16(rowOf<std::uint16_t>(0, row), rowOf<std::uint16_t>(1, row >> sy),
                               rowOf<std::uint16_t>(2, row >> sy), column,
                               frame_.format.chromaShiftX, k_, out, span.from, span.to);
      }
      return;
    }
    if (frame_.format.bitDepth == 8) {
      evalSpan<std::uint8_t>(y, x0, span, out);
    } else {
      evalSpan<std::uint16_t>(y, x0, span, out);
    }
  }

 private:
  template <class Sample>
  const Sample* rowOf(int plane, int row) const {
    // The stride is added before the cast, so it is not scaled by sizeof(Sample).
    return reinterpret_cast<const Sample*>(frame_.planes[plane] + frame_.strides[plane] * row);
  }

  template <class Sample>
  Sample sample(int plane, int column, int row) const {
    const auto* line = reinterpret_cast<const Sample*>(frame_.planes[plane] +
                                                       frame_.strides[plane] * row);
    return line[column];
  }

  // Stored (column, row), rows from the top, of the displayed pixel (x, y), y from the bottom.
  void storedPosition(int x, int y, int& column, int& row) const {
    const int w = frame_.width, h = frame_.height;
    switch (rotation_) {
      case DisplayRotation::none:
        column = x, row = h - 1 - y;
        break;
      case DisplayRotation::upsideDown:
        // The half turn reverses the rows and the bottom-up y reverses them again, so y is the
        // stored row as it stands.
        column = w - 1 - x, row = y;
        break;
      case DisplayRotation::clockwise90: {
        // Displayed w' = h, h' = w; displayed (c, r) from the top shows stored (r, h − 1 − c).
        const int r = w - 1 - y;
        // With w = 4 and h = 2, the displayed top left pixel (0, 3) gives r = 0 and so stored
        // column 0, row 1, the bottom left.
        column = r, row = h - 1 - x;
        break;
      }
      case DisplayRotation::counterClockwise90: {
        // Displayed (c, r) from the top shows stored (w − 1 − r, c).
        const int r = w - 1 - y;
        column = w - 1 - r, row = x;
        break;
      }
    }
  }

  template <class Sample>
  void evalSpan(int y, int x0, SegmentSpan span, const Planes& out) const {
    const int sx = frame_.format.chromaShiftX, sy = frame_.format.chromaShiftY;
    float* r = out.r();
    float* g = out.g();
    float* b = out.b();
    float* a = out.a();
    for (int i = span.from; i < span.to; ++i) {
      int column = 0, row = 0;
      storedPosition(x0 + i, y, column, row);
      const float yy = static_cast<float>(sample<Sample>(0, column, row)) - k_.yOffset;
      // The shifts apply to stored coordinates, hence after the rotation: with sx = 1, stored
      // columns 6 and 7 both read chroma column 3.
      const float cb = static_cast<float>(sample<Sample>(1, column >> sx, row >> sy)) - k_.cOffset;
      const float cr = static_cast<float>(sample<Sample>(2, column >> sx, row >> sy)) - k_.cOffset;
      const float luma = k_.yScale * yy;
      r[i] = luma + k_.crToR * cr;
      g[i] = luma + k_.cbToG * cb + k_.crToG * cr;
      b[i] = luma + k_.cbToB * cb;
      a[i] = 1.0f;
    }
  }

  PlanarFrameView frame_;
  DisplayRotation rotation_;
  // Never read; it shares ownership of what the caller passed, which therefore lives at least as
  // long as the node.
  std::shared_ptr<const void> keepAlive_;
  YCbCrCoefficients k_;
};

}  // namespace

Image Image::fromPlanarFrame(const PlanarFrameView& frame, DisplayRotation rotation,
                             std::shared_ptr<const void> keepAlive) {
  if (frame.width <= 0 || frame.height <= 0 || !isSupported(frame.format)) return {};
  for (const auto* plane : frame.planes) {
    if (!plane) return {};
  }
  const bool quarterTurn = rotation == DisplayRotation::clockwise90 ||
                           rotation == DisplayRotation::counterClockwise90;
  // A 1920 × 1080 frame turned by a quarter has the extent 1080 × 1920. The extent starts at 0, 0,
  // so compute can use picture coordinates as frame positions directly.
  const double w = quarterTurn ? frame.height : frame.width;
  const double h = quarterTurn ? frame.width : frame.height;
  auto node = std::make_shared<PlanarFrameNode>(frame, rotation, std::move(keepAlive),
                                                Rect{0, 0, w, h});
  return Image(node, node->extent());
}

}  // namespace tonaldock::image
