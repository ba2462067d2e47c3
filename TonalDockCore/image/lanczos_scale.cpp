#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "TonalDockCore/image/image.h"
#include "TonalDockCore/image/image_node.h"
#include "TonalDockCore/image/pixel_kernels.h"

namespace tonaldock::image {

namespace {

constexpr double kLobes = 3.0;

double lanczos(double t) {
  t = std::fabs(t);
  if (t < 1e-9) return 1.0;
  if (t >= kLobes) return 0.0;
  const double pt = std::numbers::pi * t;
  return kLobes * std::sin(pt) * std::sin(pt / kLobes) / (pt * pt);
}

// The taps of one axis: for every output index, `taps` input indices (clamped to the input,
// which repeats the edge pixels), the unclamped first index and the normalised weights.
struct Taps {
  int taps = 0;
  std::vector<int> index;
  std::vector<int> first;
  std::vector<float> weight;

  Taps(int inputLength, int outputLength) {
    const double factor = static_cast<double>(outputLength) / inputLength;
    const double stretch = std::min(1.0, factor);  // widen the kernel when shrinking
    const double radius = kLobes / stretch;
    taps = static_cast<int>(std::ceil(2 * radius)) + 1;
    index.resize(static_cast<size_t>(taps) * outputLength);
    first.resize(static_cast<size_t>(outputLength));
    weight.resize(index.size());
    for (int o = 0; o < outputLength; ++o) {
      const double centre = (o + 0.5) / factor - 0.5;
      const int start = static_cast<int>(std::floor(centre - radius)) + 1;
      first[static_cast<size_t>(o)] = start;
      double sum = 0;
      std::vector<double> w(static_cast<size_t>(taps));
      for (int t = 0; t < taps; ++t) {
        w[static_cast<size_t>(t)] = lanczos((start + t - centre) * stretch);
        sum += w[static_cast<size_t>(t)];
      }
      for (int t = 0; t < taps; ++t) {
        const size_t k = static_cast<size_t>(o) * taps + t;
        index[k] = std::clamp(start + t, 0, inputLength - 1);
        weight[k] = static_cast<float>(w[static_cast<size_t>(t)] / sum);
      }
    }
  }
};

// Separable Lanczos-3. Each thread keeps the input rows it has already filtered horizontally
// in a small ring, so consecutive output rows reuse them; only those rows are materialised.
class LanczosNode final : public ImageNode {
 public:
  LanczosNode(std::shared_ptr<const ImageNode> input, PixelBounds in, Rect extent, int outX,
              int outY, int outW, int outH)
      : ImageNode(extent),
        input_(std::move(input)),
        in_(in),
        inW_(static_cast<int>(in.x1 - in.x0)),
        inH_(static_cast<int>(in.y1 - in.y0)),
        outX_(outX),
        outY_(outY),
        outW_(outW),
        outH_(outH),
        horizontal_(inW_, outW),
        vertical_(inH_, outH),
        paddedTaps_((horizontal_.taps + 7) / 8 * 8),
        pad_(paddedTaps_ + 1) {
    // Horizontal weights in groups of eight, zeros after the last tap.
    paddedWeight_.assign(static_cast<size_t>(outW_) * paddedTaps_, 0.0f);
    for (int o = 0; o < outW_; ++o) {
      for (int t = 0; t < horizontal_.taps; ++t) {
        paddedWeight_[static_cast<size_t>(o) * paddedTaps_ + t] =
            horizontal_.weight[static_cast<size_t>(o) * horizontal_.taps + t];
      }
    }
    // The horizontal pass reads from a row padded with copies of its edge pixels, so that its
    // indices need no clamping.
    paddedFirst_.resize(horizontal_.first.size());
    for (size_t o = 0; o < paddedFirst_.size(); ++o) {
      paddedFirst_[o] = std::clamp(horizontal_.first[o], -pad_, inW_) + pad_;
    }
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    SegmentSpan span = inside(y, x0, n);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
    if (span.empty()) return;
    auto& state = context.state<RowCache>(this, [&] { return std::make_unique<RowCache>(*this); });
    const int j = y - outY_;
    const int firstColumn = x0 + span.from - outX_;
    const int count = span.to - span.from;
    for (int t = 0; t < vertical_.taps; ++t) {
      const size_t k = static_cast<size_t>(j) * vertical_.taps + t;
      const float w = vertical_.weight[k];
      const float* row = filteredRow(context, state, vertical_.index[k]);
      for (int c = 0; c < 4; ++c) {
        const float* src = row + static_cast<size_t>(c) * outW_ + firstColumn;
        float* dst = out.c[c] + span.from;
        if (t == 0) {
          kernels::scaleInto(dst, src, w, count);
        } else {
          kernels::scaleAdd(dst, src, w, count);
        }
      }
    }
  }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = input_.get();
    list[1] = nullptr;
  }

 private:
  struct RowCache : NodeState {
    explicit RowCache(const LanczosNode& node)
        : rowOf(static_cast<size_t>(node.vertical_.taps), -1),
          rows(static_cast<size_t>(node.vertical_.taps) * 4 * node.outW_),
          input(static_cast<size_t>(4) * (node.inW_ + 2 * node.pad_)) {}
    std::vector<int> rowOf;  // which input row each ring slot holds
    std::vector<float> rows;
    std::vector<float> input;
  };

  // Input row i (from the bottom of the input), filtered horizontally, channel planes of outW_.
  const float* filteredRow(EvalContext& context, RowCache& cache, int i) const {
    const size_t slot = static_cast<size_t>(i % vertical_.taps);
    float* row = cache.rows.data() + slot * 4 * outW_;
    if (cache.rowOf[slot] == i) return row;
    const size_t stride = static_cast<size_t>(inW_ + 2 * pad_);
    {
      ScratchPlanes segment(context);
      for (int x = 0; x < inW_; x += kSegment) {
        const int n = std::min(kSegment, inW_ - x);
        input_->evalRow(context, static_cast<int>(in_.y0) + i, static_cast<int>(in_.x0) + x, n,
                        *segment);
        for (int c = 0; c < 4; ++c) {
          std::copy(segment->c[c], segment->c[c] + n,
                    cache.input.data() + c * stride + static_cast<size_t>(pad_ + x));
        }
      }
    }
    for (int c = 0; c < 4; ++c) {
      float* padded = cache.input.data() + c * stride;
      std::fill(padded, padded + pad_, padded[pad_]);
      std::fill(padded + pad_ + inW_, padded + stride, padded[pad_ + inW_ - 1]);
      kernels::filterHorizontal(padded, paddedFirst_.data(), paddedWeight_.data(), paddedTaps_,
                                row + static_cast<size_t>(c) * outW_, outW_);
    }
    cache.rowOf[slot] = i;
    return row;
  }

  std::shared_ptr<const ImageNode> input_;
  PixelBounds in_;
  int inW_, inH_;
  int outX_, outY_, outW_, outH_;
  Taps horizontal_, vertical_;
  int paddedTaps_;
  int pad_;
  std::vector<int> paddedFirst_;
  std::vector<float> paddedWeight_;
};

}  // namespace

Image Image::lanczosScaled(double scale, double aspectRatio) const {
  if (isEmpty() || extent_.isInfinite() || extent_.isEmpty()) return {};
  const double sx = scale * aspectRatio, sy = scale;
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return {};
  const PixelBounds in = pixelBounds(extent_);
  const long long inW = in.x1 - in.x0, inH = in.y1 - in.y0;
  if (inW <= 0 || inH <= 0) return {};
  // Whole output pixels; the factors actually used are the ratio of the pixel counts so that
  // the picture fills the output exactly.
  const double outWd = std::max(1.0, std::round(inW * sx));
  const double outHd = std::max(1.0, std::round(inH * sy));
  if (outWd > (1 << 15) || outHd > (1 << 15)) return {};
  const int outX = static_cast<int>(std::round(in.x0 * sx));
  const int outY = static_cast<int>(std::round(in.y0 * sy));
  const int outW = static_cast<int>(outWd), outH = static_cast<int>(outHd);
  Rect extent{static_cast<double>(outX), static_cast<double>(outY), outWd, outHd};
  auto node = std::make_shared<LanczosNode>(node_, in, extent, outX, outY, outW, outH);
  return Image(node, extent);
}

}  // namespace tonaldock::image
