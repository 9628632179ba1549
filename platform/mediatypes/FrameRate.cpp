/*
 * Turns a rate given as a fraction into ticks per frame, chooses how timecode counts at that rate,
 * and writes times as timecode. MakeFrameRate snaps near-NTSC rates to exact tick counts, which
 * GetTimeDisplayForFrameRate relies on when it compares for drop frame. SplitTime does the
 * counting and TimeToTimecode only formats its fields.
 */
#include "platform/mediatypes/FrameRate.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>
#include <fmt/core.h>

namespace zelmediatypes {
namespace {

constexpr int64_t kNTSCFamily[] = {24, 30, 48, 60, 120};
constexpr int32_t kStandardRates[] = {24, 25, 30, 48, 50, 60};

/// Wide enough for 23.98, and far from the whole rates, which lie 1e-3 away.
constexpr double kNTSCTolerance = 2e-4;

// The enum has a single value, so the argument is not examined.
TimeDisplay FromCode(TimeDisplayCode)
{
    return {30, true};
}

/// Drop-frame timecode skips the first numbers of every minute but each tenth.
int64_t CountSkippedNumbers(int64_t frame, int64_t framesPerSecond, int64_t skippedPerMinute)
{
    const int64_t shortMinute = 60 * framesPerSecond - skippedPerMinute;
    const int64_t tenMinutes = 10 * shortMinute + skippedPerMinute;
    // The first minute of each ten skips nothing, hence the subtraction. At 30 a second with 2
    // skipped, frame 1799 stays 1799 (00;00;59;29), while frame 1800 becomes 1802 (00;01;00;02).
    const int64_t shortMinutesBegun =
        std::max<int64_t>(frame % tenMinutes - skippedPerMinute, 0) / shortMinute;
    return skippedPerMinute * (9 * (frame / tenMinutes) + shortMinutesBegun);
}

} // namespace

FrameRate MakeFrameRate(uint32_t timeScale, uint32_t sampleDuration)
{
    if (timeScale == 0 || sampleDuration == 0) {
        return 0;
    }
    // Rounds to the nearest tick; even the largest sampleDuration keeps the product within
    // int64_t. 2997/100 gives 23543544, which the loop replaces with 23543520.
    const FrameRate rate = (kTicksPerSecond * sampleDuration + timeScale / 2) / timeScale;
    for (const int64_t nominal : kNTSCFamily) {
        const FrameRate exact = kTicksPerSecond * 1001 / (nominal * 1000);
        if (std::abs(double(rate) / double(exact) - 1) < kNTSCTolerance) {
            return exact;
        }
    }
    return std::max<FrameRate>(rate, 1);
}

TimeDisplay GetTimeDisplayForFrameRate(FrameRate rate, bool dropFrame, bool standardRatesOnly,
                                       TimeDisplayCode fallback)
{
    if (rate <= 0) {
        return FromCode(fallback);
    }
    // Nearest whole rate, so 29.97 counts as 30; frames longer than two seconds would round to 0
    // and are held at 1.
    const auto whole = int32_t(std::max<int64_t>((kTicksPerSecond + rate / 2) / rate, 1));
    if (standardRatesOnly &&
        std::count(std::begin(kStandardRates), std::end(kStandardRates), whole) == 0) {
        return FromCode(fallback);
    }
    return {whole, dropFrame && (rate == kFrameRate_VideoNTSC || rate == kFrameRate_VideoNTSC_HD)};
}

TimecodeFields SplitTime(int64_t time, FrameRate rate, TimeDisplay display)
{
    constexpr int64_t kMinutesPerDay = 24 * 60;
    if (rate <= 0 || display.framesPerSecond <= 0) {
        return {};
    }
    const int64_t perSecond = display.framesPerSecond;
    // 2 numbers at 30 a second, 4 at 60.
    const int64_t skippedPerMinute = display.dropFrame ? perSecond / 15 : 0;
    const int64_t perDay =
        kMinutesPerDay * 60 * perSecond - kMinutesPerDay * 9 / 10 * skippedPerMinute;

    // The remainder keeps the sign of a negative time, so a day is added and wrapped again: frame
    // -1 becomes the day's last.
    const int64_t frame = (time / rate % perDay + perDay) % perDay;
    const int64_t number = frame + CountSkippedNumbers(frame, perSecond, skippedPerMinute);
    const auto seconds = int32_t(number / perSecond);
    return {seconds / 3600, seconds / 60 % 60, seconds % 60, int32_t(number % perSecond)};
}

std::u16string TimeToTimecode(int64_t time, FrameRate rate, TimeDisplay display)
{
    const TimecodeFields fields = SplitTime(time, rate, display);
    return vodurav::utility::UTF8to16(fmt::format("{1:02}{0}{2:02}{0}{3:02}{0}{4:02}",
                                                  display.dropFrame ? ';' : ':', fields.hours,
                                                  fields.minutes, fields.seconds, fields.frames));
}

} // namespace zelmediatypes
