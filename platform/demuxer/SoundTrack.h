// The sound tracks of a movie, as its header describes them.
#pragma once

#include "platform/container/reading/MovieData.h"
#include "platform/demuxer/MediaSource.h"
#include "platform/pixels/Libav.h"

#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Demuxer {

/// Why a movie is not served.
struct Refusal
{
    const char* reason;
    bool isProtected = false;
};

struct Codec
{
    AVCodecID id;
    AudioKind kind;
    /// The packets that must be decoded before one that is to come out right.
    size_t leadIn;
    /// The decoder, where it is not libavcodec's first for the codec: the fixed-point decoders of
    /// MPEG audio carry their rounding error on from sample to sample, through any lead-in.
    const char* decoder = nullptr;
    /// Whether the decoder carries state on from the stream's first packet, which no lead-in
    /// restores: its samples are those of linear play only as decoded from there, which a read
    /// near the start does.
    bool isDecodedFromTheStart = false;
};

struct Packet
{
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0; ///< by the tables, in the track's time scale
};

struct SoundTrack
{
    const Codec* codec = nullptr;
    std::unique_ptr<AVCodecParameters, Libav::Deleter<avcodec_parameters_free>> parameters;
    /// Up to the first that the file does not hold.
    std::vector<Packet> packets;
    bool isCutShort = false;

    uint32_t timeScale = 0;
    uint32_t movieTimeScale = 0;
    /// By the tables, which may cut the last packet's padding off.
    uint64_t mediaDuration = 0;
    std::vector<QT::Edit> edits;
    /// The host's time 0, in the track's time scale from the movie's: beside pictures, which count
    /// from the first one shown, where that picture is shown; the movie's time 0 for sound alone.
    uint64_t origin = 0;
    /// Beside pictures whose timing tells where they end, how long they are shown from the first,
    /// in units of `picturesTimeScale`: the sound is cut there.
    std::optional<uint64_t> picturesLength;
    uint32_t picturesTimeScale = 0;
};

struct MovieContents
{
    bool hasVideo = false;
    std::vector<SoundTrack> soundTracks;
};

/// Throws Refusal.
MovieContents ReadMovieContents(const MediaSource& source);

} // namespace Demuxer
