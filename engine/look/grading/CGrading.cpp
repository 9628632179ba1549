/*
 * Makes new and copied looks and answers three questions that a renderer asks about a time. The
 * questions share AnyKeyAt, which runs a test on keys while it holds the look's mutex. Evaluation
 * leaves the current and next key in the animation, so evaluating and reading them must stay under
 * one lock.
 */
#include "engine/look/grading/CGrading.h"

#include "engine/look/grading/model/Bypass.h"

namespace Kestrine {

CGrading::CGrading()
{
    mGuid.GenerateGuid();
}

// The delegated constructor gives the copy its own GUID. Cached texts and the parameter map are
// not taken over and start empty.
CGrading::CGrading(const CGrading& other) : CGrading()
{
    const CUlMutexGuard guard(other.mMutex);
    mVersion = other.mVersion;
    mIsHdr = other.mIsHdr;
    if (other.mGrading)
        mGrading = MakeSharedRef<CUlGradingAnimation>(*other.mGrading);
    if (other.mProperties)
        mProperties = std::make_unique<CUlPropertyList>(*other.mProperties);
    for (const CUl3DLUT* lut : other.mLuts)
        mLuts.AddTail(std::make_unique<CUl3DLUT>(*lut).release());
}

std::unique_ptr<CGrading> CGrading::Create(uint32_t version, CUlGradingParamStorage::Ref key)
{
    auto look = std::make_unique<CGrading>();
    look->mVersion = version;
    look->mGrading = MakeSharedRef<CUlGradingAnimation>(std::move(key));
    look->mProperties = std::make_unique<CUlPropertyList>();
    return look;
}

/// Whether the test holds for a key that takes part in the picture at that time.
template <class Test>
bool CGrading::AnyKeyAt(double time, Test test) const
{
    const CUlMutexGuard guard(mMutex);
    if (time == kEveryKey)
        return std::ranges::any_of(mGrading->GetKeys(),
                                   [&](const auto& key) { return test(*key); });
    mGrading->EvaluateAt(time);
    const CUlGradingParamStorage* next = mGrading->GetNextKey();
    // The next key counts too, if there is one, so a layer that only it has is noticed before the
    // animation reaches it.
    return test(*mGrading->GetCurrentKey()) || (next && test(*next));
}

bool CGrading::IsBypassedAt(double time) const
{
    // One key with a working layer is enough to make this false.
    return !AnyKeyAt(time, [](const auto& key) { return !AreAllLayersBypassed(key, true); });
}

bool CGrading::HasVectorMaskAt(double time) const
{
    return AnyKeyAt(time, [](const auto& key) { return key.HasVectorMask(); });
}

bool CGrading::HasNoNeighbourhoodLayerAt(double time) const
{
    return !AnyKeyAt(time, [](const auto& key) { return !HasNoNeighbourhoodLayer(key); });
}

} // namespace Kestrine
