// The frame operations: what all readers share, and the reading of uncompressed and DV frames.
#include "Src/frontend/DraftSize.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/ColourTag.h"
#include "Src/native/OpenDecision.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/SampleRange.h"
#include "Src/native/dv/DVCodecs.h"
#include "Src/native/uncompressed/AsyncFileFrameReader.h"
#include "platform/container/atoms/ColourAtom.h"
#include "platform/core/Assertions.h"
#include "platform/core/Gate.h"
#include "platform/core/Trace.h"
#include "platform/framework/PixelFormats.h"
#include "platform/mediatypes/FrameTiming.h"
#include "platform/pixels/FramePacker.h"

using vodurav::debug::TraceSite;
using vodurav::threads::RecursiveMutex;

namespace {

/// Uncompressed Y'CbCr names its matrix in the description's 'colr' atom alone; one that names
/// none takes BT.709 or BT.601 by the height, as the movie client and ffmpeg convert it, and one
/// that no layout names the layout nearest it.
SvPixelFormat ChoosePixelFormat(FourCC codec, int32_t height, int32_t taggedMatrix)
{
    using enum SvPixelFormat;
    // The matrix decides only between the 709 and 601 names of v210, UYVY and 2vuy. The branches
    // for the other codecs ignore it, so their callers may pass any tag.
    const bool is709 =
        Pixwell::NearestLayoutMatrix(Pixwell::ChooseYuvMatrix(taggedMatrix, height)) ==
        Pixwell::YuvMatrix::BT709;
    if (const DVCodec* dv = FindDVCodec(codec)) {
        return dv->pixelFormat;
    }
    if (IsOneOf(codec, "v210")) {
        return is709 ? V210_422_10u_709 : V210_422_10u_601;
    }
    if (IsOneOf(codec, "UYVY", "2vuy")) {
        return is709 ? UYVY_422_8u_709 : UYVY_422_8u_601;
    }
    if (IsTenBitRGBCodec(codec)) {
        return RGB_444_10u;
    }
    return IsIMXCodec(codec) ? YUYV_422_8u_601 : BGRA_4444_8u;
}

// One blocking read as ReadBytesNow waits for it. It lives on that method's stack and its address
// is the context of the read, so the method may not return between a started read and the opening
// of the gate.
struct WaitingRead
{
    vodurav::threads::Gate gate{false};
    bool isWhole = false;

    static void Complete(SuiteResult error, AsyncFileRef, uint64_t, uint64_t requestedSize,
                         uint64_t bytesRead, void*, void* context)
    {
        auto& read = *static_cast<WaitingRead*>(context);
        // A read that ends early without an error is a failure too: the rest of the buffer was
        // never filled. The result is stored before the gate opens, since the waiting thread may
        // destroy this object as soon as it gets through.
        read.isWhole = error == kSuiteOk && bytesRead == requestedSize;
        read.gate.Open();
    }
};

} // namespace

// Appends to the list without clearing it, which NativeReaderGetInfo does first. The colour tag is
// read only for the Y'CbCr codecs whose format depends on it.
void QTNativeReader::GetPixelFormats(const QT::IQTTrackRef& track,
                                     std::vector<SvPixelFormat>& formats)
{
    const FourCC codec = track->GetCodecType(0);
    const bool isYuv = IsOneOf(codec, "v210", "UYVY", "2vuy");
    formats.push_back(ChoosePixelFormat(codec, track->GetHeight(0),
                                        isYuv ? ReadTaggedMatrix(track) : QT::kUnnamedMatrix));
}

ImportResult QTNativeReader::GetIndexedPixelFormat(int32_t index, SvPixelFormat& format) const
{
    // As an unsigned number a negative index becomes a huge one, so this one comparison refuses
    // both ends.
    if (uint32_t(index) >= mPixelFormats.size()) {
        return ImportResult::IndexPastEnd;
    }
    format = mPixelFormats[size_t(index)];
    return ImportResult::Ok;
}

// Each index halves the stored size once more, rounding down: 1920x1080 is 480x270 at index 2.
// MoreFrameSizes invites the host to ask for the next index, Ok ends the list.
ImportResult QTNativeReader::GetPreferredFrameSize(FrameSizeRecord& record) const
{
    constexpr int32_t kLeastHeightToHalve = 200;
    // A shift of a 32-bit number by 32 or more, or by less than 0, is undefined, hence the limits.
    const int32_t index = std::clamp<int32_t>(record.sizeIndex + 0, 0, 31);
    const int32_t width = record.width = mWidth >> index;
    const int32_t height = record.height = mHeight >> index;
    if (index > 0) {
        static TraceSite trace("CodecCanDoDraftSize", 7);
        trace.Write("Allowing index {} with size {}x{} from {}x{}", index, width, height, mWidth,
                    mHeight);
    }
    // The height tested is the one given out now, while the codec is asked about the next index.
    // From 1080 lines, 540 and 270 may be followed by another size but 135 may not. Index 0 skips
    // the height test, so a small movie can still offer its half size.
    const bool hasNext = (index == 0 || height >= kLeastHeightToHalve) &&
                         CodecCanDoDraftSize(mCodec, TV::SDKToBEPixelFormat(record.pixelFormat),
                                             mWidth, mHeight, index + 1);
    return hasNext ? ImportResult::MoreFrameSizes : ImportResult::Ok;
}

SvTime QTNativeReader::GetFrameDurationTicks() const
{
    SvTime ticks = 0;
    mSuites.legacy->GetTicksPerFrame(mTimeScale, mSampleDuration, &ticks);
    return ticks;
}

int32_t QTNativeReader::FrameTimeToIndex(SvTime time) const
{
    // Adding a half before the fraction is dropped picks the nearest frame: a time of 2.6 frames
    // gives 3, one of 2.4 gives 2.
    const double index = double(time) / double(GetFrameDurationTicks()) + 0.5;
    // The range is tested before the cast, which is undefined for a number that does not fit.
    // Should the frame duration be 0, the quotient is infinite or not a number, which fails the
    // test as well and gives INT32_MIN.
    return index > INT32_MIN && index < INT32_MAX + 1.0 ? int32_t(index) : INT32_MIN;
}

int32_t QTNativeReader::GetRequestedFrame(const SourceVideoRecord& request) const
{
    // A movie without a rate is a still with frame 0 alone, and has no frame duration to divide
    // by.
    return mHasNoRate ? 0 : FrameTimeToIndex(request.frameTime);
}

// Only the host's first format counts. A size with a zero in it becomes the full size of the
// movie, and Any becomes the first format offered. The reading methods take just the pixel format
// from this, since they make full-size pictures.
FrameFormat QTNativeReader::GetRequestedFormat(const SourceVideoRecord& request) const
{
    FrameFormat format = request.formatCount > 0 ? request.formats[0] : FrameFormat{};
    if (format.width == 0 || format.height == 0) {
        format.width = mWidth;
        format.height = mHeight;
    }
    if (format.pixelFormat == SvPixelFormat::Any && !mPixelFormats.empty()) {
        format.pixelFormat = mPixelFormats.front();
    }
    return format;
}

// The index of the last sample that has begun by the time the frame reaches, in track units, with
// the allowance for pictures that jitter late. The table may not be empty, as the index is the
// distance of the found entry from its start. The time is worked out in 128 bits and capped before
// it is narrowed.
int64_t QTNativeReader::LatestBegunSample(int64_t frame) const
{
    const __int128 reach = zelmediatypes::FrameReachUnits(
        uint64_t(frame), {mTimeScale, mSampleDuration}, 1, mTrackScale, mFrameJitter.late);
    return FindSampleEntry(mSampleTable, int64_t(std::min<__int128>(reach, INT64_MAX)),
                           {mTimeScale, mSampleDuration}, mTrackScale) -
           mSampleTable.data();
}

// Maps a frame to its sample by one of three rules, which GatherTiming chose: by count, by the
// latest picture begun, or by PictureOfFrame. GatherTiming must therefore have run for the present
// sample table.
std::optional<QT::SampleEntry> QTNativeReader::FindFrameSample(int32_t frame) const
{
    if (mCountsPictures) {
        // Here frame n is simply sample n, held within the table: of 5 samples, frame 9 gets
        // sample 4 and frame -1 gets sample 0. GatherTiming sets the flag only for more than one
        // sample, so the upper limit is never negative.
        const size_t sample =
            size_t(std::clamp<int32_t>(frame, 0, int32_t(mSampleTable.size()) - 1));
        return mSampleTable[sample];
    }
    // Without a rate there is one sample, a still; a negative frame is the first one's.
    if (mSampleTable.empty()) {
        return std::nullopt;
    }
    // These tests also keep a zero sample duration from the division below, which turns the
    // movie's duration into its number of frames.
    if (mHasNoRate || mTrackScale == 0 || mSampleDuration == 0 || frame < 0) {
        return *FindSampleEntry(mSampleTable, 0);
    }
    const auto latestBegun = [&](int64_t at) { return LatestBegunSample(at); };
    return mSampleTable[size_t(
        mHoldsPictures ? latestBegun(frame)
                       : zelmediatypes::PictureOfFrame(frame, mDuration / int32_t(mSampleDuration),
                                                       latestBegun))];
}

// Asks for the full size in one format, just as QueueFrameRequest queues it, so that a frame
// already read is recognised. The handle that comes back decides, not the return value of the
// call.
bool QTNativeReader::IsFrameCached(int32_t frame, SvPixelFormat pixelFormat) const
{
    const FrameFormat format{mWidth, mHeight, pixelFormat};
    SvPix pix = nullptr;
    mSuites.cache->GetFrame(mDecoderPoolId, mStreamKey, frame, 1, &format, &pix, nullptr, 0);
    return bool(HostFrame(pix));
}

// Zero tells that reads need no blocks. GetReadableDuration uses the same number to round down the
// size of a growing file, so a change here also moves the end of such a movie.
uint32_t QTNativeReader::GetBlockSize() const
{
    constexpr uint32_t kDVBlockSize = 1 << 20;
    return IsDVCodec(mCodec) ? uint32_t(SectorWindow(0, kDVBlockSize, mDiskBufferSize).length) : 0;
}

/// Samples are only rearranged on their way, so any other layout would be a wrong picture.
bool QTNativeReader::CanFill(SvPixelFormat format) const
{
    // Of the stored layout; its matrix is only the name that the samples are offered under.
    const SvPixelFormat stored = ChoosePixelFormat(mCodec, mHeight, QT::kUnnamedMatrix);
    // DV must match the format of its codec exactly. For uncompressed codecs only the layouts are
    // compared, so a format that differs from the stored one by its matrix alone is accepted.
    if (IsDVCodec(mCodec)) {
        return format == stored;
    }
    return IsUncompressedCodec(mCodec) &&
           TV::SDKToBEPixelFormat(format).GetLayout() == TV::SDKToBEPixelFormat(stored).GetLayout();
}

// Opens on first use both ways to the sample file: the reader that serves queued frames and the
// plain handle that ReadBytesNow uses. Each is kept once open, and a later call retries only what
// failed. Callers already hold the lock, which works because it is recursive.
ImportResult QTNativeReader::GetFrameReader()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    if (!mFrameReader) {
        try {
            auto reader = std::make_shared<Importer::AsyncFileFrameReader>();
            reader->Initialize(mSamplePath, *mBasicSuite, mDecoderPoolId, GetBlockSize());
            if (reader->Open() != ImportResult::Ok) {
                return ImportResult::OpenFailed;
            }
            reader->SetConversion(ChooseConversion(mCodec, mDepth));
            // The callback holds a bare pointer to this object, so the object has to outlive the
            // pending reads.
            reader->SetCompletion(std::bind_front(&QTNativeReader::OnFrameReadComplete, this));
            // Stored only once it is open and set up: a failure above leaves the member empty, and
            // the next call starts afresh.
            mFrameReader = std::move(reader);
        } catch (const std::bad_alloc&) {
            return ImportResult::OutOfMemory;
        }
    }
    if (!mFileHandle) {
        HostString path{};
        mSuites.strings->FromUTF16(mSamplePath.c_str(), &path);
        const SuiteResult opened = mSuites.fileReader->Open(&path, 0, &mFileHandle);
        // The host's copy of the path is needed for the opening alone and is given back before the
        // result is looked at, so that a failure returns it too.
        mSuites.strings->Dispose(&path);
        if (opened != kSuiteOk) {
            mFileHandle = nullptr;
            return ImportResult::OpenFailed;
        }
    }
    return ImportResult::Ok;
}

// Reads on the calling thread, past the cache and the queue. The host's frame pointer is written
// only on success, and the picture then belongs to the host.
ImportResult QTNativeReader::GetSourceVideo(const SourceVideoRecord& request, uint32_t)
{
    HostFrame picture;
    const ImportResult result =
        ReadFrameNow(GetRequestedFrame(request), GetRequestedFormat(request).pixelFormat, picture);
    if (result == ImportResult::Ok) {
        *request.outFrame = picture.Release();
    }
    return result;
}

// Reads one frame and waits for it. After a failure the picture may already be allocated without
// valid contents, so callers must go by the result.
ImportResult QTNativeReader::ReadFrameNow(int32_t frame, SvPixelFormat format, HostFrame& picture)
{
    const std::optional<QT::SampleEntry> sample = FindFrameSample(frame);
    if (!sample) {
        return ImportResult::OtherError;
    }
    // Made before the format is checked, so a size that the host cannot allocate is reported as
    // OutOfMemory. BuildDVFrameInformation tests for empty sizes beforehand for this reason.
    picture = HostFrame::CreatePicture({mWidth, mHeight, format}, mPixelAspect);
    if (!picture) {
        return ImportResult::OutOfMemory;
    }
    if (!CanFill(format)) {
        return ImportResult::BadFile;
    }
    const uint32_t size = GetDVReadSize(sample->size, mCodec);
    // A damaged table may point past the end of the file; this is found before a buffer of the
    // claimed size is asked for.
    if (!IsSampleInFile(mSamplePath, sample->offset, size)) {
        return ImportResult::ReadFailed;
    }
    const RawConversion conversion = ChooseConversion(mCodec, mDepth);
    // The sample can go straight into the picture only if nothing is converted and the byte counts
    // agree. A picture with padded rows, for one, is larger than its sample and takes the road
    // through the raw buffer.
    if (conversion == RawConversion::None && picture.GetBytes().size() == size) {
        return ReadBytesNow(sample->offset, picture.GetBytes());
    }

    const HostFrame raw = HostFrame::CreateRawBuffer(size, mDiskBufferSize);
    if (!raw) {
        return ImportResult::OutOfMemory;
    }
    const ImportResult read = ReadBytesNow(sample->offset, raw.GetBytes());
    if (read != ImportResult::Ok) {
        return read;
    }
    return ConvertRawFrame(conversion, raw.GetBytes(), picture) ? ImportResult::Ok
                                                                : ImportResult::BadFile;
}

ImportResult QTNativeReader::ReadBytesNow(uint64_t offset, std::span<uint8_t> bytes)
{
    WaitingRead read;
    {
        // The lock covers the start of the read but not the wait, so that other threads can queue
        // frames meanwhile. The returns within this block come before any read has started, so
        // nothing still refers to the local object.
        const RecursiveMutex::ScopedLock lock(mLock);
        if (const ImportResult opened = GetFrameReader(); opened != ImportResult::Ok) {
            return opened;
        }
        const SuiteResult started = mSuites.fileReader->StartRead(
            mFileHandle, offset, bytes.size(), bytes.data(), WaitingRead::Complete, &read);
        if (started != kSuiteOk) {
            return started == kSuiteOutOfMemory ? ImportResult::OutOfMemory
                                                : ImportResult::ReadFailed;
        }
    }
    read.gate.PassThrough();
    return read.isWhole ? ImportResult::Ok : ImportResult::ReadFailed;
}

// Starts a read whose picture reaches the cache through OnFrameReadComplete, where GetFrame
// collects it. Ok means queued or already cached, not that the picture is good.
ImportResult QTNativeReader::QueueFrameRequest(const SourceVideoRecord& request)
{
    const int32_t frame = GetRequestedFrame(request);
    const SvPixelFormat format = GetRequestedFormat(request).pixelFormat;
    if (IsFrameCached(frame, format)) {
        return ImportResult::Ok;
    }
    const std::optional<QT::SampleEntry> sample = FindFrameSample(frame);
    if (!sample) {
        return ImportResult::OtherError;
    }
    if (!CanFill(format)) {
        return ImportResult::BadFile;
    }
    const RecursiveMutex::ScopedLock lock(mLock);
    if (const ImportResult opened = GetFrameReader(); opened != ImportResult::Ok) {
        return opened;
    }
    // The picture is filed under the frame asked for, not under the index of its sample. Two
    // frames that show one sample are thus read and cached separately, and each is found under its
    // own number.
    return mFrameReader->QueueFrameRead({.offset = sample->offset,
                                         .frameIndex = frame,
                                         .size = GetDVReadSize(sample->size, mCodec),
                                         .format = {mWidth, mHeight, format},
                                         .aspect = mPixelAspect});
}

// Without a reader the answer is yes, so that GetFrame replies Unsupported instead of handing over
// a failed picture.
bool QTNativeReader::IsFrameComing(int32_t frame) const
{
    const RecursiveMutex::ScopedLock lock(mLock);
    return !mFrameReader || mFrameReader->IsFrameComing(frame);
}

// Must not take the lock: Flush holds it while it waits for pending reads, and a completion on
// another thread would then wait for Flush in turn. The pool, stream and frame number are the keys
// that GetFrame looks under.
void QTNativeReader::OnFrameReadComplete(SvPix frame, int32_t frameIndex) const
{
    mSuites.cache->AddFrame(mDecoderPoolId, mStreamKey, frame, frameIndex, nullptr, 0);
}

ImportResult QTNativeReader::Flush()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    if (mFrameReader) {
        mFrameReader->WaitForPendingReads();
    }
    return ImportResult::Ok;
}

bool QTNativeReader::OffersAnyOf(std::span<const FrameFormat> formats) const
{
    return std::ranges::any_of(formats, [&](const FrameFormat& wanted) {
        const bool isOffered = std::ranges::count(mPixelFormats, wanted.pixelFormat) > 0;
        // A size of 0x0 leaves the size open, and only then is Any accepted on the strength of
        // whatever is offered. Otherwise the size must be the full one: for a 1920x1080 movie,
        // 960x540 is refused, and so is 0x1080.
        if (wanted.width == 0 && wanted.height == 0) {
            return isOffered ||
                   (wanted.pixelFormat == SvPixelFormat::Any && !mPixelFormats.empty());
        }
        return isOffered && wanted.width == mWidth && wanted.height == mHeight;
    });
}

// Collects a frame and never reads one. Ok comes with a picture, which may be a failed one;
// Unsupported is also the answer while the frame is still on its way.
ImportResult QTNativeReader::GetFrame(const SourceVideoRecord& request)
{
    if (mDecoderPoolId == kNoDecoderPool) {
        return ImportResult::BadFile;
    }
    const int32_t frame = GetRequestedFrame(request);
    const int32_t count = request.formatCount;
    // A negative count is refused before it is turned into an unsigned length. A count of 0 names
    // no format and passes.
    if (count < 0 || (count > 0 && !OffersAnyOf({request.formats, size_t(count)}))) {
        return ImportResult::Unsupported;
    }
    // The count is tested first because without formats there is no first one to look at.
    if (count == 0 || !IsPassThroughFormat(request.formats[0].pixelFormat)) {
        const auto isCached = [&] {
            return mSuites.cache->GetFrame(mDecoderPoolId, mStreamKey, frame, count,
                                           request.formats, request.outFrame, nullptr, 0) >= 0;
        };
        if (isCached()) {
            OnFrameCollected(frame, *request.outFrame);
            return ImportResult::Ok;
        }
        if (IsFrameComing(frame)) {
            return ImportResult::Unsupported;
        }
        // Looked for again: it may have come since the first look, and is then collected as well.
        if (isCached()) {
            OnFrameCollected(frame, *request.outFrame);
            return ImportResult::Ok;
        }
        return HandOverLostFrame(request);
    }

    const std::string identifier = CalculateRequestIdentifier(request).AsUTF8String();
    // Pass-through frames are kept under a name made from the request, not under a frame number. A
    // lookup that succeeds but leaves no handle counts as a miss.
    if (mSuites.cache->GetNamedFrame(identifier.c_str(), request.outFrame) < 0 ||
        !*request.outFrame) {
        return ImportResult::Unsupported;
    }
    static TraceSite trace("MPEGDecodeRequest", 7);
    trace.Write("GetFrame() completed for compressed frame {}, identifier: {}", frame, identifier);
    return ImportResult::Ok;
}

/// The cache let go of it before the host collected it, or it was never asked for. Waiting would
/// only run out the host's patience.
ImportResult QTNativeReader::HandOverLostFrame(const SourceVideoRecord& request) const
{
    HostFrame failed = HostFrame::CreateFailed(GetRequestedFormat(request), mPixelAspect);
    if (!failed) {
        return ImportResult::Unsupported;
    }
    *request.outFrame = failed.Release();
    return ImportResult::Ok;
}

vodurav::utility::Guid QTNativeReader::CalculateRequestIdentifier(const SourceVideoRecord&)
{
    // This reader offers no pass-through format, so nobody has a reason to ask.
    vodurav::debug::ReportAssertion("false", "QTNativeReader", __LINE__, __func__);
    return {};
}
