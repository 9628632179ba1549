/*
 * Holds colour lookup tables, either curves or cubes, and samples them on the CPU. All state sits
 * in one content record, so copies, moves and swaps treat it as a whole. A table may be shared
 * between LUTs; writers get it from EditTable, which first takes a private copy of a shared one
 * and forgets the digest that GetHash caches. SetDomain turns domain and size into the factors
 * with which Sample finds neighbouring entries, so it has to run again whenever the size changes.
 */
#include "engine/look/lut/CUl3DLUT.h"

#include "engine/foundation/hash/CUlCheckSum.h"
#include "engine/foundation/memory/AlignedMalloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kestrine {
namespace {

constexpr float kMinDomainWidth = 0.0001f;

/// Where an input falls on one axis: between entry `index` and the next.
struct AxisPosition
{
    size_t index;
    float fraction;
};

// `position` counts in entries, and `size` must be at least 2. The index never exceeds size - 2,
// so a caller can read the next entry unchecked. With 33 entries, 31.25 gives {31, 0.25} and 32
// gives {31, 1}.
AxisPosition Locate(float position, uint32_t size)
{
    // Negated so that NaN is caught here too; converting it to an integer below would be
    // undefined.
    if (!(position > 0.0f))
        return {0, 0.0f};
    if (position >= static_cast<float>(size - 1))
        return {size - 2, 1.0f};
    const auto index = static_cast<uint32_t>(position);
    return {index, position - static_cast<float>(index)};
}

/// In this form both ends give their entry exactly.
float Mix(float from, float to, float fraction)
{
    return from * (1.0f - fraction) + to * fraction;
}

} // namespace

CUl3DLUT::CUl3DLUT(const CUl3DLUT& other) : mContent(other.mContent)
{
    // The member-wise copy points at the other's memory at first. Unless that is marked shared, it
    // has to be replaced, or writes to one LUT would show in the other.
    if (mContent.table && !mContent.shared && !TakePrivateCopyOfTable())
        Clear();
}

CUl3DLUT::CUl3DLUT(CUl3DLUT&& other) noexcept : mContent(std::exchange(other.mContent, {})) {}

CUl3DLUT& CUl3DLUT::operator=(CUl3DLUT other) noexcept
{
    // `other` was copied or moved before the call, so nothing can fail here, and the old content
    // goes when the parameter does.
    std::swap(mContent, other.mContent);
    return *this;
}

void CUl3DLUT::ShareTable(const CUl3DLUT& other)
{
    mContent = other.mContent;
    mContent.shared = mContent.table != nullptr;
}

std::shared_ptr<float[]> CUl3DLUT::AllocateTable(size_t entryCount)
{
    return AllocateAligned<float>(entryCount * kChannels);
}

bool CUl3DLUT::TakePrivateCopyOfTable()
{
    // Nothing changes until the copy exists. The digest stays valid, as the bytes are the same.
    std::shared_ptr<float[]> copy = AllocateTable(GetEntryCount());
    if (!copy)
        return false;
    std::memcpy(copy.get(), GetTable(), GetTableSize());
    mContent.table = std::move(copy);
    mContent.shared = false;
    return true;
}

bool CUl3DLUT::IsValidSize(uint32_t size, bool is3D)
{
    return size >= kMinSize && size <= (is3D ? kMaxSize3D : kMaxSize1D);
}

uint32_t CUl3DLUT::CountEntries(uint32_t size, bool is3D)
{
    // The largest cube has 256 * 256 * 256 = 16,777,216 entries, or 268,435,456 bytes, so both
    // counts fit 32 bits.
    return is3D ? size * size * size : size;
}

bool CUl3DLUT::Resize(uint32_t size, bool is3D)
{
    if (!IsValidSize(size, is3D))
        return false;
    if (size == GetSize() && is3D == Is3D())
        return true;
    // Letting go of the old table first avoids holding two at once, but a failed allocation then
    // leaves the LUT empty.
    Clear();
    mContent.table = AllocateTable(CountEntries(size, is3D));
    if (!mContent.table)
        return false;
    // The size must be set before SetDomain, which derives its scales from it.
    mContent.size = size;
    mContent.is3D = is3D;
    SetDomain(0.0f, 1.0f);
    return true;
}

float* CUl3DLUT::EditTable()
{
    if (mContent.shared && !TakePrivateCopyOfTable())
        return nullptr;
    // The caller is about to write. A pointer kept across a GetHash call must be fetched again
    // before further writes, or the cached digest goes stale.
    mContent.digest.reset();
    return mContent.table.get();
}

bool CUl3DLUT::SetEntries(const void* rgbTriples)
{
    constexpr size_t kTripleSize = 3 * sizeof(float);
    float* entry = EditTable();
    if (!entry)
        return false;
    const auto* triple = static_cast<const std::byte*>(rgbTriples);
    for (uint32_t left = GetEntryCount(); left > 0; --left, entry += kChannels) {
        std::memcpy(entry, triple, kTripleSize);
        entry[3] = 1.0f;
        triple += kTripleSize;
    }
    return true;
}

void CUl3DLUT::SetSubLut(CUl3DLUT subLut)
{
    mContent.subLut = std::make_shared<const CUl3DLUT>(std::move(subLut));
    // The digest covers the sub-LUT's table as well.
    mContent.digest.reset();
}

void CUl3DLUT::SetName(const CUlString& name)
{
    mContent.name = name;
    if (mContent.shared)
        TakePrivateCopyOfTable(); // without memory it just goes on sharing
}

const CUl3DLUT::Digest& CUl3DLUT::GetHash() const
{
    if (mContent.digest)
        return *mContent.digest;
    // emplace() zero-fills the array, which is what a LUT without a table keeps.
    Digest& digest = mContent.digest.emplace();
    if (GetTable()) {
        CUlMD5CheckSum sum;
        sum.Update(GetTable(), GetTableSize());
        if (const CUl3DLUT* subLut = GetSubLut(); subLut && subLut->GetTable())
            sum.Update(subLut->GetTable(), subLut->GetTableSize());
        std::copy_n(sum.GetDigest(), digest.size(), digest.begin());
    }
    return digest;
}

CUlString CUl3DLUT::GetHashText() const
{
    CUlString text;
    text.EncodeBinaryText(GetHash().data(), sizeof(Digest), true);
    return text;
}

void CUl3DLUT::SetDomain(const Rgba& min, const Rgba& max)
{
    mContent.domainMin = min;
    mContent.domainMax = max;
    // At least 1, so that a LUT without a table divides by no zero.
    const auto size = static_cast<float>(std::max(GetSize(), 1u));
    // With 33 entries and the domain 0..1, the index scale is 32, the texture scale 32/33 and the
    // offset 0.5/33, so input 1 lands on 32.5/33, the last texel's centre. A reversed domain keeps
    // its negative width; one that is too narrow gets the minimum.
    for (size_t c = 0; c < kChannels; ++c) {
        const float width =
            std::abs(max[c] - min[c]) > kMinDomainWidth ? max[c] - min[c] : kMinDomainWidth;
        mContent.indexScale[c] = (size - 1.0f) / width;
        mContent.textureScale[c] = (1.0f - 1.0f / size) / width;
        mContent.textureOffset[c] = 0.5f / size - mContent.textureScale[c] * min[c];
    }
}

void CUl3DLUT::Sample(float* rgb) const
{
    const float* table = GetTable();
    if (!table)
        return;
    // All three positions are taken before `rgb` is overwritten, since each output of a cube
    // depends on all three inputs.
    std::array<AxisPosition, 3> at;
    for (size_t c = 0; c < at.size(); ++c)
        at[c] = Locate((rgb[c] - mContent.domainMin[c]) * mContent.indexScale[c], GetSize());

    if (!Is3D()) {
        for (size_t c = 0; c < at.size(); ++c) {
            const float* below = table + at[c].index * kChannels + c;
            rgb[c] = Mix(below[0], below[kChannels], at[c].fraction);
        }
        return;
    }

    const AxisPosition red = at[0], green = at[1], blue = at[2];
    const size_t greenStride = size_t{kChannels} * GetSize();
    const size_t blueStride = greenStride * GetSize();
    const auto alongBlue = [&](const float* p) { return Mix(p[0], p[blueStride], blue.fraction); };
    const auto alongRed = [&](const float* p) {
        return Mix(alongBlue(p), alongBlue(p + kChannels), red.fraction);
    };
    // The lowest of the eight entries around the input. For size 33 the strides are 4, 132 and
    // 4356 floats, so the indices 1, 2, 3 give 4 + 264 + 13068 = 13336.
    const float* corner =
        table + red.index * kChannels + green.index * greenStride + blue.index * blueStride;
    for (size_t c = 0; c < at.size(); ++c)
        rgb[c] = Mix(alongRed(corner + c), alongRed(corner + c + greenStride), green.fraction);
}

void CUl3DLUT::SampleChain(float* rgb) const
{
    // The recursion reaches the innermost sub-LUT first; each result is the input of the LUT
    // around it.
    if (const CUl3DLUT* subLut = GetSubLut())
        subLut->SampleChain(rgb);
    Sample(rgb);
}

} // namespace Kestrine
