// The first picture's fields, read from MPEG-2 and MPEG-4 video headers at open, are those that
// ffmpeg's decoder flags the picture with, so that the client need not decode it to know.
#include "platform/client/server/FirstPictureFields.h"
#include "platform/client/ServerConnection.h"
#include "tests/Src/frontend/TrackTurns.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Testing {
namespace {

using LobrinProtocol::FieldOrder;
using std::filesystem::path;

/// ffprobe's flags of the first picture that ffmpeg's decoder gives, as the layout states them.
FieldOrder ProbeFirstPictureFields(const path& movie)
{
    const std::string flags =
        ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                    "-show_entries", "frame=interlaced_frame,top_field_first", "-of", "csv=p=0",
                    movie.string()});
    // "interlaced,top first," and a blank line for the side data.
    if (flags.starts_with("0,"))
        return FieldOrder::Progressive;
    EXPECT_TRUE(flags.starts_with("1,")) << flags;
    return flags.starts_with("1,1") ? FieldOrder::UpperFirst : FieldOrder::LowerFirst;
}

struct Encoding
{
    const char* name;
    std::string options;
    const char* extension = "mov";
    /// A quarter turn mixes the fields' rows, which are then delivered whole whatever the
    /// flags; a half turn keeps them.
    Turn turn = kUpright;
};

const std::string kMpeg4 = "-c:v mpeg4 -q:v 2 ";
const std::string kFields = "-flags +ilme+ildct ";
const std::string kMpeg2 = "-c:v mpeg2video -q:v 2 -g 6 ";

/// The quantiser matrix option: 64 entries, none of them zero, not all alike.
std::string Matrix()
{
    std::string matrix;
    for (int at = 0; at < 64; ++at)
        matrix += fmt::format("{}{}", at ? "," : "", 8 + at % 23);
    return matrix;
}

const Encoding kEncodings[] = {
    // Layers of version 1 without B frames, and of version 5 with them (and quarter samples).
    {"Mpeg4Progressive", kMpeg4 + "-bf 0"},
    {"Mpeg4ProgressiveWithB", kMpeg4 + "-bf 2", "mp4"},
    {"Mpeg4TopFirst", kMpeg4 + "-bf 0 -top 1 " + kFields},
    {"Mpeg4BottomFirstWithB", kMpeg4 + "-bf 2 -top 0 " + kFields, "mp4"},
    {"Mpeg4TopFirstWithBAndQuarterSamples", kMpeg4 + "-bf 2 -top 1 -flags +ilme+ildct+qpel"},
    // Times in 16 bits, and in 1.
    {"Mpeg4BottomFirstAt59.94", kMpeg4 + "-r 60000/1001 -top 0 " + kFields},
    {"Mpeg4TopFirstAt1", kMpeg4 + "-r 1 -top 1 " + kFields},
    {"Mpeg4BottomFirstAt65535", kMpeg4 + "-r 65535 -top 0 " + kFields},
    // Loaded quantiser matrices lie between the layer's field flag and what the planes need.
    {"Mpeg4BottomFirstWithMatrices", kMpeg4 + "-top 0 -mpeg_quant 1 -intra_matrix " + Matrix() +
                                         " -inter_matrix " + Matrix() + " " + kFields},
    // The layer's header in each key sample as well as in the description.
    {"Mpeg4BottomFirstHeadersInSamples", kMpeg4 + "-top 0 -bsf:v dump_extra " + kFields, "mp4"},
    {"Mpeg4TopFirstQuarterTurned", kMpeg4 + "-top 1 " + kFields, "mov", kQuarter},
    {"Mpeg4BottomFirstHalfTurned", kMpeg4 + "-top 0 " + kFields, "mov", kHalf},
    {"Mpeg2Progressive", kMpeg2 + "-bf 2", "mp4"},
    {"Mpeg2TopFirst", kMpeg2 + "-bf 2 -top 1 " + kFields, "mp4"},
    {"Mpeg2BottomFirstAlternateScan", kMpeg2 + "-top 0 -alternate_scan 1 " + kFields, "mp4"},
    // Fields stated by the container over pictures coded whole.
    {"Mpeg2FieldsOverProgressive", kMpeg2 + "-vf setfield=tff", "mp4"},
    // The other order stated over fields coded upper first; and 4:2:2.
    {"Mpeg2StatedLowerOverUpperFirst", kMpeg2 + "-top 1 -vf setfield=bff " + kFields},
    {"Mpeg2Of422BottomFirst", kMpeg2 + "-top 0 -pix_fmt yuv422p " + kFields},
};

TEST(FirstPictureFields, AreThoseThatTheDecoderFlagsTheFirstPictureWith)
{
    const ScratchFolder folder;
    for (const Encoding& encoding : kEncodings) {
        SCOPED_TRACE(encoding.name);
        // Neither size a multiple of a macroblock; a moving, coloured picture.
        const path movie =
            MakeMovie(folder / fmt::format("{}.{}", encoding.name, encoding.extension),
                      {.width = 98, .height = 68, .frames = 6}, encoding.options);
        const FieldOrder probed = ProbeFirstPictureFields(movie);
        const bool mixesFields = encoding.turn[0] == 0;
        const FieldOrder expected = mixesFields ? FieldOrder::Progressive : probed;
        if (mixesFields) {
            EXPECT_NE(probed, FieldOrder::Progressive) << "the case shows nothing turned";
        }
        WriteTurn(movie, encoding.turn);

        LobrinClient::ServerConnection server;
        LobrinProtocol::MovieFacts facts;
        ASSERT_EQ(server.Open(movie.string(), facts), LobrinProtocol::Status::Ok);
        EXPECT_EQ(facts.firstPictureFields, expected);
        // As the decoded picture is delivered, which the client went by before.
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        ASSERT_EQ(server.ReadFrame(0, layout, pixels), LobrinProtocol::Status::Ok);
        const FieldOrder delivered = !layout.interlaced     ? FieldOrder::Progressive
                                     : layout.topFieldFirst ? FieldOrder::UpperFirst
                                                            : FieldOrder::LowerFirst;
        EXPECT_EQ(delivered, expected);
    }
}

/// The description's extradata and the first stored sample of the first video stream.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> ReadFirstSample(const path& movie)
{
    AVFormatContext* input = nullptr;
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> read;
    if (avformat_open_input(&input, movie.c_str(), nullptr, nullptr) < 0)
        return read;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters& codec = *input->streams[std::max(stream, 0)]->codecpar;
    read.first.assign(codec.extradata, codec.extradata + codec.extradata_size);
    AVPacket* packet = av_packet_alloc();
    while (packet && stream >= 0 && av_read_frame(input, packet) >= 0) {
        const bool found = packet->stream_index == stream;
        if (found)
            read.second.assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
        if (found)
            break;
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return read;
}

/// A stream whose first sample is cut short.
struct Cut
{
    const char* name;
    std::string options;
    AVCodecID codec;
    /// Whether the sample holds the headers that the description holds.
    bool layerInSample = false;
};

TEST(FirstPictureFields, HeadersCutShortTellNothingRatherThanAnotherOrder)
{
    const ScratchFolder folder;
    const Cut cuts[] = {
        {"MPEG-4", kMpeg4 + kFields, AV_CODEC_ID_MPEG4},
        {"MPEG-4, the layer in the sample", kMpeg4 + kFields + "-bsf:v dump_extra ",
         AV_CODEC_ID_MPEG4, true},
        // Cut in or before the picture coding extension, of a sequence that is not progressive.
        {"MPEG-2", kMpeg2 + kFields, AV_CODEC_ID_MPEG2VIDEO, true},
    };
    for (const bool topFirst : {true, false}) {
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(fmt::format("{}, top first {}", cut.name, topFirst));
            const path movie =
                MakeMovie(folder / "cut.mov", {.width = 98, .height = 68, .frames = 2},
                          cut.options + (topFirst ? "-top 1" : "-top 0"));
            const auto [extradata, sample] = ReadFirstSample(movie);
            ASSERT_FALSE(sample.empty());
            const auto whole = LobrinServer::ReadFirstPictureFields(cut.codec, extradata, sample);
            ASSERT_TRUE(whole);
            EXPECT_TRUE(whole->interlaced);
            EXPECT_EQ(whole->topFieldFirst, topFirst);
            // Headers in the sample tell its picture's fields without the description's.
            if (cut.layerInSample) {
                const auto alone = LobrinServer::ReadFirstPictureFields(cut.codec, {}, sample);
                ASSERT_TRUE(alone);
                EXPECT_TRUE(alone->interlaced);
                EXPECT_EQ(alone->topFieldFirst, topFirst);
            }
            const auto agrees = [&](std::span<const uint8_t> layer,
                                    std::span<const uint8_t> first) {
                const auto fields = LobrinServer::ReadFirstPictureFields(cut.codec, layer, first);
                return !fields || (fields->interlaced == whole->interlaced &&
                                   fields->topFieldFirst == whole->topFieldFirst);
            };
            int wrong = 0;
            for (size_t size = 0; size < std::min<size_t>(sample.size(), 256); ++size)
                wrong += !agrees(extradata, std::span(sample).first(size));
            for (size_t size = 0; size < extradata.size(); ++size)
                wrong += !agrees(std::span(extradata).first(size), sample);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Whether MPEG-4 video is known progressive, as its encoder clears the layer's flag without field
// motion or field DCT: from the description's layer or the sample's, every layer in the bytes, and
// never progressive from an interlaced layer's header cut short.
TEST(FirstPictureFields, Mpeg4ProgressiveOnlyWhereEveryLayerIsRead)
{
    using LobrinServer::JoinMpeg4Layers;
    using LobrinServer::Mpeg4Layers;
    using LobrinServer::ReadMpeg4Layers;
    const ScratchFolder folder;
    const struct
    {
        const char* name;
        std::string options;
        bool interlaced;
        bool layerInSample = false;
    } streams[] = {
        {"Progressive", kMpeg4 + "-bf 0", false},
        {"ProgressiveWithBHeadersInSamples", kMpeg4 + "-bf 2 -bsf:v dump_extra", false, true},
        {"ProgressiveWithMatrices", kMpeg4 + "-mpeg_quant 1 -intra_matrix " + Matrix(), false},
        {"FieldMotionWithB", kMpeg4 + "-bf 2 -flags +ilme", true},
        {"FieldDctHeadersInSamples", kMpeg4 + "-flags +ildct -bsf:v dump_extra", true, true},
        {"FieldsAt65535", kMpeg4 + "-r 65535 " + kFields, true},
        {"FieldsOfOddAspectAndQuarterPixels", kMpeg4 + "-aspect 37:20 -flags +qpel " + kFields,
         true},
        {"FieldsWithMatricesAndPartitions",
         kMpeg4 + "-mpeg_quant 1 -data_partitioning 1 -bf 1 -intra_matrix " + Matrix() + " " +
             kFields,
         true},
    };
    std::vector<uint8_t> progressiveLayer;
    std::vector<uint8_t> interlacedSample;
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        const path movie = MakeMovie(folder / fmt::format("{}.mp4", stream.name),
                                     {.width = 98, .height = 68, .frames = 4}, stream.options);
        const auto [extradata, sample] = ReadFirstSample(movie);
        ASSERT_FALSE(sample.empty());
        const Mpeg4Layers expected =
            stream.interlaced ? Mpeg4Layers::Unsure : Mpeg4Layers::Progressive;
        EXPECT_EQ(ReadMpeg4Layers(extradata), expected);
        // The sample holds a layer only where the encoder repeats it there.
        EXPECT_EQ(ReadMpeg4Layers(sample), stream.layerInSample ? expected : Mpeg4Layers::None);
        EXPECT_EQ(JoinMpeg4Layers(ReadMpeg4Layers(extradata), ReadMpeg4Layers(sample)), expected);
        int wrong = 0;
        for (size_t size = 0; size < extradata.size(); ++size) {
            wrong += stream.interlaced &&
                     ReadMpeg4Layers(std::span(extradata).first(size)) == Mpeg4Layers::Progressive;
        }
        if (stream.layerInSample) {
            for (size_t size = 0; size < std::min<size_t>(sample.size(), 256); ++size) {
                wrong += stream.interlaced &&
                         ReadMpeg4Layers(std::span(sample).first(size)) == Mpeg4Layers::Progressive;
            }
            if (stream.interlaced)
                interlacedSample = sample;
        } else if (!stream.interlaced && progressiveLayer.empty()) {
            progressiveLayer = extradata;
        }
        EXPECT_EQ(wrong, 0);
    }
    // An interlaced layer in the sample after a progressive one in the description, or after one
    // in the same bytes; and either way round.
    ASSERT_FALSE(progressiveLayer.empty() || interlacedSample.empty());
    for (const bool progressiveFirst : {true, false}) {
        SCOPED_TRACE(progressiveFirst);
        const std::vector<uint8_t>& one = progressiveFirst ? progressiveLayer : interlacedSample;
        const std::vector<uint8_t>& other = progressiveFirst ? interlacedSample : progressiveLayer;
        EXPECT_EQ(JoinMpeg4Layers(ReadMpeg4Layers(one), ReadMpeg4Layers(other)),
                  Mpeg4Layers::Unsure);
        std::vector<uint8_t> joined = one;
        joined.insert(joined.end(), other.begin(), other.end());
        EXPECT_EQ(ReadMpeg4Layers(joined), Mpeg4Layers::Unsure);
    }
    std::vector<uint8_t> twice = progressiveLayer;
    twice.insert(twice.end(), progressiveLayer.begin(), progressiveLayer.end());
    EXPECT_EQ(ReadMpeg4Layers(twice), Mpeg4Layers::Progressive);
    EXPECT_EQ(JoinMpeg4Layers(Mpeg4Layers::None, ReadMpeg4Layers(progressiveLayer)),
              Mpeg4Layers::Progressive);
    // Damaged samples: nothing, zeros, and a layer cut short after its code, alone or after a
    // whole layer.
    const std::vector<uint8_t> zeros(300, 0);
    const std::vector<uint8_t> bareCode = {0, 0, 0, 1, 0xB6, 0x55, 0, 0, 1, 0x20};
    std::vector<uint8_t> codeInside = progressiveLayer;
    codeInside.insert(codeInside.end(), {0, 0, 1, 0x21, 0xFF});
    EXPECT_EQ(ReadMpeg4Layers({}), Mpeg4Layers::None);
    EXPECT_EQ(ReadMpeg4Layers(zeros), Mpeg4Layers::None);
    EXPECT_EQ(ReadMpeg4Layers(bareCode), Mpeg4Layers::Unsure);
    EXPECT_EQ(ReadMpeg4Layers(std::span(bareCode).first(bareCode.size() - 1)), Mpeg4Layers::None);
    EXPECT_EQ(ReadMpeg4Layers(codeInside), Mpeg4Layers::Unsure);
}

} // namespace
} // namespace Testing
