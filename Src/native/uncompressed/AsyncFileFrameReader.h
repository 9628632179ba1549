// Brings uncompressed and DV samples into host frames without blocking the host. Reads cover whole
// sectors and land in the frame itself where its layout allows. DV is read in large blocks that
// stay in the host's cache and serve the neighbouring frames too.
#pragma once

#include "Src/native/uncompressed/RawConversion.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/Suites.h"
#include "platform/core/Executors.h"
#include "platform/foundation/AsyncFileReader.h"

#include <condition_variable>
#include <list>
#include <vector>

namespace Importer {

struct FrameRead
{
    uint64_t offset = 0;
    int32_t frameIndex = 0;
    uint32_t size = 0;
    FrameFormat format{};
    zelmediatypes::PixelAspectRatio aspect{};
};

/// Once it is set up and open, any thread may queue reads and wait for them.
class AsyncFileFrameReader
{
public:
    /// Runs on a reader thread, once for each request: with its frame, or with one marked as failed
    /// when it could not be read. The handle is only lent.
    using Completion = std::function<void(SvPix frame, int32_t frameIndex)>;

    ~AsyncFileFrameReader();

    /// A block size of 0 reads each sample by itself.
    void Initialize(const std::u16string& path, const BasicSuite& basicSuite, uint32_t poolId,
                    uint32_t blockSize);
    void SetConversion(RawConversion conversion) { mConversion = conversion; }
    void SetCompletion(Completion completion) { mCompletion = std::move(completion); }
    ImportResult Open();

    /// A request that a read in flight can serve starts none of its own. OutOfMemory when it
    /// cannot be taken; once taken, its frame comes, as read or marked failed, or where not even
    /// that can be made, it stops being coming.
    ImportResult QueueFrameRead(const FrameRead& request);
    /// Whether a request taken for the frame has not yet delivered it.
    bool IsFrameComing(int32_t frameIndex) const;
    ImportResult WaitForPendingReads();
    void Close();

private:
    /// One range of the file on its way into memory.
    struct Piece
    {
        uint64_t start = 0;
        size_t length = 0;
        HostFrame buffer{};
        uint8_t* address = nullptr;
        size_t bytesRead = 0;
        bool isCached = false;
    };

    struct Read
    {
        /// The first one started the read. Guarded by the mutex while the read is in flight.
        std::vector<FrameRead> requests;
        std::vector<Piece> pieces{};
        /// The one piece's buffer is the frame itself.
        bool isInPlace = false;
        size_t piecesToCome = 0;
    };
    using ReadPtr = std::shared_ptr<Read>;

    void ReadFrame(const FrameRead& request);
    /// False when it did not take the request, which then is still to end.
    bool StartReadFrame(const FrameRead& request);
    bool JoinReadInFlight(const FrameRead& request);
    bool CanServe(const Read& read, const FrameRead& request) const;
    bool PrepareDirectRead(Read& read) const;
    bool FetchBlocks(Read& read) const;
    void Start(const ReadPtr& read);
    void OnPieceRead(const ReadPtr& read, Piece& piece, size_t bytesRead);
    void FinishFrames(const Read& read);
    void FailFrame(const FrameRead& request);
    /// Ends a request, with its frame or, when not even a failed one could be made, without.
    void Deliver(SvPix frame, const FrameRead& request);
    HostFrame CopyFromPieces(const Read& read, const FrameRead& request) const;
    void EndWork();

    std::u16string mPath;
    const SvPixCacheSuite* mCache = nullptr;
    const MemoryManagerSuite* mMemoryManager = nullptr;
    uint32_t mPoolId = kNoDecoderPool;
    uint32_t mBlockSize = 0;
    RawConversion mConversion = RawConversion::None;
    Completion mCompletion;
    KVL::AsyncFileReader mFile;
    std::shared_ptr<vodurav::threads::AsyncThreadedExecutor> mExecutor;

    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    std::list<ReadPtr> mInFlight;
    /// The frame of each request taken and not yet ended, once for each.
    std::vector<int32_t> mComing;
    /// Jobs that have not run to their end, and reads whose frames are not yet delivered.
    size_t mUnfinished = 0;
};

} // namespace Importer
