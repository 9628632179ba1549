/*
 * Passes keyframe queries and edits on from a mask to its contours. Single keys are looked up,
 * deleted and moved on the active contour, limited to the selected points if there are any, while
 * shifts and remaps go to all contours. The edits first make the mask's data unique, then change
 * it and then notify the listeners.
 */
#include "engine/mask/model/CPointPair.h"

namespace Kestrine {

bool CUlShadingMask::IsAnimated() const
{
    return std::ranges::any_of(mData->mContours, &CContour::IsAnimated);
}

double CUlShadingMask::GetFirstKeyframe(uint32_t* kind) const
{
    // Takes the place of the caller's variable, so that `kind` may be null.
    uint32_t unwanted = 0;
    const CContour* contour = GetActiveContour();
    return contour ? contour->GetFirstKeyframe(contour->HasSelection(), kind ? *kind : unwanted)
                   : 0;
}

double CUlShadingMask::GetNextKeyframe(double time, uint32_t* kind) const
{
    uint32_t unwanted = 0;
    const CContour* contour = GetActiveContour();
    // Without an active contour the result lies before the given time, 4 for a time of 5, and so
    // cannot pass for a later key.
    return contour
               ? contour->GetNextKeyframe(time, contour->HasSelection(), kind ? *kind : unwanted)
               : time - 1;
}

void CUlShadingMask::DeleteKeyframe(double time)
{
    // Must come before the active contour is fetched, so that the pointer leads into the unique
    // data. Listeners are told even if no contour is active.
    MakeDataUnique();
    if (CContour* contour = GetActiveContour())
        contour->DeleteKey(time, contour->HasSelection());
    NotifyMaskListeners(this);
}

void CUlShadingMask::MoveKeyframe(double from, double to)
{
    MakeDataUnique();
    if (CContour* contour = GetActiveContour())
        contour->MoveKey(from, to, contour->HasSelection());
    NotifyMaskListeners(this);
}

void CUlShadingMask::ShiftKeyframes(double offset, bool skipConstant, bool notify)
{
    for (const auto& contour : MakeDataUnique().mContours)
        contour->ShiftKeyframes(offset, skipConstant);
    if (notify)
        NotifyMaskListeners(this);
}

void CUlShadingMask::RemapKeyframeTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                                        bool skipConstant, bool notify)
{
    for (const auto& contour : MakeDataUnique().mContours)
        contour->RemapKeyframeTimes(mapping, direction, skipConstant);
    if (notify)
        NotifyMaskListeners(this);
}

CUlVector2 CUlShadingMask::FindNearestContourPoint(CUlVector2 position, double maxDistance,
                                                   EPointChoice which) const
{
    CContour* contour = GetActiveContour();
    const auto nearest =
        contour ? contour->FindNearestOutlinePoint(position, maxDistance, which) : std::nullopt;
    // With no contour or nothing within reach, the position comes back unchanged, so a caller
    // cannot tell a miss from an exact hit.
    return nearest ? nearest->position : position;
}

} // namespace Kestrine
