/*
 * Holds one stack of layers in a data block that undo records can share, together with the timing,
 * which lies outside the block. Each layer points back at the storage that uses it, so a block is
 * exchanged only through ReplaceData, which moves those pointers. Edits first call MakeDataUnique,
 * which copies a shared block, while the setters for shown layers and mask times write into the
 * block as it is. Inserting and removing layers also keeps the selected index on its layer or
 * within the stack.
 */
#include "engine/look/grading/model/CUlGradingParamStorage.h"

#include "engine/look/grading/model/Bypass.h"

namespace Kestrine {
namespace {

bool IsGrayedOut(const CUlShaderParamStorage& layer)
{
    constexpr double kLeastAmount = 1e-9;
    // A layer without the value counts as not grayed out, like one whose amount is at most 1e-9.
    const CUlValue* amount = layer.FindValue(ValueName::kGrayOut);
    return amount && amount->GetDouble() > kLeastAmount;
}

} // namespace

CUlGradingParamStorage::CData::CData(const CData& other)
    : CUlUndoData(other), mSelectedLayer(other.mSelectedLayer)
{
    mLayers.reserve(other.mLayers.size());
    // The owners are not set here: a copied block goes through ReplaceData, which sets them.
    for (const auto& layer : other.mLayers)
        mLayers.push_back(std::make_unique<CUlShaderParamStorage>(*layer));
}

uint32_t CUlGradingParamStorage::CData::GetMemorySize() const
{
    uint32_t bytes = sizeof(CData) + mLayers.capacity() * sizeof(mLayers[0]);
    // Counting a layer's data twice is part of the figure that undo histories know.
    for (const auto& layer : mLayers)
        bytes += sizeof(*layer) + 2 * layer->GetValues().GetMemorySize();
    return bytes / GetRefCount();
}

CUlTypedNotifyDistributor CUlGradingParamStorage::sNotifyDistributor;

void CUlGradingParamStorage::AddNotifyListener(CUlTypedNotify* listener)
{
    sNotifyDistributor.AddListener(listener);
}

void CUlGradingParamStorage::RemoveNotifyListener(CUlTypedNotify* listener)
{
    sNotifyDistributor.RemoveListener(listener);
}

CUlGradingParamStorage::CUlGradingParamStorage(const CUlGradingParamStorage& other)
    : CUlGradingParamStorage()
{
    Assign(other);
}

CUlGradingParamStorage::~CUlGradingParamStorage()
{
    sNotifyDistributor.OnDeleted(this);
    // An undo record may keep the block alive longer than this object, and its layers must not
    // point at a storage that is gone.
    SetOwnerOfLayers(nullptr);
}

uint32_t CUlGradingParamStorage::RenewID()
{
    CUlUniqueObject::RenewID();
    // The name contains the id, so it can be made only after the id has changed.
    mName = MakeName();
    return GetID();
}

void CUlGradingParamStorage::SetOwnerOfLayers(CUlGradingParamStorage* owner)
{
    for (const auto& layer : mData->mLayers)
        layer->mOwner = owner;
}

void CUlGradingParamStorage::ReplaceData(CUlSharedRef<CData> data)
{
    // The old block may live on in an undo record, so its layers are released first. If both
    // blocks are the same one, the last step sets the owner again.
    SetOwnerOfLayers(nullptr);
    mData = CUlCopyOnWrite<CData>(std::move(data));
    SetOwnerOfLayers(this);
}

void CUlGradingParamStorage::Assign(const CUlGradingParamStorage& source)
{
    ReplaceData(MakeSharedRef<CData>(*source.mData));
    mTiming = source.mTiming;
}

void CUlGradingParamStorage::AssignLayers(const CUlGradingParamStorage& source, bool layersOnly)
{
    RenewID();
    // Saved first because Assign overwrites the timing. With `layersOnly`, a key at time 4 that
    // takes the layers of one at 9 stays at 4.
    const STiming timing = layersOnly ? mTiming : source.mTiming;
    Assign(source);
    mTiming = timing;
}

CUlGradingParamStorage::CData& CUlGradingParamStorage::MakeDataUnique()
{
    // The copy is made here and not left to the copy-on-write holder, so that the owner pointers
    // follow: the record keeps the old layers without an owner, and the copies point at this
    // storage.
    if (mData->GetRefCount() > 1)
        ReplaceData(MakeSharedRef<CData>(*mData));
    return mData.MakeDataUnique();
}

void CUlGradingParamStorage::RestoreUndoData(CUlUndoData* record)
{
    if (!record || !record->IsKindOf(CData::GetClassId()))
        return;
    auto* data = static_cast<CData*>(record);
    // SetOwnerOfLayers gives all layers the same owner, so the first one tells whether another
    // storage uses the block. Sharing it then would take the layers away from that storage.
    const CUlGradingParamStorage* user = data->mLayers.empty() ? nullptr : data->mLayers[0]->mOwner;
    ReplaceData(user && user != this ? MakeSharedRef<CData>(*data)
                                     : CUlSharedRef<CData>::Share(data));
    sNotifyDistributor.OnChanged(this);
}

uint32_t CUlGradingParamStorage::GetMemorySize() const
{
    return (sizeof(*this) + mName.GetLength() + mData->GetMemorySize()) / GetRefCount();
}

const CUlShaderParamStorage* CUlGradingParamStorage::GetShader(uint32_t index) const
{
    return index < GetShaderCount() ? mData->mLayers[index].get() : nullptr;
}

CUlShaderParamStorage* CUlGradingParamStorage::EditShader(uint32_t index)
{
    // The index is checked first, so a bad one does not cause a copy.
    return index < GetShaderCount() ? MakeDataUnique().mLayers[index].get() : nullptr;
}

uint32_t CUlGradingParamStorage::FindShader(const CUlShaderParamStorage* layer) const
{
    for (uint32_t index = 0; index < GetShaderCount(); ++index)
        if (GetShader(index) == layer)
            return index;
    return kNoIndex;
}

bool CUlGradingParamStorage::ContainsShader(const CUlShaderParamStorage* layer) const
{
    return FindShader(layer) != kNoIndex;
}

uint32_t CUlGradingParamStorage::AppendShader(std::unique_ptr<CUlShaderParamStorage> layer)
{
    const uint32_t index = GetShaderCount();
    return InsertShader(index, std::move(layer)) ? index : kNoIndex;
}

bool CUlGradingParamStorage::InsertShader(uint32_t index,
                                          std::unique_ptr<CUlShaderParamStorage> layer)
{
    if (index > GetShaderCount())
        return false;
    CData& data = MakeDataUnique();
    // The selection follows its layer: with layer 1 selected, an insertion at 1 makes it 2 and one
    // at 2 leaves it. In an empty stack it stays 0 and so falls on the new layer.
    const bool movesSelected = !data.mLayers.empty() && data.mSelectedLayer >= index;
    layer->mOwner = this;
    if (!TryToAllocate(
            [&] { data.mLayers.insert(data.mLayers.begin() + index, std::move(layer)); }))
        return false;
    // Reached only when the insertion succeeded, so a failed one leaves the selection alone.
    data.mSelectedLayer += movesSelected;
    return true;
}

void CUlGradingParamStorage::RemoveShader(uint32_t index)
{
    if (index >= GetShaderCount())
        return;
    CData& data = MakeDataUnique();
    // Listeners hear of the layer's end only when the stack is in order again.
    const auto removed = std::move(data.mLayers[index]);
    removed->mOwner = nullptr;
    data.mLayers.erase(data.mLayers.begin() + index);
    uint32_t& selected = data.mSelectedLayer;
    // With layer 2 selected, removing layer 0 makes it 1. Removing the selected layer selects the
    // one that moves into its place, or the new last one if it was at the end; an empty stack
    // keeps 0.
    if (index < selected || (selected > 0 && selected >= GetShaderCount()))
        --selected;
}

void CUlGradingParamStorage::RemoveShaders(uint32_t first, uint32_t end)
{
    // Goes from the back, so the indices still to be removed do not shift. An `end` at or below
    // `first` removes nothing.
    for (uint32_t index = std::min(end, GetShaderCount()); index > first;)
        RemoveShader(--index);
}

void CUlGradingParamStorage::SetSelectedLayer(uint32_t index)
{
    // The lower bound of 1 keeps an empty stack from wrapping 0 - 1 round to the largest index.
    MakeDataUnique().mSelectedLayer = std::min(index, std::max(GetShaderCount(), 1u) - 1);
}

void CUlGradingParamStorage::SetLayerVisible(uint32_t index, bool visible)
{
    // Hiding a hidden layer again must stop here, or the followers' remembered state would be
    // overwritten with false.
    if (index >= GetShaderCount() || GetShader(index)->IsVisible() == visible)
        return;
    EditShader(index)->SetVisible(visible);
    if (GetShader(index)->IsLinked())
        return;
    while (++index < GetShaderCount() && GetShader(index)->IsLinked()) {
        CUlShaderParamStorage& follower = *EditShader(index);
        // Read before SetVisible changes it. On hiding, a visible follower is remembered as locked
        // visible and a hidden one is not, so showing the leader again brings back only the first.
        const bool wasVisible = follower.IsVisible();
        follower.SetVisible(visible && follower.IsLockedVisible());
        follower.SetLockedVisible(!visible && wasVisible);
    }
}

void CUlGradingParamStorage::SetShownAt(uint32_t index, bool shown) const
{
    if (const CUlShaderParamStorage* layer = GetShader(index))
        layer->SetShown(shown);
}

void CUlGradingParamStorage::SetAllShown() const
{
    for (const CUlShaderParamStorage& layer : GetShaders())
        layer.SetShown(true);
}

bool CUlGradingParamStorage::IsBypassed(bool ignoreGrayOut) const
{
    return AreAllLayersBypassed(*this, ignoreGrayOut);
}

bool CUlGradingParamStorage::HasGrayOut() const
{
    return std::ranges::any_of(GetShaders(), IsGrayedOut);
}

void CUlGradingParamStorage::ClearGrayOut()
{
    // Tested on the const layer first, so a stack without gray-out is not copied.
    for (uint32_t index = 0; index < GetShaderCount(); ++index)
        if (IsGrayedOut(*GetShader(index)))
            EditShader(index)->FindOrAddValue(ValueName::kGrayOut)->SetInt(0);
}

bool CUlGradingParamStorage::HasVectorMask() const
{
    return std::ranges::any_of(GetShaders(), &CUlShaderParamStorage::GetVectorMask);
}

bool CUlGradingParamStorage::HasAnimatedMask() const
{
    return std::ranges::any_of(GetShaders(), [](const CUlShaderParamStorage& layer) {
        const CUlShadingMask* mask = layer.FindShadingMask();
        return mask && mask->IsAnimated();
    });
}

void CUlGradingParamStorage::ShareMaskAmongLayers(CUlShadingMask* mask)
{
    for (uint32_t index = 0; index < GetShaderCount(); ++index)
        EditShader(index)->SetLinked(index > 0);
    if (CUlShaderParamStorage* first = EditShader(0))
        first->SetShadingMask(mask);
}

void SetMaskTime(CUlGradingParamStorage& key, double time)
{
    for (const CUlShaderParamStorage& layer : key.GetShaders())
        if (CUlShadingMask* mask = layer.FindShadingMask())
            mask->SetTime(mask->IsAnimated() ? time : mask->GetFirstKeyframe());
}

} // namespace Kestrine
