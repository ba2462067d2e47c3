#pragma once

#include <filesystem>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tonaldock::media {

// FFmpeg reads a name as a URL: "http://…" is fetched, "concat:…", "subfile,…" and "data:…"
// are assembled from the name itself, and a container may point at further URLs. Every clip
// and output goes through these two instead, which name the file as "file:" and allow no
// other protocol, also for whatever the container refers to.

// "file:" and the name: what FFmpeg reads as this local file whatever the name looks like.
std::string localFileURL(const std::filesystem::path& file);

// avformat_open_input for a local file. `context` may be allocated beforehand (with its
// interrupt callback); on failure FFmpeg frees it. Returns FFmpeg's status.
int openLocalInput(AVFormatContext** context, const std::filesystem::path& file);

// avio_open2 for writing a local file. Returns FFmpeg's status.
int openLocalOutput(AVIOContext** io, const std::filesystem::path& file,
                    const AVIOInterruptCB* interrupt);

}  // namespace tonaldock::media
