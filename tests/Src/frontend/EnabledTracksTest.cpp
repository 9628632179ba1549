// A movie plays the tracks that its header enables, whichever road serves it: a disabled picture
// track is no video, and a disabled sound track no sound, on the native road and on the movie
// client alike. Reference: ffmpeg's decoding of the enabled tracks, and ffprobe's count.
#include "host/driver/AudioStream.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace Testing {
namespace {

class EnabledTracks : public NativeTest
{
protected:
    EnabledTracks() { SetFlag(LobrinClient::kDisabledFlag, "false"); }
};

/// The samples of the first sound track as ffmpeg decodes them at their times, each gap filled
/// with silence: from the movie's time 0 on for sound alone, else from where the first stream
/// begins.
std::vector<float> DecodeAtTimes(const std::filesystem::path& path, bool isAlone)
{
    const std::string bytes = ToolOutput(
        {"ffmpeg", "-v", "error", isAlone ? "-copyts" : "-hide_banner", "-i", path.string(), "-map",
         "0:a:0", "-af", "aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0", "-f", "f32le",
         "-"});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// AAC, ALAC and PCM are the native road's sound. Each movie starts after an empty edit, or has its
// sound start later, so that a disabled picture track that set the sound's start would be heard.
TEST_F(EnabledTracks, ADisabledPictureTrackIsNoVideoAndTheSoundPlaysAlone)
{
    struct Case
    {
        const char* name;
        const char* sound;
        std::string options; ///< before the sound input, then after all inputs
        bool soundFirst;     ///< the sound track comes first in the movie
        const char* audioRoad;
    };
    const Case cases[] = {
        {"AAC after one empty edit", "aac -aac_pns 0", "|-output_ts_offset 0.5", false, "FALSE"},
        {"ALAC after one empty edit", "alac", "|-output_ts_offset 0.5", false, "FALSE"},
        {"PCM first, after one empty edit", "pcm_s16le", "|-output_ts_offset 0.5", true, "FALSE"},
        {"AAC first, later than the pictures", "aac -aac_pns 0", "-itsoffset 0.3|", true, "FALSE"},
        {"ALAC first, later than the pictures", "alac", "-itsoffset 0.3|-movie_timescale 1000",
         true, "FALSE"},
    };
    UsageLines usage;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const size_t split = test.options.find('|');
        TestMovie movie = LoadMovie(MakeMovie(
            mFolder / "made.mov", {.width = 66, .height = 38, .frames = 30, .rate = "30000/1001"},
            test.options.substr(0, split) + " " + SoundInput(2, 48000, 1) +
                " -c:v prores_ks -c:a " + test.sound + " " + test.options.substr(split + 1)));
        ASSERT_EQ(movie.tracks.at(0).mediaType, "vide");
        movie.tracks[0].isEnabled = false;
        if (test.soundFirst)
            std::swap(movie.tracks[0], movie.tracks[1]);
        WriteMovie(mPath, movie);
        const std::vector<float> expected = DecodeAtTimes(mPath, true);
        ASSERT_GT(expected.size(), size_t(2 * 48000));

        usage.Clear();
        const Movie played(mPlugin, mPath);
        EXPECT_THAT(usage.Get(),
                    testing::HasSubstr(fmt::format(R"(mediatype="AUDIO" qt_server_was_used="{}")",
                                                   test.audioRoad)));
        EXPECT_EQ(usage.Get().find(R"(mediatype="VIDEO")"), std::string::npos);
        EXPECT_EQ(played.GetInfo().hasVideo, 0);
        const int64_t length = played.GetInfo().audioDuration;
        // ffmpeg plays the last AAC packet on past the edit's end.
        EXPECT_LE(length, std::ssize(expected) / 2);
        EXPECT_GE(length, std::ssize(expected) / 2 - 1024);
        const Solvane::AudioBlock block = Solvane::AudioStream(played).Read(0, uint32_t(length));
        ASSERT_EQ(block.size(), 2u);
        size_t at = 0;
        while (at < size_t(length) && block[0][at] == expected[2 * at] &&
               block[1][at] == expected[2 * at + 1])
            ++at;
        EXPECT_EQ(at, size_t(length)) << "the first sample that differs";
    }
}

// Of two picture tracks the enabled one is the video, wherever it stands; a disabled sound track
// beside it is no sound. ProRes 4444 of one size, disabled, and ProRes 422 of another.
TEST_F(EnabledTracks, TheEnabledPictureTrackIsTheVideoAndADisabledSoundIsNone)
{
    const std::string inputs = "-f lavfi -i testsrc=s=66x38:r=25:d=0.48 " +
                               SoundInput(2, 48000, 0.48) +
                               "-map 0 -map 1 -map 2 -c:v prores_ks -profile:v:0 4 -profile:v:1 2 ";
    for (const std::string sound : {"aac", "alac"}) {
        for (const bool isSoundEnabled : {true, false}) {
            SCOPED_TRACE(sound + (isSoundEnabled ? "" : ", disabled"));
            TestMovie movie =
                LoadMovie(MakeMovie(mFolder / "made.mov", {.width = 98, .height = 66, .frames = 12},
                                    inputs + "-c:a " + sound));
            ASSERT_EQ(movie.tracks.size(), 3u);
            movie.tracks[0].isEnabled = false;
            movie.tracks[1].isEnabled = true;
            movie.tracks[2].isEnabled = isSoundEnabled;
            WriteMovie(mPath, movie);

            const Movie played(mPlugin, mPath);
            const FileInfoRecord& info = played.GetInfo();
            ASSERT_EQ(info.hasVideo, 1);
            EXPECT_EQ(std::tuple(info.codec, info.width, info.height),
                      std::tuple(MakeFourCC("apcn"), 66, 38));
            EXPECT_EQ(std::to_string(played.GetFrameCount()) + "\n",
                      ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                  "v:1", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                  mPath.string()}));
            EXPECT_EQ(info.hasAudio != 0, isSoundEnabled);
            if (!isSoundEnabled)
                continue;
            const std::vector<float> expected = DecodeAtTimes(mPath, false);
            const Solvane::AudioBlock block = Solvane::AudioStream(played).Read(0, 9000);
            ASSERT_EQ(block.size(), 2u);
            for (size_t at = 0; at < 9000; ++at)
                ASSERT_EQ(block[at % 2][at / 2], expected.at(at)) << at;
        }
    }
}

// Nothing enabled is nothing to play: the native reader answers 99, and the movie client, which
// ffmpeg would let play every track, refuses the movie too.
// Of two enabled picture tracks the first is the video, whichever of them is larger or the
// demuxer would rank higher: ProRes and H.264, in either order, the first larger or smaller.
TEST_F(EnabledTracks, OfTwoEnabledPictureTracksTheFirstIsTheVideo)
{
    const struct
    {
        std::string codecs;
        uint32_t codec;
    } cases[] = {{"-c:v:0 prores_ks -profile:v:0 2 -c:v:1 libx264", MakeFourCC("apcn")},
                 {"-c:v:0 libx264 -c:v:1 prores_ks -profile:v:1 2", MakeFourCC("avc1")}};
    const std::pair<int, int> sizes[] = {{98, 66}, {66, 38}};
    for (const auto& movie : cases) {
        for (const bool isFirstLarger : {true, false}) {
            const auto [width, height] = sizes[isFirstLarger ? 0 : 1];
            const auto [otherWidth, otherHeight] = sizes[isFirstLarger ? 1 : 0];
            SCOPED_TRACE(fmt::format("{}, {}x{} first", movie.codecs, width, height));
            // ffmpeg enables only the first track of a kind unless each is made a default.
            MakeMovie(mPath, {.width = width, .height = height, .frames = 12},
                      fmt::format("-f lavfi -i testsrc=s={}x{}:r=25:d=0.48 -map 0 -map 1 "
                                  "-disposition:v:0 default -disposition:v:1 default {}",
                                  otherWidth, otherHeight, movie.codecs));
            const Movie played(mPlugin, mPath);
            const FileInfoRecord& info = played.GetInfo();
            ASSERT_EQ(info.hasVideo, 1);
            EXPECT_EQ(std::tuple(info.codec, info.width, info.height),
                      std::tuple(movie.codec, width, height));
            EXPECT_EQ(std::to_string(played.GetFrameCount()) + "\n",
                      ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                  "v:0", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                  mPath.string()}));
            // The pictures served are the first track's too, of its size.
            const TV::VideoFrameRef picture =
                ReadAhead(played, {5}, played.ChooseFrameFormat()).front();
            ASSERT_FALSE(BytesOf(picture).empty());
            const SvRect bounds = picture->GetBounds();
            EXPECT_EQ(std::pair(bounds.Width(), bounds.Height()), std::pair(width, height));
        }
    }
}

TEST_F(EnabledTracks, AMovieThatEnablesNoTrackIsRefusedOnBothRoads)
{
    for (const std::string sound : {"aac", "alac"}) {
        SCOPED_TRACE(sound);
        TestMovie movie = LoadMovie(MakeMovie(
            mFolder / "made.mov", {}, SoundInput(2, 48000, 0.2) + "-c:v prores_ks -c:a " + sound));
        for (TestTrack& track : movie.tracks)
            track.isEnabled = false;
        WriteMovie(mPath, movie);
        EXPECT_NE(ResultOf(mPath), 0);
        SetFlag(LobrinClient::kDisabledFlag, "true");
        EXPECT_EQ(ResultOf(mPath), 99);
        SetFlag(LobrinClient::kDisabledFlag, "false");
    }
}

} // namespace
} // namespace Testing
