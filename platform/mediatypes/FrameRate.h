// Frame rates, and times written as timecode.
#pragma once

#include <cstdint>
#include <string>

namespace zelmediatypes {

/// Divides evenly into every common frame and sample rate, the NTSC ones included.
constexpr int64_t kTicksPerSecond = 705'600'000;

/// A frame rate is the duration of one frame in ticks.
using FrameRate = int64_t;

constexpr FrameRate kFrameRate_VideoNTSC = kTicksPerSecond * 1001 / 30000;
constexpr FrameRate kFrameRate_VideoNTSC_HD = kTicksPerSecond * 1001 / 60000;

/// At least one tick, or 0 when either term is 0. Rounded NTSC rates such as 2997/100 give the
/// exact ones.
FrameRate MakeFrameRate(uint32_t timeScale, uint32_t sampleDuration);

/// How timecode counts frames.
struct TimeDisplay
{
    int32_t framesPerSecond = 0;
    bool dropFrame = false;
};

/// The host's numbers for time displays; the importer asks only for this one.
enum class TimeDisplayCode : int32_t
{
    Timecode30Drop = 102
};

/// Timecode at the nearest whole rate; `dropFrame` counts only for the two NTSC rates. With
/// `standardRatesOnly`, a rate that broadcast timecode does not know gets the `fallback` display,
/// as a rate of 0 always does.
TimeDisplay GetTimeDisplayForFrameRate(FrameRate rate, bool dropFrame, bool standardRatesOnly,
                                       TimeDisplayCode fallback = TimeDisplayCode::Timecode30Drop);

struct TimecodeFields
{
    int32_t hours = 0; ///< Wraps at 24.
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
};

/// A negative time counts back from midnight.
TimecodeFields SplitTime(int64_t time, FrameRate rate, TimeDisplay display);

/// "01:02:03:04", or "01;02;03;04" for drop frame.
std::u16string TimeToTimecode(int64_t time, FrameRate rate, TimeDisplay display);

} // namespace zelmediatypes
