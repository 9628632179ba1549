// A signed SMPTE time code at a frame rate, with or without drop-frame counting. Nothing throws:
// a value collects what is wrong with it as text and raises its error flag.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// Drop-frame counting skips two frame numbers a minute, except every tenth minute. It skips two
/// at any rate, also at 60: stored frame counts rely on that.
class CUlDropFrameCounts
{
public:
    static constexpr int64_t kDroppedPerMinute = 2;

    explicit CUlDropFrameCounts(uint32_t roundedRate) : mRoundedRate(roundedRate) {}

    int64_t GetFramesPerMinute() const { return mRoundedRate * 60 - kDroppedPerMinute; }
    int64_t GetFramesPerTenMinutes() const { return GetFramesPerMinute() * 10 + kDroppedPerMinute; }
    int64_t GetFramesPerHour() const { return GetFramesPerTenMinutes() * 6; }

private:
    int64_t mRoundedRate;
};

class CUlTimeCode
{
public:
    enum class Format
    {
        Plain = 0,    ///< "00:00:05:10"
        WithRate = 1, ///< "00:00:05:10 (30 fps, DropFrame)"
        Short = 2,    ///< "05:10": without hours and minutes while they are zero
    };

    /// Zero, without a rate.
    CUlTimeCode() = default;
    /// A rate of 0 means none; such a value counts and calculates at 24 frames a second.
    CUlTimeCode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames, double rate,
                bool dropFrame, bool negative = false);
    /// Wraps around at one day.
    CUlTimeCode(int64_t frameCount, double rate, bool dropFrame);

    /// 0xHHMMSSFF in binary-coded decimal.
    static CUlTimeCode FromBCD(uint32_t bcd);
    /// 0xFFSSMMHH in binary-coded decimal.
    static CUlTimeCode FromBCDReversed(uint32_t bcd, double rate, bool dropFrame);
    /// Bits 0-23 hold the count, 24-27 a code for the rate, and 28 the drop-frame flag.
    static CUlTimeCode FromPackedFrameCount(uint32_t packed);
    /// The 64 data bits of a linear time code (SMPTE 12M).
    static CUlTimeCode FromLTCWord(uint64_t word, double rate, bool dropFrame,
                                   uint32_t* userBits = nullptr);
    /// The decimal number HHMMSSFF.
    static CUlTimeCode FromDecimal(int32_t value, double rate, bool dropFrame);
    static CUlTimeCode FromDecimalText(const CUlString& text, double rate, bool dropFrame);
    /// Up to eight digits, as they are typed: "510" is 00:00:05:10.
    static CUlTimeCode ParseDigits(CUlString text, double rate, bool dropFrame);
    /// Reads the Plain and WithRate formats.
    static CUlTimeCode ParseTimeCodeFormat(const CUlString& text, double defaultRate,
                                           bool defaultDropFrame);

    static int64_t GetFramesPerDay(double rate, bool dropFrame);

    uint8_t GetHours() const { return mHours; }
    uint8_t GetMinutes() const { return mMinutes; }
    uint8_t GetSeconds() const { return mSeconds; }
    uint8_t GetFrames() const { return mFrames; }
    bool IsNegative() const { return mNegative; }
    bool IsDropFrame() const { return mDropFrame; }
    bool HasFrameRate() const;
    double GetFrameRate() const;
    bool HasError() const { return mHasError; }
    /// Errors and warnings, one to a line.
    const CUlString& GetErrorText() const { return mErrorText; }

    /// Saturates at the limits of the type.
    int32_t GetFrameCount() const;
    int32_t GetSortKey() const;
    uint32_t GetBCD() const;
    uint32_t GetBCDReversed() const;
    /// Loses the sign, and any rate but 24, 25, 30 and 60.
    uint32_t GetPackedFrameCount() const;
    CUlString FormatTimeCode(Format format = Format::Plain) const;

    /// Leaves the fields as they are.
    void SetFrameRate(double rate, bool dropFrame);
    /// Rescales the frames field; does nothing to a value without a rate.
    void ConvertFrameRate(double rate, bool dropFrame);
    CUlTimeCode& operator+=(int64_t frames);
    void AddSeconds(uint32_t seconds);
    void AddError(const CUlString& text);
    void AddWarning(const CUlString& text);

    /// Equality compares frame counts, rates and drop-frame flags; order looks at the fields only.
    bool operator==(const CUlTimeCode& other) const;
    bool operator<(const CUlTimeCode& other) const { return GetSortKey() < other.GetSortKey(); }
    bool operator>(const CUlTimeCode& other) const { return other < *this; }
    bool operator<=(const CUlTimeCode& other) const { return !(other < *this); }
    bool operator>=(const CUlTimeCode& other) const { return !(*this < other); }

    /// An operand without a rate takes the other's. The result has the rate of `a`; a difference
    /// has the drop-frame flag of `a`, and a sum that of `b`.
    friend CUlTimeCode operator+(CUlTimeCode a, CUlTimeCode b);
    friend CUlTimeCode operator-(CUlTimeCode a, CUlTimeCode b);

private:
    static CUlTimeCode FromFrameCount(int64_t frameCount, double rate, bool dropFrame);
    int64_t CountFrames() const;
    void WarnOfDropFrameRate();

    uint8_t mHours = 0;
    uint8_t mMinutes = 0;
    uint8_t mSeconds = 0;
    uint8_t mFrames = 0;
    bool mNegative = false;
    bool mDropFrame = false;
    bool mHasError = false;
    double mRate = 0;
    CUlString mErrorText;
};
