// A camera's look on its way from a movie's metadata to the host.
#include "tests/support_movies/CameraLook.h"
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gmock/gmock.h>
#include <regex>
#include <set>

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
        {patched(24, U16(255)), 0},
        // Items of other types than a camera gives them.
        {{{"com.arri.camera.LookFileBurnedIn", "yES", 0}, CameraLookValues(good)[1]}, 3},
        {{CameraLookValues(good)[0], {"com.arri.camera.look.lut3d_with_cdl", "No", 1}}, 0}};
    for (const auto& [values, answer] : cases) {
        // info tells the same without a look: there is none.
        EXPECT_THAT(
            ToolOutput({BinFolder() / "solvane", "--no-fallback", "info", WriteMovieWith(values)}),
            HasSubstr("\"camera_look\": false"));
        const ToolResult result = RunLook(values);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr("camera look"));
        // Once, and in words alone.
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 1) << result.err;
        // An importer that answered Ok with nothing says so beside its code.
        EXPECT_THAT(result.err,
                    testing::EndsWith(answer ? fmt::format("(result {})\n", answer)
                                             : std::string("the movie carries none that can be "
                                                           "used\n")));
        EXPECT_FALSE(exists(mLook));
    }
}

// The size is told before the look is made, and is the look's own: the host's copy holds the
// document and nothing more, which info reads as the offer of a look.
TEST_F(CameraLook, TheSizeToldFirstIsThatOfTheLook)
{
    const Solvane::Plugin plugin;
    for (const uint32_t size : {2u, 3u, 10u, 33u}) {
        SCOPED_TRACE(size);
        const auto movie = WriteMovieWith(CameraLookValues(CameraLutBlock({.size = size})));
        EXPECT_TRUE(Solvane::Movie(plugin, movie).OffersSourceSettings());
        const auto look = Solvane::Movie(plugin, movie).GetSourceSettings();
        ASSERT_TRUE(look);
        EXPECT_THAT(std::string(look->Data()), testing::EndsWith("</lut>\n  <properties>\n  "
                                                                 "</properties>\n</Kestrine>\n"));
        EXPECT_THAT(ToolOutput({BinFolder() / "solvane", "--no-fallback", "info", movie}),
                    HasSubstr("\"camera_look\": true"));
    }
}

/// A look's document, but for its identifier, which each conversion makes anew.
std::string WithoutGuid(const std::string& look)
{
    return std::regex_replace(look, std::regex("<guid>[^<]*</guid>"), "");
}

// Whatever type the writer gave each item, a look that is a look by its bytes is handed over, and
// any other answer is a refusal: no exception may reach the entry, where a host that does not
// catch it would end.
TEST_F(CameraLook, EveryTypeOfEachItemGivesTheLookOrARefusal)
{
    const CapturedAlerts alerts(true);
    const Solvane::Plugin plugin;
    const auto ask = [&](std::vector<KeyedValue> values) {
        const Solvane::Movie movie(plugin, WriteMovieWith(std::move(values)));
        ImportResult answer = ImportResult::Failed;
        const auto look = movie.GetSourceSettings(&answer);
        return std::pair(answer, look ? WithoutGuid(std::string(look->Data())) : std::string());
    };
    // It begins with zero bytes, which text keeps too.
    const std::string block = CameraLutBlock({});
    const auto [answer, expected] = ask(CameraLookValues(block));
    ASSERT_EQ(answer, ImportResult::Ok);
    ASSERT_THAT(expected, HasSubstr("</Kestrine>"));

    for (const uint32_t type : kMetadataTypes) {
        const auto flag = [&](const std::string& text) {
            return KeyedValue{"com.arri.camera.LookFileBurnedIn", text, type};
        };
        const auto lut = [&](const std::string& bytes) {
            return KeyedValue{"com.arri.camera.look.lut3d_with_cdl", bytes, type};
        };
        const std::vector<KeyedValue> given = CameraLookValues(block);
        const std::pair<std::vector<KeyedValue>, std::pair<ImportResult, std::string>> cases[] = {
            {{flag("No"), given[1]}, {ImportResult::Ok, expected}},
            {{flag(std::string("yES\0", 4)), given[1]}, {ImportResult::Unsupported, ""}},
            {{given[0], lut(block)}, {ImportResult::Ok, expected}},
            {{flag("yes"), lut(block)}, {ImportResult::Unsupported, ""}},
            // Not a look by its bytes: nothing is handed over.
            {{given[0], lut("Yes")}, {ImportResult::Ok, ""}},
            {{given[0], lut(block.substr(0, block.size() - 1))}, {ImportResult::Ok, ""}},
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(ask(cases[i].first), cases[i].second) << "type " << type << ", case " << i;
        }
    }
    EXPECT_THAT(alerts.Texts(), testing::IsEmpty());
}

// A cube of 254 points makes a document of some 500 MiB: under a cap on the address space, that
// is a failure in words, and not the absence of a look. info, which does not make the look, tells
// that there is one.
TEST_F(CameraLook, ALookBeyondTheMemoryIsAFailureInWords)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than the cap leaves";
#endif
    const std::filesystem::path movie =
        WriteMovieWith(CameraLookValues(CameraLutBlock({.size = 254})));
    const std::vector<std::string> capped = {"prlimit", "--as=1073741824", BinFolder() / "solvane",
                                             "--no-fallback"};
    std::vector<std::string> info = capped;
    info.insert(info.end(), {"info", movie});
    const ToolResult told = RunTool(info);
    EXPECT_EQ(told.exitCode, 0) << told.err;
    EXPECT_THAT(told.out, HasSubstr("\"camera_look\": true"));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"look", movie, "-o", mLook}}) {
        std::vector<std::string> arguments = capped;
        arguments.insert(arguments.end(), command.begin(), command.end());
        const ToolResult result = RunTool(arguments);
        EXPECT_EQ(result.exitCode, 1) << command[0];
        EXPECT_EQ(result.err, "solvane: " + movie.string() +
                                  ": cannot read the camera look: the memory for it cannot be had "
                                  "(result 4)\n")
            << command[0];
        EXPECT_EQ(result.out, "") << command[0];
        EXPECT_FALSE(exists(mLook));
    }
}

// Whichever allocation fails, on either side of the entry, the host gets the look or a failure
// that says why; std::bad_alloc itself reaches no one.
TEST_F(CameraLook, EachFailingAllocationGivesTheLookOrAFailureInWords)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    }
    const Solvane::Plugin plugin;
    const Solvane::Movie movie(plugin,
                               WriteMovieWith(CameraLookValues(CameraLutBlock({.size = 2}))));
    const std::string expected = WithoutGuid(std::string(movie.GetSourceSettings()->Data()));
    std::set<std::string> failures;
    bool reachedTheEnd = false;
    for (int failing = 0; !reachedTheEnd; ++failing) {
        ImportResult answer = ImportResult::Failed;
        std::optional<Solvane::SourceSettings> look;
        tAllocationsBeforeFailure = failing;
        try {
            look = movie.GetSourceSettings(&answer);
        } catch (const Solvane::ImportError& error) {
            failures.insert(error.what());
        }
        reachedTheEnd = tAllocationsBeforeFailure >= 0;
        tAllocationsBeforeFailure = -1;
        if (look) {
            ASSERT_EQ(WithoutGuid(std::string(look->Data())), expected) << failing;
        } else if (answer != ImportResult::Ok) {
            failures.insert(fmt::format("answer {}", int32_t(answer)));
        }
    }
    // The importer's failure as it tells the look's size, the host's own as it makes room for
    // the look, or the importer's as it makes the look for the host's room.
    const std::string cause =
        movie.GetName() + ": cannot read the camera look: the memory for it cannot be had";
    EXPECT_THAT(failures, testing::UnorderedElementsAre("answer 4", cause, cause + " (result 4)"));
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

    // A buffer smaller than the size that was asked for is not written past.
    std::string small(16, 'x');
    record.data = small.data();
    record.dataSize = uint32_t(small.size());
    EXPECT_EQ(plugin.SendIndexed(Selector::GetSourceSettings, 0, &record),
              ImportResult::OtherError);
    EXPECT_EQ(small, std::string(16, 'x'));
    EXPECT_EQ(uint32_t{record.dataSize}, look->size);
}

} // namespace
