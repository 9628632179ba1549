// What the native road takes on, and what it says about it.
#include "Src/frontend/DraftSize.h"
#include "Src/native/UsageReports.h"
#include "host/driver/AudioStream.h"
#include "host/suites/HostServices.h"
#include "platform/abi/ModuleRecords.h"
#include "platform/application/ApplicationType.h"
#include "platform/core/Trace.h"
#include "platform/framework/PixelFormats.h"
#include "tests/Src/native/NativeTest.h"

#include <zlib.h>

namespace Testing {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The three samples are single letters and cannot be decoded, so such a track suits tests that
// stop at what the sample description says. The description made by VideoTrack is replaced by one
// that also carries the depth and the extension atoms.
TestTrack TrackOf(std::string_view codec, int width, int height, std::string_view extensions = {},
                  int depth = 24)
{
    TestTrack track = VideoTrack(codec, width, height, {"a", "b", "c"});
    track.descriptions = {VideoDescription(codec, width, height, depth, extensions)};
    return track;
}

// The ARES atom carries the compression ID, a width, the height of one field and the number of
// fields. The width stays 1920 whatever the track's own size is; (1242, 540, 2) states two fields
// of 540 lines each.
std::string AvidAtoms(uint32_t id, uint32_t fieldHeight, uint32_t fields)
{
    return Atom("ACLR", Zeros(16)) + Atom("APRG", Zeros(16)) +
           Atom("ARES", "ARES0001" + U32(id) + U32(1920) + U32(fieldHeight) + U32(fields));
}

class Description : public NativeTest
{
protected:
    Description()
    {
        Solvane::InstallUsageLogger();
        vodurav::debug::SetTraceLevel("Usage", 1);
        // Lines are appended without anything between them, so tests look for fragments and not
        // for whole lines.
        vodurav::debug::SetTraceSink([this](std::string_view line) { mUsage += line; });
    }

    // The sink holds a pointer to this fixture and writes into its string, so it has to be taken
    // out before the fixture is gone.
    ~Description() override
    {
        vodurav::debug::SetTraceLevel("Usage", vodurav::debug::kTraceOff);
        vodurav::debug::SetTraceSink({});
    }

    // Each call overwrites the movie at mPath and gives the result code of opening it, where 0
    // means that the native road serves it.
    int32_t ResultOfTracks(std::vector<TestTrack> tracks)
    {
        TestMovie movie{.tracks = std::move(tracks)};
        return ResultOf(WriteMovie(mPath, movie));
    }

    std::string mUsage;
};

TEST_F(Description, OnlyWhatCanBeShownExactlyIsServed)
{
    // The track is taken by value, so every case changes a copy of its own and the shared tracks
    // above and below stay as they were.
    const auto changed = [](auto change, TestTrack track = TinyTrack()) {
        change(track);
        return track;
    };
    const TestTrack disabled = changed([](auto& t) { t.isEnabled = false; });
    // A matrix of -1 on both axes turns the picture by half a circle without changing its size.
    const auto turn = [](auto& t) { t.matrix = {-1, 0, 0, -1}; };
    // The inner lambda outlives this call, so the ID has to be captured by copy.
    const auto addDescription = [](uint32_t id) {
        return [=](auto& t) {
            t.descriptions.push_back(VideoDescription("AVdn", 8, 4, 24, AvidAtoms(id, 4, 1)));
        };
    };
    // One DNxHD track is the base of two cases: a second description with the same ID 1237 leaves
    // it served, one with ID 1238 gets it refused.
    const TestTrack dnx = TrackOf("AVdn", 8, 4, AvidAtoms(1237, 4, 1));
    // DV may be shown with square pixels: 720 at 768/702 are 788 wide. The track's apertures,
    // which would say that it is shown as stored, are left out.
    const TestTrack dv =
        LoadMovie(MakeMovie(mFolder / "dv.mov", {720, 576, 1}, "-c:v dvvideo -aspect 4:3"))
            .tracks.at(0);
    const auto widen = [](int width) {
        return [=](auto& t) {
            t.width = width;
            t.extraAtoms.clear();
        };
    };

    // Each case departs from a servable track in one respect, and the code tells why it is
    // refused: a movie with no enabled track (99) and a protected one (26) are kept apart from the
    // general 32. Where a pair of cases differs only in codec, width or ID, as with turned
    // pictures or DV at 788 and 790, the pair marks the border.
    const std::tuple<const char*, std::vector<TestTrack>, int32_t> cases[] = {
        {"a disabled second picture", {disabled, TinyTrack()}, 0},
        {"two pictures", {TinyTrack(), TinyTrack()}, 32},
        {"a text over it", {TinyTrack(), changed([](auto& t) { t.mediaType = "text"; })}, 32},
        {"nothing enabled", {disabled}, 99},
        {"protected", {TrackOf("drmi", 8, 4)}, 26},
        {"unknown codec", {TrackOf("avc1", 8, 4)}, 32},
        {"16-bit RGB", {TrackOf("raw ", 8, 4, "", 16)}, 32},
        {"16-bit Animation", {TrackOf("rle ", 8, 4, "", 16)}, 32},
        {"two edits",
         {changed([](auto& t) {
             // An edit is a length and a media start. A frame lasts 24 here, so these are two
             // edits of one frame each, from media times 0 and 3.
             t.edits = {{24, 0}, {24, 3}};
         })},
         32},
        {"turned", {changed(turn)}, 32},
        {"turned ProRes", {changed(turn, TrackOf("apcn", 8, 4))}, 0},
        {"scaled", {changed([](auto& t) { t.height = 8; })}, 32},
        {"stretched", {changed([](auto& t) { t.width = 9; })}, 32},
        {"DV shown square", {changed(widen(788), dv)}, 0},
        {"DV shown wider still", {changed(widen(790), dv)}, 32},
        {"DNxHD without its atoms", {TrackOf("AVdn", 8, 4)}, 32},
        {"DNxHD of one flavour", {changed(addDescription(1237), dnx)}, 0},
        {"DNxHD of two flavours", {changed(addDescription(1238), dnx)}, 32},
        {"CineForm without a header", {TrackOf("CFHD", 8, 4)}, 32},
    };
    for (const auto& [name, tracks, result] : cases)
        EXPECT_EQ(ResultOfTracks(tracks), result) << name;

    // A path without a file and a file that is no movie give different codes, 2 and 31, and
    // neither is the 32 of a movie that is merely not served.
    EXPECT_EQ(ResultOf(mFolder / "absent.mov"), 2);
    WriteFile(mPath, "This is no movie at all.");
    EXPECT_EQ(ResultOf(mPath), 31);
}

TEST_F(Description, TheCodecIsDescribedByTheFirstTrackThatNamesIt)
{
    // The picture's own description names no compressor, so the disabled DNxHD track's compression
    // ID describes the movie, and an ID outside the table is named as invalid.
    TestTrack dnx = TrackOf("AVdn", 8, 4, AvidAtoms(1236, 4, 1));
    // As an enabled track it would be a second picture, which is refused with 32; disabled, it
    // does not stand in the way of opening and can still name the codec.
    dnx.isEnabled = false;
    EXPECT_EQ(Open({.tracks = {TinyTrack(), dnx}}).GetCodecDescription(),
              " - invalid compression ID1236");
    // With no track that names a codec the description is empty, not a placeholder text.
    EXPECT_EQ(Open({.tracks = {TinyTrack()}}).GetCodecDescription(), "");
}

TEST_F(Description, FlagsSendCodecsToTheClient)
{
    // ProRes has a flag that enables and is set to "0", JPEG and DNxHD have flags that disable and
    // are set to "true"; numbers and words both count as values.
    const std::tuple<TestTrack, const char*, const char*> cases[] = {
        {TrackOf("apch", 8, 4), "QT.EnableDirectProResDecode", "0"},
        {TrackOf("jpeg", 8, 4), "QT.DisableNativeJPEGDecode", "true"},
        {TrackOf("rle ", 8, 4), "Tovaline.AnimationNativeDecoderEnabled", "false"},
        {TrackOf("AVdn", 8, 4, AvidAtoms(1237, 4, 1)), "QT.DisableNativeDNxHDDecode", "true"},
    };
    for (const auto& [track, key, value] : cases) {
        // The same track is opened before and after its flag is set, so the change from 0 to 32
        // can only come from the flag. Flags set in earlier rounds are not reset within the loop,
        // so a 0 here also shows that they leave the later codecs alone.
        EXPECT_EQ(ResultOfTracks({track}), 0) << key;
        SetFlag(key, value);
        EXPECT_EQ(ResultOfTracks({track}), 32) << key;
    }
}

TEST_F(Description, EachKindOfMediaReportsItsRoad)
{
    TestTrack animation = TrackOf("rle ", 8, 4);
    // One sample that is not a sync sample is enough to send the whole Animation track to the
    // client, which is the reason the usage line is expected to name.
    animation.samples[1].isSync = false;
    // The sound is what lets the movie open at all: the picture is left out, yet hasAudio is 1 and
    // hasVideo is 0.
    const Movie movie = Open({.tracks = {animation, SoundTrack({}, Zeros(400))}});
    EXPECT_EQ(movie.GetInfo().hasVideo, 0);
    EXPECT_EQ(movie.GetInfo().hasAudio, 1);
    // These two reports are made directly, without a movie. The code 5 is told as 'ac-3', and 9,
    // for which no name is found, as 'UKWN'.
    ReportAudioUsage(&Solvane::kBasicSuite, 5, u"a");
    ReportAudioUsage(&Solvane::kBasicSuite, 9, u"b");

    // The fragments may stand in any order in the collected text; the loop asks only that each is
    // there.
    for (const char* expected :
         {R"(Importers/Decode zel_qt_native: direction="DECODE" fourcc="rle " mediatype="VIDEO" )"
          R"(qt_server_was_used="TRUE" reasons_for_fallback_if_any="Delta frames were present")",
          R"(fourcc="16le" mediatype="AUDIO" qt_server_was_used="FALSE" )"
          R"(reasons_for_fallback_if_any="Natively decoded")",
          "audio codec '16le' in", "audio codec 'ac-3' in a", "audio codec 'UKWN' in b"})
        EXPECT_THAT(mUsage, HasSubstr(expected));
}

// Compressed sound is told by the road that serves it: AAC the native road decodes itself, AAC in
// fragments it leaves to the movie client.
TEST_F(Description, CompressedSoundReportsTheRoadThatServesIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"aac", R"(fourcc="mp4a" mediatype="AUDIO" qt_server_was_used="FALSE" )"
                R"(reasons_for_fallback_if_any="Natively decoded")"},
        {"aac -movflags +frag_keyframe+empty_moov",
         R"(fourcc="mp4a" mediatype="AUDIO" qt_server_was_used="TRUE" )"
         R"(reasons_for_fallback_if_any="Native audio decompression not supported")"},
    };
    for (const auto& [codec, expected] : cases) {
        SCOPED_TRACE(codec);
        // Reports of the round before would otherwise satisfy the search, or upset the count
        // below.
        mUsage.clear();
        MakeMovie(mPath, {.frames = 5}, SoundInput(2, 48000, 0.4) + "-c:v png -c:a " + codec);
        // With the movie client turned off, sound that it would serve leaves nothing to open.
        if (std::string_view(codec) == "aac")
            EXPECT_EQ(Movie(mPlugin, mPath).GetInfo().hasAudio, 1);
        else
            EXPECT_THROW(Movie(mPlugin, mPath), std::runtime_error);
        EXPECT_THAT(mUsage, HasSubstr(expected));
        // The first and the last place being the same means that the sound is reported exactly
        // once. Were there no report, both would be npos and equal too, which the check above
        // rules out.
        EXPECT_EQ(mUsage.find(R"(mediatype="AUDIO")"), mUsage.rfind(R"(mediatype="AUDIO")"));
    }
}

TEST_F(Description, TheRateIsTheHighestThatIsCloseToItsPredecessor)
{
    // In {7, 1001, 1000} the 1000 is close to the 1001 before it and wins as the shorter of the
    // two. In {7, 1001, 500} neither 7 nor 500 sets the rate, short as they are. A zero between
    // two durations does not part them. An expected 0 stands for a still.
    const std::pair<std::vector<uint32_t>, int32_t> cases[] = {
        {{7, 1001, 1000}, 1000}, {{7, 1001, 500}, 1001}, {{7, 1001, 0, 1000}, 1000}, {{1001}, 0},
        {{1001, 0, 1001}, 1001},
    };
    for (const auto& [durations, expected] : cases) {
        // One sample is made for each duration, so a list of one entry is a movie with a single
        // picture.
        TestTrack track = TinyTrack(unsigned(durations.size()));
        track.timeScale = 30000;
        for (size_t i = 0; i < durations.size(); ++i)
            track.samples[i].duration = durations[i];
        const FileInfoRecord info = Open({.tracks = {track}}).GetInfo();
        // A still reports a time scale of 0 and a sample duration of 1, while a rate of 1001 is
        // told as 30000 and 1001.
        EXPECT_EQ(+info.timeScale, expected ? 30000 : 0);
        EXPECT_EQ(+info.sampleDuration, std::max(expected, 1));
        EXPECT_EQ(info.isStill, expected == 0);
    }
    // Pictures whose times are not known are no still, nor can they be given a rate.
    TestTrack timeless = TinyTrack(3);
    for (TestSample& sample : timeless.samples)
        sample.duration = 0;
    TestMovie movie{.tracks = {timeless}};
    EXPECT_EQ(ResultOf(WriteMovie(mPath, movie)), 32);
}

// ffmpeg shows every sample, however short the last one is.
TEST_F(Description, AShortLastSampleIsAFrameToo)
{
    const std::filesystem::path whole = mFolder / "whole.mov";
    // With "-g 1" every frame is a key frame, which the native road needs, since it leaves
    // Animation with delta frames to the client.
    TestMovie source =
        LoadMovie(MakeMovie(whole, {.frames = 34, .rate = "10"}, "-c:v qtrle -g 1 -pix_fmt rgb24"));
    // Without edits the sample durations alone say how long the track lasts, so an edit of the old
    // length cannot hide the shortened sample.
    source.tracks[0].edits.clear();
    for (const uint32_t part : {2u, 5u}) {
        // The length is taken from the first sample, which is not touched, so the second round
        // gives a fifth of a frame and not a fifth of a half.
        source.tracks[0].samples.back().duration = source.tracks[0].samples[0].duration / part;
        WriteMovie(mPath, source);
        const std::string pictures = DecodeVideo(mPath, "-pix_fmt argb");
        // Each picture is 96 by 64 pixels of four bytes, so this size shows that ffmpeg itself
        // gives all 34 frames before the native road is held to it.
        ASSERT_EQ(pictures.size(), 34u * 96 * 64 * 4);
        const Movie movie(mPlugin, mPath);
        EXPECT_EQ(movie.GetFrameCount(), 34) << part;
        // The count alone could be met by repeating frame 32, so the last picture is compared with
        // that of the unshortened movie.
        EXPECT_EQ(Read(movie, 33), Read(Movie(mPlugin, whole), 33)) << part;
    }
}

// Opening reads the heads of a PNG movie's samples to learn whether any picture carries alpha,
// those that lie close together in one read. Wherever the table puts the samples (in a row of
// more bytes than one such read takes, apart by gaps on either side of a window's size, backwards,
// all at one place), the one picture with alpha is found at any place among them, also where a
// long chunk puts its transparency far on in it, but not where the file ends before its sample
// does; a movie of opaque pictures has none.
TEST_F(Description, AlphaOfAnyPngSampleIsFoundWhereverTheTablePutsIt)
{
    const Clip clip{.width = 17, .height = 11, .frames = 1, .alpha = true};
    const auto pictureOf = [&](std::string_view options, const std::string& expectedFormat) {
        const std::filesystem::path path = mFolder / "picture.mov";
        MakeMovie(path, clip, options);
        // The test rests on which pictures carry alpha, so the pixel format that the encoder
        // really wrote is checked, not just asked for.
        EXPECT_EQ(ProbeStreams(path, "pix_fmt"), std::vector{expectedFormat}) << options;
        return LoadMovie(path);
    };
    const TestMovie opaque = pictureOf("-c:v png -pix_fmt rgb24", "rgb24");
    const std::string opaqueBytes = opaque.tracks[0].samples[0].bytes;
    // RGB whose black is made transparent after 12 KiB of text, which libavcodec decodes as RGBA.
    const auto chunk = [](std::string_view type, std::string data) {
        // A chunk is its length, type, data and a CRC. The CRC covers the type and the data but
        // not the length, hence the four bytes left out at the front.
        std::string bytes = U32(data.size()).append(type) + data;
        return bytes + U32(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4),
                                 uInt(bytes.size() - 4)));
    };
    constexpr size_t kHeaderEnd = 33; // the signature and the header chunk
    // The text goes between the header and the picture data, so the tRNS chunk begins more than
    // three windows of 4096 bytes into the sample. Its six zero bytes are three 16-bit values, the
    // colour black.
    const std::string farTransparency =
        opaqueBytes.substr(0, kHeaderEnd) +
        chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(12 * 1024, 'x')) +
        chunk("tRNS", Zeros(6)) + opaqueBytes.substr(kHeaderEnd);
    WriteFile(mFolder / "far.png", farTransparency);
    // If libavcodec did not see alpha here, the expectations below would ask for something that
    // the picture does not have.
    ASSERT_EQ(ProbeStreams(mFolder / "far.png", "pix_fmt"), std::vector<std::string>{"rgba"});
    // RGBA, and the same followed by 8 KiB of other bytes, which its header comes long before.
    const std::string rgba = pictureOf("-c:v png -pix_fmt rgba", "rgba").tracks[0].samples[0].bytes;
    const std::string alphaKinds[] = {rgba, farTransparency, rgba + Noise(8 * 1024, 1)};

    // The order of the samples in the file, which need not be their order in the table.
    enum class Order
    {
        Rising,
        Falling,
        OpaqueAtOnePlace
    };
    // How the samples lie in the media file. With last as samples - 1, each layout is tried with
    // the alpha picture nowhere, first, second, in the middle and last.
    struct Layout
    {
        const char* name;
        size_t samples;
        size_t gap; ///< bytes between one sample and the next in the file
        Order order = Order::Rising;
        /// The file ends a byte before the last sample does: that sample is missing, and tells
        /// nothing.
        bool isLastCut = false;
    };
    // The gaps below are this size, one byte more and one byte less, so that a comparison that is
    // off by one shows up.
    constexpr size_t kWindow = 4096;
    const Layout layouts[] = {
        {"in a row", 2000, 0},
        {"a window apart, past one read", 300, kWindow},
        {"a byte more than a window apart", 40, kWindow + 1},
        {"a byte less", 40, kWindow - 1},
        {"far apart", 20, 100'000},
        {"backwards", 300, 5},
        {"opaque at one place", 300, 0, Order::OpaqueAtOnePlace},
        {"the last cut short by the file's end", 40, 0, Order::Rising, true},
    };
    const std::filesystem::path media = mFolder / "media.bin";
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const size_t last = layout.samples - 1;
        for (const std::string& alphaBytes : alphaKinds) {
            SCOPED_TRACE(alphaBytes.size());
            // The empty value is the control: the same layout with opaque pictures only has to be
            // reported as opaque.
            for (const std::optional<size_t> alphaAt :
                 std::initializer_list<std::optional<size_t>>{std::nullopt, 0, 1, last / 2, last}) {
                SCOPED_TRACE(alphaAt ? int(*alphaAt) : -1);
                TestMovie movie = opaque;
                TestTrack& track = movie.tracks[0];
                // The samples lie in a file of their own, so the test decides every offset, and
                // the movie file holds little more than the table.
                track.reference = UrlReference("file://" + media.native());
                track.edits.clear();
                const uint32_t duration = track.samples[0].duration;
                track.samples.assign(layout.samples, {.bytes = opaqueBytes, .duration = duration});
                if (alphaAt)
                    track.samples[*alphaAt].bytes = alphaBytes;
                // Filled with noise between the samples, which is no PNG.
                std::string file;
                // Grows the file with noise up to the sample's end where it is too short, then
                // writes the sample over it. The noise left in the gaps would not pass for a PNG
                // if a read started at the wrong place.
                const auto place = [&](TestSample& sample, uint64_t at) {
                    sample.offset = at;
                    if (file.size() < at + sample.bytes.size())
                        file += Noise(at + sample.bytes.size() - file.size(), unsigned(at));
                    file.replace(at, sample.bytes.size(), sample.bytes);
                };
                const bool isAtOnePlace = layout.order == Order::OpaqueAtOnePlace;
                // When the opaque samples share offset 0, the alpha picture goes right behind that
                // one copy.
                uint64_t at = isAtOnePlace ? opaqueBytes.size() : 0;
                for (size_t index = 0; index < layout.samples; ++index) {
                    // Offsets only rise, so a falling order is made by placing the last sample
                    // first: with 300 samples, index 0 places sample 299.
                    const size_t placed = layout.order == Order::Falling ? last - index : index;
                    TestSample& sample = track.samples[placed];
                    // If no sample has alpha, alphaAt is empty and differs from every index, so
                    // all samples land at offset 0.
                    if (isAtOnePlace && placed != alphaAt) {
                        place(sample, 0);
                        continue;
                    }
                    place(sample, at);
                    at += sample.bytes.size() + layout.gap;
                }
                if (layout.isLastCut)
                    file.pop_back();
                WriteFile(media, file);
                const FileInfoRecord info = Open(movie).GetInfo();
                // A last sample that is cut short tells nothing, so alpha there goes unseen and
                // the movie counts as opaque, with a depth of 24.
                const bool hasAlpha = alphaAt && !(layout.isLastCut && *alphaAt == last);
                EXPECT_EQ(info.alpha, hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque);
                EXPECT_EQ(+info.depth, hasAlpha ? 32 : 24);
            }
        }
    }
}

TEST_F(Description, AHeldFrameRepeatsAndAnEditMovesTheStart)
{
    TestTrack track = TinyTrack(6);
    // Sample 3 now covers media times 3 to 5, which moves sample 4 to 6 and sample 5 to 7.
    track.samples[3].duration = 3;
    // The edit lasts six frames of 24 and starts at media time 1, so it covers times 1 to 6:
    // samples 1 and 2, sample 3 three times, then sample 4. Samples 0 and 5 are not shown.
    track.edits = {{6 * 24, 1}};
    const Movie movie = Open({.tracks = {track}});
    const unsigned shown[] = {1, 2, 3, 3, 3, 4};
    ASSERT_EQ(movie.GetFrameCount(), 6);
    for (int32_t frame = 0; frame < 6; ++frame)
        EXPECT_EQ(Read(movie, frame), Noise(kTinyFrameSize, shown[frame])) << frame;
}

TEST_F(Description, FieldOrderAndPixelAspectFollowTheCodecOrTheTrack)
{
    using enum FieldOrder;
    const auto pasp = [](uint32_t h, uint32_t v) { return Atom("pasp", U32(h) + U32(v)); };
    // The rate decides the field order of "dvh6": at a time scale of 30 it has the upper field
    // first, at 24 it is progressive.
    const auto atRate = [](TestTrack track, uint32_t rate) {
        track.timeScale = rate;
        return track;
    };
    // What a track is expected to report. The width is the one shown to the host, which for some
    // codecs is not the track's width.
    struct Case
    {
        TestTrack track;
        FieldOrder order;
        uint32_t numerator, denominator;
        int32_t width = 8;
    };
    // A stated aspect may come back in other numbers: 20:22 as 10:11, and 131071:65536, just under
    // 2, as 4:2. Where the width changes, the aspect makes up for it: 1920 becomes 1280 at
    // 1920:1280, and 1280 becomes 960 at 1440:1080. The 1440 wide DNxHD with 4:3 pixels becomes
    // 1920 with square ones.
    const Case cases[] = {
        {TrackOf("2vuy", 8, 4), Unknown, 0, 0},
        {TrackOf("2vuy", 8, 4, Atom("fiel", U16(0x100)) + pasp(40, 33)), Progressive, 6, 5},
        {TrackOf("2vuy", 8, 4, Atom("fiel", U16(0x20E)) + pasp(20, 22)), LowerFirst, 10, 11},
        {TrackOf("png ", 8, 4, Atom("fiel", U16(0x209)) + pasp(131071, 65536)), UpperFirst, 4, 2},
        {TrackOf("mx5p", 8, 576), UpperFirst, 768, 702},
        {TrackOf("AVmp", 8, 480, AvidAtoms(0, 480, 1)), Progressive, 10, 11},
        {TrackOf("AVdn", 8, 1080, AvidAtoms(1242, 540, 2)), UpperFirst, 0, 0},
        {TrackOf("AVdn", 1440, 1080, AvidAtoms(1259, 544, 2) + pasp(4, 3)), Unknown, 1, 1, 1920},
        {atRate(TrackOf("dvh6", 1920, 1080), 30), UpperFirst, 1920, 1280, 1280},
        {atRate(TrackOf("dvh6", 1920, 1080), 24), Progressive, 1920, 1280, 1280},
        {TrackOf("dvhq", 1280, 720), Progressive, 1440, 1080, 960},
    };
    for (const Case& test : cases) {
        // The cases have no names, so a failure is told by the index in the table.
        SCOPED_TRACE(&test - cases);
        const FileInfoRecord info = Open({.tracks = {test.track}}).GetInfo();
        EXPECT_EQ(info.fieldOrder, test.order);
        EXPECT_EQ(+info.pixelAspectNumerator, test.numerator);
        EXPECT_EQ(+info.pixelAspectDenominator, test.denominator);
        EXPECT_EQ(+info.width, test.width);
    }
}

TEST_F(Description, AReferenceMoviePlaysFromItsMediaAndNoticesChangesOfIt)
{
    const std::filesystem::path media = mFolder / "media.mov";
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(media, source);
    // The picture track now points to the file written above, while the sound added next stays
    // within the movie itself.
    source.tracks[0].reference = UrlReference("file://" + media.native());
    // The one sample 0x4000 is 16384 of 32768, which is read back as 0.5.
    source.tracks.push_back(SoundTrack({.code = "twos", .channels = 1}, U16(0x4000)));
    {
        const Movie movie = Open(source);
        EXPECT_EQ(Read(movie, 3), Noise(kTinyFrameSize, 3));
        EXPECT_THAT(Solvane::AudioStream(movie).Read(0, 1)[0], ElementsAre(0.5f));
    }

    const auto hashOf = [&](const std::filesystem::path& path) {
        // The record holds only a pointer to the text, so the string has to live until the call
        // has returned.
        const std::u16string text = path.u16string();
        ContentStateRecord record{text.c_str()};
        mPlugin.Send(Selector::GetContentStateHash, &record, nullptr);
        return std::string(record.hash);
    };
    const std::string before = hashOf(mPath);
    EXPECT_EQ(before.size(), 36u);
    EXPECT_EQ(hashOf(mPath), before);
    // Only the time of the media file changes, not its bytes and not the movie that refers to it,
    // and the hash of that movie has to differ all the same.
    last_write_time(media, last_write_time(media) + std::chrono::seconds(1));
    EXPECT_NE(hashOf(mPath), before);
    // A movie that refers to no other file gets an empty hash.
    EXPECT_EQ(hashOf(media), "");

    remove(media);
    // Media that cannot be found gives the same code as a movie that is not there.
    EXPECT_EQ(ResultOf(mPath), 2);
    // Without the preflight the movie opens in spite of the lost media: the picture is dropped and
    // the sound, which lies in the movie, remains.
    SetFlag("QT.PreflightExternalReferences", "false");
    EXPECT_EQ(Movie(mPlugin, mPath).GetInfo().hasVideo, 0);
}

TEST_F(Description, WithoutTheClientOnlyMoviesAndUncompressedCodecsAreListed)
{
    FileFormatRecord record{};
    ASSERT_EQ(mPlugin.SendIndexed(Selector::GetIndexedFileFormat, 0, &record), ImportResult::Ok);
    // The list has zero bytes between its entries, so the length is given; a string made from the
    // pointer alone would end after "mov".
    std::string extensions(record.extensions, 57);
    std::ranges::replace(extensions, '\0', ' ');
    EXPECT_EQ(extensions, "mov 3gp 3g2 mp4 m4v m4a qt 3g2 3gp m4a m4v mov mp4 qt    ");
    EXPECT_STREQ(record.name, "QuickTime Movie");
    // Index 1 is past the one format that there is, and 301 is how the list ends.
    EXPECT_EQ(int32_t(mPlugin.SendIndexed(Selector::GetIndexedFileFormat, 1, &record)), 301);
    EXPECT_EQ(mPlugin.GetCodecNames().size(), 2u);

    // The application type is global, so it is set back at the end of the test. As an editor the
    // plugin lists "vfw" too, and a codec at index 2, where there were just two codecs before.
    SVH::SetApplicationType(SVH::ApplicationType::Editor);
    EXPECT_THAT(mPlugin.GetFileFormats()[0].extensions, testing::Contains("vfw"));
    EXPECT_EQ(mPlugin.GetCodecNames().at(2).name, "Uncompressed YUV 8 bit 4:2:2");
    SVH::SetApplicationType(SVH::ApplicationType::Unknown);
}

TEST_F(Description, DraftSizesDependOnCodecFormatAndSize)
{
    using enum SvPixelFormat;
    // The array of five is four characters and the closing zero, so a code of another length does
    // not compile.
    const auto can = [](const char(&codec)[5], int width, int height, int index,
                        SvPixelFormat format = UYVY_422_8u_709) {
        return CodecCanDoDraftSize(MakeFourCC(codec), TV::SDKToBEPixelFormat(format), width, height,
                                   index);
    };
    EXPECT_TRUE(can("apcn", 1920, 1080, 3) && can("avc1", 640, 480, 2));
    // Each call strays from an accepted one: an index of 4, a height of 1082, a width of 1912 or
    // 624, another pixel format, or a codec without draft sizes.
    EXPECT_FALSE(can("apcn", 1920, 1080, 4) || can("apcn", 1920, 1082, 1) ||
                 can("apcn", 1912, 1080, 1) || can("apcn", 624, 480, 1) ||
                 can("apcn", 1920, 1080, 1, V210_422_10u_709) || can("jpeg", 1920, 1080, 1));
    EXPECT_TRUE(can("CFHD", 1920, 1080, 0) && can("CFHD", 1920, 1080, 1));
    EXPECT_FALSE(can("CFHD", 1920, 1080, 2) || can("CFHD", 1920, 1152, 3));

    EXPECT_TRUE(can("ap4h", 1920, 1080, 0, BGRA_4444_8u) && can("ap4h", 640, 480, 1, BGRX_4444_8u));
    EXPECT_FALSE(can("ap4h", 1920, 1080, 1, BGRA_4444_8u));
    // The flag alone turns the call refused just above into an accepted one.
    SetFlag("ProResDirectDecompressor.downsampleAll4444", "true");
    EXPECT_TRUE(can("ap4h", 1920, 1080, 1, BGRA_4444_8u));
    SetFlag("QT.EnableDirectProResDecode", "0");
    // With direct ProRes decoding off, a width and an index are accepted that were refused for
    // this codec before.
    EXPECT_TRUE(can("apcn", 1912, 1080, 9));
}

} // namespace
} // namespace Testing
