/*
 * Lays out a box in two steps: its own paragraphs first, stacked downwards, then its nested boxes
 * inside the content area that results. Layout places the box in the given rectangle, measures the
 * paragraphs, and lets one SAxis per direction fit the bounds and work out how far the paragraphs
 * shift. The rectangle of the last layout is kept in mLastLayout, so a box whose size has not
 * changed is only moved. Move must therefore keep that rectangle in step with the bounds.
 */
#include "engine/script/text/fonts/CUlFont.h"
#include "engine/script/text/markup/TextElements.h"

namespace {

/// In line heights.
constexpr double kParagraphSpacing = 0.6;

/// One direction of a box: what its position sets, and the edges of its bounds and its content.
struct SAxis
{
    /// Fits the bounds to the position, and gives the distance by which the paragraphs move.
    int64_t Align(CUlAlignment alignment) const
    {
        // Both distances are taken before the bounds are overwritten. With content 0 to 100 and
        // bounds 10 to 50 they are -10 and 50; centring gives -10 + 60 / 2 = 20, which puts the
        // paragraphs at 30 to 70.
        const int64_t toLow = int64_t{contentLow} - low;
        const int64_t toHigh = int64_t{contentHigh} - high;
        if (hasSize || (hasLead && hasTrail)) {
            low = contentLow;
            high = contentHigh;
            if (alignment == CUlAlignment::Right || alignment == CUlAlignment::Bottom)
                return toHigh;
            return alignment == CUlAlignment::Centre ? toLow + (toHigh - toLow) / 2 : toLow;
        }
        // With nothing to show, or no trailing edge to hang from, the paragraphs stay where they
        // were laid out.
        if (low >= high || !hasTrail)
            return 0;
        // Only the trailing edge is set, so the box keeps its measured size and slides to that
        // edge: with content 0 to 100, bounds 0 to 40 become 60 to 100.
        low = SaturateToInt32(low + toHigh);
        high = contentHigh;
        return toHigh;
    }

    /// Gives an empty box one pixel at the edge that it hangs from, and narrows the content of any
    /// other to its bounds.
    void Settle() const
    {
        if (low < high) {
            if (hasLead || hasSize)
                contentLow = low;
            if (hasTrail || hasSize)
                contentHigh = high;
        } else if (hasLead || hasTrail) {
            low = hasLead ? contentLow : contentHigh;
            high = SaturateToInt32(int64_t{low} + 1);
        }
    }

    // Whether the position sets the left or top edge, the right or bottom edge, and the width or
    // height.
    bool hasLead;
    bool hasTrail;
    bool hasSize;
    // These refer to the caller's rectangles, so the const methods above change the box's bounds
    // and content directly.
    int32_t& low;
    int32_t& high;
    int32_t& contentLow;
    int32_t& contentHigh;
};

} // namespace

CUlTextRenderer::CTextBox::CTextBox(CTextBox* parent, const CUlCropDefinition& position,
                                    uint32_t fill, uint32_t stroke)
    : CTextElement(parent), mPosition(position), mHeightDependent(parent != nullptr), mFill(fill),
      mStroke(stroke)
{}

void CUlTextRenderer::CTextBox::Clear()
{
    mChildren.clear();
    mTabStops.clear();
    mCommandsOver.clear();
    mCommandsUnder.clear();
    // It points into the children just destroyed; null makes the next Read start a new paragraph.
    mCurrentParagraph = nullptr;
    mHeightDependent = false;
    mFill = mStroke = 0;
    mInsets = {};
    // Makes NeedsLayout ask for a full layout the next time.
    mLastLayout = kNeverLaidOut;
}

CUlTextRenderer::CParagraph& CUlTextRenderer::CTextBox::NewParagraph(const CUlTextStyle& style)
{
    mChildren.push_back(std::make_unique<CParagraph>(this, style));
    // The paragraph is held by pointer, so this stays valid while mChildren grows.
    mCurrentParagraph = static_cast<CParagraph*>(mChildren.back().get());
    return *mCurrentParagraph;
}

CUlTextRenderer::CTextBox& CUlTextRenderer::CTextBox::AddTextBox(const CUlCropDefinition& position,
                                                                 uint32_t fill, uint32_t stroke)
{
    mChildren.push_back(std::make_unique<CTextBox>(this, position, fill, stroke));
    return static_cast<CTextBox&>(*mChildren.back());
}

void CUlTextRenderer::CTextBox::AddDrawCommand(SDrawCommand::EKind kind, uint32_t color,
                                               const std::array<int32_t, 4>& coordinates,
                                               const std::array<bool, 4>& percent, bool overText)
{
    (overText ? mCommandsOver : mCommandsUnder).push_back({kind, color, coordinates, percent});
}

void CUlTextRenderer::CTextBox::SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    mInsets = {left, top, right, bottom};
}

std::optional<int32_t> CUlTextRenderer::CTextBox::FindNextTabStop(int32_t x) const
{
    // Strictly beyond x: with stops at 40 and 80, a pen at 40 goes on to 80.
    const auto stop = mTabStops.upper_bound(x);
    return stop == mTabStops.end() ? std::nullopt : std::optional(*stop);
}

CUlActiveElement* CUlTextRenderer::CTextBox::FindActiveElementAt(CUlPoint point) const
{
    for (const auto& child : mChildren) {
        if (CUlActiveElement* element = child->FindActiveElementAt(point))
            return element;
    }
    return nullptr;
}

void CUlTextRenderer::CTextBox::Move(int64_t dx, int64_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (const auto& child : mChildren)
        child->Move(dx, dy);
    // The next Layout measures its move from here. Without this, a box that had been moved would
    // be shifted by the wrong distance.
    mLastLayout.Offset(dx, dy);
    mBounds.Offset(dx, dy);
}

bool CUlTextRenderer::CTextBox::NeedsLayout(const CUlRect& rect) const
{
    // A changed position alone needs no layout, since Layout then moves the box. Height counts
    // only for boxes marked as depending on it.
    return rect.Width() != mLastLayout.Width() ||
           (mHeightDependent && rect.Height() != mLastLayout.Height());
}

CUlRect CUlTextRenderer::CTextBox::Place(const CUlRect& rect, int32_t scale) const
{
    if (rect.IsEmpty())
        return {};
    // The position is applied at scale 1 and the result scaled back up. In a rectangle that starts
    // at 100 at scale 2, an edge that Apply puts at 10 becomes 20 and lands at 120.
    CUlRect room{0, 0, rect.Width(), rect.Height()};
    if (scale == 2)
        room.Downscale(true);
    CUlRect placed;
    mPosition.Apply(room.right, room.bottom, placed, false);
    if (scale == 2)
        placed.Upscale(true);
    placed.Offset(rect.left, rect.top);
    return placed;
}

CUlRect CUlTextRenderer::CTextBox::GrownByInsets(const CUlRect& rect, int64_t factor) const
{
    // A negative factor shrinks. With a left inset of 5 at scale 2, Layout turns a placed edge of
    // 100 into a content edge of 110, and LayOutParagraphs turns a paragraph edge of 110 back into
    // 100. The 64-bit factor keeps the products from overflowing.
    const auto [left, top, right, bottom] = mInsets;
    return {SaturateToInt32(rect.left - left * factor), SaturateToInt32(rect.top - top * factor),
            SaturateToInt32(rect.right + right * factor),
            SaturateToInt32(rect.bottom + bottom * factor)};
}

void CUlTextRenderer::CTextBox::LayOutParagraphs(const CUlRect& content, int32_t& y, bool force,
                                                 int32_t scale)
{
    // The paragraphs are handed the same set in turn, so it has to start empty on each layout.
    mTabStops.clear();
    for (const auto& child : mChildren) {
        if (child->IsTextBox())
            continue;
        auto& paragraph = static_cast<CParagraph&>(*child);
        // An empty paragraph takes neither height nor spacing.
        if (paragraph.IsEmpty())
            continue;
        paragraph.Layout(content, y, &mTabStops, force, scale);
        // There is always a last run, because the constructor of the paragraph applies a style.
        const CUlTextStyle& style = paragraph.mStyleRuns.back();
        const int32_t lineHeight =
            GetLineHeight(style.mFont ? *style.mFont : CUlFont::GetEmptyFont(),
                          static_cast<float>(scale) * style.mSize);
        // The gap follows the last style of the paragraph: a line height of 20 adds 12 pixels.
        y = SaturateToInt32(int64_t{y} + RoundSaturated(kParagraphSpacing * lineHeight));
        mBounds.Union(GrownByInsets(paragraph.GetBounds(), scale));
    }
}

void CUlTextRenderer::CTextBox::Layout(const CUlRect& rect, int32_t& y, TabStops*, bool force,
                                       int32_t scale)
{
    if (!force && !NeedsLayout(rect)) {
        Move(int64_t{rect.left} - mLastLayout.left, int64_t{rect.top} - mLastLayout.top);
        return;
    }
    // Stored before the early return below, so a box that gets no room is not placed again until
    // its size changes.
    mLastLayout = rect;
    mBounds = CUlRect::Invalid();
    const CUlRect placed = Place(rect, scale);
    if (placed.IsEmpty())
        return;

    CUlRect content = GrownByInsets(placed, -scale);
    const int32_t contentTop = y = content.top;
    LayOutParagraphs(content, y, force, scale);

    const SAxis horizontal{mPosition.mLeft.IsSet(),
                           mPosition.mRight.IsSet(),
                           mPosition.mWidth.IsSet(),
                           mBounds.left,
                           mBounds.right,
                           content.left,
                           content.right};
    const SAxis vertical{mPosition.mTop.IsSet(),
                         mPosition.mBottom.IsSet(),
                         mPosition.mHeight.IsSet(),
                         mBounds.top,
                         mBounds.bottom,
                         content.top,
                         content.bottom};
    // Must follow LayOutParagraphs, which measures the bounds, and precede Settle, which narrows
    // the content to the aligned bounds.
    const int64_t dx = horizontal.Align(mHorizontalAlignment);
    const int64_t dy = vertical.Align(mVerticalAlignment);
    // The root box keeps its full content area for the boxes nested in it.
    if (mParent) {
        horizontal.Settle();
        vertical.Settle();
    }

    for (const auto& child : mChildren) {
        if (child->IsTextBox()) {
            // Nested boxes all start from the top of the content; they are not stacked below the
            // paragraphs.
            int32_t childY = contentTop;
            child->Layout(content, childY, nullptr, force, scale);
            mBounds.Union(child->GetBounds());
        } else {
            child->Move(dx, dy);
        }
    }
}

void CUlTextRenderer::CTextBox::LayoutAt(CUlRect& bounds, const CUlRect& rect, bool force,
                                         int32_t scale)
{
    if (force || NeedsLayout(rect)) {
        int32_t y = rect.top;
        Layout(rect, y, nullptr, force, scale);
    }
    bounds = mBounds;
    // Gives the bounds as if the box lay at rect, without moving it. Bounds of 10 to 60 from a
    // layout at 10 are reported as 30 to 80 for a rectangle at 30. Right after a layout the offset
    // is zero.
    bounds.Offset(int64_t{rect.left} - mLastLayout.left, int64_t{rect.top} - mLastLayout.top);
}
