// The samples of a movie in fragments lie where the demuxer reads them, whichever way the
// fragments' headers place their data (a stated base, the fragment as the base, each track's data
// after the one before it in the fragment), and take the description that their fragment names, or
// else the movie's default. The offsets are ffprobe's packet positions.
#include "platform/client/server/Fragments.h"
#include "platform/client/server/MovieAtoms.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Atoms.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace Testing {
namespace {

/// ffprobe's positions of the packets of the stream, sorted; of those after the first fragment's
/// header alone where `isInFragments` (those before it, in a movie whose header lists its first
/// samples, are not in fragments).
std::vector<uint64_t> ProbePositions(const std::filesystem::path& path, const char* stream,
                                     bool isInFragments)
{
    const size_t firstFragment = isInFragments ? ReadFile(path).find("moof") - 4 : 0;
    std::istringstream lines(
        ToolOutput({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                    "packet=pos", "-of", "csv=p=0", path.string()}));
    std::vector<uint64_t> positions;
    // A packet with side data ends its line with a separator, and a blank line follows.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            if (const uint64_t position = std::stoull(line); position >= firstFragment)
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
                const std::string description(
                    AtomBody(file, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}).substr(8));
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
                EXPECT_EQ(offsets, ProbePositions(path, stream, true));
                if (isDescribed) {
                    // The first fragment's samples take the first, every later one the second.
                    ASSERT_FALSE(listed->empty());
                    EXPECT_EQ(listed->front().description, 0u);
                    EXPECT_EQ(listed->back().description, 1u);
                    EXPECT_TRUE(std::ranges::is_sorted(*listed, {},
                                                       &LobrinServer::FragmentSample::description));
                }
            }
        }
    }
}

// A movie in fragments whose own header lists its first sample, of the second description, as its
// sample table says: each sample, in the header or a fragment, takes its own description's matrix.
TEST(FragmentSamples, ThoseOfTheMoviesHeaderTakeTheirOwnDescriptionsMatrix)
{
    const std::filesystem::path folder = ProcessScratch() / "fragment-matrices";
    std::filesystem::create_directories(folder);
    const std::filesystem::path made = folder / "made.mov";
    const std::filesystem::path path = folder / "fragments.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = 7},
              "-c:v libx264 -bf 2 -g 3 -pix_fmt yuv420p");
    Ffmpeg({"-i", made.string()}, "-c copy -movflags +frag_every_frame+default_base_moof",
           {path.string()});
    std::string file = ReadFile(path);
    const std::string plain(
        AtomBody(file, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}).substr(8));
    const auto tagged = [&](uint32_t matrix) {
        constexpr size_t kFixedFields = 86;
        std::string description = plain;
        description.insert(kFixedFields, Atom("colr", "nclc" + U16(1) + U16(1) + U16(matrix)));
        return description.replace(0, 4, U32(description.size()));
    };
    // BT.709 first, then BT.601, which the fragments take from the second on.
    constexpr int32_t kBT709 = 1;
    constexpr int32_t kBT601 = 6;
    file = WithFragmentDescriptions(file, {tagged(kBT709), tagged(kBT601)}, 1).value();
    // The header's own samples take the second too: each entry of its 'stsc' ends with the
    // description.
    const std::string_view chunks =
        AtomBody(file, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    ASSERT_FALSE(chunks.empty());
    const size_t chunksAt = size_t(chunks.data() - file.data());
    const auto entries = size_t(ReadBigEndian(chunks, 4, 4));
    ASSERT_GE(entries, 1u);
    for (size_t entry = 0; entry < entries; ++entry)
        file.replace(chunksAt + 8 + entry * 12 + 8, 4, U32(2));
    WriteFile(path, file);

    const std::vector<uint64_t> positions = ProbePositions(path, "v:0", false);
    const size_t firstFragment = file.find("moof") - 4;
    const size_t secondFragment = file.find("moof", firstFragment + 8) - 4;
    ASSERT_LT(positions.front(), firstFragment) << "the header lists the first sample";
    ASSERT_LT(secondFragment, positions.back());
    LobrinServer::ParsedHeaderOnce header(path.string());
    const std::map<uint64_t, int32_t> matrices =
        LobrinServer::ReadSampleMatrices(header.GetDescriptions(), 1);
    std::map<uint64_t, int32_t> expected;
    for (const uint64_t position : positions)
        expected.emplace(position,
                         position > firstFragment && position < secondFragment ? kBT709 : kBT601);
    EXPECT_EQ(matrices, expected);
}

} // namespace
} // namespace Testing
