#include "engine/foundation/cpu/CUlCPUFeature.h"

#include <cstring>

#include <cpuid.h>

namespace {

enum Register
{
    Eax,
    Ebx,
    Ecx,
    Edx
};

constexpr uint32_t kVendorLeaf = 0;
constexpr uint32_t kBasicLeaf = 1;
constexpr uint32_t kStructuredLeaf = 7;
constexpr uint32_t kExtendedLeaf = 0x80000001;
constexpr uint32_t kFirstBrandLeaf = 0x80000002;
constexpr uint32_t kLastBrandLeaf = 0x80000004;

struct FeatureBit
{
    uint32_t leaf;
    Register where;
    int bit;
};

/// In the order of CUlCPUFeature.
constexpr FeatureBit kFeatureBits[kCPUFeatureCount] = {
    {kBasicLeaf, Edx, 23},     // MMX
    {kExtendedLeaf, Edx, 30},  // 3DNow!+
    {kBasicLeaf, Edx, 25},     // SSE
    {kBasicLeaf, Edx, 26},     // SSE2
    {kBasicLeaf, Ecx, 0},      // SSE3
    {kBasicLeaf, Ecx, 9},      // SSSE3
    {kExtendedLeaf, Ecx, 6},   // SSE4A
    {kBasicLeaf, Ecx, 19},     // SSE4.1
    {kBasicLeaf, Ecx, 20},     // SSE4.2
    {kBasicLeaf, Ecx, 25},     // AES
    {kBasicLeaf, Ecx, 28},     // AVX
    {kStructuredLeaf, Ebx, 5}, // AVX2
    {kBasicLeaf, Ecx, 12},     // FMA
    {kExtendedLeaf, Ecx, 16},  // FMA4
    {kExtendedLeaf, Ecx, 11},  // XOP
    {kBasicLeaf, Ecx, 29},     // F16C
    {kBasicLeaf, Ecx, 23},     // POPCNT
    {kExtendedLeaf, Ecx, 7},   // UAL
    {kExtendedLeaf, Edx, 27},  // RDTSCP
    {kBasicLeaf, Ecx, 30},     // RDRAND
};
constexpr FeatureBit kOsXSave = {kBasicLeaf, Ecx, 27};

using Registers = std::array<uint32_t, 4>;

/// All zero for a leaf that the processor doesn't have.
Registers ReadLeaf(uint32_t leaf)
{
    Registers r{};
    __get_cpuid_count(leaf, 0, &r[Eax], &r[Ebx], &r[Ecx], &r[Edx]);
    return r;
}

bool IsSet(const FeatureBit& feature)
{
    return (ReadLeaf(feature.leaf)[feature.where] >> feature.bit) & 1;
}

bool SystemSavesAvxRegisters()
{
    if (!IsSet(kOsXSave))
        return false;
    constexpr uint32_t kSseAndAvxState = 0b110;
    uint32_t low = 0;
    uint32_t high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & kSseAndAvxState) == kSseAndAvxState;
}

} // namespace

CUlCPUProbe ProbeCPUFeatures()
{
    CUlCPUProbe probe;
    for (size_t i = 0; i < kCPUFeatureCount; ++i)
        probe.features.flags[i] = IsSet(kFeatureBits[i]);
    probe.features[CUlCPUFeature::AVX] &= SystemSavesAvxRegisters();
    probe.signature = ReadLeaf(kBasicLeaf)[Eax];

    const Registers vendor = ReadLeaf(kVendorLeaf);
    const uint32_t vendorWords[] = {vendor[Ebx], vendor[Edx], vendor[Ecx]};
    std::memcpy(probe.vendor.data(), vendorWords, sizeof vendorWords);

    for (uint32_t leaf = kFirstBrandLeaf; leaf <= kLastBrandLeaf; ++leaf) {
        const Registers text = ReadLeaf(leaf);
        std::memcpy(&probe.brand[(leaf - kFirstBrandLeaf) * sizeof text], text.data(), sizeof text);
    }
    return probe;
}
