// A sound track's edits laid end to end in sample frames: one rule for both roads, whichever
// reads the samples.
#pragma once

#include "platform/container/reading/MovieData.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QT {

/// A run of the sound as the movie plays it; it lasts up to the next one, the last up to the
/// layout's length.
struct SoundPiece
{
    uint64_t start = 0; ///< in sample frames from the host's time 0
    std::optional<uint64_t>
        mediaStart; ///< the sample frame of the media it begins at; nothing for silence
};

struct SoundEditTerms
{
    std::span<const Edit> edits;
    uint32_t timeScale = 0;      ///< the track's
    uint32_t movieTimeScale = 0; ///< which the edits' lengths count in
    uint32_t rate = 0;           ///< sample frames a second
    /// The host's time 0, in sample frames from the movie's (see FindSoundOrigin).
    uint64_t origin = 0;
    /// Where the media's samples end, in sample frames.
    uint64_t mediaEnd = 0;
    /// The file holds fewer samples than its tables state: an edit that runs past the end of
    /// those it holds ends there.
    bool isCutShort = false;
    /// Beside pictures whose timing tells where they end, how long they are shown from the first,
    /// in units of `picturesTimeScale`: the sound is cut there.
    std::optional<uint64_t> picturesLength;
    uint32_t picturesTimeScale = 0;
};

struct SoundLayout
{
    std::vector<SoundPiece> pieces;
    uint64_t length = 0;
};

/// The pieces that the edits show, from the host's time 0 on. Each edit's length is rounded to
/// the nearest unit of the track's time scale, and the time to the nearest sample, as libavformat
/// times the packets after it; without edits the media plays from its start. Nothing where the
/// sound would last longer than a year.
std::optional<SoundLayout> LayOutSoundEdits(const SoundEditTerms& terms);

} // namespace QT
