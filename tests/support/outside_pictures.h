#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tonaldock::testing {

// Watermark pictures as they come from outside: the valid kinds, and files made to cost a
// reader gigabytes or minutes. Each is made in a given folder; `refusal` is part of the German
// message it is refused with, empty for a picture that is used.
struct OutsidePicture {
  std::string name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string refusal;
  // Where `plan` answers otherwise: it records the picture's content, read whole, and refuses
  // a file too large for that.
  std::string refusalWhenPlanned = refusal;
};

const std::vector<OutsidePicture>& outsidePictures();

}  // namespace tonaldock::testing
