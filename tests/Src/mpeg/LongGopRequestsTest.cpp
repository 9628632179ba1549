// What the long-GOP reader does besides decoding: reading, aliasing, compressed frames, its test.
#include "tests/Src/mpeg/LongGopTest.h"

#include "platform/codec/mpeg/MPEG2Decoder.h"
#include "platform/core/Text.h"

#include <nlohmann/json.hpp>
#include <thread>

namespace Testing {
namespace {

using Solvane::AsyncImporter;
using Solvane::Movie;
using Texts = std::vector<std::string>;

constexpr std::chrono::seconds kPatience{20};

std::string FetchBytes(const AsyncImporter& importer, int32_t frame, const FrameFormat& format)
{
    EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
    const std::span<uint8_t> bytes =
        QB::GetFrameBytes(importer.WaitForFrame(frame, format, kPatience));
    return {bytes.begin(), bytes.end()};
}

std::string AsUTF16(std::string_view text)
{
    std::string bytes;
    for (const char character : text)
        bytes += {character, '\0'};
    return bytes;
}

/// Of the decode test records, those that say the test failed.
std::ptrdiff_t CountFailed(const std::vector<std::filesystem::path>& records)
{
    return std::ranges::count_if(records, [](const std::filesystem::path& record) {
        return ReadFile(record) == AsUTF16("Version:1;NativeDecode:0");
    });
}

TEST_F(LongGopTest, ARequestReadsOnlyTheChainAndOnlyOnce)
{
    Encode(kOpenGops);
    const Movie movie(*mPlugin, mPath);
    Trace("MPEGDecodeRequest", 9);
    const auto readsFor = [&](int32_t frame) {
        movie.ReadFrame(frame, movie.ChooseFrameFormat());
        return TakeTraces("Initiating read for storage frame ");
    };
    EXPECT_EQ(readsFor(17), (Texts{"10", "13", "16", "18"}));
    EXPECT_EQ(readsFor(15), Texts{});
    EXPECT_EQ(readsFor(22), (Texts{"19", "22", "23"}));
    EXPECT_EQ(readsFor(36), Texts{"34"});
}

// Anchors that a decoder kept from one chain serve the next, but their frames have mostly been
// delivered by then: cached again, they would fill the cache as play goes on.
TEST_F(LongGopTest, PlayLeavesNothingInTheCacheThatItDelivered)
{
    Encode(kOpenGops + "-vtag xdvf");
    DecodeReference();
    for (const bool synchronous : {true, false}) {
        Solvane::FrameCache::Instance().Clear();
        const Movie movie(*mPlugin, mPath);
        Solvane::FrameStream stream(movie, Solvane::FramePick::All(40), movie.ChooseFrameFormat(),
                                    {synchronous, kPatience});
        while (const auto frame = stream.Next())
            ASSERT_TRUE(IsPicture(frame->number, frame->picture)) << frame->number;
        EXPECT_EQ(stream.GetMissedCount(), 0);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        std::vector<int32_t> left;
        for (int32_t frame = 0; frame < 40; ++frame) {
            if (Solvane::FrameCache::Instance().Find(
                    {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, frame}))
                left.push_back(frame);
        }
        EXPECT_EQ(left, std::vector<int32_t>{}) << (synchronous ? "synchronously" : "ahead");
    }
}

// A decode lets go of the pictures that the host has collected while it goes on: a frame taken out
// of the cache and asked for again meanwhile comes as its picture, from the decode that still has
// it or from a new one, and never marked failed.
TEST_F(LongGopTest, FramesAskedAgainOnceCollectedAreThoseOfLinearPlay)
{
    Encode(kOpenGops);
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    Solvane::FrameCache::Instance().Clear();
    const AsyncImporter importer(movie);
    for (int32_t frame = 0; frame < 40; ++frame)
        importer.InitiateRead(frame, format);
    std::vector<std::string> failed;
    const auto collect = [&](int32_t frame, int32_t after) {
        TV::VideoFrameRef picture = importer.WaitForFrame(frame, format, kPatience);
        Solvane::FrameCache::Instance().Remove(
            {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, frame});
        // As a host would, it reads a failed frame itself; that must be the picture too.
        if (picture && QB::IsFrameFailed(picture)) {
            failed.push_back(fmt::format("{} after {}", frame, after));
            picture = movie.ReadFrame(frame, format);
        }
        return picture && IsPicture(frame, picture);
    };
    for (int32_t frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(collect(frame, frame)) << frame;
        // Its GOP, and the GOPs after it, are mostly still decoding.
        for (const int32_t again : {frame, frame / 2}) {
            importer.InitiateRead(again, format);
            ASSERT_TRUE(collect(again, frame)) << again << " after " << frame;
        }
    }
    EXPECT_EQ(failed, std::vector<std::string>{});
}

// A frame asked for again while the request that first asked for it still decodes its GOP: the
// queue gives that request the new ask, so its decode must still have the picture to cache again.
TEST_F(LongGopTest, AFrameAskedAgainWhileItsOwnDecodeGoesOnComes)
{
    Encode("-g 15 -bf 2 ", {.width = 1280, .height = 720, .frames = 45});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    std::vector<std::string> wrong;
    std::vector<std::string> failed;
    // Long enough for its decode to go on to the next picture, short of the end of the GOP.
    for (const int pause : {2, 4, 8})
        for (const int32_t frame : {0, 1, 16}) {
            Solvane::FrameCache::Instance().Clear();
            const AsyncImporter importer(movie);
            for (int32_t each = 0; each < 45; ++each)
                importer.InitiateRead(each, format);
            ASSERT_TRUE(importer.WaitForFrame(frame, format, kPatience)) << frame;
            Solvane::FrameCache::Instance().Remove(
                {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, frame});
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            importer.InitiateRead(frame, format);
            TV::VideoFrameRef again = importer.WaitForFrame(frame, format, kPatience);
            const std::string when = fmt::format("{} after {} ms", frame, pause);
            if (again && QB::IsFrameFailed(again)) {
                failed.push_back(when);
                again = movie.ReadFrame(frame, format);
            }
            if (!again || !IsPicture(frame, again))
                wrong.push_back(when);
            vodurav::threads::WaitUntilExecutorsAreIdle();
        }
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(failed, std::vector<std::string>{});
}

// Frames asked for out of order, which a decoder would otherwise reach again from their I frame.
TEST_F(LongGopTest, FramesAskedAheadAreDecodedWithTheGopThatHoldsThem)
{
    Encode(kOpenGops + "-vtag xdvf");
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    Trace("MPEGDecodeRequest", 7);
    std::vector<int32_t> order(40);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::shuffle(order, std::mt19937(3));
    Solvane::FrameCache::Instance().Clear();
    const AsyncImporter importer(movie);
    const FrameFormat format = movie.ChooseFrameFormat();
    for (const int32_t frame : order)
        importer.InitiateRead(frame, format);
    for (const int32_t frame : order) {
        const TV::VideoFrameRef picture = importer.WaitForFrame(frame, format, kPatience);
        ASSERT_TRUE(picture && IsPicture(frame, picture)) << frame;
    }
    // Four GOPs; each decode that the first requests start before the rest are asked may add one.
    EXPECT_LE(TakeTraces(" Starting decode loop for frame ").size(), 10u);
}

// The frames of a GOP wait for the request that decodes it. When the host cancels that one, they
// must still come, or be marked failed so that the host reads them at once.
TEST_F(LongGopTest, FramesLeftToACancelledDecodeStillCome)
{
    Encode(kOpenGops, {.width = 1280, .height = 720, .frames = 40});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    Trace("MPEGDecodeRequest", 7);
    std::vector<int32_t> lost;
    for (int round = 0; round < 6 && lost.empty(); ++round) {
        Solvane::FrameCache::Instance().Clear();
        const AsyncImporter importer(movie);
        TakeTraces("Frame already in flight: ");
        for (int32_t frame = 10; frame < 22; ++frame)
            importer.InitiateRead(frame, format);
        // Once one of them has given way to the decode of frame 10.
        for (int wait = 0; wait < 2000 && TakeTraces("Frame already in flight: ").empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        importer.CancelRead(10, format);
        for (int32_t frame = 11; frame < 22; ++frame) {
            const TV::VideoFrameRef picture =
                importer.WaitForFrame(frame, format, std::chrono::seconds(2));
            if (!picture)
                lost.push_back(frame);
            else
                EXPECT_TRUE(QB::IsFrameFailed(picture) || IsPicture(frame, picture)) << frame;
        }
    }
    EXPECT_EQ(lost, std::vector<int32_t>{});
}

// A frame asked for twice, the second time while the first request is still on the queue, and then
// taken back by a flush while another thread of the host waits for it: nothing else comes into the
// cache to wake that thread, so the frame must come marked failed rather than run out its patience.
TEST_F(LongGopTest, AFrameAskedTwiceAndFlushedComesMarkedFailedToAHostThatWaits)
{
    Encode(kOpenGops, {.width = 1920, .height = 1080, .frames = 24});
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    constexpr std::chrono::seconds kShortPatience{2};
    std::vector<std::string> stalls;
    for (const int pause : {0, 1, 2, 4, 8}) {
        Solvane::FrameCache::Instance().Clear();
        const AsyncImporter importer(movie);
        importer.InitiateRead(17, format);
        importer.InitiateRead(17, format);
        TV::VideoFrameRef picture;
        if (importer.GetFrame(17, format, picture) != ImportResult::Unsupported)
            continue;
        std::chrono::steady_clock::duration took{};
        std::thread waiter([&] {
            const auto asked = std::chrono::steady_clock::now();
            importer.WaitForFrame(17, format, kShortPatience);
            took = std::chrono::steady_clock::now() - asked;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        importer.Flush();
        waiter.join();
        if (took >= kShortPatience)
            stalls.push_back(fmt::format("after {} ms", pause));
    }
    EXPECT_EQ(stalls, std::vector<std::string>{});
}

// A cache that holds fewer frames than a GOP, as when many movies play at once, and a host that
// collects what it asked for only later: what a GOP decode brings along unasked must not push out
// the frames that were asked for.
TEST_F(LongGopTest, FramesAskedForOutlastThoseThatTheirGopBringsAlong)
{
    Encode(kOpenGops);
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    const size_t frameBytes = mReference.size() / 40;
    // Each of these four frames is decoded with its own GOP.
    for (const int32_t first : {0, 30}) {
        Solvane::FrameCache::Instance().Clear();
        Solvane::FrameCache::Instance().SetBudget((frameBytes + 1024) * 4);
        const AsyncImporter importer(movie);
        for (int32_t frame = first; frame < first + 4; ++frame)
            importer.InitiateRead(frame, format);
        vodurav::threads::WaitUntilExecutorsAreIdle();
        std::vector<int32_t> missing;
        for (int32_t frame = first; frame < first + 4; ++frame) {
            const TV::VideoFrameRef picture =
                importer.WaitForFrame(frame, format, std::chrono::milliseconds(100));
            if (!picture || QB::IsFrameFailed(picture))
                missing.push_back(frame);
            else
                EXPECT_TRUE(IsPicture(frame, picture)) << frame;
        }
        Solvane::FrameCache::Instance().SetBudget(Solvane::FrameCache::kDefaultBudget);
        EXPECT_EQ(missing, std::vector<int32_t>{}) << "from " << first;
    }
}

TEST_F(LongGopTest, FastPlayLandsOnIFrames)
{
    Encode(kOpenGops);
    const Movie movie(*mPlugin, mPath);
    const AsyncImporter importer(movie);
    struct Case
    {
        int32_t frame;
        PlayMode mode;
        double rate;
        std::optional<int32_t> alias;
    };
    using enum PlayMode;
    for (const Case& test : {Case{13, Scrubbing, 0.1, 24},
                             {12, Skimming, 1, 12},
                             {20, Scrubbing, 0, 12},
                             {23, Playing, -1.5, 12},
                             {13, Playing, 1, {}},
                             {13, Shuttling, 4, {}},
                             {13, Shuttling, -8, 12},
                             {37, Scrubbing, 1, {}},
                             {13, Stopped, 9, {}}})
        EXPECT_EQ(importer.AliasFrame(test.frame, test.mode, test.rate), test.alias)
            << test.frame << " at " << test.rate;
}

TEST_F(LongGopTest, CompressedFramesComeAsStoredButWithTheirOwnTimecode)
{
    for (const std::string options : {"-vtag xdvf", "-vtag xd5e -pix_fmt yuv422p"}) {
        Encode(kOpenGops + "-gop_timecode 09:08:07:06 " + options);
        const std::vector<TestSample> samples = LoadMovie(mPath).tracks[0].samples;
        const Movie movie(*mPlugin, mPath);
        const AsyncImporter importer(movie);
        const FrameFormat format = movie.ChooseFrameFormat(movie.GetPixelFormats().back());
        // Asked for ahead and synchronously; ahead first, as a synchronous read leaves its frame
        // where the host collects one asked for ahead.
        const auto fetchBoth = [&](int32_t frame) {
            std::string ahead = FetchBytes(importer, frame, format);
            TV::VideoFrameRef picture;
            EXPECT_EQ(movie.TryReadFrame(frame, format, picture), ImportResult::Ok) << frame;
            const std::span<uint8_t> bytes =
                picture ? QB::GetFrameBytes(picture) : std::span<uint8_t>{};
            return std::pair{std::move(ahead), std::string(bytes.begin(), bytes.end())};
        };
        EXPECT_EQ(fetchBoth(7), std::pair(samples[7].bytes, samples[7].bytes));

        // 00:00:00:00 of a closed GOP, and 00:00:01:09 of an open one; both with the marker bit.
        for (const auto& [index, fields] : {std::pair{0, 0x00080040}, {34, 0x00082480}}) {
            std::string expected = samples[index].bytes;
            expected.replace(expected.find(U32(0x1B8)) + 4, 4, U32(fields));
            EXPECT_EQ(fetchBoth(index), std::pair(expected, expected));
        }
    }
}

TEST_F(LongGopTest, TheStreamDescriptionTellsWhereEachFrameIsStored)
{
    Encode("-g 6 -bf 2", {.frames = 7});
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat(SvPixelFormat::MPEGStreamDescription);
    const std::string bytes = FetchBytes(AsyncImporter(movie), 3, format);
    // The same when read synchronously.
    TV::VideoFrameRef read;
    EXPECT_EQ(movie.TryReadFrame(3, format, read), ImportResult::Ok);
    const std::span<uint8_t> readBytes = read ? QB::GetFrameBytes(read) : std::span<uint8_t>{};
    EXPECT_EQ(std::string(readBytes.begin(), readBytes.end()), bytes);
    std::u16string text((bytes.size() - 8) / 2, 0);
    std::memcpy(text.data(), bytes.data() + 8, bytes.size() - 8);
    EXPECT_EQ(__builtin_bswap64(ReadBigEndian(bytes, 0, 8)), bytes.size() - 8);
    // I B B P B B I, stored as I P B B I B B.
    EXPECT_EQ(nlohmann::json::parse(vodurav::utility::UTF16to8(text)), nlohmann::json::parse(R"({
        "mPixelFormat": 808734016, "mBitrate": 0, "mIFrameOnly": false, "mEstimatedStreamSize": 0,
        "mOrigin": 0, "mStorageFrames": [[0,0], [2,-2], [3,-3], [1,-1], [5,-5], [6,-6], [4,0]]})"));
}

TEST_F(LongGopTest, TheDecodeTestIsRecordedOnceAndObeyed)
{
    Encode(kOpenGops + "-movflags +faststart", {.frames = 5});
    Trace("Tovaline", 6);
    const std::string tested = "passed: using native video decoding.";
    const auto outcomeOfOpening = [&] {
        const Movie movie(*mPlugin, mPath);
        return TakeTraces("Decode test ");
    };
    EXPECT_EQ(outcomeOfOpening(), Texts{tested});
    const auto records = FindCacheFiles(".vidType");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ReadFile(records[0]), AsUTF16("Version:1;NativeDecode:1"));
    EXPECT_EQ(outcomeOfOpening(), Texts{"recorded as " + tested});

    WriteFile(records[0], AsUTF16("Version:1;NativeDecode:0"));
    EXPECT_THROW(outcomeOfOpening(), std::runtime_error);
    EXPECT_EQ(TakeTraces("Native decode test "), Texts{"recorded as failed: using Quicktime."});

    for (const char* invalid : {"Version:2;NativeDecode:0", "Version:1;NativeDecode:"}) {
        WriteFile(records[0], AsUTF16(invalid));
        EXPECT_EQ(outcomeOfOpening(), Texts{tested});
        EXPECT_EQ(ReadFile(records[0]), AsUTF16("Version:1;NativeDecode:1"));
    }
}

TEST_F(LongGopTest, AFirstFrameThatDoesNotDecodeIsRecordedAsFailedAndReportedSo)
{
    Encode(kOpenGops, {.frames = 5});
    Solvane::InstallUsageLogger();
    Trace("Usage", 1);
    EXPECT_NO_THROW(Movie(*mPlugin, mPath));
    EXPECT_EQ(TakeTraces("reasons_for_fallback_if_any="), Texts{"\"Natively decoded\""});

    Rewrite([](TestTrack& track, const TestMovie&) { track.samples[0].bytes.resize(300); });
    // Tested now, and then by the record that the test left.
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_THROW(Movie(*mPlugin, mPath), std::runtime_error);
        EXPECT_EQ(TakeTraces("qt_server_was_used="),
                  Texts{"\"TRUE\" reasons_for_fallback_if_any=\"Unknown reason\""});
    }
    // Beside the record of the movie as it was.
    EXPECT_EQ(CountFailed(FindCacheFiles(".vidType")), 1);
}

TEST_F(LongGopTest, AFileReplacedByAnotherOfItsSizeAndTimeIsTestedAnew)
{
    Encode(kOpenGops, {.frames = 5});
    EXPECT_NO_THROW(Movie(*mPlugin, mPath));
    // The same bytes but for a first frame of zeros, put in its place with the time it had.
    std::string bytes = ReadFile(mPath);
    const TestSample first = LoadMovie(mPath).tracks[0].samples[0];
    std::fill_n(bytes.begin() + first.offset + 4, first.bytes.size() - 4, '\0');
    const std::filesystem::path replacement = mFolder / "replacement.mov";
    WriteFile(replacement, bytes);
    std::filesystem::last_write_time(replacement, std::filesystem::last_write_time(mPath));
    std::filesystem::rename(replacement, mPath);

    EXPECT_THROW(Movie(*mPlugin, mPath), std::runtime_error);
    EXPECT_EQ(FindCacheFiles(".vidType").size(), 2u);
    EXPECT_EQ(CountFailed(FindCacheFiles(".vidType")), 1);
}

TEST_F(LongGopTest, AMovieThatIsCutShortOffersOnlyFramesThatItCanServe)
{
    Encode(kOpenGops + "-movflags +faststart", {48, 32, 130});
    DecodeReference();
    std::filesystem::resize_file(mPath, LoadMovie(mPath).tracks[0].samples[120].offset + 9);
    const Movie movie(*mPlugin, mPath);
    // The base reader steps back 60 samples, and this one a further second.
    EXPECT_EQ(movie.GetFrameCount(), 120 - 60 - 25);
    EXPECT_EQ(ListFailingFrames(movie), std::vector<int32_t>{});
}

TEST_F(LongGopTest, IdleDecodersWaitInTheirPoolUntilTheMovieCloses)
{
    Encode(kOpenGops, {.frames = 5});
    std::optional<Movie> movie(std::in_place, *mPlugin, mPath);
    const auto pool = int(movie->GetPoolId());
    MainConceptDecoder::Create(pool, ChromaFormat::Planar420).reset();
    EXPECT_EQ(MainConceptDecoder::CountIdleStreams(pool), 1u);
    auto decoder = MainConceptDecoder::Create(pool, ChromaFormat::Packed422);
    EXPECT_EQ(MainConceptDecoder::CountIdleStreams(pool), 0u);
    decoder.reset();
    movie.reset();
    EXPECT_EQ(MainConceptDecoder::CountIdleStreams(pool), 0u);
}

struct ThreadedStream
{
    std::string name;
    std::string options;
    std::string layout;
    int32_t frames;
    /// Opened at once, each thread asking one of them, so that their decoders wait side by side.
    size_t movies = 1;
};

class LongGopThreads : public LongGopTest, public testing::WithParamInterface<ThreadedStream>
{};

TEST_P(LongGopThreads, RequestsCancelsAndFlushesFromEightThreadsGiveRightFrames)
{
    const ThreadedStream& stream = GetParam();
    Encode(stream.options, {.frames = stream.frames});
    DecodeReference(stream.layout);
    std::vector<std::unique_ptr<Movie>> movies;
    std::vector<std::unique_ptr<AsyncImporter>> importers;
    for (size_t each = 0; each < stream.movies; ++each) {
        movies.push_back(std::make_unique<Movie>(*mPlugin, mPath));
        importers.push_back(std::make_unique<AsyncImporter>(*movies.back()));
    }
    const FrameFormat format = movies.front()->ChooseFrameFormat();
    // So small that frames are decoded over and over.
    Solvane::FrameCache::Instance().SetBudget(mReference.size() / 2);

    std::atomic<int> served = 0;
    // Two threads play forwards, two backwards, and the others jump about.
    const auto work = [&](unsigned seed) {
        const Movie& movie = *movies[seed % movies.size()];
        const AsyncImporter& importer = *importers[seed % importers.size()];
        std::mt19937 random(seed);
        for (int turn = 0; turn < 150; ++turn) {
            const int32_t step = turn % stream.frames;
            const auto frame = seed < 2   ? step
                               : seed < 4 ? stream.frames - 1 - step
                                          : int32_t(random() % stream.frames);
            TV::VideoFrameRef picture;
            EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
            if (turn % 3 == 0)
                importer.CancelRead(frame, format);
            if (turn % 50 == 49)
                importer.Flush();
            const ImportResult result = turn % 2 ? importer.GetFrame(frame, format, picture)
                                                 : movie.TryReadFrame(frame, format, picture);
            // A frame whose decode was cancelled under it may come marked failed, which the host
            // then reads itself; but never as another picture.
            const bool isPicture = result == ImportResult::Ok && !QB::IsFrameFailed(picture);
            served += isPicture;
            EXPECT_TRUE(!isPicture || IsPicture(frame, picture)) << frame;
        }
    };
    std::vector<std::jthread> threads;
    for (unsigned seed = 0; seed < 8; ++seed)
        threads.emplace_back(work, seed);
    threads.clear();
    Solvane::FrameCache::Instance().SetBudget(Solvane::FrameCache::kDefaultBudget);
    EXPECT_GT(served, 500);

    // No cancelled request has left its frames in flight.
    for (const auto& importer : importers) {
        importer->Flush();
        for (int32_t frame = 0; frame < stream.frames; ++frame) {
            Solvane::FrameCache::Instance().Clear();
            importer->InitiateRead(frame, format);
            ASSERT_TRUE(importer->WaitForFrame(frame, format, kPatience)) << frame;
            importer->Flush();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , LongGopThreads,
    testing::Values(
        ThreadedStream{"Open420", kOpenGops, "yuv420p", 40},
        ThreadedStream{"ShortAndLongClosed422",
                       kKeyFrames + "-g 15 -bf 2 -flags +cgop -vtag xd5e -pix_fmt yuv422p",
                       "yuyv422", 66},
        ThreadedStream{"ShortAndLongOpen422",
                       kKeyFrames + kOpenGops + "-vtag xd5e -pix_fmt yuv422p", "yuyv422", 66},
        ThreadedStream{"Open3", "-g 3 -bf 2 -vtag xdvf", "yuv420p", 40},
        ThreadedStream{"Open420InThreeMovies", kOpenGops, "yuv420p", 40, 3}),
    [](const auto& info) { return info.param.name; });

TEST_F(LongGopTest, TheFileCanBeLetGoWithRequestsInFlightOnOtherThreads)
{
    Encode(kOpenGops);
    DecodeReference();
    Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    const AsyncImporter importer(movie);
    for (int32_t round = 0; round < 20; ++round) {
        Solvane::FrameCache::Instance().Clear();
        for (int32_t frame = 39; frame >= 0; --frame)
            importer.InitiateRead(frame, format);
        movie.Quiet();
        movie.Reopen();
        EXPECT_TRUE(IsPicture(round, movie.ReadFrame(round, format)));
    }
}

} // namespace
} // namespace Testing
