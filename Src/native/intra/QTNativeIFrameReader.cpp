/*
 * Brings frames to the host in two ways: GetSourceVideo reads and decodes while the caller waits,
 * and QueueFrameRequest hands the same work to a queue as an IFrameDecodeRequest.
 * PrepareDecodeQueue has to come before the second, which is refused without a queue. The decoder,
 * the file and the queue are made on first need under mLock, which is recursive because the
 * methods that hold it call one another. Reads cover whole windows around a sample, and the sample
 * is then cut out of the buffer.
 */
#include "Src/native/intra/QTNativeIFrameReader.h"

#include "Src/native/SampleRange.h"
#include "Src/native/intra/IFrameDecodeRequest.h"
#include "platform/codec/Decompressor.h"
#include "platform/core/Gate.h"
#include "platform/core/Hashes.h"

#include <boost/make_shared.hpp>
#include <condition_variable>
#include <mutex>

using vodurav::threads::RecursiveMutex;
using vodurav::utility::Guid;

namespace {

/// One for the queues of all readers, for as long as any of them lives.
std::shared_ptr<vodurav::threads::AsyncExecutor> GetSharedExecutor()
{
    using namespace vodurav::threads;
    // The weak pointer lets the executor go with its last user. The mutex makes the look and the
    // creation one step, so that two threads cannot each make one.
    static std::mutex mutex;
    static std::weak_ptr<AsyncExecutor> shared;

    const std::lock_guard lock(mutex);
    std::shared_ptr<AsyncExecutor> executor = shared.lock();
    if (!executor) {
        // `executor` takes ownership first; the weak pointer alone would expire at once.
        shared = executor = CreateSubExecutor(GetDecodeExecutor(), kParentParallelism);
    }
    return executor;
}

/// Waits for the read: OutOfMemory where it could not be queued for that, OtherError where it
/// failed or stopped short of the end of the window's range.
ImportResult ReadWindow(KVL::AsyncFileReader& file, const SectorWindow& window, uint8_t* buffer)
{
    vodurav::threads::Gate gate(false);
    bool isWhole = false;
    const auto completion = [&](KVL::Status status, size_t bytesRead) {
        // Measured against what the sample needs, not the window's length: a read may stop short
        // of the latter and still hold the whole sample.
        isWhole = !KVL::Failed(status) && bytesRead >= window.needed;
        gate.Open();
    };
    // This value stands where queueing throws bad_alloc before it can answer.
    KVL::Status queued = KVL::kOutOfMemory;
    try {
        queued = file.QueueReadRequest(window.start, window.length, buffer, completion);
    } catch (const std::bad_alloc&) {}
    if (KVL::Failed(queued)) {
        return queued == KVL::kOutOfMemory ? ImportResult::OutOfMemory : ImportResult::OtherError;
    }
    // The gate comes first: `isWhole` may be read only once the completion has written it, and the
    // completion refers to this function's locals.
    return gate.PassThrough() && isWhole ? ImportResult::Ok : ImportResult::OtherError;
}

} // namespace

void QTNativeIFrameReader::CloseFiles()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    mDecoderState.reset();
    mFile.reset();
    QTNativeReader::CloseFiles();
}

// The format counts when the decoder is made; later calls get that same decoder until CloseFiles
// drops it, and GetSourceVideo passes the format along with each frame. A failed creation leaves
// the member empty, so the next call tries again.
boost::shared_ptr<Varnel::DecoderState>
QTNativeIFrameReader::CheckDecoderState(SvPixelFormat format)
{
    const RecursiveMutex::ScopedLock lock(mLock, "QTNativeIFrameReader::CheckDecoderState");
    if (mDecoderState) {
        return mDecoderState;
    }
    if (std::optional<Varnel::DecoderParameters> parameters = ChooseDecoder(mVideoTrack)) {
        parameters->format = {mWidth, mHeight, format};
        parameters->aspect = mPixelAspect;
        parameters->codecData = mCodecHeader;
        if (mImxMatrix) {
            // What the sequence does not name is converted by the matrix its layout was chosen
            // by, not by the 'colr' atom where the sequence describes its colour.
            parameters->properties.SetValue(Varnel::kDecoderParameter_TaggedMatrix, *mImxMatrix);
        }
        mDecoderState = Varnel::CreateDecoderState(*parameters, mDecoderPoolId, mSuites.pix);
    }
    return mDecoderState;
}

std::shared_ptr<KVL::AsyncFileReader> QTNativeIFrameReader::OpenSampleFile()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    if (mFile) {
        return mFile;
    }
    // One that failed to open refuses its reads, and is not kept: the file may come back.
    auto file = std::make_shared<KVL::AsyncFileReader>();
    if (!KVL::Failed(file->Open(mSamplePath))) {
        mFile = file;
    }
    return file;
}

// Hands out a shared copy, so that Flush can wait on the queue without holding mLock and keeping
// other calls out.
std::shared_ptr<TV::IdentifiedDecodeQueue> QTNativeIFrameReader::GetQueue() const
{
    const RecursiveMutex::ScopedLock lock(mLock);
    return mQueue;
}

ImportResult QTNativeIFrameReader::ReadSample(int32_t frame, Sample& sample)
{
    const std::optional<QT::SampleEntry> entry = FindFrameSample(frame);
    return entry ? ReadSampleStart(*entry, entry->size, sample) : ImportResult::OtherError;
}

ImportResult QTNativeIFrameReader::ReadSampleStart(const QT::SampleEntry& entry, uint32_t size,
                                                   Sample& sample)
{
    // Asking for 4096 bytes of a sample of 1500 gives 1500. The check below still takes the
    // entry's full size, so a sample cut off by the file's end is refused even where its first
    // bytes are there.
    size = std::min(size, entry.size);
    if (!IsSampleInFile(mSamplePath, entry.offset, entry.size)) {
        return ImportResult::OtherError;
    }
    const std::shared_ptr<KVL::AsyncFileReader> file = OpenSampleFile();
    const SectorWindow window(entry.offset, size, file->GetSectorSize());
    HostFrame buffer = HostFrame::CreateRawBuffer(window.length, file->GetSectorSize());
    if (!buffer) {
        return ImportResult::OutOfMemory;
    }
    if (const ImportResult read = ReadWindow(*file, window, buffer.GetBytes().data());
        read != ImportResult::Ok) {
        return read;
    }
    // The span is taken before the move, which hands the memory over to the sample.
    sample.bytes = buffer.GetBytes().subspan(window.skip, size);
    sample.buffer = std::move(buffer);
    return ImportResult::Ok;
}

// `samples` must have a place for each entry. Nothing is returned: a caller tells a failure by the
// sample's empty buffer, and cannot tell want of memory from a failed read.
void QTNativeIFrameReader::ReadSampleStarts(std::span<const QT::SampleEntry> entries,
                                            std::span<Sample> samples)
{
    const std::shared_ptr<KVL::AsyncFileReader> file = OpenSampleFile();
    const uint32_t sectorSize = file->GetSectorSize();
    std::mutex mutex;
    std::condition_variable completed;
    size_t pending = 0;
    // An entry that is never queued keeps its 0 and so counts as unread.
    std::vector<uint8_t> isWhole(entries.size(), 0);
    std::vector<HostFrame> buffers(entries.size());
    // Whatever may throw is done before the first read is queued: a queued read's completion
    // refers to what lives here.
    for (size_t at = 0; at < entries.size(); ++at) {
        const QT::SampleEntry& entry = entries[at];
        if (entry.size != 0 && IsSampleInFile(mSamplePath, entry.offset, entry.size)) {
            const SectorWindow window(entry.offset, entry.size, sectorSize);
            buffers[at] = HostFrame::CreateRawBuffer(window.length, sectorSize);
        }
    }
    for (size_t at = 0; at < entries.size(); ++at) {
        const QT::SampleEntry& entry = entries[at];
        if (!buffers[at]) {
            continue;
        }
        const SectorWindow window(entry.offset, entry.size, sectorSize);
        // `at` and `needed` are copied, for the loop's own variables may be gone when the read
        // ends; the rest outlives the wait below.
        const auto completion = [&, at, needed = window.needed](KVL::Status status,
                                                                size_t bytesRead) {
            const std::lock_guard hold(mutex);
            isWhole[at] = !KVL::Failed(status) && bytesRead >= needed;
            // The count may touch zero early: if the first read ends before the second is counted,
            // it goes 1, 0, 1. The wait looks at it only after the loop. Notifying under the mutex
            // keeps the waiter from returning, and `completed` from going, during the call.
            if (--pending == 0) {
                completed.notify_all();
            }
        };
        {
            // Counted before it is queued, since the read may complete before QueueReadRequest
            // returns and would then take the unsigned count below zero.
            const std::lock_guard hold(mutex);
            ++pending;
        }
        // A read that could not be queued has no completion.
        bool isQueued = false;
        try {
            isQueued = !KVL::Failed(file->QueueReadRequest(
                window.start, window.length, buffers[at].GetBytes().data(), completion));
        } catch (const std::bad_alloc&) {}
        if (!isQueued) {
            const std::lock_guard hold(mutex);
            --pending;
        }
    }
    // The completions refer to what lives here: every one that was queued has run before it goes.
    std::unique_lock hold(mutex);
    completed.wait(hold, [&] { return pending == 0; });
    for (size_t at = 0; at < entries.size(); ++at) {
        if (isWhole[at]) {
            const SectorWindow window(entries[at].offset, entries[at].size, sectorSize);
            samples[at].bytes = buffers[at].GetBytes().subspan(window.skip, entries[at].size);
            samples[at].buffer = std::move(buffers[at]);
        }
    }
}

// The lock spans the read and the reset, so that no other thread picks up the file through
// OpenSampleFile in between. The sample has its own buffer and does not need the file afterwards.
ImportResult QTNativeIFrameReader::ReadFirstSample(Sample& sample)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    const ImportResult result = ReadSample(0, sample);
    mFile.reset();
    return result;
}

ImportResult QTNativeIFrameReader::GetSourceVideo(const SourceVideoRecord& request, uint32_t)
{
    const FrameFormat format = GetRequestedFormat(request);
    // Needed even for a format that is passed through. The local pointer keeps the decoder alive
    // if CloseFiles runs during the read.
    const auto decoder = CheckDecoderState(format.pixelFormat);
    if (!decoder) {
        return ImportResult::OtherError;
    }
    const int32_t frame = GetRequestedFrame(request);
    Sample sample;
    if (const ImportResult read = ReadSample(frame, sample); read != ImportResult::Ok) {
        return read;
    }
    // The frame goes to the host as the sample's bytes with the codec header; Release gives up
    // ownership to the caller's record.
    if (IsPassThroughFormat(format.pixelFormat)) {
        *request.outFrame = HostFrame::CreatePassThrough(format, mPixelAspect,
                                                         mCodecHeader.GetBytes(), sample.bytes)
                                .Release();
        return *request.outFrame ? ImportResult::Ok : ImportResult::OutOfMemory;
    }
    return decoder->DecodeFrame(*request.outFrame, sample.bytes, {frame, format}, false);
}

void QTNativeIFrameReader::PrepareDecodeQueue()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    // Called for its effect: the file is already open when the first request asks for it.
    OpenSampleFile();
    // A second asynchronous importer shares the queue: a new one would drop the first's requests.
    if (!mQueue) {
        mQueue = TV::CreateIdentifiedDecodeQueue(GetSharedExecutor());
    }
}

ImportResult QTNativeIFrameReader::QueueFrameRequest(const SourceVideoRecord& request)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    const FrameFormat format = GetRequestedFormat(request);
    const int32_t frame = GetRequestedFrame(request);
    const std::optional<QT::SampleEntry> sample = FindFrameSample(frame);
    // The decoder is made before the identifier is calculated, which mixes in its ID. The lock is
    // held to the end, so that the request's decoder, file and path belong together.
    const auto decoder = CheckDecoderState(format.pixelFormat);
    if (!decoder || !sample || !mQueue) {
        return ImportResult::BadFile;
    }
    const int queued =
        mQueue->QueueRequest(boost::make_shared<IFrameDecodeRequest>(IFrameDecodeRequest::Setup{
            CalculateRequestIdentifier(request), frame, *sample, format, mCodec, mPixelAspect,
            mCodecHeader, decoder, OpenSampleFile(), mSamplePath}));
    // Want of memory is tested first to keep an answer of its own; other negative results become
    // BadFile.
    return queued == KVL::kOutOfMemory ? ImportResult::OutOfMemory
           : queued < 0                ? ImportResult::BadFile
                                       : ImportResult::Ok;
}

// Finds the request by calculating its identifier anew. Without a queue there is nothing to
// cancel, and the answer is still Ok.
ImportResult QTNativeIFrameReader::CancelFrameRequest(const SourceVideoRecord& request)
{
    if (const auto queue = GetQueue()) {
        queue->CancelRequest(CalculateRequestIdentifier(request));
    }
    return ImportResult::Ok;
}

ImportResult QTNativeIFrameReader::Flush()
{
    if (const auto queue = GetQueue()) {
        queue->FlushRequests();
        queue->WaitForRequests();
    }
    return ImportResult::Ok;
}

// Equal input gives an equal identifier: a cancellation matches its request while the decoder,
// path, frame and requested size are unchanged. Of the formats the first alone counts, and a
// default one stands in where none is given.
Guid QTNativeIFrameReader::CalculateRequestIdentifier(const SourceVideoRecord& request)
{
    const FrameFormat asRequested = request.formatCount > 0 ? request.formats[0] : FrameFormat{};
    const RecursiveMutex::ScopedLock lock(mLock);
    return vodurav::utility::Murmur3Mixer()
        .Mix("QTNativeIFrameReader Frame Identifier Hash")
        .Mix(mDecoderState ? mDecoderState->GetID() : Guid())
        .Mix(mSamplePath)
        .Mix(GetRequestedFrame(request))
        .Mix(asRequested.width)
        .Mix(asRequested.height)
        .ToGuid();
}
