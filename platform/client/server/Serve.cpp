#include "platform/client/server/Serve.h"

#include "platform/client/Transfer.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/MovieHeaderFields.h"
#include "platform/client/server/PictureTurn.h"
#include "platform/client/server/SoundReader.h"
#include "platform/foundation/RegularFile.h"
#include "platform/pixels/Libav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace LobrinServer {
namespace {

using namespace LobrinProtocol;

template <class Reply>
std::string ToBytes(const Reply& reply)
{
    return std::string(BytesOf(reply));
}

/// A failure, BadRequest unless said, in the shape of the reply that the client waits for.
std::string Refusal(Request type, Status status = Status::BadRequest)
{
    const auto refused = [&](auto reply) {
        reply.status = status;
        return ToBytes(reply);
    };
    switch (type) {
    case Request::Open:
        return refused(OpenReply{});
    case Request::Sound:
    case Request::RewindSound:
        return refused(SoundBlock{});
    case Request::FirstSample:
        return refused(SampleBlock{});
    case Request::Frame:
        break;
    }
    return refused(PictureLayout{});
}

/// A picture's planes lie one after the other from the start of its room; a second room begins on
/// this boundary after the first picture.
constexpr uint64_t kRoomAlignment = 64;

uint64_t RoomAfter(uint64_t end)
{
    return (end + kRoomAlignment - 1) / kRoomAlignment * kRoomAlignment;
}

/// Copies the picture, plane after plane, into the client's shared memory from `base` on. Where
/// it does not fit, the client is asked for room for two such pictures, so that linear play can
/// have the next one put into the second while it takes the first. `storedHeight` is the height
/// of the picture as it was decoded, before its turn, and `matrix` that of its YUV;
/// `fieldsInRows` whether the rows of a picture flagged interlaced are those of its two fields.
PictureLayout Deliver(const AVFrame& frame, int storedHeight, int matrix, bool fieldsInRows,
                      SharedMemory& memory, uint64_t room, uint64_t base)
{
    PictureLayout layout;
    layout.interlaced = frame.interlaced_frame && fieldsInRows;
    layout.topFieldFirst = layout.interlaced && frame.top_field_first;
    const auto format = AVPixelFormat(frame.format);
    layout.pixelFormat = frame.format;
    layout.width = frame.width;
    layout.height = frame.height;
    layout.storedHeight = storedHeight;
    layout.matrix = matrix;
    layout.range = frame.color_range;
    const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
    if (size < 0) {
        return layout;
    }
    layout.needed = uint64_t(size);
    if (base > room || layout.needed > room - base) {
        layout.status = Status::NeedsRoom;
        layout.needed = RoomAfter(layout.needed) + layout.needed;
        return layout;
    }
    uint8_t* start = memory.Map(room);
    if (!start) {
        return layout;
    }
    uint8_t* planes[4] = {};
    av_image_fill_arrays(planes, layout.linesizes, start + base, format, frame.width, frame.height,
                         1);
    for (int plane = 0; plane < 4; ++plane) {
        layout.offsets[plane] = planes[plane] ? uint64_t(planes[plane] - start) : 0;
    }
    av_image_copy_to_buffer(start + base, size, frame.data, frame.linesize, format, frame.width,
                            frame.height, 1);
    layout.status = Status::Ok;
    return layout;
}

/// The next samples, when the client's shared memory can hold as many as it asks for.
SoundBlock DeliverSound(SoundReader& reader, const SoundRequest& request, SharedMemory& memory)
{
    SoundBlock block;
    block.channels = reader.GetChannelCount();
    if (block.channels < 1) {
        return block;
    }
    block.needed = uint64_t{request.frames} * uint64_t(block.channels) * sizeof(float);
    if (block.needed > request.room) {
        block.status = Status::NeedsRoom;
        return block;
    }
    const std::vector<float> samples = reader.Read(request.frames);
    block.frames = uint32_t(samples.size() / size_t(block.channels));
    if (!samples.empty()) {
        uint8_t* start = memory.Map(request.room);
        if (!start || samples.size() * sizeof(float) > request.room) {
            return {};
        }
        std::memcpy(start, samples.data(), samples.size() * sizeof(float));
    }
    // Sound whose packets end before the tables do ends there as a failed read, never in the
    // silence that a stated length beyond its packets' samples is given.
    block.status = samples.empty() && reader.IsCutShort() ? Status::NoSuchFrame : Status::Ok;
    return block;
}

bool IsRegularDescriptor(int descriptor)
{
    struct stat status
    {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

/// A sample, when the client's shared memory can hold it.
SampleBlock DeliverSample(const std::vector<uint8_t>& sample, SharedMemory& memory, uint64_t room)
{
    SampleBlock block;
    block.size = sample.size();
    if (sample.empty()) {
        block.status = Status::NoSuchFrame;
        return block;
    }
    if (block.size > room) {
        block.status = Status::NeedsRoom;
        return block;
    }
    uint8_t* start = memory.Map(room);
    if (!start) {
        return {};
    }
    std::memcpy(start, sample.data(), sample.size());
    block.status = Status::Ok;
    return block;
}

} // namespace

SharedMemory::~SharedMemory()
{
    if (mMapping) {
        munmap(mMapping, mMapped);
    }
}

bool SharedMemory::Holds(uint64_t room) const
{
    struct stat status
    {};
    return room > 0 && fstat(mDescriptor, &status) == 0 && status.st_size >= 0 &&
           room <= uint64_t(status.st_size);
}

uint8_t* SharedMemory::Map(uint64_t room)
{
    // The client may have made its memory smaller since it was mapped.
    if (!Holds(room)) {
        return nullptr;
    }
    if (mMapping && mMapped == room) {
        return static_cast<uint8_t*>(mMapping);
    }
    if (mMapping) {
        munmap(mMapping, mMapped);
        mMapping = nullptr;
        mMapped = 0;
    }
    void* memory = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_SHARED, mDescriptor, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    mMapping = memory;
    mMapped = room;
    return static_cast<uint8_t*>(mMapping);
}

Session::Session(int sharedMemory) : mMemory(sharedMemory) {}

Session::~Session() = default;

std::string Session::Answer(const Header& header, std::string_view payload)
{
    mReadAheadDue = false;
    // Good for the very next request only: any other may write over the second room.
    const Staged staged = std::exchange(mStaged, {});
    if (payload.size() != header.size || payload.size() > kMostPayload) {
        return Refusal(header.type);
    }
    std::string reply = Refusal(header.type);
    switch (header.type) {
    case Request::Open:
        reply = Open(payload);
        break;
    case Request::Frame:
        reply = Frame(payload, staged);
        break;
    case Request::Sound:
        reply = Sound(payload);
        break;
    case Request::FirstSample:
        reply = FirstSample(payload);
        break;
    case Request::RewindSound:
        reply = RewindSound();
        break;
    }
    // Whatever was read since a file of the media was refused may be missing the media, or
    // read in part from the file that was there before: nothing of the movie is given any more.
    return IsMediaChanged() ? Refusal(header.type, Status::MovieChanged) : reply;
}

std::string Session::Open(std::string_view payload)
{
    OpenReply reply;
    OpenOptions options;
    if (payload.size() < sizeof options) {
        return ToBytes(reply);
    }
    std::memcpy(&options, payload.data(), sizeof options);
    const size_t listSize = size_t{options.mediaFiles} * sizeof(MediaFile);
    if (options.mediaFiles > kMostMediaFiles || payload.size() - sizeof options < listSize) {
        return ToBytes(reply);
    }
    const std::string path(
        payload.substr(sizeof options, payload.size() - sizeof options - listSize));
    std::vector<MediaFile> known(options.mediaFiles);
    if (listSize > 0) {
        std::memcpy(known.data(), payload.data() + payload.size() - listSize, listSize);
    }
    KnowMediaFiles(known);
    // A movie that cannot open leaves none open.
    mLastFrame = -1;
    mNext = -1;
    mUpcoming.clear();
    mReader.reset();
    mSound.reset();
    reply.status = Status::BadFile;
    const bool held = options.movieHeld != 0;
    HoldMovie(path, held ? kMovieDescriptor : -1);
    if (path.empty() || path.find('\0') != std::string::npos ||
        !(held ? IsRegularDescriptor(kMovieDescriptor) : KVL::IsRegularFile(path.c_str()))) {
        return ToBytes(reply);
    }
    mReader = FrameReader::Open(path, options, reply.facts);
    mTurner = mReader ? std::make_unique<PictureTurner>(mReader->GetTurn()) : nullptr;
    mSound = mReader && reply.facts.audioChannels > 0
                 ? SoundReader::Open(path, options.resolveDataReferences != 0, options.soundStream)
                 : nullptr;
    if (!mSound || mSound->GetChannelCount() != reply.facts.audioChannels) {
        reply.facts.audioChannels = 0;
        reply.facts.audioStreamChannels = 0;
    }
    reply.status = mReader ? Status::Ok : Status::BadFile;
    if (mReader && reply.facts.rateDenominator > 0) {
        reply.facts.posterTime = ReadPosterTime(path, reply.facts.rateNumerator);
    }
    if (reply.status == Status::Ok && !GiveMediaFiles(reply)) {
        reply.status = Status::BadRequest;
    }
    return ToBytes(reply);
}

bool Session::GiveMediaFiles(OpenReply& reply)
{
    const std::span<const MediaFile> files = GetMediaFiles();
    reply.mediaFiles = uint32_t(files.size());
    const uint64_t size = files.size_bytes();
    uint8_t* start = size > 0 ? mMemory.Map(size) : nullptr;
    if (size > 0 && !start) {
        return false;
    }
    if (size > 0) {
        std::memcpy(start, files.data(), size);
    }
    return true;
}

std::string Session::Frame(std::string_view payload, const Staged& staged)
{
    FrameRequest request;
    PictureLayout layout;
    if (!ReadRecord(payload, request) || !mMemory.Holds(request.room)) {
        return ToBytes(layout);
    }
    // A count out of bounds says nothing.
    if (request.upcoming.count < -1 || request.upcoming.count > kMostUpcoming) {
        request.upcoming.count = -1;
    }
    const std::span<const int32_t> upcoming(request.upcoming.frames,
                                            size_t(std::max(request.upcoming.count, 0)));
    const bool knowsUpcoming = request.upcoming.count >= 0;
    if (staged.frame == request.frame && staged.room == request.room && staged.frame >= 0) {
        layout = staged.layout;
        if (mReader && knowsUpcoming) {
            mReader->ExpectUpcoming(upcoming);
        }
    } else {
        const AVFrame* stored =
            mReader ? mReader->Read(request.frame, knowsUpcoming ? &upcoming : nullptr) : nullptr;
        const AVFrame* frame = Shown(stored);
        if (!frame) {
            mLastFrame = -1;
            mPlaysOn = false;
            mNext = -1;
            mUpcoming.clear();
            layout.status = Status::NoSuchFrame;
            return ToBytes(layout);
        }
        layout = Deliver(*frame, stored->height,
                         mReader->MatrixOf(Libav::StoredCode(stored->colorspace)),
                         ShowsFieldsInRows(), mMemory, request.room, 0);
    }
    const bool delivered = layout.status == Status::Ok;
    // The client goes on as it said it would, or in linear play where it says nothing.
    mPlaysOn = delivered && mNext >= 0 && request.frame == mNext;
    mLastFrame = delivered ? request.frame : -1;
    mKnowsUpcoming = knowsUpcoming;
    mUpcoming.assign(upcoming.begin(), upcoming.end());
    mNext = !delivered           ? -1
            : !knowsUpcoming     ? request.frame + 1
            : !mUpcoming.empty() ? mUpcoming.front()
                                 : -1;
    mRoom = request.room;
    mGivenStart = layout.offsets[0];
    mGivenEnd = layout.offsets[0] + layout.needed;
    mReadAheadDue = true;
    return ToBytes(layout);
}

const AVFrame* Session::Shown(const AVFrame* stored)
{
    return stored && mTurner ? mTurner->Apply(*stored) : stored;
}

bool Session::ShowsFieldsInRows() const
{
    // A half turn or a mirror keeps each row whole and the rows of each field together, their
    // chroma's too, as ffmpeg's flips keep them.
    return mReader->WeavesFlaggedFields() && !mReader->GetTurn().SwapsSides();
}

void Session::StageNext()
{
    const int32_t next = mNext;
    const std::span<const int32_t> after =
        std::span<const int32_t>(mUpcoming).subspan(mUpcoming.empty() ? 0 : 1);
    const AVFrame* stored = mReader->Read(next, mKnowsUpcoming ? &after : nullptr);
    const AVFrame* frame = Shown(stored);
    // The reader decodes on beyond it meanwhile.
    mReader->ReadAhead();
    if (!frame) {
        return;
    }
    const int size =
        av_image_get_buffer_size(AVPixelFormat(frame->format), frame->width, frame->height, 1);
    if (size < 0) {
        return;
    }
    // Beside the picture that the client holds, before it or after it; never over it.
    const uint64_t base = uint64_t(size) <= mGivenStart ? 0 : RoomAfter(mGivenEnd);
    if (base + uint64_t(size) > mRoom) {
        return;
    }
    const PictureLayout layout =
        Deliver(*frame, stored->height, mReader->MatrixOf(Libav::StoredCode(stored->colorspace)),
                ShowsFieldsInRows(), mMemory, mRoom, base);
    if (layout.status == Status::Ok) {
        mStaged = {.frame = next, .room = mRoom, .layout = layout};
    }
}

std::string Session::Sound(std::string_view payload)
{
    SoundRequest request;
    if (!ReadRecord(payload, request) || !mMemory.Holds(request.room) || !mSound) {
        return ToBytes(SoundBlock{});
    }
    return ToBytes(DeliverSound(*mSound, request, mMemory));
}

std::string Session::FirstSample(std::string_view payload)
{
    uint64_t room = 0;
    if (!ReadRecord(payload, room) || !mMemory.Holds(room) || !mReader) {
        return ToBytes(SampleBlock{});
    }
    return ToBytes(DeliverSample(mReader->ReadFirstSample(), mMemory, room));
}

std::string Session::RewindSound()
{
    SoundBlock block;
    block.status = mSound && mSound->Rewind() ? Status::Ok : Status::BadRequest;
    return ToBytes(block);
}

void Session::ReadAhead()
{
    if (mReadAheadDue && mReader && mPlaysOn && mNext >= 0) {
        StageNext();
    } else if (mReadAheadDue && mReader) {
        mReader->ReadAhead();
    }
    mReadAheadDue = false;
}

namespace {

bool ReadAll(void* buffer, size_t size)
{
    return TransferAll(static_cast<uint8_t*>(buffer), size, [](uint8_t* bytes, size_t left) {
        return read(kSocketDescriptor, bytes, left);
    });
}

bool SendAll(std::string_view reply)
{
    return TransferAll(reply.data(), reply.size(), [](const char* bytes, size_t left) {
        return write(kSocketDescriptor, bytes, left);
    });
}

bool IsRequestWaiting()
{
    pollfd waiting{kSocketDescriptor, POLLIN, 0};
    return poll(&waiting, 1, 0) != 0;
}

/// Nothing of the server outlives its client, even one that crashed: the client's end of the
/// socket closes when it ends, however it ends, and this thread then ends the server, whatever
/// the server was doing. The death signal of the parent would not do: it comes when the thread
/// that started the server ends, and hosts call from threads that come and go.
void WatchForTheClientsEnd()
{
    std::thread([] {
        pollfd end{kSocketDescriptor, POLLRDHUP, 0};
        while (poll(&end, 1, -1) < 0 && errno == EINTR) {}
        _exit(0);
    }).detach();
}

} // namespace

int Serve()
{
    WatchForTheClientsEnd();
    Session session(kSharedMemoryDescriptor);
    Header header{};
    while (ReadAll(&header, sizeof header)) {
        // A size beyond any request's cannot be skipped safely: the client is not ours.
        if (header.size > kMostPayload) {
            return 0;
        }
        std::string payload(header.size, '\0');
        if (!ReadAll(payload.data(), payload.size()) || !SendAll(session.Answer(header, payload))) {
            break;
        }
        if (!IsRequestWaiting()) {
            session.ReadAhead();
        }
    }
    return 0;
}

} // namespace LobrinServer
