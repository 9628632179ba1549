// The structure of long-GOP MPEG-2 tracks: which frame depends on which, and whether the GOP read
// of the importer can serve every one of them.
#pragma once

#include "platform/container/tracks/Samples.h"

namespace QT {

bool IsLongGopCodec(uint32_t format);

/// Derived from the tables alone: a frame stored after one that is shown later is a B frame, a sync
/// sample is an I frame and any other a P frame. Empty when a distance does not fit an entry.
MPEGFrameTable MakeFrameTable(std::span<const Sample> samples);

/// Empty when every frame from `startOffset` on, decoded from its chain of anchors alone, is the
/// picture that linear play shows; otherwise why not, naming the GOP where that is one. Times in
/// units of 1 / `timeScale` seconds may be roundings of one rate that the time scale cannot
/// state. The
/// headers of the stream in `media` must bear the tables out; a frame whose header cannot be read
/// is left to fail alone when it is asked for.
std::string FindUnservableFrames(std::span<const Sample> samples, uint32_t timeScale,
                                 uint64_t startOffset, const std::filesystem::path& media);

} // namespace QT
