// Movies whose video the native readers cannot serve, through the movie client: frame-exact
// pictures that agree with ffmpeg in any order, beside sound that stays native.
#include "host/driver/AsyncImporter.h"
#include "host/driver/AudioStream.h"
#include "host/driver/ImportError.h"
#include "host/suites/FrameCache.h"
#include "platform/client/Protocol.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"
#include "platform/stills/Stills.h"
#include "tests/Src/frontend/TrackTurns.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support/Eventually.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Atoms.h"
#include "tests/support_movies/Pict.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Testing {
namespace {

class ClientRoad : public NativeTest
{
protected:
    ClientRoad() { SetFlag(LobrinClient::kDisabledFlag, "false"); }

    static constexpr int kFrames = 24;
    /// Of a movie that is replaced while it plays, and of the frames asked for ahead meanwhile,
    /// which may have come before the death.
    static constexpr int kPlayedFrames = 30;
    static constexpr int kAhead = 3;

    struct Replaced
    {
        std::filesystem::path movie; ///< what is played
        std::filesystem::path file;  ///< what another takes the place of: the movie, or its media
        std::filesystem::path first; ///< what `file` holds while the movie opens
        std::filesystem::path other; ///< and what takes its place
        int frames = kPlayedFrames;
        /// The client holds the file: one that takes its path by a new name is never read.
        bool isHeld = true;
        /// A still's one picture is asked for `frames` times, and read anew each time.
        bool isStill = false;
        /// The layout that the frames are asked in, and ffmpeg's options that decode them so.
        SvPixelFormat layout = SvPixelFormat::Any;
        std::string decodedAs = "-pix_fmt yuv420p";
    };

    /// Plays the movie while another file takes the place of `file`, by a new name or over its
    /// bytes, at several moments, asynchronously and not: the frames are those of `first`, or the
    /// reads fail.
    void PlayWhileReplaced(const Replaced& replaced);

    /// The movie's frames `shown` are ffmpeg's decoding of `path` in BGRA (`expected`, all its
    /// frames), and so are its copies of each range (start, count), described with the movie's
    /// depth and alpha.
    void ExpectBgraPicturesAndCopies(const Movie& movie, const std::filesystem::path& path,
                                     const std::string& expected, std::initializer_list<int> shown,
                                     std::initializer_list<std::pair<int, int>> ranges) const
    {
        const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
        const size_t frameSize = size_t(bgra.width) * size_t(bgra.height) * 4;
        for (const int frame : shown)
            EXPECT_TRUE(ReadNow(movie, frame, bgra) ==
                        expected.substr(size_t(frame) * frameSize, frameSize))
                << frame;
        const std::filesystem::path copy = mFolder / "copy.mov";
        const std::vector<std::string> hashes = FrameChecksums(path, "-pix_fmt bgra");
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            std::filesystem::remove(copy);
            movie.Trim(uint32_t(start), uint32_t(count), copy);
            EXPECT_EQ(FrameChecksums(copy, "-pix_fmt bgra"),
                      std::vector(hashes.begin() + start, hashes.begin() + start + count));
            const Movie copied(mPlugin, copy);
            EXPECT_EQ(std::pair(copied.GetInfo().depth, copied.GetInfo().alpha),
                      std::pair(movie.GetInfo().depth, movie.GetInfo().alpha));
        }
    }

    void MakeLongGopMovie()
    {
        MakeMovie(mPath, {.width = 98, .height = 66, .frames = kFrames},
                  SoundInput(1, 48000, 1.0) +
                      " -c:a pcm_s16le -c:v libx264 -g 10 -bf 2 -pix_fmt yuv420p");
    }
};

TEST_F(ClientRoad, LongGopPicturesAgreeWithFfmpegShuffledAsInLinearOrder)
{
    MakeLongGopMovie();
    const std::string expected = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;

    const Movie movie(mPlugin, mPath);
    EXPECT_EQ(movie.GetInfo().codec, MakeFourCC("avc1"));
    EXPECT_EQ(movie.GetFrameCount(), kFrames);
    // The decoder's own layout comes first, and then it is bit for bit ffmpeg's.
    ASSERT_EQ(movie.ChooseFrameFormat().pixelFormat, SvPixelFormat::YUV_420_Planar_8u_601);

    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    for (const std::vector<int>* pass : {&order, &shuffled}) {
        for (const int frame : *pass) {
            // Asked for synchronously and ahead of time, which must agree.
            EXPECT_TRUE(Read(movie, frame) == expected.substr(size_t(frame) * frameSize, frameSize))
                << frame;
        }
    }
}

TEST_F(ClientRoad, H264WithAacPlaysItsSoundNatively)
{
    MakeMovie(mPath, {.width = 98, .height = 66, .frames = kFrames},
              SoundInput(2, 48000, 1.0) + " -c:a aac -c:v libx264 -g 10 -bf 2 -pix_fmt yuv420p");
    const std::string pictures = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const size_t frameSize = pictures.size() / kFrames;
    const std::vector<float> sound = DecodeSound(mPath);
    const Movie movie(mPlugin, mPath);
    for (const int frame : {17, 4, 23})
        EXPECT_TRUE(Read(movie, frame) == pictures.substr(size_t(frame) * frameSize, frameSize))
            << frame;
    ASSERT_TRUE(movie.GetInfo().hasAudio);
    const uint32_t count = 20000;
    const auto block = Solvane::AudioStream(movie).Read(0, count);
    ASSERT_EQ(block.size(), 2u);
    for (size_t at = 0; at < size_t(count) * 2; at += 7)
        ASSERT_NEAR(block[at % 2][at / 2], sound[at], 1e-6) << at;
}

TEST_F(ClientRoad, ADraftIsTheSamePictureAtHalfTheSize)
{
    MakeMovie(mPath, {.width = 640, .height = 480, .frames = 6}, "-c:v libx264 -pix_fmt yuv420p");
    const Movie movie(mPlugin, mPath);
    const std::vector<FrameFormat> sizes = movie.GetFrameSizes(SvPixelFormat::BGRA_4444_8u);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(std::pair(sizes[1].width, sizes[1].height), std::pair(320, 240));
    const std::string expected =
        ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false, "scale=320:240:flags=area,");
    const size_t frameSize = expected.size() / 6;
    const std::string draft = ReadNow(movie, 4, sizes[1]);
    EXPECT_LT(MeanDifference(draft, std::string_view(expected).substr(4 * frameSize, frameSize)),
              3.0);
}

// A draft in the first format is read as that layout says: the interlaced 4:2:0 layout by its
// fields. Scaled whole, such a draft's rows no longer were fields, and the host's conversion of it
// was up to 145 steps off ffmpeg's; its planes are now each field scaled alone, as ffmpeg's
// interl=1 scales them. A progressive movie's draft keeps the whole-picture scale.
TEST_F(ClientRoad, ADraftOfPlanesIsScaledAsItsLayoutIsRead)
{
    using enum SvPixelFormat;
    const std::string x264 = "-c:v libx264 -g 6 -bf 2 -pix_fmt yuv420p -colorspace bt709 ";
    const struct
    {
        const char* name;
        std::string options;
        SvPixelFormat planes;
    } cases[] = {
        {"TopFirst", x264 + "-vf setfield=tff -flags +ilme+ildct -x264-params tff=1",
         YUV_420_Interlaced_Planar_8u_709},
        {"BottomFirst", x264 + "-vf setfield=bff -flags +ilme+ildct -x264-params bff=1",
         YUV_420_Interlaced_Planar_8u_709},
        {"Progressive", x264, YUV_420_Planar_8u_709},
    };
    // The draft's fields have an odd count of chroma rows.
    constexpr int kWidth = 656;
    constexpr int kHeight = 488;
    constexpr int kPictures = 4;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path path = mFolder / fmt::format("{}.mov", test.name);
        MakeMovie(path,
                  {.width = kWidth, .height = kHeight, .frames = kPictures, .rate = "30000/1001"},
                  test.options);
        const bool interlaced = test.planes == YUV_420_Interlaced_Planar_8u_709;
        const std::string scale = fmt::format("-vf scale={}:{}:interl={}:flags=area", kWidth / 2,
                                              kHeight / 2, int(interlaced));
        const std::string planes = DecodeVideo(path, scale + ",format=yuv420p");
        const std::string expected = DecodeVideo(
            path, scale + fmt::format(",scale=interl={}:in_color_matrix=bt709:flags=bicubic+"
                                      "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra",
                                      int(interlaced)));
        const size_t planesSize = planes.size() / kPictures;
        const size_t pictureSize = expected.size() / kPictures;
        ASSERT_EQ(pictureSize, size_t(2) * kWidth * kHeight / 2);

        const Movie movie(mPlugin, path);
        ASSERT_EQ(movie.ChooseFrameFormat().pixelFormat, test.planes);
        const std::vector<FrameFormat> sizes = movie.GetFrameSizes(test.planes);
        ASSERT_EQ(sizes.size(), 2u);
        ASSERT_EQ(std::pair(sizes[1].width, sizes[1].height), std::pair(kWidth / 2, kHeight / 2));
        for (const int frame : {3, 0, 2, 1}) {
            SCOPED_TRACE(frame);
            TV::VideoFrameRef picture;
            ASSERT_EQ(movie.TryReadFrame(frame, sizes[1], picture), ImportResult::Ok);
            EXPECT_TRUE(BytesOf(picture) == planes.substr(size_t(frame) * planesSize, planesSize));
            const std::string shown =
                BytesOf(QB::ConvertVideoFrame(picture, TV::kPixelFormat_BGRA_4444_8u));
            EXPECT_LE(LargestDifference(shown,
                                        std::string_view(expected).substr(
                                            size_t(frame) * pictureSize, pictureSize),
                                        kPWFormat_BGRA_8u),
                      0);
        }
    }
}

TEST_F(ClientRoad, RequestsForTheSameFrameAtTwoSizesAreBothRead)
{
    MakeMovie(mPath, {.width = 640, .height = 480, .frames = 6}, "-c:v libx264 -pix_fmt yuv420p");
    const Movie movie(mPlugin, mPath);
    const std::vector<FrameFormat> sizes = movie.GetFrameSizes(SvPixelFormat::BGRA_4444_8u);
    ASSERT_EQ(sizes.size(), 2u);
    const Solvane::AsyncImporter importer(movie);
    for (const FrameFormat& size : sizes)
        ASSERT_EQ(importer.InitiateRead(3, size), ImportResult::Ok);
    vodurav::threads::WaitUntilExecutorsAreIdle();
    for (const FrameFormat& size : sizes) {
        SCOPED_TRACE(size.width);
        TV::VideoFrameRef picture;
        EXPECT_EQ(importer.GetFrame(3, size, picture), ImportResult::Ok);
        EXPECT_EQ(BytesOf(picture).size(), size_t(size.width) * size_t(size.height) * 4);
    }
}

/// The movie servers that this process started.
std::vector<pid_t> ListOwnServers()
{
    std::vector<pid_t> servers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() &&
            name == "(lobrin-server)")
            servers.push_back(std::stoi(pid));
    }
    return servers;
}

/// The bytes that the server has been sent on its socket and not read yet; -1 where they cannot
/// be told.
int UnreadByServer(pid_t server)
{
    const auto process = int(syscall(SYS_pidfd_open, server, 0));
    const auto socket =
        process < 0 ? -1
                    : int(syscall(SYS_pidfd_getfd, process, LobrinProtocol::kSocketDescriptor, 0));
    int unread = -1;
    if (socket < 0 || ioctl(socket, FIONREAD, &unread) != 0)
        unread = -1;
    if (socket >= 0)
        close(socket);
    if (process >= 0)
        close(process);
    return unread;
}

TEST_F(ClientRoad, AFrameArrivesWhileOneOfItsRequestsIsLeft)
{
    MakeMovie(mPath, {.width = 64, .height = 48, .frames = 6}, "-c:v libx264 -pix_fmt yuv420p");
    const Movie movie(mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    const std::vector<pid_t> servers = ListOwnServers();
    ASSERT_EQ(servers.size(), 1u);

    enum class Undo
    {
        CancelOne,
        CancelBoth,
        Flush
    };
    const std::pair<Undo, bool> cases[] = {
        {Undo::CancelOne, true}, {Undo::CancelBoth, false}, {Undo::Flush, false}};
    int32_t frame = 0;
    for (const auto& [undo, arrives] : cases) {
        SCOPED_TRACE(int(undo));
        const Solvane::AsyncImporter importer(movie);
        // Two requests for one frame, made and undone while the server is held at their read:
        // the read has been sent and lies unread at the stopped server.
        kill(servers[0], SIGSTOP);
        EXPECT_EQ(UnreadByServer(servers[0]), 0);
        EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
        EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
        EXPECT_TRUE(Eventually([&] { return UnreadByServer(servers[0]) > 0; }));
        if (undo == Undo::Flush) {
            EXPECT_EQ(importer.Flush(), ImportResult::Ok);
        } else {
            EXPECT_EQ(importer.CancelRead(frame, format), ImportResult::Ok);
            if (undo == Undo::CancelBoth) {
                EXPECT_EQ(importer.CancelRead(frame, format), ImportResult::Ok);
            }
        }
        kill(servers[0], SIGCONT);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        TV::VideoFrameRef picture;
        EXPECT_EQ(importer.GetFrame(frame, format, picture) == ImportResult::Ok, arrives);
        // Asked for again, it comes.
        ASSERT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        EXPECT_EQ(importer.GetFrame(frame, format, picture), ImportResult::Ok);
        ++frame;
    }
}

/// Puts another file at the path, by a new name or over the bytes where they lie, and kills the
/// movie's server: the next one must read the file that was imported, or nothing.
void ReplaceAndKillTheServer(const std::filesystem::path& path, const std::filesystem::path& other,
                             bool inPlace)
{
    if (inPlace) {
        for (const pid_t server : ListOwnServers())
            kill(server, SIGKILL);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << ReadFile(other);
        return;
    }
    std::filesystem::copy_file(other, path.string() + ".new");
    std::filesystem::rename(path.string() + ".new", path);
    for (const pid_t server : ListOwnServers())
        kill(server, SIGKILL);
}

TEST_F(ClientRoad, AMovieReplacedWhileItPlaysIsReadOnAsItWasOrFails)
{
    constexpr int kCount = kPlayedFrames;
    const std::filesystem::path first = MakeMovie(
        mFolder / "first.mov", {.width = 98, .height = 66, .frames = kCount},
        SoundInput(1, 48000, 1.2) + " -c:a pcm_s16le -c:v libx264 -g 10 -bf 2 -pix_fmt yuv420p");
    const std::filesystem::path other =
        MakeMovie(mFolder / "other.mov", {.width = 160, .height = 90, .frames = kCount + 10},
                  "-c:v libx264 -g 5 -bf 1 -pix_fmt yuv420p");
    // A stream of DV has no header to tell two apart, and two of one length are as long.
    const auto dv = [&](const char* name, const char* source) {
        const std::filesystem::path path = mFolder / name;
        Ffmpeg({"-f", "lavfi", "-i", std::string(source) + "=size=720x576:rate=25"},
               "-frames:v " + std::to_string(kCount) + " -target pal-dv -pix_fmt yuv420p",
               {path.string()});
        return path;
    };
    const std::filesystem::path firstDV = dv("first.dv", "testsrc");
    const std::filesystem::path otherDV = dv("other.dv", "mandelbrot");
    ASSERT_EQ(std::filesystem::file_size(firstDV), std::filesystem::file_size(otherDV));
    const std::filesystem::path movie = mFolder / "playing.mov";
    PlayWhileReplaced({.movie = movie, .file = movie, .first = first, .other = other});
    // PAL DV comes first in BGRA, converted field by field.
    const std::filesystem::path stream = mFolder / "playing.dv";
    PlayWhileReplaced({.movie = stream,
                       .file = stream,
                       .first = firstDV,
                       .other = otherDV,
                       .layout = SvPixelFormat::BGRA_4444_8u,
                       .decodedAs = "-vf scale=interl=1:in_color_matrix=bt601:flags=bicubic+"
                                    "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra"});
}

void ClientRoad::PlayWhileReplaced(const Replaced& replaced)
{
    const int count = replaced.frames;
    SCOPED_TRACE(replaced.first.filename().string());
    const std::string& pixelFormat = replaced.decodedAs;
    const std::string expected = DecodeVideo(replaced.first, pixelFormat);
    const std::string stranger = DecodeVideo(replaced.other, pixelFormat);
    const size_t frameSize = expected.size() / size_t(replaced.isStill ? 1 : count);
    // The other movie may be of another size, and shorter.
    const auto frameOf = [&](const std::string& frames, int32_t frame) {
        const size_t at = std::min(size_t(replaced.isStill ? 0 : frame) * frameSize, frames.size());
        return std::string_view(frames).substr(at, frameSize);
    };
    ASSERT_NE(frameOf(expected, 0), frameOf(stranger, 0));
    // Asked for ahead, a still would be one request, whose picture the host lets go before it
    // asks for the still again.
    const size_t ahead = replaced.isStill ? 1 : kAhead;
    const Solvane::FramePick pick = replaced.isStill
                                        ? Solvane::FramePick(std::vector<int32_t>(size_t(count)))
                                        : Solvane::FramePick::All(count);
    for (const bool inPlace : {false, true}) {
        // After the death, nothing is read of a file whose bytes change, or of one that the client
        // does not hold.
        const bool isLost = inPlace || !replaced.isHeld;
        for (const bool synchronous : {false, true}) {
            for (const int moment : {0, 1, count / 2, count - 1}) {
                SCOPED_TRACE(testing::Message()
                             << (inPlace ? "written over" : "replaced")
                             << (synchronous ? ", sync" : ", async") << ", after frame " << moment);
                std::filesystem::copy_file(replaced.first, replaced.file,
                                           std::filesystem::copy_options::overwrite_existing);
                const Movie movie(mPlugin, replaced.movie);
                ASSERT_EQ(movie.GetInfo().isStill, replaced.isStill);
                Solvane::FrameStream stream(movie, pick, movie.ChooseFrameFormat(replaced.layout),
                                            {.synchronous = synchronous, .requestsAhead = ahead});
                std::vector<int32_t> failures;
                for (int32_t frame = 0; frame < count; ++frame) {
                    if (frame == moment)
                        ReplaceAndKillTheServer(replaced.file, replaced.other, inPlace);
                    // A host that has let the still go asks the server for it again.
                    if (replaced.isStill)
                        Solvane::FrameCache::Instance().Remove(
                            {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, 0});
                    try {
                        const auto picture = stream.Next();
                        ASSERT_TRUE(picture);
                        ASSERT_EQ(picture->number, pick.At(frame));
                        const auto given = BytesOf(picture->picture);
                        EXPECT_TRUE(given == frameOf(expected, frame))
                            << frame << (given == frameOf(stranger, frame) ? ": the other's" : "");
                    } catch (const Solvane::ImportError& error) {
                        // The one request that the death costs, then the file that changed.
                        const bool lost = error.GetResult() == ImportResult::ReadFailed;
                        EXPECT_TRUE(failures.empty() ? lost || isLost : isLost && !lost)
                            << error.what();
                        EXPECT_TRUE(lost || error.GetResult() == ImportResult::BadFile)
                            << error.what();
                        failures.push_back(frame);
                    }
                }
                // Replaced: the new server reads the first file on, at the cost of at most the
                // one request in its way; asked ahead, the host asks again and loses none.
                // Otherwise nothing is read of the file after the death.
                if (!isLost) {
                    EXPECT_LE(failures.size(), synchronous ? 1u : 0u);
                } else if (size_t(moment) + ahead < size_t(count)) {
                    ASSERT_FALSE(failures.empty());
                    EXPECT_EQ(failures.back(), count - 1);
                }
                vodurav::threads::WaitUntilExecutorsAreIdle();
            }
        }
    }
}

// One death of the server, or several, during sound on the client road costs no sample: the
// samples are those of an undisturbed run, even where another file has taken the movie's path.
TEST_F(ClientRoad, SoundReadOnAfterTheServerDiesIsThatOfAnUndisturbedRun)
{
    const std::filesystem::path first =
        MakeSoundMovie(mFolder / "first.aif", 2, 44100, 1.5, "-c:a pcm_s24be -f aiff");
    const std::filesystem::path other =
        MakeSoundMovie(mFolder / "other.aif", 2, 44100, 3, "-c:a pcm_s16be -f aiff");
    const std::vector<float> decoded = DecodeSound(first);
    const uint32_t total = uint32_t(decoded.size() / 2);
    constexpr uint32_t kBlock = 5000;
    const auto play = [&](const std::filesystem::path& path, const std::set<uint32_t>& deaths,
                          bool replaces) {
        const Movie movie(mPlugin, path);
        Solvane::AudioStream sound(movie);
        Solvane::AudioBlock heard(2);
        for (uint32_t at = 0; at < total; at += kBlock) {
            if (deaths.contains(at)) {
                if (replaces)
                    ReplaceAndKillTheServer(path, other, false);
                else
                    for (const pid_t server : ListOwnServers())
                        kill(server, SIGKILL);
            }
            const auto block = sound.Read(at, std::min(kBlock, total - at));
            for (size_t channel = 0; channel < 2; ++channel)
                heard[channel].insert(heard[channel].end(), block.at(channel).begin(),
                                      block.at(channel).end());
        }
        return heard;
    };
    const Solvane::AudioBlock undisturbed = play(first, {}, false);
    ASSERT_EQ(undisturbed.at(0).size(), total);
    for (size_t at = 0; at < decoded.size(); ++at)
        ASSERT_EQ(undisturbed[at % 2][at / 2], decoded[at]) << at;
    const std::set<uint32_t> moments[] = {{0}, {kBlock}, {10 * kBlock, 11 * kBlock}};
    for (const bool replaces : {false, true}) {
        for (const auto& deaths : moments) {
            SCOPED_TRACE(testing::Message() << *deaths.begin() << (replaces ? " replaced" : ""));
            std::filesystem::copy_file(first, mFolder / "playing.aif",
                                       std::filesystem::copy_options::overwrite_existing);
            EXPECT_TRUE(play(mFolder / "playing.aif", deaths, replaces) == undisturbed);
        }
    }
}

// Each sound stream has an instance and a server of its own: a death of one server, or of all,
// while the streams are read side by side costs no sample, and never gives a stream another's.
TEST_F(ClientRoad, EachSoundStreamReadOnAfterItsServerDiesIsItsOwn)
{
    // MS ADPCM, which only the movie client reads: a mono track and a stereo one, at other rates,
    // both enabled.
    Ffmpeg({},
           SoundInput(1, 44100, 3) + " " + SoundInput(2, 48000, 3) +
               " -map 0 -map 1 -c:a adpcm_ms -disposition:a default",
           {mPath.string()});
    const std::vector<float> decoded[] = {DecodeSound(mPath, 0), DecodeSound(mPath, 1)};
    const size_t channels[] = {1, 2};
    constexpr uint32_t kBlock = 4000;
    const auto play = [&](const std::set<uint32_t>& deaths, bool killsAll) {
        const Movie first(mPlugin, mPath, 0);
        const Movie second(mPlugin, mPath, 1);
        const Movie* movies[] = {&first, &second};
        Solvane::AudioStream streams[] = {Solvane::AudioStream(first),
                                          Solvane::AudioStream(second)};
        std::vector<float> heard[2];
        for (uint32_t at = 0;; at += kBlock) {
            if (deaths.contains(at)) {
                const std::vector<pid_t> servers = ListOwnServers();
                EXPECT_EQ(servers.size(), 2u);
                for (size_t each = 0; each < (killsAll ? servers.size() : 1); ++each)
                    kill(servers[each], SIGKILL);
            }
            bool isOver = true;
            for (size_t stream = 0; stream < 2; ++stream) {
                const auto total = uint32_t(decoded[stream].size() / channels[stream]);
                if (at >= total)
                    continue;
                isOver = false;
                EXPECT_EQ(size_t(movies[stream]->GetInfo().audioChannels), channels[stream]);
                const auto block = streams[stream].Read(at, std::min(kBlock, total - at));
                for (size_t frame = 0; frame < block.at(0).size(); ++frame)
                    for (size_t channel = 0; channel < channels[stream]; ++channel)
                        heard[stream].push_back(block.at(channel).at(frame));
            }
            if (isOver)
                break;
        }
        return std::pair(heard[0], heard[1]);
    };
    for (const bool killsAll : {false, true}) {
        for (const std::set<uint32_t>& deaths :
             {std::set<uint32_t>{}, {kBlock}, {5 * kBlock, 6 * kBlock}, {0, 20 * kBlock}}) {
            SCOPED_TRACE(testing::Message() << (deaths.empty() ? 0 : *deaths.begin())
                                            << (killsAll ? ", every server" : ", one server"));
            const auto [first, second] = play(deaths, killsAll);
            EXPECT_TRUE(first == decoded[0]);
            EXPECT_TRUE(second == decoded[1]);
        }
    }
}

// Sound of a file written over where it lies fails as frames of such a file do: as a file that
// changed, never as sound that ends early. It is read on after the server's death, or, written
// over by a shorter file, by the same server to where the other file ends.
TEST_F(ClientRoad, SoundOfAFileWrittenOverInPlaceFailsAsItsFramesDo)
{
    const std::filesystem::path first =
        MakeSoundMovie(mFolder / "first.aif", 2, 44100, 3, "-c:a pcm_s24be -f aiff");
    const std::filesystem::path other =
        MakeSoundMovie(mFolder / "other.aif", 2, 44100, 3, "-c:a pcm_s16be -f aiff");
    const std::filesystem::path shorter =
        MakeSoundMovie(mFolder / "shorter.aif", 2, 44100, 1, "-c:a pcm_s24be -f aiff");
    const std::function<void(const std::filesystem::path&)> changes[] = {
        [&](const std::filesystem::path& path) { ReplaceAndKillTheServer(path, other, true); },
        [&](const std::filesystem::path& path) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << ReadFile(shorter);
        },
    };
    for (size_t change = 0; change < std::size(changes); ++change) {
        SCOPED_TRACE(change == 0 ? "the server killed" : "a shorter file, the server living");
        const std::filesystem::path path = mFolder / fmt::format("playing{}.aif", change);
        std::filesystem::copy_file(first, path);
        const Movie movie(mPlugin, path);
        Solvane::AudioStream stream(movie);
        stream.Read(0, 1000);
        changes[change](path);
        try {
            for (uint32_t at = 1000; at < 3 * 44100; at += 1000)
                stream.Read(at, 1000);
            ADD_FAILURE() << "the sound of another file was read";
        } catch (const Solvane::ImportError& error) {
            EXPECT_EQ(error.GetResult(), ImportResult::BadFile) << error.what();
            EXPECT_THAT(error.what(), testing::HasSubstr(": cannot read the audio at sample "));
            EXPECT_THAT(
                error.what(),
                testing::EndsWith(": the file or its media is missing or unusable (result 2)"));
        }
    }
}

TEST_F(ClientRoad, AFrameThatDoesNotDecodeComesAheadMarkedAsFailed)
{
    MakeMovie(mPath, {.width = 64, .height = 48, .frames = 6},
              "-c:v libx264 -bf 0 -pix_fmt yuv420p");
    TestMovie damaged = LoadMovie(mPath);
    std::string& sample = damaged.tracks[0].samples[2].bytes;
    sample = Noise(sample.size(), 5);
    const Movie movie(mPlugin, WriteMovie(mPath, damaged));

    TV::VideoFrameRef picture;
    EXPECT_NE(movie.TryReadFrame(2, movie.ChooseFrameFormat(), picture), ImportResult::Ok);
    // So that the host need not wait for a frame that will never come.
    const TV::VideoFrameRef ahead = ReadAhead(movie, {2}, movie.ChooseFrameFormat())[0];
    ASSERT_TRUE(ahead);
    EXPECT_TRUE(QB::IsFrameFailed(ahead));
    EXPECT_NE(Read(movie, 1), "");
}

TEST_F(ClientRoad, OtherLayoutsAreConvertedFromTheSamePicture)
{
    MakeLongGopMovie();
    // BT.601 for pictures of standard definition, with chroma interpolated in full.
    const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false);
    const size_t frameSize = expected.size() / kFrames;
    const auto reference = [&](int frame) {
        return std::string_view(expected).substr(size_t(frame) * frameSize, frameSize);
    };
    const Movie movie(mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
    for (const int frame : {13, 2, 7}) {
        SCOPED_TRACE(frame);
        const std::string picture = ReadNow(movie, frame, format);
        // Chroma may be interpolated in another way; another frame is off by far more.
        const double own = MeanDifference(picture, reference(frame));
        EXPECT_LT(own, 2.0);
        EXPECT_GT(MeanDifference(picture, reference(frame + 1)), own + 1.0);
    }
}

TEST_F(ClientRoad, WithoutTheServerTheNativeSoundStillPlays)
{
    MakeLongGopMovie();
    SetFlag(LobrinClient::kDisabledFlag, "true");
    const Movie movie(mPlugin, mPath);
    EXPECT_FALSE(movie.GetInfo().hasVideo);
    ASSERT_TRUE(movie.GetInfo().hasAudio);
    const std::vector<float> sound = DecodeSound(mPath);
    const auto block = Solvane::AudioStream(movie).Read(0, 100);
    ASSERT_EQ(block.size(), 1u);
    for (size_t at = 0; at < 100; ++at)
        EXPECT_NEAR(block[0][at], sound[at], 1e-4) << at;
}

TEST_F(ClientRoad, AMovieOfSeveralEditsShowsWhatFfmpegShows)
{
    MakeLongGopMovie();
    TestMovie source = LoadMovie(mPath);
    TestTrack& video = source.tracks[0];
    const uint32_t frame = video.samples[0].duration;
    const int32_t start = video.edits.empty() ? 0 : video.edits[0].mediaTime;
    const uint32_t fiveFrames = 5 * source.timeScale / 25;
    video.edits = {{fiveFrames, start + int32_t(12 * frame)},
                   {fiveFrames, start + int32_t(3 * frame)}};
    source.tracks.resize(1);
    const std::filesystem::path edited = WriteMovie(mFolder / "edited.mov", source);

    const std::string expected = DecodeVideo(edited, "-pix_fmt yuv420p");
    const Movie movie(mPlugin, edited);
    ASSERT_EQ(movie.GetFrameCount(), 10);
    const size_t frameSize = expected.size() / 10;
    // The edits show frames 12 to 16 and then 3 to 7 of the media.
    const std::string media = DecodeVideo(mPath, "-pix_fmt yuv420p");
    ASSERT_TRUE(expected.substr(0, frameSize) == media.substr(12 * frameSize, frameSize));
    ASSERT_TRUE(expected.substr(5 * frameSize, frameSize) ==
                media.substr(3 * frameSize, frameSize));
    for (const int shown : {0, 4, 5, 9, 7, 2})
        EXPECT_TRUE(Read(movie, shown) == expected.substr(size_t(shown) * frameSize, frameSize))
            << shown;
}

// PAL DV is interlaced 4:2:0 of BT.601, which no planar layout names: offered as whole-picture
// 4:2:0, a host that converts the first format itself took its chroma across the fields, up to 194
// steps off the native road's picture of the same frames (which the host converts field by
// field) and off the client's own BGRA.
TEST_F(ClientRoad, AStreamOfDVIsItsFramesAsTheNativeRoadShowsThem)
{
    const std::filesystem::path path = mFolder / "movie.dv";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25"},
           "-t 0.32 -target pal-dv -pix_fmt yuv420p", {path.string()});
    const auto reference = [&](bool byFields) {
        return DecodeVideo(path, fmt::format("-vf scale=interl={}:in_color_matrix=bt601:flags="
                                             "bicubic+accurate_rnd+full_chroma_int+"
                                             "full_chroma_inp,format=bgra",
                                             int(byFields)));
    };
    const std::string expected = reference(true);
    ASSERT_GT(LargestDifference(expected, reference(false), kPWFormat_BGRA_8u), 8);
    const std::filesystem::path native = mFolder / "movie.mov";
    Ffmpeg({"-i", path.string()}, "-c copy", {native.string()});
    const Movie nativeMovie(mPlugin, native);
    Movie movie(mPlugin, path);
    EXPECT_EQ(movie.GetInfo().codec, MakeFourCC("dvcp"));
    EXPECT_EQ(movie.GetInfo().fieldOrder, FieldOrder::LowerFirst);
    ASSERT_EQ(movie.GetFrameCount(), 8);
    const FrameFormat first = movie.ChooseFrameFormat();
    EXPECT_EQ(first.pixelFormat, SvPixelFormat::BGRA_4444_8u);
    const size_t frameSize = expected.size() / 8;
    for (const int frame : {5, 0, 7, 6}) {
        SCOPED_TRACE(frame);
        // As the host converts the first format.
        TV::VideoFrameRef picture;
        ASSERT_EQ(movie.TryReadFrame(frame, first, picture), ImportResult::Ok);
        const std::string shown =
            BytesOf(QB::ConvertVideoFrame(picture, TV::kPixelFormat_BGRA_4444_8u));
        EXPECT_LE(LargestDifference(shown,
                                    std::string_view(expected).substr(frame * frameSize, frameSize),
                                    kPWFormat_BGRA_8u),
                  1);
        TV::VideoFrameRef dv;
        ASSERT_EQ(nativeMovie.TryReadFrame(frame, nativeMovie.ChooseFrameFormat(), dv),
                  ImportResult::Ok);
        EXPECT_LE(LargestDifference(
                      shown, BytesOf(QB::ConvertVideoFrame(dv, TV::kPixelFormat_BGRA_4444_8u)),
                      kPWFormat_BGRA_8u),
                  1);
        // A quiet file lets go of everything, and opens again when it is asked for more.
        movie.Quiet();
        movie.Reopen();
    }
}

TEST_F(ClientRoad, AReferenceMoviePlaysFromItsMediaFile)
{
    // The movie holds only the description; its H.264 lies beside it, named by an alias.
    const std::filesystem::path media = mFolder / "media.mov";
    MakeMovie(media, {.width = 98, .height = 66, .frames = 6},
              "-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p");
    TestMovie source = LoadMovie(media);
    source.tracks.resize(1);
    source.tracks[0].reference = AliasReference(media.native(), 1, 1);
    WriteMovie(mPath, source);
    ASSERT_LT(file_size(mPath), file_size(media));

    const std::string expected = DecodeVideo(media, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / 6;
    const Movie movie(mPlugin, mPath);
    EXPECT_EQ(movie.GetFrameCount(), 6);
    for (const int frame : {4, 1, 5, 0, 3, 2})
        EXPECT_TRUE(Read(movie, frame) == expected.substr(size_t(frame) * frameSize, frameSize))
            << frame;
    // Not following references, the movie is one whose media is missing: a copy far from it.
    const std::filesystem::path far = mFolder / "a" / "b" / "c" / "movie.mov";
    create_directories(far.parent_path());
    copy_file(mPath, far);
    const int32_t missing = ResultOf(far);
    SetFlag("NQResolveQTDataRefs", "false");
    EXPECT_EQ(ResultOf(mPath), missing);
}

/// `sample`, of NAL units each behind a 4-byte length, made `size` bytes long by a unit of filler
/// data, which decoders pass over.
std::string PadWithFiller(const std::string& sample, size_t size)
{
    constexpr size_t kShortest = 4 + 2;
    if (size == sample.size())
        return sample;
    if (size < sample.size() + kShortest)
        throw std::runtime_error("no room for a filler unit");
    const size_t length = size - sample.size() - 4;
    const std::string prefix = {char(length >> 24), char(length >> 16), char(length >> 8),
                                char(length)};
    return sample + prefix + '\x0c' + std::string(length - 2, '\xff') + '\x80';
}

// A reference movie's media file that another takes the place of, by a new name or over its bytes,
// while the movie plays: once the server has died, no server reads it, and the reads fail in words;
// no frame of the other file is given, asynchronously or not. The other file has its samples where
// the first has them, each as long, so that it would decode if it were read.
TEST_F(ClientRoad, AReferenceMoviesMediaFileReplacedWhileItPlaysIsNeverReadAgain)
{
    constexpr int kCount = 12;
    const Clip clip{.width = 98, .height = 66, .frames = kCount};
    // At an average rate, each picture's parameters are those of the other's.
    const std::string codec = "-c:v libx264 -bf 0 -g 1 -pix_fmt yuv420p -b:v ";
    TestMovie firstMovie = LoadMovie(MakeMovie(mFolder / "made-first.mov", clip, codec + "8M"));
    const TestMovie otherMovie =
        LoadMovie(MakeMovie(mFolder / "made-other.mov", clip, "-vf negate " + codec + "100k"));
    firstMovie.tracks.resize(1);
    TestMovie sameLayout = firstMovie;
    for (size_t at = 0; at < size_t(kCount); ++at)
        sameLayout.tracks[0].samples[at].bytes =
            PadWithFiller(otherMovie.tracks[0].samples.at(at).bytes,
                          firstMovie.tracks[0].samples[at].bytes.size());
    const std::filesystem::path first = WriteMovie(mFolder / "first.mov", firstMovie);
    const std::filesystem::path other = WriteMovie(mFolder / "other.mov", sameLayout);
    ASSERT_EQ(file_size(first), file_size(other));
    const std::filesystem::path media = mFolder / "media.mov";
    TestMovie reference = LoadMovie(first);
    reference.tracks[0].reference = AliasReference(media.native(), 1, 1);
    WriteMovie(mPath, reference);
    PlayWhileReplaced({.movie = mPath,
                       .file = media,
                       .first = first,
                       .other = other,
                       .frames = kCount,
                       .isHeld = false});
}

/// Writes the movie again with the first description of its first track changed.
std::filesystem::path ChangeDescription(const std::filesystem::path& from,
                                        const std::filesystem::path& to, size_t at,
                                        std::string_view bytes)
{
    TestMovie movie = LoadMovie(from);
    movie.tracks[0].descriptions[0].replace(at, bytes.size(), bytes);
    return WriteMovie(to, movie);
}

/// Offsets in a video description, from the start of its atom.
constexpr size_t kCodecAt = 4;
constexpr size_t kDepthAt = 82;

TEST_F(ClientRoad, AVideoThatTheServerCannotDecodeIsRefusedAndItsSoundStillPlays)
{
    // A codec that nobody knows, beside sound that the native reader plays, and beside sound
    // that the client plays as well.
    struct Case
    {
        const char* name;
        const char* sound;
    };
    const Case cases[] = {{"native.mov", "pcm_s16le"}, {"client.mov", "pcm_mulaw"}};
    for (const auto& [name, codec] : cases) {
        SCOPED_TRACE(name);
        const std::filesystem::path made = mFolder / "made.mov";
        MakeMovie(made, {.width = 98, .height = 66, .frames = 6},
                  SoundInput(1, 8000, 0.24) + " -c:a " + codec + " -c:v libx264 -pix_fmt yuv420p");
        const std::filesystem::path path =
            ChangeDescription(made, mFolder / name, kCodecAt, "zzzz");
        ASSERT_EQ(ProbeStreams(path, "codec_tag_string").at(0), "zzzz");
        const std::vector<float> sound = DecodeSound(path);

        const Movie movie(mPlugin, path);
        EXPECT_TRUE(movie.IsVideoRefused());
        EXPECT_FALSE(movie.GetInfo().hasVideo);
        EXPECT_EQ(ResultOfCall([&] { movie.ChooseFrameFormat(); }), 9);
        ASSERT_TRUE(movie.GetInfo().hasAudio);
        const auto block = Solvane::AudioStream(movie).Read(0, 1000);
        ASSERT_EQ(block.size(), 1u);
        for (size_t at = 0; at < 1000; at += 3)
            ASSERT_NEAR(block[0][at], sound[at], 1e-6) << at;
    }
    // Without sound the refusal is the answer.
    const std::filesystem::path silent = mFolder / "silent.mov";
    MakeMovie(silent, {.width = 98, .height = 66, .frames = 6}, "-c:v libx264 -pix_fmt yuv420p");
    EXPECT_EQ(ResultOf(ChangeDescription(silent, mFolder / "refused.mov", kCodecAt, "zzzz")), 9);
}

TEST_F(ClientRoad, AlphaIsTheStatedDepthsUnlessTheFirstLayoutHasNone)
{
    // H.264 is given other depths: they stand, but 48 bits and a layout without alpha are opaque.
    const std::filesystem::path avc420 = mFolder / "avc420.mov";
    const std::filesystem::path avc422 = mFolder / "avc422.mov";
    MakeMovie(avc420, {.width = 98, .height = 66, .frames = 4}, "-c:v libx264 -pix_fmt yuv420p");
    MakeMovie(avc422, {.width = 98, .height = 66, .frames = 4}, "-c:v libx264 -pix_fmt yuv422p");
    const auto withDepth = [&](const std::filesystem::path& from, uint16_t depth) {
        const char bytes[] = {char(depth >> 8), char(depth & 0xFF)};
        return ChangeDescription(from,
                                 mFolder / fmt::format("{}{}", depth, from.filename().string()),
                                 kDepthAt, std::string_view(bytes, 2));
    };
    struct Case
    {
        std::filesystem::path path;
        int16_t depth;
        AlphaCode alpha;
        int32_t alphaKind; ///< the code at 62 when 58 is set; 0 for none
    };
    const Case cases[] = {
        {withDepth(avc420, 32), 32, AlphaCode::Opaque, 0},
        {withDepth(avc422, 32), 32, AlphaCode::Straight, 0},
        {withDepth(avc422, 48), 48, AlphaCode::Opaque, 0},
        // 40 is grey of 8 bits, which are no alpha.
        {withDepth(avc422, 40), 8, AlphaCode::Opaque, 0},
        {avc422, 24, AlphaCode::Opaque, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.filename().string());
        const Movie movie(mPlugin, test.path);
        EXPECT_EQ(movie.GetInfo().depth, test.depth);
        EXPECT_EQ(movie.GetInfo().alpha, test.alpha);
        EXPECT_EQ(std::pair(movie.GetInfo().hasPulldown, movie.GetInfo().pulldownCode),
                  std::pair(int32_t(test.alphaKind != 0), test.alphaKind));
    }
}

TEST_F(ClientRoad, AnimationWithAlphaInSeveralEditsTellsItsStraightAlpha)
{
    // Straight alpha has code 1 at 62; pictures without alpha set nothing there.
    for (const char* pixels : {"argb", "rgb24"}) {
        SCOPED_TRACE(pixels);
        const bool withAlpha = std::string_view(pixels) == "argb";
        MakeMovie(mPath, {.width = 97, .height = 65, .frames = 12},
                  fmt::format("-c:v qtrle -pix_fmt {} -g 5", pixels));
        TestMovie source = LoadMovie(mPath);
        TestTrack& video = source.tracks[0];
        const uint32_t frame = video.samples[0].duration;
        const uint32_t threeFrames = 3 * source.timeScale / 25;
        video.edits = {{threeFrames, int32_t(7 * frame)}, {threeFrames, int32_t(2 * frame)}};
        const std::filesystem::path edited = WriteMovie(mFolder / "edited.mov", source);
        ASSERT_EQ(ProbeStreams(edited, "pix_fmt").at(0), pixels);

        const Movie movie(mPlugin, edited);
        const FileInfoRecord& info = movie.GetInfo();
        EXPECT_EQ(info.codec, MakeFourCC("rle "));
        EXPECT_EQ(info.depth, withAlpha ? 32 : 24);
        EXPECT_EQ(info.alpha, withAlpha ? AlphaCode::Straight : AlphaCode::Opaque);
        EXPECT_EQ(std::pair(info.hasPulldown, info.pulldownCode),
                  withAlpha ? std::pair(1, 1) : std::pair(0, 0));
        // The host tells that code as the alpha's, since pictures of Animation have no pulldown.
        const std::string described = ToolOutput({BinFolder() / "solvane", "info", edited});
        EXPECT_EQ(described.find(R"("alpha_code": 1)") != std::string::npos, withAlpha);
        EXPECT_EQ(described.find("pulldown"), std::string::npos);
        const std::string expected = DecodeVideo(edited, "-pix_fmt bgra");
        ASSERT_EQ(movie.GetFrameCount(), 6);
        const size_t frameSize = expected.size() / 6;
        // The second edit's frames before its start are decoded but not shown, and share the
        // times of frames 1 and 2: a seek for frame 2 lands among them.
        for (const int shown : {4, 0, 5, 2})
            EXPECT_TRUE(Read(movie, shown) == expected.substr(size_t(shown) * frameSize, frameSize))
                << shown;
    }
}

// Movies state the depth of FFV1, TIFF, and PNG of grey or of 16 bits as 24 whatever their
// pictures hold, and libav gives every palette an alpha: pictures with alpha were described as 24
// bits without it, yet with a kind of alpha, and QuickTime's opaque palettes with one. Each movie
// is described as what ffmpeg decodes of it, on each road that serves it, in one edit or two, and
// so are its copies of one frame and of two; its pictures and theirs are ffmpeg's, alpha and all.
TEST_F(ClientRoad, PicturesAreDescribedWithTheAlphaThatFfmpegDecodes)
{
    constexpr int kFrames = 6;
    const auto palette = [](bool transparent) {
        return fmt::format("-vf split[a][b];[a]palettegen=reserve_transparent={}[p];"
                           "[b][p]paletteuse ",
                           int(transparent));
    };
    struct Case
    {
        const char* name;
        bool withAlpha; ///< whether the clip has an alpha ramp
        std::string options;
        int16_t depthWithoutAlpha; ///< as the movie states it
        bool isNative = false;     ///< in one edit
    };
    const Case cases[] = {
        {"FFV1 4:2:0 with alpha", true, "-c:v ffv1 -pix_fmt yuva420p", 24},
        {"FFV1 BGRA", true, "-c:v ffv1 -pix_fmt bgra", 24},
        {"FFV1 RGBA of 16 bits", true, "-c:v ffv1 -pix_fmt gbrap16le", 24},
        {"FFV1 4:2:0", false, "-c:v ffv1 -pix_fmt yuv420p", 24},
        {"TIFF RGBA", true, "-c:v tiff -pix_fmt rgba", 24},
        {"TIFF RGB", false, "-c:v tiff -pix_fmt rgb24", 24},
        {"Animation with alpha", true, "-c:v qtrle -pix_fmt argb", 24},
        {"uncompressed palette", false, palette(false) + "-c:v rawvideo -pix_fmt pal8", 8},
        {"PNG of grey with alpha", true, "-c:v png -pix_fmt ya8", 24, true},
        {"PNG RGBA of 16 bits", true, "-c:v png -pix_fmt rgba64be", 24, true},
        {"PNG palette with transparency", true, palette(true) + "-c:v png -pix_fmt pal8", 8, true},
        {"PNG opaque palette", false, palette(false) + "-c:v png -pix_fmt pal8", 8, true},
        {"PNG RGB", false, "-c:v png -pix_fmt rgb24", 24, true},
    };
    const std::filesystem::path edited = mFolder / "edited.mov";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MakeMovie(mPath, {.width = 81, .height = 47, .frames = kFrames, .alpha = test.withAlpha},
                  test.options);
        // The second form shows frames 3 to 5 and then 0 to 2, which only the movie client serves.
        TestMovie source = LoadMovie(mPath);
        const uint32_t frame = source.tracks[0].samples[0].duration;
        const uint32_t half = 3 * source.timeScale / 25;
        source.tracks[0].edits = {{half, int32_t(3 * frame)}, {half, 0}};
        WriteMovie(edited, source);
        for (const std::filesystem::path& path : {mPath, edited}) {
            SCOPED_TRACE(path.filename().string());
            const std::string expected = DecodeVideo(path, "-pix_fmt bgra");
            ASSERT_EQ(expected.size(), size_t(kFrames) * 81 * 47 * 4);
            bool hasAlpha = false;
            for (size_t at = 3; at < expected.size(); at += 4)
                hasAlpha = hasAlpha || uint8_t(expected[at]) != 0xFF;
            ASSERT_EQ(hasAlpha, test.withAlpha);
            const Movie movie(mPlugin, path);
            const FileInfoRecord& info = movie.GetInfo();
            EXPECT_EQ(info.depth, hasAlpha ? 32 : test.depthWithoutAlpha);
            EXPECT_EQ(info.alpha, hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque);
            // The movie client alone tells the kind of alpha, straight as code 1.
            const bool isNative = test.isNative && path == mPath;
            EXPECT_EQ(std::pair(info.hasPulldown, info.pulldownCode),
                      hasAlpha && !isNative ? std::pair(1, 1) : std::pair(0, 0));
            ExpectBgraPicturesAndCopies(movie, path, expected, {4, 0, 5}, {{4, 1}, {1, 2}});
        }
    }
}

// Each picture of these codecs has its own header, so that an opaque one may come before pictures
// with alpha: the movie was described by its first picture, and the later pictures' alpha lost.
// A movie whose pictures are of two kinds, in either order, at several time scales, is described
// with alpha wherever ffmpeg decodes any, on each road that serves it, and so are its copies of
// one frame and of two, the opaque first picture alone too; its pictures and theirs are ffmpeg's.
TEST_F(ClientRoad, AlphaOfAnyPictureDescribesTheMovie)
{
    constexpr int kFrames = 6;
    constexpr int kFirstOfSecondKind = 3;
    const auto palette = [](bool transparent) {
        return fmt::format("-vf split[a][b];[a]palettegen=reserve_transparent={}[p];"
                           "[b][p]paletteuse -c:v png -pix_fmt pal8",
                           int(transparent));
    };
    struct Case
    {
        const char* name;
        std::string opaque;    ///< options of the opaque pictures
        std::string withAlpha; ///< and of those with alpha
        bool isNative = false; ///< in one edit
    };
    const Case cases[] = {
        {"PNG RGB and RGBA", "-c:v png -pix_fmt rgb24", "-c:v png -pix_fmt rgba", true},
        {"PNG palettes", palette(false), palette(true), true},
        {"PNG RGB of 16 bits and grey with alpha", "-c:v png -pix_fmt rgb48be",
         "-c:v png -pix_fmt ya8", true},
        {"PNG RGB and RGBA of 16 bits", "-c:v png -pix_fmt rgb24", "-c:v png -pix_fmt rgba64be",
         true},
        {"TIFF RGB and RGBA", "-c:v tiff -pix_fmt rgb24", "-c:v tiff -pix_fmt rgba"},
        {"TIFF grey and grey with alpha", "-c:v tiff -pix_fmt gray", "-c:v tiff -pix_fmt ya8"},
        {"SGI RGB and RGBA of 16 bits", "-c:v sgi -pix_fmt rgb24", "-c:v sgi -pix_fmt rgba64be"},
        {"Targa BGR and BGRA", "-c:v targa -rle 0 -pix_fmt bgr24",
         "-c:v targa -rle 0 -pix_fmt bgra"},
        {"Targa run-length coded", "-c:v targa -rle 1 -pix_fmt bgr24",
         "-c:v targa -rle 1 -pix_fmt bgra"},
    };
    enum class Order
    {
        OpaqueFirst,
        AlphaFirst,
        OpaqueAlone
    };
    const std::filesystem::path opaque = mFolder / "opaque.mov";
    const std::filesystem::path withAlpha = mFolder / "alpha.mov";
    const std::filesystem::path edited = mFolder / "edited.mov";
    const uint32_t scales[] = {600, 1000, 30000, 90000};
    size_t made = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Clip clip{.width = 81, .height = 47, .frames = kFrames, .alpha = true};
        const TestMovie first = LoadMovie(MakeMovie(opaque, clip, test.opaque));
        const TestMovie second = LoadMovie(MakeMovie(withAlpha, clip, test.withAlpha));
        for (const Order order : {Order::OpaqueFirst, Order::AlphaFirst, Order::OpaqueAlone}) {
            SCOPED_TRACE(int(order));
            // The first picture's sample description, and the time scale of one of them.
            TestMovie mixed = order == Order::AlphaFirst ? second : first;
            const TestMovie& later = order == Order::AlphaFirst ? first : second;
            TestTrack& track = mixed.tracks[0];
            track.timeScale = scales[made++ % std::size(scales)];
            for (size_t at = 0; at < track.samples.size(); ++at) {
                track.samples[at].duration = track.timeScale / 25;
                if (at >= kFirstOfSecondKind && order != Order::OpaqueAlone) {
                    track.samples[at].bytes = later.tracks[0].samples[at].bytes;
                }
            }
            track.edits = {};
            WriteMovie(mPath, mixed);
            // The second form shows frames 3 to 5 and then 0 to 2, which only the movie client
            // serves.
            const uint32_t half = 3 * mixed.timeScale / 25;
            track.edits = {{half, int32_t(3 * track.timeScale / 25)}, {half, 0}};
            WriteMovie(edited, mixed);
            for (const std::filesystem::path& path : {mPath, edited}) {
                SCOPED_TRACE(path.filename().string());
                ASSERT_EQ(ProbeStreams(path, "nb_frames"), std::vector<std::string>{"6"});
                const std::string expected = DecodeVideo(path, "-pix_fmt bgra");
                ASSERT_EQ(expected.size(), size_t(kFrames) * 81 * 47 * 4);
                bool hasAlpha = false;
                for (size_t at = 3; at < expected.size(); at += 4)
                    hasAlpha = hasAlpha || uint8_t(expected[at]) != 0xFF;
                ASSERT_EQ(hasAlpha, order != Order::OpaqueAlone);
                const Movie movie(mPlugin, path);
                const FileInfoRecord& info = movie.GetInfo();
                EXPECT_EQ(info.depth == 32, hasAlpha) << info.depth;
                EXPECT_EQ(info.alpha, hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque);
                const bool isNative = test.isNative && path == mPath;
                EXPECT_EQ(std::pair(info.hasPulldown, info.pulldownCode),
                          hasAlpha && !isNative ? std::pair(1, 1) : std::pair(0, 0));
                // The first frames of the edited form are its fourth picture and on.
                ExpectBgraPicturesAndCopies(movie, path, expected, {4, 0, 5, 2},
                                            {{0, 1}, {5, 1}, {2, 2}});
            }
        }
    }
}

// A DNxHD sample may hold an alpha plane after its frame, which the native road decodes and
// libavcodec does not: ffprobe gives its pictures without alpha. Each road describes the alpha
// that it gives, the native road the plane's and the movie client none; a trim whose copy the
// other road would read is refused with its cause rather than be described otherwise.
TEST_F(ClientRoad, DNxHDAlphaPlanesAreDescribedOnlyWhereTheyAreGiven)
{
    constexpr int kWidth = 256;
    constexpr int kHeight = 120;
    constexpr int kFrames = 2;
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "plain.mov", {kWidth, kHeight, kFrames},
                                          "-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p"));
    std::vector<std::string> planes;
    for (unsigned frame = 0; frame < kFrames; ++frame) {
        planes.push_back(Noise(size_t(kWidth) * kHeight, frame + 1));
        movie.tracks[0].samples[frame].bytes += planes.back() + Zeros(4);
    }
    WriteMovie(mPath, movie);
    ASSERT_EQ(ProbeStreams(mPath, "pix_fmt"), std::vector<std::string>{"yuv422p"});
    const std::string expected = DecodeVideo(mPath, "-pix_fmt bgra");
    const size_t frameSize = size_t(kWidth) * kHeight * 4;
    ASSERT_EQ(expected.size(), kFrames * frameSize);
    for (size_t at = 3; at < expected.size(); at += 4)
        ASSERT_EQ(uint8_t(expected[at]), 0xFF) << at;
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const bool isNative : {true, false}) {
        SCOPED_TRACE(isNative ? "native" : "client");
        SetFlag("QT.DisableNativeDNxHDDecode", isNative ? "false" : "true");
        const Movie opened(mPlugin, mPath);
        const FileInfoRecord& info = opened.GetInfo();
        EXPECT_EQ(info.alpha, isNative ? AlphaCode::Straight : AlphaCode::Opaque);
        EXPECT_EQ(+info.depth, isNative ? 32 : 24);
        // The first layout on offer holds the alpha in each pixel's fourth byte: VUYA natively.
        const FrameFormat first = opened.ChooseFrameFormat();
        ASSERT_EQ(first.pixelFormat,
                  isNative ? SvPixelFormat::VUYA_4444_8u_709 : SvPixelFormat::BGRA_4444_8u);
        for (const int frame : {1, 0}) {
            const std::string pixels = ReadNow(opened, frame, first);
            ASSERT_EQ(pixels.size(), frameSize);
            const std::string& plane = planes[size_t(frame)];
            bool alphaAsGiven = true;
            for (size_t at = 0; at < plane.size() && alphaAsGiven; ++at) {
                const uint8_t alpha = uint8_t(pixels[4 * at + 3]);
                alphaAsGiven = isNative ? alpha == uint8_t(plane[at]) : alpha == 0xFF;
            }
            EXPECT_TRUE(alphaAsGiven) << frame;
        }
        std::filesystem::remove(copy);
        opened.Trim(1, 1, copy);
        const Movie copied(mPlugin, copy);
        EXPECT_EQ(std::pair(copied.GetInfo().depth, copied.GetInfo().alpha),
                  std::pair(info.depth, info.alpha));
    }
    // Shown in two edits, frames 1 and 0, only the movie client serves it; a copy of one frame is
    // one edit, which the native road reads.
    SetFlag("QT.DisableNativeDNxHDDecode", "false");
    const uint32_t frame = movie.tracks[0].samples[0].duration;
    const uint32_t shown = movie.timeScale / 25;
    movie.tracks[0].edits = {{shown, int32_t(frame)}, {shown, 0}};
    const std::filesystem::path edited = WriteMovie(mFolder / "edited.mov", movie);
    const Movie opened(mPlugin, edited);
    EXPECT_EQ(opened.GetInfo().alpha, AlphaCode::Opaque);
    std::filesystem::remove(copy);
    try {
        opened.Trim(0, 1, copy);
        ADD_FAILURE() << "a copy that the native road reads with alpha";
    } catch (const Solvane::ImportError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(": cannot trim the movie: "));
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// A TIFF's alpha associated with its colour is premultiplied by it, and ffmpeg decodes it as it
// is stored: the host is told so, by the kind of premultiplied alpha (2); unassociated alpha, as
// ffmpeg writes it, is straight (1).
TEST_F(ClientRoad, TiffWithAssociatedAlphaTellsItPremultiplied)
{
    constexpr int kFrames = 4;
    MakeMovie(mPath, {.width = 81, .height = 47, .frames = kFrames, .alpha = true},
              "-c:v tiff -pix_fmt rgba");
    // Each picture's ExtraSamples entry, one short of 2.
    const std::string unassociated("\x52\x01\x03\x00\x01\x00\x00\x00\x02\x00", 10);
    std::string file = ReadFile(mPath);
    int found = 0;
    for (size_t at = 0; (at = file.find(unassociated, at)) != std::string::npos; ++found) {
        file[at + 8] = 1;
        at += unassociated.size();
    }
    ASSERT_EQ(found, kFrames);
    const std::filesystem::path associated = mFolder / "associated.mov";
    WriteFile(associated, file);
    for (const auto& [path, kind] : {std::pair{mPath, 1}, {associated, 2}}) {
        SCOPED_TRACE(path.filename().string());
        const Movie movie(mPlugin, path);
        const FileInfoRecord& info = movie.GetInfo();
        EXPECT_EQ(std::tuple(info.depth, info.alpha, info.hasPulldown, info.pulldownCode),
                  std::tuple(int16_t(32), AlphaCode::Straight, 1, kind));
        const std::string expected = DecodeVideo(path, "-pix_fmt bgra");
        const size_t frameSize = expected.size() / kFrames;
        const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
        for (const int shown : {3, 0})
            EXPECT_TRUE(ReadNow(movie, shown, bgra) ==
                        expected.substr(size_t(shown) * frameSize, frameSize))
                << shown;
    }
}

TEST_F(ClientRoad, AnimationWithDeltaFramesIsFrameExact)
{
    SetFlag("Tovaline.AnimationNativeDecoderEnabled", "false");
    // Neither its pixel aspect nor its field order is stated, and the host is told so.
    MakeMovie(mPath, {.width = 97, .height = 65, .frames = 12},
              "-vf setsar=0 -field_order 0 -c:v qtrle -g 5");
    ASSERT_EQ(ProbeStreams(mPath, "sample_aspect_ratio").at(0), "N/A");
    ASSERT_EQ(ProbeStreams(mPath, "field_order").at(0), "unknown");
    const std::string expected = DecodeVideo(mPath, "-pix_fmt bgra");
    const Movie movie(mPlugin, mPath);
    ASSERT_EQ(movie.GetInfo().codec, MakeFourCC("rle "));
    EXPECT_EQ(
        std::pair(movie.GetInfo().pixelAspectNumerator, movie.GetInfo().pixelAspectDenominator),
        std::pair(0u, 0u));
    EXPECT_EQ(movie.GetInfo().uncertainties & kPixelAspectUncertain, kPixelAspectUncertain);
    EXPECT_EQ(movie.GetInfo().fieldOrder, FieldOrder::Unknown);
    const size_t frameSize = expected.size() / 12;
    for (const int frame : {8, 3, 4, 11, 0})
        EXPECT_TRUE(Read(movie, frame) == expected.substr(size_t(frame) * frameSize, frameSize))
            << frame;
}

TEST_F(ClientRoad, PalettedPicturesKeepTheirPaletteInAnyOrder)
{
    // QuickTime Graphics: indices into the movie's palette, and frames that build on others.
    MakeMovie(mPath, {.width = 96, .height = 64, .frames = 8}, "-c:v smc -pix_fmt pal8 -g 4");
    const std::string expected = DecodeVideo(mPath, "-pix_fmt bgra");
    const Movie movie(mPlugin, mPath);
    ASSERT_EQ(movie.GetInfo().codec, MakeFourCC("smc "));
    const size_t frameSize = expected.size() / 8;
    for (const int frame : {6, 1, 7, 0, 3})
        EXPECT_TRUE(Read(movie, frame) == expected.substr(size_t(frame) * frameSize, frameSize))
            << frame;
}

TEST_F(ClientRoad, AnInterlacedMovieAndAOneFrameDVStreamAreDescribedAsMade)
{
    // Lower field first at 29.97 frames a second with pixels of 10:11, which the host knows as
    // 648:720, and a timecode track. DV's pixels are the host's NTSC ratio, whatever the stream
    // says (8:9 to ffmpeg).
    const std::filesystem::path interlaced = mFolder / "interlaced.mov";
    MakeMovie(interlaced, {.width = 98, .height = 68, .frames = 10, .rate = "30000/1001"},
              "-vf setsar=10/11 -c:v libx264 -bf 2 -g 6 -flags +ildct+ilme -x264-params bff=1 "
              "-timecode 00:00:00:00 -pix_fmt yuv420p");
    // One frame of NTSC DV with two pairs of sound, as a camera records it.
    const std::filesystem::path dv = mFolder / "camera.dv";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"},
           "-frames:v 1 -target ntsc-dv -pix_fmt yuv411p", {dv.string()});
    struct Case
    {
        std::filesystem::path path;
        FourCC codec;
        FieldOrder order;
        uint32_t aspectNumerator;
        uint32_t aspectDenominator;
        int32_t frames;
    };
    const Case cases[] = {
        {interlaced, MakeFourCC("avc1"), FieldOrder::LowerFirst, 648, 720, 10},
        {dv, MakeFourCC("dvc "), FieldOrder::LowerFirst, 10, 11, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.filename().string());
        const Movie movie(mPlugin, test.path);
        const FileInfoRecord& info = movie.GetInfo();
        EXPECT_EQ(info.codec, test.codec);
        EXPECT_EQ(info.fieldOrder, test.order);
        EXPECT_EQ(std::pair(info.pixelAspectNumerator, info.pixelAspectDenominator),
                  std::pair(test.aspectNumerator, test.aspectDenominator));
        // A movie of one frame is no still: it keeps its rate.
        EXPECT_FALSE(info.isStill);
        EXPECT_EQ(std::pair(info.supportsAsyncReads, +info.hasDataRate), std::pair(1, 1));
        EXPECT_EQ(std::pair(info.timeScale, info.sampleDuration), std::pair(30000, 1001));
        EXPECT_EQ(movie.GetFrameCount(), test.frames);
    }

    // Interlaced BT.601 comes first in BGRA, converted field by field.
    const std::string expected =
        DecodeVideo(interlaced, "-vf scale=interl=1:in_color_matrix=bt601:flags=bicubic+"
                                "accurate_rnd+full_chroma_int+full_chroma_inp,format=bgra");
    const size_t frameSize = expected.size() / 10;
    const Movie movie(mPlugin, interlaced);
    ASSERT_EQ(movie.ChooseFrameFormat().pixelFormat, SvPixelFormat::BGRA_4444_8u);
    for (const int frame : {7, 2, 9, 0, 5, 4, 1, 8, 3, 6})
        EXPECT_LE(LargestDifference(Read(movie, frame),
                                    std::string_view(expected).substr(frame * frameSize, frameSize),
                                    kPWFormat_BGRA_8u),
                  1)
            << frame;
    // 4:1:1 reaches the host converted; chroma may be interpolated in another way.
    const Movie camera(mPlugin, dv);
    const std::string picture =
        ReadNow(camera, 0, camera.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u));
    EXPECT_LT(MeanDifference(picture, ReferenceFrames(dv, kPWFormat_BGRA_8u, 0, false)), 2.0);
}

/// A copy of the movie whose picture description states no fields: its 'fiel' becomes 'free', of
/// the same size, so that nothing else moves.
void WriteWithoutFields(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::string bytes = ReadFile(from);
    const std::string_view descriptions =
        AtomBody(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    ASSERT_FALSE(descriptions.empty());
    const size_t start = size_t(descriptions.data() - bytes.data());
    const size_t found = bytes.find("fiel", start);
    ASSERT_LT(found, start + descriptions.size());
    bytes.replace(found, 4, "free");
    std::ofstream(to, std::ios::binary) << bytes;
}

// The chroma rows of an interlaced movie's 8-bit 4:2:0 planes belong to its two fields in turn.
// Offered first as whole-picture 4:2:0, they had a host that converts the first format itself take
// chroma across the fields: up to 223 steps off ffmpeg's conversion of each field alone on these
// colour edges. Of BT.709 they are offered in the interlaced layout, as the native road offers the
// same stream of long-GOP MPEG-2; of BT.601, which has no such layout, and of 10 bits, converted by
// the client, field by field. Progressive movies keep the whole-picture layout. Either way the
// first format's pixels are the decoder's planes where it is planar, and the host's conversion of
// them is ffmpeg's. The host converts its 4:2:0 layouts as video range: full-range planes offered
// so came out 25 steps off progressive and 69 interlaced, so they are offered converted.
TEST_F(ClientRoad, InterlacedPicturesAreOfferedFirstInALayoutThatKeepsTheirFields)
{
    using enum SvPixelFormat;
    const std::string x264 = "-c:v libx264 -g 6 -bf 2 -pix_fmt ";
    const std::string fields = " -flags +ilme+ildct -x264-params ";
    const std::string mpeg2 = "-c:v mpeg2video -q:v 2 -g 6 -bf 2 -flags +ilme+ildct ";
    const std::string bt709 = " -colorspace bt709";
    const std::string mpeg4 = "-c:v mpeg4 -q:v 2 -g 6 -bf 2 ";
    // The stream of MPEG-4 video ('mp4v') names no matrix: the container's 'colr' does, of all
    // three.
    const std::string mpeg4709 = " -color_primaries bt709 -color_trc bt709" + bt709;
    const std::string x265 = "-c:v libx265 -g 6 -bf 2 -x265-params log-level=error -tag:v hvc1 "
                             "-pix_fmt ";
    const std::vector<std::string> converted{"bgra", "BGra"};
    const auto names = [](const std::vector<SvPixelFormat>& formats) {
        std::vector<std::string> named;
        for (const SvPixelFormat format : formats)
            named.push_back(PixelFormatToText(format));
        return named;
    };
    const struct
    {
        const char* name;
        std::string options;
        const char* extension;
        FieldOrder order;
        SvPixelFormat planes; ///< offered before the converted formats; Any for none
        /// The native road's code for the same stream, whose formats begin alike.
        const char* nativeTag = nullptr;
        Turn turn = kUpright;
        /// Of full range, which no 4:2:0 layout states: offered converted, as the native road
        /// offers full-range JPEG.
        bool fullRange = false;
        /// Coded progressive under stated fields, or under none: they are converted whole, as
        /// ffmpeg converts pictures that its decoder flags progressive.
        bool progressivePictures = false;
    } cases[] = {
        {"TopFirst709", x264 + "yuv420p -vf setfield=tff" + fields + "tff=1" + bt709, "mov",
         FieldOrder::UpperFirst, YUV_420_Interlaced_Planar_8u_709},
        {"BottomFirst709", x264 + "yuv420p -vf setfield=bff" + fields + "bff=1" + bt709, "mp4",
         FieldOrder::LowerFirst, YUV_420_Interlaced_Planar_8u_709},
        {"Mpeg2TopFirst709", mpeg2 + "-top 1 -vf setfield=tff" + bt709, "mp4",
         FieldOrder::UpperFirst, YUV_420_Interlaced_Planar_8u_709, "xdv2"},
        // Of the code that names no fields, as cameras write it: the pictures say them.
        {"Mpeg2M2v1TopFirst709", mpeg2 + "-top 1 -vf setfield=tff" + bt709, "mp4",
         FieldOrder::UpperFirst, YUV_420_Interlaced_Planar_8u_709, "m2v1"},
        {"Mpeg2FieldsOverProgressive709",
         "-c:v mpeg2video -q:v 2 -g 6 -bf 2 -vf setfield=tff" + bt709, "mp4",
         FieldOrder::UpperFirst, YUV_420_Planar_8u_709, "m2v1", kUpright, false, true},
        // H.264 is told by its stream, as ffprobe tells it.
        {"H264FieldsOverProgressive709", x264 + "yuv420p -vf setfield=tff" + bt709, "mov",
         FieldOrder::Progressive, YUV_420_Planar_8u_709, nullptr, kUpright, false, true},
        {"Mpeg2M2v1BottomFirst709", mpeg2 + "-top 0 -vf setfield=bff" + bt709, "mp4",
         FieldOrder::LowerFirst, YUV_420_Interlaced_Planar_8u_709, "m2v1"},
        // A code of upper-first fields over pictures coded lower first.
        {"Mpeg2BottomFirst709", mpeg2 + "-top 0 -vf setfield=bff" + bt709, "mp4",
         FieldOrder::LowerFirst, YUV_420_Interlaced_Planar_8u_709, "xdv2"},
        // A half turn keeps each field's rows together, as ffmpeg's flips keep them.
        {"HalfTurnedTopFirst709", x264 + "yuv420p -vf setfield=tff" + fields + "tff=1" + bt709,
         "mov", FieldOrder::UpperFirst, YUV_420_Interlaced_Planar_8u_709, nullptr, kHalf},
        {"BottomFirst601", x264 + "yuv420p -vf setfield=bff" + fields + "bff=1", "mov",
         FieldOrder::LowerFirst, Any},
        {"TopFirst709At10", x264 + "yuv420p10le -vf setfield=tff" + fields + "tff=1" + bt709, "mov",
         FieldOrder::UpperFirst, Any},
        // MPEG-4 video ('mp4v') in fields states no order anywhere but in its pictures, whose
        // decoder flags each interlaced: they tell the order, and ffmpeg converts each by its
        // fields.
        {"Mpeg4TopFirst601", mpeg4 + "-flags +ilme+ildct -top 1 -vf setfield=tff", "mov",
         FieldOrder::UpperFirst, Any},
        {"Mpeg4BottomFirst709", mpeg4 + "-flags +ilme+ildct -top 0 -vf setfield=bff" + mpeg4709,
         "mp4", FieldOrder::LowerFirst, YUV_420_Interlaced_Planar_8u_709},
        // Of progressive layers, which ffmpeg's decoder flags progressive: they were told
        // unknown.
        {"Mpeg4Progressive601", mpeg4.substr(0, mpeg4.size() - 1), "mov", FieldOrder::Progressive,
         YUV_420_Planar_8u_601, nullptr, kUpright, false, true},
        {"Mpeg4Progressive709", mpeg4 + mpeg4709, "mp4", FieldOrder::Progressive,
         YUV_420_Planar_8u_709, nullptr, kUpright, false, true},
        {"Progressive709", x264 + "yuv420p" + bt709, "mov", FieldOrder::Progressive,
         YUV_420_Planar_8u_709},
        {"Mpeg2Progressive709", "-c:v mpeg2video -q:v 2 -g 6 -bf 2" + bt709, "mp4",
         FieldOrder::Progressive, YUV_420_Planar_8u_709, "xdv5"},
        {"Progressive601", x264 + "yuv420p", "mov", FieldOrder::Progressive, YUV_420_Planar_8u_601},
        // HEVC coded in fields is told progressive and decoded a field at a time, each picture
        // flagged interlaced: every format holds it whole, as ffmpeg converts it.
        {"HevcFields601",
         "-c:v libx265 -g 6 -x265-params interlace=tff:log-level=error -tag:v hvc1", "mov",
         FieldOrder::Progressive, YUV_420_Planar_8u_601},
        {"HevcProgressive709", x265 + "yuv420p" + bt709, "mov", FieldOrder::Progressive,
         YUV_420_Planar_8u_709},
        // Full range, as phones write it: by the pixel format or by the stream's word alone.
        {"Progressive601Full", x264 + "yuvj420p", "mov", FieldOrder::Progressive, Any, nullptr,
         kUpright, true},
        {"Progressive709Full", x264 + "yuv420p -color_range pc" + bt709, "mp4",
         FieldOrder::Progressive, Any, nullptr, kUpright, true},
        {"TopFirst709Full", x264 + "yuvj420p -vf setfield=tff" + fields + "tff=1" + bt709, "mov",
         FieldOrder::UpperFirst, Any, nullptr, kUpright, true},
        {"BottomFirst601Full", x264 + "yuv420p -color_range pc -vf setfield=bff" + fields + "bff=1",
         "mov", FieldOrder::LowerFirst, Any, nullptr, kUpright, true},
        {"Progressive422Full", x264 + "yuvj422p", "mov", FieldOrder::Progressive, Any, nullptr,
         kUpright, true},
        {"HevcProgressive709Full", x265 + "yuvj420p" + bt709, "mov", FieldOrder::Progressive, Any,
         nullptr, kUpright, true},
        {"HevcProgressive601Full", x265 + "yuv420p -color_range pc", "mp4", FieldOrder::Progressive,
         Any, nullptr, kUpright, true},
    };
    // Neither a multiple of a macroblock, and with fields of an odd count of chroma rows.
    constexpr int kWidth = 98;
    constexpr int kHeight = 68;
    constexpr int kPictures = 8;
    const size_t pictureSize = size_t(4) * kWidth * kHeight;
    const FrameFormat bgra{kWidth, kHeight, BGRA_4444_8u};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path path =
            mFolder / fmt::format("{}.{}", test.name, test.extension);
        MakeMovie(path,
                  {.width = kWidth, .height = kHeight, .frames = kPictures, .rate = "30000/1001"},
                  test.options);
        if (test.turn != kUpright)
            WriteTurn(path, test.turn);
        const bool interlaced = test.order != FieldOrder::Progressive && !test.progressivePictures;
        const auto reference = [&](bool byFields) {
            return DecodeVideo(
                path, fmt::format("-vf scale=interl={}:in_color_matrix={}:in_range={}:flags="
                                  "bicubic+accurate_rnd+full_chroma_int+"
                                  "full_chroma_inp,format=bgra",
                                  int(byFields),
                                  test.options.find(bt709) != std::string::npos ? "bt709" : "bt601",
                                  test.fullRange ? "full" : "tv"));
        };
        ASSERT_EQ(ProbeStreams(path, "color_range").at(0) == "pc", test.fullRange);
        const std::string expected = reference(interlaced);
        ASSERT_EQ(expected.size(), pictureSize * kPictures);
        // The fixture's chroma changes from row to row, that a field's siting shows.
        if (interlaced) {
            EXPECT_GT(LargestDifference(expected, reference(false), kPWFormat_BGRA_8u), 8);
        }

        const Movie movie(mPlugin, path);
        EXPECT_EQ(movie.GetInfo().fieldOrder, test.order);
        std::vector<std::string> offered = converted;
        if (test.planes != Any)
            offered.insert(offered.begin(), PixelFormatToText(test.planes));
        EXPECT_EQ(names(movie.GetPixelFormats()), offered);
        const std::string planes = DecodeVideo(path, "-pix_fmt yuv420p");
        const size_t planesSize = planes.size() / kPictures;
        const FrameFormat first = movie.ChooseFrameFormat();
        for (const int frame : {5, 0, 7, 2, 1, 6, 3, 4}) {
            SCOPED_TRACE(frame);
            TV::VideoFrameRef picture;
            ASSERT_EQ(movie.TryReadFrame(frame, first, picture), ImportResult::Ok);
            if (test.planes != Any) {
                EXPECT_TRUE(BytesOf(picture) ==
                            planes.substr(size_t(frame) * planesSize, planesSize));
            }
            // As the host converts the first format, or the client its own pictures.
            const std::string shown =
                BytesOf(QB::ConvertVideoFrame(picture, TV::kPixelFormat_BGRA_4444_8u));
            const std::string_view theirs =
                std::string_view(expected).substr(size_t(frame) * pictureSize, pictureSize);
            EXPECT_LE(LargestDifference(shown, theirs, kPWFormat_BGRA_8u),
                      test.planes != Any ? 0 : 1);
            EXPECT_LE(LargestDifference(ReadNow(movie, frame, bgra), theirs, kPWFormat_BGRA_8u), 1);
        }
        if (!test.nativeTag)
            continue;
        const std::filesystem::path native = mFolder / fmt::format("{}.mov", test.name);
        Ffmpeg({"-i", path.string()}, fmt::format("-c copy -tag:v {}", test.nativeTag),
               {native.string()});
        // Without 'fiel' the movie states no order: pictures coded in fields tell theirs, as
        // ffprobe's decoder flags them; others keep their code's.
        const std::filesystem::path unstated = mFolder / fmt::format("{}-unstated.mov", test.name);
        WriteWithoutFields(native, unstated);
        ASSERT_EQ(ProbeStreams(unstated, "field_order").at(0), "unknown");
        for (const auto& [copy, order] :
             {std::pair(native, test.order),
              std::pair(unstated, interlaced ? test.order : FieldOrder::Progressive)}) {
            SCOPED_TRACE(copy.filename().string());
            const Movie nativeMovie(mPlugin, copy);
            EXPECT_EQ(nativeMovie.GetInfo().codec, MakeFourCC("MPEG"));
            EXPECT_EQ(nativeMovie.GetInfo().fieldOrder, order);
            EXPECT_EQ(names(nativeMovie.GetPixelFormats()).front(), offered.front());
            for (const int frame : {6, 1}) {
                SCOPED_TRACE(frame);
                const TV::VideoFrameRef picture =
                    nativeMovie.ReadFrame(frame, nativeMovie.ChooseFrameFormat());
                EXPECT_TRUE(BytesOf(picture) ==
                            planes.substr(size_t(frame) * planesSize, planesSize));
                EXPECT_LE(
                    LargestDifference(
                        BytesOf(QB::ConvertVideoFrame(picture, TV::kPixelFormat_BGRA_4444_8u)),
                        std::string_view(expected).substr(size_t(frame) * pictureSize, pictureSize),
                        kPWFormat_BGRA_8u),
                    1);
            }
        }
    }
}

// MPEG-2 of 4:2:2 whose movie states no fields ('fiel') tells the order of its first picture's
// fields, as ffmpeg's decoder flags it, on both roads: the client told none, and the native road
// the order of its code ('xd59' progressive, 'xd5c' upper first) over pictures coded in fields.
// Progressive pictures are told progressive: 'xd5c' was upper first natively, unknown on the
// client.
TEST_F(ClientRoad, MpegOf422WithoutStatedFieldsTellsItsPicturesOrderOnBothRoads)
{
    const struct
    {
        const char* name;
        const char* options;
        const char* flagged; ///< ffprobe's interlaced_frame and top_field_first of the first
        FieldOrder order;
    } cases[] = {
        {"lower", "-flags +ilme+ildct -top 0 -vf setfield=bff", "1,0", FieldOrder::LowerFirst},
        {"upper", "-flags +ilme+ildct -top 1 -vf setfield=tff", "1,1", FieldOrder::UpperFirst},
        {"progressive", "-vf setfield=prog", "0,0", FieldOrder::Progressive},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path path = mFolder / fmt::format("fields-{}.mp4", test.name);
        MakeMovie(path, {.width = 98, .height = 68, .frames = 6},
                  fmt::format("-c:v mpeg2video -g 3 -bf 1 -pix_fmt yuv422p {}", test.options));
        const std::string flagged =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame,top_field_first", path.string()});
        ASSERT_TRUE(flagged.starts_with(test.flagged)) << flagged;
        const FieldOrder order = test.order;
        // The codec that each road names: the native road 'MPEG', the client the description's.
        // Fragments take the client's road.
        std::vector<std::pair<std::filesystem::path, FourCC>> copies = {{path, MakeFourCC("mp4v")}};
        for (const char* code : {"xd59", "xd5c"}) {
            copies.emplace_back(mFolder / fmt::format("fields-{}-{}.mov", test.name, code),
                                MakeFourCC("MPEG"));
            Ffmpeg({"-i", path.string()}, fmt::format("-c copy -tag:v {}", code),
                   {copies.back().first.string()});
        }
        copies.emplace_back(mFolder / fmt::format("fields-{}-fragments.mov", test.name),
                            MakeFourCC("xd5c"));
        Ffmpeg({"-i", path.string()}, "-c copy -tag:v xd5c -movflags frag_keyframe+empty_moov",
               {copies.back().first.string()});
        for (const auto& [copy, codec] : copies) {
            SCOPED_TRACE(copy.filename().string());
            const std::filesystem::path unstated = mFolder / "unstated.mov";
            WriteWithoutFields(copy, unstated);
            ASSERT_EQ(ProbeStreams(unstated, "field_order").at(0), "unknown");
            const Movie movie(mPlugin, unstated);
            EXPECT_EQ(movie.GetInfo().codec, codec);
            EXPECT_EQ(movie.GetInfo().fieldOrder, order);
            EXPECT_EQ(Movie(mPlugin, copy).GetInfo().fieldOrder, order);
        }
    }
}

// IMX converts as ffmpeg converts it, on both roads: by the matrix that its sequence describes
// (its word taken over the atom's, "unspecified" too), else the one the 'colr' atom names, else
// BT.601, for IMX is of standard definition whatever its height. Of PAL's 608 rows, which hold
// the lines above the picture, the client converted what names no matrix as BT.709, 44 steps off;
// natively a 'colr' of BT.709 was offered in the layout of BT.601, 42 steps off, and a sequence
// that says "unspecified" inside it was BT.709 on the client.
TEST_F(ClientRoad, ImxConvertsByItsMatrixOnBothRoads)
{
    // The muxer writes IMX of these sizes alone, and stores 576 rows for the PAL code.
    constexpr int kWidth = 720;
    const struct
    {
        const char* name;
        int height;
        std::string tags; ///< the stream's own colour description and the 'colr' atom's
        bool is709;       ///< what ffmpeg converts by
    } cases[] = {
        {"Pal", 608, "", false},
        {"Ntsc", 512, "", false},
        {"PalColrSays709", 608, "-colorspace bt709 -color_primaries bt709 -color_trc bt709", true},
        {"PalStreamSaysUnspecifiedColrSays709", 608,
         "-bsf:v mpeg2_metadata=colour_primaries=2:transfer_characteristics=2:matrix_coefficients="
         "2 -colorspace bt709 -color_primaries bt709 -color_trc bt709",
         false},
        {"PalStreamSays709ColrSays601", 608,
         "-bsf:v mpeg2_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients="
         "1 -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m",
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path plain =
            MakeMovie(mFolder / fmt::format("imx-{}-plain.mov", test.name),
                      {.width = kWidth, .height = test.height, .frames = 2},
                      "-c:v mpeg2video -g 1 -q:v 2 -pix_fmt yuv422p -flags +ilme+ildct -top 1 "
                      "-vtag mx5p");
        const std::filesystem::path path = mFolder / fmt::format("imx-{}.mov", test.name);
        Ffmpeg({"-i", plain.string()}, "-c copy " + test.tags, {path.string()});
        // Fragments take the client's road; their 'colr' is written from the same options.
        const std::filesystem::path fragments = mFolder / fmt::format("imx-{}-frag.mov", test.name);
        Ffmpeg({"-i", plain.string()}, "-c copy -movflags frag_keyframe+empty_moov " + test.tags,
               {fragments.string()});
        const size_t pixels = size_t(kWidth) * size_t(test.height);
        // ffmpeg's own choice of matrix, which the row states.
        const std::string expected = DecodeVideo(
            path, "-vf scale=flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp,"
                  "format=bgra");
        ASSERT_LE(LargestDifference(expected,
                                    ReferenceFrames(path, kPWFormat_BGRA_8u, pixels, test.is709),
                                    kPWFormat_BGRA_8u),
                  1);
        ASSERT_GT(LargestDifference(expected,
                                    ReferenceFrames(path, kPWFormat_BGRA_8u, pixels, !test.is709),
                                    kPWFormat_BGRA_8u),
                  8);
        const std::string_view second = std::string_view(expected).substr(4 * pixels, 4 * pixels);
        {
            const Movie client(mPlugin, fragments);
            ASSERT_EQ(FourCCToText(client.GetInfo().codec), "mx5p");
            const FrameFormat bgra = client.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
            ASSERT_EQ(std::pair(bgra.width, bgra.height), std::pair(kWidth, test.height));
            EXPECT_LE(LargestDifference(ReadNow(client, 1, bgra), second, kPWFormat_BGRA_8u), 1);
        }
        // Natively PAL's picture is its lower 576 rows, in the first format's layout (the client
        // offers BGRA first), which the host converts. Of 512 rows under the PAL code, which the
        // muxer stores as 576 rows, the picture as coded: its frames were refused as damaged.
        const int rows = std::min(test.height, 576);
        const Movie native(mPlugin, path);
        const FrameFormat format = native.ChooseFrameFormat();
        ASSERT_EQ(std::pair(format.width, format.height), std::pair(kWidth, rows));
        EXPECT_EQ(format.pixelFormat,
                  test.is709 ? SvPixelFormat::YUYV_422_8u_709 : SvPixelFormat::YUYV_422_8u_601);
        TV::VideoFrameRef picture;
        ASSERT_EQ(native.TryReadFrame(1, format, picture), ImportResult::Ok);
        const Pixwell::Picture planes =
            QB::PictureInFrame(QB::GetFrameBytes(picture).data(),
                               ptrdiff_t(picture.Query<TV::IPixelLayout>()->GetLineStride()),
                               picture->GetPixelFormat(), kWidth, rows);
        std::string shown(size_t(4) * kWidth * size_t(rows), '\0');
        ASSERT_TRUE(PW_Convert(planes.firstRow, planes.rowBytes, planes.format, shown.data(),
                               4 * kWidth, kPWFormat_BGRA_8u, kWidth, rows, kPWHighQuality));
        EXPECT_LE(LargestDifference(shown, second.substr(size_t(4) * kWidth * (test.height - rows)),
                                    kPWFormat_BGRA_8u),
                  1);
        // A host that asks for the layout under the other matrix's name, as a project stored
        // when IMX was offered as BT.601 alone names it, gets the same samples.
        FrameFormat renamed = format;
        renamed.pixelFormat =
            test.is709 ? SvPixelFormat::YUYV_422_8u_601 : SvPixelFormat::YUYV_422_8u_709;
        TV::VideoFrameRef other;
        ASSERT_EQ(native.TryReadFrame(1, renamed, other), ImportResult::Ok);
        EXPECT_TRUE(std::ranges::equal(QB::GetFrameBytes(other), QB::GetFrameBytes(picture)));
    }
}

// IMX of 525 lines is coded with the lines above its picture, 512 rows, and the picture keeps
// the order of its coded fields on both roads (natively its lower 486 rows, the 26 above
// dropped), as ffmpeg's decoder flags it, whatever 'fiel' says: 525-line writers state "lower
// stored first" (detail 14) there over pictures coded upper first, which the client told as lower
// first; and natively pictures coded lower first were told upper first, by the code.
TEST_F(ClientRoad, Imx525TellsTheOrderOfItsCodedFieldsOnBothRoads)
{
    for (const bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst);
        const std::filesystem::path plain = MakeMovie(
            mFolder / fmt::format("imx525-{:d}.mov", upperFirst),
            {.width = 720, .height = 512, .frames = 2, .rate = "30000/1001"},
            fmt::format("-c:v mpeg2video -g 1 -q:v 2 -pix_fmt yuv422p -flags +ilme+ildct -top {:d} "
                        "-vtag mx3n",
                        upperFirst));
        const std::string flagged =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame,top_field_first", plain.string()});
        ASSERT_TRUE(flagged.starts_with(upperFirst ? "1,1" : "1,0")) << flagged;
        const FieldOrder coded = upperFirst ? FieldOrder::UpperFirst : FieldOrder::LowerFirst;
        for (const char* stated : {"tt", "bt", "bb"}) {
            SCOPED_TRACE(stated);
            const std::filesystem::path path =
                mFolder / fmt::format("imx525-{:d}-{}.mov", upperFirst, stated);
            const std::filesystem::path fragments =
                mFolder / fmt::format("imx525-{:d}-{}-frag.mov", upperFirst, stated);
            Ffmpeg({"-i", plain.string()}, fmt::format("-c copy -field_order {}", stated),
                   {path.string()});
            Ffmpeg(
                {"-i", plain.string()},
                fmt::format("-c copy -field_order {} -movflags frag_keyframe+empty_moov", stated),
                {fragments.string()});
            ASSERT_EQ(ProbeStreams(fragments, "field_order").at(0), stated);
            const Movie native(mPlugin, path);
            ASSERT_EQ(native.GetInfo().height, 486);
            EXPECT_EQ(native.GetInfo().fieldOrder, coded);
            const Movie client(mPlugin, fragments);
            ASSERT_EQ(client.GetInfo().height, 512);
            EXPECT_EQ(client.GetInfo().fieldOrder, coded);
        }
    }
}

// MPEG-4 video (Part 2) of field motion with B pictures decodes with other blocks in its B
// pictures for each count of the decoder's frame threads (ffmpeg's own decodes on 1, 2 and all
// threads differ there). Every frame is the stream decoded in order, as ffmpeg decodes it on one
// thread, in any order of reading, in its planes and in BGRA converted by fields: read on frame
// threads, a 1280x720 movie was up to 57 steps off. Of progressive and I and P pictures alone as
// before, and of a stream that turns interlaced part way (two elementary streams joined, the
// second's layer within its first sample): read on frame threads from the start, its second
// half's B pictures were others.
TEST_F(ClientRoad, Mpeg4WithBPicturesOfFieldMotionIsItsDecodingInOrder)
{
    const std::string bt709 = " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
    const struct
    {
        const char* name;
        int width, height;
        std::string options;
        std::string joined = {}; ///< the options of a second half, joined to the first
    } cases[] = {
        {"Hd709", 1280, 720, "-flags +ilme+ildct -bf 2" + bt709},
        {"FieldMotionTopFirst", 352, 288, "-flags +ilme -bf 1 -top 1"},
        {"WithoutB", 352, 288, "-flags +ilme+ildct -bf 0"},
        {"Progressive", 352, 288, "-bf 2"},
        {"ProgressiveThenFieldMotion", 130, 100, "-bf 2", "-flags +ilme -bf 1 -top 1"},
        {"FieldMotionThenProgressive", 130, 100, "-flags +ilme -bf 2 -top 0", "-bf 2"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path path = mFolder / fmt::format("{}.mp4", test.name);
        if (test.joined.empty()) {
            MakeMovie(
                path,
                {.width = test.width, .height = test.height, .frames = 30, .rate = "30000/1001"},
                "-c:v mpeg4 -g 15 " + test.options);
        } else {
            // Each half an elementary stream of 15 pictures, its layer in its first sample, put
            // in a movie of its own; the movies joined. The second half shows other pictures.
            std::string list;
            for (const auto& [half, options] : {std::pair("first", test.options),
                                                std::pair("second", "-vf hflip " + test.joined)}) {
                const std::filesystem::path stream = mFolder / fmt::format("{}.m4v", half);
                const std::filesystem::path movie = mFolder / fmt::format("{}.mp4", half);
                MakeMovie(stream,
                          {.width = test.width,
                           .height = test.height,
                           .frames = 15,
                           .rate = "30000/1001"},
                          options + " -c:v mpeg4 -g 15 -f m4v");
                Ffmpeg({"-r", "30000/1001", "-i", stream.string()}, "-c copy", {movie.string()});
                list += fmt::format("file '{}'\n", movie.string());
            }
            const std::filesystem::path joined = mFolder / "joined.txt";
            WriteFile(joined, list);
            Ffmpeg({"-f", "concat", "-safe", "0", "-i", joined.string()}, "-c copy",
                   {path.string()});
        }
        const auto decoded = [&](const char* threads, const std::string& options) {
            return Ffmpeg({"-threads", threads, "-i", path.string()},
                          options + " -map 0:v:0 -fps_mode passthrough -f rawvideo", {"-"});
        };
        const std::string planes = decoded("1", "-pix_fmt yuv420p");
        // Each picture is converted as it is flagged: of a joined stream's halves each as coded.
        const bool interlaced = test.options.find("+ilme") != std::string::npos;
        const std::string bgra =
            decoded("1", fmt::format("-vf scale=interl={}:flags=bicubic+accurate_rnd+"
                                     "full_chroma_int+full_chroma_inp,format=bgra",
                                     test.joined.empty() ? int(interlaced) : -1));
        const size_t planesSize = size_t(test.width) * size_t(test.height) * 3 / 2;
        const size_t bgraSize = size_t(test.width) * size_t(test.height) * 4;
        ASSERT_EQ(planes.size(), 30 * planesSize);

        const Movie movie(mPlugin, path);
        // Told progressive only where every layer is, not by the first half's alone.
        EXPECT_EQ(movie.GetInfo().fieldOrder == FieldOrder::Progressive,
                  !interlaced && test.joined.find("+ilme") == std::string::npos);
        const FrameFormat first = movie.ChooseFrameFormat();
        const FrameFormat rgb = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
        const bool asPlanes = first.pixelFormat != SvPixelFormat::BGRA_4444_8u;
        // Some picks near and across the key frames, then every frame in shuffled order (of the
        // small movies: the large one's reads are the slowest).
        std::vector<int> frames = {0, 1, 2, 3, 4, 5, 7, 8, 29, 13, 26, 2, 17, 10, 1, 20};
        if (test.width * test.height <= 352 * 288) {
            std::vector<int> every(30);
            std::iota(every.begin(), every.end(), 0);
            std::shuffle(every.begin(), every.end(), std::mt19937(7));
            frames.insert(frames.end(), every.begin(), every.end());
        }
        for (const int frame : frames) {
            SCOPED_TRACE(frame);
            if (asPlanes) {
                EXPECT_TRUE(ReadNow(movie, frame, first) ==
                            planes.substr(size_t(frame) * planesSize, planesSize));
            }
            EXPECT_LE(
                LargestDifference(ReadNow(movie, frame, rgb),
                                  std::string_view(bgra).substr(size_t(frame) * bgraSize, bgraSize),
                                  kPWFormat_BGRA_8u),
                1);
        }
    }
}

TEST_F(ClientRoad, ADVStreamTellsTheTimecodeAndRecordingTimeOfItsFirstFrame)
{
    const std::filesystem::path path = mFolder / "timecode.dv";
    Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"},
        "-t 0.2 -target ntsc-dv -timecode 01:02:03;04 -metadata creation_time=2021-03-04T05:06:07Z",
        {path.string()});
    const Movie movie(mPlugin, path);
    const std::optional<DVInfoRecord> recorded = movie.GetDVInfo();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(fmt::format("{}-{}-{} {}:{}:{}", +recorded->year, +recorded->month, +recorded->day,
                          +recorded->hours, +recorded->minutes, recorded->seconds),
              "2021-3-4 5:6:7");
    // In the host's drop-frame timecode, which separates every field alike.
    const TimeInfoRecord time = movie.GetTimeInfo();
    EXPECT_STREQ(time.sourceTimecode, "01;02;03;04");
    EXPECT_STREQ(time.trackTimecode, "01;02;03;04");
    EXPECT_EQ(std::pair(time.sourceTimeScale, time.sourceFrameDuration), std::pair(30000, 1001));

    // Sound alone has no timecode to tell.
    const std::filesystem::path sound = MakeSoundMovie(mFolder / "sound.aif", 1, 8000, 0.1, "");
    EXPECT_STREQ(Movie(mPlugin, sound).GetTimeInfo().sourceTimecode, "");
    EXPECT_FALSE(Movie(mPlugin, sound).GetDVInfo());
}

/// A server program that passes every request on to `server` until one of the kind `request`, at
/// which it ends both, as a server lost in that request.
std::filesystem::path WriteServerLostAt(const std::filesystem::path& folder,
                                        const std::string& server, LobrinProtocol::Request request)
{
    const std::filesystem::path program = folder / fmt::format("lost-server-{}", uint32_t(request));
    std::ofstream(program) << fmt::format(R"(#!/usr/bin/perl
use strict;
use Socket;
use POSIX ();
socketpair(my $mine, my $its, AF_UNIX, SOCK_STREAM, 0) or exit 9;
my $server = fork();
if ($server == 0) {{
    close $mine;
    POSIX::dup2(fileno($its), {0}) or exit 9;
    exec {{'{1}'}} '{1}', @ARGV;
    exit 9;
}}
close $its;
my ($from, $left) = ('', 0);
while (1) {{
    my $ready = '';
    vec($ready, {0}, 1) = 1;
    vec($ready, fileno($mine), 1) = 1;
    select($ready, undef, undef, undef);
    if (vec($ready, fileno($mine), 1)) {{
        sysread($mine, my $reply, 65536) or last;
        POSIX::write({0}, $reply, length $reply);
    }}
    next unless vec($ready, {0}, 1);
    my $read = POSIX::read({0}, my $bytes, 65536);
    last unless $read;
    $from .= $bytes;
    while (length $from) {{
        if ($left == 0) {{
            last if length $from < 8;
            my ($type, $size) = unpack('VV', $from);
            if ($type == {2}) {{ kill 'KILL', $server; exit 0; }}
            $left = 8 + $size;
        }}
        my $passed = substr($from, 0, $left, '');
        $left -= length $passed;
        syswrite($mine, $passed);
    }}
}}
kill 'KILL', $server;
)",
                                          LobrinProtocol::kSocketDescriptor, server,
                                          uint32_t(request));
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// What the open reads of the movie beside its description is no less a part of it: a server lost
// there, and lost again when started anew, fails the open with the cause, as a lost open does,
// where the movie would open without DV's raster, pulldown and recording time, or offer an
// interlaced movie's planes without knowing how its pictures were coded.
TEST_F(ClientRoad, AServerLostInWhatTheOpenReadsFailsTheOpen)
{
    const std::filesystem::path dv = mFolder / "lost.dv";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"},
           "-t 0.2 -target ntsc-dv -metadata creation_time=2021-03-04T05:06:07Z", {dv.string()});
    const std::filesystem::path fields =
        MakeMovie(mFolder / "fields.mp4", {.width = 98, .height = 68, .frames = 4},
                  "-c:v libx264 -pix_fmt yuv420p -vf setfield=tff -flags +ilme+ildct -x264-params "
                  "tff=1 -colorspace bt709");
    // Of MPEG-4 video, which states no field order: its first picture's headers tell it, and no
    // picture is decoded to open it.
    const std::filesystem::path unstated =
        MakeMovie(mFolder / "unstated.mov", {.width = 98, .height = 68, .frames = 4},
                  "-c:v mpeg4 -q:v 2 -bf 2 -flags +ilme+ildct -top 0");
    // MPEG-2 of 4:2:2 that states no fields: its first picture tells them too.
    const std::filesystem::path unstated422 = mFolder / "unstated422.mp4";
    WriteWithoutFields(MakeMovie(mFolder / "fields422.mp4",
                                 {.width = 98, .height = 68, .frames = 4},
                                 "-c:v mpeg2video -g 3 -bf 1 -pix_fmt yuv422p -flags +ilme+ildct "
                                 "-top 1 -vf setfield=tff"),
                       unstated422);
    // Stated progressive, as phones write it: no picture is decoded to open it.
    const std::filesystem::path progressive =
        MakeMovie(mFolder / "progressive.mp4", {.width = 98, .height = 68, .frames = 4},
                  "-c:v libx264 -pix_fmt yuv420p -colorspace bt709");
    ASSERT_TRUE(Movie(mPlugin, dv).GetDVInfo());
    ASSERT_EQ(Movie(mPlugin, fields).GetPixelFormats().front(),
              SvPixelFormat::YUV_420_Interlaced_Planar_8u_709);
    ASSERT_EQ(Movie(mPlugin, unstated).GetInfo().fieldOrder, FieldOrder::LowerFirst);
    ASSERT_EQ(Movie(mPlugin, unstated422).GetInfo().fieldOrder, FieldOrder::UpperFirst);
    ASSERT_EQ(Movie(mPlugin, progressive).GetInfo().fieldOrder, FieldOrder::Progressive);
    const std::string server = LobrinClient::GetServerPath();
    const auto openThrough = [&](const std::filesystem::path& path,
                                 LobrinProtocol::Request lostAt) {
        LobrinClient::UseServerProgram(WriteServerLostAt(mFolder.Path(), server, lostAt).string());
        std::optional<ImportResult> failure;
        try {
            const Movie movie(mPlugin, path);
        } catch (const Solvane::ImportError& error) {
            failure = error.GetResult();
        }
        LobrinClient::UseServerProgram("");
        return failure;
    };
    EXPECT_EQ(openThrough(dv, LobrinProtocol::Request::FirstSample), ImportResult::ReadFailed);
    // As one lost in opening the movie fails it, where the native road describes the rest.
    const std::optional<ImportResult> lostInOpen =
        openThrough(fields, LobrinProtocol::Request::Open);
    ASSERT_TRUE(lostInOpen);
    EXPECT_EQ(openThrough(fields, LobrinProtocol::Request::Frame), lostInOpen);
    EXPECT_EQ(openThrough(unstated, LobrinProtocol::Request::Frame), std::nullopt);
    EXPECT_EQ(openThrough(unstated, LobrinProtocol::Request::Open), lostInOpen);
    EXPECT_EQ(openThrough(unstated422, LobrinProtocol::Request::Frame), std::nullopt);
    EXPECT_EQ(openThrough(unstated422, LobrinProtocol::Request::Open), lostInOpen);
    EXPECT_EQ(openThrough(progressive, LobrinProtocol::Request::Frame), std::nullopt);
    EXPECT_EQ(openThrough(dv, LobrinProtocol::Request::Open), ImportResult::ReadFailed);
    // The same program, losing no request, opens them; the DV movie reads no frame to open.
    EXPECT_EQ(openThrough(dv, LobrinProtocol::Request{0}), std::nullopt);
    EXPECT_EQ(openThrough(dv, LobrinProtocol::Request::Frame), std::nullopt);
    EXPECT_EQ(openThrough(fields, LobrinProtocol::Request{0}), std::nullopt);
}

TEST_F(ClientRoad, APipeADeviceOrAFolderIsRefusedAtOnceWithoutAServer)
{
    // Opening a pipe waits for a writer: the server would be given up only after its time limit.
    const std::filesystem::path fifo = mFolder / "pipe.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path folder = mFolder / "folder.mov";
    create_directory(folder);
    for (const std::filesystem::path& path : {fifo, folder, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ResultOf(path), 2);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(ListOwnServers().empty());
    }
}

/// What `solvane info` tells of a movie's pictures and time, as the host shows them.
struct Description
{
    nlohmann::json rate, aspect, fieldOrder, timecode, pixelFormats;
};

Description Describe(const std::filesystem::path& path, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{(BinFolder() / "solvane").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"info", path.string()});
    const auto info = nlohmann::json::parse(ToolOutput(arguments));
    const nlohmann::json& video = info.at("video");
    return {video.at("rate"), video.at("pixel_aspect"), video.at("field_order"),
            info.at("timecode"), video.at("pixel_formats")};
}

/// Writes the movie again with its first picture held for `times` frames, as cameras and
/// editors often leave it: the average of the durations is then no rate that a player shows.
std::filesystem::path HoldFirstFrame(const std::filesystem::path& from,
                                     const std::filesystem::path& to, uint32_t times)
{
    TestMovie movie = LoadMovie(from);
    for (TestTrack& track : movie.tracks)
        if (track.mediaType == "vide")
            track.samples[0].duration *= times;
    return WriteMovie(to, movie);
}

TEST_F(ClientRoad, BothRoadsDescribeAMovieAlike)
{
    // DV as a QuickTime movie, which the native road reads, and the same frames as a stream.
    const std::filesystem::path dvMovie = mFolder / "dv.mov";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001"},
           "-t 0.4 -target ntsc-dv -pix_fmt yuv411p -timecode 00:00:02;20", {dvMovie.string()});
    const std::filesystem::path dvStream = mFolder / "dv.dv";
    Ffmpeg({"-i", dvMovie.string()}, "-c copy -f dv", {dvStream.string()});
    // ProRes whose first frame is held, read natively and forced to the client.
    const std::filesystem::path prores = HoldFirstFrame(
        MakeMovie(mFolder / "made.mov", {.width = 97, .height = 65, .frames = 12, .rate = "30"},
                  "-c:v prores_ks -timecode 01:00:00:00"),
        mFolder / "prores.mov", 3);
    // H.264 with a timecode track: beside PCM the native reader tells the time, alone the client.
    const std::filesystem::path avc =
        HoldFirstFrame(MakeMovie(mFolder / "avc.mov",
                                 {.width = 98, .height = 66, .frames = 12, .rate = "30000/1001"},
                                 "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p -timecode 00:59:59;28"),
                       mFolder / "avcheld.mov", 2);
    const std::filesystem::path avcWithSound = MakeMovie(
        mFolder / "sound.mov", {.width = 98, .height = 66, .frames = 12, .rate = "30000/1001"},
        SoundInput(1, 48000, 0.5) +
            " -c:a pcm_s16le -c:v libx264 -pix_fmt yuv420p -timecode 00:59:59;28");
    const std::vector<std::string> forced{"--set", "QT.EnableDirectProResDecode=0"};

    struct Case
    {
        std::filesystem::path native;
        std::filesystem::path client;
        std::vector<std::string> clientOptions;
        nlohmann::json rate, aspect, timecode;
    };
    // DV's pixels and the host's drop-frame timecode, "00;00;02;20", are those of the host.
    const Case cases[] = {
        {dvMovie, dvStream, {}, {30000, 1001}, {10, 11}, "00;00;02;20"},
        {prores, prores, forced, {30, 1}, {1, 1}, "01:00:00:00"},
        {avcWithSound, avc, {}, {30000, 1001}, {1, 1}, "00;59;59;28"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.client.filename().string());
        const Description native = Describe(test.native, {});
        const Description client = Describe(test.client, test.clientOptions);
        EXPECT_EQ(client.rate, test.rate);
        EXPECT_EQ(client.aspect, test.aspect);
        EXPECT_EQ(client.timecode, test.timecode);
        EXPECT_EQ(std::tuple(native.rate, native.aspect, native.fieldOrder, native.timecode),
                  std::tuple(client.rate, client.aspect, client.fieldOrder, client.timecode));
    }
    // The client served those: it offers its own layouts.
    EXPECT_NE(Describe(prores, {}).pixelFormats, Describe(prores, forced).pixelFormats);
    // The average of the durations, which the demuxer gives, is not the rate that is shown.
    EXPECT_NE(ProbeStreams(prores, "avg_frame_rate").at(0), "30/1");
    EXPECT_EQ(Describe(avc, {}).fieldOrder, Describe(avcWithSound, {}).fieldOrder);
}

TEST_F(ClientRoad, BothRoadsTellAStatedPixelAspectAlike)
{
    // Without a 'pasp' atom of its own.
    const std::filesystem::path plain =
        MakeMovie(mFolder / "made.mov", {.width = 97, .height = 65, .frames = 3},
                  "-vf setsar=0 -c:v prores_ks");
    ASSERT_EQ(ProbeStreams(plain, "sample_aspect_ratio").at(0), "N/A");
    const TestMovie made = LoadMovie(plain);
    struct Case
    {
        uint32_t horizontal, vertical; ///< as the 'pasp' atom stores them; none for 0
        uint32_t numerator, denominator;
        bool isProbed; ///< as ffprobe's sample_aspect_ratio gives it
    };
    // The host knows the television ratios of BT.601 by its own, by their terms; every other
    // ratio is told in its lowest terms, as ffprobe reads it, but for terms beyond 15 bits,
    // which are scaled down by 32767 after the reduction: 131071/65536 is 4/2, 40000/33001 1/1.
    // A movie that states none is told as unknown.
    const Case cases[] = {
        {10, 11, 648, 720, false}, {59, 54, 768, 720, false},    {40, 33, 6, 5, false},
        {118, 81, 64, 45, false},  {20, 22, 10, 11, true},       {80, 66, 40, 33, true},
        {16, 15, 16, 15, true},    {32, 27, 32, 27, true},       {4, 3, 4, 3, true},
        {2, 2, 1, 1, true},        {131071, 65536, 4, 2, false}, {40000, 33001, 1, 1, false},
        {0, 0, 0, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(fmt::format("pasp {}:{}", test.horizontal, test.vertical));
        TestMovie movie = made;
        movie.tracks[0].descriptions[0] = WithExtensions(
            movie.tracks[0].descriptions[0],
            test.horizontal ? Atom("pasp", U32(test.horizontal) + U32(test.vertical)) : "");
        WriteMovie(mPath, movie);
        if (test.isProbed) {
            ASSERT_EQ(ProbeStreams(mPath, "sample_aspect_ratio").at(0),
                      fmt::format("{}:{}", test.numerator, test.denominator));
        }
        for (const char* native : {"1", "0"}) {
            SCOPED_TRACE(native[0] == '1' ? "native" : "client");
            SetFlag("QT.EnableDirectProResDecode", native);
            const FileInfoRecord info = Movie(mPlugin, mPath).GetInfo();
            EXPECT_EQ(std::pair(info.pixelAspectNumerator, info.pixelAspectDenominator),
                      std::pair(test.numerator, test.denominator));
        }
    }
}

// A movie cut short inside a sample, the header ahead of its media, with fewer samples than the
// margin kept for a file that is still being written: it has the frames whose samples the file
// holds whole, as many as ffmpeg decodes from it, on both roads. Each is ffmpeg's picture of
// the whole movie, or fails where ffmpeg leaves it out of the cut one (the cut sample's), and
// no picture is held past the end of the file to the end that the track declares.
TEST_F(ClientRoad, AMovieCutShortInItsFirstSamplesHasTheFramesThatItHoldsWhole)
{
    struct Case
    {
        const char* codec;
        SvPixelFormat format;
        const char* layout; ///< ffmpeg's, of the format
    };
    const Case cases[] = {
        {"-c:v libx264 -g 12 -bf 2 -x264-params scenecut=0 -pix_fmt yuv420p",
         SvPixelFormat::YUV_420_Planar_8u_601, "-pix_fmt yuv420p"},
        {"-c:v prores_ks", SvPixelFormat::V210_422_10u_601, "-c:v v210"},
    };
    constexpr int kMade = 48;
    for (const Case& test : cases) {
        for (const char* timeScale : {"600", "1000", "24000", "90000"}) {
            // Without an edit, and with one that starts the movie past its first samples (such
            // ProRes goes to the client in another layout).
            for (const bool edited : {false, true}) {
                if (edited && test.format == SvPixelFormat::V210_422_10u_601)
                    continue;
                const std::filesystem::path made =
                    MakeMovie(mFolder / "made.mov",
                              {.width = 98, .height = 66, .frames = kMade, .rate = "24"},
                              fmt::format("{} -video_track_timescale {}", test.codec, timeScale));
                const std::filesystem::path whole = mFolder / "whole.mov";
                std::vector<std::string> input{"-i", made.string()};
                if (edited)
                    input.insert(input.begin(), {"-ss", "0.3"});
                Ffmpeg(input,
                       fmt::format("-c copy -movflags +faststart -video_track_timescale {}",
                                   timeScale),
                       {whole.string()});
                const std::vector<Packet> packets = ProbePackets(whole, "v:0");
                const std::string expected = DecodeVideo(whole, test.layout);
                const std::vector<std::string> wholeSums = FrameChecksums(whole);
                const size_t frameSize = expected.size() / wholeSums.size();
                // Inside the first group, amid the movie, and in its last sample.
                for (const size_t cutPacket : {size_t{9}, packets.size() / 2, packets.size() - 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << test.codec << ", time scale " << timeScale
                                 << (edited ? ", edited" : "") << ", cut in " << cutPacket);
                    std::filesystem::copy_file(whole, mPath,
                                               std::filesystem::copy_options::overwrite_existing);
                    const Packet& through = packets[cutPacket];
                    std::filesystem::resize_file(mPath, through.offset + through.size / 2);
                    const std::vector<std::string> cutSums = FrameChecksums(mPath);
                    Solvane::FrameCache::Instance().Clear();
                    const Movie movie(mPlugin, mPath);
                    // The cut sample's place, where it is shown before the last whole one, is
                    // counted and fails.
                    const auto decoded = int32_t(cutSums.size());
                    EXPECT_GE(movie.GetFrameCount(), decoded);
                    EXPECT_LE(movie.GetFrameCount(), decoded + 1);
                    int32_t failed = 0;
                    ASSERT_THAT(movie.GetPixelFormats(), testing::Contains(test.format));
                    const FrameFormat format = movie.ChooseFrameFormat(test.format);
                    std::vector<int32_t> order(size_t(movie.GetFrameCount()));
                    std::iota(order.begin(), order.end(), 0);
                    std::shuffle(order.begin(), order.end(), std::mt19937(7));
                    for (const int32_t frame : order) {
                        const std::string got = ReadNow(movie, frame, format);
                        if (std::ranges::count(cutSums, wholeSums.at(size_t(frame))) == 0) {
                            EXPECT_TRUE(got.empty()) << "frame " << frame << " is not ffmpeg's";
                            ++failed;
                            continue;
                        }
                        EXPECT_TRUE(got == std::string_view(expected).substr(
                                               size_t(frame) * frameSize, frameSize))
                            << "frame " << frame;
                    }
                    EXPECT_LE(failed, 1);
                }
            }
        }
    }
}

/// The video description with its 'fiel' atom moved into a 'glbl' atom, after which `trailer`
/// follows inside it: older writers of movies left the field atom wrapped so.
std::string WrapFieldAtom(const std::string& description, const std::string& trailer)
{
    // The header, six reserved bytes, the data reference and the fixed fields of a picture.
    constexpr size_t kFixedFields = 86;
    std::string extensions;
    for (size_t at = kFixedFields; at + 8 <= description.size();) {
        const size_t size = ReadBigEndian(description, at, 4);
        if (size < 8 || at + size > description.size())
            return {};
        const std::string atom = description.substr(at, size);
        extensions += atom.substr(4, 4) == "fiel" ? Atom("glbl", atom + trailer) : atom;
        at += size;
    }
    if (extensions.find("glbl") == std::string::npos)
        return {};
    return Atom(description.substr(4, 4),
                description.substr(8, kFixedFields - 8).append(extensions));
}

TEST_F(ClientRoad, AFieldAtomWrappedInAGlblAtomGivesTheFrameHeadersOrderOnBothRoads)
{
    struct Case
    {
        std::string options;
        int interlaceMode; ///< of the ProRes frame header: 0 progressive, 1 top field first
        std::string trailer;
        std::string order;
    };
    const std::string interlaced = "-flags +ildct+ilme -top ";
    const Case cases[] = {
        {interlaced + "1 -vf setfield=tff", 1, {}, "upper"},
        {interlaced + "0 -vf setfield=bff", 2, {}, "lower"},
        {{}, 0, {}, "progressive"},
        // A 'glbl' that holds more than the field atom is no field atom to either road.
        {interlaced + "0 -vf setfield=bff", 2, U32(0), "unknown"},
    };
    const std::vector<std::string> forced{"--set", "QT.EnableDirectProResDecode=0"};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.order);
        TestMovie movie =
            LoadMovie(MakeMovie(mFolder / "made.mov", {.width = 97, .height = 66, .frames = 4},
                                "-c:v prores_ks -profile:v 2 " + test.options));
        TestTrack& track = movie.tracks.at(0);
        // The frame header follows the frame's size and 'icpf'; its byte 12 holds the interlace
        // mode in bits 2 and 3.
        const std::string& frame = track.samples.at(0).bytes;
        ASSERT_EQ(frame.substr(4, 4), "icpf");
        ASSERT_EQ((uint8_t(frame.at(8 + 12)) >> 2) & 3, test.interlaceMode);
        track.descriptions.at(0) = WrapFieldAtom(track.descriptions.at(0), test.trailer);
        ASSERT_FALSE(track.descriptions[0].empty()) << "no field atom";
        const std::filesystem::path wrapped = WriteMovie(mFolder / "wrapped.mov", movie);

        const Description native = Describe(wrapped, {});
        const Description client = Describe(wrapped, forced);
        EXPECT_NE(native.pixelFormats, client.pixelFormats) << "the same road twice";
        EXPECT_EQ(native.fieldOrder, test.order);
        EXPECT_EQ(client.fieldOrder, test.order);
    }
}

// A DNxHD movie that ffmpeg writes holds no 'fiel' atom: its frame header tells both roads how
// the frame is coded, and which field comes first, as ffmpeg's decoding of it says; the movie
// client told "unknown" of all, and the native road "upper" of any interlaced one.
TEST_F(ClientRoad, DNxHDsFrameHeaderGivesItsFieldOrderOnBothRoads)
{
    const std::string interlaced = "-flags +ildct -vf setfield=";
    const std::pair<std::string, std::string> cases[] = {
        {interlaced + "tff", "upper"},
        {interlaced + "bff", "lower"},
        {{}, "progressive"},
    };
    for (const auto& [options, order] : cases) {
        SCOPED_TRACE(order);
        const std::filesystem::path movie =
            MakeMovie(mFolder / "dnxhd.mov", {.width = 1920, .height = 1080, .frames = 2},
                      "-c:v dnxhd -b:v 120M -pix_fmt yuv422p " + options);
        const std::string decoded =
            ToolOutput({"ffprobe", "-v", "error", "-of", "csv=p=0", "-read_intervals", "%+#1",
                        "-show_entries", "frame=interlaced_frame,top_field_first", movie.string()});
        const std::string expected = decoded.starts_with("0,")    ? "progressive"
                                     : decoded.starts_with("1,1") ? "upper"
                                                                  : "lower";
        ASSERT_EQ(expected, order) << decoded;
        const Description native = Describe(movie, {});
        const Description client = Describe(movie, {"--set", "QT.DisableNativeDNxHDDecode=true"});
        EXPECT_NE(native.pixelFormats, client.pixelFormats) << "the same road twice";
        EXPECT_EQ(native.fieldOrder, order);
        EXPECT_EQ(client.fieldOrder, order);
    }
}

// A 'fiel' atom that states the fields wins over DNxHD's frame header on both roads, as
// ffprobe reads the atom: whatever the header says, the atom's order is told.
TEST_F(ClientRoad, AFieldAtomWinsOverDNxHDsFrameHeaderOnBothRoads)
{
    const std::string interlaced = "-flags +ildct -vf setfield=";
    const struct
    {
        std::string options;
        uint8_t fields, detail;
        const char* probed;
        const char* order;
    } cases[] = {
        {interlaced + "tff", 2, 6, "bb", "lower"},
        {interlaced + "bff", 2, 1, "tt", "upper"},
        {interlaced + "bff", 1, 0, "progressive", "progressive"},
        {{}, 2, 6, "bb", "lower"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.options << " as " << test.probed);
        TestMovie movie =
            LoadMovie(MakeMovie(mFolder / "dnxhd.mov", {.width = 1920, .height = 1080, .frames = 2},
                                "-c:v dnxhd -b:v 120M -pix_fmt yuv422p " + test.options));
        std::string& description = movie.tracks.at(0).descriptions.at(0);
        ASSERT_EQ(description.find("fiel"), std::string::npos);
        // After the header, six reserved bytes, the data reference and a picture's fixed fields.
        constexpr size_t kFixedFields = 86;
        description =
            Atom(description.substr(4, 4), description.substr(8, kFixedFields - 8) +
                                               Atom("fiel", U8(test.fields) + U8(test.detail)) +
                                               description.substr(kFixedFields));
        const std::filesystem::path stated = WriteMovie(mFolder / "stated.mov", movie);
        ASSERT_EQ(ProbeStreams(stated, "field_order").at(0), test.probed);
        const Description native = Describe(stated, {});
        const Description client = Describe(stated, {"--set", "QT.DisableNativeDNxHDDecode=true"});
        EXPECT_NE(native.pixelFormats, client.pixelFormats) << "the same road twice";
        EXPECT_EQ(native.fieldOrder, test.order);
        EXPECT_EQ(client.fieldOrder, test.order);
    }
}

/// Each picture of the movie's video shown for the given number of quarter frames, in display
/// order, the first still at its time. Pictures that stand alone get those durations; pictures
/// decoded out of order keep their decode times and are moved in display time only.
void RetimePictures(TestMovie& movie, const std::vector<uint32_t>& quarters)
{
    TestTrack& track = movie.tracks.at(0);
    ASSERT_EQ(track.mediaType, "vide");
    ASSERT_EQ(track.samples.size(), quarters.size());
    const uint32_t frame = track.samples[0].duration;
    ASSERT_EQ(frame % 4, 0u) << "no time scale of quarter frames";
    std::vector<int64_t> decodeTimes;
    std::vector<size_t> order;
    int64_t time = 0;
    for (const TestSample& sample : track.samples) {
        order.push_back(decodeTimes.size());
        decodeTimes.push_back(time);
        time += sample.duration;
    }
    const auto shownAt = [&](size_t at) {
        return decodeTimes[at] + track.samples[at].compositionOffset;
    };
    std::ranges::stable_sort(order, {}, shownAt);
    const bool isReordered = std::ranges::any_of(
        track.samples, [](const TestSample& sample) { return sample.compositionOffset != 0; });
    int64_t shown = shownAt(order[0]);
    for (size_t place = 0; place < order.size(); ++place) {
        TestSample& sample = track.samples[order[place]];
        const uint32_t lasts = frame / 4 * quarters[place];
        if (isReordered) {
            sample.compositionOffset = int32_t(shown - decodeTimes[order[place]]);
        } else {
            sample.duration = lasts;
        }
        shown += lasts;
    }
    track.edits.clear();
}

// Both roads count a movie of unevenly timed pictures in frames of its rate, as the host asks for
// them: frame n is the picture shown n frame durations after the first, whatever the order, and a
// trim counts so too, also one that begins within a held picture. ffmpeg's fps filter gives the
// picture shown at each frame's time when it rounds the pictures' times up: a picture that begins
// between two frames' times is first shown at the later one (its default, to the nearest, would
// show one that begins a quarter frame late already at the earlier one).
TEST_F(ClientRoad, UnevenlyTimedPicturesCountAsFramesOfTheRateOnBothRoads)
{
    const std::string prores = "-c:v prores_ks";
    // A time scale of quarter frames.
    const std::string avc =
        "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p -video_track_timescale 120000";
    const struct
    {
        const char* name;
        std::string codec;
        std::string rate;
        std::vector<uint32_t> quarters; ///< how long each picture is shown
        int32_t frames;                 ///< counted by hand
        std::vector<std::pair<uint32_t, uint32_t>> trims;
        /// Trims that end two or more frames into a picture decoded out of order, whose copy
        /// ffmpeg ends a frame after that picture begins (4 of frames 0 to 4, 1 of 3 to 5):
        /// refused.
        std::vector<std::pair<uint32_t, uint32_t>> refused = {};
    } cases[] = {
        {"the first picture held",
         prores,
         "30",
         {20, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
         16,
         {{0, 5}, {3, 4}, {15, 1}}},
        // Held for longer than a trim copies a picture frame by frame.
        {"the first picture held for 60 frames",
         prores,
         "30",
         {240, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
         71,
         {{10, 50}, {0, 62}, {58, 5}}},
        {"a middle picture held",
         prores,
         "30",
         {4, 4, 4, 4, 4, 16, 4, 4, 4, 4, 4, 4},
         15,
         {{6, 2}, {4, 6}, {8, 7}}},
        // Pictures begin a quarter, a half and three quarters into frames: 12.75 frames are 13.
        {"varying durations",
         prores,
         "30",
         {4, 6, 3, 5, 4, 4, 2, 4, 7, 4, 4, 4},
         13,
         {{2, 3}, {0, 13}, {12, 1}}},
        {"H.264 with B frames and a held picture",
         avc,
         "30000/1001",
         {4, 4, 4, 12, 4, 4, 4, 4, 8, 4, 4, 4},
         15,
         {{0, 5}, {3, 3}, {4, 3}, {5, 1}, {9, 6}},
         {{0, 5}, {3, 3}}},
    };
    const std::vector<std::string> forced{"--set", "QT.EnableDirectProResDecode=0"};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Odd sizes where the codec allows them.
        const bool isNative = test.codec == prores;
        TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov",
                                              {.width = isNative ? 97 : 98,
                                               .height = isNative ? 65 : 66,
                                               .frames = 12,
                                               .rate = test.rate},
                                              test.codec));
        RetimePictures(movie, test.quarters);
        WriteMovie(mPath, movie);
        const std::string atRate = fmt::format("-vf fps={}:round=up", test.rate);
        const double frameSeconds = test.rate == "30" ? 1 / 30.0 : 1001 / 30000.0;
        const double shownFrames =
            std::accumulate(test.quarters.begin(), test.quarters.end(), 0.0) / 4;
        const std::vector<std::string> shown = FrameChecksums(mPath, atRate);
        ASSERT_EQ(shown.size(), size_t(test.frames));

        const Description client = Describe(mPath, isNative ? forced : std::vector<std::string>{});
        const nlohmann::json rate =
            test.rate == "30" ? nlohmann::json{30, 1} : nlohmann::json{30000, 1001};
        EXPECT_EQ(client.rate, rate);
        if (isNative) {
            EXPECT_EQ(Describe(mPath, {}).rate, client.rate);
            ASSERT_EQ(Movie(mPlugin, mPath).GetFrameCount(), test.frames);
            SetFlag("QT.EnableDirectProResDecode", "0");
        }
        const Movie served(mPlugin, mPath);
        ASSERT_EQ(served.GetFrameCount(), test.frames);

        // Each frame, in linear order and shuffled, asked for synchronously and ahead.
        std::vector<int32_t> order(size_t(test.frames));
        std::iota(order.begin(), order.end(), 0);
        std::vector<int32_t> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
        order.insert(order.end(), shuffled.begin(), shuffled.end());
        if (isNative) {
            // The client's pictures are ffmpeg's in BGRA, near enough to tell which picture
            // each one is among pictures that differ by far more.
            const std::string expected =
                ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false, "fps=30:round=up,");
            const size_t size = expected.size() / size_t(test.frames);
            const auto reference = [&](int32_t frame) {
                return std::string_view(expected).substr(size_t(frame) * size, size);
            };
            for (const int32_t frame : order) {
                const std::string picture = Read(served, frame);
                const double own = MeanDifference(picture, reference(frame));
                EXPECT_LT(own, 2.0) << frame;
                for (int32_t other = 0; other < test.frames; ++other) {
                    if (shown[size_t(other)] != shown[size_t(frame)]) {
                        EXPECT_GT(MeanDifference(picture, reference(other)), own + 1.0)
                            << frame << " looks like " << other;
                    }
                }
            }
        } else {
            const std::string expected = DecodeVideo(mPath, atRate + " -pix_fmt yuv420p");
            const size_t size = expected.size() / size_t(test.frames);
            for (const int32_t frame : order)
                EXPECT_TRUE(Read(served, frame) == expected.substr(size_t(frame) * size, size))
                    << frame;
        }

        // The client's trim shows what the native road's does: the frames of the range, as many
        // as were asked for on either road.
        for (const auto& [start, count] : test.trims) {
            SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
            const std::vector<std::string> range(shown.begin() + start,
                                                 shown.begin() + start + count);
            std::vector<std::filesystem::path> outputs{mFolder / "client.mov"};
            std::filesystem::remove(outputs[0]);
            if (std::find(test.refused.begin(), test.refused.end(), std::pair(start, count)) !=
                test.refused.end()) {
                try {
                    served.Trim(start, count, outputs[0]);
                    ADD_FAILURE() << "copied";
                } catch (const std::exception& refusal) {
                    EXPECT_NE(std::string_view(refusal.what()).find("cannot trim the movie: "),
                              std::string_view::npos)
                        << refusal.what();
                }
                EXPECT_FALSE(std::filesystem::exists(outputs[0]));
                continue;
            }
            served.Trim(start, count, outputs[0]);
            if (isNative) {
                outputs.push_back(mFolder / "native.mov");
                std::filesystem::remove(outputs[1]);
                SetFlag("QT.EnableDirectProResDecode", "1");
                Movie(mPlugin, mPath).Trim(start, count, outputs[1]);
            }
            for (const std::filesystem::path& output : outputs) {
                SCOPED_TRACE(output.filename().string());
                // ffmpeg ends the last picture with its packet, whose duration is that of its
                // decoding, and a picture decoded out of order may be shown for longer: here it
                // is shown until the track ends, which the edit says.
                EXPECT_EQ(FrameChecksums(
                              output, fmt::format("-vf tpad=stop_mode=clone:stop_duration=9,fps={}:"
                                                  "round=up -frames:v {}",
                                                  test.rate, count)),
                          range);
                // A range at the end ends with the last picture.
                EXPECT_NEAR(std::stod(ProbeStreams(output, "duration").at(0)),
                            (std::min<double>(start + count, shownFrames) - start) * frameSeconds,
                            1e-4);
                for (const char* nativeProRes : {"1", "0"}) {
                    SetFlag("QT.EnableDirectProResDecode", nativeProRes);
                    const Movie trimmed(mPlugin, output);
                    EXPECT_EQ(trimmed.GetFrameCount(), int32_t(count)) << nativeProRes;
                    // A single sample gives no rate natively: it is a still. (The movie client
                    // gives it the stream's own rate.)
                    if (count == 1 && isNative) {
                        if (nativeProRes == std::string_view("1")) {
                            EXPECT_EQ(Describe(output, {}).rate, nlohmann::json({0, 1}));
                        }
                        continue;
                    }
                    EXPECT_EQ(Describe(output,
                                       {"--set",
                                        std::string("QT.EnableDirectProResDecode=") + nativeProRes})
                                  .rate,
                              rate)
                        << nativeProRes;
                }
            }
            SetFlag("QT.EnableDirectProResDecode", "0");
        }
        vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
    }
}

// A short track, as ffmpeg writes it at a coarse time scale, or whose last sample lasts a unit or
// far longer than the track (as a writer that was cut, or knew no better, leaves it), has a frame
// for each picture on both roads, as many as ffprobe counts, each frame a picture of its own and,
// where ffmpeg decodes the road's layout, ffmpeg's picture n at frame n. Its rate is the one whose
// frames the pictures begin in, as ffprobe reads it where it lists it (of H.264 with B frames at
// 240 a second at 1000 it says 250/1, whose frames 3 and 4 begin before pictures 3 and 4).
TEST_F(ClientRoad, ShortTracksShowEachPictureOnceOnBothRoads)
{
    const std::string prores = "-c:v prores_ks";
    const std::string avc = "-c:v libx264 -pix_fmt yuv420p -bf ";
    const struct
    {
        const char* name;
        std::string codec;
        std::string rate;
        uint32_t timeScale;
        int pictures;
        uint32_t last; ///< the last sample's duration in units; 0 where ffmpeg's is kept
        nlohmann::json expected;
        bool isProbed; ///< whether ffprobe's r_frame_rate is that rate
    } cases[] = {
        {"240 at 1000", prores, "240", 1000, 5, 0, {240, 1}, true},
        {"240 at 1000, B frames", avc + "2", "240", 1000, 5, 0, {240, 1}, false},
        {"23.976 at 1000", prores, "24000/1001", 1000, 5, 0, {24000, 1001}, true},
        {"29.97 at 1000", prores, "30000/1001", 1000, 5, 0, {30, 1}, true},
        {"59.94 at 1000", avc + "0", "60000/1001", 1000, 5, 0, {60000, 1001}, true},
        {"59.94 at 1000, B frames", avc + "2", "60000/1001", 1000, 5, 0, {60000, 1001}, true},
        {"23.976 at 600", prores, "24000/1001", 600, 5, 0, {24, 1}, true},
        {"2 pictures, the last a unit", prores, "24", 600, 2, 1, {24, 1}, true},
        {"2 pictures, the last 10 s", prores, "24", 600, 2, 6000, {24, 1}, true},
        {"2 pictures, the last three frames", prores, "24", 600, 2, 75, {24, 1}, true},
        {"2 pictures at 1000, the last two frames", prores, "24", 1000, 2, 83, {500, 21}, true},
        {"3 pictures, the last 10 s", prores, "24", 600, 3, 6000, {24, 1}, true},
        {"5 pictures, the last 10 s", prores, "24000/1001", 24000, 5, 240000, {24000, 1001}, true},
        {"13 pictures, the last 10 s",
         prores,
         "30000/1001",
         90000,
         13,
         900000,
         {30000, 1001},
         true},
        {"13 pictures, the last a unit", prores, "30000/1001", 30000, 13, 1, {30000, 1001}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const bool isNative = test.codec == prores;
        MakeMovie(mFolder / "made.mov", {.frames = test.pictures, .rate = test.rate},
                  test.codec + fmt::format(" -video_track_timescale {}", test.timeScale));
        TestMovie movie = LoadMovie(mFolder / "made.mov");
        if (test.last != 0) {
            movie.tracks.at(0).samples.back().duration = test.last;
        }
        WriteMovie(mPath, movie);
        ASSERT_EQ(ProbeStreams(mPath, "nb_frames").at(0), std::to_string(test.pictures));
        if (test.isProbed) {
            EXPECT_EQ(ProbeStreams(mPath, "r_frame_rate").at(0),
                      fmt::format("{}/{}", int(test.expected[0]), int(test.expected[1])));
        }
        const std::string decoded =
            isNative ? std::string() : DecodeVideo(mPath, "-pix_fmt yuv420p");
        for (const char* nativeProRes : isNative ? std::vector{"1", "0"} : std::vector{"0"}) {
            SCOPED_TRACE(nativeProRes);
            SetFlag("QT.EnableDirectProResDecode", nativeProRes);
            EXPECT_EQ(Describe(mPath, {"--set",
                                       std::string("QT.EnableDirectProResDecode=") + nativeProRes})
                          .rate,
                      test.expected);
            const Movie opened(mPlugin, mPath);
            ASSERT_EQ(opened.GetFrameCount(), test.pictures);
            std::vector<std::string> frames;
            for (int32_t frame = 0; frame < test.pictures; ++frame)
                frames.push_back(Read(opened, frame));
            for (size_t frame = 0; frame < frames.size(); ++frame) {
                EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[frame]), 1) << frame;
                if (!decoded.empty()) {
                    const size_t size = decoded.size() / size_t(test.pictures);
                    EXPECT_TRUE(frames[frame] == decoded.substr(frame * size, size)) << frame;
                }
            }
            // A trim of the whole movie, or of its last frame, holds those pictures, once each.
            if (isNative) {
                const std::vector<std::string> pictures = FrameChecksums(mPath);
                for (const auto& [start, count] :
                     {std::pair{0, test.pictures}, std::pair{test.pictures - 1, 1}}) {
                    SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
                    const std::filesystem::path output = mFolder / "trimmed.mov";
                    std::filesystem::remove(output);
                    opened.Trim(uint32_t(start), uint32_t(count), output);
                    EXPECT_EQ(FrameChecksums(output),
                              std::vector<std::string>(pictures.begin() + start,
                                                       pictures.begin() + start + count));
                    EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), count);
                }
            }
        }
        vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
    }
}

TEST_F(ClientRoad, ADVStreamIsDescribedAsTheMovieOfItsFrames)
{
    // Each kind of DV frame as a raw stream, which only the client reads, and copied into a movie
    // by ffmpeg, whose code for it the native road reads.
    struct Case
    {
        const char* size;
        const char* rate;
        const char* pixels;
    };
    const Case cases[] = {
        {"720x480", "30000/1001", "yuv411p"}, {"720x576", "25", "yuv420p"},
        {"720x576", "25", "yuv411p"},         {"720x480", "30000/1001", "yuv422p"},
        {"720x576", "25", "yuv422p"},         {"1280x1080", "30000/1001", "yuv422p"},
        {"1440x1080", "25", "yuv422p"},       {"960x720", "60000/1001", "yuv422p"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.size) + " " + test.pixels);
        const std::filesystem::path stream = mFolder / "frames.dv";
        const std::filesystem::path movie = mFolder / "frames.mov";
        Ffmpeg(
            {"-f", "lavfi", "-i", std::string("testsrc=size=") + test.size + ":rate=" + test.rate},
            std::string("-frames:v 2 -c:v dvvideo -pix_fmt ") + test.pixels + " -f dv",
            {stream.string()});
        Ffmpeg({"-i", stream.string()}, "-c copy", {movie.string()});
        const std::string code = ProbeStreams(movie, "codec_tag_string").at(0);
        const auto info = nlohmann::json::parse(
            ToolOutput({(BinFolder() / "solvane").string(), "info", stream.string()}));
        EXPECT_EQ(info.at("video").at("codec"), code);
        const Description native = Describe(movie, {});
        const Description client = Describe(stream, {});
        EXPECT_EQ(std::tuple(client.rate, client.aspect, client.fieldOrder),
                  std::tuple(native.rate, native.aspect, native.fieldOrder));
        if (std::string_view(test.size).ends_with("1080") ||
            std::string_view(test.size).ends_with("720")) {
            // DVCPRO HD's pixels are those that ffmpeg states for them.
            const std::string ratio = ProbeStreams(movie, "sample_aspect_ratio").at(0);
            EXPECT_EQ(fmt::format("{}:{}", int(client.aspect[0]), int(client.aspect[1])), ratio);
        }
    }
}

TEST_F(ClientRoad, TheTimecodeTrackAndItsTapeAreToldAsTheNativeRoadTellsThem)
{
    // 25 frames a second, to which the timecode track gives a time scale of its own.
    MakeMovie(mPath, {.width = 97, .height = 65, .frames = 6},
              "-c:v prores_ks -timecode 10:00:00:12 -metadata:s:v reel_name=TAPE7");
    const TimeInfoRecord native = Movie(mPlugin, mPath).GetTimeInfo();
    SetFlag("QT.EnableDirectProResDecode", "0");
    const Movie movie(mPlugin, mPath);
    ASSERT_EQ(movie.GetPixelFormats().front(), SvPixelFormat::BGRA_4444_8u);
    const TimeInfoRecord client = movie.GetTimeInfo();
    EXPECT_STREQ(client.trackTimecode, "10:00:00:12");
    EXPECT_STREQ(client.trackReelName, "TAPE7");
    const auto fields = [](const TimeInfoRecord& record) {
        return std::tuple(std::string(record.sourceTimecode), record.sourceTimeScale,
                          record.sourceFrameDuration, std::string(record.trackTimecode),
                          record.trackTimeScale, record.trackFrameDuration,
                          std::string(record.reelName), std::string(record.trackReelName));
    };
    EXPECT_EQ(fields(client), fields(native));
}

TEST_F(ClientRoad, OnlyTheClientsSoundIsReadInSequence)
{
    // PCM beside H.264: the sound is native, and has no sequential path.
    MakeLongGopMovie();
    const Movie movie(mPlugin, mPath);
    std::vector<float> samples(64);
    float* buffers[] = {samples.data()};
    AudioRecord record{0, 64, buffers};
    EXPECT_EQ(int32_t(movie.Send(Selector::GetSequentialAudio, record)), 3);
    EXPECT_EQ(int32_t(movie.Send(Selector::ImportAudio, record)), 0);
    const std::vector<float> expected = DecodeSound(mPath);
    for (size_t at = 0; at < samples.size(); ++at)
        EXPECT_NEAR(samples[at], expected[at], 1e-6) << at;
}

TEST_F(ClientRoad, ThePosterTimeOfTheMovieHeaderIsItsPosterFrameOnBothRoads)
{
    // A creation time beside it, which is no frame.
    MakeMovie(mPath, {.width = 64, .height = 48, .frames = 20},
              "-c:v prores_ks -metadata creation_time=2020-01-01T00:00:00Z");
    // The header's body: version and flags, two times, the time scale at 12, the poster at 80.
    std::string bytes = ReadFile(mPath);
    const size_t body = bytes.find("mvhd") + 4;
    ASSERT_EQ(bytes[body], 0);
    const auto read32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    ASSERT_NE(read32(body + 4), 0u);
    const uint32_t poster = read32(body + 12) * 2 / 5; // 0.4 s: frame 10 at 25 frames a second
    for (int at = 0; at < 4; ++at)
        bytes[body + 80 + size_t(at)] = char(poster >> (24 - 8 * at));
    WriteFile(mPath, bytes);
    for (const char* direct : {"1", "0"}) {
        SCOPED_TRACE(direct);
        SetFlag("QT.EnableDirectProResDecode", direct);
        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetPixelFormats().front() == SvPixelFormat::BGRA_4444_8u, *direct == '0');
        EXPECT_EQ(movie.GetInfo().posterFrame, 10);
    }
}

/// The extensions that ffmpeg gives for one of its demuxers.
std::vector<std::string> DemuxerExtensions(const std::string& demuxer)
{
    const std::string help = ToolOutput({"ffmpeg", "-hide_banner", "-h", "demuxer=" + demuxer});
    const std::string_view label = "Common extensions: ";
    const size_t start = help.find(label) + label.size();
    std::vector<std::string> extensions;
    std::istringstream list(help.substr(start, help.find('.', start) - start));
    for (std::string extension; std::getline(list, extension, ',');)
        extensions.push_back(extension);
    return extensions;
}

TEST_F(ClientRoad, TheServersFileTypesAndCodecsAreOffered)
{
    const std::vector<Solvane::FileFormat> formats = mPlugin.GetFileFormats();
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[1].fileType, MakeFourCC("PICT"));
    EXPECT_EQ(formats[3].fileType, MakeFourCC("AIFF"));
    for (const char* demuxer : {"mov", "dv"})
        for (const std::string& extension : DemuxerExtensions(demuxer))
            EXPECT_THAT(formats[0].extensions, testing::Contains(extension)) << demuxer;

    const std::vector<Solvane::CodecName> codecs = mPlugin.GetCodecNames();
    const auto named = [&](const char(&code)[5]) {
        std::vector<std::string> names;
        for (const Solvane::CodecName& codec : codecs)
            if (codec.codec == MakeFourCC(code))
                names.push_back(codec.name);
        return names;
    };
    EXPECT_THAT(named("avc1"), testing::ElementsAre("H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"));
    EXPECT_THAT(named("rle "), testing::ElementsAre("QuickTime Animation (RLE) video"));
    // Uncompressed 4:2:2 keeps the importer's names, whoever lists it.
    EXPECT_THAT(named("v210"), testing::ElementsAre("Uncompressed YUV 10 bit 4:2:2"));
    EXPECT_THAT(named("2vuy"), testing::ElementsAre("Uncompressed YUV 8 bit 4:2:2"));

    // A file qualifies for the file-type query unless MPEG-4 names it, in any case; without the
    // client none does.
    const std::tuple<const char*, bool, int32_t> files[] = {
        {"clip.mov", true, 0}, {"CLIP.MP4", true, 20},  {"clip.3gp", true, 20},
        {"clip.m4v", true, 0}, {"clip.mov", false, 20},
    };
    for (const auto& [name, hasClient, result] : files) {
        SetFlag(LobrinClient::kDisabledFlag, hasClient ? "false" : "true");
        TestMovie source{.tracks = {TinyTrack()}};
        const Movie movie(mPlugin, WriteMovie(mFolder / name, source));
        InstanceRecord record{};
        EXPECT_EQ(int32_t(movie.SendAsFirst(Selector::QueryFileTypeSupport, record)), result)
            << name << hasClient;
    }
}

TEST_F(ClientRoad, APictStillIsFfmpegsPictureAtEveryTime)
{
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        const std::filesystem::path path = mFolder / "still.pct";
        WriteFile(path, MakePict(97, 65, withAlpha));
        const std::string expected = DecodeVideo(path, "-pix_fmt bgra");
        ASSERT_EQ(expected.size(), 97u * 65 * 4);
        const Movie movie(mPlugin, path);
        EXPECT_EQ(movie.GetInfo().codec, MakeFourCC("qdrw"));
        EXPECT_TRUE(movie.GetInfo().isStill);
        EXPECT_EQ(std::pair(movie.GetInfo().supportsAsyncReads, +movie.GetInfo().hasDataRate),
                  std::pair(0, 1));
        // A still tells the kind of no alpha.
        EXPECT_EQ(movie.GetInfo().hasPulldown, 0);
        const FrameFormat format = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
        // A still shows its one picture whatever time is asked for.
        EXPECT_TRUE(ReadNow(movie, 0, format) == expected);
        EXPECT_TRUE(ReadNow(movie, 7, format) == expected);
        // It has no channels: a read of sound delivers nothing and says so.
        EXPECT_FALSE(movie.GetInfo().hasAudio);
        std::vector<float> samples(64, 0.5f);
        float* buffers[] = {samples.data()};
        AudioRecord record{0, 64, buffers};
        EXPECT_EQ(int32_t(movie.Send(Selector::GetSequentialAudio, record)), 36);
        EXPECT_EQ(samples, std::vector<float>(64, 0.5f));
    }
}

// A still that another takes the place of while it is read, by a new name or over its bytes, and
// whose server dies: each read is ffmpeg's picture of the first file, or fails as the file changed;
// never the other's, of the same size or of another.
TEST_F(ClientRoad, APictStillReplacedWhileItIsReadIsReadOnAsItWasOrFails)
{
    const std::filesystem::path path = mFolder / "playing.pct";
    const std::filesystem::path first = mFolder / "first.pct";
    const std::filesystem::path other = mFolder / "other.pct";
    for (const bool withAlpha : {false, true}) {
        WriteFile(first, MakePict(97, 65, withAlpha));
        for (const std::string& stranger :
             {MakePict(97, 65, withAlpha, 101), MakePict(131, 41, !withAlpha)}) {
            SCOPED_TRACE(testing::Message()
                         << "alpha " << withAlpha << ", other of " << stranger.size() << " bytes");
            WriteFile(other, stranger);
            PlayWhileReplaced({.movie = path,
                               .file = path,
                               .first = first,
                               .other = other,
                               .frames = 8,
                               .isStill = true,
                               .layout = SvPixelFormat::BGRA_4444_8u,
                               .decodedAs = "-pix_fmt bgra"});
        }
    }
}

TEST_F(ClientRoad, AiffSoundIsFfmpegsAndEndsWithAnIncompleteRead)
{
    // The host is told how the file stores its samples, which arrive as floats whatever it is.
    struct Case
    {
        const char* name;
        const char* codec;
        AudioSampleType type;
    };
    const Case cases[] = {
        {"movie.aif", "pcm_s16be", AudioSampleType::Int16BigEndian},
        {"movie.aifc", "pcm_s24be", AudioSampleType::Int24BigEndian},
        {"float.aifc", "pcm_f32be", AudioSampleType::Float32},
    };
    for (const auto& [name, codec, type] : cases) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = MakeSoundMovie(
            mFolder / name, 2, 44100, 0.5, "-c:a " + std::string(codec) + " -f aiff");
        ASSERT_EQ(ProbeStreams(path, "codec_name").at(0), codec);
        const std::vector<float> expected = DecodeSound(path);
        Movie movie(mPlugin, path);
        ASSERT_FALSE(movie.GetInfo().hasVideo);
        EXPECT_EQ(movie.GetInfo().audioSampleType, type);
        ASSERT_EQ(movie.GetInfo().audioDuration, int64_t(expected.size() / 2));
        Solvane::AudioStream sound(movie);
        const uint32_t half = uint32_t(expected.size() / 4);
        auto block = sound.Read(0, half);
        // After a quiet spell the sound reads on where it stopped.
        movie.Quiet();
        movie.Reopen();
        const auto rest = sound.Read(half, uint32_t(expected.size() / 2) - half);
        ASSERT_EQ(block.size(), 2u);
        for (size_t channel = 0; channel < 2; ++channel)
            block[channel].insert(block[channel].end(), rest[channel].begin(), rest[channel].end());
        for (size_t at = 0; at < expected.size(); at += 97)
            ASSERT_EQ(block[at % 2][at / 2], expected[at]) << at;
        // Beyond the end what exists is delivered, and the answer says that it was not all.
        EXPECT_EQ(ResultOfCall([&] { sound.Read(expected.size() / 2 - 10, 20); }), 36);
    }
}

// Fragments of pictures with B frames beside AAC: the muxer writes no edit, shows the first
// picture after the pictures' reorder delay, and makes the first AAC packet, the encoder's priming,
// last until then. Frame 0 goes with the sound that the movie places at that picture's time, at
// any rate and time scale, in every kind of fragments. Reference: ffmpeg's decoding at the movie's
// times from the first picture's time by ffprobe.
TEST_F(ClientRoad, FragmentsSoundGoesWithTheirFirstPicture)
{
    const struct
    {
        const char* rate;
        int timeScale;
        const char* video;
        const char* fragments;
        const char* extension;
        int soundRate;
    } cases[] = {
        {"24000/1001", 24000, "libx264 -bf 3 -x264-params b-pyramid=normal:keyint=24:open-gop=1",
         "+frag_keyframe+empty_moov", "mov", 48000},
        {"30000/1001", 600, "libx264 -bf 3", "+frag_keyframe+empty_moov", "mov", 48000},
        {"30000/1001", 30000, "libx264 -bf 2", "+dash", "mp4", 44100},
        {"25", 90000, "libx264 -bf 3", "+frag_keyframe+empty_moov+default_base_moof", "mp4", 48000},
        {"25", 90000, "libx265 -x265-params bframes=3:log-level=error -tag:v hvc1",
         "+frag_keyframe+empty_moov", "mov", 48000},
        {"60000/1001", 90000, "libx264 -bf 3", "+empty_moov+separate_moof -frag_duration 500000",
         "mp4", 32000},
    };
    for (const auto& test : cases) {
        const std::filesystem::path path =
            mFolder / fmt::format("fragments-{}.{}", &test - cases, test.extension);
        SCOPED_TRACE(path.filename());
        MakeMovie(path, {.width = 66, .height = 38, .frames = 60, .rate = test.rate},
                  SoundInput(2, test.soundRate, 3) +
                      fmt::format("-frames:v 60 -pix_fmt yuv420p -c:v {} -c:a aac -aac_pns 0 "
                                  "-video_track_timescale {} -movflags {}",
                                  test.video, test.timeScale, test.fragments));
        // The pictures are shown late and the priming lasts until the first of them.
        const std::vector<Packet> sound = ProbePackets(path, "a:0");
        ASSERT_GT(FindFirstPictureInSamples(path), 1024);
        ASSERT_EQ(sound.at(1).pts, FindFirstPictureInSamples(path)) << "the muxer's priming";
        const std::vector<float> expected = DecodeSoundBesidePictures(path);
        const Movie movie(mPlugin, path);
        const int64_t duration = movie.GetInfo().audioDuration;
        ASSERT_EQ(size_t(duration) * 2, expected.size());
        const auto block = Solvane::AudioStream(movie).Read(0, uint32_t(duration));
        size_t at = 0;
        while (at < expected.size() && block[at % 2][at / 2] == expected[at])
            ++at;
        EXPECT_EQ(at, expected.size()) << "the first sample that differs";
    }
}

// ProRes in fragments, one picture to each, as `frag_keyframe` writes it: the fragments' own
// headers tell how long each picture lasts, though the demuxer gives every one the duration of the
// first (lengthened by the sound's priming, or held for a frame). The last picture lasts one frame,
// and the movie has the frames of the same movie written whole, each with its own picture: a first
// picture both held and lengthened by the priming covers the frames of its hold.
// Reference: ffmpeg's fps filter over the whole movie, ffprobe's count of its pictures.
TEST_F(ClientRoad, FragmentsLastPictureLastsAsItsFragmentSays)
{
    const struct
    {
        const char* rate;
        int timeScale; ///< 0 for the muxer's own
        bool hasSound;
        bool isFirstHeld;
    } cases[] = {
        {"30000/1001", 0, true, false},
        {"30000/1001", 600, false, true},
        {"24000/1001", 1000, true, false},
        {"25", 0, false, true},
        {"60000/1001", 90000, true, false},
        {"60000/1001", 600, false, true},
        {"50", 600, true, false},
        {"30000/1001", 0, true, true},
        {"24000/1001", 1000, true, true},
        {"60000/1001", 90000, true, true},
        {"25", 600, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.rate << " at " << test.timeScale << (test.hasSound ? ", AAC" : "")
                     << (test.isFirstHeld ? ", first held" : ""));
        const std::string options = fmt::format(
            "{}-frames:v 60 -c:v prores_ks {}{}{}", test.hasSound ? SoundInput(2, 48000, 3) : "",
            test.hasSound ? "-c:a aac -aac_pns 0 " : "",
            test.isFirstHeld ? "-vf setpts=N+gt(N\\,0) -fps_mode passthrough " : "",
            test.timeScale ? fmt::format("-video_track_timescale {}", test.timeScale) : "");
        const Clip clip = {.width = 66, .height = 38, .frames = 60, .rate = test.rate};
        const std::filesystem::path whole = MakeMovie(mFolder / "whole.mov", clip, options);
        MakeMovie(mPath, clip, options + " -movflags frag_keyframe");
        const std::string atRate = fmt::format("fps={}", test.rate);
        const size_t frames = FrameChecksums(whole, "-vf " + atRate).size();
        ASSERT_EQ(std::stoi(ProbeStreams(whole, "nb_frames").at(0)), 60);
        ASSERT_EQ(frames, test.isFirstHeld ? 61u : 60u);
        const Movie movie(mPlugin, mPath);
        ASSERT_EQ(movie.GetFrameCount(), int32_t(frames));
        const std::string expected =
            ReferenceFrames(whole, kPWFormat_BGRA_8u, 0, false, atRate + ",");
        const size_t size = expected.size() / frames;
        for (const int32_t frame : {1, int32_t(frames) - 2, int32_t(frames) - 1}) {
            const std::string picture = Read(movie, frame);
            EXPECT_LT(
                MeanDifference(picture, std::string_view(expected).substr(frame * size, size)), 2.0)
                << frame;
        }
    }
}

// The client's sound keeps the times of its packets: silence before a sound that an empty edit
// starts late, and in a gap that the tables leave, so that the sound after it stays in time with
// the pictures, as ffmpeg's decoding puts it at its times with its gaps filled, from the first
// picture on (ffmpeg's fragments make the first AAC packet, the encoder's priming, last until the
// first picture, which their B frames' reorder delay shows late). The description counts that time,
// and a read of all of it succeeds. A fragmented movie's track duration may be the start of the
// last fragment that its index lists: the sound lasts until its last packet ends, and the pictures
// are counted whole.
TEST_F(ClientRoad, TheClientsSoundKeepsItsTimeAfterAnEmptyEditOrAGap)
{
    // The whole sound of two channels, read at once, is ffmpeg's to the bit.
    const auto expectWhole = [](const Movie& movie, const std::vector<float>& expected) {
        const int64_t duration = movie.GetInfo().audioDuration;
        const auto block = Solvane::AudioStream(movie).Read(0, uint32_t(duration));
        ASSERT_EQ(block.size(), 2u);
        ASSERT_EQ(block[0].size(), size_t(duration));
        ASSERT_EQ(expected.size(), size_t(duration) * 2);
        for (size_t at = 0; at < expected.size(); ++at)
            ASSERT_EQ(block[at % 2][at / 2], expected[at]) << at;
    };
    const std::filesystem::path late =
        MakeSoundMovie(mFolder / "late.mov", 2, 48000, 1, "-c:a alac");
    TestMovie edited = LoadMovie(late);
    edited.timeScale = 1000;
    edited.tracks.at(0).edits = {{300, -1}, {1000, 0}};
    WriteMovie(late, edited);
    const std::filesystem::path fragments = MakeSoundMovie(
        mFolder / "fragments.mp4", 2, 48000, 1, "-c:a aac -movflags +frag_keyframe+empty_moov");
    // And a second's gap that the tables leave later on, beside pictures.
    const std::filesystem::path pictures =
        MakeMovie(mFolder / "pictures.mov", {.frames = 60, .rate = "30000/1001"},
                  SoundInput(2, 48000, 2) + "-c:v libx264 -bf 2 -c:a aac -aac_pns 0");
    const std::filesystem::path gap = mFolder / "gap.mp4";
    Ffmpeg({"-i", pictures.string()}, "-c copy -movflags +frag_keyframe+empty_moov",
           {"-bsf:a", "setts=ts=if(gte(N\\,40)\\,TS+48000\\,TS)", gap.string()});
    std::vector<std::filesystem::path> paths = {late, fragments, gap};
    for (const std::string flags : {"+dash", "+frag_keyframe+empty_moov"}) {
        for (const std::string codec : {"aac", "pcm_s16le"}) {
            paths.push_back(MakeMovie(
                mFolder /
                    fmt::format("{}-{}.{}", paths.size(), codec, codec == "aac" ? "mp4" : "mov"),
                {.width = 66, .height = 38, .frames = 100, .rate = "30000/1001"},
                SoundInput(2, 48000, 3.5) +
                    fmt::format("-c:v libx264 -bf 3 -g 24 -pix_fmt yuv420p -c:a {} -movflags {}",
                                codec, flags)));
        }
    }
    // Fragments whose packets do not tell how long they last (ALAC in '+dash'), beside pictures
    // of the native road, whose index puts the track's end at the start of the last packet: the
    // sound lasts until that packet's samples end.
    for (const int rate : {22050, 44100}) {
        paths.push_back(
            MakeMovie(mFolder / fmt::format("{}-alac-{}.mov", paths.size(), rate),
                      {.width = 66, .height = 38, .frames = 100, .rate = "30000/1001"},
                      SoundInput(2, rate, 3.7) + "-c:v prores_ks -c:a alac -movflags +dash"));
    }
    // MPEG audio in fragments, whose last packet the muxer may place 45 samples before the one
    // ahead of it ends: its samples keep their time, those that overlap dropped, as ffmpeg aligns
    // them.
    for (const int rate : {22050, 44100}) {
        const std::filesystem::path plain = MakeMovie(
            mFolder / fmt::format("plain-mp3-{}.mov", rate),
            {.width = 66, .height = 38, .frames = 69, .rate = "30000/1001"},
            SoundInput(2, rate, 2.3) + "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a libmp3lame");
        const size_t last = ProbePackets(plain, "a:0").size() - 1;
        paths.push_back(mFolder / fmt::format("{}-mp3-{}.mp4", paths.size(), rate));
        Ffmpeg({"-i", plain.string()}, "-c copy -movflags +frag_keyframe+empty_moov",
               {"-bsf:a", fmt::format("setts=ts=if(gte(N\\,{})\\,TS-45\\,TS)", last),
                paths.back().string()});
        const std::vector<Packet> packets = ProbePackets(paths.back(), "a:0");
        ASSERT_EQ(packets.size(), last + 1);
        const int64_t frameSamples = rate < 32000 ? 576 : 1152;
        ASSERT_LE(packets[last].pts, packets[last - 1].pts + frameSamples - 45);
    }
    // Pictures and sound that start after one empty edit together: the sound begins with the first
    // picture, and one that starts later than the pictures keeps the silence between.
    for (const std::string offset : {"", "-itsoffset 0.3 "}) {
        paths.push_back(MakeMovie(mFolder / fmt::format("together-{}.mov", paths.size()),
                                  {.width = 66, .height = 38, .frames = 60, .rate = "30000/1001"},
                                  offset + SoundInput(2, 44100, 2) +
                                      "-c:v libx264 -bf 2 -c:a alac -output_ts_offset 1.5"));
    }
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.filename());
        const std::vector<float> expected = DecodeSoundBesidePictures(path);
        const Movie movie(mPlugin, path);
        const int64_t duration = movie.GetInfo().audioDuration;
        ASSERT_GT(duration, 44100);
        ASSERT_EQ(size_t(duration) * 2, expected.size());
        if (movie.GetInfo().hasVideo) {
            EXPECT_EQ(std::to_string(movie.GetFrameCount()) + "\n",
                      ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                  "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                  path.string()}));
        }
        expectWhole(movie, expected);
        if (path != gap)
            continue;
        // A read that begins within the gap or after it gives linear play's samples.
        for (const int64_t start : {int64_t{40 * 1024 + 9000}, duration - 30000}) {
            const auto part = Solvane::AudioStream(movie).Read(start, 4000);
            for (size_t at = 0; at < 8000; ++at)
                ASSERT_EQ(part[at % 2][at / 2], expected[size_t(start) * 2 + at]) << start + at;
        }
    }
    // A last packet that its tables make last longer than its samples ends in silence, to the
    // sound's length by ffprobe, both where the movie has pictures (that outlast it) and where it
    // has none.
    for (const std::string pictures : {"", "-f lavfi -i testsrc2=s=66x38:r=25:d=3 -c:v libx264 "}) {
        const std::filesystem::path made =
            MakeSoundMovie(mFolder / "made.mov", 2, 48000, 2, pictures + "-c:a alac");
        const std::filesystem::path longer = mFolder / "longer.mov";
        const size_t last = ProbePackets(made, "a:0").size() - 1;
        Ffmpeg({"-i", made.string()}, "-c copy",
               {"-bsf:a",
                fmt::format("setts=duration=if(eq(N\\,{})\\,DURATION+30000\\,DURATION)", last),
                longer.string()});
        SCOPED_TRACE(pictures);
        std::vector<float> expected = DecodeSound(longer);
        const Movie movie(mPlugin, longer);
        const int64_t duration = movie.GetInfo().audioDuration;
        const std::vector<std::string> codecs = ProbeStreams(longer, "codec_name");
        const auto sound = size_t(std::ranges::find(codecs, "alac") - codecs.begin());
        ASSERT_EQ(std::to_string(duration), ProbeStreams(longer, "duration_ts").at(sound));
        ASSERT_LT(expected.size() + 2 * 29000, size_t(duration) * 2);
        expected.resize(size_t(duration) * 2);
        expectWhole(movie, expected);
    }
    // Fragments whose packets' durations outlast their samples, beside pictures of either road
    // that outlast both: ffmpeg's decoding at their times, then silence to the sound's length by
    // ffprobe (from the first picture on), never a read that fails.
    const struct
    {
        const char* video;
        const char* audio;
        const char* file;
    } outlasting[] = {{"libx264 -bf 2", "aac -aac_pns 0", "outlasting.mp4"},
                      {"prores_ks", "aac -aac_pns 0", "outlasting.mov"},
                      {"prores_ks", "pcm_s16le", "outlasting.mov"},
                      {"libx264", "pcm_s24le", "outlasting.mov"}};
    for (const auto& [video, audio, file] : outlasting) {
        SCOPED_TRACE(fmt::format("{} and {} in fragments", video, audio));
        const std::filesystem::path made = mFolder / (std::string("made.") + (file + 11));
        std::filesystem::remove(made);
        MakeMovie(made, {.width = 66, .height = 38, .frames = 150, .rate = "30000/1001"},
                  SoundInput(2, 48000, 1.7) + fmt::format("-c:v {} -c:a {}", video, audio));
        const std::filesystem::path path = mFolder / file;
        std::filesystem::remove(path);
        Ffmpeg({"-i", made.string()}, "-c copy -movflags +frag_keyframe+empty_moov",
               {"-bsf:a", "setts=duration=DURATION+600", path.string()});
        std::vector<float> expected = DecodeSoundBesidePictures(path);
        const Movie movie(mPlugin, path);
        const int64_t duration = movie.GetInfo().audioDuration;
        EXPECT_EQ(duration,
                  stoll(ProbeStreams(path, "duration_ts").at(1)) - FindFirstPictureInSamples(path));
        ASSERT_LT(expected.size(), size_t(duration) * 2);
        expected.resize(size_t(duration) * 2);
        expectWhole(movie, expected);
    }
    // A second sound track that starts later than the first is read to its end, after the silence
    // before it; each track is as long as its own sound, beside pictures that outlast both.
    const std::filesystem::path two = MakeMovie(
        mFolder / "two.mov", {.width = 66, .height = 38, .frames = 75, .rate = "30000/1001"},
        SoundInput(2, 44100, 2) + "-itsoffset 0.3 " + SoundInput(2, 44100, 2) +
            "-map 0 -map 1 -map 2 -c:v libx264 -bf 2 -c:a alac -disposition:a default "
            "-output_ts_offset 1");
    for (const int stream : {0, 1}) {
        SCOPED_TRACE(stream);
        const std::string bytes = ToolOutput(
            {"ffmpeg", "-v", "error", "-i", two.string(), "-map", fmt::format("0:a:{}", stream),
             "-af", "aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0", "-f", "f32le",
             "-"});
        std::vector<float> expected(bytes.size() / sizeof(float));
        std::memcpy(expected.data(), bytes.data(), expected.size() * sizeof(float));
        const Movie movie(mPlugin, two, stream);
        const int64_t duration = movie.GetInfo().audioDuration;
        ASSERT_EQ(duration, 2 * 44100 + (stream == 1 ? 13230 : 0));
        ASSERT_LE(expected.size(), size_t(duration) * 2);
        expected.resize(size_t(duration) * 2);
        expectWhole(movie, expected);
    }
}

// The client's sound is read in order: a jump ahead reads on through what lies between, and one
// back begins again at the start, so that every read gives linear play's samples, to the bit, as
// ffmpeg decodes the track from its start. IMA ADPCM carries its predictor from block to block,
// and AAC overlaps each packet with the one before, so neither may start its decoder afresh.
TEST_F(ClientRoad, TheClientsSoundAfterAJumpIsFfmpegsToTheBit)
{
    const Clip pictures{.width = 66, .height = 38, .frames = 60, .rate = "30000/1001"};
    const std::string fragments = " -movflags +frag_keyframe+empty_moov";
    const std::filesystem::path paths[] = {
        MakeSoundMovie(mFolder / "ima.mov", 2, 44100, 2, "-c:a adpcm_ima_qt"),
        MakeMovie(mFolder / "ima-pictures.mov", pictures,
                  SoundInput(2, 48000, 2) + "-c:v libx264 -bf 2 -c:a adpcm_ima_qt"),
        MakeSoundMovie(mFolder / "aac.mp4", 2, 48000, 2, "-c:a aac" + fragments),
        MakeMovie(mFolder / "aac-pictures.mp4", pictures,
                  SoundInput(2, 48000, 2) + "-c:v libx264 -bf 2 -c:a aac" + fragments),
    };
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.filename());
        const std::vector<float> expected = DecodeSoundBesidePictures(path);
        const Movie movie(mPlugin, path);
        ASSERT_EQ(movie.GetInfo().audioAccess, AudioAccess::SeparateSequential);
        const auto duration = uint32_t(movie.GetInfo().audioDuration);
        ASSERT_EQ(size_t{duration} * 2, expected.size());
        Solvane::AudioStream sound(movie);
        // On, ahead, back, back to the start, and to the end.
        for (const auto& [start, count] : {std::pair<uint32_t, uint32_t>{0, 4000},
                                           {4000, 1500},
                                           {70001, 4000},
                                           {5000, 4000},
                                           {1, 3000},
                                           {duration - 3000, 3000}}) {
            SCOPED_TRACE(start);
            const auto block = sound.Read(start, count);
            ASSERT_EQ(block.size(), 2u);
            for (size_t at = 0; at < size_t{count} * 2; ++at)
                ASSERT_EQ(block[at % 2][at / 2], expected[size_t{start} * 2 + at]) << at;
        }
    }
}

// Each enabled sound track is a stream of its own, whatever its codec, rate, channels and start:
// as long as its own sound, and sample for sample ffmpeg's decoding of that track from the time
// that the movie gives it. Sound in fragments is the movie client's, the rest the native road's,
// beside pictures of either road; a trim keeps every stream's sound over its range.
TEST_F(ClientRoad, EachSoundTrackIsAStreamWithItsOwnRateChannelsAndLength)
{
    struct Track
    {
        const char* codec;
        int rate;
        int channels;
        const char* offset = "";
    };
    const struct
    {
        const char* video;
        std::vector<Track> tracks;
        const char* flags = "";
    } cases[] = {
        {"prores_ks", {{"aac", 48000, 2}, {"alac", 44100, 1}}},
        {"prores_ks", {{"pcm_s24le", 48000, 2}, {"alac", 44100, 1, "0.8"}}},
        {"libx264 -bf 2", {{"alac", 48000, 2}, {"aac", 44100, 1}, {"pcm_s16be", 32000, 2}}},
        {"prores_ks", {{"pcm_s16le", 48000, 2}, {"adpcm_ima_qt", 44100, 1}}},
        {"libx264", {{"mp3", 44100, 2}, {"alac", 48000, 2, "0.3"}}},
        {"libx264 -bf 2",
         {{"aac", 48000, 2}, {"alac", 44100, 1, "0.5"}},
         "frag_keyframe+empty_moov"},
        {"prores_ks", {{"pcm_s24le", 44100, 1}, {"aac", 48000, 2}}, "frag_keyframe+empty_moov"},
    };
    const std::filesystem::path path = mFolder / "tracks.mov";
    const std::filesystem::path copy = mFolder / "copy.mov";
    for (const auto& [video, tracks, flags] : cases) {
        std::string inputs;
        std::string options = fmt::format("-map 0 -c:v {} -disposition:a default", video);
        for (size_t at = 0; at < tracks.size(); ++at) {
            const Track& track = tracks[at];
            inputs += (*track.offset ? fmt::format("-itsoffset {} ", track.offset) : "") +
                      SoundInput(track.channels, track.rate, 2.5 + 0.25 * double(at));
            options += fmt::format(" -map {0} -c:a:{1} {2}", at + 1, at, track.codec);
        }
        if (*flags)
            options += fmt::format(" -movflags +{}", flags);
        std::filesystem::remove(path);
        MakeMovie(path, {.width = 66, .height = 38, .frames = 75}, inputs + options);
        for (int stream = 0; stream < std::ssize(tracks); ++stream) {
            const Track& track = tracks[size_t(stream)];
            SCOPED_TRACE(fmt::format("{} {}{}, stream {}: {}", video, flags, *flags ? "," : "",
                                     stream, track.codec));
            // From the first picture on, which the sound goes with.
            const std::vector<float> expected = DecodeSoundBesidePictures(path, int(stream));
            const Movie movie(mPlugin, path, stream);
            const FileInfoRecord& info = movie.GetInfo();
            EXPECT_EQ(movie.HasMoreStreams(), stream + 1 < std::ssize(tracks));
            ASSERT_EQ(info.audioChannels, track.channels);
            EXPECT_EQ(info.audioSampleRate, float(track.rate));
            // ffmpeg's decoding may go on past the length that the tables state, by the
            // encoder's padding of the last packet.
            const auto frames = size_t(info.audioDuration);
            const size_t decoded = expected.size() / size_t(track.channels);
            ASSERT_NEAR(double(frames), double(decoded), 1152) << "frames";
            const auto block = Solvane::AudioStream(movie).Read(0, uint32_t(frames));
            ASSERT_EQ(block.size(), size_t(track.channels));
            for (size_t at = 0; at < frames * size_t(track.channels); ++at) {
                const size_t frame = at / size_t(track.channels);
                ASSERT_EQ(block[at % size_t(track.channels)][frame],
                          frame < decoded ? expected[at] : 0.0f)
                    << frame;
            }
            // A read that begins inside a packet, after another stream was read, gives the same
            // samples. IMA ADPCM, which the movie client reads, is left out: a block's decoding
            // carries the predictor over from the blocks before, so a read that begins late is not
            // yet sample for sample.
            const int otherStream = stream == 0 ? 1 : 0;
            if (*flags || std::string_view(track.codec) == "adpcm_ima_qt" ||
                std::string_view(tracks[size_t(otherStream)].codec) == "adpcm_ima_qt")
                continue;
            const auto from = uint32_t(frames / 3 + 7);
            const Movie other(mPlugin, path, otherStream);
            (void)Solvane::AudioStream(other).Read(0, 1000);
            const auto part = Solvane::AudioStream(movie).Read(from, 1001);
            ASSERT_EQ(part.size(), size_t(track.channels));
            for (size_t channel = 0; channel < part.size(); ++channel) {
                ASSERT_EQ(part[channel].size(), 1001u);
                for (size_t frame = 0; frame < 1001; ++frame)
                    ASSERT_EQ(part[channel][frame], block[channel][from + frame])
                        << "from " << from << ", frame " << frame;
            }
        }
        // A lossless copy of frames 20 to 49 sounds as its source does over them.
        if (*flags || !std::string_view(tracks.front().codec).starts_with("pcm"))
            continue;
        std::filesystem::remove(copy);
        Movie(mPlugin, path).Trim(20, 30, copy);
        for (int stream = 0; stream < std::ssize(tracks); ++stream) {
            const Track& track = tracks[size_t(stream)];
            SCOPED_TRACE(fmt::format("trimmed stream {}", stream));
            const Movie source(mPlugin, path, stream);
            const Movie trimmed(mPlugin, copy, stream);
            ASSERT_EQ(trimmed.GetInfo().audioSampleRate, float(track.rate));
            ASSERT_EQ(trimmed.GetInfo().audioChannels, track.channels);
            const auto count = uint32_t(track.rate);
            const auto expected =
                Solvane::AudioStream(source).Read(uint32_t(track.rate) * 20 / 25, count);
            EXPECT_EQ(Solvane::AudioStream(trimmed).Read(0, count), expected);
        }
    }
}

// A file cut short ends its sound where its samples end, whatever length its tables state: the
// samples before are ffmpeg's decoding of the cut file, and a read past them answers that not all
// could be delivered, never silence to the stated length, which is kept for tables that make the
// sound outlast packets that the file holds whole.
TEST_F(ClientRoad, SoundCutShortEndsWhereItsSamplesEnd)
{
    struct Case
    {
        const char* name;
        const char* video; ///< beside the sound, or none
        const char* flags;
        const char* packets; ///< a filter of the packets in a copy, or none
    };
    const Case cases[] = {
        {"alone.mov", nullptr, "+faststart", nullptr},
        {"pictures.mov", "libx264 -bf 2", "+faststart", nullptr},
        {"outlasting.mov", "libx264", "+frag_keyframe+empty_moov", "setts=duration=DURATION+600"},
    };
    for (const auto& [name, video, flags, filter] : cases) {
        const std::filesystem::path made = mFolder / (std::string("made-") + name);
        std::filesystem::remove(made);
        const std::string sound = SoundInput(2, 48000, 3) + "-c:a alac";
        if (video)
            MakeMovie(made, {.width = 66, .height = 38, .frames = 90, .rate = "30000/1001"},
                      sound + " -c:v " + video);
        else
            MakeSoundMovie(made, 2, 48000, 3, "-c:a alac");
        const std::filesystem::path whole = mFolder / name;
        std::filesystem::remove(whole);
        std::vector<std::string> after{"-frag_duration", "300000", whole.string()};
        if (filter)
            after.insert(after.begin(), {"-bsf:a", filter});
        Ffmpeg({"-i", made.string()}, std::string("-c copy -movflags ") + flags, after);
        const std::vector<Packet> packets = ProbePackets(whole, "a:0");
        ASSERT_GT(packets.size(), 20u);
        // Inside a sample, and at the start of one.
        for (const bool atASample : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, cut {}", name, atASample ? "at a sample" : "inside one"));
            const Packet& cut = packets[packets.size() * 2 / 3];
            std::filesystem::copy_file(whole, mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(mPath, cut.offset + (atASample ? 0 : cut.size / 2));
            const std::vector<float> expected = DecodeSoundBesidePictures(mPath);
            const auto decoded = uint32_t(expected.size() / 2);
            const Movie movie(mPlugin, mPath);
            const int64_t stated = movie.GetInfo().audioDuration;
            ASSERT_GT(stated, int64_t{decoded} + 4096);
            Solvane::AudioStream stream(movie);
            const auto block = stream.Read(0, decoded);
            ASSERT_EQ(block.size(), 2u);
            ASSERT_EQ(block[0].size(), decoded);
            for (size_t at = 0; at < expected.size(); ++at)
                ASSERT_EQ(block[at % 2][at / 2], expected[at]) << at;
            EXPECT_EQ(ResultOfCall([&] { stream.Read(decoded, uint32_t(stated) - decoded); }), 36);
        }
    }
}

TEST_F(ClientRoad, EachSoundTrackOfADVStreamIsAStreamOfItsOwn)
{
    // DV at 50 Mb/s carries two pairs of channels, each a sound track to ffmpeg.
    const std::filesystem::path path = mFolder / "pairs.dv";
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
            "aevalsrc=0.8*sin(2*PI*t*440)|0.5*sin(2*PI*t*300):s=48000:d=1", "-f", "lavfi", "-i",
            "aevalsrc=0.6*sin(2*PI*t*1000)|0.3*sin(2*PI*t*700):s=48000:d=1"},
           "-map 0 -map 1 -map 2 -t 0.2 -c:v dvvideo -pix_fmt yuv422p -c:a pcm_s16le -f dv",
           {path.string()});
    for (const int stream : {0, 1}) {
        SCOPED_TRACE(stream);
        const std::vector<float> expected = DecodeSound(path, stream);
        const Movie movie(mPlugin, path, stream);
        EXPECT_EQ(movie.GetInfo().audioChannels, 2);
        EXPECT_EQ(movie.HasMoreStreams(), stream == 0);
        EXPECT_EQ(movie.GetInfo().hasVideo, stream == 0);
        const uint32_t frames = uint32_t(expected.size() / 2);
        const auto block = Solvane::AudioStream(movie).Read(0, frames);
        ASSERT_EQ(block.size(), 2u);
        for (size_t at = 0; at < expected.size(); at += 5)
            ASSERT_EQ(block[at % 2][at / 2], expected[at]) << at;
    }
}

TEST_F(ClientRoad, ChannelsWithoutAUsualLayoutAreStreamsOfTheirOwn)
{
    const std::filesystem::path path =
        MakeSoundMovie(mFolder / "movie.aif", 8, 48000, 0.25, "-c:a pcm_s16be");
    const std::vector<float> expected = DecodeSound(path);
    // Stream 0 also asks about video, which a file of sound alone does not have.
    for (const int stream : {0, 3, 7}) {
        SCOPED_TRACE(stream);
        const Movie movie(mPlugin, path, stream);
        EXPECT_FALSE(movie.GetInfo().hasVideo);
        EXPECT_EQ(movie.GetInfo().audioChannels, 1);
        EXPECT_EQ(movie.HasMoreStreams(), stream < 7);
        const auto block = Solvane::AudioStream(movie).Read(0, 1000);
        for (size_t at = 0; at < 1000; at += 7)
            ASSERT_EQ(block[0][at], expected[at * 8 + size_t(stream)]) << at;
    }
}

// No rate can count pictures without a time scale, or that all start at one time, and a still
// would show one of them: neither road serves them, and the sound still plays.
TEST_F(ClientRoad, PicturesWhoseTimesCannotBeKnownAreRefusedOnBothRoads)
{
    constexpr int kFrames = 6;
    const TestMovie made =
        LoadMovie(MakeMovie(mFolder / "made.mov", {.width = 64, .height = 48, .frames = kFrames},
                            SoundInput(1, 48000, 0.24) + " -c:a pcm_s16le -c:v prores_ks"));
    for (const bool hasScale : {false, true}) {
        SCOPED_TRACE(hasScale ? "durations of 0" : "time scale of 0");
        TestMovie movie = made;
        TestTrack& video = movie.tracks.at(0);
        ASSERT_EQ(video.mediaType, "vide");
        if (hasScale) {
            for (TestSample& sample : video.samples)
                sample.duration = 0;
        } else {
            video.timeScale = 0;
        }
        WriteMovie(mPath, movie);
        for (const char* client : {"false", "true"}) {
            SCOPED_TRACE(std::string("client disabled: ") + client);
            SetFlag(LobrinClient::kDisabledFlag, client);
            const Movie described(mPlugin, mPath);
            EXPECT_FALSE(described.GetInfo().hasVideo);
            EXPECT_EQ(described.GetFrameCount(), 0);
            ASSERT_EQ(described.GetInfo().hasAudio, 1);
            EXPECT_EQ(described.GetInfo().audioDuration, 11520);
        }
        // Without sound, neither road has anything to serve.
        movie.tracks.resize(1);
        WriteMovie(mPath, movie);
        for (const char* client : {"false", "true"}) {
            SetFlag(LobrinClient::kDisabledFlag, client);
            EXPECT_EQ(ResultOf(mPath), 32) << client;
        }
    }
}

} // namespace
} // namespace Testing
