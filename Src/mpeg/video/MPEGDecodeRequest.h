// The work for one frame of a long-GOP track. The reading step gathers the frame and the anchors
// that it depends on into one buffer (GopRead.cpp); the computing step decodes that and puts every
// picture into the host's cache (GopDecode.cpp). A request for a compressed frame reads that frame
// alone.
#pragma once

#include "Src/mpeg/video/DecoderState.h"
#include "Src/native/HostFrame.h"
#include "platform/core/Executors.h"
#include "platform/core/Gate.h"
#include "platform/framework/DecodeQueue.h"
#include "platform/framework/DecodeRequest.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <set>

class MPEGDecodeRequest final : public TV::IdentifiedDecodeRequest
{
public:
    static constexpr std::string_view kTraceChannel = "MPEGDecodeRequest";

    MPEGDecodeRequest(std::shared_ptr<vodurav::threads::AsyncExecutor> readExecutor,
                      std::shared_ptr<DecoderState> state, const vodurav::utility::Guid& identifier,
                      int64_t frame, const FrameFormat& format, SvTime frameDuration);
    ~MPEGDecodeRequest() override;

    int InitiateIO(const boost::function<void(int)>& completion) override;
    /// The reading step, on the calling thread. kRequestDropped says that the frame is cached, and
    /// then a synchronous one keeps it as its own picture; or, unless `isSynchronous`, that another
    /// request is about to bring it.
    int ReadFromDisk(bool isSynchronous);

    /// Succeeds when any picture has reached the cache, which need not be the one asked for. Run
    /// ahead, it leaves a failed frame in the cache for each frame that it took on and could not
    /// bring, so that nobody waits for them.
    int DoCPUProcessing() override;
    /// Whether memory ran out while it decoded, so that a frame that did not come failed for that.
    bool WasShortOfMemory() const { return mWasShortOfMemory; }
    /// Synchronous: its own frame's picture as a new host frame, null if it has none; the one that
    /// it decoded or found cached, or the compressed frame that it read. The cache may let go of
    /// a picture before the caller looks, when other movies fill it.
    SvPix TakeOwnPicture();
    bool HasOwnPicture() const { return bool(mOwnPicture); }

    int Cancel() override;
    int CancelDuringCPUProcessing() override { return Cancel(); }
    int CancelIO() override { return Cancel(); }

    void GetIdentifier(vodurav::utility::Guid& identifier) const override
    {
        identifier = mIdentifier;
    }

    /// The queue that takes it back when it came after a request of the same frame that did not
    /// leave the frame in the cache.
    void SetQueue(std::weak_ptr<TV::IdentifiedDecodeQueue> queue) { mQueue = std::move(queue); }
    void PreviouslyCompletedRequestWithSameIdentifier(int result) override;

    struct StorageFrame
    {
        static constexpr int64_t kNoAnchor = -1;

        QT::SampleEntry sample;
        QT::MPEGFrameEntry entry;
        int64_t index; ///< in the frame table
        /// The storage indexes of the anchors that the frame refers to.
        int64_t earlierAnchor = kNoAnchor;
        int64_t laterAnchor = kNoAnchor;
        HostFrame buffer{};
    };

private:
    static constexpr int kProfileVolume = 6;

    struct ReadContext
    {
        MPEGDecodeRequest* request;
        int64_t storageIndex;
        SvPix bufferToCache; ///< May be null.
    };

    static void MyAsyncReadCompletionFunction(SuiteResult error, AsyncFileRef, uint64_t,
                                              uint64_t readSize, uint64_t bytesRead, void*,
                                              void* context);

    bool WantsCompressedFrame() const;
    /// Empty too for a frame that failed.
    HostFrame FindCached(int64_t frame) const;
    bool IsCached(int64_t frame) const;
    /// When another request has taken the frame on, it is left to that one, which will cache it.
    bool GivesWay(int64_t storageIndex);
    /// Caches what others wait for, and lets go of the frames that it took on. Those that others
    /// wait for and that it has no picture of are marked failed: they gave way to it, and nobody
    /// else will bring them.
    void RemoveInFlightFrames();
    /// Under the in-flight lock; gives the frames to be marked failed once it is released.
    void ReleaseInFlightFrames(std::set<int64_t>& forsaken);
    /// Under the state's in-flight lock; gives the frame to be marked failed when a host waits for
    /// it and nobody is left to bring it.
    void StopAsking(std::set<int64_t>& forsaken);
    enum class Caching
    {
        Asked,   ///< a request wants it or waits for it, or a synchronous caller needs it
        Unasked, ///< brought along with its GOP, and not cached lately
        Held,    ///< cached lately: it goes in only when a request comes to wait for it
    };
    /// What becomes of a picture that it decoded. Under the in-flight lock.
    Caching ChooseCaching(int64_t storageIndex, int64_t index);
    void CachePicture(int64_t frame, const TV::VideoFrameRef& picture) const;
    /// Whether the host has collected the frame's picture and no one waits for it again, so that
    /// this one need neither hold nor cache it. Under the in-flight lock.
    bool IsSettled(int64_t storageIndex) const;
    /// Moves the pictures that it holds and that the host has collected into `released`, to be let
    /// go of outside the lock. Under the in-flight lock.
    void LetGoOfSettled(std::vector<TV::VideoFrameRef>& released);
    /// Whether a picture that it decodes after the one at `position` in mGopFrames may yet be
    /// cached unasked: one that nobody asks for or waits for now. Under the in-flight lock.
    bool BringsUnaskedAfter(size_t position) const;

    int ReadCompressedFrame();
    int ReadGOP(int64_t index);
    void CollectGOP(int64_t index);
    void CollectChain(int64_t index, std::map<int64_t, StorageFrame>& frames) const;
    std::vector<std::pair<int64_t, std::map<int64_t, StorageFrame>>> CollectAskedChains() const;
    int ReadStorageFrames();
    void StartRead(ReadContext& context, const QT::SampleEntry& sample, const HostFrame& buffer);
    int WaitForReads();
    int AssembleGOP();

    int DecodeGOP();
    /// Whether nothing may hold it up: the host waits for a frame of the movie, it is synchronous,
    /// or cancelled.
    bool IsUrgent() const;
    bool PrepareDecoder(MPEG2Decoder& decoder) const;
    /// `known` may be what an earlier request made of the same frame. Empty on failure.
    TV::VideoFrameRef DecodeNextPicture(MPEG2Decoder& decoder, const TV::VideoFrameRef& known,
                                        int& temporalPosition, int& pictureType) const;
    int CacheCompressedFrame();
    /// Fails the frames that this request has taken on, but those in `brought`.
    void FailFramesInFlight(const std::set<int64_t>& brought = {}) const;
    /// Leaves a failed frame in the cache for each of `frames` that has no picture there.
    void MarkFailed(const std::set<int64_t>& frames) const;

    const std::shared_ptr<vodurav::threads::AsyncExecutor> mReadExecutor;
    const std::shared_ptr<DecoderState> mState;
    const vodurav::utility::Guid mIdentifier;
    const int64_t mFrame;
    const FrameFormat mFormat;
    const SvTime mFrameDuration;
    /// The state's count of flushes when it was made.
    const uint64_t mFlushCount;
    std::weak_ptr<TV::IdentifiedDecodeQueue> mQueue;
    bool mIsSynchronous = false;
    TV::VideoFrameRef mOwnPicture;
    std::atomic<bool> mIsCancelled = false;

    std::map<int64_t, StorageFrame> mStorageFrames;
    /// What this request has put into the state's set, and under that set's lock.
    std::vector<int64_t> mInFlightFrames;
    /// Also under that lock: the frame-table index asked for, while it is among the state's asked
    /// frames.
    std::optional<int64_t> mAskedIndex;
    struct HeldPicture
    {
        int64_t frame;
        TV::VideoFrameRef picture;
    };
    /// Caches the pictures that were held back for those that ask for them, but the settled ones.
    void CacheAsked(const std::vector<HeldPicture>& asked) const;
    /// Before a picture of a decode that runs ahead, while the track's pictures and GOPs take more
    /// memory than play needs (RoomForPictures.cpp). `waited` adds up its waits.
    void WaitForRoom(int64_t storageIndex, std::vector<HeldPicture>& asked,
                     std::chrono::steady_clock::duration& waited);
    /// Also under that lock: the pictures that it decoded, by storage index, for the requests that
    /// come to wait for them before it ends, but those that the host has collected meanwhile.
    /// Those that it did not cache had been cached lately.
    std::map<int64_t, HeldPicture> mHeldPictures;
    /// Also under that lock: the frames of other requests that it took on, which it must give back
    /// when it ends before it has decoded them.
    std::vector<int64_t> mAdoptions;
    bool mHasDecoded = false;
    /// A picture, its decoder or its place in the cache could not be had: where its frame did not
    /// come, memory is the cause.
    /// Also set by a cancel that caches what others await, on its own thread.
    mutable std::atomic<bool> mWasShortOfMemory = false;

    vodurav::threads::Gate mReadsDone{false};
    /// One more than are running, until WaitForReads, so that the gate does not open in between.
    std::atomic<uint32_t> mOutstandingReads = 1;
    std::atomic<int> mReadResult = KVL::kOk;

    HostFrame mGopBuffer;
    /// The storage indexes of the frames in the buffer; the first is an I frame.
    std::vector<int64_t> mGopFrames;
    size_t mGopSize = 0;
};
