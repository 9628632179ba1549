// Validation, frame counts and arithmetic. The packed and text forms are in CUlTimeCodeForms.cpp.
#include "engine/foundation/time/CUlTimeCode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRateTolerance = 1e-9;
constexpr double kDefaultRate = 24;
constexpr double kDropFrameRate = 30;
constexpr double kMaxRate = 256;
constexpr char kRateTooHigh[] = "FPS > 256 is not supported";

/// Low enough that the frames of 2^32 seconds still fit 64 bits.
constexpr double kMaxRoundedRate = 1 << 30;

uint32_t RoundRate(double rate)
{
    // 29.97 gives 30 and 23.976 gives 24. The result is at least 1, also for NaN, so it can be a
    // divisor.
    const double rounded = std::floor(std::abs(rate) + 0.5);
    return rounded >= 1 ? static_cast<uint32_t>(std::min(rounded, kMaxRoundedRate)) : 1;
}

/// The end of a message that quotes a value after its opening bracket.
CUlString Quoted(uint32_t value)
{
    return CUlString::FromUInt(value) + ")";
}

void ShareFrameRate(CUlTimeCode& a, CUlTimeCode& b)
{
    if (a.HasFrameRate() && !b.HasFrameRate())
        b.SetFrameRate(a.GetFrameRate(), a.IsDropFrame());
    else if (b.HasFrameRate() && !a.HasFrameRate())
        a.SetFrameRate(b.GetFrameRate(), b.IsDropFrame());
}

} // namespace

CUlTimeCode::CUlTimeCode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                         double rate, bool dropFrame, bool negative)
    : mHours(uint8_t(hours)), mMinutes(uint8_t(minutes)), mSeconds(uint8_t(seconds)),
      mFrames(uint8_t(frames)), mNegative(negative), mDropFrame(dropFrame),
      mRate(std::abs(rate) > kRateTolerance ? rate : 0)
{
    // The checks read the arguments, because the fields are already cut to a byte: 256 hours are
    // stored as 0 but reported as 256. A bad value is not corrected, only noted in the error text.
    if (hours > 23)
        AddError("TimeCode's Hour value exceeds 23 (" + Quoted(hours));
    if (minutes > 59)
        AddError("TimeCode's Minute value exceeds 59 (" + Quoted(minutes));
    if (seconds > 59)
        AddError("TimeCode's Second value exceeds 59 (" + Quoted(seconds));

    // Without a rate, the only limit is the byte that holds the field.
    const uint32_t frameLimit = RoundRate(HasFrameRate() ? mRate : kMaxRate);
    // The last branch needs a rate above 256: at 300, frame 280 is in range but its byte holds 24.
    if (mRate < 0)
        AddError("TimeCode's fps value is < 0 - invalid");
    else if (frames >= frameLimit)
        AddError("TimeCode's Frame value outside range 0.." + CUlString::FromUInt(frameLimit - 1) +
                 "(" + Quoted(frames));
    else if (frames != mFrames)
        AddError(kRateTooHigh);

    // Drop-frame counting skips the first frame numbers of each minute except every tenth, so
    // these name no frame.
    if (dropFrame && seconds == 0 && minutes % 10 != 0 &&
        frames < CUlDropFrameCounts::kDroppedPerMinute)
        AddError("TimeCode's Frame value outside range valid for drop frame TimeCode (" +
                 Quoted(frames));
    WarnOfDropFrameRate();
}

CUlTimeCode::CUlTimeCode(int64_t frameCount, double rate, bool dropFrame)
    : CUlTimeCode(FromFrameCount(frameCount, rate, dropFrame))
{}

CUlTimeCode CUlTimeCode::FromFrameCount(int64_t frameCount, double rate, bool dropFrame)
{
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0)) {
        CUlTimeCode zero;
        zero.AddError("Invalid frames per second value (must be greater than 0)");
        return zero;
    }

    const uint32_t perSecond = RoundRate(rate);
    // Counts wrap after a day. The remainder comes before abs, which would overflow at the lowest
    // int64_t; the sign is passed on separately below.
    int64_t number = std::abs(frameCount % GetFramesPerDay(rate, dropFrame));
    if (dropFrame) {
        // Adding the skipped frame numbers back gives a count that divides like a plain one.
        constexpr int64_t kDropped = CUlDropFrameCounts::kDroppedPerMinute;
        const CUlDropFrameCounts counts(perSecond);
        const int64_t tens = number / counts.GetFramesPerTenMinutes();
        const int64_t rest = number % counts.GetFramesPerTenMinutes();
        // The first minute of each ten drops nothing and is longer by kDropped, hence the
        // subtraction. With two numbers dropped at 30 fps, frame 1800 gives (1800 - 2) / 1798 = 1,
        // so the number becomes 1802, or 00:01:00 and frame 2.
        const int64_t units = std::max<int64_t>(rest - kDropped, 0) / counts.GetFramesPerMinute();
        number += kDropped * (tens * 9 + units);
    }
    const auto seconds = static_cast<uint32_t>(number / perSecond);
    return CUlTimeCode(seconds / 3600, seconds / 60 % 60, seconds % 60,
                       static_cast<uint32_t>(number % perSecond), rate, dropFrame, frameCount < 0);
}

int64_t CUlTimeCode::GetFramesPerDay(double rate, bool dropFrame)
{
    const uint32_t perSecond = RoundRate(rate);
    return 24 * (dropFrame ? CUlDropFrameCounts(perSecond).GetFramesPerHour()
                           : int64_t{perSecond} * 3600);
}

bool CUlTimeCode::HasFrameRate() const
{
    return mRate > kRateTolerance;
}

double CUlTimeCode::GetFrameRate() const
{
    return HasFrameRate() ? mRate : kDefaultRate;
}

int64_t CUlTimeCode::CountFrames() const
{
    const int64_t minutes = mHours * 60 + mMinutes;
    int64_t count = (minutes * 60 + mSeconds) * RoundRate(GetFrameRate()) + mFrames;
    // Undoes the step in FromFrameCount: one drop for each minute begun except every tenth, so
    // minute 11 takes off 10 drops.
    if (mDropFrame)
        count -= CUlDropFrameCounts::kDroppedPerMinute * (minutes - minutes / 10);
    return mNegative ? -count : count;
}

int32_t CUlTimeCode::GetFrameCount() const
{
    return static_cast<int32_t>(std::clamp<int64_t>(CountFrames(), -INT32_MAX, INT32_MAX));
}

int32_t CUlTimeCode::GetSortKey() const
{
    // One byte per field, hours on top: 01:02:03:04 gives 0x01020304. Negation puts negative
    // timecodes first, the one furthest from 0 lowest. Rate and drop-frame flag play no part.
    const uint32_t key = uint32_t{mHours} << 24 | mMinutes << 16 | mSeconds << 8 | mFrames;
    return static_cast<int32_t>(mNegative ? 0 - key : key);
}

void CUlTimeCode::SetFrameRate(double rate, bool dropFrame)
{
    // The time fields stay as they are, so the same frame number now stands for another moment;
    // ConvertFrameRate rescales it.
    mRate = rate;
    mDropFrame = dropFrame;
    if (rate < -kRateTolerance)
        AddError("TimeCode's FPS value is < 0 - invalid");
    if (rate > kMaxRate)
        AddError(kRateTooHigh);
    WarnOfDropFrameRate();
}

void CUlTimeCode::WarnOfDropFrameRate()
{
    if (mDropFrame && std::abs(mRate - kDropFrameRate) > kRateTolerance)
        AddWarning("Drop frame unspecified for FPS values other than 30");
}

void CUlTimeCode::ConvertFrameRate(double rate, bool dropFrame)
{
    if (!(std::abs(mRate) >= kRateTolerance))
        return;
    // Rounding up must not reach a frame that the new rate does not have.
    const double lastFrame = std::min<double>(RoundRate(rate), kMaxRate) - 1;
    // Uses the old mRate, so SetFrameRate must come after. Frame 29 at 30 fps going to 10 fps
    // gives 9.67, rounds to 10 and is held at 9.
    const double scaled = std::floor(mFrames * rate / mRate + 0.5);
    mFrames = scaled > 0 ? static_cast<uint8_t>(std::min(scaled, lastFrame)) : 0;
    SetFrameRate(rate, dropFrame);
}

CUlTimeCode& CUlTimeCode::operator+=(int64_t frames)
{
    // Goes through the frame count, so it wraps at midnight: at 24 fps without drop frame,
    // 23:59:59:23 plus 1 is 00:00:00:00. A timecode without a rate comes back with 24.
    return *this = CUlTimeCode(CountFrames() + frames, GetFrameRate(), mDropFrame);
}

void CUlTimeCode::AddSeconds(uint32_t seconds)
{
    *this += int64_t{RoundRate(GetFrameRate())} * seconds;
}

void CUlTimeCode::AddError(const CUlString& text)
{
    AddWarning(text);
    mHasError = true;
}

void CUlTimeCode::AddWarning(const CUlString& text)
{
    mErrorText += text + "\n";
}

bool CUlTimeCode::operator==(const CUlTimeCode& other) const
{
    // Counts are compared, so negative zero equals zero, and a missing rate equals 24.
    return CountFrames() == other.CountFrames() && mDropFrame == other.mDropFrame &&
           std::abs(GetFrameRate() - other.GetFrameRate()) < kRateTolerance;
}

CUlTimeCode operator+(CUlTimeCode a, CUlTimeCode b)
{
    // The arguments are copies, so a rate borrowed here does not reach the caller's objects.
    ShareFrameRate(a, b);
    return CUlTimeCode(a.CountFrames() + b.CountFrames(), a.GetFrameRate(), b.mDropFrame);
}

CUlTimeCode operator-(CUlTimeCode a, CUlTimeCode b)
{
    ShareFrameRate(a, b);
    return CUlTimeCode(a.CountFrames() - b.CountFrames(), a.GetFrameRate(), a.mDropFrame);
}
