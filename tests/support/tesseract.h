#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Tesseract OCR as an independent reader of burnt-in text (package tesseract-ocr).
namespace tonaldock::testing {

inline bool haveTesseract() {
  return run({"/bin/sh", "-c", "command -v tesseract"}).exitStatus == 0;
}

// The one line of text in `picture`, without white space; `extra` goes to tesseract after
// "--psm 7" (e.g. a character whitelist).
inline std::string readLine(const std::filesystem::path& picture,
                            const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv{"tesseract", picture.string(), "stdout", "--psm", "7"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::string text = run(argv).out;
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](unsigned char c) { return std::isspace(c); }),
             text.end());
  return text;
}

}  // namespace tonaldock::testing
