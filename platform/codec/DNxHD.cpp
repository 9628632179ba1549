/*
 * Describes the DNxHD and DNxHR flavours from one table, which the lookups by compression ID
 * search. A row with a fixed raster carries its frame size, while a row without one carries a rate
 * from which the size is worked out for the raster asked for. The scan reader stands apart from
 * the table and judges a frame by its first bytes.
 */
#include "platform/codec/DNxHD.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <fmt/format.h>

namespace Varnel {
namespace {

constexpr bool kYuv = false;
constexpr bool kRgb = true;
constexpr bool kProgressive = false;
constexpr bool kInterlaced = true;

// The rows that name their fields leave width, height and frameSize at 0, which the size and name
// functions rely on to tell DNxHR from DNxHD.
constexpr CompressionInfo kFlavors[] = {
    {1235, "HQX", 10, kYuv, 1920, 1080, kProgressive, 917504},
    {1237, "SQ", 8, kYuv, 1920, 1080, kProgressive, 606208},
    {1238, "HQ", 8, kYuv, 1920, 1080, kProgressive, 917504},
    {1241, "HQX", 10, kYuv, 1920, 1080, kInterlaced, 917504},
    {1242, "SQ", 8, kYuv, 1920, 1080, kInterlaced, 606208},
    {1243, "HQ", 8, kYuv, 1920, 1080, kInterlaced, 917504},
    {1244, "TR", 8, kYuv, 1440, 1080, kInterlaced, 606208},
    {1250, "HQX", 10, kYuv, 1280, 720, kProgressive, 458752},
    {1251, "HQ", 8, kYuv, 1280, 720, kProgressive, 458752},
    {1252, "SQ", 8, kYuv, 1280, 720, kProgressive, 303104},
    {1253, "LB", 8, kYuv, 1920, 1080, kProgressive, 188416},
    {1256, "444", 10, kRgb, 1920, 1080, kProgressive, 1835008},
    {1258, "TR", 8, kYuv, 960, 720, kProgressive, 212992},
    {1259, "TR", 8, kYuv, 1440, 1080, kProgressive, 417792},
    {1260, "TR", 8, kYuv, 1440, 1080, kInterlaced, 835584},
    {.id = 1270, .quality = "444", .bitDepth = 10, .isRGB = true, .bytesPer255Macroblocks = 57344},
    {.id = 1271, .quality = "HQX", .bitDepth = 10, .bytesPer255Macroblocks = 28672},
    {.id = 1272, .quality = "HQ", .bytesPer255Macroblocks = 28672},
    {.id = 1273, .quality = "SQ", .bytesPer255Macroblocks = 18944},
    {.id = 1274, .quality = "LB", .bytesPer255Macroblocks = 5888},
};

constexpr uint64_t kFrameSizeUnit = 4096;
constexpr uint64_t kSmallestFrame = 8192;

uint64_t Macroblocks(int32_t pixels)
{
    // Partial macroblocks count as whole ones, so 1080 lines make 68. Negative sizes become 0 and
    // the upper clamp gives at most 4096, which keeps the frame size within 32 bits.
    return (std::clamp<uint64_t>(std::max(pixels, 0), 0, UINT16_MAX) + 15) / 16;
}

} // namespace

std::optional<CompressionInfo> GetCompressionInfoForCompressionID(uint32_t id)
{
    const auto* found = std::ranges::find(kFlavors, id, &CompressionInfo::id);
    return found == std::end(kFlavors) ? std::nullopt : std::optional(*found);
}

bool GetIsValidCompressionID(uint32_t id)
{
    return GetCompressionInfoForCompressionID(id).has_value();
}

bool IsRGBFlavor(uint32_t id)
{
    return GetCompressionInfoForCompressionID(id).value_or(CompressionInfo()).isRGB;
}

bool IsDeepDNxHDFlavor(uint32_t id)
{
    // An unknown ID falls back to the default of 8 bits and so is not deep.
    return GetCompressionInfoForCompressionID(id).value_or(CompressionInfo()).bitDepth > 8;
}

uint32_t GetCompressedFrameSizeFromCompressionID(uint32_t id, int32_t width, int32_t height)
{
    const CompressionInfo info = GetCompressionInfoForCompressionID(id).value_or(CompressionInfo());
    // Fixed flavours ignore the given width and height. An unknown ID also leaves here, with 0.
    if (info.bytesPer255Macroblocks == 0)
        return info.frameSize;
    const uint64_t bytes =
        Macroblocks(width) * Macroblocks(height) * info.bytesPer255Macroblocks / 255;
    // To the nearest unit, halves upwards: ID 1273 at 3840x2160 has 32400 macroblocks and 2407002
    // bytes, which become 588 units or 2408448.
    const uint64_t rounded = (bytes + kFrameSizeUnit / 2) / kFrameSizeUnit * kFrameSizeUnit;
    return static_cast<uint32_t>(std::max(rounded, kSmallestFrame));
}

std::u16string MakeDisplayString(const CompressionInfo& info)
{
    return vodurav::utility::UTF8to16(
        info.width == 0 ? fmt::format("DNxHR {} {}-bit", info.quality, info.bitDepth)
                        : fmt::format("DNxHD {} {}x{}{} {}-bit", info.quality, info.width,
                                      info.height, info.isInterlaced ? 'i' : 'p', info.bitDepth));
}

std::optional<DNxHDScan> ReadDNxHDScan(std::span<const uint8_t> frame)
{
    // A header begins 00 00 02 80 and its version, 1 to 3; the byte after holds the flags.
    constexpr uint8_t kPrefix[] = {0x00, 0x00, 0x02, 0x80};
    constexpr size_t kVersionAt = 4, kFlagsAt = 5;
    // These are bit masks; this kInterlaced hides the bool of that name used by the table.
    constexpr uint8_t kInterlaced = 0x02, kSecondField = 0x01;
    // The length is tested first, since the later tests and the flags read up to the sixth byte.
    if (frame.size() <= kFlagsAt ||
        !std::equal(std::begin(kPrefix), std::end(kPrefix), frame.begin()) ||
        frame[kVersionAt] < 1 || frame[kVersionAt] > 3) {
        return std::nullopt;
    }
    const uint8_t flags = frame[kFlagsAt];
    // Without this bit the field bit is not looked at.
    if ((flags & kInterlaced) == 0) {
        return DNxHDScan::Progressive;
    }
    // The first field's header says whether it holds the lower lines, which are then shown first.
    return (flags & kSecondField) != 0 ? DNxHDScan::LowerFirst : DNxHDScan::UpperFirst;
}

} // namespace Varnel
