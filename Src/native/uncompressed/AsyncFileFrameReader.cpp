/*
 * Each request passes through a job on the executor, which joins it to a read already in flight or
 * starts a new one. A read is made of pieces, either one window of whole sectors or the blocks
 * that the sample touches, and the completion of its last missing piece turns the bytes into
 * frames. Deliver ends the requests, handing over a good or a failed frame and then striking it
 * from the list of coming ones. One mutex guards that list, the reads in flight and the count of
 * unfinished work, and closing waits for that count to reach zero. Initialize has to come before
 * Open, and both before the first request.
 */
#include "Src/native/uncompressed/AsyncFileFrameReader.h"

#include "Src/native/SampleRange.h"
#include "platform/core/Assertions.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/Pixwell.h"

#include <new>

namespace Importer {
namespace {

/// The host's vector code expects packed pixels to begin at a multiple of this.
constexpr size_t kPixelAlignment = 16;

/// An exception only loses the frame: the bookkeeping after it must run, or closing never ends.
template <class Work>
void RunGuarded(Work work)
{
    try {
        work();
    } catch (...) {
        vodurav::utility::exceptions::ReportGuardedException("AsyncFileFrameReader", "RunGuarded");
    }
}

} // namespace

AsyncFileFrameReader::~AsyncFileFrameReader()
{
    Close();
    // The reservation is given back only after Close has waited for the reads that use the pool.
    // The suite is null if Initialize never ran.
    if (mMemoryManager) {
        mMemoryManager->ReserveMemory(mPoolId, 0);
    }
}

void AsyncFileFrameReader::Initialize(const std::u16string& path, const BasicSuite& basicSuite,
                                      uint32_t poolId, uint32_t blockSize)
{
    using namespace vodurav::threads;
    mPath = path;
    mCache = AcquireSuite<SvPixCacheSuite>(basicSuite);
    mMemoryManager = AcquireSuite<MemoryManagerSuite>(basicSuite);
    mPoolId = poolId;
    mBlockSize = blockSize;
    mExecutor = CreateSubExecutor(CreateIOBoundExecutor(), 1);
}

ImportResult AsyncFileFrameReader::Open()
{
    return KVL::Failed(mFile.Open(mPath)) ? ImportResult::ReadFailed : ImportResult::Ok;
}

ImportResult AsyncFileFrameReader::QueueFrameRead(const FrameRead& request)
{
    if (mPoolId == kNoDecoderPool) {
        return ImportResult::BadFile;
    }
    const std::lock_guard lock(mMutex);
    try {
        mComing.push_back(request.frameIndex);
    } catch (const std::bad_alloc&) {
        return ImportResult::OutOfMemory;
    }
    try {
        mExecutor->Post([this, request] {
            ReadFrame(request);
            EndWork();
        });
    } catch (const std::bad_alloc&) {
        // The mutex has been held since the push, so the last entry is still this request's own.
        mComing.pop_back();
        return ImportResult::OutOfMemory;
    }
    // Counting after the post is sound because the job's EndWork needs the mutex held here, so the
    // count cannot be lowered before it is raised.
    ++mUnfinished;
    return ImportResult::Ok;
}

bool AsyncFileFrameReader::IsFrameComing(int32_t frameIndex) const
{
    const std::lock_guard lock(mMutex);
    return std::ranges::count(mComing, frameIndex) > 0;
}

ImportResult AsyncFileFrameReader::WaitForPendingReads()
{
    // Without a pool QueueFrameRead takes no request, so there is nothing to wait for, and Close
    // can ignore this result.
    if (mPoolId == kNoDecoderPool) {
        return ImportResult::BadFile;
    }
    std::unique_lock lock(mMutex);
    mIdle.wait(lock, [this] { return mUnfinished == 0; });
    return ImportResult::Ok;
}

void AsyncFileFrameReader::Close()
{
    WaitForPendingReads();
    mFile.Close();
}

void AsyncFileFrameReader::EndWork()
{
    const std::lock_guard lock(mMutex);
    // Notifying under the mutex keeps a waiter from returning, and perhaps destroying the reader,
    // while notify_all still uses the condition variable.
    if (--mUnfinished == 0) {
        mIdle.notify_all();
    }
}

void AsyncFileFrameReader::ReadFrame(const FrameRead& request)
{
    bool isTaken = false;
    RunGuarded([&] { isTaken = StartReadFrame(request); });
    // An exception leaves isTaken false as well, so a frame whose read could not be set up is
    // failed just like a refused one.
    if (!isTaken) {
        FailFrame(request);
    }
}

bool AsyncFileFrameReader::StartReadFrame(const FrameRead& request)
{
    // The limit on the offset also keeps offset + size from wrapping in the 64-bit sums further
    // on, since the size has only 32 bits.
    if (request.size == 0 || request.offset > INT64_MAX) {
        return false;
    }
    if (JoinReadInFlight(request)) {
        return true;
    }
    // Blocks may be cached, and are of a bounded size: only a read of the frame's own size is
    // measured against the file.
    if (mBlockSize == 0 && !IsSampleInFile(mPath, request.offset, request.size)) {
        return false;
    }
    const auto read = std::make_shared<Read>(Read{{request}});
    if (!(mBlockSize != 0 ? FetchBlocks(*read) : PrepareDirectRead(*read))) {
        return false;
    }
    // Counted before anything is queued, because completions on other threads lower this number.
    read->piecesToCome = size_t(std::ranges::count(read->pieces, false, &Piece::isCached));
    // With every block cached the frame is made right here. The read is never listed as in flight,
    // and the job's own count keeps closing at bay.
    if (read->piecesToCome == 0) {
        FinishFrames(*read);
    } else {
        Start(read);
    }
    return true;
}

bool AsyncFileFrameReader::JoinReadInFlight(const FrameRead& request)
{
    const std::lock_guard lock(mMutex);
    for (const ReadPtr& read : mInFlight) {
        if (CanServe(*read, request)) {
            read->requests.push_back(request);
            return true;
        }
    }
    return false;
}

bool AsyncFileFrameReader::CanServe(const Read& read, const FrameRead& request) const
{
    // A direct read holds one sample, so only the same frame in the same pixel format can share
    // it. With blocks the byte range decides, and each request gets its own copy: blocks of 1000
    // bytes starting at 2000 and 3000 serve any range that ends at 4000 or before.
    if (mBlockSize == 0) {
        const FrameRead& first = read.requests.front();
        return request.frameIndex == first.frameIndex &&
               request.format.pixelFormat == first.format.pixelFormat;
    }
    return request.offset >= read.pieces.front().start &&
           request.offset + request.size <= read.pieces.back().start + mBlockSize;
}

bool AsyncFileFrameReader::PrepareDirectRead(Read& read) const
{
    const FrameRead& request = read.requests.front();
    const uint32_t sectorSize = mFile.GetSectorSize();
    const SectorWindow window(request.offset, request.size, sectorSize);
    Piece& piece = read.pieces.emplace_back(Piece{window.start, window.length});

    // The pixels would begin skip bytes into a sector. A skip of 480 is a multiple of 16 and may
    // be read in place, while 488 sends packed pixels through a raw buffer and a copy.
    const bool isAligned = window.skip % kPixelAlignment == 0 ||
                           !TV::SDKToBEPixelFormat(request.format.pixelFormat).IsPacked();
    if (isAligned && mConversion == RawConversion::None) {
        piece.buffer = HostFrame::CreateDiskAligned(request.format, request.aspect, sectorSize,
                                                    uint32_t(window.skip));
        // The frame can take the bytes directly only if it is exactly as large as the sample.
        // Otherwise its rows are padded differently, and the raw buffer below replaces it.
        read.isInPlace = piece.buffer.GetBytes().size() == request.size;
    }
    if (!read.isInPlace) {
        piece.buffer = HostFrame::CreateRawBuffer(window.length, sectorSize);
    }
    // In place, the read begins skip bytes before the picture, so that the sample's first byte
    // lands on the frame's first. CreateDiskAligned was told the skip for this reason.
    piece.address = piece.buffer.GetBytes().data() - (read.isInPlace ? window.skip : 0);
    return bool(piece.buffer);
}

bool AsyncFileFrameReader::FetchBlocks(Read& read) const
{
    const FrameRead& request = read.requests.front();
    // A sample smaller than a block touches two blocks at most.
    if (request.size >= mBlockSize) {
        return false;
    }
    // With blocks of 1000 bytes, a sample of 300 at 1900 needs those starting at 1000 and 2000,
    // which are cached under the numbers 1 and 2. OnPieceRead stores them under the same numbers.
    const SectorWindow blocks(request.offset, request.size, mBlockSize);
    for (uint64_t start = blocks.start; start < blocks.start + blocks.length; start += mBlockSize) {
        Piece piece{start, mBlockSize,
                    HostFrame::FindRawBuffer(mPoolId, int64_t(start / mBlockSize))};
        piece.isCached = piece.buffer.GetBytes().size() == mBlockSize;
        if (piece.isCached) {
            piece.bytesRead = mBlockSize;
        } else if (!(piece.buffer =
                         HostFrame::CreateRawBuffer(mBlockSize, mFile.GetSectorSize()))) {
            return false;
        }
        piece.address = piece.buffer.GetBytes().data();
        read.pieces.push_back(std::move(piece));
    }
    return true;
}

void AsyncFileFrameReader::Start(const ReadPtr& read)
{
    // Listed first: the last completion may take the pieces away before the loop below has ended.
    std::vector<Piece*> missing;
    for (Piece& piece : read->pieces) {
        if (!piece.isCached) {
            missing.push_back(&piece);
        }
    }
    {
        // The read must be listed and counted before its first piece is queued, as a completion
        // may run at once and undo both. Its count is separate from the job's, which ends without
        // waiting for the file.
        const std::lock_guard lock(mMutex);
        mInFlight.push_back(read);
        ++mUnfinished;
    }
    for (Piece* piece : missing) {
        const auto completion = [this, read, piece](KVL::Status status, size_t bytesRead) {
            OnPieceRead(read, *piece, KVL::Failed(status) ? 0 : bytesRead);
        };
        // Every piece must come back, or the read never ends and closing waits for ever.
        KVL::Status queued = KVL::kOutOfMemory;
        try {
            queued =
                mFile.QueueReadRequest(piece->start, piece->length, piece->address, completion);
        } catch (...) {
            vodurav::utility::exceptions::ReportGuardedException("AsyncFileFrameReader", "Start");
        }
        // A piece that could not be queued comes back with 0 bytes. Requests that lie wholly in
        // the other pieces can still succeed.
        if (KVL::Failed(queued)) {
            completion(queued, 0);
        }
    }
}

void AsyncFileFrameReader::OnPieceRead(const ReadPtr& read, Piece& piece, size_t bytesRead)
{
    // The file's last block is not kept: nothing would tell later readers where its data ends.
    if (mBlockSize != 0 && bytesRead == mBlockSize) {
        // Only a saving: the read must still end, or closing waits for ever.
        RunGuarded([&] {
            mCache->AddRawBuffer(mPoolId, piece.buffer.Get(), int64_t(piece.start / mBlockSize));
        });
    }
    {
        const std::lock_guard lock(mMutex);
        // Written under the mutex, so that the thread finishing the last piece sees the byte
        // counts of all the others.
        piece.bytesRead = bytesRead;
        if (--read->piecesToCome > 0) {
            return;
        }
        // From here on no request can join, so FinishFrames may walk the requests without the
        // mutex. It must not hold it, because Deliver locks it again.
        mInFlight.remove(read);
    }
    RunGuarded([&] { FinishFrames(*read); });
    // The completion still holds the read, so the buffers are released by hand before EndWork lets
    // Close return. EndWork comes last because the reader may be gone after it.
    read->pieces.clear();
    EndWork();
}

void AsyncFileFrameReader::FinishFrames(const Read& read)
{
    const Piece& first = read.pieces.front();
    for (const FrameRead& request : read.requests) {
        HostFrame copy;
        if (!read.isInPlace) {
            RunGuarded([&] { copy = CopyFromPieces(read, request); });
        }
        // Matters for a read in place, which has one piece. The file may end inside the last
        // sector: a sample of 3000 bytes at 1000, read from 512, is whole once 3488 bytes have
        // come.
        const bool isWhole = request.offset + request.size <= first.start + first.bytesRead;
        if (copy) {
            Deliver(copy.Get(), request);
        } else if (read.isInPlace && isWhole) {
            Deliver(first.buffer.Get(), request);
        } else {
            FailFrame(request);
        }
    }
}

void AsyncFileFrameReader::FailFrame(const FrameRead& request)
{
    HostFrame frame;
    RunGuarded([&] { frame = HostFrame::CreateFailed(request.format, request.aspect); });
    Deliver(frame.Get(), request);
}

void AsyncFileFrameReader::Deliver(SvPix frame, const FrameRead& request)
{
    if (frame) {
        RunGuarded([&] { mCompletion(frame, request.frameIndex); });
    }
    // After the frame is in the cache: whoever looks for it finds it there or still coming.
    const std::lock_guard lock(mMutex);
    // A frame requested twice is listed twice, and each delivery removes one entry. The order of
    // the list carries no meaning, so the last entry fills the gap.
    if (const auto found = std::ranges::find(mComing, request.frameIndex); found != mComing.end()) {
        *found = mComing.back();
        mComing.pop_back();
    }
}

HostFrame AsyncFileFrameReader::CopyFromPieces(const Read& read, const FrameRead& request) const
{
    std::vector<std::span<const uint8_t>> parts;
    size_t found = 0;
    for (const Piece& piece : read.pieces) {
        // Cuts the sample's range to what the piece really holds. For 300 bytes at 1900 in blocks
        // of 1000 the parts are 100 and 200 bytes; a short or failed piece leaves found below the
        // size, and no frame is made.
        const uint64_t from = std::max(request.offset, piece.start);
        const uint64_t to = std::min(request.offset + request.size, piece.start + piece.bytesRead);
        if (from < to) {
            found += parts.emplace_back(piece.address + (from - piece.start), to - from).size();
        }
    }
    HostFrame frame = found == request.size
                          ? HostFrame::CreatePicture(request.format, request.aspect)
                          : HostFrame();
    if (!frame) {
        return {};
    }
    const bool isVerbatim = mConversion == RawConversion::None && frame.GetBytes().size() == found;
    if (!isVerbatim && parts.size() == 1) {
        return ConvertRawFrame(mConversion, parts.front(), frame) ? std::move(frame) : HostFrame();
    }

    // A conversion needs the rows in one run, so parts from several blocks are joined first.
    // Verbatim bytes go straight into the frame.
    std::vector<uint8_t> joined(isVerbatim ? 0 : found);
    uint8_t* next = isVerbatim ? frame.GetBytes().data() : joined.data();
    for (const std::span<const uint8_t> part : parts) {
        PW_CopyMemory(next, part.data(), part.size());
        next += part.size();
    }
    return isVerbatim || ConvertRawFrame(mConversion, joined, frame) ? std::move(frame)
                                                                     : HostFrame();
}

} // namespace Importer
