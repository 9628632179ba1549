/*
 * Walks the markup once, alternating between a run of plain text, which is decoded and appended to
 * the current paragraph, and a tag. A tag goes first to the fixed tags, then to the renderer's
 * HandleTag hook, and is otherwise a style tag, which pushes or pops the style stack and applies
 * the new top to the paragraph. Box, paragraph and style stack belong to the renderer, so the next
 * reader carries on where this one stopped.
 */
#include "engine/script/text/markup/CMarkupReader.h"

#include <algorithm>

namespace {

constexpr uint32_t kDefaultObjectBorder = 4;

struct SEntity
{
    std::string_view text;
    char character;
};

constexpr SEntity kEntities[] = {{"&lt;", '<'},
                                 {"&gt;", '>'},
                                 {"&amp;", '&'},
                                 {"&nbsp;", CUlTextRenderer::CParagraph::kNonBreakingSpace}};

} // namespace

CUlString CUlTextRenderer::CMarkupReader::DecodeEntities(std::string_view run)
{
    // Input is consumed from the front and never read again, so a decoded ampersand cannot begin
    // another entity. An ampersand without an entity is dropped alone: "a&b" gives "ab".
    CUlString decoded;
    while (!run.empty()) {
        const auto entity = std::ranges::find_if(kEntities, [&](const SEntity& known) {
            return EqualIgnoringCase(run.substr(0, known.text.size()), known.text);
        });
        const bool isEntity = entity != std::end(kEntities);
        if (isEntity)
            decoded += entity->character;
        else if (!IsOneOf(run.front(), "&\r\n"))
            decoded += run.front();
        run.remove_prefix(isEntity ? entity->text.size() : 1);
    }
    return decoded;
}

std::string_view CUlTextRenderer::CMarkupReader::TakeUpTo(char delimiter)
{
    // Without the delimiter, find gives npos: the whole rest is taken, and Skip stops at the end.
    // The view points into mMarkup, so it must be used before that text changes.
    const std::string_view taken = Rest().substr(0, Rest().find(delimiter));
    Skip(taken.size() + 1);
    return taken;
}

bool CUlTextRenderer::CMarkupReader::Read()
{
    if (!Box().GetCurrentParagraph())
        Box().NewParagraph(Style());
    // A paragraph left by an earlier Parse ends in a marker, which must go before more text
    // follows.
    Paragraph().Reopen();

    while (true) {
        Paragraph().mText += DecodeEntities(TakeUpTo('<'));
        if (Rest().empty())
            break;
        const CTag tag(TrimmedView(TakeUpTo('>')));
        // The paragraph stays without its end marker here, and Parse does not call
        // OnContentChanged.
        if (tag.GetName().IsEmpty())
            return false;
        ReadTag(tag);
    }
    Paragraph().Close();
    return true;
}

void CUlTextRenderer::CMarkupReader::ReadTag(const CTag& tag)
{
    if (tag.IsClosing() ? ReadClosingTag(tag) : ReadOpeningTag(tag))
        return;
    CUlTextObject* object = nullptr;
    if (!mRenderer.HandleTag(tag, &object))
        tag.IsClosing() ? CloseStyle(tag) : OpenStyle(tag);
    // Tested whatever HandleTag returned, so one tag can both change the style and embed an
    // object.
    if (object)
        Embed(object, tag);
}

CUlTextStyle& CUlTextRenderer::CMarkupReader::PushStyle()
{
    CUlTextStyle& style = mRenderer.mStyleStack.emplace_back(CUlTextStyle(Style()));
    style.mFlags &= ~CUlTextStyle::kParagraph;
    return style;
}

void CUlTextRenderer::CMarkupReader::OpenStyle(const CTag& tag)
{
    const std::vector<CUlTextStyle>& styles = mRenderer.mStyles;
    const auto named = std::ranges::find_if(
        styles, [&](const CUlTextStyle& style) { return style.mName.EqualsNoCase(tag.GetName()); });
    CUlTextStyle& style = PushStyle();
    if (named != styles.end()) {
        style.Merge(*named);
    } else {
        // The default style is never removed, so there is always a first style to fall back on.
        style.Merge(styles.front());
        // CloseStyle compares this name with that of the closing tag.
        style.mName = tag.GetName();
    }
    style.mLink = tag.GetName() == "A" ? tag.GetAttribute("href") : CUlString();
    ApplyCurrentStyle(style.Has(CUlTextStyle::kParagraph));
}

void CUlTextRenderer::CMarkupReader::CloseStyle(const CTag& tag)
{
    // Read before the pop, because the flag belongs to the style being closed.
    const bool endsParagraph = Style().Has(CUlTextStyle::kParagraph);
    if (mRenderer.mStyleStack.size() > 1 && Style().mName.EqualsNoCase(tag.GetName()))
        mRenderer.mStyleStack.pop_back();
    ApplyCurrentStyle(endsParagraph);
}

void CUlTextRenderer::CMarkupReader::ApplyCurrentStyle(bool endsParagraph)
{
    // An empty paragraph is restyled instead of ended, so adjacent paragraph tags leave no blank
    // ones behind.
    if (endsParagraph && !Paragraph().IsEmpty()) {
        Paragraph().Close();
        Box().NewParagraph(Style());
    } else {
        Paragraph().ApplyStyle(Style());
    }
}

void CUlTextRenderer::CMarkupReader::Embed(CUlTextObject* object, const CTag& tag)
{
    uint32_t border = kDefaultObjectBorder;
    tag.GetAttribute("border").ToUInt(border);
    const CUlString align = tag.GetAttribute("align");
    const CUlAlignment alignment = align.EqualsNoCase("top")      ? CUlAlignment::Top
                                   : align.EqualsNoCase("center") ? CUlAlignment::Centre
                                                                  : CUlAlignment::Bottom;
    Paragraph().AddObject(object, border, alignment, tag.GetAttribute("elevation").GetIntValue());
}
