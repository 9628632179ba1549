// The file header and the info header that a Windows bitmap starts with.
#pragma once

#include <cstdint>

struct [[gnu::packed]] SBitmapHeader
{
    static constexpr uint16_t kSignature = 'B' | 'M' << 8;
    static constexpr uint32_t kInfoSize = 40;

    enum Compression : uint32_t
    {
        kNone,
        kRunLength8,
        kRunLength4,
        kBitFields,
    };

    /// Rows are padded to four bytes.
    uint64_t GetRowSize() const { return (uint64_t{bitsPerPixel} * uint32_t(width) + 31) / 32 * 4; }

    uint16_t signature = kSignature;
    uint32_t fileSize = 0;
    uint32_t reserved = 0;
    uint32_t dataOffset = 0;
    uint32_t infoSize = kInfoSize;
    int32_t width = 0;
    int32_t height = 0; ///< Negative when the top row comes first.
    uint16_t planes = 1;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = kNone;
    uint32_t imageSize = 0;
    int32_t resolution[2]{};
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

static_assert(sizeof(SBitmapHeader) == 54);
