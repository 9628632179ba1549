/*
 * Keeps a sequence of frame numbers as ranges and finds the frame at a position. Ranges are added
 * through Append, which gives each one the running count as its position, so they lie in ascending
 * order without gaps. At and Recurs rely on that order, since FindRange searches by halving.
 */
#include "host/driver/FramePick.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace Solvane {
namespace {

std::optional<int32_t> ParseFrame(std::string_view text)
{
    int32_t frame = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, frame);
    // Empty text already fails in from_chars, so front() is not reached for it. The sign is
    // checked because from_chars reads "-0" as 0.
    const bool valid = result.ec == std::errc() && result.ptr == end && text.front() != '-';
    return valid ? std::optional(frame) : std::nullopt;
}

} // namespace

FramePick::FramePick(std::span<const int32_t> frames)
{
    for (const int32_t frame : frames) {
        Append(frame, frame);
    }
}

FramePick FramePick::All(int32_t frameCount)
{
    FramePick pick;
    if (frameCount > 0) {
        pick.Append(0, frameCount - 1);
    }
    return pick;
}

std::optional<FramePick> FramePick::Parse(std::string_view list)
{
    FramePick pick;
    // The <= lets the empty item of an empty list or after a trailing comma reach ParseFrame,
    // which refuses it.
    for (size_t start = 0; start <= list.size();) {
        const std::string_view item = list.substr(start, list.find(',', start) - start);
        const size_t dash = item.find('-');
        const auto first = ParseFrame(item.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : ParseFrame(item.substr(dash + 1));
        if (!first || !last) {
            return std::nullopt;
        }
        pick.Append(*first, *last);
        start += item.size() + 1;
    }
    return pick;
}

int32_t FramePick::At(int64_t position) const
{
    const Range& range = *FindRange(position);
    // In "7,19-10", position 3 is 2 steps into the range that starts at position 1: 19 - 2 gives
    // frame 17.
    const auto steps = int32_t(position - range.position);
    return range.first <= range.last ? range.first + steps : range.first - steps;
}

int32_t FramePick::GetHighestFrame() const
{
    int32_t highest = -1;
    for (const Range& range : mRanges) {
        highest = std::max({highest, range.first, range.last});
    }
    return highest;
}

bool FramePick::Recurs(int64_t position) const
{
    const int32_t frame = At(position);
    // No frame comes twice within one range, so the search starts at the next.
    return std::any_of(FindRange(position) + 1, mRanges.end(), [&](const Range& range) {
        return frame >= std::min(range.first, range.last) &&
               frame <= std::max(range.first, range.last);
    });
}

void FramePick::Append(int32_t first, int32_t last)
{
    mRanges.push_back({mCount, first, last});
    // Widened before subtracting: 0-2147483647 holds 2147483648 frames, one more than int32_t can
    // count.
    mCount += std::abs(int64_t{last} - first) + 1;
}

std::vector<FramePick::Range>::const_iterator FramePick::FindRange(int64_t position) const
{
    const auto startsByThen = [&](const Range& range) { return range.position <= position; };
    // The first range starts at 0, so one precedes the partition point for any position from 0 up,
    // unless the pick is empty.
    return std::partition_point(mRanges.begin(), mRanges.end(), startsByThen) - 1;
}

} // namespace Solvane
