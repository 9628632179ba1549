// Movies whose track matrix turns or mirrors the picture, as phones and editors write them: the
// movie client shows them as players do, upright and at the turned size, in every layout.
#include "tests/Src/frontend/TrackTurns.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/platform/pixels/Reference.h"
#include "tests/support/Tools.h"

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>

namespace Testing {
namespace {

class ClientRoadTurn : public NativeTest
{
protected:
    ClientRoadTurn() { SetFlag(LobrinClient::kDisabledFlag, "false"); }
};

/// ffprobe's size of the stored pictures, turned by its rotation where that is a quarter turn.
std::pair<int, int> ProbedUprightSize(const std::filesystem::path& path)
{
    const int width = std::stoi(ProbeStreams(path, "width").at(0));
    const int height = std::stoi(ProbeStreams(path, "height").at(0));
    const std::string rotation =
        ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream_side_data=rotation", "-of", "csv=p=0", path.string()});
    const size_t number = rotation.find_first_of("-0123456789");
    const int degrees = number == std::string::npos ? 0 : std::stoi(rotation.substr(number));
    return std::abs(degrees) % 180 == 90 ? std::pair(height, width) : std::pair(width, height);
}

std::vector<int> ForwardThenShuffled(int frames)
{
    std::vector<int> order(static_cast<size_t>(frames));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    return order;
}

// Every turn and mirror of every kind of codec: ffmpeg, which turns its pictures as the matrix
// says, gives the reference pictures and ffprobe the size; 4:2:0 is bit for bit ffmpeg's, BGRA
// within the rounding of another chroma interpolation, frame by frame in linear and shuffled
// order.
TEST_F(ClientRoadTurn, EachTurnShowsFfmpegsUprightPicturesAtTheTurnedSize)
{
    struct Codec
    {
        const char* name;
        int width, height;
        const char* options;
        bool is420;
        bool alpha = false;
    };
    const Codec codecs[] = {
        {"h264", 98, 66, "-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", true},
        {"hevc", 98, 66,
         "-c:v libx265 -x265-params log-level=none:bframes=2 -pix_fmt yuv420p -tag:v hvc1", true},
        {"prores", 97, 65, "-c:v prores_ks -profile:v 2", false},
        {"png", 97, 65, "-c:v png -pix_fmt rgb24", false},
        {"jpeg", 97, 65, "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p", false},
        {"animation", 97, 65, "-c:v qtrle -pix_fmt rgb555be", false},
        {"paletted", 97, 65, "-c:v qtrle -pix_fmt pal8", false},
        {"png-alpha", 97, 65, "-c:v png -pix_fmt rgba", false, true},
        {"prores-alpha", 97, 65, "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", false, true},
    };
    const Turn turns[] = {kUpright,    kQuarter,  kHalf,    kThreeQuarters,
                          kTransposed, kMirrored, kFlipped, kAntiTransposed};
    constexpr int kFrames = 8;
    // ProRes upright is the client's too.
    SetFlag("QT.EnableDirectProResDecode", "0");
    for (const Codec& codec : codecs) {
        const std::filesystem::path made = MakeMovie(
            mFolder / (std::string(codec.name) + ".mov"),
            {.width = codec.width, .height = codec.height, .frames = kFrames, .alpha = codec.alpha},
            codec.options);
        for (const Turn& turn : turns) {
            // The native road reads upright JPEG, in its own layouts.
            if (turn == kUpright && std::string_view(codec.name) == "jpeg")
                continue;
            SCOPED_TRACE(
                fmt::format("{} {} {} {} {}", codec.name, turn[0], turn[1], turn[2], turn[3]));
            std::filesystem::copy_file(made, mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            WriteTurn(mPath, turn);
            const auto [width, height] = ProbedUprightSize(mPath);
            EXPECT_EQ(std::pair(width, height),
                      (turn[0] == 0 ? std::pair(codec.height, codec.width)
                                    : std::pair(codec.width, codec.height)));
            const Movie movie(mPlugin, mPath);
            ASSERT_EQ(movie.GetFrameCount(), kFrames);
            const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
            EXPECT_EQ(std::pair(bgra.width, bgra.height), std::pair(width, height));

            const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false);
            const size_t frameSize = size_t(width) * size_t(height) * 4;
            ASSERT_EQ(expected.size(), frameSize * kFrames);
            const auto reference = [&](int frame) {
                return std::string_view(expected).substr(size_t(frame) * frameSize, frameSize);
            };
            const std::string planar = DecodeVideo(mPath, "-pix_fmt yuv420p");
            const size_t planarSize = planar.size() / kFrames;
            for (const int frame : ForwardThenShuffled(kFrames)) {
                const std::string picture = ReadNow(movie, frame, bgra);
                const double own = MeanDifference(picture, reference(frame));
                EXPECT_LT(own, 2.0) << frame;
                // The stored picture, or another turn of it, is off by far more.
                EXPECT_GT(MeanDifference(picture, reference((frame + 1) % kFrames)), own + 1.0)
                    << frame;
                if (codec.alpha) {
                    // Alpha turns with its pixels.
                    std::string alpha, expectedAlpha;
                    for (size_t at = 3; at < picture.size(); at += 4) {
                        alpha += picture[at];
                        expectedAlpha += reference(frame)[at];
                    }
                    EXPECT_LT(MeanDifference(alpha, expectedAlpha), 1.0) << frame;
                }
                if (codec.is420) {
                    const FrameFormat yuv =
                        movie.ChooseFrameFormat(SvPixelFormat::YUV_420_Planar_8u_601);
                    ASSERT_EQ(yuv.pixelFormat, SvPixelFormat::YUV_420_Planar_8u_601);
                    EXPECT_TRUE(ReadNow(movie, frame, yuv) ==
                                planar.substr(size_t(frame) * planarSize, planarSize))
                        << frame;
                }
            }
        }
    }
}

// YUV that names no matrix takes it by the height of the stored picture, whichever way it is
// shown, as the same movie unturned does and as ffmpeg's reference does: a portrait picture of
// standard definition stays BT.601, and one stored at 480 by 720 stays BT.709 when it is shown
// 720 by 480. Quarter turns, the half turn and mirrors, at even and odd sizes, and widened 4:2:2.
TEST_F(ClientRoadTurn, UntaggedYuvTakesTheMatrixOfItsStoredPicture)
{
    struct Stored
    {
        const char* options;
        int width, height;
    };
    const Stored movies[] = {
        {"-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p", 720, 480},
        {"-c:v libx264 -bf 2 -g 4 -pix_fmt yuv420p", 480, 720},
        {"-c:v mpeg4 -q:v 2 -pix_fmt yuv420p", 640, 360},
        {"-c:v libx265 -x265-params log-level=none -pix_fmt yuv420p -tag:v hvc1", 576, 578},
        {"-c:v libx264 -pix_fmt yuv444p", 719, 481},
        {"-c:v prores_ks -profile:v 2", 575, 577},
        {"-c:v libx264 -pix_fmt yuv420p", 1280, 720},
        {"-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", 482, 722},
        {"-c:v rawvideo -pix_fmt yuyv422 -tag:v yuv2", 722, 482},
    };
    const Turn turns[] = {kUpright, kQuarter, kThreeQuarters, kHalf, kMirrored, kTransposed};
    constexpr int kFrames = 3;
    SetFlag("QT.EnableDirectProResDecode", "0");
    for (const Stored& stored : movies) {
        const std::filesystem::path made = MakeMovie(
            mFolder / "made.mov",
            {.width = stored.width, .height = stored.height, .frames = kFrames}, stored.options);
        const bool is709 = stored.height > 576;
        for (const Turn& turn : turns) {
            // The native road reads upright 4:2:2 in its own layouts.
            if (turn == kUpright && std::string_view(stored.options).starts_with("-c:v rawvideo"))
                continue;
            SCOPED_TRACE(fmt::format("{} {}x{} {} {} {} {}", stored.options, stored.width,
                                     stored.height, turn[0], turn[1], turn[2], turn[3]));
            std::filesystem::copy_file(made, mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            WriteTurn(mPath, turn);
            const Movie movie(mPlugin, mPath);
            if (std::string_view(stored.options).find("yuv420p") != std::string_view::npos) {
                EXPECT_EQ(movie.GetPixelFormats().front(),
                          is709 ? SvPixelFormat::YUV_420_Planar_8u_709
                                : SvPixelFormat::YUV_420_Planar_8u_601);
            }
            const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
            EXPECT_EQ(std::pair(bgra.width, bgra.height), ProbedUprightSize(mPath));
            const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, is709);
            const std::string other = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, !is709);
            const size_t frameSize = expected.size() / kFrames;
            for (const int frame : {2, 0, 1}) {
                const std::string picture = ReadNow(movie, frame, bgra);
                const double own = MeanDifference(
                    picture, std::string_view(expected).substr(frame * frameSize, frameSize));
                EXPECT_LT(own, 1.0) << frame;
                EXPECT_GT(MeanDifference(picture, std::string_view(other).substr(frame * frameSize,
                                                                                 frameSize)),
                          own + 1.0)
                    << frame;
            }
        }
    }
}

/// A raw sensor's picture as a camera's TIFF holds it: one sample of `depth` bits (8 or 16) a
/// pixel, uncompressed, under an RGGB mosaic; `site(x, y)` gives each sample.
std::string MosaicTiff(int width, int height, int depth, const std::function<int(int, int)>& site)
{
    const auto little = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i) & 0xFF);
        return out;
    };
    std::string samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples += little(uint32_t(site(x, y)), depth / 8);
    constexpr int kEntries = 11;
    const uint32_t dataAt = 8 + 2 + kEntries * 12 + 4;
    // Tag, type (3 a short, 4 a long, 1 bytes), count and the value in its four bytes.
    const auto entry = [&](int tag, int type, int count, const std::string& value) {
        return little(uint32_t(tag), 2) + little(uint32_t(type), 2) + little(uint32_t(count), 4) +
               value + std::string(4 - value.size(), '\0');
    };
    const auto shortOf = [&](int tag, uint32_t value) {
        return entry(tag, 3, 1, little(value, 2));
    };
    const auto longOf = [&](int tag, uint32_t value) { return entry(tag, 4, 1, little(value, 4)); };
    constexpr int kColourFilterArray = 32803;
    return "II*" + std::string(1, '\0') + little(8, 4) + little(kEntries, 2) +
           shortOf(256, uint32_t(width)) + shortOf(257, uint32_t(height)) +
           shortOf(258, uint32_t(depth)) + shortOf(259, 1) + shortOf(262, kColourFilterArray) +
           longOf(273, dataAt) + shortOf(277, 1) + shortOf(278, uint32_t(height)) +
           longOf(279, uint32_t(samples.size())) + entry(33421, 3, 2, little(2, 2) + little(2, 2)) +
           entry(33422, 1, 4, std::string("\0\1\1\2", 4)) + little(0, 4) + samples;
}

// A raw sensor's mosaic keeps the colour of each site through a turn or mirror: it is demosaiced
// as it is stored, then turned, so each frame is ffmpeg's demosaiced picture turned by its own
// filters (ffmpeg's autorotation turns the sites themselves, and swaps red and green under a
// quarter turn). A mosaic of one red, one green and one blue value comes out as that colour
// everywhere, whatever the turn (at even sizes); a mosaic of every value comes out as ffmpeg's. 8
// and 16 bits, even and odd sizes.
TEST_F(ClientRoadTurn, ARawSensorsMosaicIsTurnedAfterItsColoursAreFound)
{
    struct Shown
    {
        Turn turn;
        const char* filter;
    };
    const Shown turns[] = {
        {kUpright, "null"},
        {kQuarter, "transpose=clock"},
        {kHalf, "hflip,vflip"},
        {kThreeQuarters, "transpose=cclock"},
        {kTransposed, "transpose=cclock_flip"},
        {kMirrored, "hflip"},
        {kFlipped, "vflip"},
        {kAntiTransposed, "transpose=clock_flip"},
    };
    constexpr int kFrames = 2;
    // Red, green and blue in 8-bit steps, and so in 16 bits.
    constexpr std::array<int, 3> kColour{200, 100, 30};
    for (const int depth : {8, 16}) {
        for (const auto& [width, height] : {std::pair(34, 22), std::pair(35, 23)}) {
            const int most = (1 << depth) - 1;
            // The scaler's colours of an odd last column are its own.
            const bool isEven = width % 2 == 0 && height % 2 == 0;
            const auto solid = [&](int x, int y) {
                const int site = x % 2 + y % 2; // 0 red, 1 green, 2 blue
                return kColour[size_t(site)] * most / 255;
            };
            const auto every = [&](int x, int y) { return (x * 2311 + y * 977 + x * y) % most; };
            for (const bool isSolid : {true, false}) {
                WriteFile(mFolder / "raw.tif",
                          MosaicTiff(width, height, depth,
                                     isSolid ? std::function<int(int, int)>(solid) : every));
                const std::filesystem::path made = mFolder / "made.mov";
                Ffmpeg({"-loop", "1", "-r", "25", "-i", mFolder / "raw.tif"},
                       fmt::format("-frames:v {} -c:v copy", kFrames), {made});
                ASSERT_EQ(ProbeStreams(made, "pix_fmt").at(0),
                          depth == 8 ? "bayer_rggb8" : "bayer_rggb16le");
                for (const Shown& shown : turns) {
                    // Upright, the host's layout is made by the scaler's other road, which
                    // leaves another odd last column.
                    if (!isEven && shown.turn == kUpright)
                        continue;
                    SCOPED_TRACE(fmt::format("{} bits {}x{} {} {}", depth, width, height,
                                             isSolid ? "solid" : "every value", shown.filter));
                    std::filesystem::copy_file(made, mPath,
                                               std::filesystem::copy_options::overwrite_existing);
                    WriteTurn(mPath, shown.turn);
                    const Movie movie(mPlugin, mPath);
                    const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
                    EXPECT_EQ(std::pair(bgra.width, bgra.height), shown.turn[0] == 0
                                                                      ? std::pair(height, width)
                                                                      : std::pair(width, height));
                    const std::string expected = Ffmpeg(
                        {"-noautorotate", "-i", mPath},
                        fmt::format("-vf format=bgra,{}", shown.filter), {"-f", "rawvideo", "-"});
                    const size_t frameSize = size_t(width) * size_t(height) * 4;
                    ASSERT_EQ(expected.size(), frameSize * kFrames);
                    for (const int frame : {1, 0}) {
                        const std::string picture = ReadNow(movie, frame, bgra);
                        EXPECT_TRUE(picture ==
                                    expected.substr(size_t(frame) * frameSize, frameSize))
                            << frame;
                        size_t offColour = 0;
                        for (size_t at = 0; isSolid && isEven && at < picture.size(); at += 4) {
                            for (int channel = 0; channel < 3; ++channel) {
                                const int sample = uint8_t(picture[at + size_t(2 - channel)]);
                                offColour += std::abs(sample - kColour[size_t(channel)]) > 1;
                            }
                        }
                        EXPECT_EQ(offColour, 0u) << frame;
                    }
                }
            }
        }
    }
}

// A translation moves the whole picture and turns nothing; a matrix that no turn or mirror makes
// (here a shear) is shown as the pictures are stored, at their stored size.
TEST_F(ClientRoadTurn, ATranslationOrAShearLeavesThePictureAsStored)
{
    const std::filesystem::path made =
        MakeMovie(mFolder / "made.mov", {.width = 98, .height = 66, .frames = 4},
                  "-c:v libx264 -bf 2 -pix_fmt yuv420p");
    const std::string stored = DecodeVideo(made, "-pix_fmt yuv420p");
    for (const int shear : {0, 1}) {
        SCOPED_TRACE(shear);
        std::filesystem::copy_file(made, mPath, std::filesystem::copy_options::overwrite_existing);
        WriteTurn(mPath, kUpright, {40, 7}, shear);
        const Movie movie(mPlugin, mPath);
        const FrameFormat yuv = movie.ChooseFrameFormat(SvPixelFormat::YUV_420_Planar_8u_601);
        EXPECT_EQ(std::pair(yuv.width, yuv.height), std::pair(98, 66));
        for (const int frame : {3, 0, 2})
            EXPECT_TRUE(ReadNow(movie, frame, yuv) ==
                        stored.substr(size_t(frame) * stored.size() / 4, stored.size() / 4))
                << frame;
    }
}

// A turn in the movie's header turns every track, as the track's own does.
TEST_F(ClientRoadTurn, TheMoviesMatrixTurnsItsTrack)
{
    MakeMovie(mPath, {.width = 98, .height = 66, .frames = 4},
              "-c:v libx264 -bf 2 -pix_fmt yuv420p");
    WriteTurn(mPath, kThreeQuarters, {0, 0}, 0, true);
    EXPECT_EQ(ProbedUprightSize(mPath), std::pair(66, 98));
    const std::string upright = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const Movie movie(mPlugin, mPath);
    const FrameFormat yuv = movie.ChooseFrameFormat(SvPixelFormat::YUV_420_Planar_8u_601);
    EXPECT_EQ(std::pair(yuv.width, yuv.height), std::pair(66, 98));
    for (const int frame : {2, 0, 3})
        EXPECT_TRUE(ReadNow(movie, frame, yuv) ==
                    upright.substr(size_t(frame) * upright.size() / 4, upright.size() / 4))
            << frame;
}

// Reduced sizes follow the upright size: a phone's portrait picture is wide enough for them. The
// half size takes the matrix of the stored picture, as the full size does.
TEST_F(ClientRoadTurn, ADraftOfATurnedMovieIsItsUprightPictureAtHalfTheSize)
{
    struct Draft
    {
        int width, height;
        Turn turn;
    };
    const Draft drafts[] = {
        {1280, 720, kQuarter},
        {720, 480, kFlipped},
        {1296, 720, kAntiTransposed},
        {1280, 720, kHalf},
    };
    for (const Draft& draft : drafts) {
        SCOPED_TRACE(fmt::format("{}x{}", draft.width, draft.height));
        MakeMovie(mPath, {.width = draft.width, .height = draft.height, .frames = 4},
                  "-c:v libx264 -pix_fmt yuv420p");
        WriteTurn(mPath, draft.turn);
        const auto [width, height] = ProbedUprightSize(mPath);
        const Movie movie(mPlugin, mPath);
        const std::vector<FrameFormat> sizes = movie.GetFrameSizes(SvPixelFormat::BGRA_4444_8u);
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_EQ(std::pair(sizes[0].width, sizes[0].height), std::pair(width, height));
        EXPECT_EQ(std::pair(sizes[1].width, sizes[1].height), std::pair(width / 2, height / 2));
        const std::string half = fmt::format("scale={}:{}:flags=area,", width / 2, height / 2);
        const bool is709 = draft.height > 576;
        const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, is709, half);
        const std::string other = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, !is709, half);
        const size_t frameSize = expected.size() / 4;
        for (const int frame : {2, 0}) {
            const std::string picture = ReadNow(movie, frame, sizes[1]);
            const double own = MeanDifference(
                picture, std::string_view(expected).substr(frame * frameSize, frameSize));
            EXPECT_LT(own, 3.0) << frame;
            EXPECT_GT(MeanDifference(picture,
                                     std::string_view(other).substr(frame * frameSize, frameSize)),
                      own + 1.0)
                << frame;
        }
    }
}

// Pictures a pixel wide or high turn as wider ones do, and a translation beside the turn moves
// nothing.
TEST_F(ClientRoadTurn, APictureOnePixelWideTurnsAsOthersDo)
{
    const std::tuple<int, int, const char*> movies[] = {
        {1, 65, "-c:v png -pix_fmt rgb24"},
        {65, 1, "-c:v png -pix_fmt rgb24"},
        {1, 33, "-c:v libx264 -pix_fmt yuv444p"},
        {2, 34, "-c:v libx264 -pix_fmt yuv420p"},
    };
    const Turn turns[] = {kQuarter,  kHalf,    kThreeQuarters, kTransposed,
                          kMirrored, kFlipped, kAntiTransposed};
    for (const auto& [storedWidth, storedHeight, options] : movies) {
        const std::filesystem::path made =
            MakeMovie(mFolder / "made.mov",
                      {.width = storedWidth, .height = storedHeight, .frames = 3}, options);
        for (const Turn& turn : turns) {
            SCOPED_TRACE(fmt::format("{}x{} {} {} {} {}", storedWidth, storedHeight, turn[0],
                                     turn[1], turn[2], turn[3]));
            std::filesystem::copy_file(made, mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            WriteTurn(mPath, turn, {7, 3});
            const Movie movie(mPlugin, mPath);
            const FrameFormat bgra = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
            EXPECT_EQ(std::pair(bgra.width, bgra.height), ProbedUprightSize(mPath));
            const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false);
            const size_t frameSize = expected.size() / 3;
            for (const int frame : {2, 0, 1})
                EXPECT_LT(
                    MeanDifference(ReadNow(movie, frame, bgra),
                                   std::string_view(expected).substr(frame * frameSize, frameSize)),
                    2.0)
                    << frame;
        }
    }
}

// DV's pixels are those of its raster, as the native road tells them for the movie unturned,
// and a quarter turn makes them as wide as they were high: the raster is known by its stored
// lines, whichever way it is shown. Its fields then become columns, told as progressive as for
// any other codec; a half turn keeps them.
TEST_F(ClientRoadTurn, ADvRasterKeepsItsPixelsThroughATurn)
{
    const std::tuple<int, const char*, const char*> rasters[] = {
        {480, "30000/1001", "-pix_fmt yuv411p -c:v dvvideo"},
        {576, "25", "-pix_fmt yuv420p -c:v dvvideo"},
        {576, "25", "-pix_fmt yuv422p -c:v dvvideo -aspect 16:9"},
    };
    for (const auto& [lines, rate, options] : rasters) {
        SCOPED_TRACE(options);
        const std::filesystem::path made =
            MakeMovie(mFolder / "made.mov",
                      {.width = 720, .height = lines, .frames = 2, .rate = rate}, options);
        const FileInfoRecord stored = Movie(mPlugin, made).GetInfo();
        ASSERT_GT(+stored.pixelAspectNumerator, 0);
        ASSERT_NE(stored.fieldOrder, FieldOrder::Progressive);
        for (const Turn& turn : {kHalf, kQuarter, kTransposed}) {
            std::filesystem::copy_file(made, mPath,
                                       std::filesystem::copy_options::overwrite_existing);
            WriteTurn(mPath, turn);
            const FileInfoRecord shown = Movie(mPlugin, mPath).GetInfo();
            EXPECT_EQ(std::pair(+shown.width, +shown.height), ProbedUprightSize(mPath));
            EXPECT_EQ(std::pair(+shown.pixelAspectNumerator, +shown.pixelAspectDenominator),
                      turn[0] == 0
                          ? std::pair(+stored.pixelAspectDenominator, +stored.pixelAspectNumerator)
                          : std::pair(+stored.pixelAspectNumerator, +stored.pixelAspectDenominator))
                << turn[0] << turn[1];
            EXPECT_EQ(shown.fieldOrder, turn[0] == 0 ? FieldOrder::Progressive : stored.fieldOrder)
                << turn[0] << turn[1];
        }
    }
}

struct Told
{
    int width = 0, height = 0;
    nlohmann::json aspect, fieldOrder;
    bool operator==(const Told&) const = default;
};

Told Tell(const std::filesystem::path& path, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments{(BinFolder() / "solvane").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"info", path.string()});
    const nlohmann::json video = nlohmann::json::parse(ToolOutput(arguments)).at("video");
    return {video.at("width"), video.at("height"), video.at("pixel_aspect"),
            video.at("field_order")};
}

// The host is told one size whichever road reads the movie: a half turn of ProRes stays native
// where ProRes is decoded directly, and is the client's otherwise. A quarter turn swaps the
// pixel aspect and makes the fields columns, told as progressive; a half turn keeps the stored
// field order, as the native road tells it.
TEST_F(ClientRoadTurn, BothRoadsTellATurnedMovieAlike)
{
    const std::vector<std::string> forced{"--set", "QT.EnableDirectProResDecode=0"};
    const std::filesystem::path made =
        MakeMovie(mFolder / "made.mov", {.width = 96, .height = 64, .frames = 4},
                  "-c:v prores_ks -flags +ildct -field_order tt -vf setsar=4/3");
    const Told stored = Tell(made, forced);
    const nlohmann::json progressive =
        Tell(MakeMovie(mFolder / "p.mov", {.frames = 2}, "-c:v prores_ks"), forced).fieldOrder;
    ASSERT_EQ(stored.aspect, nlohmann::json({4, 3}));
    ASSERT_NE(stored.fieldOrder, progressive);
    std::filesystem::copy_file(made, mPath);
    WriteTurn(mPath, kHalf);
    const Told native = Tell(mPath, {});
    EXPECT_EQ(native, Tell(mPath, forced));
    EXPECT_EQ(std::pair(native.width, native.height), std::pair(96, 64));
    EXPECT_EQ(std::tuple(native.aspect, native.fieldOrder),
              std::tuple(stored.aspect, stored.fieldOrder));

    WriteTurn(mPath, kQuarter);
    const Told turned = Tell(mPath, {});
    EXPECT_EQ(turned, Tell(mPath, forced));
    EXPECT_EQ(std::pair(turned.width, turned.height), std::pair(64, 96));
    EXPECT_EQ(turned.aspect, nlohmann::json({3, 4}));
    EXPECT_EQ(turned.fieldOrder, progressive);
}

} // namespace
} // namespace Testing
