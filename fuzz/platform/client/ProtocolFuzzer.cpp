// Sends any messages to the movie server's answers, as a client that lies would: about sizes,
// about the room in its shared memory, which it may also shrink between requests. A reply that
// claims more than the memory holds is a finding, as is a crash, a fault or a large allocation.
// A movie is opened by a byte that picks one of a few small movies, a pipe, a folder or nothing.
#include "fuzz/Seeds.h"
#include "platform/client/server/Serve.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace LobrinProtocol;
using namespace Testing;

/// Not a request of the protocol: the client resizes its shared memory to the 32-bit size that
/// follows, at most kMostMemory.
constexpr uint32_t kResizeMemory = 0xF0;
constexpr uint32_t kMostMemory = 4 << 20;
constexpr int kMostMessages = 24;

const std::filesystem::path& MovieFolder()
{
    static const std::filesystem::path folder = ProcessScratch() / "movies";
    return folder;
}

/// Small movies of each kind that the server reads, then what is no movie.
std::vector<std::filesystem::path> MakeMovies()
{
    const std::filesystem::path& folder = MovieFolder();
    create_directories(folder);
    const Clip clip{.width = 34, .height = 18, .frames = 4};
    std::vector<std::filesystem::path> movies{
        MakeMovie(folder / "prores.mov", clip,
                  SoundInput(2, 8000, 0.2) + " -c:v prores -c:a pcm_s16le -timecode 01:00:00:00"),
        MakeMovie(folder / "avc.mp4", {.width = 34, .height = 18, .frames = 8},
                  "-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p"),
        MakeMovie(folder / "rle.mov", clip, "-c:v qtrle -g 2"),
        MakeMovie(folder / "smc.mov", {.width = 32, .height = 16, .frames = 4},
                  "-c:v smc -pix_fmt pal8"),
        MakeSoundMovie(folder / "sound.aif", 3, 8000, 0.2, "-c:a pcm_s24be -f aiff"),
    };
    const std::filesystem::path dv = folder / "stream.dv";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"},
           "-frames:v 2 -target ntsc-dv -pix_fmt yuv411p", {dv.string()});
    movies.push_back(dv);
    const std::filesystem::path pipe = folder / "pipe.mov";
    mkfifo(pipe.c_str(), 0600);
    movies.push_back(pipe);
    movies.push_back(folder);
    movies.push_back(folder / "missing.mov");
    return movies;
}

const std::vector<std::filesystem::path>& Movies()
{
    static const std::vector<std::filesystem::path> movies = [] {
        std::vector<std::filesystem::path> made;
        MakeSeeds(MovieFolder(), [&](const std::filesystem::path&) { made = MakeMovies(); });
        return made;
    }();
    return movies;
}

void Check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

uint64_t MemorySize(int memory)
{
    struct stat status
    {};
    fstat(memory, &status);
    return uint64_t(status.st_size);
}

template <class Reply>
Reply ReplyOf(const std::string& bytes)
{
    Reply reply;
    Check(ReadRecord(bytes, reply));
    return reply;
}

/// What a successful reply says must lie within the room that was asked with, and the room within
/// the memory.
void CheckReply(const Header& header, std::string_view payload, const std::string& reply,
                uint64_t memory)
{
    uint64_t room = 0;
    if (payload.size() >= sizeof(uint32_t) + sizeof room && header.type != Request::FirstSample) {
        // FrameRequest and SoundRequest both hold the room at 8.
        std::memcpy(&room, payload.data() + 8, sizeof room);
    } else if (payload.size() == sizeof room) {
        std::memcpy(&room, payload.data(), sizeof room);
    }
    switch (header.type) {
    case Request::Open:
        ReplyOf<OpenReply>(reply);
        return;
    case Request::Frame: {
        const auto layout = ReplyOf<PictureLayout>(reply);
        Check(layout.status != Status::Ok || (layout.needed <= room && room <= memory));
        return;
    }
    case Request::Sound:
    case Request::RewindSound: {
        const auto block = ReplyOf<SoundBlock>(reply);
        Check(block.status != Status::Ok ||
              uint64_t{block.frames} * uint64_t(std::max(block.channels, 0)) * sizeof(float) <=
                  std::min(room, memory) ||
              block.frames == 0);
        return;
    }
    case Request::FirstSample: {
        const auto block = ReplyOf<SampleBlock>(reply);
        Check(block.status != Status::Ok || (block.size <= room && room <= memory));
        return;
    }
    }
    ReplyOf<PictureLayout>(reply);
}

std::string Message(uint32_t type, std::string_view payload)
{
    const Header header{Request(type), uint32_t(payload.size())};
    return std::string(BytesOf(header)) + std::string(payload);
}

/// For each movie, what a client asks in linear play and after a jump, with room enough, too
/// little, and memory that shrank.
void WriteSeeds(const std::filesystem::path& folder)
{
    constexpr uint64_t kRoom = 1 << 20;
    create_directories(folder);
    for (size_t movie = 0; movie < Movies().size(); ++movie) {
        std::string seed =
            Message(uint32_t(Request::Open), std::string(BytesOf(OpenOptions{})) + char(movie));
        for (const int32_t frame : {0, 1, 3, 2}) {
            seed += Message(uint32_t(Request::Frame), BytesOf(FrameRequest{frame, kRoom}));
        }
        seed += Message(uint32_t(Request::Sound), BytesOf(SoundRequest{300, kRoom}));
        seed += Message(uint32_t(Request::RewindSound), {});
        seed += Message(uint32_t(Request::FirstSample), BytesOf(kRoom));
        seed += Message(uint32_t(Request::Frame), BytesOf(FrameRequest{1, 100}));
        seed += Message(kResizeMemory, BytesOf(uint32_t{4096}));
        seed += Message(uint32_t(Request::Frame), BytesOf(FrameRequest{0, kRoom}));
        WriteFile(folder / std::to_string(movie), seed);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Movies();
    // The seeds become a further corpus, unless single inputs are to be run.
    static std::string seeds = ProcessScratch() / "seeds";
    static std::vector<char*> arguments(*argv, *argv + *argc);
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const char* argument) { return std::filesystem::is_directory(argument); })) {
        MakeSeeds(seeds, WriteSeeds);
        arguments.push_back(seeds.data());
    }
    *argc = int(arguments.size());
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int memory = memfd_create("protocol", MFD_CLOEXEC);
    Check(memory >= 0 && ftruncate(memory, 1 << 20) == 0);
    {
        LobrinServer::Session session(memory);
        std::string_view input(reinterpret_cast<const char*>(data), size);
        for (int message = 0; message < kMostMessages && input.size() >= sizeof(Header);
             ++message) {
            Header header;
            std::memcpy(&header, input.data(), sizeof header);
            input.remove_prefix(sizeof header);
            std::string payload(input.substr(0, std::min<size_t>(header.size, input.size())));
            input.remove_prefix(payload.size());
            if (uint32_t(header.type) == kResizeMemory) {
                uint32_t bytes = 0;
                std::memcpy(&bytes, payload.data(), std::min(payload.size(), sizeof bytes));
                Check(ftruncate(memory, off_t(bytes % kMostMemory)) == 0);
                continue;
            }
            // A path names one of the movies by its first byte, whatever else it holds.
            if (header.type == Request::Open && payload.size() > sizeof(OpenOptions)) {
                const auto pick = uint8_t(payload[sizeof(OpenOptions)]);
                payload.resize(sizeof(OpenOptions));
                // The movie by its path: the descriptor that a client hands its server is not
                // this process's to give, and whatever lay there would be read as the movie.
                payload[offsetof(OpenOptions, movieHeld)] = 0;
                payload += Movies()[pick % Movies().size()].string();
                header.size = uint32_t(payload.size());
            }
            const std::string reply = session.Answer(header, payload);
            CheckReply(header, payload, reply, MemorySize(memory));
            session.ReadAhead();
        }
    }
    close(memory);
    return 0;
}
