// Time values of the report: frame counts, timecode, drop-frame timecode and feet and frames.
#include "Src/frontend/report/ReportText.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace Report {
namespace {

/// As the system's MulDiv: a 64-bit product, rounded half away from zero; -1 for a zero divisor.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0) {
        return -1;
    }
    const int64_t product = int64_t{number} * numerator;
    // Half the divisor is added to the magnitude before dividing: 5 * 1 / 2 gives (5 + 1) / 2 = 3.
    // The sign is put back afterwards, so -5 gives -3.
    const int64_t magnitude =
        (std::llabs(product) + std::llabs(denominator) / 2) / std::llabs(int64_t{denominator});
    return int32_t((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

/// Frames at 29.97 a second, for a record whose rate is too high to be one of video frames.
int32_t ToNtscFrames(int64_t value, uint32_t timeScale)
{
    // 3003 units at 90000 a second become 1001 units at 30000, which is 1 frame. A part of a frame
    // is dropped.
    return MulDiv(int32_t(value), 30000, int32_t(timeScale)) / 1001;
}

/// The last character always stays: 00:00:00:00 becomes 0.
void StripLeadingZeros(std::string& text)
{
    // "00:00:12:05" becomes "12:05". When nothing but zeros and separators is found, the search
    // gives npos and the minimum falls back to the last character.
    text.erase(0, std::min(text.find_first_not_of(" 0:;"), text.size() - 1));
}

std::string TimecodeText(int64_t n, int64_t rate, char separator, uint32_t flags)
{
    std::string text;
    if (n < 0) {
        text += '-';
        n = -n;
    }
    // The rate divides here and must be above 0. At 30, n = 1835 splits into 5 frames, 1 second
    // and 1 minute.
    const int64_t frames = n % rate;
    const int64_t seconds = (n / rate) % 60;
    const int64_t minutes = (n / (60 * rate)) % 60;
    // The hours end up between 0 and 23, so each of the two digits below is a single character.
    const int64_t hours = ((n / (3600 * rate)) % 60) % 24;
    if ((flags & DisplayFlags::kSecondsOnly) == 0) {
        if (flags & DisplayFlags::kShowTensOfHours) {
            text += char('0' + hours / 10);
        }
        if (flags & DisplayFlags::kShowHours) {
            text += char('0' + hours % 10);
            text += separator;
        }
        text += fmt::format("{:02}{}", minutes, separator);
    }
    text += fmt::format("{:02}{}", seconds, separator);
    // Frame numbers reach rate - 1, so a rate above 100 needs more than two digits: at 600, frame
    // 345 is written as "3" and then "45".
    for (int64_t digit = 10000; digit >= 100; digit /= 10) {
        if (rate > digit) {
            text += char('0' + (frames / digit) % 10);
        }
    }
    text += fmt::format("{:02}", frames % 100);
    if (flags & DisplayFlags::kStripLeadingZeros) {
        StripLeadingZeros(text);
    }
    return text;
}

std::string FeetAndFramesText(int64_t n, int64_t rate)
{
    std::string text;
    if (n < 0) {
        text += '-';
        n = -n;
    }
    // With a rate of 16, 40 frames give "2+08".
    return text + fmt::format("{}+{:02}", n / rate, n % rate);
}

/// 17982 frames are ten minutes of drop-frame timecode; each minute but the tenth skips two
/// numbers.
int64_t DropFrameNumber(int64_t n)
{
    // Frame 1799 stays 1799, and frame 1800 becomes 1802, which reads 1 minute, 0 seconds, frame
    // 2. Frame 17982 becomes 18000, the full ten minutes, where no number is skipped.
    const int64_t inTenMinutes = n % 17982;
    n += 18 * (n / 17982);
    if (inTenMinutes >= 1800) {
        n += 2 + 2 * ((inTenMinutes - 1800) / 1798);
    }
    return n;
}

} // namespace

std::string FormatTimeValue(int64_t value, const TimeRecord& time, uint32_t flags)
{
    if (time.timeScale == 0 || time.sampleSize == 0) {
        return {};
    }
    int64_t rate = flags & DisplayFlags::kRateMask;
    // A missing rate becomes 1 so that the divisions by it hold, and 29.97 is counted in 30
    // numbers a second.
    rate = rate == 0 ? 1 : rate == 2997 ? 30 : rate;

    uint32_t timeScale = time.timeScale;
    int32_t sampleSize = time.sampleSize;
    if (timeScale == 2997 && sampleSize == 100) {
        // From units of a hundredth of a frame to whole frames, rounded half away from zero: 149
        // gives 1 and 150 gives 2.
        value = value > 0 ? (value + 50) / 100 : (value - 50) / 100;
        timeScale = 30;
        sampleSize = 1;
    }
    const bool beyondVideoRates = sampleSize > 0 && double(timeScale) / sampleSize >= 1000.0;

    const uint32_t mode = flags & DisplayFlags::kModeMask;
    int64_t n = 0;
    if (mode == DisplayFlags::kFrameCount) {
        n = value / sampleSize;
    } else if (mode == DisplayFlags::kFeetAndFrames) {
        n = beyondVideoRates ? ToNtscFrames(value, timeScale) : value / sampleSize;
    } else if (rate == timeScale) {
        // The value already counts in the wanted rate, as after the step above with a rate of 30.
        n = value;
    } else {
        if (beyondVideoRates) {
            value = ToNtscFrames(value, timeScale);
            timeScale = 30000;
        }
        // At 30000 units a second and a rate of 30, a value of 30030 gives 30.03, rounded to 30.
        n = MulDiv(int32_t(value), int32_t(rate), int32_t(timeScale));
    }

    switch (mode) {
    case DisplayFlags::kFrameCount:
        return fmt::format("{}", int32_t(n));
    case DisplayFlags::kFeetAndFrames:
        return FeetAndFramesText(n, rate);
    case DisplayFlags::kTimecode:
        return TimecodeText(n, rate, ':', flags);
    case DisplayFlags::kDropFrameTimecode:
        // The frames are renumbered first, so that the ordinary split into minutes and seconds
        // shows the skipped numbers.
        return TimecodeText(DropFrameNumber(n), rate, ';', flags);
    default:
        return "----";
    }
}

} // namespace Report
