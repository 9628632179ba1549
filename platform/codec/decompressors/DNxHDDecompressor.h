// DNxHD and DNxHR. A sample may carry an alpha plane after its frame, in one of three forms that
// only its size tells apart: a second frame whose luma is the alpha, or full-range samples of 8 or
// of 10 bits without any padding. Four further bytes may end the sample.
#pragma once

#include "platform/codec/decompressors/LibavDecompressor.h"

namespace Varnel {

class DNxHDDecompressor final : public LibavDecompressor
{
public:
    DNxHDDecompressor() : LibavDecompressor(AV_CODEC_ID_DNXHD) {}

private:
    void Configure(AVCodecContext& context, const Setup& setup) override;
    bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture) override;
    bool HasThinRasters() const override { return true; }
    /// The decoder tells BT.709 of every picture, which the stream does not say.
    bool NamesItsOwnMatrix() const override { return false; }

    /// False when the plane is damaged; bytes of another size are no plane and are passed over.
    bool AddAlpha(Bytes plane, size_t frameSize, AVFrame& picture);

    uint32_t mCompressionId = 0;
    int mLastDepth = 0; ///< of the last sample decoded, by its header; 0 before the first
    Libav::FramePtr mAlphaFrame = Libav::MakeFrame();
    Libav::FramePtr mAlpha = Libav::MakeFrame();
};

} // namespace Varnel
