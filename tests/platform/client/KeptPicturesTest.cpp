// Which pictures the server keeps for the picks to come when its budget is passed, worked out by
// hand: the announced picks first, then the pictures nearest to the one that the decoder heads
// for, and, while the picks go backwards, those before it ahead of those that play has passed.
#include "platform/client/server/KeptPictures.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace LobrinServer {
namespace {

std::vector<int32_t> KeptPlaces(const KeptPictures& kept, int32_t last)
{
    std::vector<int32_t> places;
    for (int32_t place = 0; place <= last; ++place)
        if (kept.Find(place))
            places.push_back(place);
    return places;
}

std::vector<int32_t> Span(int32_t first, int32_t last)
{
    std::vector<int32_t> places;
    for (int32_t place = first; place <= last; ++place)
        places.push_back(place);
    return places;
}

using Picture = std::unique_ptr<AVFrame, void (*)(AVFrame*)>;

/// A picture of 8 by 2 grey samples, or nothing where it could not be made.
Picture TinyPicture()
{
    Picture picture(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
    if (!picture)
        return picture;
    picture->format = AV_PIX_FMT_GRAY8;
    picture->width = 8;
    picture->height = 2;
    if (av_frame_get_buffer(picture.get(), 0) != 0)
        picture.reset();
    return picture;
}

struct Case
{
    const char* name;
    bool backwards;
    std::vector<int32_t> wanted;
    std::vector<int32_t> expected;
};

TEST(KeptPictures, PastTheBudgetKeepTheAnnouncedThenTheNearestOnTheSideThatPlayHeadsFor)
{
    const Picture picture = TinyPicture();
    ASSERT_TRUE(picture);

    // Play has passed 21 to 30 and now runs from 0 to 20, the place that the decoder heads for.
    // A budget of a byte leaves the least count of pictures.
    const auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        // Forwards, the nearest on both sides: 12 to 19 and 21 to 28.
        {"forwards", false, {}, join(Span(12, 19), Span(21, 28))},
        // Backwards, the 16 before 20, and none that play has passed.
        {"backwards", true, {}, Span(4, 19)},
        // Announced picks stay whatever their distance: 0 and 30, then the 14 nearest before.
        {"backwards, announced", true, {30, 0}, join(join({0}, Span(6, 19)), {30})},
    };
    for (const Case& c : cases) {
        KeptPictures kept(1);
        kept.SetWanted(c.wanted);
        kept.SetBackwards(c.backwards);
        for (int32_t place = 21; place <= 30; ++place)
            kept.Keep(place, *picture, place);
        for (int32_t place = 0; place < 20; ++place)
            kept.Keep(place, *picture, 20);
        EXPECT_EQ(kept.GetCount(), KeptPictures::kLeastCount) << c.name;
        EXPECT_EQ(KeptPlaces(kept, 40), c.expected) << c.name;
    }
}

TEST(KeptPictures, WhenPicksAreScatteredKeepTheAnnouncedThenThoseNotAskedForThatCostMost)
{
    const Picture picture = TinyPicture();
    ASSERT_TRUE(picture);

    // One group whose run began at 0, so that a picture costs its place; 24 to 30 were asked for
    // already, 2 is announced. The decoder heads for 10, which does not count.
    KeptPictures kept(1);
    kept.SetScattered(true);
    kept.SetWanted({2});
    for (int32_t place = 24; place <= 30; ++place)
        kept.NoteAsked(place);
    for (int32_t place = 0; place <= 30; ++place)
        kept.Keep(place, *picture, 10, place);
    std::vector<int32_t> expected{2};
    const std::vector<int32_t> costliest = Span(9, 23);
    expected.insert(expected.end(), costliest.begin(), costliest.end());
    EXPECT_EQ(KeptPlaces(kept, 40), expected);
}

} // namespace
} // namespace LobrinServer
