/*
 * Implements one layer on top of the named values: component names are brought to one spelling
 * before they reach the base class, and the layer's properties live in the same copy-on-write
 * block as its values. Masks are looked up through the owning stack, since a linked layer uses the
 * mask of an earlier one. Pointers to masks are read and created under one mutex, because const
 * access from several threads may create them. Undo and destruction are reported to the listeners.
 * The functions at the end classify group markers and compare parameters with their defaults.
 */
#include "engine/look/grading/model/CUlShaderParamStorage.h"

#include "engine/look/grading/model/CUlGradingParamStorage.h"

#include <mutex>

namespace Kestrine {
namespace {

constexpr double kValueTolerance = 1e-9;
constexpr float kOpacityTolerance = 1e-6f;

struct SComponent
{
    std::string_view spellings;
    char letter;
};
// The resulting letters X, Y, Z and W must not appear among the spellings: NormalizeName goes on
// through the table after a replacement and would otherwise convert a name twice.
constexpr SComponent kComponents[] = {{"HRhrx", 'X'}, {"GLgly", 'Y'}, {"BSbsz", 'Z'}, {"Aaw", 'W'}};

constexpr std::string_view kGeneralParameters[] = {"gamma",       "Pivot",   "Contrast", "offset",
                                                   "Temperature", "Magenta", "Overall",  "gain",
                                                   "saturation",  "PostSat"};

bool HasComponent(const CUlString& name)
{
    // At least one character must stand before the dot: "a.x" has a component, ".x" has none.
    return name.GetLength() >= 3 && name.GetAt(name.GetLength() - 2) == '.';
}

bool AreEqual(const CUlValue& a, const CUlValue& b)
{
    // Numbers are compared with a tolerance; as soon as one side is not a number, the texts
    // decide.
    return a.IsDouble() && b.IsDouble() ? std::abs(a.GetDouble() - b.GetDouble()) <= kValueTolerance
                                        : a.GetString() == b.GetString();
}

// Adds to the ranges already noted. The name is taken by value because its component is cut off:
// "gainLow.Y" counts as low by its suffix, while "gainLMH.Z" counts as high by its component. An
// LMH name without a component, or with W, sets no tonal range.
void NoteRange(CUlShaderParamStorage::SModifiedRanges& ranges, CUlString name)
{
    char component = 0;
    if (HasComponent(name)) {
        component = name.GetLastChar();
        name.CutRight(2);
    }
    const auto isRange = [&](std::string_view suffix, char componentOfAllThree) {
        return name.EndsWith(suffix, false) ||
               (name.EndsWith("LMH", false) && component == componentOfAllThree);
    };
    ranges.low |= isRange("Low", 'X');
    ranges.mid |= isRange("Mid", 'Y');
    ranges.high |= isRange("High", 'Z');
    ranges.general |= std::ranges::any_of(
        kGeneralParameters, [&](std::string_view general) { return name.EqualsNoCase(general); });
}

/// Guards the layers' own masks, which the const GetShadingMask may create while other threads
/// render the same look.
std::mutex& MaskCreationMutex()
{
    static std::mutex mutex;
    return mutex;
}

CUlShadingMask* ReadMask(const CUlSharedRef<CUlShadingMask>& mask)
{
    // The lock is released on return and is not recursive, so this must not be called while the
    // mutex is held.
    const std::lock_guard lock(MaskCreationMutex());
    return mask.Get();
}

} // namespace

CUlShaderParamStorage::CShaderData::CShaderData(const CShaderData& other)
    : CData(other), SProperties(other)
{
    // The mask is copied along with the block. Without that, an edit of the new block's mask would
    // also change the mask in the block it was cloned from, such as one kept for undo.
    if (const CUlShadingMask* mask = ReadMask(other.ownMask))
        ownMask = MakeSharedRef<CUlShadingMask>(*mask);
}

uint32_t CUlShaderParamStorage::CShaderData::GetMemorySize() const
{
    return CData::GetMemorySize() + shaderName.GetLength() + customName.GetLength();
}

CUlTypedNotifyDistributor CUlShaderParamStorage::sNotifyDistributor;

void CUlShaderParamStorage::AddNotifyListener(CUlTypedNotify* listener)
{
    sNotifyDistributor.AddListener(listener);
}

void CUlShaderParamStorage::RemoveNotifyListener(CUlTypedNotify* listener)
{
    sNotifyDistributor.RemoveListener(listener);
}

CUlShaderParamStorage::CUlShaderParamStorage(const CUlString& shaderName,
                                             const CUlString& customName)
    : CUlMetaDataStorage(MakeSharedRef<CShaderData>())
{
    AddClassId(GetClassId());
    SetShaderName(shaderName);
    SetCustomName(customName);
}

CUlShaderParamStorage::CUlShaderParamStorage(const CUlShaderParamStorage& other)
    : CUlMetaDataStorage(MakeSharedRef<CShaderData>(other.Data()))
{
    AddClassId(GetClassId());
}

CUlShaderParamStorage::~CUlShaderParamStorage()
{
    sNotifyDistributor.OnDeleted(this);
}

CUlString CUlShaderParamStorage::NormalizeName(CUlString name)
{
    if (HasComponent(name))
        for (const SComponent& component : kComponents)
            if (IsOneOf(name.GetLastChar(), component.spellings))
                name.SetAt(name.GetLength() - 1, component.letter);
    return name;
}

void CUlShaderParamStorage::SetNumber(const CUlString& name, double number,
                                      const CUlString& defaultText)
{
    CUlMetaDataStorage::SetNumber(NormalizeName(name), number, defaultText);
}

void CUlShaderParamStorage::SetText(const CUlString& name, const CUlString& text,
                                    const CUlString& defaultText)
{
    CUlMetaDataStorage::SetText(NormalizeName(name), text, defaultText);
}

const CUlValue* CUlShaderParamStorage::FindValue(const CUlString& name) const
{
    return CUlMetaDataStorage::FindValue(NormalizeName(name));
}

CUlValue* CUlShaderParamStorage::FindOrAddValue(const CUlString& name,
                                                const CUlMetaDataStorage* source)
{
    return CUlMetaDataStorage::FindOrAddValue(NormalizeName(name), source);
}

void CUlShaderParamStorage::RestoreUndoData(CUlUndoData* record)
{
    // A record of another class is refused, since the casts in Data and Edit would then be wrong.
    if (record && record->IsKindOf(CShaderData::GetClassId()))
        CUlMetaDataStorage::RestoreUndoData(record);
    sNotifyDistributor.OnChanged(this);
}

void CUlShaderParamStorage::ShareData(CUlShaderParamStorage& source)
{
    // Takes the path of undo, so listeners are notified as well. The adopted reference keeps the
    // block alive until the call has returned.
    RestoreUndoData(CUlSharedRef<CUlUndoData>::Adopt(source.GetUndoData()).Get());
}

void CUlShaderParamStorage::SetLinked(bool linked)
{
    Edit().linked = linked;
    // Unlinking does not bring the mask back; the layer then has none until one is set or
    // GetShadingMask makes an empty one.
    if (linked)
        Edit().ownMask = nullptr;
}

/// The holder's index in the owner's stack; kNoIndex when that is this layer itself.
uint32_t CUlShaderParamStorage::FindMaskHolder() const
{
    // A free layer has no stack to search, so it answers for itself even when it is linked.
    if (!mOwner || !IsLinked())
        return kNoIndex;
    uint32_t index = mOwner->FindShader(this);
    // With layer 2 not linked and 3 and 4 linked, a search from 4 ends at 2. It stops at index 0
    // in any case.
    while (index > 0 && mOwner->GetShader(index)->IsLinked())
        --index;
    return index;
}

const CUlShaderParamStorage& CUlShaderParamStorage::GetMaskHolder() const
{
    const uint32_t index = FindMaskHolder();
    return index == kNoIndex ? *this : *mOwner->GetShader(index);
}

CUlShaderParamStorage& CUlShaderParamStorage::EditMaskHolder()
{
    const uint32_t index = FindMaskHolder();
    return index == kNoIndex ? *this : *mOwner->EditShader(index);
}

CUlShadingMask* CUlShaderParamStorage::FindShadingMask() const
{
    return ReadMask(GetMaskHolder().Data().ownMask);
}

CUlShadingMask* CUlShaderParamStorage::GetShadingMask() const
{
    CUlSharedRef<CUlShadingMask>& mask = GetMaskHolder().Data().ownMask;
    // Test and creation share one lock, so threads that ask at the same time get the same mask. It
    // is put into the block as it stands, without an edit, and other holders of the block see it
    // too.
    const std::lock_guard lock(MaskCreationMutex());
    if (!mask)
        mask = MakeSharedRef<CUlShadingMask>();
    return mask.Get();
}

CUlShadingMask& CUlShaderParamStorage::EditShadingMask()
{
    CUlShaderParamStorage& holder = EditMaskHolder();
    // Must come before the mask is fetched. Making the block unique may replace it by a clone with
    // a mask of its own; a pointer taken earlier would belong to the old block.
    holder.Edit();
    return *holder.GetShadingMask();
}

void CUlShaderParamStorage::SetShadingMask(CUlShadingMask* mask)
{
    // Taken first, because the mask passed in may be the very one that the next lines release.
    auto reference = CUlSharedRef<CUlShadingMask>::Share(mask);
    if (IsLinked())
        Edit().ownMask = nullptr;
    // In a stack, the mask goes to the layer that the linked run follows, so the whole run
    // changes.
    if (mOwner || !IsLinked())
        EditMaskHolder().Edit().ownMask = std::move(reference);
}

bool CUlShaderParamStorage::Equals(const CUlShaderParamStorage& other) const
{
    const CShaderData& a = Data();
    const CShaderData& b = other.Data();
    // The custom name and the mark do not take part. Since the masks must be the same object, a
    // layer with a mask of its own differs from its deep copy. Values can be compared pair by pair
    // because both sets stand in the same order.
    return IsShader(b.shaderName) && a.visible == b.visible && a.lockedVisible == b.lockedVisible &&
           a.shown == b.shown && std::abs(a.opacity - b.opacity) <= kOpacityTolerance &&
           a.maskIndex == b.maskIndex && a.vectorMask == b.vectorMask && a.linked == b.linked &&
           ReadMask(a.ownMask) == ReadMask(b.ownMask) &&
           std::ranges::equal(a, b, [](const CData::SEntry& ours, const CData::SEntry& theirs) {
               return ours.name.EqualsNoCase(theirs.name) && AreEqual(*ours.item, *theirs.item);
           });
}

CUlShaderParamStorage::SModifiedRanges CUlShaderParamStorage::GetModifiedRanges() const
{
    SModifiedRanges ranges;
    if (IsShader("Primary"))
        for (const CData::SEntry& entry : GetValues())
            if (!IsAtDefault(*entry.item) && !entry.name.StartsWith(ValueName::kGrayOut, false))
                NoteRange(ranges, entry.name);
    return ranges;
}

bool IsGroupMarker(const CUlShaderParamStorage& layer)
{
    return layer.GetShaderName().StartsWith("__Group", false);
}

bool IsGroupBegin(const CUlShaderParamStorage& layer)
{
    return layer.IsShader(ShaderName::kGroupBegin);
}

bool IsGroupEnd(const CUlShaderParamStorage& layer)
{
    return layer.IsShader(ShaderName::kGroupEnd);
}

int32_t GetGroupStep(const CUlShaderParamStorage& layer)
{
    // The two truth values act as 1 and 0: a begin gives 1 - 0, an end 0 - 1, and any other layer
    // 0.
    return IsGroupBegin(layer) - IsGroupEnd(layer);
}

bool IsAtDefault(const CUlValue& parameter)
{
    // The order of the tests matters: the empty default is ruled out before its first character is
    // read, and the noop mark wins over any comparison. Numbers come before text, so that 1 is at
    // a default written as "1.00".
    if (parameter.GetDefault().IsEmpty())
        return false;
    if (parameter.GetDefault().GetFirstChar() == kNoopMark)
        return true;
    if (parameter.IsDouble() && parameter.IsDefaultDouble())
        return std::abs(parameter.GetDouble() - parameter.GetDefaultDouble()) <= kValueTolerance;
    return parameter.GetString().EqualsNoCase(parameter.GetDefault());
}

} // namespace Kestrine
