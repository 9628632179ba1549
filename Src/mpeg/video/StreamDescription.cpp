/*
 * Turns the frame table of a decoder state into JSON text and wraps that text as a host frame. The
 * frames are listed in display order, the list goes into a description, the description into an
 * object, and the object's text becomes the payload behind its length. The state is only read, so
 * the origin and the table must be settled before the frame is built.
 */
#include "Src/mpeg/video/StreamDescription.h"

#include "platform/core/Serialization.h"

using namespace vodurav::serialization;

namespace {

// Each field is written out by hand under its own name, so a new one reaches the JSON only once
// StreamDescriptionToObject adds it.
struct StreamDescription
{
    SvPixelFormat mPixelFormat;
    int32_t mBitrate = 0;
    bool mIFrameOnly = false;
    /// For each frame in display order its storage index, and from there the way to the anchor that
    /// its chain ends on.
    std::vector<std::pair<int64_t, int64_t>> mStorageFrames{};
    uint64_t mEstimatedStreamSize = 0;
    uint32_t mOrigin = 0;
};

std::vector<std::pair<int64_t, int64_t>> ListStorageFrames(const DecoderState& state)
{
    std::vector<std::pair<int64_t, int64_t>> frames;
    frames.reserve(state.frameTable.size());
    for (int64_t index = 0; index < std::ssize(state.frameTable); ++index) {
        // A hop leads to an earlier frame, whose chain is known. Any other ends the chain.
        const int64_t storageIndex = state.GetStorageIndex(index);
        // While frame `index` is handled, `frames` holds just the entries before it. A hop of 0
        // gives `index`, which equals the size, and a sum below zero wraps to a huge size_t; both
        // fail the test below and end the chain at the frame itself.
        const auto anchor = size_t(index + state.GetFrameEntry(index).referenceHop);
        const int64_t chainEnd =
            anchor < frames.size() ? frames[anchor].first + frames[anchor].second : storageIndex;
        // Kept relative to the frame's own place: if the frame stored at 5 hops to one recorded as
        // (3, -2), its chain ends at 3 - 2 = 1, and its pair is (5, -4).
        frames.emplace_back(storageIndex, chainEnd - storageIndex);
    }
    return frames;
}

Object StreamDescriptionToObject(const StreamDescription& description)
{
    Array frames;
    for (const auto& [storageIndex, toChainEnd] : description.mStorageFrames) {
        Array pair;
        AppendToArray(pair, storageIndex);
        AppendToArray(pair, toChainEnd);
        AppendToArray(frames, std::move(pair));
    }
    Object object;
    AddToObject(object, "mPixelFormat", uint64_t(description.mPixelFormat));
    AddToObject(object, "mBitrate", int64_t{description.mBitrate});
    AddToObject(object, "mIFrameOnly", description.mIFrameOnly);
    AddToObject(object, "mStorageFrames", std::move(frames));
    AddToObject(object, "mEstimatedStreamSize", description.mEstimatedStreamSize);
    AddToObject(object, "mOrigin", int64_t{description.mOrigin});
    return object;
}

std::u16string StreamDescriptionToJSON(const StreamDescription& description)
{
    return GetJSONString(StreamDescriptionToObject(description), 0);
}

} // namespace

SvPixelFormat GetCompressedFormat(SvPixelFormat pictureFormat)
{
    // Whatever is not planar 4:2:0 counts as 4:2:2. The reader therefore passes the stream's own
    // chroma, as interlaced BT.601 pictures coded in 4:2:0 are handed out in 4:2:2.
    return GetChromaFormat(pictureFormat) == ChromaFormat::Planar420
               ? SvPixelFormat::CompressedMPEG420
               : SvPixelFormat::CompressedMPEG422;
}

HostFrame BuildStreamDescriptionFrame(const DecoderState& state, SvPixelFormat compressedFormat)
{
    const std::u16string text = StreamDescriptionToJSON({.mPixelFormat = compressedFormat,
                                                         .mStorageFrames = ListStorageFrames(state),
                                                         .mOrigin = state.origin});
    // Bytes, not characters, and without a terminator: 100 UTF-16 units give 200.
    const uint64_t size = text.size() * sizeof(char16_t);
    return HostFrame::CreatePassThrough({1, 1, SvPixelFormat::MPEGStreamDescription}, {},
                                        {reinterpret_cast<const uint8_t*>(&size), sizeof size},
                                        {reinterpret_cast<const uint8_t*>(text.data()), size});
}
