// The layouts of pixel rows outside the engine that a fast frame buffer imports and exports.
#pragma once

#include "engine/framebuffer/fast/FastFormats.h"

/// "Pairs" are 4:2:2 groups of four samples, Y Cb Y Cr in the identity order. "Words" are 32-bit
/// words of three 10-bit samples, the first in bits 22-31 unless the name says otherwise. "Low"
/// and "High" rows carry a second picture: only that half of every eight samples is taken.
enum class FastImportCode : int32_t
{
    Native, ///< The pixels of the interleaved buffer itself.
    Plane,
    ThreeSamples,
    FourSamples,
    Pairs,
    YCCK,
    Chroma422, ///< One 8-bit chroma plane of half the width...
    Chroma420, ///< ...and half the height, without padding between its rows.
    Raw16FromOne,
    Raw12Fields, ///< Nine samples in the twelve 9-bit fields of 16 bytes.
    Raw12LE,
    Raw12BE,
    Raw14BE,
    Raw10LE,
    Raw10BE,
    Raw10Low,
    Raw10LowHigh, ///< Low in even rows, high in odd ones.
    Raw10HighLow,
    Raw10High,
    RGBA10Mixed, ///< The samples of two neighbouring pixels are mixed up.
    RGB10Mixed,
    YCbCrA10Mixed,
    YCbCr10Mixed,
    Pairs10Low,
    Pairs10LowHigh,
    Pairs10High,
    Pairs10BE,
    PairsWordsFromBit0, ///< v210, with the order GRAB.
    PairsWords,
    PairsAlphaWords, ///< Cb Y A, then Cr Y A.
    YCbCrWords,
    RGBWords, ///< R10k, with the byte swap.
    RGBAWords,
    RGBAWordsFromBit0,
    RawWordsFromBit0,
    RawWords,
    RawWordsFromBit2,
    Raw12BECompanded,
    Raw16Companded,
};

enum class FastExportCode : int32_t
{
    Native,
    ThreeSamples,
    AllSamples,
    RGBWords,    ///< One word of three 10-bit samples to a pixel.
    SampleWords, ///< All samples, three to a word.
};

/// The unit whose bytes are reversed.
enum class FastSwapKind : uint32_t
{
    Automatic,
    Bits16 = 2,
    Bits32 = 4,
    Bits64 = 5,
};

/// `given`, unless that is Automatic; it stays so for single bytes, which need no swap.
FastSwapKind ChooseSwapKind(FastSwapKind given, CUlFastDataType type, bool inWords);

/// How integer samples are scaled on their way to float.
enum class FastRangeMode : uint32_t
{
    None,
    ByChannel,
    ByCellSite, ///< The first two factors alternate in even rows, the last two in odd rows.
};

/// What an import code stands for.
struct SImportFormat
{
    /// The first step: from the stored bits to 16-bit samples.
    enum class Unpacking : uint8_t
    {
        None,
        SubtractOne,
        Fields12,
        Packed12LE,
        Packed12BE,
        Packed14BE,
        Packed10LE,
        Packed10BE,
        WordDescending,
        WordAscending,
        WordLow,
        WordToPixel,
        Decompand,
    };

    /// The second step.
    enum class Regrouping : uint8_t
    {
        None,
        AddAlpha,
        Spread,
        LowHalves,
        HighHalves,
        Unmix,
        UnmixOpaque,
        Decompand,
    };

    /// The buffer that it goes into.
    enum class Target : uint8_t
    {
        Interleaved, ///< Of `layout`, unless that is None.
        Plane,
        ChromaPlane, ///< Of the family `layout`.
        FewPlanes,   ///< Of a layout from RawAlpha on.
    };

    /// The bytes of a source row whose samples are of this type.
    uint32_t GetRowBytes(uint32_t width, CUlFastDataType sampleType) const;

    /// `pixels` pixels take `size` bytes, or samples where `type` is None.
    uint32_t size, pixels;
    uint32_t granule; ///< A row's bytes are a multiple of this.
    CUlFastDataType type;
    Target target;
    CUlFastChannelLayout layout;
    Unpacking unpacking;
    Regrouping regrouping;
    std::optional<FastImportCode> oddRows; ///< Where they differ from the even ones.
};

/// Null for an unknown code.
const SImportFormat* FindImportFormat(FastImportCode code);
