/*
 * Reads blanks, identifiers and numbers from the front of a string_view that serves the caller as
 * its place in the text. Taking a piece only moves that view, so the pieces returned point into
 * the script's text and are valid as long as it is. The number readers cut off a whole word first
 * and then judge it, while ParseVariableName splits a word that has already been isolated.
 */
#include "engine/script/language/ScriptLexer.h"

#include "engine/script/language/ScriptProgram.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace Script {
namespace {

constexpr size_t kMaxDecimalLength = 255;
// Eight digits fill 32 bits, so the conversion can't overflow. Leading zeros count as well:
// 0x000000001 is refused.
constexpr size_t kMaxHexDigits = 8;
constexpr size_t npos = std::string_view::npos;

bool IsExponentLetter(char c)
{
    return c == 'e' || c == 'd';
}

/// Skips to just behind `end`, or to the end of the text.
void SkipPast(std::string_view& text, size_t end, size_t endLength)
{
    text.remove_prefix(end == npos ? text.size() : end + endLength);
}

bool ParseHexadecimal(std::string_view& text, double& value, char* errorText)
{
    const std::string_view digits =
        TakeWhile(text, [](char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f'); });
    if (digits.size() > kMaxHexDigits)
        return Fail(errorText, "Value too large.");
    uint32_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    value = number;
    return true;
}

// A sign belongs to the number only right behind an exponent letter: "1e-3+x" gives 4 and "1-2"
// gives 1. Surplus dots are included, so that ParseDecimal can refuse "1.2.3" as a whole.
size_t DecimalLength(std::string_view text)
{
    size_t length = 0;
    for (char previous = '\0'; length < text.size(); previous = text[length++]) {
        const char c = text[length];
        const bool exponentSign = (c == '+' || c == '-') && IsExponentLetter(previous);
        if (!StartsNumber(c) && !IsExponentLetter(c) && !exponentSign)
            break;
    }
    return length;
}

bool ParseDecimal(std::string_view& text, double& value, char* errorText)
{
    std::string number(TakeFront(text, DecimalLength(text)));
    if (number.size() > kMaxDecimalLength)
        return Fail(errorText, "Number too long.");
    // from_chars accepts only "e" as the exponent letter, so 1d3 is read as 1e3.
    std::ranges::replace(number, 'd', 'e');
    if (std::ranges::count(number, '.') > 1 || std::ranges::count(number, 'e') > 1 ||
        number.ends_with('+') || number.ends_with('-'))
        return Fail(errorText, "Invalid number.");

    value = 0.0; // stays for a lone "." and for a number too small to hold
    const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves the value alone when the number is out of range. Within the length limit
    // only a negative exponent can make a number too small, so 1e999 becomes infinity and 1e-999
    // stays 0.
    if (read.ec == std::errc::result_out_of_range && number.find('-') == npos)
        value = std::numeric_limits<double>::infinity();
    return true;
}

} // namespace

bool IsIdentifierStart(char c)
{
    return IsAsciiLetter(c) || c == '_';
}

bool IsIdentifierCharacter(char c)
{
    return IsIdentifierStart(c) || IsAsciiDigit(c);
}

bool StartsNumber(char c)
{
    return IsAsciiDigit(c) || c == '.';
}

bool IsValidIdentifier(std::string_view name)
{
    return !name.empty() && IsIdentifierStart(name.front()) &&
           std::ranges::all_of(name, IsIdentifierCharacter);
}

int CoordinateIndex(char letter)
{
    // Both sets of letters stand in the order of the components, so the remainder maps them alike:
    // "g" is found at 5 and gives 1, as "y" does.
    const size_t index = std::string_view("xyzwrgba").find(ToAsciiLower(letter));
    return index == npos ? -1 : static_cast<int>(index % kComponentCount);
}

void SkipBlanks(std::string_view& text)
{
    // Goes round again after each comment, since blanks or another comment may follow. A block
    // comment that is never closed takes the rest of the text.
    for (;;) {
        SkipPast(text, text.find_first_not_of(kWhiteSpace), 0);
        if (text.starts_with("//"))
            SkipPast(text, text.find_first_of("\r\n"), 1);
        else if (text.starts_with("/*"))
            SkipPast(text, text.find("*/", 2), 2);
        else
            return;
    }
}

bool Take(std::string_view& text, char c)
{
    if (!text.starts_with(c))
        return false;
    text.remove_prefix(1);
    return true;
}

std::string_view TakeFront(std::string_view& text, size_t count)
{
    // A count beyond the end takes what is left.
    const std::string_view front = text.substr(0, count);
    text.remove_prefix(front.size());
    return front;
}

std::string_view TakeWhile(std::string_view& text, bool (*accepts)(char))
{
    return TakeFront(text,
                     static_cast<size_t>(std::ranges::find_if_not(text, accepts) - text.begin()));
}

// The name points into `word`. "pos.y" gives "pos" and 1; "pos." and "pos.xy" fail on the
// coordinate, and ".x" fails on its empty name. `variable` is overwritten even on failure.
bool ParseVariableName(std::string_view word, VariableName& variable, char* errorText)
{
    const size_t dot = word.find('.');
    variable = {word.substr(0, dot), 0};
    if (dot != npos) {
        if (word.rfind('.') != dot)
            return Fail(errorText, "Too many dots in variable name.");
        const int component = word.size() == dot + 2 ? CoordinateIndex(word.back()) : -1;
        if (component < 0)
            return Fail(errorText, "Invalid vector coordinate.");
        variable.component = static_cast<size_t>(component);
    }
    return IsValidIdentifier(variable.name) ||
           Fail(errorText, "Invalid character in variable name.");
}

bool ParseNumber(std::string_view& text, double& value, char* errorText)
{
    if (!text.starts_with("0x"))
        return ParseDecimal(text, value, errorText);
    text.remove_prefix(2);
    return ParseHexadecimal(text, value, errorText);
}

} // namespace Script
