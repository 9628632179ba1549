// The flavours of DNxHD and DNxHR, by compression ID.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Varnel {

struct CompressionInfo
{
    uint32_t id = 0;
    const char* quality = ""; ///< "LB", "SQ", "HQ", "HQX", "TR" or "444"
    int bitDepth = 8;
    bool isRGB = false;
    /// DNxHD has a fixed raster and frame size; for DNxHR, which takes any raster, these are 0.
    int32_t width = 0;
    int32_t height = 0;
    bool isInterlaced = false;
    uint32_t frameSize = 0;
    uint32_t bytesPer255Macroblocks = 0; ///< for DNxHR
};

std::optional<CompressionInfo> GetCompressionInfoForCompressionID(uint32_t id);

bool GetIsValidCompressionID(uint32_t id);
bool IsRGBFlavor(uint32_t id);
/// More than 8 bits.
bool IsDeepDNxHDFlavor(uint32_t id);

/// The bytes of one frame, with both its fields and without an alpha plane; 0 for an unknown ID.
uint32_t GetCompressedFrameSizeFromCompressionID(uint32_t id, int32_t width, int32_t height);

/// How a frame is coded, as the header that opens it says: as two fields, the one shown first
/// named by the first field's header, or as a whole picture.
enum class DNxHDScan
{
    Progressive,
    UpperFirst,
    LowerFirst,
};

/// Nothing where `frame` does not open with a DNxHD header.
std::optional<DNxHDScan> ReadDNxHDScan(std::span<const uint8_t> frame);

/// Such as "DNxHD HQ 1920x1080i 8-bit" or "DNxHR SQ 8-bit".
std::u16string MakeDisplayString(const CompressionInfo& info);

} // namespace Varnel
