// The instruction-set extensions that the engine knows, and the probe that detects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class CUlCPUFeature
{
    MMX,
    AMD3DNowPlus,
    SSE,
    SSE2,
    SSE3,
    SSSE3,
    SSE4A,
    SSE41,
    SSE42,
    AES,
    AVX,
    AVX2,
    FMA,
    FMA4,
    XOP,
    F16C,
    POPCNT,
    UAL, ///< misaligned SSE access
    RDTSCP,
    RDRAND
};

inline constexpr size_t kCPUFeatureCount = 20;

/// One flag for each feature.
struct CUlCPUFeatureSet
{
    bool& operator[](CUlCPUFeature feature) { return flags[static_cast<size_t>(feature)]; }
    bool operator[](CUlCPUFeature feature) const { return flags[static_cast<size_t>(feature)]; }
    bool operator==(const CUlCPUFeatureSet&) const = default;

    std::array<bool, kCPUFeatureCount> flags{};
};

/// What the processor reports. The texts are padded with NUL, and not terminated when full.
struct CUlCPUProbe
{
    CUlCPUFeatureSet features; ///< AVX only where the system also saves its registers
    uint32_t signature = 0;
    std::array<char, 48> brand{};
    std::array<char, 12> vendor{};
};

CUlCPUProbe ProbeCPUFeatures();
