#include "platform/container/tracks/LongGop.h"

#include "platform/container/atoms/MediaFile.h"
#include "platform/container/tracks/MpegHeaders.h"

#include <numeric>
#include <utility>

namespace QT {
namespace {

/// The GOP read follows this many references from a frame back to its I frame.
constexpr int kMostHops = 5;
/// It keeps a B frame that is stored before any P frame only up to this storage index.
constexpr size_t kLastEarlyBFrame = 2;
/// Reading a header costs a seek. An encoder keeps its habits, so beyond this many frames only
/// those of the I frames are read.
constexpr size_t kFramesReadInFull = 1500;

constexpr int64_t kNone = -1;

struct Frame
{
    PictureType type = PictureType::I;
    int64_t display = 0;
    // Storage indexes:
    int64_t earlierAnchor = kNone;
    int64_t laterAnchor = kNone;
    int64_t gopStart = kNone;
};

/// In storage order. The leading B frames of a closed GOP refer to the GOP before like any others:
/// the GOP read would drop them from a chain without a P frame.
std::vector<Frame> TraceReferences(std::span<const Sample> samples)
{
    std::vector<size_t> displayOrder(samples.size());
    std::iota(displayOrder.begin(), displayOrder.end(), 0);
    std::ranges::stable_sort(displayOrder, {},
                             [&](size_t index) { return samples[index].compositionTime; });
    std::vector<Frame> frames(samples.size());
    for (size_t display = 0; display < frames.size(); ++display)
        frames[displayOrder[display]].display = static_cast<int64_t>(display);

    int64_t lastAnchor = kNone;
    int64_t anchorBefore = kNone;
    int64_t gopStart = kNone;
    for (int64_t index = 0; index < std::ssize(frames); ++index) {
        Frame& frame = frames[index];
        if (lastAnchor != kNone && frame.display < frames[lastAnchor].display) {
            frame.type = PictureType::B;
            frame.earlierAnchor = anchorBefore;
            frame.laterAnchor = lastAnchor;
        } else {
            if (samples[index].isSync) {
                gopStart = index;
            } else {
                frame.type = PictureType::P;
                frame.earlierAnchor = lastAnchor;
            }
            anchorBefore = std::exchange(lastAnchor, index);
        }
        frame.gopStart = gopStart;
    }
    return frames;
}

MPEGFrameTable TabulateFrames(const std::vector<Frame>& frames)
{
    MPEGFrameTable table(frames.size());
    for (int64_t index = 0; index < std::ssize(frames); ++index) {
        const Frame& frame = frames[index];
        const auto hopTo = [&](int64_t anchor) {
            return anchor == kNone ? 0 : frames[anchor].display - frame.display;
        };
        const int64_t distances[] = {index - frame.display, hopTo(frame.earlierAnchor),
                                     hopTo(frame.laterAnchor)};
        if (!std::ranges::all_of(distances, [](int64_t d) { return std::in_range<int8_t>(d); }))
            return {};
        table[frame.display] = {static_cast<int8_t>(distances[0]),
                                static_cast<int8_t>(distances[1]),
                                static_cast<int8_t>(distances[2])};
    }
    return table;
}

/// The reader finds a sample by its index times the frame duration, and a frame by its rank.
bool HasEvenTiming(std::span<const Sample> samples, const std::vector<Frame>& frames)
{
    const int64_t duration = samples[0].duration;
    const int64_t earliest = samples[0].compositionTime - frames[0].display * duration;
    for (size_t index = 0; index < samples.size(); ++index) {
        if (samples[index].duration != duration ||
            samples[index].compositionTime != earliest + frames[index].display * duration)
            return false;
    }
    return duration > 0;
}

bool HasServableChain(const std::vector<Frame>& frames, size_t index)
{
    const Frame& frame = frames[index];
    if (frame.type == PictureType::B) {
        if (frame.earlierAnchor == kNone)
            return index <= kLastEarlyBFrame && frames[frame.laterAnchor].type == PictureType::I;
        const bool followsAP = frames[frame.earlierAnchor].type == PictureType::P ||
                               frames[frame.laterAnchor].type == PictureType::P;
        const bool liesBetween = frames[frame.earlierAnchor].display < frame.display;
        if (!liesBetween || (!followsAP && index > kLastEarlyBFrame))
            return false;
    }
    const Frame* link = &frame;
    for (int hop = 0; hop < kMostHops && link->earlierAnchor != kNone; ++hop)
        link = &frames[link->earlierAnchor];
    return link->type == PictureType::I;
}

/// Whether the B frame after this I frame is shown although it lacks a picture that it refers to.
bool LeadingFramesAreLost(const std::vector<Frame>& frames, size_t index, int64_t origin,
                          const MpegHeaders& headers)
{
    const bool showsLeadingFrames = index + 1 < frames.size() &&
                                    frames[index + 1].type == PictureType::B &&
                                    frames[index].display > origin;
    return showsLeadingFrames && !headers.isClosedGop && (index == 0 || headers.hasBrokenLink);
}

bool HeadersAgree(std::span<const Sample> samples, const std::vector<Frame>& frames, int64_t origin,
                  const MediaFile& media)
{
    uint32_t pictureSize = 0;
    MatricesOfBFrames matrices;
    for (size_t index = 0; index < frames.size(); ++index) {
        const Frame& frame = frames[index];
        if (frame.gopStart == kNone || (index >= kFramesReadInFull && frame.type != PictureType::I))
            continue;
        const auto headers = ReadMpegHeaders(media, samples[index].offset, samples[index].size);
        if (!headers)
            continue;
        // The GOP decode adds a picture's temporal position to the storage index of its I frame.
        if (headers->type != frame.type ||
            frame.gopStart + headers->temporalPosition != frame.display)
            return false;
        // No chain holds another B frame than the one that is asked for.
        if (matrices.AreUsedBy(*headers))
            return false;
        matrices.Follow(*headers);
        if (frame.type != PictureType::I)
            continue;
        if (pictureSize == 0)
            pictureSize = headers->pictureSize;
        if (!headers->hasSequenceHeader || headers->pictureSize != pictureSize ||
            LeadingFramesAreLost(frames, index, origin, *headers))
            return false;
    }
    return true;
}

} // namespace

bool IsLongGopCodec(uint32_t format)
{
    const auto isOfFamily = [&](uint32_t member) { return format >> 8 == member >> 8; };
    return isOfFamily(MakeFourCC("xd59")) || isOfFamily(MakeFourCC("xdv1")) ||
           isOfFamily(MakeFourCC("hdv1")) || format == MakeFourCC("m2v1");
}

MPEGFrameTable MakeFrameTable(std::span<const Sample> samples)
{
    return TabulateFrames(TraceReferences(samples));
}

bool CanServeEveryFrame(std::span<const Sample> samples, uint64_t startOffset,
                        const std::filesystem::path& media)
{
    const std::vector<Frame> frames = TraceReferences(samples);
    if (TabulateFrames(frames).empty() || !HasEvenTiming(samples, frames) ||
        startOffset % samples[0].duration != 0)
        return false;

    const auto origin = static_cast<int64_t>(startOffset / samples[0].duration);
    for (size_t index = 0; index < frames.size(); ++index) {
        if (frames[index].display >= origin && !HasServableChain(frames, index))
            return false;
    }
    return HeadersAgree(samples, frames, origin, MediaFile(media));
}

} // namespace QT
