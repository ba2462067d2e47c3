#pragma once

#include <memory>
#include <string>

#include "TonalDockCore/image/geometry.h"
#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::image {

class ImageNode;
class ColorCube;

// An immutable, lazily evaluated image: a node of a graph plus its extent. Building an image
// only builds the graph; pixels are computed when a RenderContext renders it. Values pass
// through unchanged (no colour management). Cheap to copy; safe to share between threads.
class Image {
 public:
  Image() = default;  // the empty image: no node, empty extent

  // Sources. The buffer (or keepAlive, for frames) is held by the graph until it is dropped.
  // Pixel (0, 0) of a source is the bottom-left pixel, so the top row of the buffer lies at
  // y = height − 1.
  static Image fromBitmap(std::shared_ptr<const RGBA8Bitmap> bitmap);
  static Image fromFloatRGBA(std::shared_ptr<const FloatRGBAImage> pixels);
  // YCbCr frame converted to RGB by its own matrix and range, full precision; rotated upright
  // by `rotation` (the extent is the rotated size, origin (0, 0)).
  static Image fromPlanarFrame(const PlanarFrameView& frame, DisplayRotation rotation,
                               std::shared_ptr<const void> keepAlive);
  // Uniform 0…1 per channel (alpha too), independent per channel, infinite extent; the value
  // at a pixel is a hash of its position, so every render gives the same pattern.
  static Image randomNoise();
  // White anti-aliased glyphs (premultiplied alpha) on transparent, origin (0, 0) at the
  // bottom left of the text's box. Font resolved through fontconfig; sizePixels is the em size.
  // Returns the empty image when the font or text cannot be rendered.
  static Image text(const std::string& utf8, const std::string& fontName, double sizePixels,
                    double scaleFactor = 1.0);
  // A constant colour with infinite extent.
  static Image constantColor(Vec4 rgba);

  // Per-pixel operations.
  // out = r·R + g·G + b·B + a·A + bias per output channel, i.e. outR = dot(rVector, px) + bias.x
  Image colorMatrix(Vec4 rVector, Vec4 gVector, Vec4 bVector, Vec4 aVector, Vec4 bias) const;
  // The empty image when `cube` is null.
  Image colorCube(std::shared_ptr<const ColorCube> cube) const;
  // amount·self + (1 − amount)·background, over the union of extents.
  Image mix(const Image& background, float amount) const;
  // self + background per channel (addition compositing).
  Image addedOnto(const Image& background) const;
  // Source-over: self + (1 − self.alpha)·background (premultiplied).
  Image compositedOver(const Image& background) const;

  // Geometry.
  Image cropped(const Rect& rect) const;
  Image translated(double dx, double dy) const;
  // Lanczos down-scaling by `scale` horizontally·aspectRatio and `scale` vertically;
  // the result's extent starts at the scaled origin.
  Image lanczosScaled(double scale, double aspectRatio = 1.0) const;

  Rect extent() const { return extent_; }
  bool isEmpty() const { return node_ == nullptr; }

  const std::shared_ptr<const ImageNode>& node() const { return node_; }
  Image(std::shared_ptr<const ImageNode> node, Rect extent)
      : node_(std::move(node)), extent_(extent) {}

 private:
  std::shared_ptr<const ImageNode> node_;
  Rect extent_;
};

}  // namespace tonaldock::image
