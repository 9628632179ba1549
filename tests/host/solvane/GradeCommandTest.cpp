// solvane grade: frames through the engine with a LUT file or the camera's look, against ffmpeg's
// trilinear lut3d on the same movie.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/CameraLook.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

using namespace Testing;
using testing::HasSubstr;

namespace {

/// A smooth, asymmetric cube whose channels each depend on more than one input.
std::string MakeCube(uint32_t size)
{
    std::string text = fmt::format("LUT_3D_SIZE {}\n", size);
    // Red runs fastest and blue slowest, which is the order of the rows in a .cube file.
    for (uint32_t b = 0; b < size; ++b)
        for (uint32_t g = 0; g < size; ++g)
            for (uint32_t r = 0; r < size; ++r) {
                // Dividing by size - 1 puts the first grid point at 0 and the last at 1, so size
                // must be at least 2. With size 3 the points are 0, 0.5 and 1.
                const double R = r / (size - 1.0), G = g / (size - 1.0), B = b / (size - 1.0);
                // The values stay within 0 to 1 even without the cap: red reaches 0.95 and blue
                // 0.9, while green runs from 0 (G = 0, B = 1) to 1 (G = 1, B = 0).
                text += fmt::format("{:.7f} {:.7f} {:.7f}\n",
                                    std::min(1.0, 0.7 * R * R + 0.2 * G + 0.05),
                                    std::min(1.0, 0.9 * G - 0.1 * B + 0.1),
                                    std::min(1.0, 0.8 * std::sqrt(B) + 0.1 * R));
            }
    return text;
}

// The tests make a movie and a look in a scratch folder and run solvane on them. They then compare
// the picture with one that ffmpeg or a formula gives, or check that a refusal names its cause and
// leaves no output. The helpers use fixed file names, so two movies from the same helper cannot
// stand side by side in one test.
class Grade : public testing::Test
{
protected:
    ToolResult RunGrade(std::vector<std::string> arguments) const
    {
        // The option goes before the command word and keeps these runs on the native road, without
        // the movie client.
        arguments.insert(arguments.begin(), {BinFolder() / "solvane", "--no-fallback", "grade"});
        return RunTool(arguments);
    }

    /// ffmpeg's colour test picture as an uncompressed 8-bit RGB movie of `frames` frames.
    std::filesystem::path TestSource(const std::string& size, int frames) const
    {
        const auto movie = mFolder / "clip.mov";
        // Uncompressed RGB gives both sides the same input values, with no conversion from YCbCr
        // in which they could differ. ffmpeg runs without -y and does not replace a file unasked,
        // so a test can call this only once.
        ToolOutput({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=" + size + ":rate=25", "-frames:v", std::to_string(frames),
                    "-c:v", "rawvideo", "-pix_fmt", "rgb24", movie});
        return movie;
    }

    /// A picture with a different colour at every pixel, in 8-bit 4:2:2, that carries the look.
    /// The camera movie's frame: 2vuy, Cb Y Cr Y for each pair of pixels.
    static constexpr int kWidth = 48, kHeight = 24;
    // One step of x covers two pixels, so kWidth must be even. The values have to fit a byte: at
    // this size Cb runs from 64 to 202, Cr from 108 to 223 and luma from 40 to 252. A larger
    // picture would wrap in the cast to char.
    static std::string CameraPixels()
    {
        std::string pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; x += 2)
                for (const int value :
                     {64 + 3 * x, 40 + 7 * y + x, 200 - 2 * x + y, 45 + 7 * y + x})
                    pixels += char(value);
        return pixels;
    }

    std::filesystem::path CameraMovie(const CameraLut& lut) const
    {
        TestMovie movie;
        movie.tracks.push_back(VideoTrack("2vuy", kWidth, kHeight, {CameraPixels()}));
        movie.keyedValues = CameraLookValues(CameraLutBlock(lut));
        return WriteMovie(mFolder / "camera.mov", movie);
    }

    std::filesystem::path WriteCube(uint32_t points) const
    {
        const auto cube = mFolder / "look.cube";
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // a tool opens it. The tests below write their files in the same way.
        std::ofstream(cube) << MakeCube(points);
        return cube;
    }

    /// The frame as 8-bit RGB, read by ffmpeg from a PNG file, or from the movie through `filter`.
    std::string Rgb(const std::filesystem::path& input, const std::string& filter = "") const
    {
        std::vector<std::string> line = {"ffmpeg", "-loglevel", "error", "-i", input};
        // The filter selects the frame, and -frames:v 1 ends the run once it is out. A comma
        // inside a filter's argument has to come as \, because ffmpeg takes a plain one as the
        // start of the next filter.
        if (!filter.empty())
            line.insert(line.end(), {"-vf", filter, "-frames:v", "1"});
        line.insert(line.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        return ToolOutput(line);
    }

    /// Grading with the look file `name` in the scratch folder fails with one line that says
    /// `says`, and writes nothing.
    void ExpectRefused(const std::filesystem::path& movie, const std::string& name,
                       const std::string& says) const
    {
        SCOPED_TRACE(name);
        const ToolResult result =
            RunGrade({movie, "--look", (mFolder / name).string(), "-o", mOutput});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr(says));
        // A single newline means a single line in all, with no second message and no usage text
        // after it.
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 1) << result.err;
        EXPECT_FALSE(std::filesystem::exists(mOutput));
    }

    /// Every sample within `steps` 8-bit steps of ffmpeg's.
    /// Only where `compared` holds for the sample's pixel, when it is given.
    static void ExpectWithinSteps(const std::string& ours, const std::string& theirs, int steps,
                                  const std::vector<bool>& compared = {})
    {
        // A failed ASSERT leaves this helper only, not the test that called it. It keeps the loop
        // from reading past the end of the shorter string.
        ASSERT_EQ(ours.size(), theirs.size());
        int largest = 0;
        // Three samples make a pixel, so sample i belongs to entry i / 3 of compared. The casts to
        // uint8_t matter where char is signed, as a byte of 200 would count as -56 there.
        for (size_t i = 0; i < ours.size(); ++i)
            if (compared.empty() || compared[i / 3])
                largest =
                    std::max(largest, std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))));
        EXPECT_LE(largest, steps);
    }

    ScratchFolder mFolder;
    std::filesystem::path mOutput = mFolder / "graded.png";
};

TEST_F(Grade, ACubeFileGradesAsFfmpegsTrilinearLut3dOnEitherEngine)
{
    const auto movie = TestSource("96x54", 3);
    const auto cube = WriteCube(33);
    // Each engine grades a different frame into the same output file, so a run that left the
    // earlier picture in place would be compared with the wrong frame.
    for (const auto& [engine, frame] : {std::pair{"cpu", 1}, {"opencl", 2}}) {
        SCOPED_TRACE(engine);
        const ToolResult result = RunGrade({movie, "--look", cube, "--engine", engine, "--pick",
                                            std::to_string(frame), "-o", mOutput});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The same 8-bit pictures in, and one rounding to 8 bits out on each side.
        ExpectWithinSteps(Rgb(mOutput),
                          Rgb(movie, fmt::format("select=eq(n\\,{}),lut3d=file={}:interp=trilinear",
                                                 frame, cube.string())),
                          1);
    }
}

TEST_F(Grade, WithoutALookFileTheCamerasCubeGradesTheFrames)
{
    const CameraLut lut{.size = 17};
    const auto path = CameraMovie(lut);

    std::string cube = fmt::format("LUT_3D_SIZE {}\n", lut.size);
    // Unfolds i into grid positions with red fastest, as the .cube rows need. For size 17, i = 308
    // gives red 308 % 17 = 2, green 18 % 17 = 1 and blue 18 / 17 = 1.
    for (uint32_t i = 0; i < lut.size * lut.size * lut.size; ++i) {
        const auto entry =
            GetEntry(lut, i % lut.size, i / lut.size % lut.size, i / lut.size / lut.size);
        // The entries are 16-bit, so 65535 stands for 1.0.
        cube += fmt::format("{:.7f} {:.7f} {:.7f}\n", entry[0] / 65535.0, entry[1] / 65535.0,
                            entry[2] / 65535.0);
    }
    const auto cubePath = mFolder / "camera.cube";
    std::ofstream(cubePath) << cube;

    // The frame as the engine is to see it: BT.601 of video range, each pair's chroma for both of
    // its pixels, as float planes G, B, R that ffmpeg grades. Each side rounds once to 8 bits.
    // Colours beyond 0 to 1 reach the engine as they are, where ffmpeg's lookup stops at the
    // cube's edge: they are not compared.
    std::string planes(size_t(kWidth) * kHeight * 3 * sizeof(float), '\0');
    std::vector<bool> inside(size_t(kWidth) * kHeight);
    const std::string pixels = CameraPixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The integer division takes both pixels of a pair to the same four bytes. For x = 5,
            // y = 1 it is 53 / 2 * 4 = 104: row 1 starts at byte 96, and the pair of pixels 4 and
            // 5 lies 8 bytes further on.
            const auto* pair = reinterpret_cast<const uint8_t*>(&pixels[(y * kWidth + x) / 2 * 4]);
            // In video range black is 16 and white 235, which makes 219 steps; chroma is centred
            // on 128 and spans 224. Byte 1 holds the left pixel's luma and byte 3 the right one's.
            const double luma = (pair[x % 2 ? 3 : 1] - 16) / 219.0;
            const double cb = (pair[0] - 128) / 224.0, cr = (pair[2] - 128) / 224.0;
            const double red = luma + 2 * (1 - 0.299) * cr, blue = luma + 2 * (1 - 0.114) * cb;
            // Green comes last because it is what remains of luma = 0.299 R + 0.587 G + 0.114 B
            // once red and blue are known.
            const double green = (luma - 0.299 * red - 0.114 * blue) / (1 - 0.299 - 0.114);
            const size_t at = size_t(y) * kWidth + x;
            // The first pixel, for one, is left out: Cb 64, Y 40 and Cr 200 give a red of 0.56 but
            // a blue of about -0.40.
            inside[at] = std::ranges::all_of(std::array{red, green, blue},
                                             [](double v) { return v >= 0 && v <= 1; });
            for (const auto& [plane, value] : {std::pair{0, green}, {1, blue}, {2, red}}) {
                const auto sample = float(value);
                // A plane holds 48 * 24 = 1152 floats. Red, plane 2, of the pixel at 53 starts at
                // byte (2 * 1152 + 53) * 4 = 9428. The floats are copied in the machine's own byte
                // order, which has to be little-endian to fit the gbrpf32le that ffmpeg is told.
                std::memcpy(&planes[((plane * size_t(kHeight) * kWidth) + at) * sizeof(float)],
                            &sample, sizeof sample);
            }
        }
    }
    const auto floats = mFolder / "shot.raw";
    std::ofstream(floats, std::ios::binary) << planes;
    const std::string expected =
        ToolOutput({"ffmpeg", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s",
                    fmt::format("{}x{}", kWidth, kHeight), "-i", floats, "-vf",
                    fmt::format("lut3d=file={}:interp=trilinear", cubePath.string()), "-f",
                    "rawvideo", "-pix_fmt", "rgb24", "-"});
    // No --look is given, so the look has to come from the movie's own keyed values.
    const ToolResult result = RunGrade({path, "-o", mOutput});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // More than 288 of the 1152 pixels must be open to comparison. Without this, a mask that is
    // nearly empty would let the next check pass with little compared.
    ASSERT_GT(std::ranges::count(inside, true), kWidth * kHeight / 4);
    ExpectWithinSteps(Rgb(mOutput), expected, 1, inside);

    // The look as the look command writes it grades the same way from its file.
    const auto lookFile = mFolder / "camera.look";
    ASSERT_EQ(RunTool({BinFolder() / "solvane", "look", path, "-o", lookFile}).exitCode, 0);
    const ToolResult fromFile = RunGrade({path, "--look", lookFile, "-o", mOutput});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    ExpectWithinSteps(Rgb(mOutput), expected, 1, inside);
}

TEST_F(Grade, AColourDecisionListGradesAsTheAscFormula)
{
    const auto movie = TestSource("64x36", 2);
    // Slopes, offsets and powers that keep every value within 0 to 1, where nothing is clamped.
    constexpr double kSlope[] = {0.8, 0.9, 0.7}, kOffset[] = {0.05, 0.02, 0.1},
                     kPower[] = {1.0, 1.2, 0.8};
    const auto cdl = mFolder / "shot.cdl";
    // A saturation of 1 leaves colours alone, so slope, offset and power on each channel by itself
    // are the whole of the grade, and the loop below needs no mixing of channels.
    std::ofstream(cdl) << fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<ColorDecisionList xmlns="urn:ASC:CDL:v1.01"><ColorDecision><ColorCorrection id="shot">
<SOPNode><Slope>{} {} {}</Slope><Offset>{} {} {}</Offset><Power>{} {} {}</Power></SOPNode>
<SatNode><Saturation>1.0</Saturation></SatNode></ColorCorrection></ColorDecision>
</ColorDecisionList>
)",
        kSlope[0], kSlope[1], kSlope[2], kOffset[0], kOffset[1], kOffset[2], kPower[0], kPower[1],
        kPower[2]);
    const ToolResult result = RunGrade({movie, "--look", cdl, "--pick", "1", "-o", mOutput});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::string expected = Rgb(movie, "select=eq(n\\,1)");
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t c = i % 3;
        // Slope first, then offset, then power. A green of 255 gives (1 * 0.9 + 0.02) ^ 1.2 =
        // 0.905, which is written as 231.
        const double value =
            std::pow(uint8_t(expected[i]) / 255.0 * kSlope[c] + kOffset[c], kPower[c]);
        expected[i] = char(std::lround(value * 255));
    }
    ExpectWithinSteps(Rgb(mOutput), expected, 1);
}

TEST_F(Grade, AnUnreadableLookOrAnUnknownEngineFailsAndLeavesNoOutput)
{
    const auto movie = TestSource("32x16", 1);
    const auto junk = mFolder / "junk.cube";
    std::ofstream(junk) << "LUT_3D_SIZE banana\n";
    const struct
    {
        std::vector<std::string> arguments;
        // An engine name that solvane does not know is a usage error and gives 2; a look that is
        // missing or cannot be read gives 1. The last row asks for OpenCL and still expects the
        // look file to be named, so a bad look has to be reported ahead of a missing device.
        int exitCode;
        const char* says;
    } cases[] = {
        {{movie, "--look", junk, "-o", mOutput}, 1, "junk.cube"},
        {{movie, "--look", mFolder / "absent.look", "-o", mOutput}, 1, "absent.look"},
        {{movie, "-o", mOutput}, 1, "camera look"},
        {{movie, "--look", junk, "--engine", "vulkan", "-o", mOutput}, 2, "vulkan"},
        {{movie, "--look", junk, "--engine", "opencl", "-o", mOutput}, 1, "junk.cube"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolResult result = RunGrade(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_THAT(result.err, HasSubstr(c.says));
        EXPECT_FALSE(std::filesystem::exists(mOutput));
    }
}

TEST_F(Grade, ALookFileThatCannotBeUsedIsRefusedWithItsCause)
{
    const auto movie = TestSource("32x16", 1);
    const std::string cube = MakeCube(3);
    const auto withRow = [&](int row, const char* text) {
        std::string changed = cube;
        size_t at = changed.find('\n');
        for (int i = 0; i < row; ++i)
            at = changed.find('\n', at + 1);
        // at is the newline before the row, so the row begins at at + 1 and its length leaves out
        // the newline that ends it. The last row works too, because MakeCube ends each row with a
        // newline.
        return changed.replace(at + 1, changed.find('\n', at + 1) - at - 1, text);
    };
    // A 16-bit table of more entries than the format has, longer than its texts are (1 MiB).
    std::string longTable = "LUT: 3 65536\n";
    for (int i = 0; i < 3 * 65536; ++i)
        longTable += "65535\n";
    const std::pair<std::string, std::string> files[] = {
        {"nan.cube", withRow(4, "0 nan 0")},
        {"9.cube", "LUT_3D_SIZE 2\n" + cube.substr(cube.find('\n') + 1)},
        {"257.cube", "LUT_3D_SIZE 257\n" + std::string(1000, '0')},
        {"comma.cube", withRow(0, "0,1 0,1 0,1")},
        {"domain.cube", "DOMAIN_MIN 1 1 1\nDOMAIN_MAX 1 1 1\n" + cube},
        {"slope.cdl", "<ColorCorrection><SOPNode><Slope>NaN 1 1</Slope></SOPNode>"
                      "</ColorCorrection>"},
        {"power.cc", "<ColorCorrection><SOPNode><Power>1 -1 1</Power></SOPNode>"
                     "</ColorCorrection>"},
        {"junk.cube", "no LUT"},
        {"empty.look", ""},
        {"shaper.csp", "CSPLUTV100\n1D\n\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n\n2\n0\n1\n"},
        {"long.lut", longTable},
    };
    for (const auto& [name, content] : files)
        std::ofstream(mFolder / name) << content;
    std::filesystem::create_directory(mFolder / "folder.cube");
    // A plain open of a pipe for reading waits until something writes to it, and nothing does
    // here. The kind of file has to be found out without such a wait, or the test would hang.
    ASSERT_EQ(mkfifo((mFolder / "fifo.cube").c_str(), 0600), 0);
    std::filesystem::create_symlink(mFolder / "absent.cube", mFolder / "dangling.cube");
    // Reading this one would not come to an end. The message has to tell what the link leads to,
    // under the link's own name.
    std::filesystem::create_symlink("/dev/zero", mFolder / "zero.cube");
    // Sparse: it takes no room on the disk.
    std::ofstream(mFolder / "huge.cube").close();
    // 200 << 20 is 209715200 bytes, so the file is one byte above the limit of 200 MiB.
    std::filesystem::resize_file(mFolder / "huge.cube", (200 << 20) + 1);

    // absent.cdl is in no list above and stays missing. The counts follow from the files: a cube
    // of size 2 needs 2 * 2 * 2 = 8 rows, while the rows taken over from the three-point cube are
    // 27.
    const std::pair<std::string, const char*> cases[] = {
        {"nan.cube", "nan.cube: a .cube LUT, line 6: a value is not finite"},
        {"9.cube",
         "9.cube: a .cube LUT, line 1: LUT_3D_SIZE 2 gives 8 rows, but the file holds 27"},
        {"257.cube", "257.cube: a .cube LUT, line 1: the size 257 is out of range (2 to 256)"},
        {"comma.cube", "comma.cube: a .cube LUT, line 2: \"0,1 0,1 0,1\" is not three numbers: "
                       "a decimal comma is not read, write 0.5 for 0,5"},
        {"domain.cube",
         "domain.cube: a .cube LUT, the domain's maximum 1 is not above its minimum 1"},
        {"slope.cdl",
         "slope.cdl: a colour decision list, its Slope holds \"NaN\", which is not a number"},
        {"power.cc", "power.cc: a colour decision list, its Power -1 is out of range (above 0, "
                     "up to 3.4e38)"},
        {"junk.cube", "junk.cube: holds no look, LUT or colour decision list"},
        {"shaper.csp", "shaper.csp: a cineSpace LUT (.csp), which is not read"},
        {"long.lut", "long.lut: a LUT: table, line 1: the entries must be 1 to 1024"},
        {"folder.cube", "folder.cube: is a folder, not a look, LUT or colour decision list"},
        {"fifo.cube", "fifo.cube: is not a regular file but a device, pipe or socket"},
        {"/dev/zero", "/dev/zero: is not a regular file but a device, pipe or socket"},
        {"huge.cube", "huge.cube: holds 209715201 bytes, more than its kind of file can (200 MiB)"},
        {"absent.cdl", "absent.cdl: cannot be read: there is no such file"},
        {"empty.look", "empty.look: is empty"},
        {"dangling.cube", "dangling.cube: cannot be read: there is no such file"},
        {"zero.cube", "zero.cube: is not a regular file but a device, pipe or socket"},
    };
    for (const auto& [name, says] : cases)
        ExpectRefused(movie, name, says);
}

TEST_F(Grade, ALookThatIsDamagedOrNoLookIsRefusedWithItsCause)
{
    // The camera's look, as the look command writes it, and damaged copies of it.
    const auto movie = CameraMovie({.size = 17});
    const auto cameraLook = mFolder / "camera.look";
    ASSERT_EQ(RunTool({BinFolder() / "solvane", "look", movie, "-o", cameraLook}).exitCode, 0);
    std::string look;
    // With a NUL as the delimiter getline reads the whole text in one call, line ends included,
    // since the look holds no NUL.
    std::getline(std::ifstream(cameraLook), look, '\0');
    // Makes a damaged copy by replacing the first place where from occurs. When the text is not
    // there, the expectation reports it and the look comes back unchanged, so a change in what the
    // look command writes shows up here and not only as a puzzling message later.
    const auto changed = [&](std::string_view from, std::string_view to) {
        std::string text = look;
        const size_t at = text.find(from);
        EXPECT_NE(at, text.npos) << from;
        return at == text.npos ? text : text.replace(at, from.size(), to);
    };
    // Takes the element with its indent and its line end: </lut> has 6 characters, and the seventh
    // is the newline.
    const std::string lutElement =
        look.substr(look.find("  <lut>"), look.find("</lut>") + 7 - look.find("  <lut>"));
    // 300 open elements go past the limit of 256 that the message names. They need no closing
    // tags, as the reader has to stop before it could miss them.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    // Skips the 7 characters of the tag and its quote, then takes 8 hexadecimal digits, which are
    // the four bytes of one float.
    const std::string entries = look.substr(look.find("<data>\"") + 7, 8);

    const std::pair<std::string, std::string> files[] = {
        {"svg.look", R"(<svg><rect>"1"</rect></svg>)"},
        {"hello.look", "hello"},
        {"size16.look", changed("<size>\"17\"</size>", "<size>\"16\"</size>")},
        {"nan.look", changed("<min>\"0,0,0\"</min>", "<min>\"nan,0,0\"</min>")},
        {"wide.look", changed("<max>\"1,1,1\"</max>", "<max>\"1,1e39,1\"</max>")},
        // The first red, as a float NaN.
        {"entry.look", changed("<data>\"" + entries, "<data>\"0000C07F")},
        {"deep.look", changed("<keyframe>", "<keyframe>" + deep)},
        {"cut.look", look.substr(0, look.size() / 2)},
        {"nokey.look", "<Kestrine><name>\"x\"</name></Kestrine>"},
        {"empty.look", "<look></look>"},
        {"nolut.look", changed(lutElement, "")},
    };
    for (const auto& [name, content] : files)
        std::ofstream(mFolder / name) << content;
    // Skips the 11 characters of the tag and its quote. The name is taken to be 37 characters
    // long; with another length the messages below would not match.
    const std::string lutName = look.substr(look.find("<filename>\"") + 11, 37);

    // The digits follow from four floats an entry at 8 digits each: 16 * 16 * 16 * 32 = 131072 for
    // the claimed size, and 17 * 17 * 17 * 32 = 157216 for the data that is really there. cut.look
    // names no line number, since that depends on where half of the text ends.
    const std::pair<std::string, std::string> cases[] = {
        {"svg.look", "svg.look: holds no look: its root element is <svg>, where a look document "
                     "has <Kestrine> and a look file <look>"},
        {"hello.look", "hello.look: holds no look: it is not XML (line 1: Expected <)"},
        {"size16.look", "size16.look: a look document, its LUT \"" + lutName +
                            "\": a 16-point cube takes 131072 hexadecimal digits, but its data "
                            "holds 157216"},
        {"nan.look", "nan.look: a look document, its LUT \"" + lutName +
                         "\": its min \"nan,0,0\" is not three finite numbers"},
        {"wide.look", "wide.look: a look document, its LUT \"" + lutName +
                          "\": a bound of its domain is not finite"},
        {"entry.look", "entry.look: a look document, its LUT \"" + lutName +
                           "\": entry 0 holds a value that is not finite"},
        {"deep.look", "deep.look: a look document, line 5: Elements are nested more than 256 deep"},
        {"cut.look", "cut.look: a look document, line "},
        {"nokey.look", "nokey.look: a look document, it holds no keyframe"},
        {"empty.look",
         "empty.look: a look file, line 1: The look file's root element holds nothing"},
    };
    for (const auto& [name, says] : cases)
        ExpectRefused(movie, name, says);

    // A LUT layer whose LUT the look lacks, or whose LUT file is there and damaged, reads, and
    // neither engine renders it.
    const auto damaged = mFolder / "damaged.cube";
    std::ofstream(damaged) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n"
                              "0 nan 1\n1 1 1\n";
    std::string namesDamaged = changed(lutElement, "");
    // Puts the damaged file's path wherever the look names its LUT. The loop ends because the path
    // does not itself contain the name that is searched for.
    for (size_t at; (at = namesDamaged.find(lutName)) != namesDamaged.npos;)
        namesDamaged.replace(at, lutName.size(), damaged.string());
    std::ofstream(mFolder / "badfile.look") << namesDamaged;
    // Unlike the looks above, these two are accepted on reading and fail at the first frame, so
    // the message begins with "cannot grade frame 0". The opencl runs need a device, as a machine
    // without one gives another message.
    for (const char* name : {"nolut.look", "badfile.look"})
        for (const auto& [engine, says] :
             {std::pair{"cpu", "the look names a LUT that it does not carry and that no LUT file "
                               "provides, or whose file cannot be read (engine error detail 1)"},
              {"opencl", "the OpenCL engine cannot render the look"}}) {
            SCOPED_TRACE(std::string(name) + " " + engine);
            const ToolResult result = RunGrade(
                {movie, "--look", (mFolder / name).string(), "--engine", engine, "-o", mOutput});
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_THAT(result.err, HasSubstr("cannot grade frame 0 with " +
                                              (mFolder / name).string() + ": " + says));
            EXPECT_FALSE(std::filesystem::exists(mOutput));
        }
}

TEST_F(Grade, AnEmptyLookOfEitherKindGradesNothing)
{
    const auto movie = TestSource("32x16", 1);
    // A look file and a look document, each well formed but without a single layer. Unlike the
    // <look></look> refused above, the first has a shaders element in its root.
    const std::pair<const char*, const char*> looks[] = {
        {"file.look", "<look><shaders></shaders></look>"},
        {"document.look", "<Kestrine><keyframe><time>\"0\"</time></keyframe></Kestrine>"},
    };
    for (const auto& [name, content] : looks) {
        SCOPED_TRACE(name);
        std::ofstream(mFolder / name) << content;
        const ToolResult result =
            RunGrade({movie, "--look", (mFolder / name).string(), "-o", mOutput});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The picture as ffmpeg reads the movie, through float and back to 8 bits.
        ExpectWithinSteps(Rgb(mOutput), Rgb(movie, "select=eq(n\\,0)"), 1);
        // Without this the second look could pass on the picture that the first one left.
        std::filesystem::remove(mOutput);
    }
}

TEST_F(Grade, ALookOfMoreLayersToAKeyThanAreReadIsRefusedWithTheLimit)
{
    const auto movie = TestSource("32x16", 1);
    // One layer to a line, so that the line number in the message tells which layer was one too
    // many.
    const auto layers = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<shader><name>\"Linearize\"</name></shader>\n";
        return text;
    };
    const auto document = mFolder / "many.look";
    std::ofstream(document) << "<Kestrine>\n<keyframe>\n"
                            << layers(100'000) << "</keyframe>\n</Kestrine>\n";
    const auto file = mFolder / "file.look";
    std::ofstream(file) << "<look><shaders>\n" << layers(1025) << "</shaders></look>\n";
    const auto fits = mFolder / "fits.look";
    std::ofstream(fits) << "<Kestrine>\n<keyframe>\n"
                        << layers(1024) << "</keyframe>\n</Kestrine>\n";

    for (const auto& [look, says] :
         {std::pair{document, "many.look: a look document, line 1027: a key holds more than 1024 "
                              "layers, the most that is read"},
          {file, "file.look: a look file, line 1026: a key holds more than 1024 layers"}}) {
        const ToolResult result = RunGrade({movie, "--look", look, "-o", mOutput});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr(says));
        EXPECT_FALSE(std::filesystem::exists(mOutput));
    }
    // Exactly 1024 layers are still read, so the limit itself is allowed.
    EXPECT_EQ(RunGrade({movie, "--look", fits, "-o", mOutput}).exitCode, 0);
}

TEST_F(Grade, ThreadsGradeAllFramesOfAMovieInTheOrderOfThePick)
{
    // Named for the thread sanitizer's run: the frames are graded one engine to a core.
    const auto movie = TestSource("64x36", 12);
    const auto cube = WriteCube(17);
    // Out of order, with a range in the middle: it stands for the eight frames 11, 0, 5, 6, 7, 8,
    // 9 and 3. Frames written as they are finished, or sorted by number, would not match.
    const std::string pick = "11,0,5-9,3";
    const ToolResult all = RunGrade({movie, "--look", cube, "--pick", pick, "-o", "-"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // The same frames, each graded by a process of its own and joined in the order of the pick.
    // With one frame to a run, no order between threads can affect this side.
    std::string oneByOne;
    for (const char* frame : {"11", "0", "5", "6", "7", "8", "9", "3"})
        oneByOne += ToolOutput({BinFolder() / "solvane", "--no-fallback", "grade", movie, "--look",
                                cube, "--pick", frame, "-o", "-"});
    // Eight frames of 64 * 36 pixels at 16 bytes each, 294912 bytes in all. The check tells a
    // missing frame apart from a wrong one.
    EXPECT_EQ(all.out.size(), size_t(64) * 36 * 16 * 8);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both strings of raw bytes.
    EXPECT_TRUE(all.out == oneByOne);
}

} // namespace
