// The plain values that the container parser hands out. Every four-character code has its first
// character in the highest byte.
#pragma once

#include "platform/foundation/Status.h"

#include <cstdint>
#include <map>
#include <vector>

namespace QT {

using KVL::kOk;
using KVL::Status;
inline constexpr Status kFileUnreadable = static_cast<Status>(0xA0800001);
inline constexpr Status kDamaged = static_cast<Status>(0xA0800002);
/// Valid, but not something that the parser can serve exactly: fragments, a compressed header.
inline constexpr Status kUnsupported = static_cast<Status>(0xA0800003);
inline constexpr Status kNotAMovie = static_cast<Status>(0xA0800004);
inline constexpr Status kMoreThanOneEdit = static_cast<Status>(0xA0800005);
inline constexpr Status kNotFound = static_cast<Status>(0xA0800006);

/// Times are in the track's time scale.
struct SampleEntry
{
    uint64_t offset = 0;
    uint32_t duration = 0;
    uint32_t startTime = 0;
    uint32_t size = 0;
    uint8_t isSync = 0;
};
static_assert(sizeof(SampleEntry) == 24);
using SampleTable = std::vector<SampleEntry>;

/// A run of uncompressed sample frames that lie together in the file.
struct ChunkRecord
{
    uint32_t frameCount = 0;
    uint64_t firstFrame = 0;
    uint64_t offset = 0;
};
using ChunkMap = std::map<uint64_t, ChunkRecord>;

/// One frame of a long-GOP track. The hops are distances in the frame table, which is in display
/// order; both are 0 for an I frame.
struct MPEGFrameEntry
{
    int8_t storageOffset = 0;      ///< index in decode order minus index in display order
    int8_t referenceHop = 0;       ///< to the earlier anchor, so never positive
    int8_t secondReferenceHop = 0; ///< to the later anchor of a B frame
    uint8_t reserved = 0;
    uint16_t flags = 0x0060;

    bool IsIFrame() const { return referenceHop == 0 && secondReferenceHop == 0; }
};
static_assert(sizeof(MPEGFrameEntry) == 6);
using MPEGFrameTable = std::vector<MPEGFrameEntry>;

struct CaptionSample
{
    uint64_t time = 0; ///< in the track's time scale
    uint64_t firstOffset = 0;
    uint32_t firstSize = 0;
    bool hasSecondRange = false;
    uint64_t secondOffset = 0;
    uint32_t secondSize = 0;
};
using CaptionSampleMap = std::map<uint64_t, CaptionSample>;

struct TimecodeDescription
{
    bool dropFrame = false;
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t frames = 0; ///< frame numbers in a second
    /// The movie does not begin with the first sample's frame: ask GetTimecodeStartFrame.
    bool startElsewhere = false;
};

struct DisplayRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

/// What the track's and the movie's matrices together do to the picture, apart from moving it.
enum class MatrixKind
{
    Identity = 0,
    Rotated90 = 1,
    Rotated180 = 2,
    Rotated270 = 3,
    Other = 4,
};

/// The entry of a channel layout for a loudspeaker that no channel feeds.
inline constexpr int32_t kNoChannel = -1;

} // namespace QT
