// The decoder of long-GOP MPEG-2. It is given a buffer that begins with an I frame, and writes the
// buffer's pictures one by one, in storage order, to wherever the caller says.
#pragma once

#include "platform/core/RecursiveMutex.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>

class bufstream;
class MPEG2Decoder;
struct AVFrame;

/// The layout of the destination, by the stream's own chroma_format codes.
enum class ChromaFormat
{
    Planar420 = 1,
    Packed422 = 2, ///< Y, U, Y, V
};

/// For one thread at a time; the static members are for any.
class MainConceptDecoder
{
public:
    /// Reuses an idle buffer stream of the pool when there is one, whatever its slice threads.
    /// Empty on failure.
    static boost::shared_ptr<MPEG2Decoder> Create(int poolId, ChromaFormat chromaFormat,
                                                  int sliceThreads = 1);
    /// Frees the pool's idle buffer streams.
    static void PurgePoolByID(int poolId);
    static size_t CountIdleStreams(int poolId);

    MainConceptDecoder(std::unique_ptr<bufstream> stream, int poolId);
    /// The buffer stream goes back to its pool.
    virtual ~MainConceptDecoder();

    /// Nothing decoded so far is delivered again, or serves as a reference, unless the next buffer
    /// holds it too.
    void FlushCache();
    /// Of an idle decoder: the memory of the pictures that it remembers, at the cost of decoding
    /// the anchors again when the next buffer holds them too.
    void ReleasePictures();
    /// The bytes must stay until their last picture has been taken.
    void SetCompressedBuffer(const uint8_t* address) { mUnread = {address, size_t{0}}; }
    void SetInfo(uint64_t size) { mUnread = {mUnread.data(), size}; }

    virtual bool FindSequenceHeader();
    bool ProcessSequenceHeader();
    int32_t GetWidth() const { return mWidth; }
    /// The rows that are written.
    int32_t GetDisplayHeight() const { return mDisplayHeight; }
    /// The coded height: 1088 for 1080 rows.
    int32_t GetHeight() const { return mCodedHeight; }

    /// Y, U and V are written in that order, so the lower rows of one plane may lie under the next.
    /// A packed picture has only the first.
    void SetDestinationBuffer(uint8_t* const planes[3], const ptrdiff_t strides[3]);
    /// Pictures are then decoded but not written.
    void ClearDestinationBuffer();

    /// Takes one frame from the buffer, whatever the outcome. False when it is damaged, or refers
    /// to one that is. `pictureType` is 1 for I, 2 for P and 3 for B.
    virtual bool GetNextPicture(int& temporalPosition, int& pictureType);
    /// Whether the last GetNextPicture failed for want of memory.
    bool WasShortOfMemory() const;

protected:
    ChromaFormat mChromaFormat = ChromaFormat::Planar420;
    bool mUsesFrameSpoofing = false;

private:
    static std::map<int, std::deque<std::unique_ptr<bufstream>>> sBufstreamPool;
    static vodurav::threads::RecursiveMutex sCriticalSection;

    static std::unique_ptr<bufstream> TakeIdleStream(int poolId);
    bool WritePicture(const AVFrame& picture);

    class Writer;

    std::unique_ptr<bufstream> mStream;
    std::unique_ptr<Writer> mWriter;
    const int mPoolId;
    std::span<const uint8_t> mUnread;
    int32_t mWidth = 0;
    int32_t mDisplayHeight = 0;
    int32_t mCodedHeight = 0;
};

class MPEG2Decoder : public MainConceptDecoder
{
public:
    /// Null on failure.
    static std::unique_ptr<bufstream> CreateDecoder(int sliceThreads = 1);

    MPEG2Decoder(std::unique_ptr<bufstream> stream, int poolId, ChromaFormat chromaFormat);

    virtual void SetChromaFormat(ChromaFormat chromaFormat) { mChromaFormat = chromaFormat; }
    /// With spoofing, the last anchor stands in for a damaged B frame.
    void SetUseFrameSpoofing(bool spoof) { mUsesFrameSpoofing = spoof; }
};
