// The debayer of a UHD mosaic at each quality, on one thread, beside libswscale's Bayer
// conversion of the same 8-bit mosaic to RGB.
#include "bench/support/Compare.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"

#include <random>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Fast = CUlFastFrameBuffer;

constexpr uint32_t kWidth = 3840, kHeight = 2160;

/// An RGGB mosaic of 8-bit noise.
const Fast& Mosaic()
{
    static const Fast mosaic = [] {
        Fast frame(kWidth, kHeight, true, CUlFastDataType::UInt8, CUlFastChannelLayout::Raw,
                   CUlFastPixelFormat::R);
        frame.AllocateBuffers();
        frame.SetBayerPattern(BayerPattern::RGGB);
        std::mt19937 random(5);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                frame.GetRow(0, y)[x] = uint8_t(random());
        return frame;
    }();
    return mosaic;
}

/// Converts the mosaic to RGB at its own size; libswscale demosaics bilinearly whatever the flags.
std::function<void()> SwscaleBayer()
{
    struct SConversion
    {
        SwsContext* scaler;
        std::vector<uint8_t> rgb;
    };
    auto conversion = std::make_shared<SConversion>(
        SConversion{sws_getContext(kWidth, kHeight, AV_PIX_FMT_BAYER_RGGB8, kWidth, kHeight,
                                   AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr),
                    std::vector<uint8_t>(size_t{kWidth} * kHeight * 3)});
    return [conversion] {
        const Fast& mosaic = Mosaic();
        const uint8_t* from[4] = {mosaic.GetRow(0, 0)};
        const int fromStride[4] = {int(mosaic.GetShape().GetRowStride())};
        uint8_t* to[4] = {conversion->rgb.data()};
        const int toStride[4] = {int(kWidth * 3)};
        sws_scale(conversion->scaler, from, fromStride, 0, kHeight, to, toStride);
    };
}

struct SQuality
{
    const char* job;
    uint32_t shownWidth, shownHeight; ///< 0 for no request
    bool native;
    double goal;
};

constexpr SQuality kQualities[] = {
    {"Debayer UHD, HQ with artifact removal, to float RGBA", 0, 0, false, 0},
    {"Debayer UHD, SQ, to float RGBA", 1920, 1080, false, 0},
    {"Debayer UHD, LQ, to float RGBA", 1280, 720, false, 0},
    {"Debayer UHD, native half size, 8-bit planes", 0, 0, true, 1},
};

Bench::Times RaceQuality(const SQuality& quality)
{
    Fast::SResampleRequest request{.active = !quality.native};
    request.definition.mWidth.value = quality.shownWidth;
    request.definition.mHeight.value = quality.shownHeight;
    const bool asked = quality.native || quality.shownWidth > 0;
    return Bench::Race(
        [&] {
            // Sharing the mosaic is safe: without white balance no road writes into it.
            auto frame = Mosaic().Clone(Fast::CloneMode::SharePlanes);
            if (!frame->Debayer(asked ? &request : nullptr, nullptr, quality.native, quality.native,
                                false))
                std::abort();
        },
        SwscaleBayer());
}

const bool kRegistered = [] {
    for (const SQuality& quality : kQualities)
        Bench::Register(quality.job, "libswscale, Bayer to RGB24", quality.goal,
                        [&quality] { return RaceQuality(quality); });
    return true;
}();

} // namespace
