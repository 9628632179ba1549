/*
 * Turns a track's samples into report lines that say how many frames last how long.
 * CountFrameDurations rescales each duration to the movie's time scale, counts equal ones and
 * folds near ones into the most frequent. BuildFrameDurationText then prints the pairs that
 * remain, shortest first, with DurationTexts supplying the reduced fraction. Host memory enters
 * only in that last step, where each line is a handle that the growing text takes over.
 */
#include "Src/frontend/report/FrameDurations.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace Report {
namespace {

constexpr char kDroppedFrames[] =
    "$$$/Halvane/Importers/Tovaline/fsMissing=This movie appears to have DROPPED FRAMES.";
// In "/1///2/3/4" the pair "//" gives a plain slash, so the texts 1, 30, th and an empty one read
// "1/30th".
constexpr char kSingleCount[] = "$$$/Halvane/Importers/Tovaline/fsSingleCount=There is ^0 frame "
                                "with a duration of /1///2/3/4.";
constexpr char kFrameCount[] = "$$$/Halvane/Importers/Tovaline/fsFrameCount=There are ^0 frames "
                               "with a duration of /1///2/3/4.";
constexpr char kNtscRate[] = "$$$/Halvane/Importers/Tovaline/fs2997=29.97";
constexpr char kOrdinal[] = "$$$/Halvane/Importers/Tovaline/fsTh=th";
constexpr char kSecond[] = "$$$/Halvane/Importers/Tovaline/fsSecond=second";
constexpr char kPlural[] = "$$$/Halvane/Importers/Tovaline/fsS=s";

constexpr uint32_t kNtscScale = 2997;
/// Durations of 19 and 21 units at this scale are 20 that rounding has moved.
constexpr uint32_t kCommonMovieScale = 600;

void Add(DurationHistogram& histogram, int32_t duration)
{
    // The search keeps the durations distinct, and new ones go to the end, so ties in FindMode
    // fall to the duration met first.
    const auto found = std::find_if(histogram.begin(), histogram.end(),
                                    [&](const auto& pair) { return pair.first == duration; });
    if (found != histogram.end()) {
        ++found->second;
    } else {
        histogram.emplace_back(duration, 1);
    }
}

/// Among equal counts the first wins.
size_t FindMode(const DurationHistogram& histogram)
{
    // An empty histogram gives 0 too, which is no valid index; CountFrameDurations returns before
    // it could be used.
    size_t mode = 0;
    for (size_t at = 1; at < histogram.size(); ++at) {
        if (histogram[at].second > histogram[mode].second) {
            mode = at;
        }
    }
    return mode;
}

/// Folds every other pair that `belongs` into the mode, from the last pair to the first.
template <class Belongs>
void FoldIntoMode(DurationHistogram& histogram, size_t& mode, Belongs belongs)
{
    // Going backwards, an erase moves only pairs that were already looked at.
    for (size_t at = histogram.size(); at-- > 0;) {
        if (at != mode && belongs(histogram[at])) {
            histogram[mode].second += histogram[at].second;
            histogram.erase(histogram.begin() + ptrdiff_t(at));
            // Erasing a pair in front of the mode shifts the mode down: with the mode at 2,
            // erasing pair 0 leaves it at 1.
            if (at < mode) {
                --mode;
            }
        }
    }
}

} // namespace

DurationHistogram CountFrameDurations(const QT::SampleTable& samples, uint32_t trackScale,
                                      uint32_t movieScale)
{
    DurationHistogram histogram;
    for (const QT::SampleEntry& sample : samples) {
        int32_t duration = int32_t(sample.duration);
        // The division truncates: 1001 units at 30000 a second become 600 * 1001 / 30000 = 20 at
        // 600. The track's scale must not be 0 here, which BuildFrameDurationText checks first.
        if (trackScale != movieScale) {
            duration = int32_t(uint64_t{movieScale} * uint64_t(int64_t{duration}) / trackScale);
        }
        // Merged before the count, so that the three durations compete for the mode as one.
        if (movieScale == kCommonMovieScale && (duration == 19 || duration == 21)) {
            duration = 20;
        } else if (duration < 1) {
            // A duration that truncates to 0 is left out of the histogram and so out of the frame
            // count as well.
            continue;
        }
        Add(histogram, duration);
    }
    if (histogram.empty()) {
        return histogram;
    }

    size_t mode = FindMode(histogram);
    const int32_t modeDuration = histogram[mode].first;
    // Wide enough that the longest durations have their 15 % too.
    const int64_t tolerance = int64_t{modeDuration} * 15 / 100;
    // A mode of 20 has a tolerance of 20 * 15 / 100 = 3 and takes in 17 to 23. Below 7 the
    // tolerance is 0 and nothing is folded.
    FoldIntoMode(histogram, mode, [&](const auto& pair) {
        return std::llabs(int64_t{pair.first} - modeDuration) <= tolerance;
    });
    // A rare frame of twice the usual length is one that the file simply shows for longer.
    const int32_t rareLimit = histogram[mode].second / 1000;
    // The limit counts the frames just folded in. With 2500 frames at a mode of 20 it is 2, so one
    // or two frames of 40 or 41 join them; below 1000 frames it is 0 and none do.
    FoldIntoMode(histogram, mode, [&](const auto& pair) {
        return pair.first / 2 == modeDuration && pair.second <= rareLimit;
    });
    // The mode's index is stale after this, and nothing below uses it.
    std::sort(histogram.begin(), histogram.end());
    return histogram;
}

std::array<std::string, 4> DurationTexts(int64_t n, int64_t s)
{
    if (s != kNtscScale) {
        if (n % 20 == 0) {
            n /= 20;
            s /= 20;
        } else if (n % 24 == 0) {
            n /= 24;
            s /= 24;
        }
    }
    // A scale of 2997 stays unreduced, or the test for 29.97 below would no longer recognise it.
    if (s != kNtscScale) {
        for (int64_t k = 2; k <= 29; ++k) {
            // 25 units at 600 are divided by 5 twice and give 1/24. If both numbers were 0 the
            // loop would never end, hence the tests.
            while (n != 0 && s != 0 && n % k == 0 && s % k == 0) {
                n /= k;
                s /= k;
            }
        }
    }
    // 100 units at 2997 give "1", "29.97", "th".
    if (s == kNtscScale && n % 100 == 0) {
        return {fmt::format("{}", n / 100), LocalisedText(kNtscRate), LocalisedText(kOrdinal), ""};
    }
    // 1001 and 30000 share no factor, so a single frame of 1001 units arrives here unreduced and
    // also gives 1/29.97th.
    if (s == 30000 && n % 1001 == 0) {
        return {fmt::format("{}", n / 1001), LocalisedText(kNtscRate), LocalisedText(kOrdinal), ""};
    }
    std::array<std::string, 4> texts{fmt::format("{}", n)};
    if (s == 1) {
        texts[1] = LocalisedText(kSecond);
    } else {
        texts[1] = fmt::format("{}", s);
        texts[2] = LocalisedText(kOrdinal);
    }
    texts[3] = n > 1 ? LocalisedText(kPlural) : "";
    return texts;
}

MemoryHandle BuildFrameDurationText(const Context& context, const QT::IQTMovieRef& movie,
                                    uint32_t trackIndex, uint32_t& frameCount)
{
    const MemoryFunctions& memory = context.memory;
    frameCount = 0;
    const QT::IQTTrackRef track = movie ? movie->GetTrack(trackIndex) : nullptr;
    QT::SampleTable samples;
    // Without a time scale the track's durations mean nothing; they are not counted.
    if (!track || track->GetTimeScale() == 0 ||
        KVL::Failed(track->GetSampleTable(false, false, samples))) {
        return memory.NewHandle(0);
    }
    // A movie scale of 0 turns every duration into 0, which leaves the histogram empty and ends in
    // the empty handle.
    const uint32_t movieScale = movie->GetTimeScale();
    const DurationHistogram histogram =
        CountFrameDurations(samples, track->GetTimeScale(), movieScale);

    MemoryHandle text = histogram.size() > 1 ? FormatBlock(context, kDroppedFrames) : nullptr;
    for (const auto& [duration, count] : histogram) {
        frameCount += uint32_t(count);
        const auto texts = DurationTexts(duration, movieScale);
        MemoryHandle line = FormatBlock(context, count < 2 ? kSingleCount : kFrameCount,
                                        {count, texts[0], texts[1], texts[2], texts[3]});
        // AppendBlock puts a line break before what it adds, so the first line becomes the text
        // itself instead of following an empty one.
        if (!text) {
            text = line;
        } else {
            // The line's handle is disposed in there and must not be used afterwards.
            AppendBlock(text, line, memory);
        }
    }
    return text ? text : memory.NewHandle(0);
}

} // namespace Report
