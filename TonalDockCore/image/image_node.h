#pragma once

// Inside of the image graph; not part of the public interface of the image layer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "TonalDockCore/image/geometry.h"

namespace tonaldock::image {

// Pixels are evaluated in row segments of at most this many pixels, one float plane per
// channel, so that a whole chain of per-pixel nodes works on data that stays in L1.
inline constexpr int kSegment = 256;

// Four channel planes of one row segment (R, G, B, A), each kSegment floats, 32-byte aligned.
struct Planes {
  float* c[4];
  float* r() const { return c[0]; }
  float* g() const { return c[1]; }
  float* b() const { return c[2]; }
  float* a() const { return c[3]; }
};

class ImageNode;

// A pixel belongs to an extent when its centre lies inside it; for whole-pixel extents that
// is simply minX ≤ x < maxX.
struct SegmentSpan {
  int from = 0;  // first index in the segment inside the extent
  int to = 0;    // one past the last
  bool empty() const { return from >= to; }
  bool full(int n) const { return from == 0 && to == n; }
};

// Whole-pixel bounds of an extent, clamped to a range that int arithmetic can take.
struct PixelBounds {
  long long x0, y0, x1, y1;  // [x0, x1) × [y0, y1)
};
PixelBounds pixelBounds(const Rect& extent);

inline SegmentSpan insideSpan(const PixelBounds& b, int y, int x0, int n) {
  if (y < b.y0 || y >= b.y1) return {0, 0};
  const long long from = std::max<long long>(b.x0 - x0, 0);
  const long long to = std::min<long long>(b.x1 - x0, n);
  if (to <= from) return {0, 0};
  return {static_cast<int>(from), static_cast<int>(to)};
}

// Per-node state that lives for one band of one render on one thread (for example the rows a
// scaling node has already filtered).
class NodeState {
 public:
  virtual ~NodeState() = default;
};

// What one thread needs while evaluating a band: a stack of segment buffers and node states.
// Nothing here is shared between threads, so evaluation takes no locks.
class EvalContext {
 public:
  EvalContext();
  ~EvalContext();
  EvalContext(const EvalContext&) = delete;
  EvalContext& operator=(const EvalContext&) = delete;

  // Stack discipline: release in reverse order of acquisition (use ScratchPlanes).
  Planes acquire();
  void release();

  // While a node that uses the same input twice evaluates its second use, the first result is
  // offered here, so that the shared input is computed once per segment.
  struct Memo {
    const ImageNode* node = nullptr;
    int y = 0, x0 = 0, n = 0;
    unsigned channels = 0xF;  // the channels the planes hold
    Planes planes{};
  };
  Memo memo;

  // The channels (bit c for channel c) the node being evaluated needs from its input; the
  // others may be left as zeros. Lets the dither noise skip the alpha it would not use.
  unsigned wantedChannels = 0xF;

  template <class State, class Make>
  State& state(const void* key, Make&& make) {
    auto& slot = states_[key];
    if (!slot) slot = make();
    return static_cast<State&>(*slot);
  }

 private:
  std::vector<float*> blocks_;  // 4·kSegment floats each, 64-byte aligned
  size_t used_ = 0;
  std::unordered_map<const void*, std::unique_ptr<NodeState>> states_;
};

class ScratchPlanes {
 public:
  explicit ScratchPlanes(EvalContext& context) : context_(context), planes_(context.acquire()) {}
  ~ScratchPlanes() { context_.release(); }
  ScratchPlanes(const ScratchPlanes&) = delete;
  ScratchPlanes& operator=(const ScratchPlanes&) = delete;
  const Planes& operator*() const { return planes_; }
  const Planes* operator->() const { return &planes_; }

 private:
  EvalContext& context_;
  Planes planes_;
};

// One operation of the graph. Nodes are immutable after construction and pure: the value of
// a pixel depends only on its position, so a pixel may be computed twice (overlapping bands)
// and the renderer is free to choose rows, bands and threads.
class ImageNode {
 public:
  explicit ImageNode(Rect extent) : extent_(extent), bounds_(pixelBounds(extent)) {}
  virtual ~ImageNode() = default;

  // Fills n (≤ kSegment) pixels of row y starting at column x0 into `out`; pixels outside the
  // extent are transparent black (0, 0, 0, 0).
  void evalRow(EvalContext& context, int y, int x0, int n, const Planes& out) const {
    const EvalContext::Memo& memo = context.memo;
    if (memo.node == this && memo.y == y && memo.x0 == x0 && memo.n == n &&
        (context.wantedChannels & ~memo.channels) == 0) {
      copyPlanes(memo.planes, out, n);
      return;
    }
    if (honoursChannelMask_ || context.wantedChannels == 0xF) {
      compute(context, y, x0, n, out);
      return;
    }
    // A node that mixes channels needs all of them from its own inputs.
    const unsigned wanted = context.wantedChannels;
    context.wantedChannels = 0xF;
    compute(context, y, x0, n, out);
    context.wantedChannels = wanted;
  }

  const Rect& extent() const { return extent_; }
  const PixelBounds& bounds() const { return bounds_; }
  // The part of a row segment inside the extent.
  SegmentSpan inside(int y, int x0, int n) const { return insideSpan(bounds_, y, x0, n); }

  // True when `node` is this node or one of its inputs, directly or indirectly.
  bool dependsOn(const ImageNode* node) const;

 protected:
  // For nodes whose channels depend only on the same channels of their inputs (or that set
  // the mask themselves): they leave EvalContext::wantedChannels in force for their inputs.
  void honourChannelMask() { honoursChannelMask_ = true; }
  virtual void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const = 0;
  // The inputs, for dependsOn().
  virtual void inputs(const ImageNode* (&list)[2]) const { list[0] = list[1] = nullptr; }

 private:
  static void copyPlanes(const Planes& from, const Planes& to, int n);
  Rect extent_;
  PixelBounds bounds_;
  bool honoursChannelMask_ = false;
};

void fillZero(const Planes& planes, int n);
void fillZero(const Planes& planes, int from, int to);


}  // namespace tonaldock::image
