// In-place editing and tokenising of CUlString.
#include "engine/foundation/text/CUlString.h"

#include <algorithm>

namespace {
constexpr size_t kNone = std::string_view::npos;

size_t SkipDelimiters(std::string_view text, std::string_view delimiters, size_t from)
{
    while (from < text.size() && IsOneOf(text[from], delimiters))
        ++from;
    return from;
}

/// The first delimiter from `from` on that no escape byte precedes, or the end of the text.
size_t FindDelimiter(std::string_view text, std::string_view delimiters, size_t from, char escape)
{
    for (; from < text.size(); ++from)
        if (IsOneOf(text[from], delimiters) && !(escape && from > 0 && text[from - 1] == escape))
            break;
    return from;
}

/// Moves a token's end past the first pair of quotes when it falls inside them.
size_t ExtendOverQuotes(std::string_view text, std::string_view delimiters, size_t end, char escape)
{
    const size_t opening = text.substr(0, end).find('"');
    if (opening == kNone)
        return end;
    const size_t closing = text.find('"', opening + 1);
    if (closing == kNone)
        return text.size();
    return closing <= end ? end : FindDelimiter(text, delimiters, closing + 1, escape);
}
} // namespace

void CUlString::CutLeft(uint32_t count)
{
    mStart += std::min(count, GetLength());
}

void CUlString::CutRight(uint32_t count)
{
    mBuffer.erase(mBuffer.size() - std::min(count, GetLength()));
}

void CUlString::Trim(std::string_view set)
{
    const std::string_view kept = TrimmedView(View(), set);
    mStart += kept.data() - GetText();
    mBuffer.erase(mStart + kept.size());
}

void CUlString::Unquote()
{
    if (GetFirstChar() != '"' || GetLastChar() != '"')
        return;
    CutLeft(1);
    CutRight(1);
}

bool CUlString::RemovePrefix(std::string_view prefix, bool caseSensitive)
{
    if (!StartsWith(prefix, caseSensitive))
        return false;
    mStart += prefix.size();
    return true;
}

void CUlString::RemoveChars(std::string_view set)
{
    mBuffer.erase(std::remove_if(mBuffer.begin() + mStart, mBuffer.end(),
                                 [set](char c) { return IsOneOf(c, set); }),
                  mBuffer.end());
}

void CUlString::EraseChars(std::string_view set)
{
    CUlString upper(set);
    CUlString lower(set);
    upper.MakeUpper();
    lower.MakeLower();
    RemoveChars(upper + lower);
}

void CUlString::EraseDigits()
{
    RemoveChars("0123456789");
}

uint32_t CUlString::ReplaceChar(char c, char replacement)
{
    const uint32_t count = Count(c);
    std::replace(Bytes().begin(), Bytes().end(), c, replacement);
    if (replacement == '\0')
        ReleaseBuffer();
    return count;
}

bool CUlString::Replace(std::string_view find, std::string_view replacement, bool caseSensitive)
{
    const bool exact = caseSensitive || std::none_of(find.begin(), find.end(), IsAsciiLetter);
    int32_t at = Find(find, 0, exact);
    if (at == kNotFound)
        return false;

    CUlString result(GetLength());
    uint32_t done = 0;
    for (; at != kNotFound; at = Find(find, done, exact)) {
        result += View().substr(done, at - done);
        result += replacement;
        done = static_cast<uint32_t>(at + find.size());
    }
    result += View().substr(done);
    Swap(result);
    return true;
}

bool CUlString::ReplaceAt(int32_t position, size_t count, std::string_view replacement)
{
    if (position == kNotFound)
        return false;
    mBuffer.replace(mStart + position, count, CUlString(replacement).View());
    return true;
}

bool CUlString::ReplaceFirst(std::string_view find, std::string_view replacement,
                             bool caseSensitive)
{
    return ReplaceAt(Find(find, 0, caseSensitive), find.size(), replacement);
}

bool CUlString::ReplaceLast(std::string_view find, std::string_view replacement, bool caseSensitive)
{
    return ReplaceAt(ReverseFind(find, kAll, caseSensitive), find.size(), replacement);
}

bool CUlString::ExtractToken(std::string_view delimiters, CUlString& token, bool quoteAware,
                             char escape)
{
    if (IsEmpty())
        return false;
    const std::string_view text = View();
    const size_t begin = SkipDelimiters(text, delimiters, 0);
    size_t end = FindDelimiter(text, delimiters, begin, escape);
    if (quoteAware)
        end = ExtendOverQuotes(text, delimiters, end, escape);
    mStart += SkipDelimiters(text, delimiters, end);
    token.Assign(text.substr(begin, end - begin));
    return begin < text.size();
}

void CUlString::MakeUpper()
{
    for (char& c : Bytes())
        c = ToAsciiUpper(c);
}

void CUlString::MakeLower()
{
    for (char& c : Bytes())
        c = ToAsciiLower(c);
}

void CUlString::MatchCase(const CUlString& pattern)
{
    if (pattern.IsEmpty())
        return;
    for (uint32_t i = 0; i < GetLength(); ++i) {
        const bool lower = IsAsciiLower(pattern.GetAt(std::min(i, pattern.GetLength() - 1)));
        SetAt(i, lower ? ToAsciiLower(GetAt(i)) : ToAsciiUpper(GetAt(i)));
    }
}

void CUlString::ExtractNumbers(std::vector<uint32_t>& numbers)
{
    bool inNumber = false;
    for (char c : View()) {
        if (IsAsciiDigit(c)) {
            if (!inNumber)
                numbers.push_back(0);
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
        inNumber = IsAsciiDigit(c);
    }
    EraseDigits();
}

void CUlString::StripNumberSuffix(char separator)
{
    const int32_t at = ReverseFind(separator);
    uint32_t number = 0;
    if (at != kNotFound && Mid(at + 1).ToUInt(number))
        CutRight(GetLength() - at);
}
