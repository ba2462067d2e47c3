// The watermark picture: whether the outputs get one, and whether it can be read.
#include "TonalDockCore/transcode/watermark_error.h"
#include "TonalDockCore/transcode/watermark_picture.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::model {

bool AppModel::watermarkApplies() const {
  return outputPurpose_ != OutputPurpose::editingProxy || burnInLUT_;
}

FilterSettings AppModel::previewFilterSettings() const {
  FilterSettings settings = filterSettings_;
  if (!watermarkApplies()) settings.watermark.reset();
  return settings;
}

// The one place the model reads the picture; the batch reads it again when it starts.
void AppModel::checkWatermarkPicture() {
  OptionalText error;
  if (watermarkApplies()) {
    try {
      media::watermarkPictureFor(filterSettings_);
    } catch (const WatermarkError& problem) {
      error = QString::fromStdString(problem.message());
    }
  }
  setWatermarkError(std::move(error));
}

}  // namespace tonaldock::model
