// Frames that a small host cache lets go of before the host collects them, as when many movies play
// at once: the host must learn at once to read them itself, and never wait out its patience.
#include "tests/Src/mpeg/LongGopTest.h"

#include "Src/frontend/HostSuites.h"
#include "Src/mpeg/video/MPEGDecodeRequest.h"
#include "host/suites/HostServices.h"
#include "platform/core/RecycledMemory.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/frames/VideoFrames.h"

#include <atomic>
#include <thread>

namespace Testing {
namespace {

using Solvane::AsyncImporter;
using Solvane::FrameCache;
using Solvane::Movie;

/// The host's cache at a small budget while it lives, and at its own again after, also when the
/// test fails, so that the tests after it have theirs.
class SmallCache
{
public:
    explicit SmallCache(size_t budget) { FrameCache::Instance().SetBudget(budget); }
    SmallCache(const SmallCache&) = delete;
    SmallCache& operator=(const SmallCache&) = delete;
    ~SmallCache() { FrameCache::Instance().SetBudget(FrameCache::kDefaultBudget); }
};

TEST_F(LongGopTest, AFrameLetGoBeforeItIsCollectedComesMarkedFailed)
{
    Encode(kOpenGops);
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    FrameCache::Instance().Clear();
    const AsyncImporter importer(movie);
    // Two GOPs: most of them give way to the decode of the first frame of each.
    for (int32_t frame = 0; frame < 24; ++frame)
        importer.InitiateRead(frame, format);
    vodurav::threads::WaitUntilExecutorsAreIdle();
    // As another movie's frames would push them out; 30 was never asked for.
    const std::vector<int32_t> letGo{0, 5, 13, 21, 30};
    for (const int32_t frame : letGo)
        FrameCache::Instance().Remove({FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, frame});

    std::vector<int32_t> failed;
    for (const int32_t frame : {0, 1, 5, 12, 13, 21, 23, 30}) {
        TV::VideoFrameRef picture;
        ASSERT_EQ(importer.GetFrame(frame, format, picture), ImportResult::Ok) << frame;
        if (QB::IsFrameFailed(picture))
            failed.push_back(frame);
        else
            EXPECT_TRUE(IsPicture(frame, picture)) << frame;
    }
    EXPECT_EQ(failed, letGo);
    // What the host then reads itself.
    for (const int32_t frame : letGo)
        EXPECT_TRUE(IsPicture(frame, movie.ReadFrame(frame, format))) << frame;
}

class LongGopSharedCacheThreads : public LongGopTest
{};

// Several movies played ahead into one cache that holds fewer frames than they ask for together,
// each frame collected in turn, as a host collects the layers of one picture. A frame that the
// cache lets go of is read synchronously at once.
TEST_F(LongGopSharedCacheThreads, ManyMoviesIntoOneSmallCacheNeverWaitOutThePatience)
{
    constexpr int32_t kFrames = 40;
    constexpr size_t kMovies = 5;
    constexpr std::chrono::seconds kPatience{3};
    Encode(kOpenGops + "-vtag xd5e -pix_fmt yuv422p",
           {.width = 160, .height = 90, .frames = kFrames});
    DecodeReference("yuyv422");
    std::vector<std::unique_ptr<Movie>> movies;
    for (size_t each = 0; each < kMovies; ++each)
        movies.push_back(std::make_unique<Movie>(*mPlugin, mPath));
    const FrameFormat format = movies.front()->ChooseFrameFormat();
    const size_t frameBytes = mReference.size() / kFrames;
    FrameCache::Instance().Clear();
    // Each stream asks 3 ahead, and each GOP decode brings along up to 11 more.
    const SmallCache small((frameBytes + 1024) * 12);

    int64_t missed = 0;
    int stalls = 0;
    std::vector<std::string> wrong;
    // Which decode brings a frame, and which of them the cache lets go of, varies from round to
    // round: a frame waited for in vain shows only in some of them.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<Solvane::FrameStream>> streams;
        for (const auto& movie : movies)
            streams.push_back(std::make_unique<Solvane::FrameStream>(
                *movie, Solvane::FramePick::All(kFrames), format,
                Solvane::FrameStreamOptions{.patience = kPatience}));
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            for (size_t each = 0; each < kMovies; ++each) {
                const auto asked = std::chrono::steady_clock::now();
                const auto next = streams[each]->Next();
                stalls += std::chrono::steady_clock::now() - asked >= kPatience;
                if (!next || next->number != frame || !IsPicture(frame, next->picture))
                    wrong.push_back(fmt::format("{} of movie {}", frame, each));
            }
        }
        for (const auto& stream : streams)
            missed += stream->GetMissedCount();
        streams.clear();
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(stalls, 0);
    // Else the cache was large enough after all, and this showed nothing.
    EXPECT_GT(missed, 0);
}

// A synchronous read whose picture other movies push out of a small cache before it looks there
// still gets it: the host then has nothing else to show.
TEST_F(LongGopTest, ASynchronousReadGetsItsFrameWhileOtherMoviesFillTheCache)
{
    Encode(kOpenGops, {.width = 160, .height = 90, .frames = 24});
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    const TV::VideoFrameRef other = movie.ReadFrame(0, format);
    ASSERT_TRUE(other);
    const SmallCache small(0);
    // The newest frame alone stays: another movie's, most of the time.
    std::atomic<bool> done = false;
    std::thread filling([&] {
        for (int64_t index = 0; !done; ++index)
            FrameCache::Instance().Add({FrameCache::Key::Kind::Frame, 0xF00D, 0, index % 50},
                                       other);
    });
    std::vector<std::string> wrong;
    for (int round = 0; round < 4; ++round)
        for (int32_t frame = 0; frame < 24; ++frame) {
            TV::VideoFrameRef picture;
            const ImportResult result = movie.TryReadFrame(frame, format, picture);
            if (result != ImportResult::Ok || !IsPicture(frame, picture))
                wrong.push_back(fmt::format("{}: result {}", frame, int(result)));
        }
    done = true;
    filling.join();
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

/// Requests of the reader's classes that are linked into this program, beside the plug-in that
/// serves the same movie: both reach the one host cache.
class LongGopLinkedRequests : public LongGopTest
{
protected:
    LongGopLinkedRequests() { StartHostSuites(&Solvane::kBasicSuite); }
    ~LongGopLinkedRequests() override { ReleaseHostSuites(); }
};

// A synchronous read finds its frame cached, brought ahead by the same movie, and the cache lets go
// of it before the caller looks there again, as when other movies fill a small one. Nothing was
// decoded for it: the read must hand over the very frame that it found. A frame that failed ahead
// is no frame found, and is read again.
TEST_F(LongGopLinkedRequests, ASynchronousReadKeepsTheFrameThatItFoundCached)
{
    Encode(kOpenGops);
    DecodeReference();
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    FrameCache& cache = FrameCache::Instance();
    cache.Clear();
    // The first frame, leading B frames of an open GOP, a P frame, a frame brought along unasked
    // and an I frame.
    const std::vector<int32_t> frames{0, 10, 11, 15, 20, 24};
    {
        const AsyncImporter importer(movie);
        for (const int32_t frame : {0, 10, 11, 15, 24})
            ASSERT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok) << frame;
        vodurav::threads::WaitUntilExecutorsAreIdle();
    }
    const auto state = std::make_shared<DecoderState>(movie.GetPoolId());
    const auto keyOf = [&](int32_t frame) {
        return FrameCache::Key{FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, frame};
    };
    for (const int32_t frame : frames) {
        {
            // Let go of here, so that only the request can keep it.
            const TV::VideoFrameRef cached = cache.Find(keyOf(frame), {&format, 1});
            ASSERT_TRUE(cached && IsPicture(frame, cached)) << frame;
        }
        const auto request = std::make_shared<MPEGDecodeRequest>(
            nullptr, state, vodurav::utility::Guid{}, frame, format, 1);
        EXPECT_EQ(request->ReadFromDisk(true), TV::kRequestDropped) << frame;
        cache.Remove(keyOf(frame));
        ASSERT_FALSE(cache.Find(keyOf(frame)));
        // All that a decode-only read needs to know.
        EXPECT_TRUE(request->HasOwnPicture()) << frame;
        const QB::OwnedSvPix own(request->TakeOwnPicture());
        ASSERT_TRUE(own) << frame;
        EXPECT_TRUE(IsPicture(frame, QB::GetVideoFrameFromSvPix(own.Get()))) << frame;
    }

    const HostFrame failed = HostFrame::CreateFailed(format, {1, 1});
    ASSERT_TRUE(failed);
    cache.Add(keyOf(30), QB::GetVideoFrameFromSvPix(failed.Get()));
    // This state has no frame table to read the frame with.
    const auto request = std::make_shared<MPEGDecodeRequest>(
        nullptr, state, vodurav::utility::Guid{}, 30, format, 1);
    EXPECT_EQ(request->ReadFromDisk(true), KVL::kFailure);
    EXPECT_FALSE(request->HasOwnPicture());
    EXPECT_EQ(request->TakeOwnPicture(), nullptr);
}

// A picture read synchronously is the host's from then on, as one that it collects after asking
// ahead: held by the host, it must no longer count as play's, or decodes that run ahead would wait
// for the host to let go of it.
TEST_F(LongGopTest, APictureReadSynchronouslyIsNoLongerPlays)
{
    // Pictures of 1 MiB and more, which count towards the track's memory.
    Encode(kOpenGops + "-vtag xd5e -pix_fmt yuv422p", {.width = 1024, .height = 576, .frames = 12});
    DecodeReference("yuyv422");
    const Movie movie(*mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    FrameCache& cache = FrameCache::Instance();
    cache.Clear();
    // Play's picture of frame 7, as a decode ahead leaves it in the cache.
    const TV::VideoFrameRef decoded = movie.ReadFrame(7, format);
    ASSERT_TRUE(decoded && IsPicture(7, decoded));
    const auto tally = std::make_shared<vodurav::utility::MemoryTally>();
    TV::VideoFrameRef counted;
    {
        const vodurav::utility::CountingFor counting(tally);
        ASSERT_EQ(QB::CreateVideoFrame(decoded->GetPixelFormat(), format.width, format.height, {},
                                       counted),
                  KVL::kOk);
    }
    std::ranges::copy(QB::GetFrameBytes(decoded), QB::GetFrameBytes(counted).begin());
    cache.Clear();
    cache.Add({FrameCache::Key::Kind::Frame, movie.GetPoolId(), 0, 7}, counted);
    ASSERT_GT(tally->GetBytes(), 0u);

    TV::VideoFrameRef read;
    ASSERT_EQ(movie.TryReadFrame(7, format, read), ImportResult::Ok);
    EXPECT_EQ(QB::GetFrameBytes(read).data(), QB::GetFrameBytes(counted).data());
    EXPECT_EQ(tally->GetBytes(), 0u);
}

// Whatever a synchronous read hands over, or fails to, it leaves no handle behind: a frame that it
// decodes, one that it finds cached, one that a decode brought along, a compressed frame, the
// stream description, and a frame beyond the movie.
TEST_F(LongGopTest, SynchronousReadsLeaveNoHandleBehind)
{
    Encode(kOpenGops, {.frames = 30});
    const Movie movie(*mPlugin, mPath);
    const SvPixelFormat pictures = movie.GetPixelFormats().front();
    FrameCache::Instance().Clear();
    const size_t before = QB::CountLiveSvPix();
    struct Case
    {
        int32_t frame;
        SvPixelFormat format;
        ImportResult result;
    };
    for (const auto& [frame, format, result] :
         {Case{13, pictures, ImportResult::Ok},
          {13, pictures, ImportResult::Ok},
          {12, pictures, ImportResult::Ok},
          {5, movie.GetPixelFormats().back(), ImportResult::Ok},
          {5, SvPixelFormat::MPEGStreamDescription, ImportResult::Ok},
          {40, pictures, ImportResult::DecodeFailed}}) {
        TV::VideoFrameRef picture;
        EXPECT_EQ(movie.TryReadFrame(frame, movie.ChooseFrameFormat(format), picture), result)
            << frame;
        picture = {};
        EXPECT_EQ(QB::CountLiveSvPix(), before) << frame;
    }
}

} // namespace
} // namespace Testing
