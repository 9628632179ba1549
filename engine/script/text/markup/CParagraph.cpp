/*
 * Records a paragraph as one string plus lists of style runs, flow breaks and objects, each tied
 * to the string by a character position. Breaks and objects also put one placeholder character at
 * their position, so every entry has a place in the text.
 */
#include "engine/script/text/markup/TextElements.h"

CUlTextRenderer::CParagraph::CParagraph(CTextBox* parent, const CUlTextStyle& style)
    : CTextElement(parent)
{
    ApplyStyle(style);
}

void CUlTextRenderer::CParagraph::Move(int64_t dx, int64_t dy)
{
    for (SCaretMove& move : mCaretMoves)
        move.point = {SaturateToInt32(move.point.x + dx), SaturateToInt32(move.point.y + dy)};
    if (!mBounds.IsEmpty())
        mBounds.Offset(dx, dy);
}

CUlActiveElement* CUlTextRenderer::CParagraph::FindActiveElementAt(CUlPoint point) const
{
    return mActiveElements.FindAt(point);
}

bool CUlTextRenderer::CParagraph::IsEmpty() const
{
    // Setting markers do not count as content, but break markers and the space of an object do.
    return mText.View().find_first_not_of(kSettingMarker) == std::string_view::npos;
}

void CUlTextRenderer::CParagraph::ApplyStyle(const CUlTextStyle& style)
{
    // Styles applied with no text between them share one run, so the last one wins and no run is
    // left without characters.
    if (!mStyleRuns.empty() && mStyleRuns.back().mStart == mText.GetLength())
        mStyleRuns.back().Assign(style);
    else
        mStyleRuns.push_back(style);
    mStyleRuns.back().mStart = mText.GetLength();
}

void CUlTextRenderer::CParagraph::AddFlowBreak(SFlowBreak::EKind kind, int32_t value,
                                               uint32_t flags)
{
    // The position is taken before the marker is appended, so it is the marker's own index. Kinds
    // from SetTab on count as settings, which makes the order of the enum matter.
    mFlowBreaks.push_back({mText.GetLength(), kind, value, flags});
    mText += kind < SFlowBreak::EKind::SetTab ? kBreakMarker : kSettingMarker;
}

void CUlTextRenderer::CParagraph::AddObject(CUlTextObject* object, uint32_t border,
                                            CUlAlignment verticalAlignment, int32_t elevation)
{
    mObjects.push_back({mText.GetLength(), object, border, verticalAlignment, elevation});
    mText += ' ';
}

void CUlTextRenderer::CParagraph::Close()
{
    if (!IsEmpty())
        mText += kEndMarker;
}

void CUlTextRenderer::CParagraph::Reopen()
{
    if (mText.GetLastChar() == kEndMarker)
        mText.CutRight(1);
}
