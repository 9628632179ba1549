/*
 * Cuts a buffer of MPEG-2 into frames, has a bufstream decode each and writes the result to the
 * caller's planes. The buffer's address is set before its size, since setting the address empties
 * the span; then the sequence header is found and read, which fixes the size that pictures must
 * have, and frames are taken from the front of the span. Streams outlive their decoders: the
 * destructor puts its stream into a static pool by id, under a lock, and creation looks there
 * before opening a new one.
 */
#include "platform/codec/mpeg/MPEG2Decoder.h"

#include "platform/codec/mpeg/BufferStream.h"
#include "platform/pixels/FramePacker.h"

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/imgutils.h>
}

using QT::Bytes;
using QT::StartCode;
using vodurav::threads::RecursiveMutex;

namespace {

constexpr int32_t kMacroblockRows = 16;

/// The frame that `bytes` begin with: its headers and its picture, or both its fields.
Bytes FirstFrameOf(Bytes bytes, bool hasTwoFields)
{
    // A sequence or GOP header ends the frame only after a picture, since those ahead of the first
    // picture belong to it. With two fields the third picture header ends it, otherwise the
    // second.
    int pictures = 0;
    for (Bytes rest = QT::FindStartCode(bytes); !rest.empty();
         rest = QT::FindStartCode(rest.subspan(QT::kStartCodeSize))) {
        const StartCode code = QT::StartCodeAt(rest);
        const bool opensGop = code == StartCode::SequenceHeader || code == StartCode::Gop;
        if ((opensGop && pictures > 0) ||
            (code == StartCode::Picture && ++pictures > (hasTwoFields ? 2 : 1)))
            return bytes.first(bytes.size() - rest.size());
    }
    return bytes;
}

/// Rows of a picture shared out in bands of an even number of rows, so that each band holds whole
/// rows of 4:2:0 chroma too.
struct Bands
{
    /// Fewer than this in a band cost more to share out than to write.
    static constexpr int kLeastRows = 64;

    // 1080 rows hold 16 bands of 64, so 8 threads get 8 bands; 50 rows give 0, raised to 1. The
    // inner max keeps clamp's upper bound from falling below its lower one, which is undefined.
    Bands(int height, int threads)
        : height(height), count(std::clamp(height / kLeastRows, 1, std::max(threads, 1)))
    {}

    /// The first row of the band and the one after its last.
    std::pair<int, int> Rows(int band) const
    {
        // Rounded down to an even row: with 16 bands of 1080 rows the second starts at 67, made
        // 66, and the third at 135, made 134. The last band ends at the height itself, so an odd
        // last row is kept.
        const auto start = [&](int at) { return at == count ? height : height * at / count & ~1; };
        return {start(band), start(band + 1)};
    }

    int height;
    int count;
};

} // namespace

/// The way from a decoded picture to the caller's planes.
class MainConceptDecoder::Writer
{
public:
    std::array<uint8_t*, 3> planes{};
    std::array<ptrdiff_t, 3> strides{};

    /// In bands on the decoder's slice threads, like the planar copy: the host frames are new to
    /// the process at the start of play, and the kernel's first write into each page costs more
    /// than packing it, on whichever thread writes.
    bool WritePacked(const AVFrame& picture, bufstream& stream)
    {
        const Pixwell::Picture whole{planes[0], strides[0], kPWFormat_YUYV_8u, picture.width,
                                     picture.height};
        // If a band fails, Pack below writes the entire picture again over what the other bands
        // left; a single band goes straight to it.
        const Bands bands(picture.height, stream.CountBandThreads());
        const auto packBand = [&](int band) {
            const auto [first, end] = bands.Rows(band);
            return Pixwell::FramePacker::PackRows(picture, whole, first, end - first);
        };
        // A picture that needs converting first is written whole.
        return (bands.count > 1 && stream.ForEachBand(bands.count, packBand)) ||
               mPacker.Pack(picture, whole);
    }

    bool WritePlanar(const AVFrame& picture, bufstream& stream)
    {
        std::array<uint8_t*, 3> from{picture.data[0], picture.data[1], picture.data[2]};
        std::array<ptrdiff_t, 3> fromStrides{picture.linesize[0], picture.linesize[1],
                                             picture.linesize[2]};
        if (std::ranges::count(planes, nullptr) > 0 ||
            (picture.format != AV_PIX_FMT_YUV420P && !Subsample(picture, from, fromStrides)))
            return false;
        const Bands bands(picture.height, stream.CountBandThreads());
        return stream.ForEachBand(bands.count, [&](int band) {
            const auto [first, end] = bands.Rows(band);
            for (size_t plane = 0; plane < planes.size(); ++plane) {
                // Chroma has half the rows: luma rows 66 to 134 go with chroma rows 33 to 67. Even
                // band starts halve exactly, so neighbouring bands share no chroma row.
                const int shift = plane > 0;
                const int firstRow = first >> shift;
                const int endRow = AV_CEIL_RSHIFT(end, shift);
                av_image_copy_plane(planes[plane] + firstRow * strides[plane], int(strides[plane]),
                                    from[plane] + firstRow * fromStrides[plane],
                                    int(fromStrides[plane]), AV_CEIL_RSHIFT(picture.width, shift),
                                    endRow - firstRow);
            }
            return true;
        });
    }

private:
    /// A track's codec can promise 4:2:0 of a stream that has more.
    bool Subsample(const AVFrame& picture, std::array<uint8_t*, 3>& result,
                   std::array<ptrdiff_t, 3>& resultStrides)
    {
        const int width = picture.width;
        const int height = picture.height;
        // The resulting planes point into this vector, so they hold only until the next call
        // resizes or overwrites it.
        mSubsampled.resize(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1)));
        return mPacker.Pack(picture, {mSubsampled.data(), width, kPWFormat_YUV420_Frame_8u, width,
                                      height}) &&
               PW_GetPlanarBuffers(mSubsampled.data(), kPWFormat_YUV420_Frame_8u, width, height,
                                   result.data(), resultStrides.data());
    }

    Pixwell::FramePacker mPacker;
    std::vector<uint8_t> mSubsampled;
};

std::map<int, std::deque<std::unique_ptr<bufstream>>> MainConceptDecoder::sBufstreamPool;
RecursiveMutex MainConceptDecoder::sCriticalSection;

std::unique_ptr<bufstream> MainConceptDecoder::TakeIdleStream(int poolId)
{
    // Streams come back at the end of the queue and leave from the front, so the one idle longest
    // goes first.
    const RecursiveMutex::ScopedLock lock(sCriticalSection, "MainConceptDecoder::Create");
    const auto idle = sBufstreamPool.find(poolId);
    if (idle == sBufstreamPool.end() || idle->second.empty())
        return nullptr;
    auto stream = std::move(idle->second.front());
    idle->second.pop_front();
    return stream;
}

boost::shared_ptr<MPEG2Decoder> MainConceptDecoder::Create(int poolId, ChromaFormat chromaFormat,
                                                           int sliceThreads)
{
    // When memory runs out after a stream was taken from the pool, that stream is freed with the
    // local or the half-built decoder and does not return to the pool.
    try {
        auto stream = TakeIdleStream(poolId);
        if (!stream)
            stream = MPEG2Decoder::CreateDecoder(sliceThreads);
        if (stream)
            return boost::make_shared<MPEG2Decoder>(std::move(stream), poolId, chromaFormat);
    } catch (const std::bad_alloc&) {
        // The next request tries again.
    }
    return {};
}

void MainConceptDecoder::PurgePoolByID(int poolId)
{
    const RecursiveMutex::ScopedLock lock(sCriticalSection, "MainConceptDecoder::PurgePoolByID");
    sBufstreamPool.erase(poolId);
}

size_t MainConceptDecoder::CountIdleStreams(int poolId)
{
    const RecursiveMutex::ScopedLock lock(sCriticalSection);
    const auto idle = sBufstreamPool.find(poolId);
    return idle == sBufstreamPool.end() ? 0 : idle->second.size();
}

MainConceptDecoder::MainConceptDecoder(std::unique_ptr<bufstream> stream, int poolId)
    : mStream(std::move(stream)), mWriter(std::make_unique<Writer>()), mPoolId(poolId)
{}

MainConceptDecoder::~MainConceptDecoder()
{
    const RecursiveMutex::ScopedLock lock(sCriticalSection);
    // Making room in the pool can throw, and an exception that left a destructor would end the
    // program.
    try {
        sBufstreamPool[mPoolId].push_back(std::move(mStream));
    } catch (const std::bad_alloc&) {
        // It is freed instead.
    }
}

void MainConceptDecoder::FlushCache()
{
    mUnread = {};
    mStream->BeginChain();
}

void MainConceptDecoder::ReleasePictures()
{
    mUnread = {};
    mStream->ReleasePictures();
}

bool MainConceptDecoder::FindSequenceHeader()
{
    mUnread = QT::FindStartCode(mUnread);
    // Skipping the start code just seen keeps the search from finding it again. The span ends up
    // on the header itself, or empty when there is none.
    while (!mUnread.empty() && QT::StartCodeAt(mUnread) != StartCode::SequenceHeader)
        mUnread = QT::FindStartCode(mUnread.subspan(QT::kStartCodeSize));
    return !mUnread.empty();
}

bool MainConceptDecoder::ProcessSequenceHeader()
{
    // The header stays in the unread span, so the first frame taken includes it.
    const auto headers = QT::ParseMpegHeaders(mUnread);
    if (!headers || headers->Width() == 0 || headers->Height() == 0)
        return false;
    mWidth = headers->Width();
    mDisplayHeight = headers->Height();
    // Each field of an interlaced frame has whole macroblocks.
    const int32_t unit = headers->isProgressiveSequence ? kMacroblockRows : 2 * kMacroblockRows;
    // 1080 rows give 1088 either way, but 720 rows stay 720 when progressive and become 736 when
    // interlaced, in units of 32.
    mCodedHeight = (mDisplayHeight + unit - 1) / unit * unit;
    mStream->SetPictureSize(mWidth, mDisplayHeight);
    return true;
}

void MainConceptDecoder::SetDestinationBuffer(uint8_t* const planes[3], const ptrdiff_t strides[3])
{
    std::copy_n(planes, 3, mWriter->planes.begin());
    std::copy_n(strides, 3, mWriter->strides.begin());
}

void MainConceptDecoder::ClearDestinationBuffer()
{
    mWriter->planes = {};
}

bool MainConceptDecoder::GetNextPicture(int& temporalPosition, int& pictureType)
{
    const auto headers = QT::ParseMpegHeaders(mUnread);
    const Bytes frame = FirstFrameOf(mUnread, headers && headers->isFieldPicture);
    // The frame leaves the span before decoding can fail, so a damaged one is not met again by the
    // next call.
    mUnread = mUnread.subspan(frame.size());
    if (!headers) {
        // It may have been an anchor.
        mStream->BeginChain();
        return false;
    }
    // Set before decoding, so they also describe a frame whose picture fails; without headers they
    // stay as the caller had them.
    temporalPosition = static_cast<int>(headers->temporalPosition);
    pictureType = static_cast<int>(headers->type);

    const AVFrame* picture = mStream->Decode(frame, *headers);
    if (!picture && mUsesFrameSpoofing)
        picture = mStream->GetLastAnchor();
    return picture && WritePicture(*picture);
}

bool MainConceptDecoder::WasShortOfMemory() const
{
    return mStream->WasShortOfMemory();
}

bool MainConceptDecoder::WritePicture(const AVFrame& picture)
{
    // Another size would not fit planes laid out for the sequence header's, so it fails even when
    // nothing is to be written.
    if (picture.width != mWidth || picture.height != mDisplayHeight)
        return false;
    if (!mWriter->planes[0])
        return true;
    return mChromaFormat == ChromaFormat::Packed422 ? mWriter->WritePacked(picture, *mStream)
                                                    : mWriter->WritePlanar(picture, *mStream);
}

std::unique_ptr<bufstream> MPEG2Decoder::CreateDecoder(int sliceThreads)
{
    auto stream = std::make_unique<bufstream>(sliceThreads);
    return stream->Open() ? std::move(stream) : nullptr;
}

MPEG2Decoder::MPEG2Decoder(std::unique_ptr<bufstream> stream, int poolId, ChromaFormat chromaFormat)
    : MainConceptDecoder(std::move(stream), poolId)
{
    // No override of a further subclass runs during construction; naming the class makes that
    // plain.
    MPEG2Decoder::SetChromaFormat(chromaFormat);
    SetUseFrameSpoofing(false);
}
