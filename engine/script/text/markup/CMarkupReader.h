// One pass over a markup text, which it adds to a renderer's document.
#pragma once

#include "engine/script/text/markup/TextElements.h"

class CUlTextRenderer::CMarkupReader
{
public:
    CMarkupReader(CUlTextRenderer& renderer, const CUlString& markup)
        : mRenderer(renderer), mMarkup(markup.View())
    {}

    /// False when a tag without a name ended the text.
    bool Read();

    /// Also drops line ends, and ampersands that begin no entity.
    static CUlString DecodeEntities(std::string_view run);

private:
    CTextBox& Box() const { return *mRenderer.mCurrentBox; }
    CParagraph& Paragraph() const { return *Box().GetCurrentParagraph(); }
    const CUlTextStyle& Style() const { return mRenderer.mStyleStack.back(); }
    std::string_view Rest() const { return std::string_view(mMarkup).substr(mPosition); }
    void Skip(size_t count) { mPosition += std::min(count, Rest().size()); }
    /// Takes the text before the delimiter, or all that is left, and passes the delimiter.
    std::string_view TakeUpTo(char delimiter);

    // The parse loop and style tags (CMarkupReader.cpp)

    void ReadTag(const CTag& tag);
    /// Pushes a copy of the current style that does not end the paragraph.
    CUlTextStyle& PushStyle();
    void OpenStyle(const CTag& tag);
    void CloseStyle(const CTag& tag);
    void ApplyCurrentStyle(bool endsParagraph);
    void Embed(CUlTextObject* object, const CTag& tag);

    // The tags that the renderer knows itself (FixedTags.cpp). These two are false for any other.

    bool ReadOpeningTag(const CTag& tag);
    bool ReadClosingTag(const CTag& tag);

    void OpenTextBox(const CTag& tag);
    void ChooseBranch(const CTag& tag);
    void Ignore(const CTag&) {}
    void ReadScript(const CTag& tag);
    void AddLineBreak(const CTag& tag);
    void AddTab(const CTag& tag);
    template <CParagraph::SFlowBreak::EKind kAxis>
    void MovePen(const CTag& tag);
    void SetTab(const CTag& tag);
    void ResetTabs(const CTag& tag);
    void SetBorder(const CTag& tag);
    template <uint32_t CUlTextStyle::*kColor>
    void PushColor(const CTag& tag);
    template <SDrawCommand::EKind kKind>
    void AddDrawCommand(const CTag& tag);
    void AddImage(const CTag& tag);

    CUlTextRenderer& mRenderer;
    std::string mMarkup; ///< The branches that IF tags reject are cut out of it.
    size_t mPosition = 0;
};
