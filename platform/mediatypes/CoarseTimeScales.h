// Tracks at time scales too coarse for their frames: pictures crowded a unit apart, whose frame
// is that of the pictures about them, and listed rates whose frame the time scale cannot state,
// onto whose frames the pictures fall as the nearest units round them. Read by TrackRate.h.
#pragma once

#include "platform/mediatypes/FrameTiming.h"
#include "platform/mediatypes/HeldRateFits.h"
#include "platform/mediatypes/RateFits.h"
#include "platform/mediatypes/RecordedRates.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace zelmediatypes::detail {

/// The median of the durations longer than a crowded picture's, a frame's, whatever the crowd
/// does to the first samples, and however many pictures it holds: a run of them a unit apart may
/// be most of a short track's. 0 where none is longer.
constexpr uint64_t FrameAmongCrowdedPictures(std::span<const uint32_t> durations)
{
    std::vector<uint32_t> longer;
    std::ranges::copy_if(durations, std::back_inserter(longer),
                         [](uint32_t duration) { return duration > kUnitsOfARoundedHold; });
    if (longer.empty()) {
        return 0;
    }
    std::ranges::nth_element(longer, longer.begin() + ptrdiff_t(longer.size() / 2));
    return longer[longer.size() / 2];
}

/// Whether a frame of `rate` lasts more than a frame and a half of those among the crowded
/// pictures of `durations`: so short a track read with its crowd held over its frames may look
/// like stills of a lower rate (12 pictures of 50 at 2997, 8 of them a unit apart, as 10 a
/// second), which would show the crowd's pictures and those around it in a few frames.
constexpr bool IsFrameLongerThanTheCrowds(uint32_t timeScale, std::span<const uint32_t> durations,
                                          TrackRate rate)
{
    const uint64_t frame = FrameAmongCrowdedPictures(durations);
    return rate.timeScale != 0 &&
           2 * __int128{rate.sampleDuration} * timeScale > 3 * __int128{frame} * rate.timeScale;
}

/// The durations with each picture but the first and the last that lasts no more than
/// kUnitsOfARoundedHold units, less than a quarter of the median duration, a frame, joined
/// to the one after it where the two last a frame and a half or longer: a remux that moved a
/// picture nearly a frame early, to a unit or two after the one before, leaves two pictures in
/// one frame and none in the next, as a hold of two frames reads; empty where there is none.
constexpr std::vector<uint32_t> JoinCrowdedPictures(uint32_t timeScale,
                                                    std::span<const uint32_t> durations)
{
    if (durations.size() < 3 || timeScale == 0) {
        return {};
    }
    const uint64_t frame = FrameAmongCrowdedPictures(durations);
    if (frame == 0) {
        return {};
    }
    std::vector<uint32_t> joined(durations.begin(), durations.end());
    bool isCrowded = false;
    // Back a step after each join, so that a crowd of three joins from its last pair on.
    for (size_t index = 1; index + 1 < joined.size(); ++index) {
        const uint64_t duration = joined[index];
        if (duration == 0 || duration > uint64_t{kUnitsOfARoundedHold} ||
            kQuartersOfAFrame * duration >= frame ||
            2 * (duration + joined[index + 1]) < 3 * frame) {
            continue;
        }
        joined[index + 1] += uint32_t(duration);
        joined.erase(joined.begin() + ptrdiff_t(index));
        isCrowded = true;
        --index;
    }
    return isCrowded ? joined : std::vector<uint32_t>{};
}

/// The listed rate whose frame is more than a unit and less than two, so that the time scale
/// cannot state it, onto whose frames, counted from the first picture's time or, as where an edit
/// shows the pictures from a later one, from any time, and rounded to the nearest unit, every
/// picture falls, one to a frame (30 a second at 45: 1, 2, 1, 2 units; 25 at
/// 48: mostly 2, now and then 1); the lowest such rate, whole ones before their NTSC twins, which
/// so few pictures may not tell apart. None where a picture lasts longer than its rounding allows,
/// as a held one does, or where the pictures are too few to tell a rounding from holds, as a few
/// mostly of one unit are. `isOneOfSeveral`, where given, is set where a rate other than the one
/// found and its NTSC twin fits as well.
constexpr TrackRate FitCoarselyRoundedRate(uint32_t timeScale, std::span<const uint32_t> durations,
                                           bool* isOneOfSeveral = nullptr)
{
    if (timeScale == 0 || durations.size() < 3) {
        return {};
    }
    const std::span<const uint32_t> inner = durations.first(durations.size() - 1);
    const auto isOneOrTwo = [](uint32_t duration) { return duration == 1 || duration == 2; };
    const auto ones = std::ranges::count(inner, 1u);
    const auto twos = std::ranges::count(inner, 2u);
    if (!std::ranges::all_of(inner, isOneOrTwo) || ones == 0 || twos == 0) {
        return {};
    }
    // Among a few pictures of one unit, one of two may be a picture held for two frames of the
    // time scale's rate; one of one unit among pictures of two is none held, and no frame of
    // twice the unit would show it (25 a second at 48).
    if (durations.size() < kFewestPicturesThatTellAHold && ones >= twos) {
        return {};
    }
    const std::vector<int64_t> starts = StartsOf(durations);
    // A writer that rounds ties one way puts the pictures less than a unit apart from the frames
    // of the rate, from whichever time an edit shows them: where two or more last two units, a
    // rate so is sought first, and only where none fits so, one whose frames from the first
    // picture's time lie within half a unit of each picture, ties either way. A single picture of
    // two units may be one held, as at a time scale that states the rate (30 a second at 30,
    // which the frames of 29.97 from some later time would fit), and takes the frames from the
    // first picture's time alone.
    const bool isFromAnyTime = std::ranges::count(inner, 2u) >= 2;
    TrackRate found{};
    for (const bool isStrict : {true, false}) {
        if (isStrict && !isFromAnyTime) {
            continue;
        }
        ForEachListedRate([&](TrackRate listed) {
            // Its frame in units: frame / perUnit.
            const __int128 frame = __int128{timeScale} * listed.sampleDuration;
            const __int128 perUnit = __int128{listed.timeScale};
            if ((found.timeScale != 0 && isOneOfSeveral == nullptr) || frame <= perUnit ||
                frame >= 2 * perUnit) {
                return;
            }
            // How far, in half units times perUnit, each picture begins from its frame.
            __int128 least = 0;
            __int128 most = 0;
            for (size_t index = 0; index < starts.size(); ++index) {
                const __int128 off =
                    2 * __int128{starts[index]} * perUnit - 2 * __int128(index) * frame;
                least = std::min(least, off);
                most = std::max(most, off);
                if (isStrict ? most - least >= 2 * perUnit : off > perUnit || off < -perUnit) {
                    return;
                }
            }
            if (found.timeScale == 0) {
                found = StatedAt(timeScale, listed);
            } else if (!AreNtscTwins(found, listed)) {
                *isOneOfSeveral = true;
            }
        });
        if (found.timeScale != 0) {
            break;
        }
    }
    return found;
}

} // namespace zelmediatypes::detail
