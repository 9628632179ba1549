// The packed and the text forms of a time code.
#include "engine/foundation/time/CUlTimeCode.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {

constexpr uint32_t kRateDigits = 15;

// Up to 16,777,215 frames fit in the count; a full day at 60 frames a second is 5,184,000.
constexpr uint32_t kPackedCountMask = 0xFFFFFF;
constexpr int kPackedRateShift = 24;
constexpr uint32_t kPackedDropFrameBit = 1u << 28;
/// By rate code; code 0 also stands for every rate that has no code.
constexpr std::array<double, 4> kPackedRates = {25, 24, 30, 60};

// `count` must stay below 32, as shifting a 32-bit value by 32 is undefined; the callers here ask
// for at most 4 bits.
uint32_t Bits(uint64_t word, int first, int count)
{
    return static_cast<uint32_t>(word >> first) & ((1u << count) - 1);
}

// 59 becomes 0x59. The mask keeps a value of 100 or more inside its byte, so that it cannot spill
// into the next field of GetBCD.
uint32_t ToBCD(uint32_t value)
{
    return (value / 10 << 4 | value % 10) & 0xFF;
}

CUlTimeCode DecodeBCD(uint32_t bcd, double rate, bool dropFrame)
{
    const auto field = [bcd](int first) {
        return Bits(bcd, first + 4, 4) * 10 + Bits(bcd, first, 4);
    };
    return CUlTimeCode(field(24), field(16), field(8), field(0), rate, dropFrame);
}

// What the parse steps have read so far. ParseTimeCodeFormat fills in the default rate and flag
// first, so a text that names neither leaves them in place, and a field that was never reached
// stays 0.
struct SParsedTimeCode
{
    std::array<uint32_t, 4> fields{};
    bool negative = false;
    double rate = 0;
    bool dropFrame = false;
};

/// The start of a message about the whole text, or nothing when all is well.
using Complaint = std::optional<CUlString>;

/// Takes "-01:02:03:04" off the front of `rest`.
Complaint ParseFields(CUlString& rest, SParsedTimeCode& parsed)
{
    constexpr char kMalformed[] = "Invalid timecode format string: '";
    constexpr std::array kBadField = {"Invalid timecode format string (hours): '",
                                      "Invalid timecode format string (minutes): '",
                                      "Invalid timecode format string (seconds): '",
                                      "Invalid timecode format string (frames): '"};
    CUlString token;
    if (!rest.ExtractToken(" ", token))
        return kMalformed;
    token.Trim();
    parsed.negative = token.RemovePrefix("-", true);

    for (size_t i = 0; i < parsed.fields.size(); ++i) {
        // The last field has no colon after it, so it takes all that is left of the token.
        CUlString field = token;
        if (i + 1 < parsed.fields.size() && !token.ExtractToken(":", field))
            return kMalformed;
        field.Trim();
        if (!field.ToUInt(parsed.fields[i]))
            return kBadField[i];
    }
    return std::nullopt;
}

/// Takes "(30 fps," off the front of `rest`, if it is there.
Complaint ParseRate(CUlString& rest, SParsedTimeCode& parsed)
{
    rest.Trim();
    CUlString token;
    if (rest.ExtractToken("(), ", token)) {
        token.Trim("FPSfps");
        if (!token.ToDouble(parsed.rate, 0, DBL_MAX))
            return "Invalid fps specification in timecode format string: '";
    }
    rest.RemovePrefix("fps", false);
    // Of "(30 fps, DropFrame)" only "DropFrame" is left now, and of "(30 fps)" nothing; Parse
    // accepts just these two.
    rest.Trim(" ,)\n\t\r");
    return std::nullopt;
}

/// Returns the error message; empty on success.
CUlString Parse(const CUlString& text, SParsedTimeCode& parsed)
{
    CUlString rest = text;
    rest.Trim();
    // Each step consumes the front of `rest`, so the fields must come before the rate. The first
    // complaint ends the parse; its message stops at an open quote, which the whole text and a
    // final quote complete.
    for (const auto step : {ParseFields, ParseRate}) {
        if (const Complaint complaint = step(rest, parsed))
            return *complaint + text + "'";
    }

    if (rest.EqualsNoCase("DropFrame"))
        parsed.dropFrame = true;
    else if (!rest.IsEmpty())
        return "Invalid drop frame specification in timecode format string - expected DropFrame "
               "instead of '" +
               rest + "'";
    return {};
}

} // namespace

CUlTimeCode CUlTimeCode::FromBCD(uint32_t bcd)
{
    return DecodeBCD(bcd, 0, false);
}

CUlTimeCode CUlTimeCode::FromBCDReversed(uint32_t bcd, double rate, bool dropFrame)
{
    // Swaps whole bytes, not digits: 0x10050000 turns into 0x00000510, which is 00:00:05:10.
    return DecodeBCD(__builtin_bswap32(bcd), rate, dropFrame);
}

uint32_t CUlTimeCode::GetBCD() const
{
    return ToBCD(mHours) << 24 | ToBCD(mMinutes) << 16 | ToBCD(mSeconds) << 8 | ToBCD(mFrames);
}

uint32_t CUlTimeCode::GetBCDReversed() const
{
    return __builtin_bswap32(GetBCD());
}

CUlTimeCode CUlTimeCode::FromPackedFrameCount(uint32_t packed)
{
    // 0x12000082 is a count of 130 with rate code 2, so 30 frames a second, and drop-frame
    // counting. A code from 4 to 15 is read like code 0, as 25.
    const uint32_t code = Bits(packed, kPackedRateShift, 4);
    return CUlTimeCode(packed & kPackedCountMask,
                       kPackedRates[code < kPackedRates.size() ? code : 0],
                       (packed & kPackedDropFrameBit) != 0);
}

uint32_t CUlTimeCode::GetPackedFrameCount() const
{
    uint32_t packed = static_cast<uint32_t>(std::abs(CountFrames())) & kPackedCountMask;
    // By the rounded rate, at which the frames were counted: 29.97 packs as 30.
    for (uint32_t code = 1; code < kPackedRates.size(); ++code) {
        // Code 0 needs no bits, so the loop starts at 1, and a rate that matches nothing here
        // reads back as 25.
        if (std::floor(GetFrameRate() + 0.5) == kPackedRates[code])
            packed |= code << kPackedRateShift;
    }
    return mDropFrame ? packed | kPackedDropFrameBit : packed;
}

CUlTimeCode CUlTimeCode::FromLTCWord(uint64_t word, double rate, bool dropFrame, uint32_t* userBits)
{
    // Each of the eight bytes holds a digit or flags in its low half and user bits in its high one.
    if (userBits) {
        *userBits = 0;
        // Group n moves from bit 8n + 4 to bit 4n, so the user bits of the lowest byte end up
        // lowest.
        for (int group = 0; group < 8; ++group)
            *userBits |= Bits(word, 8 * group + 4, 4) << 4 * group;
    }
    // The tens sit in the byte after the units. `tensBits` leaves out the flags above them, so
    // drop-frame counting is decided by the caller alone.
    const auto field = [word](int first, int tensBits) {
        return Bits(word, first + 8, tensBits) * 10 + Bits(word, first, 4);
    };
    return CUlTimeCode(field(48, 2), field(32, 3), field(16, 3), field(0, 2), rate, dropFrame);
}

CUlTimeCode CUlTimeCode::FromDecimal(int32_t value, double rate, bool dropFrame)
{
    // Widened first, because the magnitude of INT32_MIN does not fit in 32 signed bits. -510 gives
    // the digits 510, and so 00:00:05:10 with a minus sign.
    const auto digits = static_cast<uint32_t>(std::abs(int64_t{value}));
    return CUlTimeCode(digits / 1'000'000, digits / 10'000 % 100, digits / 100 % 100, digits % 100,
                       rate, dropFrame, value < 0);
}

CUlTimeCode CUlTimeCode::FromDecimalText(const CUlString& text, double rate, bool dropFrame)
{
    return FromDecimal(text.GetIntValue(), rate, dropFrame);
}

CUlTimeCode CUlTimeCode::ParseDigits(CUlString text, double rate, bool dropFrame)
{
    constexpr uint32_t kDigitCount = 8;

    const bool negative = text.RemovePrefix("-", true);
    if (!negative)
        text.RemovePrefix("+", true);
    // A lone sign ends up here too. The zero returned has neither the given rate nor a sign.
    if (text.IsEmpty()) {
        CUlTimeCode zero;
        zero.AddError("Empty timecode");
        return zero;
    }

    // Cut first, padded second: "510" becomes "00000510", while "123456789" keeps its first eight
    // digits, "12345678".
    const CUlString digits = ("00000000" + text.Left(kDigitCount)).Right(kDigitCount);
    const auto pair = [&digits](uint32_t index) { return digits.Mid(2 * index, 2).GetUIntValue(); };
    return CUlTimeCode(pair(0), pair(1), pair(2), pair(3), rate, dropFrame, negative);
}

CUlTimeCode CUlTimeCode::ParseTimeCodeFormat(const CUlString& text, double defaultRate,
                                             bool defaultDropFrame)
{
    SParsedTimeCode parsed{.rate = defaultRate, .dropFrame = defaultDropFrame};
    const CUlString error = Parse(text, parsed);

    const auto [hours, minutes, seconds, frames] = parsed.fields;
    CUlTimeCode result(hours, minutes, seconds, frames, parsed.rate, parsed.dropFrame,
                       parsed.negative);
    // A failed parse still returns a value, made of whatever was read before the failure, so
    // callers have to look at HasError.
    if (!error.IsEmpty())
        result.AddError(error);
    return result;
}

CUlString CUlTimeCode::FormatTimeCode(Format format) const
{
    CUlString text;
    if (format != Format::Short || mHours != 0)
        text.Format("%02i:%02i:%02i:%02i", mHours, mMinutes, mSeconds, mFrames);
    else if (mMinutes != 0)
        text.Format("%02i:%02i:%02i", mMinutes, mSeconds, mFrames);
    else
        text.Format("%02i:%02i", mSeconds, mFrames);

    // A value without a rate is written without its drop-frame flag too, as ParseRate takes the
    // first word after the fields for a rate.
    if (format != Format::Plain && format != Format::Short && HasFrameRate()) {
        text += " (" + CUlString::FromDouble(mRate, kRateDigits, false, true) + " fps";
        text += mDropFrame ? ", DropFrame)" : ")";
    }
    return mNegative ? "-" + text : text;
}
