// The reader of long-GOP MPEG-2 video. A frame cannot be decoded from its own sample, so each
// request decodes the chain of frames that leads to it, and the host's cache takes them all.
#pragma once

#include "Src/native/QTNativeReader.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/framework/DecodeQueue.h"

#include <shared_mutex>

class MPEGDecodeRequest;
struct DecoderState;

class QTNativeMPEGReader final : public QTNativeReader
{
public:
    /// For GetSourceVideo: the frame is left in the cache.
    static constexpr uint32_t kDecodeOnly = 1;

    /// Whether every frame of the track can be served here.
    static bool IsSupportedTrack(const QT::IQTTrackRef& track);

    QTNativeMPEGReader(HostParams* hostParams, uint32_t decoderPoolId, QT::IQTMovieRef movie);
    ~QTNativeMPEGReader() override;

    /// Ends the requests first: they read through the file.
    void CloseFiles() override;

    /// Also has the first frame decoded, once for each movie, and falls back when that fails.
    ImportResult GetVideoInfo(const FileAccessRecord& access, FileInfoRecord& info,
                              bool inDecodeOrder, NativeInfoFlags& flags) override;
    bool CanDecodeNatively(const QT::IQTTrackRef& track, FourCC codec) const override;
    bool IgnoresTrackGeometry() const override { return true; }
    FourCC GetCodecType() const override { return MakeFourCC("MPEG"); }
    FieldOrder GetFieldOrder(bool& known) const override;
    void GetPixelFormats(const QT::IQTTrackRef& track,
                         std::vector<SvPixelFormat>& formats) override;

    ImportResult GetSourceVideo(const SourceVideoRecord& request, uint32_t flags) override;
    void PrepareDecodeQueue() override;
    ImportResult QueueFrameRequest(const SourceVideoRecord& request) override;
    ImportResult CancelFrameRequest(const SourceVideoRecord& request) override;
    ImportResult Flush() override;
    vodurav::utility::Guid CalculateRequestIdentifier(const SourceVideoRecord& request) override;

    /// The frame itself or the next one, at most 60 frames on, that decodes by itself; or backwards
    /// the one that its chain begins with.
    bool FindNearestIFrame(int32_t frame, int32_t& nearest, bool forward) const;

protected:
    bool IsFrameComing(int32_t frame) const override;
    void OnFrameCollected(int32_t frame, SvPix picture) const override;

private:
    void SetOrigin(FileInfoRecord& info);
    /// The headers of the first stored picture and of the sequence that it leads; nothing where
    /// they cannot be read.
    std::optional<QT::MpegHeaders> ReadFirstPictureHeaders();
    /// As recorded for the media, or by decoding the first frame, which is then recorded; nothing
    /// where the decode ran short of memory, which tells nothing of the movie and is not recorded.
    std::optional<bool> PassesDecodeTest(const std::u16string& mediaPath);

    std::shared_ptr<TV::IdentifiedDecodeQueue> GetDecodeQueue() const;
    /// Null, with the reason in `result`, when the file cannot be opened.
    boost::shared_ptr<MPEGDecodeRequest> MakeRequest(const SourceVideoRecord& request,
                                                     ImportResult& result);
    /// Empty for a frame that failed. `isShortOfMemory` is set when the cache could not hand the
    /// frame over for want of memory.
    HostFrame FindInCache(const SourceVideoRecord& request, bool& isShortOfMemory) const;

    const std::shared_ptr<DecoderState> mState;
    /// The reading steps of queued requests run here, one at a time.
    const std::shared_ptr<vodurav::threads::AsyncThreadedExecutor> mReadExecutor;
    std::shared_ptr<TV::IdentifiedDecodeQueue> mDecodeQueue;
    /// Shared by synchronous requests, which no flush waits for. Taken before mLock.
    std::shared_mutex mFileInUse;
    /// Whether the first stored picture was coded as two fields, as its headers say, and which
    /// is shown first, as found when the formats were chosen, for long-GOP codes.
    std::optional<FieldOrder> mFirstPicturesFields;
    /// '@M40' or '@M42', by the stream's chroma, which the first format may not keep.
    SvPixelFormat mCompressedFormat = SvPixelFormat::CompressedMPEG422;
    /// The first picture's headers could not be read for want of memory.
    bool mFormatsShortOfMemory = false;
};
