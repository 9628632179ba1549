// One asynchronous frame of an intra-frame track: its sample is read, or found in the host's cache,
// and then either decoded into that cache or put there as it is.
#pragma once

#include "Src/native/HostFrame.h"
#include "Src/native/intra/DecoderState.h"
#include "platform/container/Records.h"
#include "platform/foundation/AsyncFileReader.h"
#include "platform/framework/DecodeRequest.h"

class IFrameDecodeRequest final : public TV::IdentifiedDecodeRequest
{
public:
    /// The request shares the decoder and the file, so that it can outlive the reader's closing.
    struct Setup
    {
        vodurav::utility::Guid identifier;
        int32_t frame;
        QT::SampleEntry sample;
        FrameFormat format;
        FourCC codec;
        zelmediatypes::PixelAspectRatio aspect;
        TV::BinaryData codecHeader;
        boost::shared_ptr<Varnel::DecoderState> decoder;
        std::shared_ptr<KVL::AsyncFileReader> file;
        /// The file's, for its size when the sample is read.
        std::u16string path;
    };

    explicit IFrameDecodeRequest(Setup setup);
    ~IFrameDecodeRequest() override;

    int InitiateIO(const boost::function<void(int)>& completion) override;
    int DoCPUProcessing() override;
    void GetIdentifier(vodurav::utility::Guid& identifier) const override;
    void Failed(int result) override { Fail(result); }

private:
    KVL::Status OnRawReadComplete(KVL::Status status, size_t bytesRead) const;
    bool PassThrough(std::span<const uint8_t> sample) const;
    /// Puts a failed frame in the cache in place of the one that this request cannot bring, and
    /// passes `result` on.
    int Fail(int result) const;

    const Setup mSetup;
    const SectorWindow mWindow;
    HostFrame mRawFrame;
};
