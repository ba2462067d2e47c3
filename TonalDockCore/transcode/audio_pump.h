#pragma once

#include <memory>
#include <stop_token>

#include "TonalDockCore/transcode/demuxer.h"
#include "TonalDockCore/transcode/muxer.h"
#include "TonalDockCore/transcode/render_job.h"
#include "TonalDockCore/transcode/sample_pump.h"
#include "TonalDockCore/transcode/source_clip.h"

namespace tonaldock::media {

// The sound track of a render: AAC is copied packet for packet; anything else is decoded,
// resampled to 2 channels at 48 kHz and encoded to AAC at the job's audio bit rate.
//
// Null when the source has no sound or its sound cannot be decoded (the output then has none).
// Throws RenderError::audioTrackNotWritable when the output cannot take the track.
std::unique_ptr<PumpTrack> makeAudioTrack(const SourceClip& clip, const RenderJob& job,
                                          Muxer& muxer, PacketQueue& packets,
                                          std::stop_token stop);

}  // namespace tonaldock::media
