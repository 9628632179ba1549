/*
 * Decides from codec, pixel format and frame size whether a reduced size can be offered. ProRes
 * and avc1 pictures that meet the basic size and depth conditions take one path, CineForm the
 * other, and whatever fits neither is refused.
 */
#include "Src/frontend/DraftSize.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/native/CodecFamilies.h"
#include "platform/core/Trace.h"

#include <algorithm>

using zelmediatypes::PixelFormat;

namespace {

vodurav::debug::TraceSite gTrace("CodecCanDoDraftSize", 6);

bool FollowsProResRule(FourCC codec, PixelFormat format, int32_t width, int32_t height)
{
    return (IsProResCodec(codec) || IsOneOf(codec, "avc1")) && width >= 640 && height >= 480 &&
           width % 2 == 0 && height % 4 == 0 &&
           format.GetDepth() == zelmediatypes::SampleDepth::UInt8;
}

bool ProResCanDoDraftSize(FourCC codec, PixelFormat format, int32_t width, int32_t height,
                          int32_t sizeIndex)
{
    constexpr int32_t kSmallestSizeIndex = 3;
    // With direct decoding off, the checks below do not apply and any size index is accepted.
    if (!DebugFlags::kEnableDirectProResDecode.IsOn()) {
        return true;
    }
    // The full size, index 0, skips the alpha check.
    if (sizeIndex > 0 && IsProRes4444Codec(codec) && format.HasAlpha()) {
        if (!DebugFlags::kDownsampleAll4444.IsOn()) {
            gTrace.Write("rejected in-process ProRes draft size due to Alpha type - non-opaque "
                         "alpha types not supported.");
            return false;
        }
        gTrace.Write("NOTE: Allowing downsampling of 4444 type {}", codec);
    }
    // 1920x1080 passes for indexes up to 3, as 1920 is 16 * 120 and 1080 is 8 * 135.
    if (sizeIndex <= kSmallestSizeIndex && width % 16 == 0 && height % 8 == 0) {
        return true;
    }
    gTrace.Write(
        "rejected in-process ProRes draft size due to frame size at index {} width {} height {}",
        sizeIndex, width, height);
    return false;
}

bool CineFormCanDoDraftSize(int32_t width, int32_t height, int32_t sizeIndex)
{
    constexpr int32_t kSmallestSizeIndex = 2;
    if (sizeIndex > kSmallestSizeIndex) {
        return false;
    }
    // Whoever asks about the full size wants to know whether a first draft size follows it.
    const int32_t divisor = 2 * std::max(sizeIndex, 1);
    // At 1920x1080, index 1 divides by 2 and gives 960x540, which passes; index 2 divides by 4 and
    // gives 480x270, which fails because 270 is not a multiple of 4.
    return width / divisor % 2 == 0 && height / divisor % 4 == 0;
}

} // namespace

bool CodecCanDoDraftSize(FourCC codec, PixelFormat format, int32_t width, int32_t height,
                         int32_t sizeIndex)
{
    if (FollowsProResRule(codec, format, width, height)) {
        return ProResCanDoDraftSize(codec, format, width, height, sizeIndex);
    }
    return IsCineFormCodec(codec) && CineFormCanDoDraftSize(width, height, sizeIndex);
}
