// How the decoders of one track are shared out among GOPs.
#include "Src/mpeg/video/DecoderPool.h"
#include "platform/codec/mpeg/RecycledPictures.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "tests/support/Eventually.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <algorithm>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

#include <climits>
#include <optional>
#include <random>
#include <thread>

namespace Testing {
namespace {

using Chain = std::vector<int64_t>;

/// Not a pool that any movie uses.
constexpr uint32_t kPoolId = 0x7E57;

/// Holds a decoder on its own thread until told to give it back, and leaves it knowing the chain's
/// pictures as a decode does.
class Holder
{
public:
    Holder(DecoderPool& pool, Chain chain, std::vector<int64_t>& order, std::mutex& orderLock)
        : mThread([&pool, chain, &order, &orderLock, this] {
              const DecoderPool::Lease lease = pool.Take(chain, ChromaFormat::Planar420);
              {
                  const std::lock_guard lock(orderLock);
                  order.push_back(chain.back());
              }
              for (const int64_t storageIndex : chain)
                  lease->lastPictures[storageIndex] = nullptr;
              mDecoder = lease->decoder.get();
              mHasDecoder.test_and_set();
              mHasDecoder.notify_all();
              mRelease.wait(false);
          })
    {}

    ~Holder() { Release(); }

    MPEG2Decoder* WaitForDecoder()
    {
        mHasDecoder.wait(false);
        return mDecoder;
    }

    void Release()
    {
        mRelease.test_and_set();
        mRelease.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

private:
    std::atomic_flag mHasDecoder;
    std::atomic_flag mRelease;
    MPEG2Decoder* mDecoder = nullptr;
    std::thread mThread;
};

TEST(DecoderPoolThreads, GopsDecodeAtOnceAndTheChainsOfOneTakeTurnsInStorageOrder)
{
    DecoderPool pool(kPoolId, 3, 2);
    std::vector<int64_t> order;
    std::mutex orderLock;
    Holder first(pool, {0, 1, 4}, order, orderLock);
    MPEG2Decoder* const decoder = first.WaitForDecoder();
    ASSERT_NE(decoder, nullptr);
    Holder otherGop(pool, {12, 13}, order, orderLock);
    EXPECT_NE(otherGop.WaitForDecoder(), decoder);

    // They arrive out of storage order, and wait although a decoder is idle.
    Holder later(pool, {0, 1, 4, 7, 9}, order, orderLock);
    ASSERT_TRUE(Eventually([&] { return pool.CountWaiting() == 1; }));
    Holder earlier(pool, {0, 1, 4, 6}, order, orderLock);
    ASSERT_TRUE(Eventually([&] { return pool.CountWaiting() == 2; }));
    first.Release();
    // The one that the decoder reaches first in storage order goes first, on the same decoder.
    EXPECT_EQ(earlier.WaitForDecoder(), decoder);
    earlier.Release();
    EXPECT_EQ(later.WaitForDecoder(), decoder);
    EXPECT_EQ(order, (std::vector<int64_t>{4, 13, 6, 9}));
}

TEST(DecoderPoolThreads, AChainGoesToTheDecoderThatRemembersItsAnchors)
{
    DecoderPool pool(kPoolId, 2, 1);
    const auto take = [&](const Chain& chain) { return pool.Take(chain, ChromaFormat::Packed422); };
    MPEG2Decoder* knowsGop12 = nullptr;
    {
        // Given back after the other, it alone remembers its anchors.
        const DecoderPool::Lease other = take({12, 15, 13});
        const DecoderPool::Lease one = take({0, 3});
        ASSERT_TRUE(one && other);
        for (const int64_t storageIndex : {12, 15, 13})
            other->lastPictures[storageIndex] = nullptr;
        knowsGop12 = other->decoder.get();
    }
    // Also from the leading B frames of the GOP after.
    EXPECT_EQ(take({12, 15, 24, 22})->decoder.get(), knowsGop12);
    EXPECT_NE(take({36, 37})->decoder.get(), knowsGop12);
}

TEST(DecoderPoolThreads, OnlyTheDecoderGivenBackLastRemembersItsAnchors)
{
    DecoderPool pool(kPoolId, 3, 1);
    const auto take = [&](const Chain& chain) { return pool.Take(chain, ChromaFormat::Packed422); };
    const auto remember = [](const DecoderPool::Lease& lease, const Chain& chain) {
        for (const int64_t storageIndex : chain) {
            TV::VideoFrameRef picture;
            ASSERT_EQ(QB::CreateVideoFrame(TV::kPixelFormat_BGRA_4444_8u, 16, 16, {}, picture),
                      KVL::kOk);
            lease->lastPictures[storageIndex] = picture;
        }
    };
    const auto countPictures = [](const DecoderPool::Lease& lease) {
        return std::ranges::count_if(lease->lastPictures,
                                     [](const auto& known) { return known.second != nullptr; });
    };
    const DecoderPool::Lease busy = take({24});
    ASSERT_TRUE(busy);
    remember(busy, {24});
    MPEG2Decoder* knowsGop0 = nullptr;
    {
        DecoderPool::Lease first = take({0, 3, 6});
        DecoderPool::Lease second = take({12, 15});
        ASSERT_TRUE(first && second);
        remember(first, {0, 3, 6});
        remember(second, {12, 15});
        knowsGop0 = first->decoder.get();
        // Given back in this order.
        (void)DecoderPool::Lease(std::move(first));
        (void)DecoderPool::Lease(std::move(second));
    }
    // A busy decoder's pictures are its holder's.
    EXPECT_EQ(countPictures(busy), 1);
    // The decoder given back before forgot its anchors, and its chain decodes them again.
    const DecoderPool::Lease again = take({0, 3, 6, 4});
    ASSERT_EQ(again->decoder.get(), knowsGop0);
    EXPECT_TRUE(again->lastPictures.empty());
    const DecoderPool::Lease last = take({12, 15, 13});
    EXPECT_EQ(countPictures(last), 2);
}

TEST(DecoderPoolThreads, AnIdleDecoderLetsGoOfThePicturesOfADecodeThatKeptNoAnchors)
{
    const ScratchFolder folder;
    ToolOutput({"ffmpeg",
                "-v",
                "error",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=98x54:rate=25",
                "-frames:v",
                "4",
                "-pix_fmt",
                "yuv420p",
                "-c:v",
                "mpeg2video",
                "-g",
                "12",
                "-bf",
                "0",
                "-f",
                "mpeg2video",
                (folder / "gop.m2v").string()});
    const std::string gop = ReadFile(folder / "gop.m2v");
    const size_t before = CountRecycledPictures();
    DecoderPool pool(kPoolId, 3, 1);
    const auto take = [&](const Chain& chain) { return pool.Take(chain, ChromaFormat::Planar420); };
    {
        // A decode whose pictures were all refused, or that was cut short, files no anchors.
        const DecoderPool::Lease failed = take({0, 1, 2, 3});
        ASSERT_TRUE(failed);
        MPEG2Decoder& decoder = *failed->decoder;
        decoder.FlushCache();
        decoder.SetCompressedBuffer(reinterpret_cast<const uint8_t*>(gop.data()));
        decoder.SetInfo(gop.size());
        ASSERT_TRUE(decoder.FindSequenceHeader() && decoder.ProcessSequenceHeader());
        decoder.ClearDestinationBuffer();
        for (int picture = 0; picture < 3; ++picture) {
            int temporalPosition = 0;
            int pictureType = 0;
            ASSERT_TRUE(decoder.GetNextPicture(temporalPosition, pictureType));
        }
        ASSERT_GT(CountRecycledPictures(), before);
    }
    (void)take({12});
    EXPECT_EQ(CountRecycledPictures(), before);
}

TEST(DecoderPoolThreads, WhenEveryDecoderIsBusyAnotherGopWaitsForOne)
{
    DecoderPool pool(kPoolId, 1, 1);
    std::vector<int64_t> order;
    std::mutex orderLock;
    Holder first(pool, {0}, order, orderLock);
    MPEG2Decoder* const decoder = first.WaitForDecoder();
    Holder second(pool, {12}, order, orderLock);
    ASSERT_TRUE(Eventually([&] { return pool.CountWaiting() == 1; }));
    first.Release();
    EXPECT_EQ(second.WaitForDecoder(), decoder);
}

TEST(DecoderPoolThreads, AChainThatCannotMakeADecoderTakesOneThatThereIs)
{
    // No idle buffer stream of the process's pool may stand in for the one that cannot be made.
    MainConceptDecoder::PurgePoolByID(int(kPoolId));
    DecoderPool pool(kPoolId, 2, 1);
    std::vector<int64_t> order;
    std::mutex orderLock;
    const auto take = [&](const Chain& chain) { return pool.Take(chain, ChromaFormat::Planar420); };
    // Too little for any record of the codec's.
    const auto starve = [](bool isStarved) { av_max_alloc(isStarved ? 1 : INT_MAX); };
    starve(true);
    EXPECT_FALSE(take({0, 3})) << "no decoder at all";
    starve(false);
    MPEG2Decoder* made = nullptr;
    {
        const DecoderPool::Lease lease = take({0, 3});
        ASSERT_TRUE(lease);
        made = lease->decoder.get();
    }
    starve(true);
    DecoderPool::Lease idle = take({12, 15});
    const bool isIdleTaken = idle && idle->decoder.get() == made;
    // Nor does another fail while that one is busy: it waits for it.
    std::optional<Holder> waiting;
    if (isIdleTaken) {
        waiting.emplace(pool, Chain{24}, order, orderLock);
        EXPECT_TRUE(Eventually([&] { return pool.CountWaiting() == 1; }));
        (void)DecoderPool::Lease(std::move(idle));
        EXPECT_EQ(waiting->WaitForDecoder(), made);
    }
    starve(false);
    EXPECT_TRUE(isIdleTaken);
}

/// The last frames of the chains in the order that they took the only decoder, given back as soon
/// as each had it: `first` holds it while the others come one after the other, each a synchronous
/// read or not. Those left waiting for good are missing.
std::vector<int64_t> TakeInTurn(const Chain& first,
                                const std::vector<std::pair<Chain, bool>>& chains)
{
    struct Shared
    {
        DecoderPool pool{kPoolId, 1, 1};
        std::vector<int64_t> order;
        std::mutex orderLock;
    };
    // Left to the threads should they never come back.
    const auto shared = std::make_shared<Shared>();
    auto holder = std::make_unique<Holder>(shared->pool, first, shared->order, shared->orderLock);
    EXPECT_NE(holder->WaitForDecoder(), nullptr);
    std::vector<std::thread> waiters;
    for (const auto& [chain, isAwaited] : chains) {
        waiters.emplace_back([shared, chain, isAwaited] {
            const DecoderPool::Lease lease =
                shared->pool.Take(chain, ChromaFormat::Planar420, isAwaited);
            const std::lock_guard lock(shared->orderLock);
            shared->order.push_back(chain.back());
        });
        const size_t came = waiters.size();
        EXPECT_TRUE(Eventually([&] { return shared->pool.CountWaiting() == came; }));
    }
    holder.reset();
    const bool isDone = Eventually([&] {
        const std::lock_guard lock(shared->orderLock);
        return shared->order.size() == chains.size() + 1;
    });
    for (std::thread& waiter : waiters)
        isDone ? waiter.join() : waiter.detach();
    const std::lock_guard lock(shared->orderLock);
    return shared->order;
}

TEST(DecoderPoolThreads, SynchronousReadsTakeTheNextDecodersAndTheOthersFollowInTheOrderTheyCame)
{
    // Each gives its decoder back as soon as it has it. The host waits for those at 96, 108 and
    // 120, synchronous reads, which go first of all in the order they came; the others follow in
    // the order that their GOPs came, the two chains of the GOP at 12 in storage order.
    const std::vector<std::pair<Chain, bool>> chains{
        {{24}, false}, {{12, 15, 20}, false}, {{36}, false}, {{12, 15}, false},
        {{48}, false}, {{120}, true},         {{60}, false}, {{96}, true},
        {{72}, false}, {{108}, true},         {{84}, false}};
    EXPECT_EQ(TakeInTurn(Chain{0}, chains),
              (std::vector<int64_t>{0, 120, 96, 108, 24, 15, 20, 36, 48, 60, 72, 84}));
}

TEST(DecoderPoolThreads, AChainWhoseAnchorsTheIdleDecoderRemembersGoesAheadOfThoseReadAhead)
{
    // The GOP at 12 came first, but the chain to 2 needs the anchors that the only decoder keeps:
    // taken for the GOP at 12, it would forget them. A read that the host waits for still goes
    // first.
    EXPECT_EQ(TakeInTurn(Chain{0, 3, 1}, {{{12, 15}, false}, {{0, 3, 2}, false}}),
              (std::vector<int64_t>{1, 2, 15}));
    EXPECT_EQ(TakeInTurn(Chain{0, 3, 1}, {{{12, 15}, false}, {{0, 3, 2}, false}, {{24}, true}}),
              (std::vector<int64_t>{1, 24, 2, 15}));
}

TEST(DecoderPoolThreads, AnIdleDecoderIsLeftOnlyToAChainThatMayTakeItNow)
{
    // The only decoder remembers the anchors of the GOP at 24, which the chain to 25 goes on into;
    // but that chain waits for the one to 17 of its GOP, which knows none of them and comes after
    // the GOP at 36: the decoder goes to 36, in turn.
    EXPECT_EQ(TakeInTurn(Chain{24, 27},
                         {{{36}, false}, {{12, 15, 17}, false}, {{12, 15, 24, 25}, false}}),
              (std::vector<int64_t>{27, 36, 17, 25}));

    // Nor is it left to a chain whose GOP decodes on the other one.
    DecoderPool pool(kPoolId, 2, 1);
    std::vector<int64_t> order;
    std::mutex orderLock;
    Holder gop12(pool, {12, 15}, order, orderLock);
    MPEG2Decoder* const busy = gop12.WaitForDecoder();
    std::optional<Holder> gop24(std::in_place, pool, Chain{24, 27}, order, orderLock);
    MPEG2Decoder* const idle = gop24->WaitForDecoder();
    gop24.reset();
    Holder claimer(pool, {12, 15, 24, 25}, order, orderLock);
    ASSERT_TRUE(Eventually([&] { return pool.CountWaiting() == 1; }));
    Holder other(pool, {36}, order, orderLock);
    const bool isIdleTaken = Eventually([&] {
        const std::lock_guard lock(orderLock);
        return order.size() == 3;
    });
    gop12.Release();
    EXPECT_TRUE(isIdleTaken);
    EXPECT_EQ(other.WaitForDecoder(), idle);
    EXPECT_EQ(claimer.WaitForDecoder(), busy);
}

TEST(DecoderPoolThreads, NoChainIsLeftWaitingWhateverComesAfterIt)
{
    // Eight threads take decoders for the chains of a few GOPs, now and then a synchronous read,
    // often one that comes while an earlier chain of its GOP waits. Between one decoder coming back
    // and the waiters looking again, whoever comes changes who is first: none may be left waiting
    // while a decoder is idle. Some chains go on into the leading B frames of the GOP after, so
    // that the anchors an idle decoder remembers are known to chains of two GOPs, not always to
    // the one of their GOP that is next; now and then a chain is empty.
    constexpr int kThreads = 8;
    constexpr int kTakes = 1000;
    for (const size_t mostDecoders : {1, 2, 3}) {
        struct Shared
        {
            explicit Shared(size_t mostDecoders) : pool(kPoolId, mostDecoders, 1) {}
            DecoderPool pool;
            std::atomic<int> taken = 0;
        };
        // Left to the threads should they never come back.
        const auto shared = std::make_shared<Shared>(mostDecoders);
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([shared, seed = unsigned(thread) * 31 + unsigned(mostDecoders)] {
                std::mt19937 random(seed);
                for (int take = 0; take < kTakes; ++take) {
                    const int64_t gopStart = int64_t(random() % 6) * 12;
                    Chain chain{gopStart, gopStart + 3};
                    const unsigned shape = random() % 16;
                    if (shape < 8) {
                        chain.push_back(gopStart + 4 + int64_t(random() % 8));
                    } else if (shape < 14) {
                        // The leading B frames of the GOP after.
                        chain.push_back(gopStart + 12);
                        chain.push_back(gopStart + 13 + int64_t(random() % 2));
                    } else if (shape == 15) {
                        chain.clear();
                    }
                    const bool isAwaited = random() % 4 == 0;
                    const DecoderPool::Lease lease =
                        shared->pool.Take(chain, ChromaFormat::Planar420, isAwaited);
                    ++shared->taken;
                    if (lease && random() % 2) {
                        for (const int64_t storageIndex : chain)
                            lease->lastPictures[storageIndex] = nullptr;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
                }
            });
        }
        int taken = -1;
        auto lastTake = std::chrono::steady_clock::now();
        while (shared->taken < kThreads * kTakes &&
               std::chrono::steady_clock::now() - lastTake < std::chrono::seconds(5)) {
            if (shared->taken != taken) {
                taken = shared->taken;
                lastTake = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool isDone = shared->taken == kThreads * kTakes;
        for (std::thread& thread : threads) {
            isDone ? thread.join() : thread.detach();
        }
        ASSERT_TRUE(isDone) << mostDecoders << " decoders: " << shared->pool.CountWaiting()
                            << " waiting for good";
    }
}

} // namespace
} // namespace Testing
