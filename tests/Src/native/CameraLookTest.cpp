// A camera's look on its way from a movie's metadata to the host.
#include "tests/support_movies/CameraLook.h"
#include "host/driver/Movie.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gmock/gmock.h>

using namespace Testing;
using testing::HasSubstr;

namespace {

class CameraLook : public testing::Test
{
protected:
    std::filesystem::path WriteMovieWith(std::vector<KeyedValue> values) const
    {
        TestMovie movie;
        movie.tracks.push_back(VideoTrack("2vuy", 16, 8, {std::string(16 * 8 * 2, '\x80')}));
        movie.keyedValues = std::move(values);
        return WriteMovie(mFolder / "clip.mov", movie);
    }

    ToolResult RunLook(std::vector<KeyedValue> values) const
    {
        return RunTool({BinFolder() / "solvane", "--no-fallback", "look",
                        WriteMovieWith(std::move(values)), "-o", mLook});
    }

    std::string Query(const char* xpath) const
    {
        return ToolOutput({"xmllint", "--xpath", xpath, mLook});
    }

    ScratchFolder mFolder;
    std::filesystem::path mLook = mFolder / "out.look";
};

std::vector<float> DecodeFloats(std::string_view quotedHex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 1; std::isxdigit(quotedHex[i]); i += 2)
        bytes.push_back(std::stoi(std::string(quotedHex.substr(i, 2)), nullptr, 16));
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

TEST_F(CameraLook, TheLookCommandWritesTheDefaultGradingWithTheCamerasCube)
{
    for (const CameraLut& lut :
         {CameraLut{}, {2, 0, 0.5f, -3, 29}, {5, 1023, 1.25f, 0.125f, 300}}) {
        ASSERT_EQ(RunLook(CameraLookValues(CameraLutBlock(lut))).err, "");
        EXPECT_EQ(Query("count(/Kestrine/keyframe/shader)"), "30\n");
        EXPECT_EQ(Query("string(//shader[10]/parameters/LUT)"), Query("string(//lut/filename)"));

        std::vector<float> expected;
        for (uint32_t index = 0; index < lut.size * lut.size * lut.size; ++index) {
            for (const double value : GetEntry(lut, index % lut.size, index / lut.size % lut.size,
                                               index / lut.size / lut.size))
                expected.push_back(value / std::max(lut.divisor, 1u) * lut.scale + lut.offset);
            expected.push_back(1);
        }
        EXPECT_EQ(DecodeFloats(Query("string(//lut/data)")), expected);
    }
}

TEST_F(CameraLook, ALookThatIsBurnedInAbsentOrMalformedIsNotHandedOver)
{
    const std::string good = CameraLutBlock({});
    const auto patched = [&](size_t offset, const std::string& bytes) {
        return CameraLookValues(std::string(good).replace(offset, bytes.size(), bytes));
    };
    const std::pair<std::vector<KeyedValue>, int> cases[] = {
        {CameraLookValues(good, "yES"), 3},
        {{CameraLookValues(good)[0]}, 0},
        {{CameraLookValues(good)[1]}, 0},
        {CameraLookValues(good.substr(0, good.size() - 1)), 0},
        {CameraLookValues(good.substr(0, 20)), 0},
        {patched(0, U32(28)), 0},
        {patched(0, U32(0xFFFFFFF0)), 0},
        {patched(4, "ALOk"), 0},
        {patched(16, U32(0x7FC00000)), 0},
        {patched(24, U16(1)), 0},
        {patched(24, U16(255)), 0}};
    for (const auto& [values, answer] : cases) {
        const ToolResult result = RunLook(values);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr("camera look"));
        // An importer that answered Ok with nothing says so beside its code.
        EXPECT_THAT(result.err,
                    testing::EndsWith(answer ? fmt::format("(result {})\n", answer)
                                             : std::string("the movie carries none that can be "
                                                           "used\n")));
        EXPECT_FALSE(exists(mLook));
    }
}

TEST_F(CameraLook, TheHostGetsOneEffectByItsMatchName)
{
    const Solvane::Plugin plugin;
    const Solvane::Movie movie(plugin, WriteMovieWith(CameraLookValues(CameraLutBlock({}))));
    const auto look = movie.GetSourceSettings();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->matchName, "NQ.OSTL Kestrine");
    EXPECT_THAT(std::string(look->Data()), testing::EndsWith("</Kestrine>\n"));

    SourceSettingsRecord record{.privateData = movie.GetInstance()};
    EXPECT_EQ(plugin.SendIndexed(Selector::GetSourceSettings, 1, &record),
              ImportResult::OtherError);
    EXPECT_EQ(uint32_t{record.dataSize}, 0u);
}

} // namespace
