// Drives a decompressor as the importer does, into frames that need no host.
#pragma once

#include "platform/abi/Suites.h"
#include "platform/codec/Decompressor.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

namespace Testing {

// The callbacks keep no state: each looks the video frame up again from the handle and answers
// with a default SuiteResult. GetPixels ignores the access asked for and hands out the frame's own
// bytes.
inline constexpr SvPixSuite kPixSuite = {
    .GetPixels =
        [](SvPix pix, PixAccess, uint8_t** address) {
            *address = QB::GetFrameBytes(QB::GetVideoFrameFromSvPix(pix)).data();
            return SuiteResult{};
        },
    .GetBounds =
        [](SvPix pix, SvRect* bounds) {
            *bounds = QB::GetVideoFrameFromSvPix(pix)->GetBounds();
            return SuiteResult{};
        },
    .GetRowBytes =
        [](SvPix pix, int32_t* rowBytes) {
            *rowBytes = QB::GetVideoFrameFromSvPix(pix).Query<TV::IPixelLayout>()->GetLineStride();
            return SuiteResult{};
        },
    .GetPixelFormat =
        [](SvPix pix, SvPixelFormat* format) {
            *format = TV::BEToSDKPixelFormat(QB::GetVideoFrameFromSvPix(pix)->GetPixelFormat());
            return SuiteResult{};
        },
};

inline const uint8_t* DataOf(const std::string& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Tests fill this aggregate by position, so the order of the first five fields matters. The
// parameters and codecData are read once, when the decompressor is made; setting them after the
// first decode changes nothing.
struct Decoding
{
    FourCC codec = 0;
    SvPixelFormat format = SvPixelFormat::Invalid;
    int width = 0;
    int height = 0;
    uint32_t compressionId = 0;
    vodurav::proplist::PropList parameters;
    std::string codecData;
    Varnel::DecompressorPtr decompressor;

    zelmediatypes::PixelFormat Format() const { return TV::SDKToBEPixelFormat(format); }
    PWPixelFormat PWFormat() const { return QB::BEPixelFormatToPWPixelFormat(Format()); }

    // Made on first use and then kept, so whatever state one decode leaves behind meets the next,
    // which several tests rely on. The pointer stays set after a Shutdown, so no fresh
    // decompressor takes its place.
    Varnel::DecompressorBase& Decompressor()
    {
        if (!decompressor) {
            Varnel::CodecFactory::MakeDecompressor(codec, decompressor);
            // Goes in ahead of Initialize, even when codecData is empty, for codecs that accept
            // it.
            if (decompressor->AcceptsCodecData())
                decompressor->SetCodecData(
                    TV::BinaryData(std::span{DataOf(codecData), codecData.size()}));
            decompressor->Initialize(width, height, Format(),
                                     Varnel::MakeDNxHDCodecParams(Format(), compressionId, 1, 0),
                                     parameters);
        }
        return *decompressor;
    }

    QB::OwnedSvPix MakeFrame(int frameWidth, int frameHeight) const
    {
        TV::VideoFrameRef frame;
        QB::CreateVideoFrame(Format(), frameWidth, frameHeight, {}, frame);
        return QB::OwnedSvPix(QB::NewSvPixFromVideoFrame(frame));
    }

    // The size passed may differ from the one given to Initialize, to ask for a scaled picture,
    // and from the real size of pix, to try a destination that does not fit.
    Varnel::DecodeResult DecodeInto(SvPix pix, const std::string& sample, int frameWidth,
                                    int frameHeight)
    {
        return Decompressor().DecompressPixels(&kPixSuite, DataOf(sample), sample.size(),
                                               frameWidth, frameHeight, Format(), pix);
    }

    /// Top row first; empty on failure.
    std::string Decode(const std::string& sample, int frameWidth, int frameHeight)
    {
        const QB::OwnedSvPix pix = MakeFrame(frameWidth, frameHeight);
        if (DecodeInto(pix.Get(), sample, frameWidth, frameHeight) != Varnel::kDecoded)
            return {};
        const auto bytes = QB::GetFrameBytes(QB::GetVideoFrameFromSvPix(pix.Get()));
        // Derived from the byte count, so padding at the end of a row would stay in the result.
        // The height must not be zero.
        const size_t rowBytes = bytes.size() / frameHeight;
        std::string rows;
        for (int y = 0; y < frameHeight; ++y) {
            // With four bottom-up rows, y = 0 reads stored row 3 and y = 3 reads row 0.
            const int stored = Format().IsBottomUp() ? frameHeight - 1 - y : y;
            rows.append(reinterpret_cast<const char*>(&bytes[stored * rowBytes]), rowBytes);
        }
        return rows;
    }

    std::string Decode(const std::string& sample) { return Decode(sample, width, height); }
};

} // namespace Testing
