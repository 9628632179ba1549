// The codecs that need only a setting or one further step.
#pragma once

#include "platform/codec/decompressors/LibavDecompressor.h"

namespace Varnel {

// Each decompressor hands its base a libavcodec decoder id and overrides Configure, which runs
// before the decoder opens, DecodeSample, which turns a sample into a picture, or both. What
// Configure learns and later samples need is kept in a member.
class ProResDecompressor final : public LibavDecompressor
{
public:
    explicit ProResDecompressor(FourCC flavor)
        : LibavDecompressor(AV_CODEC_ID_PRORES), mFlavor(flavor)
    {}

private:
    void Configure(AVCodecContext& context, const Setup& setup) override;
    bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture) override;

    FourCC mFlavor;
    // Set by Configure from the decoder parameters; DecodeSample then turns each decoded picture
    // by 180 degrees.
    bool mTurns = false;
};

class JpegDecompressor final : public LibavDecompressor
{
public:
    JpegDecompressor() : LibavDecompressor(AV_CODEC_ID_MJPEG) {}

    // Configure reads the field order from this data.
    bool AcceptsCodecData() const override { return true; }

private:
    void Configure(AVCodecContext& context, const Setup& setup) override;
};

class AnimationDecompressor final : public LibavDecompressor
{
public:
    AnimationDecompressor() : LibavDecompressor(AV_CODEC_ID_QTRLE) {}

private:
    void Configure(AVCodecContext& context, const Setup& setup) override;
    bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture) override;
};

/// IMX codes lines of the vertical interval above the picture: 512 lines for 486, 608 for 576.
class ImxDecompressor final : public LibavDecompressor
{
public:
    ImxDecompressor() : LibavDecompressor(AV_CODEC_ID_MPEG2VIDEO) {}

private:
    bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture) override;
};

} // namespace Varnel
