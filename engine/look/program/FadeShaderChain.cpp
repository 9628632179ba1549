/*
 * Appends to a program the steps that apply a look's grading at one time, and registers the keys
 * that those steps name, and the look's LUTs, with the provider. Each key is staged first: it is
 * replaced, soloed or greyed out as the editing view asks, on a copy, so that the look's own keys
 * stay as they are. A key with a next one becomes a fade, and one without becomes a single step.
 */
#include "engine/look/program/FadeShaderChain.h"

namespace Kestrine {
namespace {

using Key = CUlGradingParamStorage;

/// A key that weighs less than this is left out of a fade.
constexpr double kLeastWeight = 1e-9;
constexpr uint32_t kWeightDecimals = 15;

/// A key as the program will use it: the look's own, until something about it has to differ.
class CStagedKey
{
public:
    CStagedKey(Key& lookKey, double time, const SEditingView& view, bool mayBeSolo)
        : mKey(Key::Ref::Share(&lookKey)), mTime(time), mFollowed(view.followedKey)
    {
        // The replacement comes first, so that the later changes work on its copy and not on the
        // key it replaces.
        if (&lookKey == view.replacedKey && view.replacementKey)
            CopyFrom(*view.replacementKey);
        if (mKey->HasAnimatedMask())
            Edit();
        // Adding a layer's number to this gives its index.
        const int64_t layerZero = int64_t{mKey->GetFirstGroupEnd()} - 1;
        // If the first group ends at 3, layerZero is 2, and layer 1 is the shader at index 3.
        if (mayBeSolo && view.soloLayer != kNoIndex)
            ShowOnly(layerZero + view.soloLayer, view.soloIncludesEarlier);
        if (view.greyKey && (&lookKey == view.greyKey ||
                             (&lookKey == view.replacedKey && view.replacementKey == view.greyKey)))
            GreyOut(layerZero + view.greyLayer, view);
    }

    Key& Get() const { return *mKey; }
    Key& Edit()
    {
        if (!mIsCopy)
            CopyFrom(*mKey);
        return *mKey;
    }

private:
    void CopyFrom(const Key& original)
    {
        Key::Ref copy = MakeSharedRef<Key>(original);
        SetMaskTime(*copy, mTime);
        // A caller that follows the original is pointed to the copy, but gets no reference to it.
        if (mFollowed && *mFollowed == &original)
            *mFollowed = copy.Get();
        mKey = std::move(copy);
        mIsCopy = true;
    }

    void ShowOnly(int64_t solo, bool withEarlier)
    {
        // Edit gives the copy, so the look's own key keeps its flags. With solo 3 and the earlier
        // ones, 0 to 3 are shown and the rest hidden.
        const Key& key = Edit();
        for (uint32_t index = 0; index < key.GetShaderCount(); ++index)
            key.SetShownAt(index, index == solo || (withEarlier && index < solo));
    }

    void GreyOut(int64_t index, const SEditingView& view)
    {
        if (CUlShaderParamStorage* layer = Edit().EditShader(static_cast<uint32_t>(index))) {
            layer->SetNumber(ValueName::kGrayOut, view.greyOut);
            layer->SetNumber(ValueName::kNeutralGray, view.neutralGrey);
        }
    }

    Key::Ref mKey;
    bool mIsCopy = false;
    double mTime;
    Key** mFollowed;
};

/// Registers the key and gives the step that applies it.
CUlString Offer(CUlSimpleCompDataProvider& provider, Key& key)
{
    provider.SetGrading(key.GetName(), &key);
    return '|' + key.GetName();
}

CUlString BuildFade(CUlSimpleCompDataProvider& provider, CStagedKey& from, CStagedKey& to,
                    double weight)
{
    // The weight is the share of `to`: 0 names the first key alone, and 1 the second.
    const bool isFade = weight >= kLeastWeight && weight <= 1 - kLeastWeight;
    CUlString steps;
    // The host colour group is the same in every key, so it is applied once, before the fade.
    if (const Key::Ref group = isFade ? from.Get().ExtractFirstGroup() : nullptr) {
        steps = Offer(provider, *group);
        from.Edit().RemoveFirstGroup();
        to.Edit().RemoveFirstGroup();
    }
    // Registered after the edits, since Edit may have put a copy in place of the key.
    const CUlString first = Offer(provider, from.Get());
    const CUlString second = Offer(provider, to.Get());
    if (!isFade)
        return weight < kLeastWeight ? first : second;
    // For keys A and B and a group G this reads |G|*push|A|*pop|B|*fade and then the weight.
    return steps + "|*push" + first + "|*pop" + second + "|*fade " +
           CUlString::FromDouble(weight, kWeightDecimals, false, true);
}

} // namespace

void BuildFadeShaderChain(CUlString& program, CUlSimpleCompDataProvider& provider,
                          const CGrading& look, double time, const SEditingView& view)
{
    // EvaluateAt leaves its result in the animation, where the getters below find it, so the lock
    // is held until the keys have been read.
    const CUlMutexGuard guard(look.mMutex);
    const CUlGradingAnimation& animation = *look.mGrading;
    animation.EvaluateAt(time);
    CStagedKey current(*animation.GetCurrentKey(), time, view, true);
    if (Key* nextKey = animation.GetNextKey()) {
        CStagedKey next(*nextKey, time, view, false);
        program += BuildFade(provider, current, next, animation.GetBlendFactor());
    } else {
        program += Offer(provider, current.Get());
    }
    // The provider takes no reference to a LUT, so the look's LUTs must last as long as the
    // provider uses them.
    for (const CUl3DLUT* lut : look.GetLuts())
        provider.SetLut(lut->GetName(), lut);
}

} // namespace Kestrine
