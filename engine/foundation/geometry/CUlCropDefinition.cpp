/*
 * Turns margins, sizes or a ratio into a pixel rectangle for a given frame, and answers questions
 * about the definition itself. Apply computes each axis on its own, clamps the result, shrinks it
 * to the ratio if there is one, and then runs the next crop of the chain inside it. Validate
 * reports contradictory or missing values, but Apply does not call it: it settles contradictions
 * by precedence and falls back to the whole frame when nothing is left.
 */
#include "engine/foundation/geometry/CUlCropDefinition.h"

#include <algorithm>
#include <cmath>

namespace {

// A ratio with a smaller term is unusable: Apply gives the whole frame and Validate refuses it.
constexpr double kLeastRatioTerm = 1e-5;

// IsSet and IsEqual loop over this table, so a length missing here would be ignored by both.
constexpr CUlLength CUlCropDefinition::*kLengths[] = {
    &CUlCropDefinition::mLeft,   &CUlCropDefinition::mTop,   &CUlCropDefinition::mRight,
    &CUlCropDefinition::mBottom, &CUlCropDefinition::mWidth, &CUlCropDefinition::mHeight};

/// The two edges along one axis. The leading margin and the size win over the trailing margin.
std::pair<int32_t, int32_t> Span(const CUlLength& lead, const CUlLength& trail,
                                 const CUlLength& size, int64_t frame)
{
    const auto pixels = [frame](const CUlLength& length) -> int64_t {
        if (!length.IsSet())
            return 0;
        return RoundSaturated(length.percent ? length.value / 100 * frame : length.value);
    };
    int64_t first = pixels(lead);
    const int64_t extent = size.IsSet() ? pixels(size) : frame - pixels(trail) - first;
    // A size without a leading margin is placed from the trailing margin, or else centred. In a
    // frame of 1920, a size of 960 gives 480 to 1440; with a trailing margin of 100 it gives 860
    // to 1820.
    if (size.IsSet() && !lead.IsSet())
        first = trail.IsSet() ? frame - pixels(trail) - extent : (frame - extent) / 2;
    return {SaturateToInt32(first), SaturateToInt32(first + extent)};
}

void ShrinkAboutCentre(int32_t& low, int32_t& high, double newExtent)
{
    const int64_t extent = RoundSaturated(newExtent);
    // The new low edge must come first, since the high edge is measured from it. Going from
    // 0..1920 to 1440 gives 240..1680.
    low = SaturateToInt32(low + (int64_t{high} - low - extent) / 2);
    high = SaturateToInt32(low + extent);
}

/// extent x shrink / keep, which is at most the extent.
double Shrunk(int32_t extent, double shrink, double keep)
{
    const double shrunk = extent * shrink / keep;
    // Terms near the largest double, as unset ones are, overflow the product.
    return std::isfinite(shrunk) ? shrunk : extent * (shrink / keep);
}

// Shrinks the side that is too long for the ratio and leaves the other alone. For 4:3 in 1920 x
// 1080, 4/1920 is less than 3/1080, so the width becomes 1440. The rectangle must not be empty, as
// its sides are divisors.
void CropToRatio(CUlRect& rect, double widthTerm, double heightTerm)
{
    const double perColumn = widthTerm / rect.Width();
    const double perRow = heightTerm / rect.Height();
    if (perRow > perColumn)
        ShrinkAboutCentre(rect.left, rect.right, Shrunk(rect.Width(), perColumn, perRow));
    else
        ShrinkAboutCentre(rect.top, rect.bottom, Shrunk(rect.Height(), perRow, perColumn));
}

} // namespace

void CUlCropDefinition::Apply(uint32_t frameWidth, uint32_t frameHeight, CUlRect& rect,
                              bool noClamp) const
{
    const CUlRect whole{0, 0, SaturateToInt32(frameWidth), SaturateToInt32(frameHeight)};
    // With a ratio, width and height are its terms, so only the margins shape the rectangle at
    // first.
    const auto [left, right] = Span(mLeft, mRight, mAspectRatio ? CUlLength{} : mWidth, frameWidth);
    const auto [top, bottom] =
        Span(mTop, mBottom, mAspectRatio ? CUlLength{} : mHeight, frameHeight);
    rect = {left, top, right, bottom};
    if (!noClamp)
        rect.Intersect(whole);
    if (rect.IsEmpty() ||
        (mAspectRatio && std::min(mWidth.value, mHeight.value) < kLeastRatioTerm)) {
        rect = whole;
        return;
    }

    if (mAspectRatio)
        CropToRatio(rect, mWidth.value, mHeight.value);
    // Rounding can shrink a thin rectangle to nothing.
    if (rect.IsEmpty())
        rect = whole;

    if (mNext) {
        const CUlRect outer = rect;
        // The next crop sees this result as its frame, starting at 0, so its rectangle is moved
        // back afterwards: a left edge of 10 inside one of 100 ends at 110.
        mNext->Apply(outer.Width(), outer.Height(), rect, noClamp);
        rect.Offset(outer.left, outer.top);
    }
}

bool CUlCropDefinition::Validate(SFaults& faults) const
{
    if (mAspectRatio) {
        if (mWidth.IsSet() && mHeight.IsSet() &&
            std::min(mWidth.value, mHeight.value) >= kLeastRatioTerm)
            return true;
        // A term that is set but too small fails without either flag.
        faults.widthMissing = !mWidth.IsSet();
        faults.heightMissing = !mHeight.IsSet();
        return false;
    }
    // Two values fix an axis. A third is refused even if all three would agree.
    const bool vertical = mTop.IsSet() && mBottom.IsSet() && mHeight.IsSet();
    const bool horizontal = mLeft.IsSet() && mRight.IsSet() && mWidth.IsSet();
    if (vertical)
        faults.top = faults.bottom = faults.height = true;
    if (horizontal)
        faults.left = faults.right = faults.width = true;
    return !vertical && !horizontal;
}

bool CUlCropDefinition::IsSet() const
{
    SFaults faults;
    // Needed because a definition without values and without a ratio is valid too.
    const bool holdsValue =
        std::ranges::any_of(kLengths, [this](auto length) { return (this->*length).IsSet(); });
    return (holdsValue && Validate(faults)) || (mNext && mNext->IsSet());
}

bool CUlCropDefinition::IsIdentity() const
{
    // A size counts as whole only as 100%; a size in pixels cannot be judged without the frame.
    return !mAspectRatio && mLeft.IsUnsetOrZero() && mRight.IsUnsetOrZero() &&
           mTop.IsUnsetOrZero() && mBottom.IsUnsetOrZero() && mWidth.IsUnsetOrWhole() &&
           mHeight.IsUnsetOrWhole() && (!mNext || mNext->IsIdentity());
}

bool CUlCropDefinition::IsEqual(const CUlCropDefinition& other) const
{
    return mAspectRatio == other.mAspectRatio && std::ranges::all_of(kLengths, [&](auto length) {
               return (this->*length).IsEqual(other.*length);
           });
}
