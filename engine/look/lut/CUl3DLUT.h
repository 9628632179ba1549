// The engine's lookup table: a cube that maps RGB to RGB, or three curves (a 1D table), with the
// input domain that it covers and an optional shaper that is applied before it.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace Kestrine {

/// Which tables a caller can use.
enum class ELutKind
{
    Any,
    Only1D,
    Only3D
};

/// Entries are four floats, RGBA; in a cube red varies fastest, then green, then blue.
/// One thread at a time uses a LUT, but LUTs that share a table may live on different threads.
class CUl3DLUT
{
public:
    using Rgba = std::array<float, 4>;
    using Digest = std::array<uint8_t, 16>;

    static constexpr uint32_t kChannels = 4;
    /// Sampling needs two entries to interpolate between.
    static constexpr uint32_t kMinSize = 2;
    static constexpr uint32_t kMaxSize3D = 256;
    static constexpr uint32_t kMaxSize1D = 65536;
    static constexpr uint64_t kMaxFileSize = 200 * 1024 * 1024;

    CUl3DLUT() = default;
    /// A shared table is shared further; any other is copied. Without memory the copy is empty.
    CUl3DLUT(const CUl3DLUT& other);
    CUl3DLUT(CUl3DLUT&& other) noexcept;
    CUl3DLUT& operator=(CUl3DLUT other) noexcept;
    virtual ~CUl3DLUT() = default;

    /// Back to the default-constructed state. The sub-LUT goes with its table.
    void Clear() { mContent = {}; }
    /// Becomes like `other` without copying its table, which then lives as long as either needs it.
    void ShareTable(const CUl3DLUT& other);

    // Shape and content

    static bool IsValidSize(uint32_t size, bool is3D);
    static uint32_t CountEntries(uint32_t size, bool is3D);
    /// 0 counts as one.
    static bool IsPowerOfTwo(uint32_t value) { return (value & (value - 1)) == 0; }

    /// With the present shape nothing changes. Any other clears the LUT and leaves it with
    /// uninitialised entries and the domain 0..1.
    bool Resize(uint32_t size, bool is3D);
    /// Interpolates a table of another size with cubic curves. A failure changes nothing.
    bool Resample(uint32_t newSize);
    /// Resamples to the next power of two, or to `limit` if that is less.
    bool UpsampleToPowerOfTwo(uint32_t limit);

    bool Is3D() const { return mContent.is3D; }
    /// Entries per axis; 0 without a table.
    uint32_t GetSize() const { return mContent.size; }
    uint32_t GetEntryCount() const { return CountEntries(GetSize(), Is3D()); }
    /// In bytes.
    uint32_t GetTableSize() const { return GetEntryCount() * sizeof(Rgba); }
    /// Aligned for vector loads.
    const float* GetTable() const { return mContent.table.get(); }
    /// The table for writing: no longer shared, and its digest forgotten. Null without memory.
    float* EditTable();
    /// Sets every entry, with alpha 1, from GetEntryCount() RGB triples of floats, however aligned.
    bool SetEntries(const void* rgbTriples);
    bool IsShared() const { return mContent.shared; }

    /// Null if there is none.
    const CUl3DLUT* GetSubLut() const { return mContent.subLut.get(); }
    void SetSubLut(CUl3DLUT subLut);

    /// The path that it was loaded from, or a display name.
    const CUlString& GetName() const { return mContent.name; }
    /// A renamed LUT no longer shares its table.
    void SetName(const CUlString& name);

    /// The digest of the table and the sub-LUT's table, computed on first use; zero without a
    /// table.
    const Digest& GetHash() const;
    /// 32 upper-case hexadecimal digits.
    CUlString GetHashText() const;

    // Domain: the inputs that map to the first and the last entry

    void SetDomain(const Rgba& min, const Rgba& max);
    void SetDomain(float min, float max) { SetDomain({min, min, min, min}, {max, max, max, max}); }
    const Rgba& GetDomainMin() const { return mContent.domainMin; }
    const Rgba& GetDomainMax() const { return mContent.domainMax; }
    /// input * scale + offset is the texture coordinate, from the first texel's centre to the
    /// last's.
    const Rgba& GetTextureScale() const { return mContent.textureScale; }
    const Rgba& GetTextureOffset() const { return mContent.textureOffset; }

    // Sampling three floats in place. Inputs outside the domain get its edge, NaN the first entry.

    void Sample(float* rgb) const;
    /// Through the sub-LUTs first.
    void SampleChain(float* rgb) const;

    /// `name` is a path, or a name that the LUT folders resolve. For the other arguments see
    /// ParseLutFile. A file that can't be read changes nothing; one that doesn't parse clears.
    bool LoadFromFile(const CUlString& name, bool upsample = false, ELutKind kind = ELutKind::Any,
                      bool allowTransformation = true);

    // The texture bound to an OpenGL target of the current context (CUl3DLUTTexture.cpp)

    bool UploadTexture(uint32_t target) const;
    /// Replaces the texels of a texture that was uploaded with the same shape.
    void UpdateTexture(uint32_t target) const;

private:
    friend class LutCache;

    struct Content
    {
        bool is3D = false;
        uint32_t size = 0;
        std::shared_ptr<float[]> table;
        /// Others read the table too, so it must not be written.
        bool shared = false;
        std::shared_ptr<const CUl3DLUT> subLut;
        mutable std::optional<Digest> digest;
        CUlString name;
        Rgba domainMin{0, 0, 0, 0};
        Rgba domainMax{1, 1, 1, 1};
        Rgba indexScale{};
        Rgba textureScale{};
        Rgba textureOffset{};
    };

    static std::shared_ptr<float[]> AllocateTable(size_t entryCount);
    bool TakePrivateCopyOfTable();

    Content mContent;
};

} // namespace Kestrine
