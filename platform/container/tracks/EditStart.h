// Where an edit begins just inside a track's first picture, as a writer's rounding or a jittering
// clock leaves it, the movie shows that picture from the edit's start: both roads tell it so.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace QT {

/// The track's first picture where the edit begins inside it: of `count` packets, the one hidden
/// (`isHidden(at)`, by the edit) whose time `pts(at)` lies before the edit's start, where no other
/// does, no shown one (`isShown(at)`) begins at that start or before it, and the start lies less
/// than half the picture's length and half a frame into it. The movie shows that picture from the
/// edit's start until the next begins, as where a writer's clock put the first picture a little
/// before the track's start; the demuxer shows only those that begin within the edit, and so would
/// show each frame the next one's picture. So it is where the start lies at most an eighth of a
/// frame (the decode times' usual step, `dts(at)`) into the picture, as rounding leaves it, or
/// where the shown pictures keep the frames that the edit's start begins, within an eighth of a
/// frame (by the line fitted through their times in order), as a clock that jitters leaves them
/// when it put the first one before the start. A picture that an edit begins further inside, as a
/// cut leaves it, is hidden: the pictures after it lie as far off the edit's frames. Only the
/// track's first picture is so shown; the caller keeps to packets that begin with the track.
/// The movie server counts its frames from the picture's own time; a trim counts them, and the
/// timecode of its first, from the edit's start, where that frame begins.
template <typename Pts, typename Dts, typename IsShown, typename IsHidden>
std::optional<size_t> FindPictureAtEditStart(size_t count, Pts&& pts, Dts&& dts, IsShown&& isShown,
                                             IsHidden&& isHidden, int64_t editStart)
{
    std::optional<size_t> inside;
    std::vector<int64_t> shown;
    size_t earlier = 0;
    std::vector<int64_t> steps;
    for (size_t at = 0; at < count; ++at) {
        if (at > 0 && dts(at) > dts(at - 1)) {
            steps.push_back(dts(at) - dts(at - 1));
        }
        if (isShown(at)) {
            if (pts(at) <= editStart) {
                return std::nullopt;
            }
            shown.push_back(pts(at));
        } else if (isHidden(at) && pts(at) < editStart) {
            ++earlier;
            if (!inside || pts(at) >= pts(*inside)) {
                inside = at;
            }
        }
    }
    // An edit within the track that begins a unit or more after a picture begins with the next.
    if (!inside || shown.empty() || earlier != 1 || steps.empty()) {
        return std::nullopt;
    }
    std::nth_element(steps.begin(), steps.begin() + ptrdiff_t(steps.size() / 2), steps.end());
    const __int128 frame = steps[steps.size() / 2];
    std::sort(shown.begin(), shown.end());
    const __int128 into = __int128{editStart} - pts(*inside);
    const __int128 lasts = __int128{shown.front()} - pts(*inside);
    constexpr int kEighths = 8;
    if (2 * into >= lasts) {
        return std::nullopt;
    }
    if (kEighths * into <= frame) {
        return inside;
    }
    // The frames that the shown pictures keep, by the line through their times in order, fitted
    // by least squares (the clock's jitter cancels out): its step is a frame, and where the edit
    // begins among those frames tells a jittered first picture from a cut.
    const size_t pictures = shown.size();
    if (pictures < 3) {
        return std::nullopt;
    }
    const long double middle = static_cast<long double>(pictures - 1) / 2;
    long double mean = 0;
    for (const int64_t time : shown) {
        mean += static_cast<long double>(time - editStart);
    }
    mean /= static_cast<long double>(pictures);
    long double products = 0;
    long double squares = 0;
    for (size_t at = 0; at < pictures; ++at) {
        const long double place = static_cast<long double>(at) - middle;
        products += place * (static_cast<long double>(shown[at] - editStart) - mean);
        squares += place * place;
    }
    const long double step = products / squares;
    if (!(step > 0) || 2 * static_cast<long double>(into) >= step) {
        return std::nullopt;
    }
    const long double off = std::remainder(mean - step * middle, step);
    return kEighths * std::fabs(off) <= step ? inside : std::nullopt;
}

} // namespace QT
