#pragma once

extern "C" {
#include <libavutil/dict.h>
}

namespace tonaldock::media {

// Every file the engine writes says in its container's comment that tonal.dock wrote it. A
// source folder is then the folder of clips it was: previews and proxies of earlier runs,
// wherever below it they were written (beside the clips, in a folder other than the current
// destination), are not taken for clips and graded again.

// Marks the format metadata of an output about to be written.
void markAsOwnOutput(AVDictionary** formatMetadata);

// Whether a file's format metadata carries the mark.
bool isOwnOutput(const AVDictionary* formatMetadata);

}  // namespace tonaldock::media
