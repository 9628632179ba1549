// Turns a look at a time into the grading steps of a compositing program.
#pragma once

#include "engine/look/grading/CGrading.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"

namespace Kestrine {

/// How an editor wants a look shown while it is being worked on. Layers are counted from 1,
/// starting after the host colour group.
struct SEditingView
{
    /// One key is rendered in place of another.
    const CUlGradingParamStorage* replacedKey = nullptr;
    const CUlGradingParamStorage* replacementKey = nullptr;

    /// One layer of this key greys out what it does not select.
    const CUlGradingParamStorage* greyKey = nullptr;
    int32_t greyLayer = 0;
    uint32_t greyOut = 0;
    double neutralGrey = 0;

    /// The only layer of the current key to be shown, or the last.
    uint32_t soloLayer = kNoIndex;
    bool soloIncludesEarlier = false;

    /// If this points at a key that gets copied, it is set to the copy, which the provider keeps.
    CUlGradingParamStorage** followedKey = nullptr;
};

/// Appends the steps, each after a "|", and registers the keys that they name and the look's LUTs.
/// The look's keys are never changed. The look must outlive the provider.
void BuildFadeShaderChain(CUlString& program, CUlSimpleCompDataProvider& provider,
                          const CGrading& look, double time, const SEditingView& view = {});

} // namespace Kestrine
