#include "TonalDockCore/transcode/preview_renderer.h"

namespace tonaldock {

struct PreviewRenderer::Impl {
  std::shared_ptr<image::RenderContext> context;
};

PreviewRenderer::PreviewRenderer(std::shared_ptr<image::RenderContext> context)
    : impl_(std::make_unique<Impl>()) {
  impl_->context = std::move(context);
}

PreviewRenderer::~PreviewRenderer() = default;

double PreviewRenderer::duration(const std::filesystem::path& url) {
  throw PreviewError::unreadable(url, "not implemented yet");
}

FramePreview PreviewRenderer::preview(const std::filesystem::path& url, double seconds,
                                      const std::optional<CubeLUT>&, const FilterSettings&) {
  throw PreviewError::frameUnavailable(url, seconds);
}

void PreviewRenderer::forget(const std::filesystem::path&) {}

void PreviewRenderer::forgetAll() {}

}  // namespace tonaldock
