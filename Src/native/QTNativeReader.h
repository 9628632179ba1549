// The in-process reader of one opened movie. It decides what it can serve, describes the movie and
// reads its sound, captions and timecode. It reads uncompressed and DV pictures itself; the readers
// of compressed video derive from it and replace the frame operations.
#pragma once

#include "Src/native/HostFrame.h"
#include "Src/native/ReaderSuites.h"
#include "Src/native/dv/DVFrameInformation.h"
#include "Src/native/tracks/Timecode.h"
#include "engine/foundation/text/CUlString.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/HostParams.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/container/IQTMovie.h"
#include "platform/core/Guid.h"
#include "platform/core/RecursiveMutex.h"
#include "platform/mediatypes/FrameTiming.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Importer {
class AsyncFileFrameReader;
}
class MainConceptAudioReader;
class QTNativeAudioTrackReader;
class QTNativeClosedCaptionTrackReader;

/// What describing a movie finds out beyond the host's record.
struct NativeInfoFlags
{
    /// The movie client has to serve that kind of media.
    bool videoFallback = false;
    bool audioFallback = false;
    /// The record's timing values hold even when the client serves the media.
    bool hasVideoInfo = false;
    bool hasAudioInfo = false;
    /// Less of the movie can be read than it declares.
    bool nativeTimingPreferred = false;
    /// An Animation track has frames that depend on others.
    bool deltaFrames = false;
};

/// The frame operations and CloseFiles may be called from several threads, once the movie has been
/// described. Sound and captions are each for one thread at a time.
class QTNativeReader
{
public:
    QTNativeReader(HostParams* hostParams, uint32_t decoderPoolId, QT::IQTMovieRef movie);
    QTNativeReader(const QTNativeReader&) = delete;
    QTNativeReader& operator=(const QTNativeReader&) = delete;
    virtual ~QTNativeReader();

    // The reader's life (QTNativeReader.cpp)

    ImportResult SetFile(const std::u16string& path, FourCC fileType);
    /// `paths` has an entry for each track index, which is empty for a track in the movie itself.
    void SetExternalReferences(bool resolveVideo, bool resolveAudio,
                               std::vector<std::u16string> paths);
    /// Lets go of every file; whatever needs one opens it again.
    virtual void CloseFiles();

    const QT::IQTMovieRef& GetMovie() const { return mMovie; }
    const std::u16string& GetMoviePath() const { return mMoviePath; }
    const ReaderSuites& GetSuites() const { return mSuites; }
    /// The file that holds the track's samples; nothing when the references do not list it.
    std::optional<std::u16string> GetTrackPath(const QT::IQTTrackRef& track) const;

    // The description (QTNativeReaderInfo.cpp, QTNativeReaderGeometry.cpp)

    /// Chooses the tracks and fills the record for the stream that it names. The sample table is
    /// kept in display order unless `inDecodeOrder` is set.
    virtual ImportResult GetVideoInfo(const FileAccessRecord& access, FileInfoRecord& info,
                                      bool inDecodeOrder, NativeInfoFlags& flags);
    /// The usage event of the video, once the road it takes is settled: after GetVideoInfo, with
    /// the flags that it and the host's caller left. Once per description of a video track.
    void ReportVideoDecision(const NativeInfoFlags& flags);
    virtual bool CanDecodeNatively(const QT::IQTTrackRef& track, FourCC codec) const;
    virtual bool IgnoresTrackGeometry() const { return false; }
    virtual FourCC GetCodecType() const { return mCodec; }
    virtual FieldOrder GetFieldOrder(bool& known) const;

    // Pictures (QTNativeReaderFrames.cpp)

    /// Appends the formats on offer, the preferred one first.
    virtual void GetPixelFormats(const QT::IQTTrackRef& track, std::vector<SvPixelFormat>& formats);
    ImportResult GetIndexedPixelFormat(int32_t index, SvPixelFormat& format) const;
    ImportResult GetPreferredFrameSize(FrameSizeRecord& record) const;

    /// One frame's duration in host ticks; 0 without a frame rate.
    SvTime GetFrameDurationTicks() const;
    /// The nearest frame; INT32_MIN for a time out of range or without a frame rate.
    virtual int32_t FrameTimeToIndex(SvTime time) const;

    /// Reads a frame on the calling thread. Only the long-GOP reader has a use for `flags`.
    virtual ImportResult GetSourceVideo(const SourceVideoRecord& request, uint32_t flags);

    virtual void PrepareDecodeQueue() {}
    /// The frame appears in the host's cache, or, when it cannot be read, never.
    virtual ImportResult QueueFrameRequest(const SourceVideoRecord& request);
    virtual ImportResult CancelFrameRequest(const SourceVideoRecord&) { return ImportResult::Ok; }
    /// Returns once no request is left.
    virtual ImportResult Flush();
    /// Collects the frame of an asynchronous request; Unsupported means "not yet". A frame that is
    /// neither in the cache nor on its way comes marked as failed, so that the host reads it.
    ImportResult GetFrame(const SourceVideoRecord& request);
    /// Names the request's pass-through frame in the host's cache.
    virtual vodurav::utility::Guid CalculateRequestIdentifier(const SourceVideoRecord& request);

    // Sound (QTNativeReaderAudio.cpp)

    ImportResult ImportAudio(const AudioRecord& request);
    /// After CloseFiles: compressed sound alone does not open its file again by itself.
    void ReopenCompressedAudio();

    // Metadata and captions (QTNativeReaderMetadata.cpp)

    ImportResult GetMetadataItem(MetadataItemRecord& record) const;
    ImportResult GetTimeInfo(TimeInfoRecord& record) const;
    ImportResult GetDVInfo(DVInfoRecord& record) const;

    ImportResult StartClosedCaptionScan(CaptionScanRecord* record);
    ImportResult GetNextClosedCaption(CaptionRecord* record);
    ImportResult EndClosedCaptionScan(CaptionScanEndRecord* record);

    // The camera look (QTNativeReaderLook.cpp)

    /// Without a buffer in the record, it only gives the size. A movie without a usable look leaves
    /// the record alone; one whose look is already in the pictures answers Unsupported.
    ImportResult GetSourceSettingsEffect(int32_t index, SourceSettingsRecord& record) const;

protected:
    /// Whether a request or a decode is still to put the frame into the host's cache. A reader that
    /// cannot tell says yes, and its host waits as long as it is patient.
    virtual bool IsFrameComing(int32_t frame) const;
    /// The host found the frame in its cache, as `picture`.
    virtual void OnFrameCollected(int32_t, SvPix) const {}
    /// The request's frame: frame 0, whatever the time, without a frame rate.
    int32_t GetRequestedFrame(const SourceVideoRecord& request) const;
    /// The request's first format, with the reader's size and first format where it names none.
    FrameFormat GetRequestedFormat(const SourceVideoRecord& request) const;
    /// Nothing only for a track without samples.
    std::optional<QT::SampleEntry> FindFrameSample(int32_t frame) const;
    /// The last sample that begins within frame `frame`'s reach, for a track with a rate.
    int64_t LatestBegunSample(int64_t frame) const;
    /// Whether the host's cache has the frame at the reader's size.
    bool IsFrameCached(int32_t frame, SvPixelFormat format) const;
    /// Makes mFrameReader and opens mFileHandle where they are missing. Takes mLock.
    ImportResult GetFrameReader();
    ImportResult HandOverLostFrame(const SourceVideoRecord& request) const;

    const BasicSuite* const mBasicSuite;
    const ReaderSuites mSuites;
    const QT::IQTMovieRef mMovie;
    /// The two keys of the host's frame cache.
    const uint32_t mDecoderPoolId;
    int32_t mStreamKey = 0;

    std::u16string mMoviePath;
    /// The file that holds the video samples: the movie, or one that it refers to.
    std::u16string mSamplePath;
    uint32_t mDiskBufferSize = 1;

    QT::IQTTrackRef mVideoTrack;
    QT::SampleTable mSampleTable;
    /// The frame rate is mTimeScale / mSampleDuration; without one they are 0 and 1. Its time
    /// scale is the track's unless that cannot state it.
    uint32_t mTimeScale = 0;
    uint32_t mSampleDuration = 0;
    /// The video track's time scale, in which the sample table counts.
    uint32_t mTrackScale = 0;
    /// Track units by which a picture may begin before and after its frame's time, where the
    /// pictures jitter about the frames of the rate (zelmediatypes::FrameJitterUnits); else 0.
    zelmediatypes::FrameJitter mFrameJitter;
    /// Pictures share their times, or lie on the frames of a rate that a time scale coarser than
    /// the track's rate rounds (zelmediatypes::AreRoundedOntoCoarseUnits): no rate
    /// counts them, and frame n is sample n, as the movie client counts them too.
    bool mCountsPictures = false;
    /// The track holds pictures elsewhere (zelmediatypes::HoldsPictures): each frame shows the
    /// latest sample begun within its reach, crowds or none.
    bool mHoldsPictures = false;
    bool mHasNoRate = false;
    /// The whole frames that can be read, in units of mTimeScale.
    int32_t mDuration = 0;
    /// How long the pictures that can be read last by their times, in units of mTrackScale.
    uint64_t mShownDuration = 0;
    FourCC mCodec = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int16_t mDepth = 0;
    zelmediatypes::PixelAspectRatio mPixelAspect;
    bool mPixelAspectKnown = false;
    std::vector<SvPixelFormat> mPixelFormats;

    /// Guards what is opened on first need, here and in derived readers.
    mutable vodurav::threads::RecursiveMutex mLock;
    /// The camera look's document, from the host's question for its size to the one for its text.
    mutable CUlString mCameraLook;
    AsyncFileRef mFileHandle = nullptr;

    /// Reads the bytes of the file at `offset`, whole or not at all, and waits for them.
    ImportResult ReadBytesNow(uint64_t offset, std::span<uint8_t> bytes);

private:
    using TrackList = std::vector<QT::IQTTrackRef>;

    bool mVideoDecisionPending = false;

    bool ChooseTracks(TrackList& audioTracks, NativeInfoFlags& flags);
    ImportResult NativeReaderGetInfo(const FileAccessRecord& access, FileInfoRecord& info,
                                     bool inDecodeOrder, NativeInfoFlags& flags);
    bool ReadSampleTable(const FileAccessRecord& access, bool inDecodeOrder);
    void ChooseSamplePath(NativeInfoFlags& flags);
    void GatherTiming(bool checkDuration, NativeInfoFlags& flags);
    uint32_t GetReadableDuration() const;
    void WriteVideoFacts(FileInfoRecord& info) const;
    void ResolvePixelAspect();
    /// DV's first frame tells its raster, pulldown and recording time. OutOfMemory where it could
    /// not be read for want of memory, which leaves them untold rather than those of another DV.
    ImportResult BuildDVFrameInformation();
    /// The look's document, or its size. Throws std::bad_alloc.
    ImportResult OfferCameraLook(SourceSettingsRecord& record) const;

    ImportResult GetAudioInfo(const FileAccessRecord& access, const TrackList& tracks,
                              FileInfoRecord& info, NativeInfoFlags& flags);
    ImportResult OpenPcmAudio(const TrackList& tracks, FileInfoRecord& info,
                              NativeInfoFlags& flags);
    void TellStoredSamples(const TrackList& tracks, FileInfoRecord& info) const;
    ImportResult OpenCompressedAudio(const FileAccessRecord& access, FileInfoRecord& info,
                                     NativeInfoFlags& flags);
    void MatchDurations(FileInfoRecord& info, bool mayShortenVideo);
    void OpenTimecodeTrack();
    void OpenCaptionTrack();

    /// DV is read in blocks of this size; 0 for every other codec.
    uint32_t GetBlockSize() const;
    bool CanFill(SvPixelFormat format) const;
    ImportResult ReadFrameNow(int32_t frame, SvPixelFormat format, HostFrame& picture);
    void OnFrameReadComplete(SvPix frame, int32_t frameIndex) const;
    bool OffersAnyOf(std::span<const FrameFormat> formats) const;

    bool mResolveVideoReferences = false;
    bool mResolveAudioReferences = false;
    std::vector<std::u16string> mExternalReferences;

    QT::IQTTrackRef mCaptionTrack;
    QT::IQTTrackRef mTimecodeTrack;
    std::optional<DVFrameInformation> mDVInformation;
    std::optional<TimecodeRecord> mTimecode;
    std::unique_ptr<QTNativeAudioTrackReader> mPcmReader;
    std::unique_ptr<MainConceptAudioReader> mCompressedAudioReader;
    std::unique_ptr<QTNativeClosedCaptionTrackReader> mCaptionReader;
    std::shared_ptr<Importer::AsyncFileFrameReader> mFrameReader;
};
