#include "platform/container/tracks/SoundEdits.h"

#include "platform/container/tracks/Timeline.h"

#include <algorithm>

namespace QT {
namespace {

/// Over a year at 48 kHz.
constexpr uint64_t kLongestSound = uint64_t{1} << 41;

} // namespace

std::optional<SoundLayout> LayOutSoundEdits(const SoundEditTerms& terms)
{
    const uint32_t rate = terms.rate;
    const uint64_t mediaEnd = terms.mediaEnd;
    SoundLayout layout;
    bool isTooLong = false;
    const auto add = [&](std::optional<uint64_t> mediaStart, uint64_t length) {
        if (length > kLongestSound - layout.length) {
            isTooLong = true;
            return;
        }
        if (length > 0)
            layout.pieces.push_back({layout.length, mediaStart});
        layout.length += length;
    };

    // A writer rounds an edit's length to the movie's time scale, which may be coarser than a
    // sample: a last edit that falls short of the media's end by less than one of its units
    // reaches it. In a time scale of samples or finer, the length is exact, and a range that ends
    // a sample before the end keeps it.
    const auto unitInSamples = [&](uint32_t timeScale) {
        return timeScale == 0 ? 0 : (uint64_t{rate} + timeScale - 1) / timeScale;
    };
    const uint64_t rounding = unitInSamples(terms.movieTimeScale) +
                              (terms.timeScale >= rate ? 0 : unitInSamples(terms.timeScale));
    // The host's time 0 may lie within the silence before the sound, or within the sound, whose
    // part before it is not heard.
    const auto toSamples = [&](uint64_t time) {
        return RescaleNearest(time, terms.timeScale, rate);
    };
    const uint64_t origin = terms.origin;
    if (terms.edits.empty()) {
        const uint64_t skipped = std::min(origin, mediaEnd);
        add(skipped, mediaEnd - skipped);
    }
    uint64_t trackTime = 0;
    for (const Edit& edit : terms.edits) {
        if (isTooLong)
            return std::nullopt;
        const uint64_t duration =
            RescaleNearest(edit.duration, terms.movieTimeScale, terms.timeScale);
        const uint64_t before = toSamples(trackTime);
        trackTime += std::min(duration, UINT64_MAX - trackTime);
        const uint64_t after = toSamples(trackTime);
        const uint64_t length = std::max(after, origin + layout.length) - origin - layout.length;
        if (edit.mediaTime < 0 || length == 0) {
            add(std::nullopt, length);
            continue;
        }
        const uint64_t skipped = std::min(std::max(origin, before) - before, after - before);
        const uint64_t start = Rescale(uint64_t(edit.mediaTime), terms.timeScale, rate) + skipped;
        const uint64_t available = mediaEnd - std::min(mediaEnd, start);
        const bool isLast = &edit == &terms.edits.back();
        if (isLast ? length + rounding > available : length > available && terms.isCutShort) {
            add(start, available);
            break;
        }
        add(start, std::min(length, available));
        add(std::nullopt, length - std::min(length, available));
    }
    if (isTooLong)
        return std::nullopt;
    // Sound that outlasts the pictures beside it is cut to them, counted from the first one: to
    // their length at the nearest sample, as libavformat reads an edit of that length in a sound
    // track, and as a trim states the sound that ends with its pictures.
    if (terms.picturesLength && terms.picturesTimeScale > 0) {
        layout.length = std::min(
            layout.length, RescaleNearest(*terms.picturesLength, terms.picturesTimeScale, rate));
        std::erase_if(layout.pieces,
                      [&](const SoundPiece& piece) { return piece.start >= layout.length; });
    }
    return layout;
}

} // namespace QT
