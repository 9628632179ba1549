// The binary cube that packs each entry's three 10-bit values into one word, in either byte order.
#include "engine/look/lut/readers/LutLayouts.h"

#include <fmt/format.h>

#include <algorithm>

namespace Kestrine::LutLayouts {
namespace {

constexpr size_t kHeaderSize = 808;
constexpr size_t kDataOffsetAt = 4;
constexpr size_t kAllOnesAt = 660;
/// The size is 2 to this power, plus 1.
constexpr size_t kSizeExponentAt = 768;
// 2 to the 7th plus 1: at most 129 points a side.
constexpr uint32_t kMaxSizeExponent = 7;
constexpr size_t kWordSize = 4;
constexpr uint32_t kValueBits = 10;
constexpr uint32_t kValueMask = (1 << kValueBits) - 1;

} // namespace

// The signature gives the byte order as well as the layout. Once it matches, every problem is
// Failed, not OtherLayout.
Outcome ReadTenBitCube(CUl3DLUT& lut, std::string_view bytes, const Options& options)
{
    const bool bigEndian = bytes.starts_with("3LUT");
    // The length test also covers the header fields below, as numberAt does not check its range.
    if (bytes.size() <= kHeaderSize || !(bigEndian || bytes.starts_with("TUL3")))
        return Outcome::OtherLayout;
    // The bytes 01 02 give 258 in a big-endian file and 513 in a little-endian one.
    const auto numberAt = [&](size_t at, size_t length) {
        uint32_t number = 0;
        for (size_t i = 0; i < length; ++i)
            number =
                number << 8 | static_cast<uint8_t>(bytes[at + (bigEndian ? i : length - 1 - i)]);
        return number;
    };

    const uint32_t exponent = numberAt(kSizeExponentAt, sizeof(uint16_t));
    // All ones read the same in either byte order, so this tests the layout, not the order.
    if (numberAt(kAllOnesAt, kWordSize) != UINT32_MAX)
        return Refuse(options, fmt::format("the word at byte {} is not all ones", kAllOnesAt));
    // Exponent 8 is reported as size 257. The cap at 63 is for the message only: the field can
    // hold up to 65535, and shifting a 64-bit number by 64 or more is undefined.
    if (exponent > kMaxSizeExponent)
        return Refuse(options, SizeOutOfRange((uint64_t{1} << std::min(exponent, 63u)) + 1, true));
    const uint32_t size = (1u << exponent) + 1;
    const size_t count = CUl3DLUT::CountEntries(size, true);
    const size_t dataOffset = numberAt(kDataOffsetAt, kWordSize);
    // Tested before the table is allocated; it also keeps each read in the loop below inside the
    // file.
    if (dataOffset + count * kWordSize > bytes.size())
        return Refuse(options,
                      fmt::format("a {}-point cube at byte {} runs past the end of the file "
                                  "({} bytes)",
                                  size, dataOffset, bytes.size()));
    if (!lut.Resize(size, true))
        return Outcome::Failed;

    float* table = lut.EditTable();
    for (size_t position = 0; position < count; ++position) {
        const uint32_t word = numberAt(dataOffset + position * kWordSize, kWordSize);
        float* entry = BlueFastestEntry(table, size, position);
        // Red lies above green, and blue is in the lowest ten bits: 0x3FF00000 gives red 1, green
        // 0, blue 0.
        entry[0] = static_cast<float>(word >> 2 * kValueBits) / kTenBitMax;
        entry[1] = static_cast<float>(word >> kValueBits & kValueMask) / kTenBitMax;
        entry[2] = static_cast<float>(word & kValueMask) / kTenBitMax;
        entry[3] = 1.0f;
    }
    // Except for 2 points, the size is odd and so never a power of two. A resampling that fails
    // makes the whole read fail.
    return OutcomeOf(!options.upsample || lut.UpsampleToPowerOfTwo(CUl3DLUT::kMaxSize3D));
}

} // namespace Kestrine::LutLayouts
