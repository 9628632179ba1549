/*
 * Checks what the host writes: files that replace their target on Commit, raw and PNG frames, and
 * WAV sound. The fixture supplies a scratch folder and frames with counted bytes, so moved or
 * flipped rows can be recognised. Results are read back from the folder or probed with FFmpeg.
 * Several tests also count the folder's entries, which shows that no temporary file stays behind.
 */
#include "host/output/FrameWriter.h"
#include "host/output/UsageError.h"
#include "host/output/WavWriter.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <numeric>
#include <thread>

using namespace Solvane;
using testing::ElementsAre;
using Testing::ReadFile;
namespace fs = std::filesystem;

namespace {

class Output : public testing::Test
{
protected:
    /// Its bytes count upwards from 1.
    static TV::VideoFrameRef MakeFrame(SvPixelFormat format, int32_t width, int32_t height)
    {
        TV::VideoFrameRef frame;
        QB::CreateVideoFrame(TV::SDKToBEPixelFormat(format), width, height, {}, frame);
        // The count wraps from 255 to 0 in larger frames.
        std::iota(QB::GetFrameBytes(frame).begin(), QB::GetFrameBytes(frame).end(), uint8_t{1});
        return frame;
    }

    std::string WriteRaw(const TV::VideoFrameRef& frame) const
    {
        const auto writer = FrameWriter::Create({mFolder / "out.raw"});
        writer->Write(0, frame);
        // The writer is still alive when the file is read, so Finish, not the destructor, has to
        // complete it.
        writer->Finish();
        return ReadFile(mFolder / "out.raw");
    }

    Testing::ScratchFolder mFolder;
};

} // namespace

TEST_F(Output, AFileAppearsWholeOrNotAtAllAndNeverOverTheInput)
{
    Testing::WriteFile(mFolder / "out", "old");
    fs::create_symlink("out", mFolder / "link");
    // Destroyed without Commit, so the old content must survive.
    OutputFile(mFolder / "out").Write("abandoned");
    // The second argument is the input. The link leads to that very file, so writing through it
    // has to be refused.
    EXPECT_THROW(OutputFile(mFolder / "link", mFolder / "out"), std::system_error);
    EXPECT_THROW(OutputFile(mFolder / "absent/out"), std::system_error);
    EXPECT_EQ(ReadFile(mFolder / "out"), "old");

    OutputFile file(mFolder / "link");
    file.Write("new");
    file.Commit();
    EXPECT_EQ(ReadFile(mFolder / "out"), "new");
    // The file and the link, and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.Path()), {}), 2);

    // On Linux this device fails writes for want of space. The error has to come out of Commit,
    // since the test lets Write pass.
    OutputFile fullDisk("/dev/full");
    fullDisk.Write("lost");
    EXPECT_THROW(fullDisk.Commit(), std::system_error);
}

// Room in a file's own pages appears with the file, whole or not at all; standard output and
// devices, or a file already written to, have none and are written.
TEST_F(Output, RoomInTheFileIsItsContentOnceCommitted)
{
    Testing::WriteFile(mFolder / "out", "old");
    {
        OutputFile abandoned(mFolder / "out");
        const std::span<uint8_t> room = abandoned.MapRoom(5);
        ASSERT_EQ(room.size(), 5u);
        std::ranges::fill(room, 'x');
    }
    EXPECT_EQ(ReadFile(mFolder / "out"), "old");

    // Larger than a page, so that a room of a page too few would show.
    const std::string text(10'000, 'y');
    OutputFile file(mFolder / "out");
    const std::span<uint8_t> room = file.MapRoom(text.size() + 1);
    ASSERT_EQ(room.size(), text.size() + 1);
    // The z marks the last byte. With pages of 4096 bytes, 10,001 bytes are two pages and 1809
    // bytes of a third.
    std::ranges::copy(text + "z", room.begin());
    file.Commit();
    EXPECT_EQ(ReadFile(mFolder / "out"), text + "z");
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.Path()), {}), 1);

    OutputFile written(mFolder / "out");
    written.Write("w");
    EXPECT_TRUE(written.MapRoom(1).empty());
    EXPECT_TRUE(OutputFile("/dev/null").MapRoom(1).empty());
    EXPECT_TRUE(OutputFile(kStandardOutput).MapRoom(1).empty());
}

// A link to nothing is written as an open that creates it writes it: the file is made where the
// link leads, relative to the link's own folder, and the link stays. A loop of links is refused,
// and nothing is made of it.
TEST_F(Output, ALinkToNothingStaysALinkAndItsFileIsMade)
{
    fs::create_directories(mFolder / "links");
    fs::create_directories(mFolder / "files");
    fs::create_symlink("../files/made", mFolder / "links/one");
    // A link to a link, so more than one step has to be followed before the missing file is
    // reached.
    fs::create_symlink("one", mFolder / "links/two");
    fs::create_symlink(mFolder / "files/absolute", mFolder / "links/three");
    for (const auto& [link, file] :
         {std::pair("one", "made"), std::pair("two", "made"), std::pair("three", "absolute")}) {
        SCOPED_TRACE(link);
        // "one" and "two" lead to the same file; without this, the second would no longer be a
        // link to nothing.
        fs::remove(mFolder / "files" / file);
        OutputFile output(mFolder / "links" / link);
        output.Write(link);
        // Nothing may appear at the link's target before Commit.
        EXPECT_FALSE(fs::exists(mFolder / "files" / file));
        output.Commit();
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(mFolder / "links" / link)));
        EXPECT_EQ(ReadFile(mFolder / "files" / file), link);
    }
    fs::create_symlink("loop-b", mFolder / "links/loop-a");
    fs::create_symlink("loop-a", mFolder / "links/loop-b");
    // Caught by hand rather than with EXPECT_THROW, to look at the error code.
    try {
        OutputFile output(mFolder / "links/loop-a");
        ADD_FAILURE() << "a loop of links was written";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(mFolder / "links/loop-a")));
    // Three links and the two of the loop; the files folder holds "made" and "absolute".
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder / "links"), {}), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(mFolder / "files"), {}), 2);
}

TEST_F(Output, GatheredPiecesFollowWhatWasWrittenBeforeThemThroughAPipe)
{
    // More pieces than one system call takes, and more bytes than the pipe holds.
    std::vector<std::string> pieces;
    std::string expected = "head";
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 96 letters plus the number, so resuming at a wrong offset after a
        // partial write would garble the text. The pieces come to 154,575 bytes, against a usual
        // pipe capacity of 65,536 on Linux.
        pieces.push_back(std::string(size_t(i % 97), char('a' + i % 26)) + std::to_string(i));
        expected += pieces.back();
    }
    expected += "tail";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    // The pipe has to be emptied while it is written; reading afterwards would leave the writer
    // blocked on a full pipe.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, size_t(got));
    });
    {
        // Opening the path gives the file a descriptor of its own, so the original write end can
        // be closed. The reader sees the end once no write end is open, which is why this block
        // must close before the join.
        OutputFile file("/dev/fd/" + std::to_string(ends[1]));
        ::close(ends[1]);
        file.Write("head");
        // The spans merely point into pieces, which must stay unchanged until Write returns.
        std::vector<std::span<const uint8_t>> spans;
        for (const std::string& piece : pieces)
            spans.emplace_back(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        file.Write(spans);
        file.Write("tail");
        file.Commit();
    }
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, expected);
}

TEST_F(Output, RawFramesHaveTheirTopRowFirst)
{
    // BGRA frames lie in memory with the bottom row first, so the two rows change places. UYVY
    // frames already start at the top and are written as they are.
    EXPECT_THAT(WriteRaw(MakeFrame(SvPixelFormat::BGRA_4444_8u, 1, 2)),
                ElementsAre(5, 6, 7, 8, 1, 2, 3, 4));
    EXPECT_THAT(WriteRaw(MakeFrame(SvPixelFormat::UYVY_422_8u_601, 2, 2)),
                ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));

    // A row is 333 * 4 = 1332 bytes, no multiple of 256, so neighbouring rows differ in content
    // and a row out of place shows.
    const TV::VideoFrameRef tall = MakeFrame(SvPixelFormat::BGRA_4444_8u, 333, 501);
    const std::string flipped = WriteRaw(tall);
    ASSERT_EQ(flipped.size(), 333u * 501 * 4);
    for (size_t y = 0; y < 501; ++y) {
        ASSERT_EQ(std::memcmp(&flipped[y * 1332], &QB::GetFrameBytes(tall)[(500 - y) * 1332], 1332),
                  0)
            << y;
    }

    // Six pixels take 16 bytes, the last of them 0x10, but a v210 row is padded to 128. The other
    // 112 bytes must be written as zeros.
    const std::string v210 = WriteRaw(MakeFrame(SvPixelFormat::V210_422_10u_601, 6, 1));
    EXPECT_EQ(v210.substr(15), "\x10" + std::string(112, '\0'));
}

TEST_F(Output, PngFilesAreNamedByFrameNumber)
{
    const TV::VideoFrameRef frame = MakeFrame(SvPixelFormat::BGRA_4444_8u, 3, 2);
    // Only the %d is replaced. "%s" and "%n" stay in the name as they are, so the name must not be
    // used as a printf format.
    FrameWriter::Create({mFolder / "%s%n-%d.png", {}, 2, true})->Write(12, frame);
    // %04d pads 12 to "0012", and the ending counts in capitals too. The last setting decides
    // between a picture with alpha, as above, and one without.
    FrameWriter::Create({mFolder / "f%04d.PNG", {}, 2, false})->Write(12, frame);
    EXPECT_THAT(Testing::ProbeStreams(mFolder / "%s%n-12.png", "pix_fmt"), ElementsAre("rgba"));
    EXPECT_THAT(Testing::ProbeStreams(mFolder / "f0012.PNG", "pix_fmt"), ElementsAre("rgb24"));
    // Without a place for the number, the name is refused.
    EXPECT_THROW(FrameWriter::Create({mFolder / "same.png", {}, 2}), UsageError);
}

TEST_F(Output, FfmpegReadsTheWavFiles)
{
    OutputFile file(mFolder / "small.wav");
    file.Write(MakeWavHeader({3, 44100, 2}));
    // Samples come as one list per channel and are interleaved in the file, as the expected order
    // shows. The -1.5 lies outside the usual range and must not be clipped.
    WriteWavSamples({{0.1f, 0.2f}, {-1.5f, 0.4f}, {0.5f, 0.6f}}, file);
    file.Commit();
    EXPECT_THAT(Testing::DecodeSound(mFolder / "small.wav"),
                ElementsAre(0.1f, -1.5f, 0.5f, 0.2f, 0.4f, 0.6f));
    EXPECT_THAT(Testing::ProbeStreams(mFolder / "small.wav", "sample_rate"), ElementsAre("44100"));

    // Beyond 4 GiB; the file is sparse.
    const std::string header = MakeWavHeader({2, 48000, 600'000'000});
    Testing::WriteFile(mFolder / "large.wav", header);
    fs::resize_file(mFolder / "large.wav", header.size() + 4'800'000'000);
    EXPECT_THAT(Testing::ProbeStreams(mFolder / "large.wav", "duration_ts"),
                ElementsAre("600000000"));
}
