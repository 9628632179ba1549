/*
 * Keeps complete gradings sorted by time and works out which one is in force at a given moment and
 * how far it has faded into the next. Lookups by time are binary searches, so whatever adds,
 * replaces or moves a key has to keep the order. An edit goes through MakeDataUnique, which parts
 * it from undo records, and needs a Reevaluate afterwards, because the stored result is an index
 * into the key list. NotifyChanged reevaluates before it tells the listeners, so they find a
 * current result.
 */
#include "engine/look/grading/model/CUlGradingAnimation.h"

#include "engine/script/curves/KneeCurves.h"

#include <map>

namespace Kestrine {
namespace {

using KeyRef = CUlGradingAnimation::KeyRef;

constexpr double kTolerance = CUlKeyframeEditorInterface::kTimeTolerance;

bool IsSameTime(double a, double b)
{
    return std::abs(a - b) <= kTolerance;
}

KeyRef OrEmptyKey(KeyRef key)
{
    return key ? std::move(key) : MakeSharedRef<CUlGradingParamStorage>();
}

/// Of the last key at or before the time (the first key when there is none) and the one after it,
/// the closer, the earlier on a tie; `end` for no keys. `later` is the first key after the time.
template <class Iterator, class TimeOf>
Iterator FindNearest(Iterator begin, Iterator later, Iterator end, double time, TimeOf timeOf)
{
    if (begin == end)
        return end;
    Iterator found = later == begin ? begin : std::prev(later);
    const auto distance = [&](Iterator key) { return std::abs(timeOf(key) - time); };
    // The strict comparison settles ties: with keys at 1 and 2 and the time 1.5, the key at 1
    // stays.
    if (const Iterator next = std::next(found); next != end && distance(next) < distance(found))
        return next;
    return found;
}

template <class Test>
bool FindKey(std::span<const KeyRef> keys, uint32_t* index, Test test)
{
    const auto found = std::ranges::find_if(keys, test);
    if (found != keys.end() && index)
        *index = static_cast<uint32_t>(found - keys.begin());
    return found != keys.end();
}

class CTimeShift : public IUlTimeMapping
{
public:
    explicit CTimeShift(double offset) : mOffset(offset) {}

    // With an offset of 3, ToFile takes 2 to 5 and FromFile takes 5 back to 2.
    double ToFile(double time) const override { return time + mOffset; }
    double FromFile(double time) const override { return time - mOffset; }

private:
    double mOffset;
};

} // namespace

CUlGradingAnimation::CData::CData(const CData& other)
    : CUlUndoData(other), mName(other.mName), mEvaluation(other.mEvaluation)
{
    for (const KeyRef& key : other.mKeys)
        mKeys.push_back(MakeSharedRef<CUlGradingParamStorage>(*key));
}

uint32_t CUlGradingAnimation::CData::GetMemorySize() const
{
    uint32_t bytes = sizeof(CData) + mKeys.capacity() * sizeof(KeyRef);
    for (const KeyRef& key : mKeys)
        bytes += key->GetMemorySize();
    // Holders of a shared block each report their part: 3000 bytes with three references count as
    // 1000.
    return bytes / GetRefCount();
}

CUlTypedNotifyDistributor CUlGradingAnimation::sNotifyDistributor;

CUlGradingAnimation::CUlGradingAnimation(KeyRef firstKey)
{
    AddClassId(GetClassId());
    InsertSorted(OrEmptyKey(std::move(firstKey)));
}

CUlGradingAnimation::CUlGradingAnimation(const CUlGradingAnimation& other)
    : CUlKeyframeEditorInterface(), CUlUndoData(other), mData(MakeSharedRef<CData>(*other.mData))
{
    Reevaluate();
}

CUlGradingAnimation::~CUlGradingAnimation()
{
    sNotifyDistributor.OnDeleted(this);
}

CUlSharedRef<CUlGradingAnimation> CUlGradingAnimation::CreateWithoutKeys()
{
    auto animation = MakeSharedRef<CUlGradingAnimation>();
    // The constructor has put in an empty key, which would otherwise stay among those that are
    // read.
    animation->MakeDataUnique().mKeys.clear();
    return animation;
}

// Needs keys in ascending time. The count is also the index of the first later key: for keys at 0,
// 5, 5, 9 and the time 5 it is 3.
uint32_t CUlGradingAnimation::CountKeysUpTo(double time) const
{
    const auto keys = GetKeys();
    const auto later = std::ranges::partition_point(
        keys, [time](const KeyRef& key) { return key->GetTime() <= time; });
    return static_cast<uint32_t>(later - keys.begin());
}

/// The nearest key, the earlier one on a tie; kNoIndex unless it lies at that time.
uint32_t CUlGradingAnimation::FindKeyAt(double time) const
{
    const auto keys = GetKeys();
    const auto nearest = FindNearest(keys.begin(), keys.begin() + CountKeysUpTo(time), keys.end(),
                                     time, [](auto key) { return (*key)->GetTime(); });
    if (nearest == keys.end() || !IsSameTime((*nearest)->GetTime(), time))
        return kNoIndex;
    return static_cast<uint32_t>(nearest - keys.begin());
}

void CUlGradingAnimation::InsertSorted(KeyRef key)
{
    std::vector<KeyRef>& keys = MakeDataUnique().mKeys;
    // Searched only after MakeDataUnique, and before the key is moved from. Among keys of exactly
    // the same time the new one comes last, which is the one Reevaluate picks.
    const uint32_t index = CountKeysUpTo(key->GetTime());
    keys.insert(keys.begin() + index, std::move(key));
    Reevaluate();
}

// The index must be below the count. The stored result may point past the end afterwards, so
// callers reevaluate.
void CUlGradingAnimation::RemoveKey(uint32_t index)
{
    std::vector<KeyRef>& keys = MakeDataUnique().mKeys;
    keys.erase(keys.begin() + index);
    // GetCurrentKey and GetFirstKeyframe read a key without checking, so an empty one replaces the
    // last.
    if (keys.empty())
        keys.push_back(OrEmptyKey(nullptr));
}

// The key must not be null. One that lies within the tolerance of an existing key takes over that
// key's place and time.
void CUlGradingAnimation::PutKey(KeyRef key)
{
    const uint32_t index = FindKeyAt(key->GetTime());
    if (index == kNoIndex)
        InsertSorted(std::move(key));
    else
        ReplaceKey(index, std::move(key));
}

void CUlGradingAnimation::PutKeys(std::vector<KeyRef> keys)
{
    // The keys as PutKey leaves them, in a tree: a key put into the vector would move every later
    // one, so keys that come in descending order would cost the square of their number. A new key
    // goes after those of the same time, as the vector's upper bound puts it.
    std::multimap<double, KeyRef> byTime;
    // The keys are sorted already, so the hint makes each insertion cheap and keeps keys of equal
    // time in their order.
    for (const KeyRef& key : MakeDataUnique().mKeys)
        byTime.emplace_hint(byTime.end(), key->GetTime(), key);
    for (KeyRef& key : keys) {
        const double time = key->GetTime();
        const auto nearest = FindNearest(byTime.begin(), byTime.upper_bound(time), byTime.end(),
                                         time, [](auto entry) { return entry->first; });
        if (nearest == byTime.end() || !IsSameTime(nearest->first, time)) {
            byTime.emplace(time, std::move(key));
            continue;
        }
        // The entry stays where it is in the tree, so the key takes the time it is filed under;
        // its own could leave the final vector unsorted.
        key->SetTime(nearest->first);
        nearest->second = std::move(key);
    }
    std::vector<KeyRef> sorted;
    sorted.reserve(byTime.size());
    for (auto& entry : byTime)
        sorted.push_back(std::move(entry.second));
    MakeDataUnique().mKeys = std::move(sorted);
    Reevaluate();
}

void CUlGradingAnimation::ReplaceKey(uint32_t index, KeyRef key)
{
    if (index >= GetKeyCount())
        return;
    key = OrEmptyKey(std::move(key));
    // Keeping the old time keeps the order, so no search is needed.
    key->SetTime(GetKey(index).GetTime());
    MakeDataUnique().mKeys[index] = std::move(key);
    Reevaluate();
}

bool CUlGradingAnimation::FindKeyWithShader(const CUlShaderParamStorage* layer,
                                            uint32_t* index) const
{
    return FindKey(GetKeys(), index, [&](const KeyRef& key) { return key->ContainsShader(layer); });
}

bool CUlGradingAnimation::FindKeyWithMask(const CUlShadingMask* mask, uint32_t* index) const
{
    const auto appliesMask = [mask](const CUlShaderParamStorage& layer) {
        // Without the null test, a search for null would match a layer that has no mask.
        return mask && layer.FindShadingMask() == mask;
    };
    return FindKey(GetKeys(), index, [&](const KeyRef& key) {
        return std::ranges::any_of(key->GetShaders(), appliesMask);
    });
}

void CUlGradingAnimation::EvaluateAt(double time) const
{
    // A skipped call leaves the stored time alone, so a series of tiny steps still adds up to a
    // new evaluation.
    if (IsSameTime(time, GetEvaluationTime()))
        return;
    // Written without MakeDataUnique, since evaluating is no edit; an undo record that shares the
    // block shares the result.
    mData->mEvaluation.time = time;
    Reevaluate();
}

void CUlGradingAnimation::Reevaluate() const
{
    SEvaluation& result = mData->mEvaluation;
    // Resets all but the time. Before the first key this is already the answer: index 0 and no
    // blend.
    result = {.time = result.time};
    const uint32_t passed = CountKeysUpTo(result.time);
    if (passed == 0)
        return;

    // Neighbouring keys within the tolerance of each other count as one, and the last of such a
    // run is in force. This also keeps the divisor below greater than the tolerance.
    uint32_t next = passed;
    while (next < GetKeyCount() && IsSameTime(GetKey(next).GetTime(), GetKey(next - 1).GetTime()))
        ++next;
    result.index = next - 1;
    if (next == GetKeyCount())
        return;

    const CUlGradingParamStorage& target = GetKey(next);
    const double start = GetKey(result.index).GetTime();
    // With keys at 2 and 6 and the time 3 this is (3 - 2) / (6 - 2) = 0.25. It stays below 1, as
    // the target is later than the time.
    const double position = (result.time - start) / (target.GetTime() - start);
    // The position can be slightly negative after a run of close keys was skipped; then, as at the
    // key itself, the current key stands alone.
    result.blends = position >= kTolerance && target.GetTween();
    if (result.blends)
        result.factor = HermiteStep(position, target.GetEaseOut(), target.GetEaseIn());
}

CUlGradingParamStorage* CUlGradingAnimation::GetNextKey() const
{
    return mData->mEvaluation.blends ? GetKeys()[GetCurrentIndex() + 1].Get() : nullptr;
}

bool CUlGradingAnimation::IsKeyframeAtCurrentTime() const
{
    return IsSameTime(GetCurrentKey()->GetTime(), GetEvaluationTime());
}

double CUlGradingAnimation::GetNextKeyframe(double time, uint32_t* kind) const
{
    // The tolerance skips a key at the given time itself, so a caller can step on from the last
    // result.
    const uint32_t index = CountKeysUpTo(time + kTolerance);
    // With no later key the answer lies before the time asked for, such as 4 for 5, and `kind` is
    // not written.
    if (index == GetKeyCount())
        return time - 1;
    if (kind)
        *kind = GetKey(index).GetTween() ? kTweenKey : kHoldKey;
    return GetKey(index).GetTime();
}

void CUlGradingAnimation::DeleteKeyframe(double time)
{
    if (const uint32_t index = FindKeyAt(time); index != kNoIndex)
        RemoveKey(index);
    Reevaluate();
}

void CUlGradingAnimation::MoveKeyframe(double from, double to)
{
    if (const uint32_t index = FindKeyAt(from); index != kNoIndex) {
        // The key leaves the vector before its time changes, as a change in place could break the
        // order. If another key has exactly the new time, both stay, the moved one last.
        std::vector<KeyRef>& keys = MakeDataUnique().mKeys;
        KeyRef key = std::move(keys[index]);
        keys.erase(keys.begin() + index);
        key->SetTime(to);
        InsertSorted(std::move(key));
    }
    Reevaluate();
}

void CUlGradingAnimation::NotifyChanged()
{
    Reevaluate();
    if (IUlChangeListener* listener = GetChangeListener())
        listener->OnChanged();
    sNotifyDistributor.OnChanged(this);
}

void CUlGradingAnimation::SetKeyframe()
{
    if (IsKeyframeAtCurrentTime()) {
        CUlGradingParamStorage& key = EditKey(GetCurrentIndex());
        key.SetTween(!key.GetTween());
    } else {
        // A copy of the key in force, not of the blended picture, so its layers do not depend on
        // the blend factor.
        KeyRef key = MakeSharedRef<CUlGradingParamStorage>(*GetCurrentKey());
        key->SetTime(GetEvaluationTime());
        key->SetTween(true);
        InsertSorted(std::move(key));
    }
    NotifyChanged();
}

void CUlGradingAnimation::DeleteCurrentKeyframe()
{
    if (!IsKeyframeAtCurrentTime())
        return;
    RemoveKey(GetCurrentIndex());
    NotifyChanged();
}

void CUlGradingAnimation::ResetKeyframes()
{
    MakeDataUnique().mKeys = {OrEmptyKey(nullptr)};
    NotifyChanged();
}

void CUlGradingAnimation::ShiftKeyframes(double offset, bool skipWhenStatic, bool asEdit)
{
    ConvertKeyTimes(CTimeShift(offset), ETimeMapDirection::ToFile, skipWhenStatic, asEdit);
}

void CUlGradingAnimation::ConvertKeyTimes(const IUlTimeMapping& mapping,
                                          ETimeMapDirection direction, bool skipWhenStatic,
                                          bool asEdit)
{
    const auto isStatic = [](const KeyRef& key) {
        return IsSameTime(key->GetTime(), 0) && !key->HasAnimatedMask();
    };
    if (skipWhenStatic && !IsAnimated() && std::ranges::all_of(GetKeys(), isStatic))
        return;
    // Nothing sorts the keys afterwards, so the mapping must preserve their order or later
    // searches by time go wrong.
    for (const KeyRef& key : asEdit ? EditKeys() : GetKeys()) {
        key->SetTime(mapping.Map(key->GetTime(), direction));
        ConvertMaskKeyTimes(*key, mapping, direction, asEdit);
    }
    if (asEdit)
        NotifyChanged();
    else
        Reevaluate();
}

void ConvertMaskKeyTimes(CUlGradingParamStorage& key, const IUlTimeMapping& mapping,
                         ETimeMapDirection direction, bool asEdit)
{
    for (uint32_t index = 0; index < key.GetShaderCount(); ++index) {
        const CUlShaderParamStorage& layer = *key.GetShader(index);
        // A linked layer uses the mask of the layer it follows. Mapping it here too would move it
        // twice, by 6 for an offset of 3.
        if (layer.IsLinked() || !layer.FindShadingMask())
            continue;
        // EditShader may put copies in place of all layers, so `layer` must not be used after it.
        CUlShadingMask& mask =
            asEdit ? key.EditShader(index)->EditShadingMask() : *layer.FindShadingMask();
        mask.RemapKeyframeTimes(mapping, direction, false, asEdit);
    }
}

} // namespace Kestrine
