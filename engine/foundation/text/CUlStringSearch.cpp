// Searching, comparing and wildcard matching of CUlString.
#include "engine/foundation/text/CUlString.h"

#include <algorithm>

namespace {
constexpr size_t kNone = std::string_view::npos;

int32_t ToResult(size_t position)
{
    return position == kNone ? CUlString::kNotFound : static_cast<int32_t>(position);
}

bool Equal(std::string_view a, std::string_view b, bool caseSensitive)
{
    return caseSensitive ? a == b : EqualIgnoringCase(a, b);
}

// Brings both sides of a path comparison to one form, so that "a/b" and "a\b\" come out equal.
CUlString ToComparablePath(CUlString path)
{
    path.NormalizePath();
    if (path.GetLastChar() == '\\')
        path.CutRight(1);
    return path;
}

/// On a mismatch the latest star takes one more byte; earlier stars never need to.
bool MatchesPattern(std::string_view text, std::string_view pattern)
{
    size_t t = 0;
    size_t p = 0;
    size_t afterStar = kNone;
    size_t starEnd = 0;
    while (t < text.size()) {
        // Past the pattern's end the NUL stands for "nothing fits", which sends the match back to
        // the latest star.
        const char wanted = p < pattern.size() ? pattern[p] : '\0';
        if (wanted == '*') {
            afterStar = ++p;
            starEnd = t;
        } else if (wanted == '?' || ToAsciiUpper(wanted) == ToAsciiUpper(text[t])) {
            ++p;
            ++t;
        } else if (afterStar != kNone) {
            // Matching "abcbd" with "a*bd", the star first takes nothing; "bd" fails at "c", so
            // the star grows to "b" and then "bc", after which "bd" fits.
            p = afterStar;
            t = ++starEnd;
        } else
            return false;
    }
    // Leftover stars may match nothing, so "ab" fits "ab**"; a leftover '?' needs a byte, so "ab"
    // does not fit "ab?".
    return pattern.find_first_not_of('*', p) == kNone;
}
} // namespace

int32_t CUlString::Find(char c, uint32_t start) const
{
    return ToResult(View().find(c, start));
}

int32_t CUlString::Find(std::string_view text, uint32_t start, bool caseSensitive) const
{
    // An empty text is never found, though string_view would report it at the start; Contains
    // therefore answers false for it.
    if (text.empty())
        return kNotFound;
    if (caseSensitive)
        return ToResult(View().find(text, start));
    // The sum is compared, not a difference, so a text longer than this string cannot make an
    // unsigned value wrap.
    for (size_t at = start; at + text.size() <= GetLength(); ++at)
        if (EqualIgnoringCase(View().substr(at, text.size()), text))
            return ToResult(at);
    return kNotFound;
}

int32_t CUlString::FindOneOf(std::string_view set, uint32_t start) const
{
    for (uint32_t at = start; at < GetLength(); ++at)
        if (IsOneOf(GetText()[at], set))
            return ToResult(at);
    return kNotFound;
}

int32_t CUlString::ReverseFind(char c, uint32_t start) const
{
    return ToResult(View().rfind(c, start));
}

int32_t CUlString::ReverseFind(std::string_view text, uint32_t start, bool caseSensitive) const
{
    if (text.empty() || text.size() > GetLength())
        return kNotFound;
    // Starts at the last place where the text still fits: searching "abcabc" for "abc" begins at 3
    // at most. Counting from one above lets the loop test 0 and stop without wrapping.
    for (size_t at = std::min<size_t>(start, GetLength() - text.size()) + 1; at-- > 0;)
        if (Equal(View().substr(at, text.size()), text, caseSensitive))
            return ToResult(at);
    return kNotFound;
}

int32_t CUlString::ReverseFindOneOf(std::string_view set, uint32_t start) const
{
    return ToResult(View().find_last_of(set, start));
}

bool CUlString::Contains(std::string_view text, uint32_t start, bool caseSensitive) const
{
    return Find(text, start, caseSensitive) != kNotFound;
}

uint32_t CUlString::Count(char c) const
{
    return static_cast<uint32_t>(std::count(GetText(), GetText() + GetLength(), c));
}

int32_t CUlString::Compare(const CUlString& other, ECompare mode, bool numeric) const
{
    if (mode == ECompare::Path) {
        // Empty paths are settled before normalizing: an empty one sorts first and two are equal.
        // Otherwise "\", which loses its only byte in ToComparablePath, would equal an empty path.
        if (IsEmpty() || other.IsEmpty())
            return other.IsEmpty() - IsEmpty();
        return ToComparablePath(*this).Compare(ToComparablePath(other), ECompare::IgnoreCase,
                                               numeric);
    }
    if (numeric) {
        CUlString words = *this;
        CUlString otherWords = other;
        std::vector<uint32_t> numbers;
        std::vector<uint32_t> otherNumbers;
        words.ExtractNumbers(numbers);
        otherWords.ExtractNumbers(otherNumbers);
        // Numbers decide only if the remaining words agree and both sides hold equally many;
        // otherwise the plain comparison below applies. The equal count also keeps mismatch, which
        // gets no end for the second range, within bounds.
        if (numbers.size() == otherNumbers.size() && words.Compare(otherWords, mode) == 0) {
            const auto pair = std::mismatch(numbers.begin(), numbers.end(), otherNumbers.begin());
            // The first differing pair gives the result, so 9 against 10 returns -1. The
            // difference itself is returned, so the value is not limited to -1, 0 and 1 as in
            // CompareText.
            return pair.first == numbers.end() ? 0
                                               : static_cast<int32_t>(*pair.first - *pair.second);
        }
    }
    return mode == ECompare::Exact ? CompareText(other) : CompareIgnoringCase(*this, other);
}

int32_t CUlString::CompareText(std::string_view text) const
{
    // string_view promises only the sign of its result; clamping makes it exactly -1, 0 or 1.
    return std::clamp(View().compare(text), -1, 1);
}

bool CUlString::StartsWith(std::string_view prefix, bool caseSensitive) const
{
    // Only an empty text starts with an empty prefix; IsPathInFolder inherits this for an empty
    // folder.
    if (prefix.empty())
        return IsEmpty();
    return Equal(View().substr(0, prefix.size()), prefix, caseSensitive);
}

bool CUlString::EndsWith(std::string_view suffix, bool caseSensitive) const
{
    if (suffix.empty())
        return IsEmpty();
    // The size is tested first because the subtraction would wrap for a longer suffix and substr
    // would throw.
    return suffix.size() <= GetLength() &&
           Equal(View().substr(GetLength() - suffix.size()), suffix, caseSensitive);
}

// Bytes from 0x80 up fail whatever the set holds. An empty text passes.
bool CUlString::ConsistsOf(std::string_view set) const
{
    return std::all_of(GetText(), GetText() + GetLength(), [set](char c) {
        return static_cast<unsigned char>(c) < 0x80 && IsOneOf(c, set);
    });
}

bool CUlString::MatchesWildcards(const CUlString& patterns) const
{
    // ExtractToken uses up its text, so the list of patterns is copied. One matching pattern is
    // enough.
    CUlString rest = patterns;
    CUlString pattern;
    while (rest.ExtractToken(";,", pattern)) {
        // Lets "*.*" match names without a dot, such as "readme".
        pattern.Replace("*.*", "*");
        if (MatchesPattern(View(), pattern))
            return true;
    }
    return false;
}
