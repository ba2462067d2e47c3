#pragma once

#include <memory>
#include <stop_token>

#include "TonalDockCore/transcode/demuxer.h"
#include "TonalDockCore/transcode/muxer.h"
#include "TonalDockCore/transcode/render_job.h"
#include "TonalDockCore/transcode/sample_pump.h"
#include "TonalDockCore/transcode/source_clip.h"

namespace tonaldock::media {

// How the sound of an output is laid out.
enum class SoundLayout {
  // One track, 2 channels at 48 kHz: what browsers play.
  stereo,
  // What an editor compares before it attaches a proxy: the track keeps its channels, their
  // layout and its sample rate (PCM where AAC cannot carry them).
  asSource,
  // As `asSource`, always in PCM: editors on Linux import no AAC next to ProRes or DNxHR.
  asSourcePCM,
};

// One sound track of a render, from `stream` of `clip`: AAC is copied packet for packet;
// anything else is decoded and encoded to AAC at the job's audio bit rate, laid out as asked.
// In PCM every track is decoded: 24-bit when the source has more than 16 bits, else 16-bit.
//
// Null for `stereo` when the sound cannot be decoded (the output then has none); for
// `asSource` and `asSourcePCM` that throws RenderError::cannotReadAudioTrack, since an editor
// would not attach a proxy with a track missing. Throws RenderError::audioTrackNotWritable
// when the output cannot take the track.
std::unique_ptr<PumpTrack> makeAudioTrack(const SourceClip& clip, const AVStream& stream,
                                          const RenderJob& job, SoundLayout layout, Muxer& muxer,
                                          PacketQueue& packets, std::stop_token stop);

}  // namespace tonaldock::media
