#include "TonalDockCore/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "TonalDockCore/image/color_cube.h"
#include "TonalDockCore/image/image_node.h"
#include "TonalDockCore/image/pixel_kernels.h"

namespace tonaldock::image {

// ---------------------------------------------------------------------------------------------
// Evaluation helpers

EvalContext::EvalContext() = default;

EvalContext::~EvalContext() {
  for (float* block : blocks_) std::free(block);
}

Planes EvalContext::acquire() {
  if (used_ == blocks_.size()) {
    void* memory = std::aligned_alloc(64, sizeof(float) * 4 * kSegment);
    if (!memory) throw std::bad_alloc();
    blocks_.push_back(static_cast<float*>(memory));
  }
  float* base = blocks_[used_++];
  return Planes{{base, base + kSegment, base + 2 * kSegment, base + 3 * kSegment}};
}

void EvalContext::release() { --used_; }

void fillZero(const Planes& planes, int from, int to) {
  if (to <= from) return;
  for (float* c : planes.c) std::memset(c + from, 0, sizeof(float) * static_cast<size_t>(to - from));
}

void fillZero(const Planes& planes, int n) { fillZero(planes, 0, n); }

void ImageNode::copyPlanes(const Planes& from, const Planes& to, int n) {
  for (int c = 0; c < 4; ++c) {
    std::memcpy(to.c[c], from.c[c], sizeof(float) * static_cast<size_t>(n));
  }
}

bool ImageNode::dependsOn(const ImageNode* node) const {
  if (node == this) return true;
  const ImageNode* list[2];
  inputs(list);
  for (const ImageNode* input : list) {
    if (input && input->dependsOn(node)) return true;
  }
  return false;
}

PixelBounds pixelBounds(const Rect& extent) {
  constexpr double limit = 1 << 30;
  auto first = [&](double lo) {
    return static_cast<long long>(std::clamp(std::ceil(lo - 0.5), -limit, limit));
  };
  if (extent.isInfinite()) return {-(1LL << 30), -(1LL << 30), 1LL << 30, 1LL << 30};
  if (extent.isEmpty()) return {0, 0, 0, 0};
  return {first(extent.minX()), first(extent.minY()), first(extent.maxX()),
          first(extent.maxY())};
}


namespace {

Rect unionOf(const Rect& a, const Rect& b) {
  if (a.isInfinite() || b.isInfinite()) return Rect::infinite();
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---------------------------------------------------------------------------------------------
// Sources

class BitmapNode final : public ImageNode {
 public:
  explicit BitmapNode(std::shared_ptr<const RGBA8Bitmap> bitmap)
      : ImageNode({0, 0, static_cast<double>(bitmap->width), static_cast<double>(bitmap->height)}),
        bitmap_(std::move(bitmap)) {
    honourChannelMask();
  }

  void compute(EvalContext&, int y, int x0, int n, const Planes& out) const override {
    SegmentSpan span = inside(y, x0, n);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
    if (span.empty()) return;
    const std::uint8_t* row = bitmap_->row(bitmap_->height - 1 - y) + 4 * (x0 + span.from);
    kernels::unpackRGBA8(row, out, span.from, span.to);
  }

 private:
  std::shared_ptr<const RGBA8Bitmap> bitmap_;
};

class FloatRGBANode final : public ImageNode {
 public:
  explicit FloatRGBANode(std::shared_ptr<const FloatRGBAImage> pixels)
      : ImageNode({0, 0, static_cast<double>(pixels->width), static_cast<double>(pixels->height)}),
        pixels_(std::move(pixels)) {
    honourChannelMask();
  }

  void compute(EvalContext&, int y, int x0, int n, const Planes& out) const override {
    SegmentSpan span = inside(y, x0, n);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
    if (span.empty()) return;
    const float* row = pixels_->pixels.data() +
                       (static_cast<size_t>(pixels_->height - 1 - y) * pixels_->width + x0) * 4;
    for (int i = span.from; i < span.to; ++i) {
      for (int c = 0; c < 4; ++c) out.c[c][i] = row[4 * i + c];
    }
  }

 private:
  std::shared_ptr<const FloatRGBAImage> pixels_;
};

class ConstantNode final : public ImageNode {
 public:
  explicit ConstantNode(Vec4 color) : ImageNode(Rect::infinite()), color_(color) {
    honourChannelMask();
  }
  void compute(EvalContext&, int, int, int n, const Planes& out) const override {
    const float v[4] = {color_.x, color_.y, color_.z, color_.w};
    for (int c = 0; c < 4; ++c) std::fill(out.c[c], out.c[c] + n, v[c]);
  }

 private:
  Vec4 color_;
};

class NoiseNode final : public ImageNode {
 public:
  NoiseNode() : ImageNode(Rect::infinite()) { honourChannelMask(); }
  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    kernels::noise(y, x0, n, out, context.wantedChannels);
  }
};

// ---------------------------------------------------------------------------------------------
// Per-pixel operations

class ColorMatrixNode final : public ImageNode {
 public:
  ColorMatrixNode(std::shared_ptr<const ImageNode> input, const kernels::Matrix& matrix)
      : ImageNode(input->extent()), input_(std::move(input)), matrix_(matrix) {
    honourChannelMask();
    for (int o = 0; o < 4; ++o) {
      for (int i = 0; i < 4; ++i) {
        if (matrix_.m[o][i] != 0.0f) inputsOf_[o] |= 1u << i;
      }
    }
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    const unsigned wanted = context.wantedChannels;
    unsigned needed = 0;
    for (int o = 0; o < 4; ++o) {
      if (wanted & (1u << o)) needed |= inputsOf_[o];
    }
    context.wantedChannels = needed;
    input_->evalRow(context, y, x0, n, out);
    context.wantedChannels = wanted;
    // Outside the input's extent the pixels stay transparent, as the bias is not applied there.
    SegmentSpan span = inside(y, x0, n);
    if (span.empty()) return;
    kernels::colorMatrix(matrix_, out, span.from, span.to);
  }

  const kernels::Matrix& matrix() const { return matrix_; }
  const std::shared_ptr<const ImageNode>& input() const { return input_; }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = input_.get();
    list[1] = nullptr;
  }

 private:
  std::shared_ptr<const ImageNode> input_;
  kernels::Matrix matrix_;
  unsigned inputsOf_[4] = {0, 0, 0, 0};  // input channels each output channel uses
};

class ColorCubeNode final : public ImageNode {
 public:
  ColorCubeNode(std::shared_ptr<const ImageNode> input, std::shared_ptr<const ColorCube> cube)
      : ImageNode(input->extent()), input_(std::move(input)), cube_(std::move(cube)) {
    // A diagonal matrix that keeps alpha (the range expansion before the LUT) is applied inside
    // the lookup instead of in a pass of its own.
    const auto* matrix = dynamic_cast<const ColorMatrixNode*>(input_.get());
    if (matrix && matrix->matrix().diagonal && matrix->matrix().m[3][3] == 1.0f &&
        matrix->matrix().bias[3] == 0.0f) {
      source_ = matrix->input();
      for (int c = 0; c < 3; ++c) {
        scale_[c] = matrix->matrix().m[c][c];
        bias_[c] = matrix->matrix().bias[c];
      }
    }
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    source()->evalRow(context, y, x0, n, out);
    SegmentSpan span = inside(y, x0, n);
    if (span.empty()) return;
    lookup(out, out, span, nullptr);
  }

  // The node whose pixels the lookup reads: the folded matrix's input, else the direct input.
  const ImageNode* source() const { return source_ ? source_.get() : input_.get(); }

  // Grades [span) of `in` (pixels of source()) into `out`, which may be `in`. With `amount`,
  // the result is blended with `in` as a mix node would blend it.
  void lookup(const Planes& in, const Planes& out, SegmentSpan span, const float* amount) const {
    const int f = span.from;
    kernels::CubePass pass{{in.r() + f, in.g() + f, in.b() + f},
                           {out.r() + f, out.g() + f, out.b() + f}};
    if (source_) {
      pass.scale = scale_;
      pass.bias = bias_;
    }
    if (amount) {
      pass.mixed = true;
      pass.amount = *amount;
      pass.rest = 1.0f - *amount;
    }
    cube_->lookup(pass, static_cast<size_t>(span.to - span.from));
  }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = input_.get();
    list[1] = nullptr;
  }

 private:
  std::shared_ptr<const ImageNode> input_;
  std::shared_ptr<const ColorCube> cube_;
  std::shared_ptr<const ImageNode> source_;  // the matrix's input when the matrix is folded in
  float scale_[3] = {1, 1, 1}, bias_[3] = {0, 0, 0};
};

// ---------------------------------------------------------------------------------------------
// Geometry

class CropNode final : public ImageNode {
 public:
  CropNode(std::shared_ptr<const ImageNode> input, Rect rect)
      : ImageNode(input->extent().intersection(rect)), input_(std::move(input)) {
    honourChannelMask();
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    SegmentSpan span = inside(y, x0, n);
    if (span.empty()) {
      fillZero(out, n);
      return;
    }
    if (span.full(n)) {
      input_->evalRow(context, y, x0, n, out);
      return;
    }
    Planes shifted{{out.c[0] + span.from, out.c[1] + span.from, out.c[2] + span.from,
                    out.c[3] + span.from}};
    input_->evalRow(context, y, x0 + span.from, span.to - span.from, shifted);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
  }

  const std::shared_ptr<const ImageNode>& input() const { return input_; }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = input_.get();
    list[1] = nullptr;
  }

 private:
  std::shared_ptr<const ImageNode> input_;
};

// Moves by whole pixels; a fractional offset moves the extent exactly but samples the nearest
// pixel (the chain and the render engine only move by whole pixels).
class TranslateNode final : public ImageNode {
 public:
  TranslateNode(std::shared_ptr<const ImageNode> input, double dx, double dy)
      : ImageNode(input->extent().offsetBy(dx, dy)),
        input_(std::move(input)),
        dx_(static_cast<int>(std::lround(dx))),
        dy_(static_cast<int>(std::lround(dy))) {
    honourChannelMask();
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    input_->evalRow(context, y - dy_, x0 - dx_, n, out);
  }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = input_.get();
    list[1] = nullptr;
  }

 private:
  std::shared_ptr<const ImageNode> input_;
  int dx_, dy_;
};

// ---------------------------------------------------------------------------------------------
// Compositing

enum class Blend { mix, add, sourceOver };

class BlendNode final : public ImageNode {
 public:
  BlendNode(std::shared_ptr<const ImageNode> top, std::shared_ptr<const ImageNode> background,
            Blend blend, float amount)
      : ImageNode(unionOf(top->extent(), background->extent())),
        top_(std::move(top)),
        background_(std::move(background)),
        blend_(blend),
        amount_(amount),
        topUsesBackground_(top_->dependsOn(background_.get())) {
    if (blend != Blend::sourceOver) honourChannelMask();
    if (blend == Blend::add) findScaledNoise();
    if (blend == Blend::mix) {
      const auto* cube = dynamic_cast<const ColorCubeNode*>(top_.get());
      if (cube && cube->source() == background_.get()) gradedSource_ = cube;
    }
  }

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    SegmentSpan topSpan = top_->inside(y, x0, n);
    if (noiseOnTop_) {
      // Dither: the scaled noise is added straight onto the background.
      background_->evalRow(context, y, x0, n, out);
      if (topSpan.empty()) return;
      unsigned channels = 0;
      for (int c = 0; c < 4; ++c) {
        // Adding noise·0 + 0 would change nothing.
        if (noiseScale_[c] != 0.0f || noiseBias_[c] != 0.0f) channels |= 1u << c;
      }
      const Planes at{{out.c[0] + topSpan.from, out.c[1] + topSpan.from, out.c[2] + topSpan.from,
                       out.c[3] + topSpan.from}};
      kernels::addNoise(y, x0 + topSpan.from, topSpan.to - topSpan.from, noiseScale_, noiseBias_,
                        channels & context.wantedChannels, at);
      return;
    }
    if (gradedSource_) {
      // The LUT at a strength: the source is read once and graded and blended in one pass.
      // The lookup mixes channels, so it needs all of them whatever the caller wants.
      ScratchPlanes below(context);
      const unsigned wanted = context.wantedChannels;
      context.wantedChannels = 0xF;
      background_->evalRow(context, y, x0, n, *below);
      context.wantedChannels = wanted;
      fillZero(out, 0, topSpan.from);
      fillZero(out, topSpan.to, n);
      if (topSpan.empty()) return;
      gradedSource_->lookup(*below, out, topSpan, &amount_);
      // The lookup keeps alpha, so the top's alpha is the source's.
      const int f = topSpan.from, count = topSpan.to - topSpan.from;
      std::copy(below->a() + f, below->a() + topSpan.to, out.a() + f);
      const Planes top{{nullptr, nullptr, nullptr, out.a() + f}};
      const Planes source{{nullptr, nullptr, nullptr, below->a() + f}};
      kernels::mix(top, source, amount_, count, 1u << 3);
      return;
    }
    if (topSpan.empty() && blend_ != Blend::mix) {
      // Where the top image is transparent, addition and source-over give the background.
      background_->evalRow(context, y, x0, n, out);
      return;
    }
    ScratchPlanes below(context);
    background_->evalRow(context, y, x0, n, *below);
    if (topUsesBackground_) {
      // The graded picture blended with its own source: compute the source once.
      const EvalContext::Memo saved = context.memo;
      context.memo = {background_.get(), y, x0, n, context.wantedChannels, *below};
      top_->evalRow(context, y, x0, n, out);
      context.memo = saved;
    } else {
      top_->evalRow(context, y, x0, n, out);
    }
    switch (blend_) {
      case Blend::mix:
        kernels::mix(out, *below, amount_, n);
        break;
      case Blend::add:
        kernels::add(out, *below, n);
        break;
      case Blend::sourceOver:
        kernels::sourceOver(out, *below, n);
        break;
    }
  }

 protected:
  void inputs(const ImageNode* (&list)[2]) const override {
    list[0] = top_.get();
    list[1] = background_.get();
  }

 private:
  // Recognises top = diagonal matrix of (cropped) noise.
  void findScaledNoise() {
    const auto* matrix = dynamic_cast<const ColorMatrixNode*>(top_.get());
    if (!matrix || !matrix->matrix().diagonal) return;
    const ImageNode* below = matrix->input().get();
    if (const auto* crop = dynamic_cast<const CropNode*>(below)) below = crop->input().get();
    if (!dynamic_cast<const NoiseNode*>(below)) return;
    for (int c = 0; c < 4; ++c) {
      noiseScale_[c] = matrix->matrix().m[c][c];
      noiseBias_[c] = matrix->matrix().bias[c];
    }
    noiseOnTop_ = true;
  }

  std::shared_ptr<const ImageNode> top_;
  std::shared_ptr<const ImageNode> background_;
  Blend blend_;
  float amount_;
  bool topUsesBackground_;
  const ColorCubeNode* gradedSource_ = nullptr;  // top is a lookup of the background itself
  bool noiseOnTop_ = false;
  float noiseScale_[4] = {}, noiseBias_[4] = {};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Image

Image Image::fromBitmap(std::shared_ptr<const RGBA8Bitmap> bitmap) {
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 ||
      bitmap->pixels.size() < static_cast<size_t>(bitmap->width) * bitmap->height * 4) {
    return {};
  }
  auto node = std::make_shared<BitmapNode>(std::move(bitmap));
  return Image(node, node->extent());
}

Image Image::fromFloatRGBA(std::shared_ptr<const FloatRGBAImage> pixels) {
  if (!pixels || pixels->width <= 0 || pixels->height <= 0 ||
      pixels->pixels.size() < static_cast<size_t>(pixels->width) * pixels->height * 4) {
    return {};
  }
  auto node = std::make_shared<FloatRGBANode>(std::move(pixels));
  return Image(node, node->extent());
}

Image Image::randomNoise() {
  auto node = std::make_shared<NoiseNode>();
  return Image(node, node->extent());
}

Image Image::constantColor(Vec4 rgba) {
  auto node = std::make_shared<ConstantNode>(rgba);
  return Image(node, node->extent());
}

Image Image::colorMatrix(Vec4 rVector, Vec4 gVector, Vec4 bVector, Vec4 aVector,
                         Vec4 bias) const {
  if (isEmpty()) return {};
  kernels::Matrix m = kernels::Matrix::make(rVector, gVector, bVector, aVector, bias);
  auto node = std::make_shared<ColorMatrixNode>(node_, m);
  return Image(node, node->extent());
}

Image Image::colorCube(std::shared_ptr<const ColorCube> cube) const {
  if (isEmpty() || !cube) return {};
  auto node = std::make_shared<ColorCubeNode>(node_, std::move(cube));
  return Image(node, node->extent());
}

Image Image::mix(const Image& background, float amount) const {
  if (isEmpty() || background.isEmpty()) return {};
  auto node = std::make_shared<BlendNode>(node_, background.node_, Blend::mix, amount);
  return Image(node, node->extent());
}

Image Image::addedOnto(const Image& background) const {
  if (isEmpty() || background.isEmpty()) return {};
  auto node = std::make_shared<BlendNode>(node_, background.node_, Blend::add, 0.0f);
  return Image(node, node->extent());
}

Image Image::compositedOver(const Image& background) const {
  if (isEmpty() || background.isEmpty()) return {};
  auto node = std::make_shared<BlendNode>(node_, background.node_, Blend::sourceOver, 0.0f);
  return Image(node, node->extent());
}

Image Image::cropped(const Rect& rect) const {
  if (isEmpty()) return {};
  auto node = std::make_shared<CropNode>(node_, rect);
  return Image(node, node->extent());
}

Image Image::translated(double dx, double dy) const {
  if (isEmpty()) return {};
  if (dx == 0 && dy == 0) return *this;
  auto node = std::make_shared<TranslateNode>(node_, dx, dy);
  return Image(node, node->extent());
}

}  // namespace tonaldock::image
