#include "platform/container/tracks/LongGop.h"

#include "platform/container/atoms/MediaFile.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/mediatypes/TrackRate.h"

#include <fmt/format.h>
#include <numeric>
#include <optional>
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

/// A frame's duration in units: numerator / denominator.
struct FrameDuration
{
    int64_t numerator = 0;
    int64_t denominator = 1;
};

/// The duration that `durations` state as a track's rate does: one that every sample lasts, or
/// the rate whose frames each begins within a unit of, as a time scale that cannot state it
/// rounds them; none where they follow no one rate.
std::optional<FrameDuration> RateOf(uint32_t timeScale, std::span<const uint32_t> durations)
{
    const auto fit = zelmediatypes::detail::FitRecordedRate(timeScale, durations);
    if (fit.isEven)
        return durations[0] > 0 ? std::optional(FrameDuration{durations[0], 1}) : std::nullopt;
    const FrameDuration frame{int64_t{timeScale} * fit.rate.sampleDuration, fit.rate.timeScale};
    // A frame of whole units is no rounding: times off it are jitter.
    if (fit.rate.timeScale == 0 || frame.numerator % frame.denominator == 0)
        return std::nullopt;
    return frame;
}

/// The reader finds a sample by its index and a frame by its rank, so the samples must be stored
/// and shown at one rate; a time scale that cannot state it may round their times.
std::optional<FrameDuration> FindEvenTiming(std::span<const Sample> samples,
                                            const std::vector<Frame>& frames, uint32_t timeScale)
{
    std::vector<uint32_t> stored(samples.size());
    std::ranges::transform(samples, stored.begin(), &Sample::duration);
    std::vector<int64_t> shownAt(samples.size());
    for (size_t index = 0; index < samples.size(); ++index)
        shownAt[frames[index].display] = samples[index].compositionTime;
    std::vector<uint32_t> shown(samples.size(), stored.back());
    for (size_t display = 0; display + 1 < shownAt.size(); ++display) {
        const int64_t duration = shownAt[display + 1] - shownAt[display];
        if (!std::in_range<uint32_t>(duration))
            return std::nullopt;
        shown[display] = static_cast<uint32_t>(duration);
    }
    const auto storedRate = RateOf(timeScale, stored);
    const auto shownRate = RateOf(timeScale, shown);
    if (!storedRate || !shownRate ||
        storedRate->numerator * shownRate->denominator !=
            shownRate->numerator * storedRate->denominator)
        return std::nullopt;
    // The rule leaves the last sample out; here it lasts a frame too, to within the rounding.
    const int64_t lastOff = int64_t{stored.back()} * shownRate->denominator - shownRate->numerator;
    if (lastOff >= shownRate->denominator || -lastOff >= shownRate->denominator)
        return std::nullopt;
    return shownRate;
}

/// The frame that begins `offset` units from the first shown: at it, where a frame lasts whole
/// units, and otherwise within a unit of it.
std::optional<int64_t> FrameAt(uint64_t offset, FrameDuration frame)
{
    const auto units = static_cast<__int128>(offset) * frame.denominator;
    const __int128 nearest = (2 * units + frame.numerator) / (2 * frame.numerator);
    const __int128 off = units - nearest * frame.numerator;
    const __int128 leeway = frame.numerator % frame.denominator == 0 ? 0 : frame.denominator;
    if (off > leeway || -off > leeway)
        return std::nullopt;
    return static_cast<int64_t>(nearest);
}

/// A B frame is decoded after both of its anchors, whatever they are: even a GOP of one I frame
/// and its leading B frames is served.
bool HasServableChain(const std::vector<Frame>& frames, size_t index)
{
    const Frame& frame = frames[index];
    if (frame.type == PictureType::B) {
        if (frame.earlierAnchor == kNone)
            return index <= kLastEarlyBFrame && frames[frame.laterAnchor].type == PictureType::I;
        if (frames[frame.earlierAnchor].display > frame.display)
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

/// The display frame of the GOP that the frame belongs to, as the track counts frames.
int64_t GopOf(const std::vector<Frame>& frames, size_t index, int64_t origin)
{
    const int64_t start = frames[index].gopStart;
    return (start == kNone ? frames[index].display : frames[start].display) - origin;
}

/// Empty when the headers bear the tables out.
std::string FindDisagreement(std::span<const Sample> samples, const std::vector<Frame>& frames,
                             int64_t origin, const MediaFile& media)
{
    uint32_t pictureSize = 0;
    uint32_t chromaFormat = 0;
    MatricesOfBFrames matrices;
    for (size_t index = 0; index < frames.size(); ++index) {
        const Frame& frame = frames[index];
        if (frame.gopStart == kNone || (index >= kFramesReadInFull && frame.type != PictureType::I))
            continue;
        const auto headers = ReadMpegHeaders(media, samples[index].offset, samples[index].size);
        if (!headers)
            continue;
        const auto problem = [&](std::string_view what) {
            return fmt::format("The GOP at frame {}: {}", GopOf(frames, index, origin), what);
        };
        // The GOP decode adds a picture's temporal position to the storage index of its I frame.
        if (headers->type != frame.type)
            return problem("a picture's type differs from the sample table's");
        if (frame.gopStart + headers->temporalPosition != frame.display)
            return problem("a picture's temporal reference differs from its place");
        // No chain holds another B frame than the one that is asked for.
        if (matrices.AreUsedBy(*headers))
            return problem("a frame uses a quantiser matrix of a B frame");
        matrices.Follow(*headers);
        if (frame.type != PictureType::I)
            continue;
        if (pictureSize == 0)
            pictureSize = headers->pictureSize;
        if (!headers->hasSequenceHeader)
            return problem("its I frame has no sequence header");
        if (headers->pictureSize != pictureSize)
            return problem("the picture size changes");
        // One decoder, opened for the first sequence's chroma, decodes every GOP into one layout.
        if (chromaFormat == 0)
            chromaFormat = headers->chromaFormat;
        if (headers->chromaFormat != chromaFormat)
            return problem("the chroma format changes");
        if (LeadingFramesAreLost(frames, index, origin, *headers))
            return problem("its leading B frames refer to a picture that is missing");
    }
    return {};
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

std::string FindUnservableFrames(std::span<const Sample> samples, uint32_t timeScale,
                                 uint64_t startOffset, const std::filesystem::path& media)
{
    const std::vector<Frame> frames = TraceReferences(samples);
    if (TabulateFrames(frames).empty())
        return "A frame lies too far from its anchors or from its place in storage";
    const auto frameDuration = FindEvenTiming(samples, frames, timeScale);
    if (!frameDuration)
        return "The frames are not evenly timed";
    const auto start = FrameAt(startOffset, *frameDuration);
    if (!start)
        return "The track does not start at the start of a frame";

    const int64_t origin = *start;
    for (size_t index = 0; index < frames.size(); ++index) {
        if (frames[index].display < origin || HasServableChain(frames, index))
            continue;
        const int64_t frame = frames[index].display - origin;
        if (frames[index].gopStart == kNone)
            return fmt::format("Frame {} comes before any I frame", frame);
        return fmt::format("The GOP at frame {}: frame {} does not decode from a chain of at most "
                           "{} anchors back to an I frame",
                           GopOf(frames, index, origin), frame, kMostHops);
    }
    return FindDisagreement(samples, frames, origin, MediaFile(media));
}

} // namespace QT
