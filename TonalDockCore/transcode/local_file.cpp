#include "TonalDockCore/transcode/local_file.h"

#include <string>

namespace tonaldock::media {

namespace {

// The dictionary FFmpeg consumes; whatever it leaves is freed here.
class FileOnly {
 public:
  FileOnly() { av_dict_set(&options_, "protocol_whitelist", "file", 0); }
  ~FileOnly() { av_dict_free(&options_); }
  FileOnly(const FileOnly&) = delete;
  FileOnly& operator=(const FileOnly&) = delete;
  AVDictionary** get() { return &options_; }

 private:
  AVDictionary* options_ = nullptr;
};

}  // namespace

std::string localFileURL(const std::filesystem::path& file) { return "file:" + file.native(); }

int openLocalInput(AVFormatContext** context, const std::filesystem::path& file) {
  FileOnly options;
  return avformat_open_input(context, localFileURL(file).c_str(), nullptr, options.get());
}

int openLocalOutput(AVIOContext** io, const std::filesystem::path& file,
                    const AVIOInterruptCB* interrupt) {
  FileOnly options;
  return avio_open2(io, localFileURL(file).c_str(), AVIO_FLAG_WRITE, interrupt, options.get());
}

}  // namespace tonaldock::media
