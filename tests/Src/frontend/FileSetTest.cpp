// Copying, moving, trimming and listing a movie's files: what works, and that no failure loses a
// byte of any file or leaves half a file behind.
#include "host/driver/ImportError.h"
#include "tests/Src/native/NativeTest.h"

#include <unistd.h>

namespace Testing {
namespace {

using FileSet = NativeTest;
using Solvane::ImportError;

/// The answer of a call that throws ImportError on failure.
template <class Call>
int32_t ResultOfCall(Call call)
{
    try {
        call();
        return 0;
    } catch (const ImportError& error) {
        return int32_t(error.GetResult());
    }
}

/// A folder on another file system than the build tree, removed with the object.
struct ForeignFolder
{
    std::filesystem::path path =
        std::filesystem::path("/dev/shm") / ("tovaline-test-" + std::to_string(getpid()));
    ForeignFolder() { std::filesystem::create_directories(path); }
    ~ForeignFolder() { std::filesystem::remove_all(path); }
};

TEST_F(FileSet, ACopyOrMoveFollowsTheMovieToItsNewPath)
{
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(mPath, source);
    const std::string bytes = ReadFile(mPath);
    const ForeignFolder foreign;
    const std::filesystem::path copy = mFolder / "copy.mov";
    const std::filesystem::path moved = mFolder / "moved.mov";
    const std::filesystem::path away = foreign.path / "away.mov";
    {
        Movie movie(mPlugin, mPath);
        movie.Relocate(copy, false);
        EXPECT_EQ(ReadFile(copy), bytes);
        EXPECT_EQ(ReadFile(mPath), bytes);
        EXPECT_EQ(Read(movie, 2), Noise(kTinyFrameSize, 2));
    }
    {
        Movie movie(mPlugin, copy);
        movie.Relocate(moved, true);
        EXPECT_FALSE(exists(copy));
        EXPECT_EQ(ReadFile(moved), bytes);
        EXPECT_EQ(Read(movie, 4), Noise(kTinyFrameSize, 4));
        // Across file systems the source goes only once the copy is whole.
        movie.Relocate(away, true);
        EXPECT_FALSE(exists(moved));
        EXPECT_EQ(ReadFile(away), bytes);
        EXPECT_EQ(Read(movie, 1), Noise(kTinyFrameSize, 1));
    }
}

TEST_F(FileSet, AFailedCopyOrMoveLeavesEveryFileAndTheMovieAsTheyWere)
{
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(mPath, source);
    const std::string bytes = ReadFile(mPath);
    const std::filesystem::path existing = mFolder / "existing.mov";
    const std::filesystem::path notAFolder = mFolder / "file";
    std::ofstream(existing) << "earlier work";
    std::ofstream(notAFolder) << "a file";
    Movie movie(mPlugin, mPath);

    const std::filesystem::path destinations[] = {existing, mPath, notAFolder / "copy.mov",
                                                  mFolder / "none" / "copy.mov"};
    for (const bool move : {false, true}) {
        for (const std::filesystem::path& destination : destinations) {
            SCOPED_TRACE(destination.string() + (move ? " move" : " copy"));
            EXPECT_EQ(ResultOfCall([&] { movie.Relocate(destination, move); }), 14);
            EXPECT_EQ(ReadFile(mPath), bytes);
            EXPECT_EQ(ReadFile(existing), "earlier work");
            EXPECT_EQ(Read(movie, 3), Noise(kTinyFrameSize, 3));
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path()))
        left.push_back(entry.path().filename());
    std::ranges::sort(left);
    // "frame" is where the fixture writes what it reads.
    EXPECT_THAT(left, testing::ElementsAre("existing.mov", "file", "frame", "movie.mov"));
}

TEST_F(FileSet, TheListHoldsTheReferencedFilesEachOnceOrElseTheMovie)
{
    EXPECT_THAT(Open({.tracks = {TinyTrack()}}).ListInputFiles(),
                testing::ElementsAre(mPath.string()));

    const std::filesystem::path media = mFolder / "media.mov";
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(media, source);
    source.tracks[0].reference = UrlReference("file://" + media.native());
    source.tracks.push_back(source.tracks[0]);
    source.tracks[1].isEnabled = false;
    EXPECT_THAT(Open(source).ListInputFiles(), testing::ElementsAre(media.string()));
}

class Trim : public FileSet
{
protected:
    Trim() { SetFlag(LobrinClient::kDisabledFlag, "false"); }
};

TEST_F(Trim, CopiesTheFramesOfTheRangeAsTheyAre)
{
    MakeMovie(mPath, {.frames = 12}, SoundInput(2, 48000, 0.48) + " -c:a pcm_s16le -c:v prores");
    const std::string source = ReadFile(mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    Movie(mPlugin, mPath).Trim(3, 5, output);
    EXPECT_EQ(ReadFile(mPath), source);

    const std::string frames = DecodeVideo(mPath, "-pix_fmt yuv422p10le");
    const size_t frameSize = frames.size() / 12;
    EXPECT_EQ(DecodeVideo(output, "-pix_fmt yuv422p10le"),
              frames.substr(3 * frameSize, 5 * frameSize));
    // The sound of those frames comes along: 0.2 seconds of it.
    const std::vector<float> sound = DecodeSound(output);
    EXPECT_NEAR(double(sound.size()) / 2, 0.2 * 48000, 1024);
    EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), 5);
}

TEST_F(Trim, AFailedTrimLeavesNoOutputAndTheSourceUntouched)
{
    MakeMovie(mPath, {.frames = 6}, "-c:v prores");
    const std::string source = ReadFile(mPath);
    const std::filesystem::path existing = mFolder / "existing.mov";
    std::ofstream(existing) << "earlier work";
    const Movie movie(mPlugin, mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";

    const std::tuple<uint32_t, uint32_t, std::filesystem::path, int32_t> cases[] = {
        {0, 2, existing, 14},
        {0, 2, mPath, 14},
        {6, 2, output, 3},
        {0, 0, output, 3},
        {0, 2, mFolder / "none" / "trimmed.mov", 5},
    };
    for (const auto& [start, count, destination, result] : cases) {
        SCOPED_TRACE(destination.string());
        EXPECT_EQ(ResultOfCall([&] { movie.Trim(start, count, destination); }), result);
        EXPECT_EQ(ReadFile(mPath), source);
        EXPECT_EQ(ReadFile(existing), "earlier work");
        EXPECT_FALSE(exists(output));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 2);

    SetFlag(LobrinClient::kDisabledFlag, "true");
    EXPECT_EQ(ResultOfCall([&] { movie.Trim(0, 2, output); }), 3);
}

} // namespace
} // namespace Testing
