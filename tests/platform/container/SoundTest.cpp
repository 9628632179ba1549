/*
 * Checks what the reader says of a movie's sound: its sample format, where its frames lie in the
 * file, and which channel feeds each loudspeaker. The movies come from ffmpeg or are put together
 * from a sound description and samples. Positions are proved by reading the bytes that the chunk
 * map names and comparing them with ffmpeg's decode or with the samples written. Those bytes are
 * read from mPath, so a track must be gathered before another movie replaces its file.
 */
#include "tests/platform/container/ParserTest.h"

namespace Testing {
namespace {

using testing::ElementsAre;

class Sound : public ParserTest
{
protected:
    /// The bytes that the chunk map names, in the order of its keys.
    std::string Gather(const QT::IQTTrackRef& track)
    {
        QT::ChunkMap chunks;
        EXPECT_EQ(track->GetChunkMap(0, false, chunks), QT::kOk);
        const size_t frameSize = track->GetChannelCount(0) * track->GetBitsPerSample(0) / 8;
        const std::string file = ReadFile(mPath);
        std::string bytes;
        for (const auto& [first, chunk] : chunks) {
            // The key is the chunk's first frame after edits, so each chunk must begin where the
            // one before ended; a gap or an overlap fails here.
            EXPECT_EQ(first * frameSize, bytes.size());
            bytes += file.substr(chunk.offset, chunk.frameCount * frameSize);
        }
        EXPECT_EQ(track->GetSampleCount() * frameSize, bytes.size());
        return bytes;
    }

    /// Empty without a layout, and {-2} for an unlabelled one.
    static std::vector<int32_t> LayoutOf(const QT::IQTTrackRef& track)
    {
        std::vector<int32_t> channels;
        bool isUnlabelled = false;
        if (!track->GetChannelLayout(0, channels, isUnlabelled))
            return {};
        return isUnlabelled ? std::vector{-2} : channels;
    }
};

TEST_F(Sound, EveryPcmFormatOfFfmpegIsNamedAndLocated)
{
    // Little-endian formats carry the big-endian code spelt backwards, as 42ni for in24, except
    // for 16le and 16be.
    const std::tuple<std::string, int, const char*> cases[] = {
        {"u8", 8000, "raw "},     {"s8", 8000, "twos"},      {"s16le", 48000, "16le"},
        {"s16be", 44100, "16be"}, {"s24le", 48000, "42ni"},  {"s24be", 48000, "in24"},
        {"s32le", 48000, "23ni"}, {"s32be", 48000, "in32"},  {"f32le", 48000, "23lf"},
        {"f32be", 48000, "fl32"}, {"f64le", 48000, "46lf"},  {"f64be", 48000, "fl64"},
        {"s24le", 96000, "42ni"}, {"f32be", 192000, "fl32"}, // these two in version 2
    };
    for (const auto& [kind, rate, format] : cases) {
        SCOPED_TRACE(kind);
        MakeMovie(mPath, {}, SoundInput(3, rate, 0.2) + "-c:v mjpeg -c:a pcm_" + kind);
        const QT::IQTTrackRef track = Open(mPath)->GetTrack(1);
        EXPECT_TRUE(track->IsUncompressedAudio(0) && track->IsEditListSupported(1));
        EXPECT_EQ(FourCCToText(track->GetAudioFormat(0)), format);
        EXPECT_EQ(track->GetSampleRate(0), uint32_t(rate));
        EXPECT_TRUE(Gather(track) == Ffmpeg({"-i", mPath}, "-f " + kind, {"-"}));
    }
}

TEST_F(Sound, OddDescriptionsAreReadOrDeclined)
{
    constexpr uint32_t kSigned = 4, kHigh = 16, kPlanar = 32;
    // Eight bytes a frame over two channels make 4 bytes a sample, so 24 bits aligned high read as
    // 32-bit ones. Without kHigh, or with kPlanar, lpcm keeps its own code and is declined.
    const std::tuple<SoundFormat, const char*, bool> cases[] = {
        {{.code = "twos", .bits = 24}, "in24", true},
        {{.code = "sowt", .bits = 8}, "twos", true},
        {{.code = "in24", .version = 1, .bytesPerFrame = 8}, "in32", true},
        {{"lpcm", 2, 24, 48000, 2, 8, kSigned | kHigh}, "23ni", true},
        {{"lpcm", 2, 24, 48000, 2, 8, kSigned}, "lpcm", false},
        {{"lpcm", 2, 16, 48000, 2, 4, kSigned | kPlanar}, "lpcm", false},
        {{.code = "ipcm", .extensions = Atom("pcmC", U32(0) + U8(1) + U8(24))}, "42ni", true},
        {{.code = "sowt", .channels = 0, .bytesPerFrame = 4}, "sowt", false},
        {{.code = "ulaw"}, "ulaw", false},
    };
    for (const auto& [format, expected, isUncompressed] : cases) {
        const QT::IQTTrackRef track = OpenTrack(SoundTrack(format, Zeros(240)));
        EXPECT_EQ(FourCCToText(track->GetAudioFormat(0)), expected);
        EXPECT_EQ(FourCCToText(track->GetAudioCompressorType(0)), format.code);
        EXPECT_EQ(track->IsUncompressedAudio(0), isUncompressed) << expected;
    }
}

TEST_F(Sound, OneEditIsAppliedToTheChunks)
{
    std::string samples;
    for (int frame = 0; frame < 4000; ++frame)
        samples += U32(frame);
    TestTrack sound = SoundTrack({}, samples);
    sound.edits = {{20, 1234}}; // a thirtieth of a second
    // The edit's 20 units last 1600 frames, 80 for each unit, and a frame is one 4-byte number.
    EXPECT_TRUE(Gather(OpenTrack(sound)) == samples.substr(4 * 1234, 4 * 1600));

    // The same as samples of many frames each, and an edit that was rounded down at the end.
    sound.bytesPerFrame = 0;
    // From frame 10 on there are 3990 frames, or 49.875 units of 80. The 49 units would stop 70
    // frames short, yet the samples are expected to the end.
    sound.edits = {{49, 10}};
    EXPECT_TRUE(Gather(OpenTrack(sound)) == samples.substr(4 * 10));

    QT::ChunkMap byOffset;
    ASSERT_EQ(OpenTrack(sound)->GetChunkMap(0, true, byOffset), QT::kOk);
    // The last chunk by offset begins with stored frame 3000, which is frame 2990 counted from the
    // edit's start at 10.
    EXPECT_EQ(BytesAt(byOffset.rbegin()->first, 4), U32(3000));
    EXPECT_EQ(byOffset.rbegin()->second.firstFrame, 2990u);
}

TEST_F(Sound, LayoutsGiveTheChannelOfEachLoudspeaker)
{
    const auto layout = [&](int channels, const std::string& chan) {
        return LayoutOf(OpenTrack(SoundTrack({.channels = channels, .extensions = chan}, "")));
    };
    const auto tagged = [](uint32_t tag) { return Atom("chan", U32(0) + U32(tag) + Zeros(8)); };
    // Item n, from 0, is the index of the channel labelled n + 1: label 1 stands second in the
    // file, so the first item is 1. A label that no channel has gives -1.
    EXPECT_THAT(layout(6, ChannelLabels({3, 1, 2, 5, 6, 4})), ElementsAre(1, 2, 0, 5, 3, 4));
    EXPECT_THAT(layout(6, tagged(123 << 16 | 6)), ElementsAre(0, 2, 1, 5, 3, 4));
    EXPECT_THAT(layout(6, ChannelLabels({1, 2, 3, 9, 5, 6})), ElementsAre(0, 1, 2, -1, 4, 5));
    EXPECT_THAT(layout(8, tagged(127 << 16 | 8)), ElementsAre(3, 4, 0, 7, 5, 6, 1, 2));
    EXPECT_THAT(layout(6, tagged(147 << 16 | 6)), ElementsAre(-2));
    // The low 16 bits of a tag count its channels; 2 does not fit a track of 6, so the layout is
    // unlabelled.
    EXPECT_THAT(layout(6, tagged(101 << 16 | 2)), ElementsAre(-2));
    EXPECT_THAT(layout(6, ""), ElementsAre());
    // Whatever one or two channels are meant for, they must not come out silent.
    EXPECT_THAT(layout(1, ChannelLabels({4})), ElementsAre(0));
    EXPECT_THAT(layout(2, ChannelLabels({5, 6})), ElementsAre(-2));

    // The surrounds are back channels in one layout and side channels in the other, and must take
    // the same places.
    for (const std::string name : {"5.1", "5.1(side)"}) {
        MakeSoundMovie(mPath, 6, 48000, 0.1, "-c:a pcm_s16le -af aformat=cl=" + name);
        EXPECT_THAT(LayoutOf(Open(mPath)->GetTrack(0)), ElementsAre(0, 1, 2, 3, 4, 5)) << name;
    }
}

} // namespace
} // namespace Testing
