// The reader of video whose frames all stand alone: DNxHD, ProRes, JPEG, PNG, AVC-Intra, CineForm,
// IMX and Animation. A frame is decoded in process, or handed to the host's own decoders as it is.
#pragma once

#include "Src/native/QTNativeReader.h"
#include "Src/native/intra/IntraCodecs.h"
#include "platform/foundation/AsyncFileReader.h"
#include "platform/framework/DecodeQueue.h"

class QTNativeIFrameReader final : public QTNativeReader
{
public:
    using QTNativeReader::QTNativeReader;

    static bool IsSupportedTrack(const QT::IQTTrackRef& track);

    /// Requests in flight keep their decoder and their file until they end.
    void CloseFiles() override;

    ImportResult GetVideoInfo(const FileAccessRecord& access, FileInfoRecord& info,
                              bool inDecodeOrder, NativeInfoFlags& flags) override;
    bool CanDecodeNatively(const QT::IQTTrackRef& track, FourCC codec) const override;
    FieldOrder GetFieldOrder(bool& known) const override;
    void GetPixelFormats(const QT::IQTTrackRef& track,
                         std::vector<SvPixelFormat>& formats) override;

    ImportResult GetSourceVideo(const SourceVideoRecord& request, uint32_t flags) override;
    void PrepareDecodeQueue() override;
    ImportResult QueueFrameRequest(const SourceVideoRecord& request) override;
    ImportResult CancelFrameRequest(const SourceVideoRecord& request) override;
    ImportResult Flush() override;
    vodurav::utility::Guid CalculateRequestIdentifier(const SourceVideoRecord& request) override;

private:
    /// `bytes` lie in `buffer`.
    struct Sample
    {
        HostFrame buffer;
        std::span<const uint8_t> bytes;
    };

    void AddProResFormats(std::vector<SvPixelFormat>& formats);
    void AddDNxHDFormats(std::vector<SvPixelFormat>& formats);
    void AddImxFormats(std::vector<SvPixelFormat>& formats);
    /// Each reads samples: OutOfMemory where a read could not have the memory for it, which
    /// leaves the description unknown rather than that of a movie without what it did not see.
    ImportResult DescribeDNxHD(FileInfoRecord& info, NativeInfoFlags& flags);
    /// BadHeader where the first sample's header cannot be read.
    ImportResult DescribeCineForm(FileInfoRecord& info);
    ImportResult DescribePng(FileInfoRecord& info);

    /// Each makes its member on first need. The decoder state is empty when none can be made.
    boost::shared_ptr<Varnel::DecoderState> CheckDecoderState(SvPixelFormat format);
    std::shared_ptr<KVL::AsyncFileReader> OpenSampleFile();
    std::shared_ptr<TV::IdentifiedDecodeQueue> GetQueue() const;

    ImportResult ReadSample(int32_t frame, Sample& sample);
    /// The first `size` bytes of a sample, or all of a shorter one.
    ImportResult ReadSampleStart(const QT::SampleEntry& entry, uint32_t size, Sample& sample);
    /// The same of each of `entries` into the one of `samples` at its place, the reads queued
    /// together and waited for together; a sample that cannot be read, or of no bytes, is left
    /// without them.
    void ReadSampleStarts(std::span<const QT::SampleEntry> entries, std::span<Sample> samples);
    /// Without bytes when it cannot be read, as the answer says. Leaves the file closed.
    ImportResult ReadFirstSample(Sample& sample);

    DNxHDAlpha mDNxHDAlpha = DNxHDAlpha::None;
    /// The matrix of IMX pictures (an AVColorSpace) where the first sample could be read: its
    /// sequence's, else the 'colr' atom's, else BT.601.
    std::optional<int32_t> mImxMatrix;
    /// Whether the first IMX picture was coded in fields, the lower first: the order that the
    /// decoder flags, and the movie client tells, whatever the code says.
    bool mImxLowerFirst = false;
    /// The pixel formats are told without an answer: whether their read of the first sample ran
    /// short of memory, for the description to say so.
    bool mFormatsShortOfMemory = false;
    /// The extension atoms of the sample description.
    TV::BinaryData mCodecHeader;

    boost::shared_ptr<Varnel::DecoderState> mDecoderState;
    std::shared_ptr<KVL::AsyncFileReader> mFile;
    std::shared_ptr<TV::IdentifiedDecodeQueue> mQueue;
};
