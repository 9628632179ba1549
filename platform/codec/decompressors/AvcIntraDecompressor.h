// AVC-Intra. Its NAL units come behind start codes or behind 32-bit lengths, and its parameter sets
// in every frame, in the sample description or nowhere.
#pragma once

#include "platform/codec/decompressors/LibavDecompressor.h"

namespace Varnel {

class AvcIntraDecompressor final : public LibavDecompressor
{
public:
    AvcIntraDecompressor() : LibavDecompressor(AV_CODEC_ID_H264) {}

    bool AcceptsCodecData() const override { return true; }

private:
    void Configure(AVCodecContext& context, const Setup& setup) override;
    bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture) override;
    bool HasThinRasters() const override { return true; }

    std::vector<uint8_t> mParameterSets; ///< behind start codes
    std::vector<uint8_t> mPacket;
};

/// The parameter sets that the standard fixes for an entry of the SPS table, behind start codes;
/// empty for an index that names none.
std::vector<uint8_t> StandardParameterSets(int32_t tableIndex);

} // namespace Varnel
