// Conversions between CUlString and numbers. None of them depends on the locale.
#include "engine/foundation/text/CUlString.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace {
struct SSignedText
{
    std::string_view rest;
    bool negative = false;
};

SSignedText SkipSpaceAndSign(std::string_view text)
{
    while (!text.empty() && IsOneOf(text.front(), " \t\n\v\f\r"))
        text.remove_prefix(1);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    return {text, negative};
}

/// The decimal integer at the front of a text.
struct SInteger
{
    explicit SInteger(std::string_view text)
    {
        const SSignedText number = SkipSpaceAndSign(text);
        const char* end = number.rest.data() + number.rest.size();
        const auto result = std::from_chars(number.rest.data(), end, magnitude);
        if (result.ec == std::errc::result_out_of_range)
            magnitude = UINT64_MAX;
        negative = number.negative;
        isWholeText = result.ec != std::errc::invalid_argument && result.ptr == end;
    }

    /// Saturated to the range from -highest - 1 to highest.
    int64_t Signed(uint64_t highest) const
    {
        return static_cast<int64_t>(negative ? 0 - std::min(magnitude, highest + 1)
                                             : std::min(magnitude, highest));
    }

    /// Saturated when too large, wrapped when negative.
    uint64_t Unsigned(uint64_t highest) const
    {
        if (magnitude > highest)
            return highest;
        return negative ? (0 - magnitude) & highest : magnitude;
    }

    uint64_t magnitude = 0;
    bool negative = false;
    bool isWholeText = false;
};

/// For a number that no double can hold: whether it is too small rather than too large.
bool IsUnderflow(std::string_view number)
{
    const size_t exponent = number.find_first_of("eE");
    if (exponent != std::string_view::npos)
        return number[exponent + 1] == '-';
    return number[number.find_first_not_of('0')] == '.';
}

template <class T, class Wide>
bool StoreIfInRange(Wide number, T min, T max, T& value)
{
    if (!(number >= min && number <= max))
        return false;
    value = static_cast<T>(number);
    return true;
}

bool ReadPart(const CUlString& text, int32_t& value)
{
    return text.ToInt(value);
}

bool ReadPart(const CUlString& text, double& value)
{
    return text.ToDouble(value);
}

template <class T, size_t N>
bool ReadList(const CUlString& text, std::span<T, N> values)
{
    if (text.Count(',') != N - 1)
        return false;
    size_t begin = 0;
    for (T& value : values) {
        const size_t end = text.View().find(',', begin);
        if (!ReadPart(text.View().substr(begin, end - begin), value))
            return false;
        begin = end + 1;
    }
    return true;
}

/// What `read` stores, or zero when it fails.
template <class T, class Read>
T ValueOrZero(Read read)
{
    T value{};
    read(value);
    return value;
}
} // namespace

CUlString CUlString::FromInt64(int64_t value)
{
    return fmt::format_int(value).c_str();
}

CUlString CUlString::FromUInt64(uint64_t value)
{
    return fmt::format_int(value).c_str();
}

CUlString CUlString::FromDouble(double value, uint32_t digits, bool stripLeadingZero,
                                bool stripZeros)
{
    constexpr uint32_t kLongestIntegerPart = DBL_MAX_10_EXP + 3;   // With sign and point.
    constexpr uint32_t kMostDecimals = DBL_MANT_DIG - DBL_MIN_EXP; // Only zeros follow these.
    char buffer[kLongestIntegerPart + kMostDecimals];
    const auto result = std::to_chars(buffer, std::end(buffer), value, std::chars_format::fixed,
                                      static_cast<int>(std::min(digits, kMostDecimals)));
    CUlString text(std::string_view(buffer, result.ptr - buffer));
    if (stripZeros)
        text.StripZeros();
    if (stripLeadingZero && text.GetFirstChar() == '0' && text.GetLength() >= 2)
        text.CutLeft(1);
    return text;
}

uint32_t CUlString::SetDouble(double value, uint32_t digits, bool stripLeadingZero, bool stripZeros)
{
    return Take(FromDouble(value, digits, stripLeadingZero, stripZeros));
}

CUlString CUlString::FromIntPair(std::span<const int32_t, 2> values)
{
    return fmt::format("{}", fmt::join(values, ","));
}

CUlString CUlString::FromIntQuad(std::span<const int32_t, 4> values)
{
    return fmt::format("{}", fmt::join(values, ","));
}

CUlString CUlString::FromDoublePair(std::span<const double, 2> values)
{
    return fmt::format("{:g}", fmt::join(values, ","));
}

CUlString CUlString::FromDoubleTriple(std::span<const double, 3> values)
{
    return fmt::format("{:g}", fmt::join(values, ","));
}

CUlString CUlString::FromFloatQuad(std::span<const float, 4> values)
{
    const std::array<double, 4> widened = {values[0], values[1], values[2], values[3]};
    return fmt::format("{:g}", fmt::join(widened, ", "));
}

void CUlString::StripZeros()
{
    while (GetFirstChar() == '0' && GetAt(1) != '.')
        CutLeft(1);
    if (Contains('.')) {
        while (GetLastChar() == '0')
            CutRight(1);
        if (GetLastChar() == '.')
            CutRight(1);
    }
    if (IsEmpty())
        Assign("0");
}

bool CUlString::ToInt(int32_t& value, int32_t min, int32_t max) const
{
    const SInteger number(View());
    return number.isWholeText && StoreIfInRange(number.Signed(INT32_MAX), min, max, value);
}

bool CUlString::ToUInt(uint32_t& value, uint32_t min, uint32_t max) const
{
    const SInteger number(View());
    return number.isWholeText && StoreIfInRange(number.Unsigned(UINT32_MAX), min, max, value);
}

bool CUlString::ToUInt8(uint8_t& value, uint8_t min, uint8_t max) const
{
    uint32_t number = 0;
    return ToUInt(number) && StoreIfInRange(number, min, max, value);
}

bool CUlString::ToInt64(int64_t& value, int64_t min, int64_t max) const
{
    return StoreIfInRange(SInteger(View()).Signed(INT64_MAX), min, max, value);
}

bool CUlString::ToUInt64(uint64_t& value, uint64_t min, uint64_t max) const
{
    return StoreIfInRange(SInteger(View()).Unsigned(UINT64_MAX), min, max, value);
}

bool CUlString::ToDouble(double& value, double min, double max) const
{
    const SSignedText text = SkipSpaceAndSign(View());
    // Rules out a second sign, "inf" and "nan".
    if (text.rest.empty() || !(IsAsciiDigit(text.rest.front()) || text.rest.front() == '.'))
        return false;
    const char* end = text.rest.data() + text.rest.size();
    double number = 0.0;
    const auto result = std::from_chars(text.rest.data(), end, number);
    if (result.ptr != end || (result.ec != std::errc() && !IsUnderflow(text.rest)))
        return false;
    return StoreIfInRange(text.negative ? -number : number, min, max, value);
}

bool CUlString::ToBool(bool& value) const
{
    static constexpr std::pair<std::string_view, bool> kWords[] = {
        {"1", true},  {"true", true},   {"on", true},   {"yes", true},
        {"0", false}, {"false", false}, {"off", false}, {"no", false}};
    for (const auto& [word, meaning] : kWords) {
        if (EqualsNoCase(word)) {
            value = meaning;
            return true;
        }
    }
    return false;
}

bool CUlString::ToIntPair(std::span<int32_t, 2> values) const
{
    return ReadList(*this, values);
}

bool CUlString::ToIntQuad(std::span<int32_t, 4> values) const
{
    return ReadList(*this, values);
}

bool CUlString::ToDoublePair(std::span<double, 2> values) const
{
    return ReadList(*this, values);
}

bool CUlString::ToDoubleTriple(std::span<double, 3> values) const
{
    return ReadList(*this, values);
}

int32_t CUlString::GetIntValue() const
{
    return ValueOrZero<int32_t>([this](auto& value) { ToInt(value); });
}

uint32_t CUlString::GetUIntValue() const
{
    return ValueOrZero<uint32_t>([this](auto& value) { ToUInt(value); });
}

uint8_t CUlString::GetUInt8Value() const
{
    return ValueOrZero<uint8_t>([this](auto& value) { ToUInt8(value); });
}

int64_t CUlString::GetInt64Value() const
{
    return ValueOrZero<int64_t>([this](auto& value) { ToInt64(value); });
}

uint64_t CUlString::GetUInt64Value() const
{
    return ValueOrZero<uint64_t>([this](auto& value) { ToUInt64(value); });
}

double CUlString::GetDoubleValue() const
{
    return ValueOrZero<double>([this](auto& value) { ToDouble(value); });
}

bool CUlString::GetBoolValue() const
{
    return ValueOrZero<bool>([this](auto& value) { ToBool(value); });
}

uint32_t CUlString::GetColorValue() const
{
    return ValueOrZero<uint32_t>([this](auto& value) { ParseColor(value); });
}

bool CUlString::ParseIPv4(uint8_t* address) const
{
    constexpr uint32_t kLongestPart = 3;
    std::array<uint8_t, 4> parts{};
    CUlString rest = *this;
    CUlString token;
    for (uint8_t& part : parts) {
        if (!rest.ExtractToken(".", token))
            return false;
        token.Trim();
        if (token.GetLength() > kLongestPart || !token.ToUInt8(part))
            return false;
    }
    if (address)
        std::copy(parts.begin(), parts.end(), address);
    return true;
}

uint32_t CUlString::NormalizeIPv4()
{
    uint8_t address[4];
    return ParseIPv4(address) ? Take(fmt::format("{}", fmt::join(address, "."))) : 0;
}

CUlString FramesToTimecodeText(double rate, uint32_t frames)
{
    // A rate that is no rate leaves everything in the frame part.
    const bool usable = rate > 0.0 && rate <= DBL_MAX && frames / rate <= UINT32_MAX;
    const auto seconds = usable ? static_cast<uint32_t>(frames / rate) : 0;
    const auto framePart = frames - (usable ? static_cast<uint32_t>(seconds * rate) : 0);
    return fmt::format("{:02}:{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60,
                       framePart);
}
