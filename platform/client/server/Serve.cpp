#include "platform/client/server/Serve.h"

#include "platform/client/Transfer.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/SoundReader.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace LobrinServer {
namespace {

using namespace LobrinProtocol;

bool ReadAll(void* buffer, size_t size)
{
    return TransferAll(static_cast<uint8_t*>(buffer), size, [](uint8_t* bytes, size_t left) {
        return read(kSocketDescriptor, bytes, left);
    });
}

template <class Reply>
bool Send(const Reply& reply)
{
    return TransferAll(
        reinterpret_cast<const uint8_t*>(&reply), sizeof reply,
        [](const uint8_t* bytes, size_t left) { return write(kSocketDescriptor, bytes, left); });
}

/// The client's shared memory, mapped once for as long as its size stays: mapping it afresh for
/// each picture would fault in every page again.
uint8_t* MapSharedMemory(uint64_t room)
{
    static void* mapping = nullptr;
    static uint64_t mapped = 0;
    if (mapping && mapped == room) {
        return static_cast<uint8_t*>(mapping);
    }
    if (mapping) {
        munmap(mapping, mapped);
        mapping = nullptr;
        mapped = 0;
    }
    void* memory =
        mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_SHARED, kSharedMemoryDescriptor, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    mapping = memory;
    mapped = room;
    return static_cast<uint8_t*>(mapping);
}

/// Copies the picture, plane after plane, into the client's shared memory.
PictureLayout Deliver(const AVFrame& frame, uint64_t room)
{
    PictureLayout layout;
    const auto format = AVPixelFormat(frame.format);
    layout.pixelFormat = frame.format;
    layout.width = frame.width;
    layout.height = frame.height;
    const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
    if (size < 0) {
        return layout;
    }
    layout.needed = uint64_t(size);
    if (layout.needed > room) {
        layout.status = Status::NeedsRoom;
        return layout;
    }
    uint8_t* memory = MapSharedMemory(room);
    if (!memory) {
        return layout;
    }
    uint8_t* planes[4] = {};
    av_image_fill_arrays(planes, layout.linesizes, memory, format, frame.width, frame.height, 1);
    for (int plane = 0; plane < 4; ++plane) {
        layout.offsets[plane] = planes[plane] ? uint64_t(planes[plane] - memory) : 0;
    }
    av_image_copy_to_buffer(memory, size, frame.data, frame.linesize, format, frame.width,
                            frame.height, 1);
    layout.status = Status::Ok;
    return layout;
}

/// The next samples, when the client's shared memory can hold as many as it asks for.
SoundBlock DeliverSound(SoundReader& reader, const SoundRequest& request)
{
    SoundBlock block;
    block.channels = reader.GetChannelCount();
    block.needed = uint64_t{request.frames} * uint64_t(block.channels) * sizeof(float);
    if (block.needed > request.room) {
        block.status = Status::NeedsRoom;
        return block;
    }
    const std::vector<float> samples = reader.Read(request.frames);
    block.frames = uint32_t(samples.size() / size_t(block.channels));
    if (!samples.empty()) {
        uint8_t* memory = MapSharedMemory(request.room);
        if (!memory) {
            return block;
        }
        std::memcpy(memory, samples.data(), samples.size() * sizeof(float));
    }
    block.status = Status::Ok;
    return block;
}

bool IsRequestWaiting()
{
    pollfd waiting{kSocketDescriptor, POLLIN, 0};
    return poll(&waiting, 1, 0) != 0;
}

/// A sample, when the client's shared memory can hold it.
SampleBlock DeliverSample(const std::vector<uint8_t>& sample, uint64_t room)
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
    uint8_t* memory = MapSharedMemory(room);
    if (!memory) {
        return block;
    }
    std::memcpy(memory, sample.data(), sample.size());
    block.status = Status::Ok;
    return block;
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
    std::unique_ptr<FrameReader> reader;
    std::unique_ptr<SoundReader> sound;
    Header header{};
    while (ReadAll(&header, sizeof header)) {
        std::string payload(header.size, '\0');
        if (!ReadAll(payload.data(), payload.size())) {
            break;
        }
        bool sent = false;
        if (header.type == Request::Open && payload.size() >= sizeof(OpenOptions)) {
            OpenOptions options;
            std::memcpy(&options, payload.data(), sizeof options);
            const std::string path = payload.substr(sizeof options);
            OpenReply reply;
            reader = FrameReader::Open(path, options, reply.facts);
            sound = reader && reply.facts.audioChannels > 0
                        ? SoundReader::Open(path, options.resolveDataReferences != 0)
                        : nullptr;
            reply.facts.audioStreams = sound ? sound->GetStreamCount() : 0;
            reply.facts.audioChannels = sound ? sound->GetChannelCount() : 0;
            reply.status = reader ? Status::Ok : Status::BadFile;
            sent = Send(reply);
        } else if (header.type == Request::Frame && payload.size() == sizeof(FrameRequest)) {
            FrameRequest request;
            std::memcpy(&request, payload.data(), sizeof request);
            const AVFrame* frame = reader ? reader->Read(request.frame) : nullptr;
            PictureLayout layout;
            if (!frame) {
                layout.status = Status::NoSuchFrame;
            } else {
                layout = Deliver(*frame, request.room);
            }
            sent = Send(layout);
            while (sent && reader && !IsRequestWaiting() && reader->ReadAhead()) {}
        } else if (header.type == Request::Sound && payload.size() == sizeof(SoundRequest)) {
            SoundRequest request;
            std::memcpy(&request, payload.data(), sizeof request);
            sent = Send(sound ? DeliverSound(*sound, request) : SoundBlock{});
        } else if (header.type == Request::FirstSample && payload.size() == sizeof(uint64_t)) {
            uint64_t room = 0;
            std::memcpy(&room, payload.data(), sizeof room);
            sent = Send(reader ? DeliverSample(reader->ReadFirstSample(), room) : SampleBlock{});
        } else if (header.type == Request::RewindSound) {
            SoundBlock block;
            block.status = sound && sound->Rewind() ? Status::Ok : Status::BadRequest;
            sent = Send(block);
        } else {
            sent = Send(PictureLayout{});
        }
        if (!sent) {
            break;
        }
    }
    return 0;
}

} // namespace LobrinServer
