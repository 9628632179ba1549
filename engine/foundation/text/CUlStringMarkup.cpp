// XML and HTML escaping, line ends and tabular text.
#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/text/CUlString.h"

#include <algorithm>

namespace {
struct SEntity
{
    std::string_view character;
    std::string_view text;
};

// The ampersand is first, so that escaping does not escape its own output.
constexpr SEntity kEntities[] = {{"&", "&amp;"}, {"\"", "&quot;"}, {"<", "&lt;"}, {">", "&gt;"}};

void ReplaceUntilGone(CUlString& text, std::string_view find, std::string_view replacement)
{
    while (text.Replace(find, replacement)) {}
}
} // namespace

CUlString CUlString::EscapeXML() const
{
    CUlString result = *this;
    for (const SEntity& entity : kEntities)
        result.Replace(entity.character, entity.text);
    return result;
}

CUlString CUlString::UnescapeXML() const
{
    CUlString result = *this;
    std::for_each(std::rbegin(kEntities), std::rend(kEntities), [&result](const SEntity& entity) {
        result.Replace(entity.text, entity.character, true);
    });
    return result;
}

CUlString CUlString::EscapeHTML() const
{
    CUlString result = *this;
    for (const SEntity& entity : kEntities)
        if (entity.character != "\"")
            result.Replace(entity.character, entity.text);
    return result;
}

void CUlString::ToHTMLParagraphs()
{
    CUlString result;
    bool atLineStart = true;
    const CUlString escaped = EscapeHTML();
    for (char c : escaped.View()) {
        if (atLineStart)
            result += "<p>";
        atLineStart = c == '\n';
        result += atLineStart ? "</p>" : std::string_view(&c, 1);
    }
    Take(result + "</p>");
}

bool CUlString::ExtractElement(const CUlString& tag, CUlString* element)
{
    const CUlString closingTag = "</" + tag + '>';
    const int32_t opening = Find('<' + tag + '>', 0, false);
    const int32_t closing = opening == kNotFound ? kNotFound : Find(closingTag, opening, false);
    if (closing == kNotFound)
        return false;

    uint32_t begin = opening;
    uint32_t end = closing + closingTag.GetLength();
    while (begin > 0 && IsOneOf(GetAt(begin - 1), " \t"))
        --begin;
    while (IsOneOf(GetAt(end), " \t"))
        ++end;
    end += GetAt(end) == '\r';
    end += GetAt(end) == '\n';
    if (element)
        *element = Mid(begin, end - begin);
    return ReplaceAt(static_cast<int32_t>(begin), end - begin, "");
}

void CUlString::Indent(uint32_t blanks)
{
    Replace("\n", '\n' + Spaces(blanks));
    Take(Spaces(blanks) + *this);
}

void CUlString::NormalizeLineEnds(uint32_t style)
{
    const std::string_view lineEnd = style >= kLineEndCrLf ? "\r\n" : "\n";
    CUlString result(GetLength());
    uint32_t done = 0;
    for (int32_t at; (at = FindOneOf("\r\n", done)) != kNotFound;) {
        result += View().substr(done, at - done);
        result += lineEnd;
        const char partner = GetAt(at) == '\r' ? '\n' : '\r';
        done = at + (GetAt(at + 1) == partner ? 2 : 1);
    }
    result += View().substr(done);
    Swap(result);
}

bool CUlString::ExpandTabs(uint32_t width)
{
    const bool hadTab = Contains('\t');
    width = std::max(width, 1u);
    CUlString result;
    CUlString line;
    while (ExtractToken("\n", line)) {
        const uint32_t lineStart = result.GetLength();
        for (char c : line.View()) {
            if (c == '\t')
                result += Spaces(width - (result.GetLength() - lineStart) % width);
            else
                result += c;
        }
        result += '\n';
    }
    Swap(result);
    return hadTab;
}

void CUlString::WhitespaceToCommas()
{
    ReplaceUntilGone(*this, "  ", "\t");
    ReplaceUntilGone(*this, " \t", "\t");
    ReplaceUntilGone(*this, "\t\t", "\t");
    ReplaceChar(',', ' ');
    RemoveChars("\n\r");
    ReplaceChar('\t', ',');
    Append('\n');
}

void CUlString::RemoveDuplicateTokens(const CUlString& delimiters)
{
    CUlIndex<void> tokens;
    CUlString token;
    while (ExtractToken(delimiters, token))
        tokens.Set(token, &tokens); // Any item but null will do.
    for (const auto& entry : tokens)
        Append(entry.name + delimiters);
}
