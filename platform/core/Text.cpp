#include "platform/core/Text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fmt/format.h>

namespace vodurav::utility {
namespace {

constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr char32_t kSurrogatesEnd = 0xE000;
constexpr char32_t kSupplementaryPlanes = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kReplacement = 0xFFFD;

/// The first code point that needs a UTF-8 sequence of this many bytes.
constexpr char32_t kFirstOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

constexpr bool IsIn(char32_t value, char32_t first, char32_t end)
{
    return value >= first && value < end;
}

/// The length of the well-formed sequence that `text` begins with, or 0.
size_t DecodeSequence(std::string_view text, char32_t& codePoint)
{
    const auto lead = uint8_t(text[0]);
    const auto length = size_t(std::countl_one(lead));
    codePoint = lead & (0x7Fu >> length);
    if (length == 0) {
        return 1;
    }
    if (length == 1 || length > 4 || length > text.size()) {
        return 0;
    }
    for (const char next : text.substr(1, length - 1)) {
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | char32_t(next & 0x3F);
    }
    const bool valid = IsIn(codePoint, kFirstOfLength[length], kLastCodePoint + 1) &&
                       !IsIn(codePoint, kHighSurrogates, kSurrogatesEnd);
    return valid ? length : 0;
}

void AppendSequence(std::string& text, char32_t codePoint)
{
    int length = 4;
    while (codePoint < kFirstOfLength[length]) {
        --length;
    }
    const unsigned leadMark = length == 1 ? 0 : 0xFF00u >> length;
    text += char(leadMark | codePoint >> 6 * (length - 1));
    for (int shift = 6 * (length - 2); shift >= 0; shift -= 6) {
        text += char(0x80 | (codePoint >> shift & 0x3F));
    }
}

char16_t FoldUnit(char16_t unit)
{
    struct Range
    {
        char16_t first, last, firstFolded;
    };
    static constexpr Range kCapitals[] = {
        {u'A', u'Z', u'a'}, {u'À', u'Ö', u'à'}, {u'Ø', u'Þ', u'ø'},
        {u'Α', u'Ω', u'α'}, {u'Ѐ', u'Џ', u'ѐ'}, {u'А', u'Я', u'а'},
    };
    for (const Range& range : kCapitals) {
        if (unit >= range.first && unit <= range.last) {
            return char16_t(unit - range.first + range.firstFolded);
        }
    }
    return unit;
}

} // namespace

std::u16string UTF8to16(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const size_t length = DecodeSequence(text, codePoint);
        if (length == 0) {
            result += char16_t(kLowSurrogates + uint8_t(text[0]));
        } else if (codePoint >= kSupplementaryPlanes) {
            result += char16_t(kHighSurrogates + ((codePoint - kSupplementaryPlanes) >> 10));
            result += char16_t(kLowSurrogates + (codePoint & 0x3FF));
        } else {
            result += char16_t(codePoint);
        }
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return result;
}

std::string UTF16to8(std::u16string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (IsIn(unit, kHighSurrogates, kLowSurrogates) &&
            IsIn(next, kLowSurrogates, kSurrogatesEnd)) {
            AppendSequence(result, kSupplementaryPlanes + ((unit & 0x3FF) << 10 | (next & 0x3FF)));
            ++i;
        } else if (IsIn(unit, kLowSurrogates + 0x80, kLowSurrogates + 0x100)) {
            result += char(unit - kLowSurrogates);
        } else {
            AppendSequence(result,
                           IsIn(unit, kHighSurrogates, kSurrogatesEnd) ? kReplacement : unit);
        }
    }
    return result;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), FoldUnit);
    return result;
}

std::u16string NumberToString(double value, bool fixed, int precision)
{
    return UTF8to16(fixed ? fmt::format("{:.{}f}", value, precision)
                          : fmt::format("{:.{}g}", value, precision));
}

std::string EscapeControls(std::string_view text)
{
    constexpr unsigned char kDelete = 0x7F;
    const auto isControl = [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == kDelete; };
    if (std::ranges::none_of(text, isControl))
        return std::string(text);
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            if (isControl(c))
                escaped += fmt::format("\\x{:02x}", uint8_t(c));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace vodurav::utility
