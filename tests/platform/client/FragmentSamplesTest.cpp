// The samples of a movie in fragments lie where the demuxer reads them, whichever way the fragments'
// headers place their data (a stated base, the fragment as the base, each track's data after the
// one before it in the fragment), and take the description that their fragment names, or else the
// movie's default. The offsets are ffprobe's packet positions.
#include "platform/client/server/Fragments.h"
#include "platform/client/server/MovieAtoms.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Atoms.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>

namespace Testing {
namespace {

/// ffprobe's positions of the packets of the stream that lie after the first fragment's header
/// (those before it, in a movie whose header lists its first samples, are not in fragments), sorted.
std::vector<uint64_t> ProbePositions(const std::filesystem::path& path, const char* stream)
{
    const size_t firstFragment = ReadFile(path).find("moof") - 4;
    std::istringstream lines(ToolOutput({"ffprobe", "-v", "error", "-select_streams", stream,
                                         "-show_entries", "packet=pos", "-of", "csv=p=0",
                                         path.string()}));
    std::vector<uint64_t> positions;
    for (std::string line; std::getline(lines, line);)
        if (const uint64_t position = std::stoull(line); position > firstFragment)
            positions.push_back(position);
    std::ranges::sort(positions);
    return positions;
}

TEST(FragmentSamples, LieWhereTheDemuxerReadsThemWithTheirFragmentsDescription)
{
    const std::filesystem::path folder = ProcessScratch() / "fragment-samples";
    std::filesystem::create_directories(folder);
    const std::filesystem::path made = folder / "made.mov";
    const std::filesystem::path path = folder / "fragments.mp4";
    // H.264 with B frames beside sound, at time scales that ffmpeg does not choose itself.
    MakeMovie(made, {.width = 66, .height = 38, .frames = 14},
              SoundInput(2, 44100, 0.56) +
                  "-c:v libx264 -bf 2 -g 5 -pix_fmt yuv420p -c:a aac -b:a 24k "
                  "-video_track_timescale 2997");
    const char* layouts[] = {
        // Each track's fragment states its base.
        "+frag_keyframe+empty_moov",
        "+frag_keyframe+empty_moov+default_base_moof",
        // No base stated: the first track's data begins at the fragment, the next's after it.
        "+frag_keyframe+empty_moov+omit_tfhd_offset",
        "+frag_every_frame+omit_tfhd_offset",
        "+frag_every_frame+empty_moov+separate_moof+default_base_moof",
    };
    for (const char* layout : layouts) {
        for (const bool isDescribed : {false, true}) {
            SCOPED_TRACE(fmt::format("{}{}", layout, isDescribed ? ", two descriptions" : ""));
            // The descriptions are changed in every track: of the video alone.
            Ffmpeg({"-i", made.string()},
                   fmt::format("-map 0:v{} -c copy -frag_duration 0.2 -movflags {}",
                               isDescribed ? "" : " -map 0:a", layout),
                   {path.string()});
            if (isDescribed) {
                // The second description from the second fragment on, which names it.
                const std::string file = ReadFile(path);
                const std::string description(AtomBody(
                    file, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}).substr(8));
                const std::optional<std::string> described =
                    WithFragmentDescriptions(file, {description, description}, 1);
                if (!described)
                    continue; // the runs name no offsets of their data
                WriteFile(path, *described);
            }
            LobrinServer::ParsedHeaderOnce header(path.string());
            ASSERT_NE(header.GetDescriptions(), nullptr);
            for (const auto& [trackId, stream] : {std::pair(1u, "v:0"), std::pair(2u, "a:0")}) {
                if (isDescribed && trackId == 2)
                    continue;
                SCOPED_TRACE(stream);
                const std::optional<std::vector<LobrinServer::FragmentSample>> listed =
                    LobrinServer::ListFragmentSamples(header.GetDescriptions()->movie, trackId);
                ASSERT_TRUE(listed);
                std::vector<uint64_t> offsets;
                for (const LobrinServer::FragmentSample& sample : *listed)
                    offsets.push_back(sample.offset);
                EXPECT_TRUE(std::ranges::is_sorted(offsets));
                EXPECT_EQ(offsets, ProbePositions(path, stream));
                if (isDescribed) {
                    // The first fragment's samples take the first, every later one the second.
                    ASSERT_FALSE(listed->empty());
                    EXPECT_EQ(listed->front().description, 0u);
                    EXPECT_EQ(listed->back().description, 1u);
                    EXPECT_TRUE(std::ranges::is_sorted(
                        *listed, {}, &LobrinServer::FragmentSample::description));
                }
            }
        }
    }
}

} // namespace
} // namespace Testing
