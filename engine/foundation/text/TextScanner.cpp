#include "engine/foundation/text/TextScanner.h"

#include "engine/foundation/text/Ascii.h"

#include <algorithm>
#include <charconv>

namespace Kestrine {
namespace {

bool IsSpace(char c)
{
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
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (read.ec != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(read.ptr - text.data()));
    return true;
}

} // namespace

std::optional<std::string_view> LineReader::Next()
{
    TakeUntil(mRest, [](char c) { return !IsOneOf(c, kWhiteSpace); });
    if (mRest.empty())
        return std::nullopt;
    return TrimmedView(TakeUntil(mRest, [](char c) { return c == '\n' || c == '\r'; }));
}

void LineScanner::SkipSpace()
{
    TakeUntil(mRest, [](char c) { return !IsSpace(c); });
}

void LineScanner::SkipSpaceAndPlus()
{
    SkipSpace();
    if (mRest.starts_with('+') && !mRest.starts_with("+-"))
        mRest.remove_prefix(1);
}

bool LineScanner::Expect(std::string_view literal)
{
    SkipSpace();
    if (!mRest.starts_with(literal))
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
