#pragma once

// Inside of the image graph; not part of the public interface of the image layer.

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
    Planes planes{};
  };
  Memo memo;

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
  explicit ImageNode(Rect extent) : extent_(extent) {}
  virtual ~ImageNode() = default;

  // Fills n (≤ kSegment) pixels of row y starting at column x0 into `out`; pixels outside the
  // extent are transparent black (0, 0, 0, 0).
  void evalRow(EvalContext& context, int y, int x0, int n, const Planes& out) const {
    const EvalContext::Memo& memo = context.memo;
    if (memo.node == this && memo.y == y && memo.x0 == x0 && memo.n == n) {
      copyPlanes(memo.planes, out, n);
      return;
    }
    compute(context, y, x0, n, out);
  }

  const Rect& extent() const { return extent_; }

  // True when `node` is this node or one of its inputs, directly or indirectly.
  bool dependsOn(const ImageNode* node) const;

 protected:
  virtual void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const = 0;
  // The inputs, for dependsOn().
  virtual void inputs(const ImageNode* (&list)[2]) const { list[0] = list[1] = nullptr; }

 private:
  static void copyPlanes(const Planes& from, const Planes& to, int n);
  Rect extent_;
};

void fillZero(const Planes& planes, int n);
void fillZero(const Planes& planes, int from, int to);

// A pixel belongs to an extent when its centre lies inside it; for whole-pixel extents that
// is simply minX ≤ x < maxX.
struct SegmentSpan {
  int from = 0;  // first index in the segment inside the extent
  int to = 0;    // one past the last
  bool empty() const { return from >= to; }
  bool full(int n) const { return from == 0 && to == n; }
};
SegmentSpan insideSpan(const Rect& extent, int y, int x0, int n);

// Whole-pixel bounds of an extent, clamped to a range that int arithmetic can take.
struct PixelBounds {
  long long x0, y0, x1, y1;  // [x0, x1) × [y0, y1)
};
PixelBounds pixelBounds(const Rect& extent);

}  // namespace tonaldock::image
