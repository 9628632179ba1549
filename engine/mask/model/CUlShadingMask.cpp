/*
 * Manages the contours of a mask as one block of data that undo records share until an edit.
 * MakeDataUnique separates the block before a change and connects the copied contours to the
 * listener again. Selection, change notices and memory accounting all go through that block, while
 * the frame size, shape kind and parameters belong to the mask itself. The notification
 * distributor and the drawing mutex are single objects shared by all masks.
 */
#include "engine/mask/model/CUlShadingMask.h"

#include "engine/foundation/object/CUlTypedNotify.h"
#include "engine/mask/model/CPointPair.h"

#include <bit>

namespace Kestrine {

CUlShadingMask::CData::CData()
{
    AddClassId(GetClassId());
    AddContour(std::make_unique<CContour>());
}

CUlShadingMask::CData::CData(const CData& other)
    : CUlUndoData(other), mName(other.mName), mActiveContour(other.mActiveContour)
{
    for (const auto& contour : other.mContours)
        AddContour(std::make_unique<CContour>(*contour));
}

CUlShadingMask::CData::~CData() = default;

uint32_t CUlShadingMask::CData::GetMemorySize() const
{
    constexpr uint32_t kSlotStep = 128;
    // Slots are counted in steps of 128: one contour counts as 128 pointers, 129 contours as 256,
    // and none as 0.
    uint32_t bytes = sizeof(void*) * ((mContours.size() + kSlotStep - 1) / kSlotStep * kSlotStep);
    for (const auto& contour : mContours)
        bytes += contour->GetMemorySize();
    return bytes;
}

int32_t CUlShadingMask::CData::AddContour(std::unique_ptr<CContour> contour)
{
    mContours.push_back(std::move(contour));
    return static_cast<int32_t>(mContours.size() - 1);
}

void CUlShadingMask::CData::DeleteAllContours()
{
    mContours.clear();
    mActiveContour = kNoContour;
}

CUlShadingMask::CUlShadingMask(EMaskShape shape) : mShape(shape)
{
    AddClassId(GetClassId());
}

// The data is cloned at once rather than shared. The internal name is not copied, so its
// initialiser builds it from the new id, and the built shape and the span table start out empty.
CUlShadingMask::CUlShadingMask(const CUlShadingMask& other)
    : CUlUniqueObject(), CUlKeyframeEditorInterface(), CUlUndoData(other), IUlXMLObject(),
      IUlXMLObjectFactory(), mWidth(other.mWidth), mHeight(other.mHeight),
      mParameters(other.mParameters), mData(MakeSharedRef<CData>(*other.mData)),
      mShape(other.mShape)
{}

uint32_t CUlShadingMask::GetMemorySize() const
{
    constexpr uint32_t kMaskBytes = 272;
    return mData->GetMemorySize() + kMaskBytes + mInternalName.GetLength() + 1;
}

bool CUlShadingMask::IsEmpty() const
{
    // Any other shape counts as filled even while its contour has yet to be built. A free-form
    // mask with no contours at all is empty.
    return mShape == EMaskShape::FreeForm &&
           std::ranges::all_of(mData->mContours, &CContour::IsEmpty);
}

CUlShadingMask::CData& CUlShadingMask::MakeDataUnique()
{
    if (mData->GetRefCount() > 1) {
        // Copied contours have no listener, and the editor must go on hearing of edits.
        mData.MakeDataUnique();
        // The listener comes from the base class, since this class's own GetChangeListener would
        // ask a fresh copy that has none.
        SetChangeListener(CUlKeyframeEditorInterface::GetChangeListener());
    }
    return mData.MakeDataUnique();
}

CContour* CUlShadingMask::GetActiveContour() const
{
    const uint32_t index = mData->mActiveContour;
    // kNoContour is larger than any real index, so this one comparison covers it as well.
    return index < mData->mContours.size() ? mData->mContours[index].get() : nullptr;
}

void CUlShadingMask::SetActiveContour(uint32_t index)
{
    if (index >= mData->mContours.size())
        index = kNoContour;
    if (index == mData->mActiveContour)
        return;
    // The data must be separated first, or the deselection would reach undo records. The old
    // contour is deselected before the index changes, because GetActiveContour goes by that index.
    CData& data = MakeDataUnique();
    if (CContour* previous = GetActiveContour())
        previous->SelectAll(false);
    data.mActiveContour = index;
}

void CUlShadingMask::Clear()
{
    mData = CUlCopyOnWrite<CData>();
    mWidth = mHeight = 0;
    mBuiltShape.reset();
    // The new contour needs its listener before the notice on the next line can reach anyone.
    SetChangeListener(CUlKeyframeEditorInterface::GetChangeListener());
    GetActiveContour()->NotifyChangeListener();
}

void CUlShadingMask::SetTime(double time)
{
    for (const auto& contour : mData->mContours)
        contour->SetTime(time);
}

uint64_t CUlShadingMask::GetCoverageStamp() const
{
    uint64_t stamp = static_cast<uint64_t>(mShape);
    const auto mix = [&stamp](uint64_t value) {
        constexpr uint64_t kOddMultiplier = 0x9E3779B97F4A7C15;
        // Multiplying by an odd number and rotating are both reversible in 64 bits, so a change in
        // a single input always changes the stamp. The order of the contours counts too.
        stamp = std::rotl((stamp ^ value) * kOddMultiplier, 29);
    };
    for (const double value :
         {mWidth, mHeight, mParameters.midpoint, mParameters.roundness, mParameters.feather})
        mix(std::bit_cast<uint64_t>(value));
    for (const auto& contour : mData->mContours)
        mix(contour->GetStamp());
    return stamp;
}

void CUlShadingMask::RestoreUndoData(CUlUndoData* record)
{
    // The record's contour may hold a parametric shape of another size.
    if (mData.RestoreUndoData(record))
        mBuiltShape.reset();
}

void CUlShadingMask::SetChangeListener(IUlChangeListener* listener)
{
    // The base class keeps the listener so that MakeDataUnique and Clear can hand it to contours
    // that replace the present ones.
    CUlKeyframeEditorInterface::SetChangeListener(listener);
    for (const auto& contour : mData->mContours)
        contour->SetChangeListener(listener);
}

IUlChangeListener* CUlShadingMask::GetChangeListener() const
{
    const CContour* contour = GetActiveContour();
    return contour ? contour->GetChangeListener() : nullptr;
}

CUlTypedNotifyDistributor& GetMaskDistributor()
{
    static CUlTypedNotifyDistributor distributor;
    return distributor;
}

void NotifyMaskListeners(CUlShadingMask* mask)
{
    GetMaskDistributor().OnChanged(mask);
}

std::mutex& CUlShadingMask::GetDrawingMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace Kestrine
