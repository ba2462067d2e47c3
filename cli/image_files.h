#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/temporary_files.h"

namespace tonaldock::cli {

// A still picture that could not be written; the message is German and complete.
struct PictureWriteFailure {
  std::string message;
};

enum class PictureFormat { png, tiff, jpeg };

// By the file's extension in any case: .png, .tif/.tiff, .jpg/.jpeg.
std::optional<PictureFormat> pictureFormatFor(const std::filesystem::path& path);

// A picture encoded into a hidden file beside its destination, which becomes the destination
// only on commit(). Dropped uncommitted, the hidden file is removed, so a failure or an
// interruption never leaves a partial picture behind.
class PendingPicture {
 public:
  // Encodes `bitmap` with FFmpeg (8 bits per channel). Throws PictureWriteFailure.
  PendingPicture(const image::RGBA8Bitmap& bitmap, PictureFormat format,
                 std::filesystem::path destination);
  ~PendingPicture();
  PendingPicture(const PendingPicture&) = delete;
  PendingPicture& operator=(const PendingPicture&) = delete;

  // Moves the picture into place, replacing a file of that name. Throws PictureWriteFailure.
  void commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  bool committed_ = false;
  TemporaryFileRegistration registration_;
};

}  // namespace tonaldock::cli
