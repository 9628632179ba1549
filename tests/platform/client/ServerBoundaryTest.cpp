// The server reads every message of its client as outside data: a size or a room that the
// shared memory does not hold is refused, never allocated or written beyond its end.
#include "platform/client/server/Serve.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Testing {
namespace {

using namespace LobrinProtocol;

template <class Reply>
Reply ReplyOf(const std::string& bytes)
{
    Reply reply{};
    EXPECT_EQ(bytes.size(), sizeof reply);
    std::memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof reply));
    return reply;
}

/// A session over shared memory of a few pages, as a client that lies about it would leave it.
class Boundary : public testing::Test
{
protected:
    Boundary()
    {
        EXPECT_EQ(ftruncate(mMemory, kMemory), 0);
        MakeMovie(mMovie, {.width = 64, .height = 48, .frames = 4},
                  SoundInput(2, 8000, 0.2) + " -c:v mjpeg -c:a pcm_s16le");
    }
    ~Boundary() override { close(mMemory); }

    std::string Send(Request type, std::string_view payload)
    {
        return mSession.Answer({type, uint32_t(payload.size())}, payload);
    }

    Status Open(const std::filesystem::path& path)
    {
        const std::string payload = std::string(BytesOf(OpenOptions{})) + path.string();
        return ReplyOf<OpenReply>(Send(Request::Open, payload)).status;
    }

    static constexpr uint64_t kMemory = 64 * 1024;
    const ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
    const int mMemory = memfd_create("boundary", MFD_CLOEXEC);
    LobrinServer::Session mSession{mMemory};
};

TEST_F(Boundary, ARoomThatTheSharedMemoryDoesNotHoldIsRefused)
{
    ASSERT_EQ(Open(mMovie), Status::Ok);
    // Each request once within the memory and once beyond it, where a write would fault.
    for (const uint64_t room : {kMemory, kMemory + 1, uint64_t{1} << 40, ~uint64_t{0}, 0ul}) {
        SCOPED_TRACE(room);
        const bool fits = room == kMemory;
        const auto frame =
            ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{1, room})));
        EXPECT_EQ(frame.status, fits ? Status::Ok : Status::BadRequest);
        const auto sound =
            ReplyOf<SoundBlock>(Send(Request::Sound, BytesOf(SoundRequest{100, room})));
        EXPECT_EQ(sound.status, fits ? Status::Ok : Status::BadRequest);
        const auto sample = ReplyOf<SampleBlock>(Send(Request::FirstSample, BytesOf(room)));
        EXPECT_EQ(sample.status, fits ? Status::Ok : Status::BadRequest);
    }
    // Within the memory, more than it holds is asked for, never written.
    const auto sound =
        ReplyOf<SoundBlock>(Send(Request::Sound, BytesOf(SoundRequest{~0u, kMemory})));
    EXPECT_EQ(sound.status, Status::NeedsRoom);
    EXPECT_EQ(sound.needed, uint64_t{~0u} * 2 * sizeof(float));
    const auto small = ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{2, 100})));
    EXPECT_EQ(small.status, Status::NeedsRoom);
    // Memory that the client made smaller meanwhile is not written beyond its new end.
    ASSERT_EQ(ftruncate(mMemory, 100), 0);
    const auto shrunk =
        ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{3, kMemory})));
    EXPECT_EQ(shrunk.status, Status::BadRequest);
}

TEST_F(Boundary, APicturePutAsideForLinearPlayIsNotGivenFromMemoryMadeSmaller)
{
    ASSERT_EQ(Open(mMovie), Status::Ok);
    for (const int32_t frame : {0, 1}) {
        const auto layout =
            ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{frame, kMemory})));
        ASSERT_EQ(layout.status, Status::Ok);
    }
    // Frame 2 now lies beside frame 1; the client then shrinks its memory below both.
    mSession.ReadAhead();
    ASSERT_EQ(ftruncate(mMemory, 100), 0);
    EXPECT_EQ(
        ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{2, kMemory}))).status,
        Status::BadRequest);
    ASSERT_EQ(ftruncate(mMemory, kMemory), 0);
    EXPECT_EQ(
        ReplyOf<PictureLayout>(Send(Request::Frame, BytesOf(FrameRequest{2, kMemory}))).status,
        Status::Ok);
}

TEST_F(Boundary, APathThatBecomesAPipeAsItIsOpenedHoldsNothing)
{
    // The path is turned into a pipe and back as fast as it goes, so that it is often a movie
    // when it is looked at and a pipe when it is opened: then an open would wait for a writer.
    const std::filesystem::path fifo = mFolder / "fifo.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path flipping = mFolder / "flipping.mov";
    const std::filesystem::path next = mFolder / "next.mov";
    std::filesystem::create_symlink(mMovie, flipping);
    std::atomic<bool> done = false;
    std::atomic<int> opens = 0;
    std::atomic<bool> held = false;
    std::thread flipper([&] {
        for (int turn = 0; !done; ++turn) {
            std::error_code ignored;
            std::filesystem::remove(next, ignored);
            std::filesystem::create_symlink(turn % 2 ? fifo : mMovie, next, ignored);
            std::filesystem::rename(next, flipping, ignored);
        }
    });
    // A reader held by the pipe is let go by a writer, and the test fails.
    std::thread watchdog([&] {
        int seen = -1;
        for (auto still = std::chrono::steady_clock::now(); !done;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (opens != seen) {
                seen = opens;
                still = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - still > std::chrono::seconds(2)) {
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    held = true;
                    close(writer);
                }
            }
        }
    });
    // On a busy machine the flipper may sleep through many opens with the link on the pipe: go on
    // until the movie has been met too, within a while.
    int movies = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; opens < 300 || (movies == 0 && std::chrono::steady_clock::now() < giveUp); ++opens)
        movies += Open(flipping) == Status::Ok;
    done = true;
    flipper.join();
    watchdog.join();
    EXPECT_FALSE(held);
    EXPECT_GT(movies, 0);
}

TEST_F(Boundary, MessagesOfTheWrongShapeAndFilesThatAreNoMoviesAreRefused)
{
    const std::filesystem::path fifo = mFolder / "fifo.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link is followed, to a pipe as to a movie.
    const std::filesystem::path toFifo = mFolder / "to-fifo.mov";
    const std::filesystem::path toMovie = mFolder / "to-movie.mov";
    std::filesystem::create_symlink(fifo, toFifo);
    std::filesystem::create_symlink(mMovie, toMovie);
    // Opening a pipe would wait for a writer for ever; a folder or a device is no movie either.
    for (const std::filesystem::path& path :
         {fifo, toFifo, mFolder.Path(), std::filesystem::path("/dev/zero"),
          std::filesystem::path()})
        EXPECT_EQ(Open(path), Status::BadFile) << path;
    EXPECT_EQ(Open(toMovie), Status::Ok);
    EXPECT_EQ(Open(mMovie.string() + std::string(1, '\0') + "x"), Status::BadFile);

    ASSERT_EQ(Open(mMovie), Status::Ok);
    const std::string frame(BytesOf(FrameRequest{0, kMemory}));
    const std::pair<Header, std::string> wrong[] = {
        {{Request::Frame, uint32_t(frame.size() - 1)}, frame.substr(1)},
        {{Request::Frame, uint32_t(frame.size() + 1)}, frame + "x"},
        {{Request::Frame, 0xFFFFFFFF}, frame}, // a size that the payload does not have
        {{Request(99), uint32_t(frame.size())}, frame},
        {{Request::Open, 2}, "ab"},
    };
    // Every reply begins with its status.
    for (const auto& [header, payload] : wrong)
        EXPECT_EQ(ReplyOf<Status>(mSession.Answer(header, payload).substr(0, sizeof(Status))),
                  Status::BadRequest)
            << uint32_t(header.type) << " " << header.size;
    EXPECT_EQ(ReplyOf<PictureLayout>(Send(Request::Frame, frame)).status, Status::Ok);
}

/// The server process, on descriptors as the client gives them, with no more address space than
/// a few hundred MiB: a large allocation ends it.
class ServerProcess
{
public:
    ServerProcess()
    {
        int sockets[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        const int memory = memfd_create("server", 0);
        EXPECT_EQ(ftruncate(memory, 4096), 0);
        const std::string server = (BinFolder() / "lobrin-server").string();
        mProcess = fork();
        if (mProcess == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
            const rlimit limit{512 << 20, 512 << 20};
            setrlimit(RLIMIT_AS, &limit);
#endif
            dup2(sockets[1], kSocketDescriptor);
            dup2(memory, kSharedMemoryDescriptor);
            execl(server.c_str(), server.c_str(), "serve", nullptr);
            _exit(127);
        }
        close(sockets[1]);
        close(memory);
        mSocket = sockets[0];
    }
    ~ServerProcess()
    {
        close(mSocket);
        if (mProcess > 0) {
            kill(mProcess, SIGKILL);
            waitpid(mProcess, nullptr, 0);
        }
    }

    bool Write(std::string_view bytes) const
    {
        return send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    /// Waits a few seconds at most for a reply of that kind.
    template <class Reply>
    std::optional<Reply> Read() const
    {
        Reply reply{};
        auto* bytes = reinterpret_cast<char*>(&reply);
        size_t done = 0;
        pollfd waiting{mSocket, POLLIN, 0};
        while (done < sizeof reply && poll(&waiting, 1, 3000) > 0) {
            const ssize_t count = recv(mSocket, bytes + done, sizeof reply - done, 0);
            if (count <= 0)
                return std::nullopt;
            done += size_t(count);
        }
        return done == sizeof reply ? std::optional(reply) : std::nullopt;
    }

    bool IsRunning() const
    {
        int status = 0;
        return waitpid(mProcess, &status, WNOHANG) == 0;
    }

    /// The status with which it ended within a few seconds; -1 while it runs.
    int WaitForEnd()
    {
        for (int tries = 0; tries < 300; ++tries) {
            int status = 0;
            if (waitpid(mProcess, &status, WNOHANG) == mProcess) {
                mProcess = 0;
                return status;
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t mProcess = 0;
    int mSocket = -1;
};

TEST(ServerBoundary, AHeaderOfAHugeSizeEndsTheServerWithoutAllocatingIt)
{
    ServerProcess server;
    const Header header{Request::Open, 0xFFFFFFFF};
    ASSERT_TRUE(server.Write(BytesOf(header)));
    const int status = server.WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServerBoundary, ARoomBeyondTheSharedMemoryIsAnsweredNotFaultedOn)
{
    ServerProcess server;
    const ScratchFolder folder;
    const std::filesystem::path movie = MakeMovie(folder / "movie.mov", {.frames = 2}, "-c:v png");
    const std::string open = std::string(BytesOf(OpenOptions{})) + movie.string();
    ASSERT_TRUE(server.Write(BytesOf(Header{Request::Open, uint32_t(open.size())})));
    ASSERT_TRUE(server.Write(open));
    ASSERT_EQ(server.Read<OpenReply>().value_or(OpenReply{}).status, Status::Ok);
    // The picture and the sample would fit the room, but not the memory of 4 KiB: a write
    // beyond its end would end the server with SIGBUS.
    const uint64_t room = uint64_t{1} << 20;
    const FrameRequest request{0, room};
    ASSERT_TRUE(server.Write(BytesOf(Header{Request::Frame, sizeof request})));
    ASSERT_TRUE(server.Write(BytesOf(request)));
    EXPECT_EQ(server.Read<PictureLayout>().value_or(PictureLayout{}).status, Status::BadRequest);
    ASSERT_TRUE(server.Write(BytesOf(Header{Request::FirstSample, sizeof room})));
    ASSERT_TRUE(server.Write(BytesOf(room)));
    const std::optional<SampleBlock> sample = server.Read<SampleBlock>();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->status, Status::BadRequest);
    EXPECT_TRUE(server.IsRunning());
}

// A gap of an hour that a sound's times leave is silence, laid out as it is read: its samples would
// need gigabytes.
TEST(ServerBoundary, AGapOfHoursInTheSoundIsNotHeldInMemory)
{
    const ScratchFolder folder;
    const std::filesystem::path made = MakeSoundMovie(
        folder / "made.mp4", 2, 48000, 1, "-c:a aac -movflags +frag_keyframe+empty_moov");
    const std::filesystem::path movie = folder / "gap.mp4";
    Ffmpeg({"-i", made.string()}, "-c copy -movflags +frag_keyframe+empty_moov",
           {"-bsf:a", "setts=ts=if(gte(N\\,3)\\,TS+48000*3600\\,TS)", movie.string()});
    ServerProcess server;
    const std::string open = std::string(BytesOf(OpenOptions{})) + movie.string();
    ASSERT_TRUE(server.Write(BytesOf(Header{Request::Open, uint32_t(open.size())})));
    ASSERT_TRUE(server.Write(open));
    const OpenReply opened = server.Read<OpenReply>().value_or(OpenReply{});
    ASSERT_EQ(opened.status, Status::Ok);
    EXPECT_GT(opened.facts.audioFrames, int64_t{48000} * 3600);
    // 512 sample frames of both channels fill the shared memory of 4 KiB.
    const SoundRequest request{512, 4096};
    for (int read = 0; read < 40; ++read) {
        ASSERT_TRUE(server.Write(BytesOf(Header{Request::Sound, sizeof request})));
        ASSERT_TRUE(server.Write(BytesOf(request)));
        const std::optional<SoundBlock> block = server.Read<SoundBlock>();
        ASSERT_TRUE(block) << read;
        EXPECT_EQ(block->status, Status::Ok) << read;
        EXPECT_EQ(block->frames, 512u) << read;
    }
    EXPECT_TRUE(server.IsRunning());
}

} // namespace
} // namespace Testing
