// Character classes and case rules of the engine: ASCII only, whatever the locale.
#pragma once

#include <cstddef>
#include <string_view>

/// The bytes that the engine treats as white space.
inline constexpr std::string_view kWhiteSpace = "\n\t \r";

constexpr bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr bool IsAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool IsAsciiLetter(char c)
{
    return IsAsciiLower(c) || IsAsciiUpper(c);
}

constexpr char ToAsciiUpper(char c)
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToAsciiLower(char c)
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsOneOf(char c, std::string_view set)
{
    for (char member : set)
        if (member == c)
            return true;
    return false;
}

/// -1, 0 or 1 by the unsigned bytes of the lower-cased texts.
constexpr int CompareIgnoringCase(std::string_view a, std::string_view b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto left = static_cast<unsigned char>(ToAsciiLower(a[i]));
        const auto right = static_cast<unsigned char>(ToAsciiLower(b[i]));
        if (left != right)
            return left < right ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

/// A text file that an editor saved as UTF-8 may begin with the encoded U+FEFF, which says only
/// that; the text follows it.
constexpr std::string_view WithoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}

/// The text without the bytes of the set at either end.
constexpr std::string_view TrimmedView(std::string_view text, std::string_view set = kWhiteSpace)
{
    while (!text.empty() && IsOneOf(text.back(), set))
        text.remove_suffix(1);
    while (!text.empty() && IsOneOf(text.front(), set))
        text.remove_prefix(1);
    return text;
}
