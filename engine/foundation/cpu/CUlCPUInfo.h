// The process-wide record of what the processor can do and what the engine may use of it. It is
// changed only while the global settings start, and only read after that.
#pragma once

#include "engine/foundation/cpu/CUlCPUFeature.h"
#include "engine/foundation/text/CUlString.h"

class CUlCPUInfo
{
public:
    explicit CUlCPUInfo(const CUlCPUProbe& probe);

    /// Enable, in set A or B, exactly the detected features that the blank-separated text names.
    void ApplyFeatureOverride(CUlString features);
    void ApplyFeatureOverrideB(CUlString features);

    /// Switches the feature off in both sets, and tells whether the processor has it.
    bool DisableFeature(CUlCPUFeature feature);

    /// The names of the features of set A.
    CUlString GetFeatureText() const;
    /// The same as it was when first asked for, or before the first override.
    const CUlString& GetFeatureTextCached();
    CUlString GetProcessorCountText() const { return CUlString::FromInt(mProcessorCount); }

    CUlCPUFeatureSet mDetected;
    CUlCPUFeatureSet mDetectedB;
    CUlCPUFeatureSet mEnabledA; ///< chooses every kernel but the byte swaps
    CUlCPUFeatureSet mEnabledB; ///< chooses the byte swaps
    int32_t mModel = 0;
    int32_t mFamily = 0;
    int32_t mStepping = 0;
    int32_t mProcessorCount = 1;
    CUlString mBrand;

    // Hints at the processor's generation. They follow what it reports, whatever is enabled.
    bool mSSSE3OrSSE4A = false;
    bool mSSSE3WithoutSSE41 = false;
    bool mXOPAndFMA4OrRDRANDWithoutAVX = false;
    bool mFamily15hModel02Or1x = false;

private:
    void SetHints(const CUlCPUFeatureSet& reported);

    CUlString mFeatureText;
};

CUlCPUInfo& GetCPUInfo();

/// Empty for a value that is no feature.
const CUlString& GetCPUFeatureName(CUlCPUFeature feature);
