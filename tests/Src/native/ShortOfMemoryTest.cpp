// Asynchronous requests when an allocation on the host's thread fails.
#include "Src/frontend/HostSuites.h"
#include "Src/native/uncompressed/AsyncFileFrameReader.h"
#include "host/driver/ImportError.h"
#include "host/suites/HostServices.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingRequests.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <zlib.h>

#include <atomic>
#include <climits>
#include <future>
#include <ranges>
#include <thread>
#include <tuple>

namespace Testing {
namespace {

const struct
{
    Clip clip;
    const char* options;
} kKinds[] = {
    {{.frames = 12}, "-c:v prores"},
    {{1280, 720, 12}, "-c:v dnxhd -b:v 60M -pix_fmt yuv422p"},
    {{.frames = 12}, "-c:v v210"},
    {{.frames = 12}, "-c:v rawvideo -pix_fmt rgb24"},
    {{720, 576, 12}, "-c:v dvvideo -pix_fmt yuv420p"},
};

using Expectation = void(const Movie&, int32_t, const FrameFormat&,
                         const std::function<bool(const TV::VideoFrameRef&)>&, const std::string&);

class ShortOfMemory : public NativeTest
{
protected:
    /// Frame 7 of a movie of each kind, against the picture that the host reads of it undisturbed.
    void ForEachKind(Expectation& expect)
    {
        for (const auto& kind : kKinds) {
            const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
            const FrameFormat format = movie.ChooseFrameFormat();
            const std::string expected = BytesOf(movie.ReadFrame(7, format));
            ASSERT_FALSE(expected.empty()) << kind.options;
            expect(
                movie, 7, format,
                [&](const TV::VideoFrameRef& picture) { return BytesOf(picture) == expected; },
                kind.options);
        }
    }
};

// Whichever allocation of the host's call fails, the host is told that the request failed, or its
// frame comes, right or marked failed: a request taken and then dropped leaves the host waiting.
// No frame handle may be left over, nor counted as one.
TEST_F(ShortOfMemory, ARequestFailsOrItsFrameComes)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    ForEachKind(ExpectEachFailingRequestToEnd);
}

// Whichever allocation fails on any thread, an uncompressed or DV frame asked for comes, right or
// marked failed, once the reads have ended: one that could not even be marked failed is no longer
// counted as coming, and the host is handed the mark when it looks.
TEST_F(NativeTest, AFrameWhoseReadRunsShortOfMemoryComes)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    for (const auto& kind : kKinds | std::views::drop(2)) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        const FrameFormat format = movie.ChooseFrameFormat();
        const std::string expected = BytesOf(movie.ReadFrame(7, format));
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
            Solvane::FrameCache::Instance().Clear();
            const Solvane::AsyncImporter importer(movie);
            gAllocationsBeforeFailure = failing;
            const ImportResult result = importer.InitiateRead(7, format);
            importer.Flush();
            reachedTheEnd = gAllocationsBeforeFailure.exchange(-1) >= 0;
            if (result != ImportResult::Ok) {
                continue;
            }
            const TV::VideoFrameRef picture =
                importer.WaitForFrame(7, format, std::chrono::seconds(5));
            ASSERT_TRUE(picture) << kind.options << ", allocation " << failing;
            EXPECT_TRUE(QB::IsFrameFailed(picture) || BytesOf(picture) == expected)
                << kind.options << ", allocation " << failing;
        }
        EXPECT_TRUE(reachedTheEnd) << kind.options;
    }
}

// Whichever allocation fails while the host makes an asynchronous importer, it hears "out of
// memory", never that the movie offers none.
TEST_F(ShortOfMemory, MakingAnAsynchronousImporterAnswersOutOfMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    for (const auto& kind : kKinds) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 2000 && !reachedTheEnd; ++failing) {
            ImportResult result = ImportResult::Ok;
            tAllocationsBeforeFailure = failing;
            try {
                const Solvane::AsyncImporter importer(movie);
            } catch (const Solvane::ImportError& error) {
                result = error.GetResult();
            } catch (const std::bad_alloc&) {
                // The host's own allocation, before or after the plug-in's call.
                result = ImportResult::OutOfMemory;
            }
            reachedTheEnd = tAllocationsBeforeFailure >= 0;
            tAllocationsBeforeFailure = -1;
            EXPECT_TRUE(result == ImportResult::Ok || result == ImportResult::OutOfMemory)
                << kind.options << ", allocation " << failing << ": result " << int32_t(result);
        }
        EXPECT_TRUE(reachedTheEnd) << kind.options;
    }
}

// The host reads a frame that came marked failed by itself. Whichever allocation of that read
// fails, the frame is right or the answer is "out of memory", never "damaged".
TEST_F(ShortOfMemory, AReadAnswersOutOfMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    ForEachKind(ExpectEachFailingReadToEnd);
}

// The decoders' own memory comes from the codec library's allocator, which a process short of
// memory runs out of too: the host's read then hears "out of memory", never "damaged".
TEST_F(NativeTest, ADecoderShortOfMemoryAnswersOutOfMemory)
{
    for (const auto& kind : kKinds) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        const FrameFormat format = movie.ChooseFrameFormat();
        TV::VideoFrameRef picture;
        // Enough for the small records that the codec makes, too little for a picture or a packet.
        av_max_alloc(16384);
        const ImportResult result = movie.TryReadFrame(7, format, picture);
        av_max_alloc(INT_MAX);
        // Read afterwards, so that the frame is not already in the cache.
        const std::string expected = BytesOf(movie.ReadFrame(7, format));
        ASSERT_FALSE(expected.empty()) << kind.options;
        if (result == ImportResult::Ok) {
            EXPECT_EQ(BytesOf(picture), expected) << kind.options;
        } else {
            EXPECT_EQ(result, ImportResult::OutOfMemory) << kind.options;
        }
    }
}

// Reads run on the reader's own threads. Whichever allocation fails there, every frame asked for is
// completed at most once, none is left counted as coming, and closing does not wait for ever.
TEST_F(NativeTest, ReadsShortOfMemoryEndEachRequestOnce)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    StartHostSuites(&Solvane::kBasicSuite);
    WriteFile(mPath, Noise(20000, 3));
    constexpr FrameFormat kFormat{8, 4, SvPixelFormat::UYVY_422_8u_601};
    for (const uint32_t blockSize : {0, 4096}) {
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
            std::atomic<int> completions = 0;
            Importer::AsyncFileFrameReader reader;
            reader.Initialize(mPath.u16string(), Solvane::kBasicSuite, 77, blockSize);
            reader.SetCompletion([&](SvPix, int32_t) { ++completions; });
            ASSERT_EQ(reader.Open(), ImportResult::Ok);
            // Made before anything fails: the closing thread waits for its turn.
            std::promise<void> mayClose;
            std::promise<void> closed;
            auto isClosed = closed.get_future();
            std::thread closer([&, turn = mayClose.get_future()]() mutable {
                turn.wait();
                reader.Close();
                closed.set_value();
            });
            int queued = 0;
            gAllocationsBeforeFailure = failing;
            for (const uint64_t offset : {16, 4000, 9000}) {
                const Importer::FrameRead request{
                    .offset = offset, .size = kTinyFrameSize, .format = kFormat};
                try {
                    queued += reader.QueueFrameRead(request) == ImportResult::Ok ? 1 : 0;
                } catch (const std::bad_alloc&) {}
            }
            mayClose.set_value();
            const bool hasClosed =
                isClosed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            reachedTheEnd = gAllocationsBeforeFailure.exchange(-1) >= 0;
            if (!hasClosed) {
                ADD_FAILURE() << "closing waits for ever; block size " << blockSize
                              << ", allocation " << failing;
                std::abort();
            }
            closer.join();
            EXPECT_LE(completions, queued) << blockSize << ", allocation " << failing;
            EXPECT_FALSE(reader.IsFrameComing(0)) << blockSize << ", allocation " << failing;
        }
        EXPECT_TRUE(reachedTheEnd) << blockSize;
    }
    ReleaseHostSuites();
}

/// What a description says of the pictures, and the formats that it offers for them.
using Described = std::tuple<AlphaCode, int16_t, FieldOrder, int32_t, int32_t, uint32_t, uint32_t,
                             std::vector<SvPixelFormat>>;

Described DescriptionOf(const FileInfoRecord& info, std::vector<SvPixelFormat> formats)
{
    return {info.alpha,
            int16_t{info.depth},
            info.fieldOrder,
            int32_t{info.width},
            int32_t{info.height},
            uint32_t{info.pixelAspectNumerator},
            uint32_t{info.pixelAspectDenominator},
            std::move(formats)};
}

/// Opens the file of `movie` afresh, as a host does, and describes it with the allocation
/// `failing` of the description on this thread failing; `reachedTheEnd` tells whether none did.
ImportResult DescribeFailing(const Movie& movie, int failing, Described& described,
                             bool& reachedTheEnd)
{
    const Solvane::Plugin& plugin = movie.GetPlugin();
    FileAccessRecord access = movie.GetAccessRecord();
    FileReference reference = 0;
    OpenRecord opening{.fileType = access.fileType, .path = access.path, .decoderPoolId = 901};
    EXPECT_EQ(plugin.Send(Selector::OpenFile, &reference, &opening), ImportResult::Ok);
    FileInfoRecord info{};
    info.privateData = opening.privateData;
    info.audioSampleType = AudioSampleType::Other;
    tAllocationsBeforeFailure = failing;
    const ImportResult result = plugin.Send(Selector::GetInfo, &access, &info);
    reachedTheEnd = tAllocationsBeforeFailure >= 0;
    tAllocationsBeforeFailure = -1;
    Solvane::TakeHostString(info.codecDescription);
    Solvane::TakeDecodeFallbacks();
    std::vector<SvPixelFormat> formats;
    PixelFormatRecord record{.privateData = info.privateData};
    while (result == ImportResult::Ok && info.hasVideo &&
           plugin.SendIndexed(Selector::GetIndexedPixelFormat, int32_t(formats.size()), &record) ==
               ImportResult::Ok) {
        formats.push_back(SvPixelFormat{record.pixelFormat});
    }
    described = DescriptionOf(info, std::move(formats));
    plugin.Send(Selector::CloseFile, &reference, info.privateData);
    return result;
}

/// A PNG chunk, its length and checksum around it.
std::string PngChunk(std::string_view type, const std::string& data)
{
    std::string bytes = U32(uint32_t(data.size())).append(type) + data;
    return bytes + U32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4),
                                      uInt(bytes.size() - 4))));
}

// The description reads samples: the heads of PNG pictures for alpha where the movie states a
// depth without it, the first frame of DNxHD for its fields, of CineForm for its alpha, of ProRes
// for its formats, of DV for its raster, of MPEG-2 for its fields. Whichever allocation of the
// description fails, the host hears "out of memory" or gets the description that the movie has
// with memory enough: a read that could not be had was described as a picture without alpha, with
// the fields that the container or the codec code guesses, or with the pixel aspect that it
// states.
TEST_F(ShortOfMemory, ADescriptionWhoseReadsRunShortOfMemoryAnswersOutOfMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    const auto encoded = [&](const std::filesystem::path& path, const Clip& clip,
                             std::string_view options) { return MakeMovie(path, clip, options); };
    // Opaque pictures, then one whose colour of the first pixel is made transparent after 12 KiB
    // of text: its chunks' heads lie past the bytes read of the pictures together, and it is
    // read again for them.
    const auto farTransparency = [&](const std::filesystem::path& path, const Clip& clip,
                                     std::string_view options) {
        TestMovie movie = LoadMovie(MakeMovie(path, clip, options));
        const std::string rgb = DecodeVideo(path, "-pix_fmt rgb24");
        constexpr size_t kHeaderEnd = 33; // the signature and the header chunk
        for (size_t at = movie.tracks[0].samples.size() - 1; at < movie.tracks[0].samples.size();
             ++at) {
            const size_t first = at * clip.width * clip.height * 3;
            std::string colour;
            for (size_t channel = 0; channel < 3; ++channel)
                colour += U16(uint8_t(rgb.at(first + channel)));
            std::string& bytes = movie.tracks[0].samples[at].bytes;
            bytes =
                bytes.substr(0, kHeaderEnd) +
                PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(12 * 1024, 'x')) +
                PngChunk("tRNS", colour) + bytes.substr(kHeaderEnd);
        }
        return WriteMovie(path, movie);
    };
    // Without its 'fiel' atom, that its pictures tell the fields.
    const auto withoutFields = [&](const std::filesystem::path& path, const Clip& clip,
                                   std::string_view options) {
        TestMovie movie = LoadMovie(MakeMovie(path, clip, options));
        std::string& description = movie.tracks[0].descriptions.at(0);
        const size_t fields = description.find("fiel");
        EXPECT_NE(fields, std::string::npos);
        description.erase(fields - 4, ReadBigEndian(description, fields - 4, 4));
        description.replace(0, 4, U32(uint32_t(description.size())));
        return WriteMovie(path, movie);
    };
    using Make = std::function<std::filesystem::path(const std::filesystem::path&, const Clip&,
                                                     std::string_view)>;
    struct Kind
    {
        const char* name;
        Make make;
        Clip clip;
        const char* options;
        bool withAlpha; ///< as ffmpeg decodes the pictures
        FieldOrder fieldOrder = FieldOrder::Progressive;
    };
    const Kind kinds[] = {
        {"PNG of grey with alpha", encoded, {81, 47, 6}, "-c:v png -pix_fmt ya8", true},
        {"PNG with transparency far in",
         farTransparency,
         {81, 47, 6},
         "-c:v png -pix_fmt rgb24",
         true},
        // Without a 'fiel' atom its frames tell that they are progressive.
        {"DNxHD", encoded, {1280, 720, 2}, "-c:v dnxhd -b:v 60M -pix_fmt yuv422p", false},
        {"CineForm with alpha", encoded, {1280, 720, 2}, "-c:v cfhd -pix_fmt gbrap12le", true},
        {"ProRes 4444 with alpha",
         encoded,
         {1280, 720, 2},
         "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le",
         true},
        // Its first frame tells its raster, wide here, and so its pixel aspect.
        {"DV",
         encoded,
         {720, 576, 2},
         "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9",
         false,
         FieldOrder::LowerFirst},
        // MPEG-2's first picture tells whether it was coded in fields, and so its layout, whatever
        // the code says; and its fields' order where the description states none.
        {"MPEG-2 in fields under a code of progressive pictures",
         encoded,
         {98, 68, 4},
         "-c:v mpeg2video -g 3 -bf 1 -flags +ilme+ildct -top 0 -vf setfield=bff -vtag m2v1",
         false,
         FieldOrder::LowerFirst},
        {"MPEG-2 of 4:2:2 in fields, its order unstated",
         withoutFields,
         {98, 68, 4},
         "-c:v mpeg2video -g 3 -bf 1 -pix_fmt yuv422p -flags +ilme+ildct -top 0 -vf setfield=bff "
         "-vtag xd59",
         false,
         FieldOrder::LowerFirst},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Clip clip{kind.clip.width, kind.clip.height, kind.clip.frames, "25", true};
        const std::filesystem::path path = kind.make(mPath, clip, kind.options);
        const std::string decoded = DecodeVideo(path, "-pix_fmt bgra");
        ASSERT_EQ(decoded.size(), size_t(clip.frames) * clip.width * clip.height * 4);
        bool hasAlpha = false;
        for (size_t at = 3; at < decoded.size() && !hasAlpha; at += 4)
            hasAlpha = uint8_t(decoded[at]) != 0xFF;
        ASSERT_EQ(hasAlpha, kind.withAlpha);
        const Movie movie(mPlugin, path);
        const FileInfoRecord& info = movie.GetInfo();
        const Described undisturbed = DescriptionOf(info, movie.GetPixelFormats());
        EXPECT_EQ(std::get<0>(undisturbed), hasAlpha ? AlphaCode::Straight : AlphaCode::Opaque);
        EXPECT_EQ(std::get<1>(undisturbed), hasAlpha ? 32 : 24);
        EXPECT_EQ(std::get<2>(undisturbed), kind.fieldOrder);
        bool reachedTheEnd = false;
        bool isRefused = false;
        for (int failing = 0; failing < 2000 && !reachedTheEnd; ++failing) {
            Described described;
            const ImportResult result = DescribeFailing(movie, failing, described, reachedTheEnd);
            if (result == ImportResult::Ok) {
                EXPECT_EQ(described, undisturbed) << "allocation " << failing;
            } else {
                EXPECT_EQ(result, ImportResult::OutOfMemory) << "allocation " << failing;
                isRefused = true;
            }
        }
        EXPECT_TRUE(reachedTheEnd);
        EXPECT_TRUE(isRefused);
        Described described;
        EXPECT_EQ(DescribeFailing(movie, -1, described, reachedTheEnd), ImportResult::Ok);
        EXPECT_EQ(described, undisturbed);
    }
}

// DV's first frame is read into a picture of the size that the container states. Where the host
// can make no picture of that size, no memory ran out: the movie client, which goes by the frames,
// describes the movie at their size, as ffprobe does.
TEST_F(ShortOfMemory, DVStatedAtASizeOfNoPictureIsNotShortOfMemory)
{
    SetFlag(LobrinClient::kDisabledFlag, "false");
    TestMovie stated =
        LoadMovie(MakeMovie(mPath, {720, 576, 3}, "-c:v dvvideo -pix_fmt yuv420p -aspect 16:9"));
    constexpr size_t kSizeAt = 32; // in the sample description
    stated.tracks[0].descriptions[0].replace(kSizeAt, 4, U16(30000) + U16(30000));
    const Movie movie(mPlugin, WriteMovie(mPath, stated));
    EXPECT_EQ(movie.GetInfo().width, 720);
    EXPECT_EQ(movie.GetInfo().height, 576);
}

// Whichever allocation fails as the host opens a movie, it hears "out of memory", never that the
// file is not offered or that the plug-in failed.
TEST_F(ShortOfMemory, OpeningAnswersOutOfMemory)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    const CapturedAlerts alerts(false);
    for (const auto& kind : kKinds) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        const FileAccessRecord access = movie.GetAccessRecord();
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 2000 && !reachedTheEnd; ++failing) {
            FileReference reference = 0;
            OpenRecord opening{
                .fileType = access.fileType, .path = access.path, .decoderPoolId = 902};
            tAllocationsBeforeFailure = failing;
            const ImportResult result = mPlugin.Send(Selector::OpenFile, &reference, &opening);
            reachedTheEnd = tAllocationsBeforeFailure >= 0;
            tAllocationsBeforeFailure = -1;
            if (result == ImportResult::Ok) {
                mPlugin.Send(Selector::CloseFile, &reference, opening.privateData);
            } else {
                EXPECT_EQ(result, ImportResult::OutOfMemory)
                    << kind.options << ", allocation " << failing;
            }
        }
        EXPECT_TRUE(reachedTheEnd) << kind.options;
    }
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{});
}

// Closing runs where a failure unwinds, and the host's memory suite is called from a reader's
// destructor: whichever allocation fails as a movie closes, the process goes on.
TEST_F(ShortOfMemory, AMovieClosesWhateverAllocationFails)
{
    if (!kAllocationsCanFail) {
        GTEST_SKIP() << "a sanitizer\'s allocator stands in for the one that fails on purpose";
    }
    for (const auto& kind : kKinds) {
        MakeMovie(mPath, kind.clip, kind.options);
        bool reachedTheEnd = false;
        for (int failing = 0; failing < 400 && !reachedTheEnd; ++failing) {
            auto movie = std::make_unique<Movie>(mPlugin, mPath);
            tAllocationsBeforeFailure = failing;
            movie.reset();
            reachedTheEnd = tAllocationsBeforeFailure >= 0;
            tAllocationsBeforeFailure = -1;
        }
        EXPECT_TRUE(reachedTheEnd) << kind.options;
    }
}

// A picture wider than the host makes frames has no memory to be had, not even for a red one: the
// mark alone stands in the cache for it, at once, on either road, where the host would otherwise
// wait out its patience; asked for synchronously it fails at once too.
TEST_F(ShortOfMemory, APictureWhoseMemoryCannotBeHadLandsInTheCacheMarkedAsFailedAtOnce)
{
    struct Case
    {
        Clip clip;
        const char* options;
        bool throughTheClient;
    };
    const Case cases[] = {
        {{65534, 2, 3}, "-c:v v210", false},
        {{20002, 4, 3}, "-c:v ffv1", true},
    };
    using Clock = std::chrono::steady_clock;
    constexpr auto kPatience = std::chrono::seconds(3);
    for (const auto& [clip, options, throughTheClient] : cases) {
        SCOPED_TRACE(options);
        SetFlag(LobrinClient::kDisabledFlag, throughTheClient ? "false" : "true");
        const Movie movie(mPlugin, MakeMovie(mPath, clip, options));
        ASSERT_EQ(movie.GetInfo().width, clip.width);
        const FrameFormat format = movie.ChooseFrameFormat();
        TV::VideoFrameRef picture;
        EXPECT_EQ(movie.TryReadFrame(1, format, picture), ImportResult::OutOfMemory);

        const Solvane::AsyncImporter importer(movie);
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(importer.InitiateRead(1, format), ImportResult::Ok);
        picture = importer.WaitForFrame(1, format, kPatience);
        EXPECT_LT(Clock::now() - start, kPatience / 2);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(QB::IsFrameFailed(picture));
        const TV::VideoFrameRef cached = Solvane::FrameCache::Instance().Find(
            {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, 1}, {&format, 1});
        ASSERT_TRUE(cached);
        EXPECT_TRUE(QB::IsFrameFailed(cached));
        EXPECT_EQ(cached->GetBounds(), (SvRect{0, 0, clip.width, clip.height}));
        picture = nullptr;

        // The host's way of play: the frame fails with its cause, without the wait.
        Solvane::FrameStream stream(movie, Solvane::FramePick::All(movie.GetFrameCount()), format);
        const Clock::time_point played = Clock::now();
        EXPECT_EQ(ResultOfCall([&] { stream.Next(); }), int32_t(ImportResult::OutOfMemory));
        EXPECT_LT(Clock::now() - played, kPatience / 2);
    }
}

} // namespace
} // namespace Testing
