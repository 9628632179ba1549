/*
 * Reads a data file in two stages: LineReader cuts the text into trimmed lines, and a LineScanner
 * over one line takes words, numbers and fixed texts from its front. Both advance by shortening
 * their view of the rest. They own no text, so the buffer must outlive them and the views they
 * return. A failed match uses up only leading space, and a plus before a number, so another kind
 * of read can follow.
 */
#include "engine/foundation/text/TextScanner.h"

#include "engine/foundation/text/Ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace Kestrine {
namespace {

bool IsSpace(char c)
{
    // The range covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class Predicate>
std::string_view TakeUntil(std::string_view& text, Predicate ends)
{
    const std::string_view taken(text.begin(), std::ranges::find_if(text, ends));
    text.remove_prefix(taken.size());
    return taken;
}

template <class Number>
bool TakeNumber(std::string_view& text, Number& number)
{
    // On failure neither the text nor the number changes, which lets the float read try again as a
    // double from the same place.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (read.ec != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(read.ptr - text.data()));
    return true;
}

} // namespace

const char* LineReader::FindNext(char c, const char*& found) const
{
    // A find is reused until the rest has moved past it. The end of the text is stored as a find
    // too, so an absent byte is not searched for again.
    if (!found || found < mRest.data()) {
        const void* at = std::memchr(mRest.data(), c, mRest.size());
        found = at ? static_cast<const char*>(at) : mRest.data() + mRest.size();
    }
    return found;
}

std::optional<std::string_view> LineReader::Next()
{
    // Runs of blank lines may fill a file, and are passed over a byte at a time at table speed.
    static constexpr auto kIsWhiteSpace = [] {
        std::array<bool, 256> table{};
        for (const char c : kWhiteSpace)
            table[static_cast<uint8_t>(c)] = true;
        return table;
    }();
    size_t blank = 0;
    while (blank < mRest.size() && kIsWhiteSpace[static_cast<uint8_t>(mRest[blank])])
        ++blank;
    mRest.remove_prefix(blank);
    if (mRest.empty())
        return std::nullopt;
    const char* end = std::min(FindNext('\n', mLineFeed), FindNext('\r', mReturn));
    const auto length = static_cast<size_t>(end - mRest.data());
    const std::string_view line = mRest.substr(0, length);
    // The line end stays in the rest and is skipped as white space by the next call, so CR LF does
    // not yield an extra line.
    mRest.remove_prefix(length);
    return TrimmedView(line);
}

void LineScanner::SkipSpace()
{
    TakeUntil(mRest, [](char c) { return !IsSpace(c); });
}

void LineScanner::SkipSpaceAndPlus()
{
    SkipSpace();
    // from_chars accepts no plus sign, so one is removed here. In "+-5" it stays, so that the read
    // fails instead of giving -5.
    if (mRest.starts_with('+') && !mRest.starts_with("+-"))
        mRest.remove_prefix(1);
}

// Tests only the front of the rest: "key" also matches the start of "keys". An empty literal
// always matches.
bool LineScanner::Expect(std::string_view literal)
{
    SkipSpace();
    // The first byte decides most tries without a call to compare.
    if (!literal.empty() &&
        (mRest.empty() || mRest.front() != literal.front() || !mRest.starts_with(literal)))
        return false;
    mRest.remove_prefix(literal.size());
    return true;
}

bool LineScanner::Read(std::string_view& word)
{
    SkipSpace();
    word = TakeUntil(mRest, IsSpace);
    return !word.empty();
}

bool LineScanner::Read(uint32_t& number)
{
    SkipSpaceAndPlus();
    return TakeNumber(mRest, number);
}

bool LineScanner::Read(float& number)
{
    SkipSpaceAndPlus();
    if (TakeNumber(mRest, number))
        return true;
    // Files written from doubles hold numbers such as 1e-60, which round to zero here.
    double wide = 0.0;
    if (!TakeNumber(mRest, wide))
        return false;
    number = static_cast<float>(wide);
    return true;
}

size_t LineScanner::ReadSome(std::span<uint32_t> numbers)
{
    size_t count = 0;
    // For "3 4 x" this returns 2 and leaves "x" as the rest.
    while (count < numbers.size() && Read(numbers[count]))
        ++count;
    return count;
}

bool LineScanner::AtEnd()
{
    SkipSpace();
    return mRest.empty();
}

} // namespace Kestrine
