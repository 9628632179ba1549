// The builders of all recipes. Each picks its kernel from the instruction sets enabled at the time,
// and gives an empty recipe for a case that no kernel serves. They stand beside their kernels, in
// kernels/*Recipes.cpp.
#pragma once

#include "engine/framebuffer/fast/recipes/COpRecipe.h"

// Sample types.

/// Empty for equal types. `channelScale` is null or four factors, one for each lane, that apply
/// from integers to float.
FastRecipe BuildConvertDataType(CUlFastDataType from, CUlFastDataType to,
                                const float* channelScale = nullptr);
/// The table of 65536 entries must outlive the recipe.
FastRecipe BuildLookup16(const uint16_t* table);

// Scaling. Halves have only the nearest filter.

inline constexpr uint16_t kBlendHalf = 0x7FFF;
inline constexpr uint16_t kBlendThreeQuarters = 0xBFFF;

/// Element k comes from min(start + k * step, maxPosition), in 1/4096 of a source element. Planar
/// floats have no linear filter.
FastRecipe BuildHorizontalResample(CUlFastDataType type, bool planar, FastFilter filter,
                                   uint32_t start, uint32_t step, uint32_t maxPosition);
/// From two rows; `weight` is the share of the second, out of 65535.
FastRecipe BuildRowBlend(CUlFastDataType type, uint16_t weight);
FastRecipe BuildHorizontalHalveDouble(CUlFastDataType type, bool planar, bool doubling,
                                      uint32_t sourceWidth);
/// From two rows: their mean, halved.
FastRecipe BuildHalveTwoRows(CUlFastDataType type, bool planar);

// Moving samples.

/// To four rows, or to three without the last lane.
FastRecipe BuildSplitPlanes(CUlFastDataType type, bool threePlanes);
/// From four rows; a constant fourth is a single vector.
FastRecipe BuildInterleavePlanes(CUlFastDataType type, bool constantFourth);
FastRecipe BuildExtractChannel(CUlFastDataType type, uint32_t lane);
/// `relation` comes from `GetReorderPixelFormat`. Empty for the identity.
FastRecipe BuildChannelReorder(CUlFastPixelFormat relation, CUlFastDataType type);
FastRecipe BuildByteSwap(FastSwapKind kind);
/// Copies `tailBytes` more than its count.
FastRecipe BuildRowCopy(uint32_t tailBytes = 0);
/// To two rows.
FastRecipe BuildRowDuplicate();
/// Exchanges its two rows, or else mirrors the `width` elements of its destination in place.
FastRecipe BuildMirror(CUlFastDataType type, bool planar, bool exchangeRows, uint32_t width);

// External formats. `type` is that of the samples at that step, and decides what opaque alpha is.

FastRecipe BuildImportUnpack(FastImportCode code);
FastRecipe BuildImportReorder(FastImportCode code, CUlFastDataType type);
/// From 4:2:2 pairs to pixels; the odd ones get no chroma.
FastRecipe BuildImportTwoChannel(FastImportCode code, CUlFastDataType type);
/// Gives lanes 1 and 2 the mean of their neighbours: in the odd pixels of a row of floats or 16-bit
/// integers, or from the float rows above and below into a third.
FastRecipe BuildInterpolateAlternate(CUlFastDataType type, bool horizontal, uint32_t width);
FastRecipe BuildPackPixels(FastExportCode code, CUlFastDataType type);

// Colours and values.

/// For floats. The orders matter to interleaved pixels, `lastTwoRowsOnly` to planes.
FastRecipe BuildColourMatrix(const CUlMatrix3x4& matrix, CUlFastPixelFormat sourceFormat,
                             CUlFastPixelFormat destinationFormat, bool planar,
                             bool lastTwoRowsOnly = false);
/// To HLS or HS from planes of float RGB, or to float RGBA from 8-bit YCCK pixels.
FastRecipe BuildPlaneConvert(CUlFastChannelLayout layout);
/// Halves need F16C.
FastRecipe BuildClamp(CUlFastDataType type, CUlFastPixelFormat format,
                      const std::array<CUlFastFrameBuffer::SRange, 4>& ranges);
/// `mask` has all bits set in the samples to invert. Halves get the recipe for floats.
FastRecipe BuildInvert(CUlFastDataType type, const FastPattern& mask);
/// (source & keep) | set.
FastRecipe BuildMaskedSet(const FastPattern& keep, const FastPattern& set);
/// Writes the pattern and reads nothing.
FastRecipe BuildMaskedSet(const FastPattern& pattern);
FastRecipe BuildPower(CUlFastPixelFormat format, const std::array<float, 4>& exponents);
/// Folds `width` pixels of floats, or with F16C of halves, into a statistics block.
FastRecipe BuildMinMax(CUlFastDataType type, uint32_t width);

// Bayer mosaics.

/// From the two rows of a cell row to three planes of half the width; for 8-bit samples and those
/// of 9 to 15 bits in 16.
FastRecipe BuildBayerSplit(CUlFastDataType type);
/// From two rows: the even lanes of the first and the odd ones of the second. Lanes are samples.
FastRecipe BuildInterleaveLanes(CUlFastDataType type);
