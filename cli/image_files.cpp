#include "cli/image_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <memory>
#include <random>
#include <system_error>

#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/local_file.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

using CodecContext = media::CodecContextPtr;
using Frame = media::FramePtr;
using Packet = media::PacketPtr;
using Scaler = media::SwsPtr;

PictureWriteFailure unwritable(const fs::path& destination) {
  return {"Das Bild " + destination.filename().string() + " konnte nicht geschrieben werden."};
}

struct Encoding {
  AVCodecID codec;
  AVPixelFormat pixelFormat;
};

Encoding encodingOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::tiff:
      return {AV_CODEC_ID_TIFF, AV_PIX_FMT_RGBA};
    case PictureFormat::jpeg:
      return {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P};
    case PictureFormat::png:
      break;
  }
  return {AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA};
}

// Encodes the bitmap and writes it to `path` through the image2 muxer.
void writePicture(const image::RGBA8Bitmap& bitmap, const Encoding& output, const fs::path& path,
                  const PictureWriteFailure& failure) {
  const AVCodec* codec = avcodec_find_encoder(output.codec);
  if (!codec) throw failure;
  CodecContext encoder(avcodec_alloc_context3(codec));
  if (!encoder) throw failure;
  encoder->width = bitmap.width;
  encoder->height = bitmap.height;
  encoder->pix_fmt = output.pixelFormat;
  encoder->time_base = AVRational{1, 25};
  if (output.codec == AV_CODEC_ID_MJPEG) {
    encoder->color_range = AVCOL_RANGE_JPEG;
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 2;
  }
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) throw failure;

  Frame frame(av_frame_alloc());
  if (!frame) throw failure;
  frame->width = bitmap.width;
  frame->height = bitmap.height;
  frame->format = output.pixelFormat;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw failure;
  Scaler scaler(sws_getContext(
      bitmap.width, bitmap.height, AV_PIX_FMT_RGBA, bitmap.width, bitmap.height, output.pixelFormat,
      SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!scaler) throw failure;
  const std::uint8_t* src[4] = {bitmap.pixels.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {bitmap.width * 4, 0, 0, 0};
  if (sws_scale(scaler.get(), src, srcStride, 0, bitmap.height, frame->data, frame->linesize) !=
      bitmap.height) {
    throw failure;
  }
  frame->pts = 0;

  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, "image2", path.c_str()) < 0 ||
      !rawOutput) {
    throw failure;
  }
  struct OutputCloser {
    void operator()(AVFormatContext* c) const {
      if (c->pb) avio_closep(&c->pb);
      avformat_free_context(c);
    }
  };
  std::unique_ptr<AVFormatContext, OutputCloser> muxer(rawOutput);
  AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) {
    throw failure;
  }
  stream->time_base = encoder->time_base;
  if (media::openLocalOutput(&muxer->pb, path, nullptr) < 0) throw failure;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "update", "1", 0);  // one file, its name is not a pattern
  const int header = avformat_write_header(muxer.get(), &options);
  av_dict_free(&options);
  if (header < 0) throw failure;

  Packet packet(av_packet_alloc());
  if (!packet || avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
      avcodec_send_frame(encoder.get(), nullptr) < 0) {
    throw failure;
  }
  int written = 0;
  for (;;) {
    const int received = avcodec_receive_packet(encoder.get(), packet.get());
    if (received == AVERROR_EOF) break;
    if (received < 0) throw failure;
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    if (av_write_frame(muxer.get(), packet.get()) < 0) throw failure;
    ++written;
  }
  if (written == 0 || av_write_trailer(muxer.get()) < 0) throw failure;
  if (avio_closep(&muxer->pb) < 0) throw failure;
}

// A hidden file beside the destination, so that the final rename stays on one file system.
fs::path temporaryBeside(const fs::path& destination) {
  std::random_device random;
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (".tonal-dock-picture-" + std::to_string(random()) +
                                   destination.extension().string());
    std::error_code error;
    if (!fs::exists(candidate, error) && !error) return candidate;
  }
  throw unwritable(destination);
}

}  // namespace

std::optional<PictureFormat> pictureFormatFor(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return PictureFormat::png;
  if (ext == ".tif" || ext == ".tiff") return PictureFormat::tiff;
  if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::jpeg;
  return std::nullopt;
}

PendingPicture::PendingPicture(const image::RGBA8Bitmap& bitmap, PictureFormat format,
                               fs::path destination)
    : destination_(std::move(destination)), temporary_(temporaryBeside(destination_)),
      registration_(temporary_) {
  try {
    writePicture(bitmap, encodingOf(format), temporary_, unwritable(destination_));
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    throw;
  }
}

PendingPicture::~PendingPicture() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
}

void PendingPicture::commit() {
  std::error_code error;
  fs::rename(temporary_, destination_, error);
  if (error) throw unwritable(destination_);
  committed_ = true;
  registration_.release();
}

}  // namespace tonaldock::cli
