// Movies whose video the native readers cannot serve, through the movie client: frame-exact
// pictures that agree with ffmpeg in any order, beside sound that stays native.
#include "host/driver/AudioStream.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/platform/pixels/Reference.h"

#include <random>

namespace Testing {
namespace {

class ClientRoad : public NativeTest
{
protected:
    ClientRoad() { SetFlag(LobrinClient::kDisabledFlag, "false"); }

    static constexpr int kFrames = 24;

    void MakeLongGopMovie()
    {
        MakeMovie(mPath, {.width = 98, .height = 66, .frames = kFrames},
                  SoundInput(1, 48000, 1.0) +
                      " -c:a pcm_s16le -c:v libx264 -g 10 -bf 2 -pix_fmt yuv420p");
    }
};

double MeanDifference(std::string_view a, std::string_view b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t at = 0; at < a.size(); ++at)
        sum += std::abs(int(uint8_t(a[at])) - int(uint8_t(b[at])));
    return sum / double(a.size());
}

TEST_F(ClientRoad, LongGopPicturesAgreeWithFfmpegShuffledAsInLinearOrder)
{
    MakeLongGopMovie();
    const std::string expected = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;

    const Movie movie(mPlugin, mPath);
    EXPECT_EQ(movie.GetInfo().codec, MakeFourCC("avc1"));
    EXPECT_EQ(movie.GetFrameCount(), kFrames);
    // The decoder's own layout comes first, and then it is bit for bit ffmpeg's.
    ASSERT_EQ(movie.ChooseFrameFormat().pixelFormat, SvPixelFormat::YUV_420_Planar_8u_601);

    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    for (const std::vector<int>* pass : {&order, &shuffled}) {
        for (const int frame : *pass) {
            // Asked for synchronously and ahead of time, which must agree.
            EXPECT_TRUE(Read(movie, frame) == expected.substr(size_t(frame) * frameSize, frameSize))
                << frame;
        }
    }
}

TEST_F(ClientRoad, OtherLayoutsAreConvertedFromTheSamePicture)
{
    MakeLongGopMovie();
    // BT.601 for pictures of standard definition, with chroma interpolated in full.
    const std::string expected = ReferenceFrames(mPath, kPWFormat_BGRA_8u, 0, false);
    const size_t frameSize = expected.size() / kFrames;
    const auto reference = [&](int frame) {
        return std::string_view(expected).substr(size_t(frame) * frameSize, frameSize);
    };
    const Movie movie(mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat(SvPixelFormat::BGRA_4444_8u);
    for (const int frame : {13, 2, 7}) {
        SCOPED_TRACE(frame);
        const std::string picture = ReadNow(movie, frame, format);
        // Chroma may be interpolated in another way; another frame is off by far more.
        const double own = MeanDifference(picture, reference(frame));
        EXPECT_LT(own, 2.0);
        EXPECT_GT(MeanDifference(picture, reference(frame + 1)), own + 1.0);
    }
}

TEST_F(ClientRoad, WithoutTheServerTheNativeSoundStillPlays)
{
    MakeLongGopMovie();
    SetFlag(LobrinClient::kDisabledFlag, "true");
    const Movie movie(mPlugin, mPath);
    EXPECT_FALSE(movie.GetInfo().hasVideo);
    ASSERT_TRUE(movie.GetInfo().hasAudio);
    const std::vector<float> sound = DecodeSound(mPath);
    const auto block = Solvane::AudioStream(movie).Read(0, 100);
    ASSERT_EQ(block.size(), 1u);
    for (size_t at = 0; at < 100; ++at)
        EXPECT_NEAR(block[0][at], sound[at], 1e-4) << at;
}

} // namespace
} // namespace Testing
