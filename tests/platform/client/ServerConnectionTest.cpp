// The movie server as its client sees it: pictures that agree with ffmpeg in any order, and a
// server that dies or hangs costs one request, never the host.
#include "platform/client/ServerConnection.h"
#include "platform/pixels/Pixwell.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Testing {
namespace {

using LobrinClient::ServerConnection;
using LobrinProtocol::Status;

bool IsRunning(pid_t process)
{
    return kill(process, 0) == 0;
}

class Server : public testing::Test
{
protected:
    Server()
    {
        MakeMovie(mPath, {.width = 98, .height = 66, .frames = kFrames},
                  "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p");
        mFrames = DecodeVideo(mPath, "-pix_fmt yuv420p");
        mFrameSize = mFrames.size() / kFrames;
    }

    std::string Expected(int frame) const
    {
        return mFrames.substr(size_t(frame) * mFrameSize, mFrameSize);
    }

    static std::string Read(ServerConnection& server, int frame)
    {
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        if (server.ReadFrame(frame, layout, pixels) != Status::Ok) {
            return {};
        }
        return {pixels.begin(), pixels.end()};
    }

    static constexpr int kFrames = 30;
    const ScratchFolder mFolder;
    const std::filesystem::path mPath = mFolder / "movie.mov";
    std::string mFrames;
    size_t mFrameSize = 0;
};

TEST_F(Server, PicturesAgreeWithFfmpegShuffledAsInLinearOrder)
{
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(server.Open(mPath, facts), Status::Ok);
    EXPECT_EQ(facts.frameCount, kFrames);
    EXPECT_EQ(std::pair(facts.width, facts.height), std::pair(98, 66));
    // At the track's time scale, which ffmpeg gives 25 frames of 512 units a second.
    EXPECT_EQ(std::pair(facts.rateNumerator, facts.rateDenominator), std::pair(12800, 512));

    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    for (int frame : order)
        EXPECT_TRUE(Read(server, frame) == Expected(frame)) << frame;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int frame : order)
        EXPECT_TRUE(Read(server, frame) == Expected(frame)) << frame;
    EXPECT_EQ(Read(server, kFrames), "");
}

std::span<const uint8_t> Bytes(const std::string& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

/// The largest difference between two runs of samples of the same size, each sample of `Sample`.
template <typename Sample>
double LargestDifference(std::span<const Sample> ours, std::span<const Sample> theirs)
{
    EXPECT_EQ(ours.size(), theirs.size());
    double worst = 0;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        worst = std::max(worst, std::abs(double(ours[i]) - double(theirs[i])));
    return worst;
}

// The server's layout names no field, and so the client is told which pictures are interlaced:
// the chroma rows of an interlaced 4:2:0 picture belong to its two fields in turn, each field's
// sited a quarter of its row off the middle of the rows that it covers, and 8-bit and float RGB
// agree with ffmpeg's conversion of each field alone (scale=interl=1), whichever field comes
// first. Chroma taken across the fields, or centred within each, was off by tens of steps on
// these colour edges. Progressive pictures, of every chroma and depth, are converted whole and
// still agree byte for byte in 8 bits.
TEST_F(Server, InterlacedPicturesAreConvertedFieldByFieldAsFfmpegDoes)
{
    const std::string x264 = "-c:v libx264 -g 3 -bf 1 -pix_fmt ";
    const std::string fields = " -flags +ilme+ildct -x264-params ";
    const struct
    {
        const char* name;
        std::string options;
        bool flagged;      ///< interlaced, as the decoder says
        bool interlaced;   ///< converted field by field
        bool woven = true; ///< each picture holds both fields, row by row in turn
        int height = 68;
    } cases[] = {
        {"TopFirst", x264 + "yuv420p -vf setfield=tff" + fields + "tff=1", true, true},
        {"BottomFirst", x264 + "yuv420p -vf setfield=bff" + fields + "bff=1", true, true},
        {"TopFirst10", x264 + "yuv420p10le -vf setfield=tff" + fields + "tff=1", true, true},
        {"TopFirstFullRange", x264 + "yuv420p -color_range pc -vf setfield=tff" + fields + "tff=1",
         true, true},
        {"Mpeg2BottomFirst",
         "-c:v mpeg2video -q:v 2 -g 3 -pix_fmt yuv420p -vf setfield=bff -flags +ilme+ildct -top 0",
         true, true},
        // Of 4 n + 2 rows (as NTSC's 486): its bottom field has a row of chroma fewer than the
        // top one. Converted whole, it was off by tens of steps.
        {"Mpeg2TopFirst70",
         "-c:v mpeg2video -q:v 2 -g 3 -pix_fmt yuv420p -vf setfield=tff -flags +ilme+ildct -top 1",
         true, true, true, 70},
        {"Mpeg2BottomFirst70",
         "-c:v mpeg2video -q:v 2 -g 3 -pix_fmt yuv420p -vf setfield=bff -flags +ilme+ildct -top 0",
         true, true, true, 70},
        // MPEG-4 of 4 n + 2 rows whose fields are of an odd count of rows, with B pictures.
        {"Mpeg4TopFirst70", "-c:v mpeg4 -q:v 2 -g 3 -bf 1 -flags +ilme+ildct -top 1", true, true,
         true, 70},
        {"Mpeg4BottomFirst70", "-c:v mpeg4 -q:v 2 -g 3 -bf 1 -flags +ilme+ildct -top 0", true, true,
         true, 70},
        {"Progressive420", x264 + "yuv420p", false, false},
        {"Progressive420At10", x264 + "yuv420p10le", false, false},
        {"Progressive422", x264 + "yuv422p", false, false},
        {"Progressive444", x264 + "yuv444p", false, false},
        // Of 4:2:2, whose chroma has rows of each luma row's own.
        {"Interlaced422", x264 + "yuv422p -vf setfield=tff" + fields + "tff=1", true, false},
        // HEVC coded in fields is decoded a field at a time, each picture flagged interlaced:
        // its rows are one field's, and ffmpeg converts it whole.
        {"HevcFields", "-c:v libx265 -x265-params interlace=tff:log-level=error -tag:v hvc1", true,
         false, false},
    };
    // Odd in size: neither a multiple of a macroblock, and with fields of an odd count of chroma
    // rows.
    constexpr int kWidth = 98;
    constexpr int kPictures = 3;
    const std::string flags = "flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int height = test.height;
        const std::filesystem::path path = mFolder / "fields.mov";
        MakeMovie(path, {.width = kWidth, .height = height, .frames = kPictures}, test.options);
        const std::string probed =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame", path.string()});
        ASSERT_TRUE(probed.starts_with(test.flagged ? "1" : "0")) << probed;
        // Of 4 n + 2 rows ffmpeg takes the bottom field's last row of chroma from below the
        // picture: it is given that field's last row there.
        const auto reference = [&](bool interlaced, std::string_view format) {
            const std::string filters = fmt::format("scale=interl={}:in_color_matrix=bt601:{},"
                                                    "format={}",
                                                    int(interlaced), flags, format);
            return height % 4 == 2 && interlaced
                       ? DecodeVideoWithEdgeChroma(path, kWidth, height, filters)
                       : DecodeVideo(path, "-vf " + filters);
        };
        const std::string bytes = reference(test.interlaced, "bgra");
        const std::string planes = reference(test.interlaced, "gbrp16le");
        const size_t pixels = size_t(kWidth) * height;
        ASSERT_EQ(bytes.size(), 4 * pixels * kPictures);
        ASSERT_EQ(planes.size(), 6 * pixels * kPictures);
        // The fixture's chroma changes from row to row, that a field's siting shows.
        if (test.interlaced) {
            EXPECT_GT(LargestDifference<uint8_t>(Bytes(bytes), Bytes(reference(false, "bgra"))), 8);
        }

        ServerConnection server;
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(path, facts), Status::Ok);
        ASSERT_EQ(std::pair(facts.width, facts.height), std::pair(kWidth, height));
        for (int frame = 0; frame < kPictures; ++frame) {
            SCOPED_TRACE(frame);
            LobrinProtocol::PictureLayout layout;
            std::span<const uint8_t> decoded;
            ASSERT_EQ(server.ReadFrame(frame, layout, decoded), Status::Ok);
            EXPECT_EQ(layout.interlaced, int(test.flagged && test.woven));

            std::vector<uint8_t> ours(4 * pixels);
            ASSERT_EQ(server.ReadFrameInto(
                          frame, {ours.data(), 4 * kWidth, kPWFormat_BGRA_8u, kWidth, height}),
                      Status::Ok);
            const auto theirs = Bytes(bytes).subspan(size_t(frame) * 4 * pixels, 4 * pixels);
            if (test.interlaced)
                EXPECT_LE(LargestDifference<uint8_t>(ours, theirs), 1);
            else
                EXPECT_TRUE(std::ranges::equal(ours, theirs));

            std::vector<float> floats(4 * pixels);
            ASSERT_EQ(server.ReadFrameInto(frame, {reinterpret_cast<uint8_t*>(floats.data()),
                                                   ptrdiff_t(4 * kWidth * sizeof(float)),
                                                   kPWFormat_BGRA_32f, kWidth, height}),
                      Status::Ok);
            // Blue, green and red, from ffmpeg's planes of green, blue and red.
            const auto* gbr =
                reinterpret_cast<const uint16_t*>(planes.data()) + size_t(frame) * 3 * pixels;
            constexpr size_t kPlaneOf[] = {1, 0, 2};
            double worst = 0;
            for (size_t at = 0; at < pixels; ++at)
                for (size_t channel = 0; channel < 3; ++channel)
                    worst =
                        std::max(worst, std::abs(double(floats[4 * at + channel]) -
                                                 gbr[kPlaneOf[channel] * pixels + at] / 65535.0));
            // The scaler's own levels are 0.4% dark.
            EXPECT_LT(worst, 0.005);
        }
    }
}

// While the client takes a picture, the server may put the next one into the shared memory: never
// over the one taken, nor one that a request between them wrote over. The large pictures need more
// room than the client starts with.
TEST_F(Server, APictureStaysAsGivenUntilTheNextRequestWhateverComesBetween)
{
    struct Case
    {
        Clip clip;
        std::string encoding;
        std::string layout;
    };
    const Case cases[] = {
        {{.width = 98, .height = 66, .frames = 12},
         "-c:v libx264 -g 6 -bf 2 -pix_fmt yuv420p",
         "yuv420p"},
        {{.width = 1920, .height = 1080, .frames = 4},
         "-c:v ffv1 -pix_fmt yuv444p16le",
         "yuv444p16le"},
    };
    for (const Case& movie : cases) {
        const std::filesystem::path path =
            MakeMovie(mFolder / "sound.mov", movie.clip,
                      SoundInput(2, 8000, 1) + "-shortest -c:a pcm_s16le " + movie.encoding);
        const std::string frames = DecodeVideo(path, "-pix_fmt " + movie.layout);
        const size_t size = frames.size() / size_t(movie.clip.frames);
        ServerConnection server;
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(path, facts), Status::Ok);
        ASSERT_EQ(facts.frameCount, movie.clip.frames);
        std::vector<float> samples;
        int32_t channels = 0;
        for (int frame = 0; frame < movie.clip.frames; ++frame) {
            LobrinProtocol::PictureLayout layout;
            std::span<const uint8_t> pixels;
            ASSERT_EQ(server.ReadFrame(frame, layout, pixels), Status::Ok) << frame;
            // Time for the server to decode on and put the next picture beside this one.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_TRUE(std::string(pixels.begin(), pixels.end()) ==
                        frames.substr(frame * size, size))
                << movie.layout << " frame " << frame;
            if (frame % 3 == 1) {
                EXPECT_EQ(server.ReadSound(4000, samples, channels), Status::Ok);
            }
        }
    }
}

TEST_F(Server, OnlyLocalMoviesOpen)
{
    const std::filesystem::path playlist = mFolder / "list.m3u8";
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.2,\n"
                            << mPath.string() << "\n#EXT-X-ENDLIST\n";
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    EXPECT_EQ(server.Open(playlist, facts), Status::BadFile);
    EXPECT_EQ(server.Open("http://127.0.0.1:9/movie.mov", facts), Status::BadFile);
    EXPECT_EQ(server.Open(mPath, facts), Status::Ok);
}

TEST_F(Server, APipeThatAnAliasNamesIsMissingMediaNotAWait)
{
    // The movie holds only the description; its media, beside it, is a pipe without a writer.
    TestMovie source = LoadMovie(mPath);
    source.tracks.resize(1);
    const std::filesystem::path media = mFolder / "media.mov";
    source.tracks[0].reference = AliasReference(media.native(), 1, 1);
    const std::filesystem::path reference = WriteMovie(mFolder / "reference.mov", source);
    ASSERT_EQ(mkfifo(media.c_str(), 0600), 0);
    ServerConnection server(std::chrono::milliseconds(3000));
    LobrinProtocol::MovieFacts facts;
    EXPECT_EQ(server.Open(reference, facts), Status::BadFile);
}

TEST_F(Server, ADeadOrHangingServerCostsOneRequestAndOutlivesNothing)
{
    pid_t last = 0;
    {
        ServerConnection server(std::chrono::milliseconds(1500));
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(mPath, facts), Status::Ok);
        EXPECT_EQ(Read(server, 3), Expected(3));

        // One that hangs is given up after the time limit.
        const uint64_t faults = LobrinClient::CountServerFaults();
        const pid_t hanging = server.GetProcessId();
        kill(hanging, SIGSTOP);
        const auto start = std::chrono::steady_clock::now();
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        EXPECT_EQ(server.ReadFrame(4, layout, pixels), Status::ServerLost);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(IsRunning(hanging));

        // The next request starts another, which opens the movie again.
        EXPECT_EQ(Read(server, 4), Expected(4));
        const pid_t killed = server.GetProcessId();
        EXPECT_NE(killed, hanging);
        kill(killed, SIGKILL);
        EXPECT_EQ(server.ReadFrame(5, layout, pixels), Status::ServerLost);
        EXPECT_EQ(Read(server, 5), Expected(5));
        // Both were faults; a server that is stopped is none.
        EXPECT_EQ(LobrinClient::CountServerFaults(), faults + 2);
        server.Stop();
        EXPECT_EQ(Read(server, 6), Expected(6));
        EXPECT_EQ(LobrinClient::CountServerFaults(), faults + 2);
        last = server.GetProcessId();
        EXPECT_TRUE(IsRunning(last));
    }
    EXPECT_FALSE(IsRunning(last));
}

TEST_F(Server, GetsTheHostsEnvironmentWithOneSetOfMallocTunablesThatKeepsTheHosts)
{
    // getenv takes the first entry of a name; a second one would hide the host's settings.
    const char* ours = getenv("GLIBC_TUNABLES");
    const std::optional<std::string> kept = ours ? std::optional<std::string>(ours) : std::nullopt;
    setenv("TOVALINE_SERVER_MARK", "seen", 1);
    setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=4", 1);
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    const Status opened = server.Open(mPath, facts);
    std::ifstream file("/proc/" + std::to_string(server.GetProcessId()) + "/environ");
    const std::string environment{std::istreambuf_iterator<char>(file), {}};
    kept ? setenv("GLIBC_TUNABLES", kept->c_str(), 1) : unsetenv("GLIBC_TUNABLES");
    unsetenv("TOVALINE_SERVER_MARK");

    ASSERT_EQ(opened, Status::Ok);
    std::vector<std::string> names;
    bool marked = false;
    for (size_t start = 0, end; start < environment.size(); start = end + 1) {
        end = std::min(environment.find('\0', start), environment.size());
        const std::string entry = environment.substr(start, end - start);
        names.push_back(entry.substr(0, entry.find('=')));
        marked = marked || entry == "TOVALINE_SERVER_MARK=seen";
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(std::count(names.begin(), names.end(), "GLIBC_TUNABLES"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "PATH"), getenv("PATH") ? 1 : 0);
    for (int frame : {7, 0, 8, 9})
        EXPECT_TRUE(Read(server, frame) == Expected(frame)) << frame;
}

TEST_F(Server, OutlivesTheThreadThatStartedItButNotItsHost)
{
    // Hosts call from threads of their own, which may end while the server is still wanted.
    ServerConnection server;
    std::thread([&] {
        LobrinProtocol::MovieFacts facts;
        EXPECT_EQ(server.Open(mPath, facts), Status::Ok);
    }).join();
    const pid_t started = server.GetProcessId();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Read(server, 6) == Expected(6));
    EXPECT_EQ(server.GetProcessId(), started);

    // A host that is killed takes its server along, even one that was stopped meanwhile.
    int toHost[2];
    ASSERT_EQ(pipe(toHost), 0);
    const pid_t host = fork();
    if (host == 0) {
        ServerConnection own;
        LobrinProtocol::MovieFacts facts;
        own.Open(mPath, facts);
        kill(own.GetProcessId(), SIGSTOP);
        const pid_t process = own.GetProcessId();
        (void)!write(toHost[1], &process, sizeof process);
        pause();
        _exit(0);
    }
    pid_t orphan = 0;
    ASSERT_EQ(read(toHost[0], &orphan, sizeof orphan), ssize_t(sizeof orphan));
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    kill(orphan, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (IsRunning(orphan) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(IsRunning(orphan));
    close(toHost[0]);
    close(toHost[1]);
}

TEST_F(Server, SoundReadsOnAfterTheMovieIsOpenedAgainOrTheServerDies)
{
    const std::filesystem::path path = MakeSoundMovie(mFolder / "sound.aif", 2, 8000, 0.5, "");
    const std::vector<float> expected = DecodeSound(path);
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(server.Open(path, facts), Status::Ok);
    std::vector<float> samples;
    std::vector<float> heard(2);
    int32_t channels = 0;
    size_t frames = 0;
    // Channel after channel in each block, interleaved as ffmpeg gives them.
    const auto readOn = [&](uint32_t count) {
        ASSERT_EQ(server.ReadSound(count, samples, channels), Status::Ok);
        ASSERT_EQ(channels, 2);
        const size_t read = samples.size() / 2;
        for (size_t at = 0; at < read; ++at)
            for (size_t channel = 0; channel < 2; ++channel)
                ASSERT_EQ(samples[channel * read + at], expected[(frames + at) * 2 + channel])
                    << frames + at;
        frames += read;
    };
    readOn(300);
    ASSERT_EQ(server.Open(path, facts), Status::Ok);
    readOn(300);
    // A server that dies costs no sound: the read itself goes on in a new one.
    for (int death = 0; death < 2; ++death) {
        kill(server.GetProcessId(), SIGKILL);
        readOn(300);
    }
    readOn(300);
    EXPECT_EQ(frames, 1500u);
}

// The first sample tells what a DV movie is (its raster, pulldown and recording time): a server
// that dies costs no read of it, and one that cannot read the movie again fails it.
TEST_F(Server, TheFirstSampleIsReadOnAfterTheServerDiesOrFailsWithTheCause)
{
    const auto makeDV = [&](const std::filesystem::path& path, const char* source) {
        Ffmpeg({"-f", "lavfi", "-i", std::string(source) + "=size=720x576:rate=25"},
               "-frames:v 3 -target pal-dv -pix_fmt yuv420p", {path.string()});
        const Packet first = ProbePackets(path, "v:0").at(0);
        return ReadFile(path).substr(first.offset, first.size);
    };
    const std::filesystem::path path = mFolder / "movie.dv";
    const std::string expected = makeDV(path, "testsrc2");
    const std::string other = makeDV(mFolder / "other.dv", "smptebars");
    ASSERT_NE(expected, other);
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(server.Open(path, facts), Status::Ok);
    std::vector<uint8_t> sample;
    // Whether the read gave the sample of the movie that was opened.
    const auto read = [&] {
        const Status status = server.ReadFirstSample(sample);
        return std::pair(status, std::string(sample.begin(), sample.end()) == expected);
    };
    EXPECT_EQ(read(), std::pair(Status::Ok, true));
    for (int death = 0; death < 2; ++death) {
        kill(server.GetProcessId(), SIGKILL);
        EXPECT_EQ(read(), std::pair(Status::Ok, true)) << death;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ReadFile(mFolder / "other.dv");
    kill(server.GetProcessId(), SIGKILL);
    EXPECT_EQ(read(), std::pair(Status::MovieChanged, false));
    EXPECT_TRUE(sample.empty());
}

// Another movie of another size put at the path, or the movie written over where it lies, even
// by one of the same size whose time of last write is put back: a new server reads the file that
// was opened as it was, or nothing.
TEST_F(Server, AServerStartedAgainReadsTheFileThatWasOpenedOrNothing)
{
    const std::filesystem::path other =
        MakeMovie(mFolder / "other.mov", {.width = 160, .height = 90, .frames = kFrames},
                  "-c:v libx264 -g 5 -bf 1 -pix_fmt yuv420p");
    const std::filesystem::path sound = MakeSoundMovie(mFolder / "sound.aif", 2, 8000, 0.5, "");
    const std::vector<float> heard = DecodeSound(sound);
    // Both movies made as long by a free atom at their end, which readers pass over.
    const std::string played = ReadFile(mPath);
    const std::string stranger = ReadFile(other);
    const size_t length = std::max(played.size(), stranger.size()) + 16;
    const auto padded = [length](std::string movie) {
        const uint32_t pad = uint32_t(length - movie.size());
        for (const int shift : {24, 16, 8, 0})
            movie += char(pad >> shift);
        movie += "free";
        movie.resize(length, '\0');
        return movie;
    };
    enum class Change
    {
        Replaced,
        WrittenOver,
        WrittenOverAsLongAndBackdated,
    };
    for (const Change change :
         {Change::Replaced, Change::WrittenOver, Change::WrittenOverAsLongAndBackdated}) {
        SCOPED_TRACE(int(change));
        const bool inPlace = change != Change::Replaced;
        const std::filesystem::path path = mFolder / "playing.mov";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << padded(played);
        ServerConnection server;
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(path, facts), Status::Ok);
        EXPECT_EQ(Read(server, 2), Expected(2));
        kill(server.GetProcessId(), SIGKILL);
        if (change == Change::WrittenOver) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << stranger;
        } else if (change == Change::WrittenOverAsLongAndBackdated) {
            const auto written = std::filesystem::last_write_time(path);
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
                << padded(stranger);
            std::filesystem::last_write_time(path, written);
            ASSERT_EQ(std::filesystem::file_size(path), length);
        } else {
            std::filesystem::copy_file(other, mFolder / "new.mov");
            std::filesystem::rename(mFolder / "new.mov", path);
        }
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        EXPECT_EQ(server.ReadFrame(3, layout, pixels), Status::ServerLost);
        for (const int frame : {3, 9, 4}) {
            const Status status = server.ReadFrame(frame, layout, pixels);
            EXPECT_EQ(status, inPlace ? Status::MovieChanged : Status::Ok) << frame;
            if (status == Status::Ok) {
                EXPECT_TRUE(std::string(pixels.begin(), pixels.end()) == Expected(frame)) << frame;
            }
        }
        EXPECT_EQ(server.Reopen(facts), inPlace ? Status::MovieChanged : Status::Ok);
        if (!inPlace) {
            EXPECT_EQ(std::pair(facts.width, facts.height), std::pair(98, 66));
        }
        std::filesystem::remove(path);
    }
    // Sound alike, and a new movie opened on the same connection is the one read from then on.
    const std::filesystem::path path = mFolder / "playing.aif";
    std::filesystem::copy_file(sound, path);
    ServerConnection server;
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(server.Open(path, facts), Status::Ok);
    std::vector<float> samples;
    int32_t channels = 0;
    ASSERT_EQ(server.ReadSound(1000, samples, channels), Status::Ok);
    kill(server.GetProcessId(), SIGKILL);
    std::filesystem::remove(path);
    std::filesystem::copy_file(mPath, path);
    ASSERT_EQ(server.ReadSound(1000, samples, channels), Status::Ok);
    ASSERT_EQ(samples.size(), 2000u);
    for (size_t at = 0; at < 1000; ++at)
        ASSERT_EQ(samples[at], heard[(1000 + at) * 2]) << at;
    ASSERT_EQ(server.Open(path, facts), Status::Ok);
    EXPECT_EQ(std::pair(facts.width, facts.height), std::pair(98, 66));
    EXPECT_EQ(Read(server, 5), Expected(5));
}

/// Whether a descriptor of this process names `path`.
bool IsOpenHere(const std::filesystem::path& path)
{
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted)
            return true;
    }
    return false;
}

// A stopped connection, as for a host's quiet spell, holds the movie no longer, and reads it again
// only where its path names the same file as it was.
TEST_F(Server, AStoppedConnectionLetsGoOfTheMovieAndTakesBackOnlyThatFile)
{
    const std::filesystem::path path = mFolder / "quiet.mov";
    const std::filesystem::path aside = mFolder / "aside.mov";
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced while stopped" : "moved away and back");
        std::filesystem::copy_file(mPath, path, std::filesystem::copy_options::overwrite_existing);
        ServerConnection server;
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(path, facts), Status::Ok);
        EXPECT_EQ(Read(server, 1), Expected(1));
        server.Stop();
        EXPECT_FALSE(IsOpenHere(path));
        std::filesystem::rename(path, aside);
        if (replaced)
            std::filesystem::copy_file(aside, path);
        else
            std::filesystem::rename(aside, path);
        EXPECT_EQ(server.Reopen(facts), replaced ? Status::MovieChanged : Status::Ok);
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        EXPECT_EQ(server.ReadFrame(2, layout, pixels),
                  replaced ? Status::MovieChanged : Status::Ok);
        EXPECT_EQ(IsOpenHere(path), !replaced);
        std::filesystem::remove(aside);
    }
}

TEST(ServerPictures, LieAsTheirFormatLaysThemOutAndWithinTheSharedMemory)
{
    // 4:2:0 planes of 98 by 66: 6468 bytes of Y, then two of 49 by 33.
    constexpr int32_t kPlanar420 = 0; // the libraries' number for it
    const LobrinProtocol::PictureLayout good{.status = Status::Ok,
                                             .pixelFormat = kPlanar420,
                                             .width = 98,
                                             .height = 66,
                                             .needed = 6468 + 2 * 1617,
                                             .offsets = {0, 6468, 6468 + 1617},
                                             .linesizes = {98, 49, 49}};
    EXPECT_TRUE(LobrinClient::IsLayoutWithin(good, good.needed));
    const auto changed = [&](auto change) {
        LobrinProtocol::PictureLayout layout = good;
        change(layout);
        return layout;
    };
    const LobrinProtocol::PictureLayout bad[] = {
        changed([](auto& layout) { layout.offsets[2] += 1; }),
        changed([](auto& layout) { layout.linesizes[0] = 200; }),
        changed([](auto& layout) { layout.height = 6600; }),
        changed([](auto& layout) { layout.width = -98; }),
        changed([](auto& layout) { layout.pixelFormat = 100000; }),
        // Numbers that no format has, nor the libraries' enumeration can hold.
        changed([](auto& layout) { layout.pixelFormat = 6291456; }),
        changed([](auto& layout) { layout.pixelFormat = -2; }),
    };
    for (const auto& layout : bad)
        EXPECT_FALSE(LobrinClient::IsLayoutWithin(layout, 1 << 30)) << &layout - bad;
    EXPECT_FALSE(LobrinClient::IsLayoutWithin(good, good.needed - 1));

    // A palette of 256 colours follows the rows of indices, as a plane without rows.
    constexpr int32_t kPaletted = 11; // the libraries' number for 8-bit indices
    LobrinProtocol::PictureLayout paletted{.status = Status::Ok,
                                           .pixelFormat = kPaletted,
                                           .width = 97,
                                           .height = 65,
                                           .needed = 97 * 65 + 1024,
                                           .offsets = {0, 97 * 65},
                                           .linesizes = {97, 0}};
    EXPECT_TRUE(LobrinClient::IsLayoutWithin(paletted, paletted.needed));
    paletted.offsets[1] += 4;
    EXPECT_FALSE(LobrinClient::IsLayoutWithin(paletted, 1 << 30));

    // A picture may begin further on, beside the one before it, and must still end within.
    const auto moved = [&](uint64_t start) {
        return changed([&](auto& layout) {
            for (int plane = 0; plane < 3; ++plane)
                layout.offsets[plane] += start;
        });
    };
    EXPECT_TRUE(LobrinClient::IsLayoutWithin(moved(9728), 9728 + good.needed));
    EXPECT_FALSE(LobrinClient::IsLayoutWithin(moved(9728), 9728 + good.needed - 1));
    EXPECT_FALSE(LobrinClient::IsLayoutWithin(moved(~uint64_t{0} - 100), 1 << 30));
}

} // namespace
} // namespace Testing
