// Plays the movie server to the plug-in's client, with any replies and any bytes in the shared
// memory: about the movie, the layout and room of its pictures, its sound and its first sample.
// The client must take nothing from beyond its memory or its reply, and the importer must hand
// the host only what it can stand by: a crash, a fault, an exception that reaches the entry or a
// frame handle that is left over is a finding, as in the import fuzzer.
//
// The target is its own server. Started with "serve", as the client starts its server, it answers
// each request from the input, which a file in the environment names: for each reply, a 32-bit
// offset into the shared memory and a 16-bit count of the bytes that are put there, those bytes,
// then the reply record of the kind that the request asks for, with zeros where the input ends.
// Servers that the client starts again go on where the last one stopped; once the input is spent,
// a server ends as soon as it is asked.
#include "fuzz/Src/AskMovie.h"
#include "platform/client/LobrinClient.h"
#include "platform/client/Protocol.h"
#include "tests/support/Scratch.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace LobrinProtocol;

constexpr const char* kRepliesVariable = "FUZZ_CLIENT_REPLIES";
/// A request larger than any that the client makes ends the server.
constexpr uint32_t kMostPayload = 1 << 16;
/// A server may give a picture as large as the room, 2 GiB, whatever the movie's size, and the
/// client then maps and reads all of it beside the fuzzer's own memory: more than libFuzzer's
/// default limit of 2 GiB. (16000 by 16000 pixels of 64 bits, scaled down to a movie of 5 by 3,
/// is such a picture: some 2.3 GB at its peak.)
constexpr const char* kMemoryLimit = "-rss_limit_mb=6144";

bool ReadExactly(int descriptor, void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t read = ::read(descriptor, bytes, size);
        if (read <= 0) {
            return false;
        }
        bytes += read;
        size -= size_t(read);
    }
    return true;
}

void WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            _exit(0);
        }
        bytes.remove_prefix(size_t(written));
    }
}

/// The bytes at `offset` of the shared memory, as far as it reaches.
void PutIntoMemory(uint64_t offset, std::string_view bytes)
{
    struct stat status
    {};
    if (fstat(kSharedMemoryDescriptor, &status) != 0 || uint64_t(status.st_size) <= offset) {
        return;
    }
    const auto size = size_t(status.st_size);
    void* memory =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, kSharedMemoryDescriptor, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    std::memcpy(static_cast<char*>(memory) + offset, bytes.data(),
                std::min(bytes.size(), size_t(size - offset)));
    munmap(memory, size);
}

size_t ReplySize(Request type)
{
    switch (type) {
    case Request::Open:
        return sizeof(OpenReply);
    case Request::Frame:
        return sizeof(PictureLayout);
    case Request::Sound:
    case Request::RewindSound:
        return sizeof(SoundBlock);
    case Request::FirstSample:
        return sizeof(SampleBlock);
    }
    return 0;
}

/// Where the input of the servers goes on, in a file beside it: servers come and go.
class Cursor
{
public:
    explicit Cursor(const std::string& input) : mPath(input + ".at")
    {
        if (std::filesystem::exists(mPath)) {
            const std::string text = Testing::ReadFile(mPath);
            std::memcpy(&mAt, text.data(), std::min(text.size(), sizeof mAt));
        }
    }

    uint64_t Get() const { return mAt; }

    void Set(uint64_t at)
    {
        mAt = at;
        Testing::WriteFile(mPath,
                           std::string_view(reinterpret_cast<const char*>(&mAt), sizeof mAt));
    }

private:
    std::string mPath;
    uint64_t mAt = 0;
};

[[noreturn]] void Serve()
{
    const char* path = std::getenv(kRepliesVariable);
    if (!path) {
        _exit(EXIT_FAILURE);
    }
    const std::string input = Testing::ReadFile(path);
    Cursor cursor(path);
    Header header{};
    while (ReadExactly(kSocketDescriptor, &header, sizeof header)) {
        std::string payload(std::min(header.size, kMostPayload), '\0');
        const size_t replySize = ReplySize(header.type);
        uint64_t at = cursor.Get();
        constexpr size_t kHeadSize = sizeof(uint32_t) + sizeof(uint16_t);
        if (header.size > kMostPayload ||
            !ReadExactly(kSocketDescriptor, payload.data(), payload.size()) || replySize == 0 ||
            at + kHeadSize > input.size()) {
            _exit(0);
        }
        uint32_t offset = 0;
        uint16_t count = 0;
        std::memcpy(&offset, input.data() + at, sizeof offset);
        std::memcpy(&count, input.data() + at + sizeof offset, sizeof count);
        at += kHeadSize;
        const std::string_view rest = std::string_view(input).substr(at);
        PutIntoMemory(offset, rest.substr(0, count));
        at += std::min<size_t>(count, rest.size());
        std::string reply(std::string_view(input).substr(at, replySize));
        at += reply.size();
        reply.resize(replySize, '\0');
        cursor.Set(at);
        WriteAll(kSocketDescriptor, reply);
    }
    _exit(0);
}

/// One reply of the input.
std::string Reply(std::string_view record, std::string_view memory = {}, uint32_t offset = 0)
{
    const auto count = uint16_t(memory.size());
    return std::string(BytesOf(offset)) + std::string(BytesOf(count)) + std::string(memory) +
           std::string(record);
}

/// A picture as the server lays it out at `offset`, and bytes for it.
std::string Picture(AVPixelFormat format, int width, int height, uint64_t offset = 0)
{
    PictureLayout layout{Status::Ok, format, width, height};
    const int size = av_image_get_buffer_size(format, width, height, 1);
    std::vector<uint8_t> buffer(size_t(std::max(size, 0)));
    uint8_t* planes[4] = {};
    int linesizes[4] = {};
    av_image_fill_arrays(planes, linesizes, buffer.data(), format, width, height, 1);
    layout.needed = uint64_t(size);
    for (int plane = 0; plane < 4; ++plane) {
        layout.linesizes[plane] = linesizes[plane];
        layout.offsets[plane] = planes[plane] ? offset + uint64_t(planes[plane] - planes[0]) : 0;
    }
    std::string bytes(size_t(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 37 + i / 7);
    }
    return Reply(BytesOf(layout), bytes, uint32_t(offset));
}

std::string Sound(int32_t channels, uint32_t frames)
{
    std::string floats;
    for (uint32_t i = 0; i < uint32_t(channels) * frames; ++i) {
        const float value = float(i % 200) / 100 - 1;
        floats += BytesOf(value);
    }
    return Reply(BytesOf(SoundBlock{Status::Ok, channels, frames}), floats);
}

MovieFacts Facts(AVPixelFormat format, int width, int height, int32_t audioChannels)
{
    MovieFacts facts;
    facts.hasVideo = format != AV_PIX_FMT_NONE;
    facts.width = width;
    facts.height = height;
    facts.frameCount = 4;
    facts.rateNumerator = 25;
    facts.rateDenominator = 1;
    facts.codecTag = 0x61766331; // 'avc1'
    facts.pixelFormat = format;
    facts.fieldOrder = FieldOrder::Progressive;
    facts.audioStreams = audioChannels > 0 ? 1 : 0;
    facts.audioChannels = audioChannels;
    facts.audioRate = 8000;
    facts.audioFrames = 1600;
    facts.audioCodec = 0x10000; // AV_CODEC_ID_PCM_S16LE
    std::strcpy(facts.sourceTimecode, "01:00:00:00");
    std::strcpy(facts.reelName, "TAPE");
    return facts;
}

/// Conversations as a server would hold them: a movie described, then its pictures in each kind
/// of layout, more room asked for, sound, and a first sample; and a movie refused.
void WriteSeeds(const std::filesystem::path& folder)
{
    create_directories(folder);
    const auto opened = [](const MovieFacts& facts) {
        return Reply(BytesOf(OpenReply{Status::Ok, facts}));
    };
    const auto write = [&](const std::string& name, const std::string& replies) {
        Testing::WriteFile(folder / name, replies);
    };
    const auto repeat = [](const std::string& reply, int times) {
        std::string replies;
        for (int i = 0; i < times; ++i) {
            replies += reply;
        }
        return replies;
    };
    write("yuv420p", opened(Facts(AV_PIX_FMT_YUV420P, 34, 18, 2)) +
                         repeat(Picture(AV_PIX_FMT_YUV420P, 34, 18), 6) + Sound(2, 40) +
                         Sound(2, 0));
    write("beside", opened(Facts(AV_PIX_FMT_YUV422P10LE, 6, 4, 0)) +
                        Picture(AV_PIX_FMT_YUV422P10LE, 6, 4) +
                        Picture(AV_PIX_FMT_YUV422P10LE, 6, 4, 96) +
                        repeat(Picture(AV_PIX_FMT_YUV422P10LE, 6, 4), 4));
    PictureLayout needsRoom{Status::NeedsRoom};
    needsRoom.needed = 16 << 20;
    write("room", opened(Facts(AV_PIX_FMT_RGB24, 33, 17, 0)) + Reply(BytesOf(needsRoom)) +
                      repeat(Picture(AV_PIX_FMT_RGB24, 33, 17), 6));
    write("palette",
          opened(Facts(AV_PIX_FMT_PAL8, 32, 16, 0)) + repeat(Picture(AV_PIX_FMT_PAL8, 32, 16), 6));
    write("rgba64", opened(Facts(AV_PIX_FMT_RGBA64LE, 5, 3, 0)) +
                        repeat(Picture(AV_PIX_FMT_RGBA64LE, 5, 3), 6));
    MovieFacts sound = Facts(AV_PIX_FMT_NONE, 0, 0, 3);
    sound.audioStreams = 3;
    write("sound", opened(sound) + Sound(3, 100) + Sound(3, 100) +
                       Reply(BytesOf(SoundBlock{Status::Ok})) + Sound(3, 7));
    MovieFacts still = Facts(AV_PIX_FMT_BGRA, 9, 5, 0);
    still.rateDenominator = 0;
    still.codecTag = 0x71647277; // 'qdrw'
    write("still", opened(still) + repeat(Picture(AV_PIX_FMT_BGRA, 9, 5), 4));
    MovieFacts dv = Facts(AV_PIX_FMT_YUV411P, 720, 480, 2);
    dv.codecTag = 0x64766320; // 'dvc '
    write("dv", opened(dv) + Reply(BytesOf(SampleBlock{Status::Ok, 24}), std::string(24, '\x1F')) +
                    repeat(Picture(AV_PIX_FMT_YUV411P, 720, 480), 2));
    write("refused", Reply(BytesOf(OpenReply{Status::BadFile})));
}

const std::filesystem::path& MoviePath()
{
    static const std::filesystem::path path = Testing::ProcessScratch() / "input.mov";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (*argc >= 2 && std::string_view((*argv)[1]) == "serve") {
        Serve();
    }
    if (*argc >= 2 && std::string_view((*argv)[1]) == "trim") {
        _exit(EXIT_FAILURE);
    }
    LobrinClient::UseServerProgram(std::filesystem::read_symlink("/proc/self/exe"));
    setenv(kRepliesVariable, (Testing::ProcessScratch() / "replies").c_str(), 1);
    // No movie that the native road reads: the client is asked.
    Testing::WriteFile(MoviePath(), std::string_view("no movie"));
    // First, so that a limit given on the command line holds over it.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, const_cast<char*>(kMemoryLimit));
    *argc = int(arguments.size());
    *argv = arguments.data();
    StartAsking(argc, argv, true, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string replies = std::getenv(kRepliesVariable);
    Testing::WriteFile(replies, std::span(data, size));
    std::filesystem::remove(replies + ".at");
    AskForEverything(GetPlugin(), MoviePath(), size);
    return 0;
}
