// Asynchronous requests while everything else happens to the file.
#include "Src/frontend/AsyncImporter.h"
#include "Src/frontend/HostSuites.h"
#include "Src/native/intra/DecoderState.h"
#include "Src/native/uncompressed/AsyncFileFrameReader.h"
#include "host/suites/HostServices.h"
#include "platform/codec/Decompressor.h"
#include "tests/Src/native/NativeTest.h"

#include <map>
#include <mutex>
#include <set>

namespace Testing {
namespace {

using Solvane::AsyncImporter;

struct Kind
{
    Clip clip;
    const char* options;
};

// One codec that is decoded, one that is uncompressed, and DV, whose frames are read in blocks. A
// test below picks entries 0 and 2 by index and knows DV by its width of 720, so order and widths
// matter.
const Kind kKinds[] = {
    {{.frames = 24}, "-c:v prores"},
    {{.frames = 24}, "-c:v v210"},
    {{720, 576, 24}, "-c:v dvvideo -pix_fmt yuv420p"},
};

// Counts this process's descriptors that lead to the file, through the links in /proc, which
// exists on Linux. A descriptor closed between listing and reading gives an error and an empty
// path, which doesn't match, instead of an exception.
size_t CountOpenFiles(const std::filesystem::path& path)
{
    std::error_code closedMeanwhile;
    return size_t(std::ranges::count_if(
        std::filesystem::directory_iterator("/proc/self/fd"),
        [&](const auto& entry) { return read_symlink(entry.path(), closedMeanwhile) == path; }));
}

class RequestThreads : public NativeTest
{
protected:
    /// Asks, cancels, flushes and collects at random; whatever comes must be the right frame, or
    /// marked failed, and then the host's own read of it is.
    static void Pester(const Movie& movie, const std::vector<TV::VideoFrameRef>& expected,
                       unsigned seed)
    {
        // Each thread has an importer of its own, while all of them share the movie and its cache.
        const FrameFormat format = movie.ChooseFrameFormat();
        const AsyncImporter importer(movie);
        std::mt19937 random(seed);
        for (int round = 0; round < 200; ++round) {
            // Expects at least one frame in expected, since the remainder by zero is undefined.
            const auto frame = int32_t(random() % expected.size());
            TV::VideoFrameRef picture;
            EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
            // The three periods overlap in changing ways: of 200 rounds, 67 cancel, 5 flush and 40
            // use the host's read instead of collecting. Round 0 does all three.
            if (round % 3 == 0)
                importer.CancelRead(frame, format);
            if (round % 41 == 0)
                importer.Flush();
            if (round % 5 == 0)
                picture = movie.ReadFrame(frame, format);
            else
                importer.GetFrame(frame, format, picture);
            // One that no read still brings comes marked failed, and the host reads it itself.
            if (picture && QB::IsFrameFailed(picture))
                picture = movie.ReadFrame(frame, format);
            // No picture is a valid answer, as the request may have been cancelled or flushed; a
            // picture with other bytes is not.
            EXPECT_TRUE(!picture || std::ranges::equal(QB::GetFrameBytes(picture),
                                                       QB::GetFrameBytes(expected[size_t(frame)])));
        }
    }
};

// Three threads request frames while this one keeps quieting the movie, clearing the cache and
// opening the file again under them. In the end no descriptor of the file may be left.
TEST_F(RequestThreads, CancelFlushQuietAndReopenNeverGiveAWrongFrame)
{
    for (const Kind& kind : kKinds) {
        Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        // Read before the threads start and held by reference here, so the frames outlive each
        // clearing of the cache.
        std::vector<TV::VideoFrameRef> expected;
        for (int32_t frame = 0; frame < movie.GetFrameCount(); ++frame)
            expected.push_back(movie.ReadFrame(frame, movie.ChooseFrameFormat()));

        std::atomic<int> running = 3;
        std::vector<std::jthread> threads;
        for (unsigned seed = 0; seed < 3; ++seed) {
            // The seed is captured by value, as the loop changes it. The rest is captured by
            // reference, which holds because the threads are joined before any of it goes away.
            threads.emplace_back([&, seed] {
                Pester(movie, expected, seed);
                --running;
            });
        }
        // Not through Movie::Reopen, which writes the instance that the other threads read.
        const FileAccessRecord access = movie.GetAccessRecord();
        // The same instance and decoder pool as the movie's, so the file is opened again beneath
        // requests that are under way.
        OpenRecord open{.fileType = access.fileType,
                        .path = access.path,
                        .privateData = movie.GetInstance(),
                        .decoderPoolId = movie.GetPoolId()};
        // Goes on until the last thread has counted itself out.
        for (FileReference file = 0; running > 0; std::this_thread::yield()) {
            movie.Quiet();
            Solvane::FrameCache::Instance().Clear();
            EXPECT_EQ(mPlugin.Send(Selector::OpenFile, &file, &open), ImportResult::Ok);
        }
        // Clearing joins the threads, so no new requests can come. Quiet must follow, as the
        // loop's last act may have been to open the file, and the descriptors are counted only
        // when the executors are idle.
        threads.clear();
        movie.Quiet();
        vodurav::threads::WaitUntilExecutorsAreIdle();
        EXPECT_EQ(CountOpenFiles(mPath), 0u);
    }
}

TEST_F(RequestThreads, AFileMayBeClosedBeforeItsImporterWithRequestsInFlight)
{
    for (const Kind& kind : kKinds) {
        // In an optional, so that the movie can be closed before the importer, against the usual
        // order of destruction.
        std::optional<Movie> movie(std::in_place, mPlugin,
                                   MakeMovie(mPath, kind.clip, kind.options));
        const FrameFormat format = movie->ChooseFrameFormat();
        const AsyncImporter importer(*movie);
        // Asks for every frame twice in a row: 0, 0, 1, 1 and so on up to 23, 23.
        for (int32_t frame = 0; frame < 2 * kind.clip.frames; ++frame)
            importer.InitiateRead(frame / 2, format);
        // Nothing waits for the requests first. The test passes if closing copes with them and the
        // fixture finds no frame handle left over.
        movie.reset();
    }
}

using Requests = NativeTest;

TEST_F(Requests, ASecondImporterLeavesTheRequestsOfTheFirstAlone)
{
    const Movie movie(mPlugin, MakeMovie(mPath, {640, 480, 40}, "-c:v prores"));
    const FrameFormat format = movie.ChooseFrameFormat();
    const AsyncImporter first(movie);
    for (int32_t frame = 0; frame < 40; ++frame)
        first.InitiateRead(frame, format);
    // Created while requests of the first importer may still be waiting. Frame 39 was asked for
    // last, so it would be the likeliest to get lost.
    const AsyncImporter second(movie);
    vodurav::threads::WaitUntilExecutorsAreIdle();

    TV::VideoFrameRef picture;
    EXPECT_EQ(first.GetFrame(39, format, picture), ImportResult::Ok);
    // Zero sizes and Any accept the frame in whatever format it was read; a definite format that
    // differs from it is refused.
    EXPECT_EQ(first.GetFrame(39, {0, 0, SvPixelFormat::Any}, picture), ImportResult::Ok);
    EXPECT_EQ(first.GetFrame(39, {0, 0, SvPixelFormat::ARGB_4444_8u}, picture),
              ImportResult::Unsupported);
    EXPECT_EQ(first.AliasFrame(7, PlayMode::Scrubbing, 1), std::nullopt);
}

TEST_F(Requests, CachedSamplesAndDVBlocksAreNotReadAgain)
{
    for (const Kind& kind : {kKinds[0], kKinds[2]}) {
        const Movie movie(mPlugin, MakeMovie(mPath, kind.clip, kind.options));
        const FrameFormat format = movie.ChooseFrameFormat();
        const std::string expected = ReadNow(movie, 3, format);
        // Any frame of a DV block brings its neighbours.
        ReadAhead(movie, {kind.clip.width == 720 ? 1 : 3}, format);
        // Drops the finished frame 3, so the next read can't be answered with it and has to go
        // back to the cached sample or DV block.
        Solvane::FrameCache::Instance().Remove(
            {Solvane::FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, 3});
        // With the file emptied, only what is already in memory can still give the right bytes.
        resize_file(mPath, 0);
        EXPECT_TRUE(BytesOf(ReadAhead(movie, {3}, format)[0]) == expected);
    }
}

TEST_F(Requests, AnUnboundImporterFailsAndUnknownSelectorsDoNothing)
{
    // Never opened for a movie, so requests and flushes fail. What the entry point takes depends
    // on the selector: a record for reads, the importer itself for Flush and Close.
    AsyncTovaline importer;
    AsyncReadRecord record{.importer = &importer};
    EXPECT_EQ(int32_t(AsyncImporterEntry(AsyncSelector::InitiateRead, &record)), -1);
    EXPECT_EQ(int32_t(AsyncImporterEntry(AsyncSelector::Flush, &importer)), -1);
    EXPECT_EQ(int32_t(AsyncImporterEntry(AsyncSelector::HintRead, &record)), 1);
    EXPECT_EQ(int32_t(AsyncImporterEntry(AsyncSelector{7}, &record)), 0);
    EXPECT_EQ(int32_t(AsyncImporterEntry(AsyncSelector::Close, nullptr)), 0);
}

/// For the classes that are linked into this program rather than loaded with the plug-in.
class Linked : public NativeTest
{
protected:
    Linked() { StartHostSuites(&Solvane::kBasicSuite); }
    // Runs before the fixture's own destructor, which waits for the executors and counts the frame
    // handles.
    ~Linked() override { ReleaseHostSuites(); }

    // Two bytes for each of 8 by 4 pixels, which makes the 64 of kTinyFrameSize.
    static constexpr FrameFormat kFormat{8, 4, SvPixelFormat::UYVY_422_8u_601};
};

// Takes one reader through its life: refused before Initialize, completed as failed while the file
// is not open, and completed in full once it is, even after an earlier Close.
TEST_F(Linked, EachRequestIsCompletedAndAReadThatCannotStartDoesNotHoldUpClosing)
{
    WriteFile(mPath, Noise(1000, 1));
    const Importer::FrameRead request{.offset = 16, .size = kTinyFrameSize, .format = kFormat};
    // Size 0 reads each frame by itself; 4096 is a block larger than the whole file.
    for (const uint32_t blockSize : {0, 4096}) {
        // Atomic, since completions may come from other threads, and declared before the reader so
        // that they outlive it.
        std::atomic<int> completions = 0;
        std::atomic<int> failures = 0;
        Importer::AsyncFileFrameReader reader;
        EXPECT_EQ(reader.QueueFrameRead(request), ImportResult::BadFile);
        reader.Initialize(mPath.u16string(), Solvane::kBasicSuite, 77, blockSize);
        reader.SetCompletion([&](SvPix pix, int32_t) {
            ++(QB::IsFrameFailed(QB::GetVideoFrameFromSvPix(pix)) ? failures : completions);
        });
        // The file is not open yet, so this request can't start. Close must still return, and the
        // request must be completed once, as failed.
        reader.QueueFrameRead(request);
        reader.Close();
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(failures, 1);

        ASSERT_EQ(reader.Open(), ImportResult::Ok);
        for (int i = 0; i < 20; ++i)
            reader.QueueFrameRead(request);
        // Close returns only when all 20 are completed, as the counts are checked right after it
        // without another wait.
        reader.Close();
        EXPECT_EQ(completions, 20);
        EXPECT_EQ(failures, 1);
    }
}

TEST_F(Linked, AFrameThatTheFileEndsInIsCompletedAsFailed)
{
    constexpr uint64_t kFileSize = 1000, kSize = kTinyFrameSize;
    const std::string bytes = Noise(kFileSize, 1);
    WriteFile(mPath, bytes);
    // Frames up to the file's end and frames that run past it, read in place or through a copy,
    // each by itself or in blocks.
    constexpr uint64_t kWhole[] = {kFileSize - kSize, kFileSize - kSize - 8, 400};
    // These start at 937, 944, 952 and 992, so of the 64 bytes wanted the file still has 63, 56,
    // 48 and 8.
    constexpr uint64_t kCut[] = {kFileSize - kSize + 1, kFileSize - 56, kFileSize - 48, 992};
    for (const uint32_t blockSize : {0, 512, 4096}) {
        SCOPED_TRACE(blockSize);
        std::mutex mutex;
        std::map<int32_t, std::string> completed;
        std::set<int32_t> failed;
        Importer::AsyncFileFrameReader reader;
        // Another pool id for each block size, so that no pass can meet frames of the one before.
        reader.Initialize(mPath.u16string(), Solvane::kBasicSuite, 100 + blockSize, blockSize);
        reader.SetCompletion([&](SvPix pix, int32_t frame) {
            const TV::VideoFrameRef picture = QB::GetVideoFrameFromSvPix(pix);
            const std::span<const uint8_t> bytes = QB::GetFrameBytes(picture);
            const std::lock_guard lock(mutex);
            if (QB::IsFrameFailed(picture))
                failed.insert(frame);
            else
                completed[frame].assign(bytes.begin(), bytes.begin() + kSize);
        });
        ASSERT_EQ(reader.Open(), ImportResult::Ok);
        int32_t frame = 0;
        // Whole frames come first and get the indices 0 to 2; the cut ones get 3 to 6, which is
        // the set expected to fail.
        std::vector<uint64_t> offsets(std::begin(kWhole), std::end(kWhole));
        offsets.insert(offsets.end(), std::begin(kCut), std::end(kCut));
        for (const uint64_t offset : offsets)
            reader.QueueFrameRead(
                {.offset = offset, .frameIndex = frame++, .size = kSize, .format = kFormat});
        reader.WaitForPendingReads();
        reader.Close();
        // Checked before the loop, whose operator[] would add an empty entry for a missing frame.
        ASSERT_EQ(completed.size(), std::size(kWhole));
        for (int32_t i = 0; i < int32_t(std::size(kWhole)); ++i)
            EXPECT_TRUE(completed[i] == bytes.substr(kWhole[i], kSize)) << kWhole[i];
        EXPECT_EQ(failed, (std::set<int32_t>{3, 4, 5, 6}));
    }
}

TEST_F(Linked, ARawCopyTakesExactlyOneFrame)
{
    const auto create = [](FrameFormat format, uint32_t poolId, FourCC codec = MakeFourCC("jpeg")) {
        return Varnel::CreateDecoderState({format, {}, codec}, poolId, &Solvane::kSvPixSuite);
    };
    // No state is made for a width of zero, a pool id of zero, or a codec that is more than a raw
    // copy.
    EXPECT_FALSE(create({0, 4}, 77));
    EXPECT_FALSE(create(kFormat, 0));
    EXPECT_FALSE(create(kFormat, 77, Varnel::kCodecDNxHD));

    const std::string bytes = Noise(100'000, 1);
    const Varnel::DecodeOrder order{5, {8, 4, SvPixelFormat::Invalid}, true};
    const auto state = create(kFormat, 77);
    // One byte short of a frame is refused, while 100,000 bytes are accepted and only the first 64
    // of them end up in the cached frame 5.
    EXPECT_FALSE(state->DecodeBufferToCache({bytes.data(), kTinyFrameSize - 1}, order));
    EXPECT_TRUE(state->DecodeBufferToCache({bytes.data(), bytes.size()}, order));
    EXPECT_EQ(BytesOf(Solvane::FrameCache::Instance().Find(
                  {Solvane::FrameCache::Key::Kind::Frame, 77, 0, 5})),
              bytes.substr(0, kTinyFrameSize));
}

} // namespace
} // namespace Testing
