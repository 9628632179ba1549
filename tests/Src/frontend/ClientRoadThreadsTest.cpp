// The movie client's road from eight threads at once, named for the thread sanitizer's run:
// requests, cancels and flushes at random, against ffmpeg's pictures.
#include "host/driver/AsyncImporter.h"
#include "tests/Src/native/NativeTest.h"

#include <random>
#include <thread>

namespace Testing {
namespace {

class ClientRoadThreads : public NativeTest
{
protected:
    ClientRoadThreads() { SetFlag(LobrinClient::kDisabledFlag, "false"); }
};

TEST_F(ClientRoadThreads, EightThreadsThatAskAndCancelGetFfmpegsPictures)
{
    constexpr int kFrames = 24;
    // Large and fine enough that no two frames are alike.
    MakeMovie(mPath, {.width = 96, .height = 64, .frames = kFrames},
              "-c:v libx264 -g 10 -bf 2 -crf 10 -pix_fmt yuv420p");
    const std::string expected = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;
    const Movie movie(mPlugin, mPath);
    const FrameFormat format = movie.ChooseFrameFormat();
    ASSERT_EQ(format.pixelFormat, SvPixelFormat::YUV_420_Planar_8u_601);
    const Solvane::AsyncImporter importer(movie);

    /// Empty for none, or one marked as failed. Its rows are unpadded at this width.
    const auto bytesOf = [](const TV::VideoFrameRef& picture) {
        const std::span<const uint8_t> bytes = picture && !QB::IsFrameFailed(picture)
                                                   ? QB::GetFrameBytes(picture)
                                                   : std::span<const uint8_t>();
        return std::string(bytes.begin(), bytes.end());
    };
    const auto isRight = [&](int32_t frame, const std::string& bytes) {
        return bytes == expected.substr(size_t(frame) * frameSize, frameSize);
    };
    const auto onEightThreads = [](auto work) {
        std::vector<std::jthread> threads;
        for (unsigned seed = 0; seed < 8; ++seed)
            threads.emplace_back(work, seed);
    };

    // What comes while others cancel and flush must be right.
    onEightThreads([&](unsigned seed) {
        std::mt19937 random(seed);
        for (int round = 0; round < 8; ++round) {
            const auto frame = int32_t(random() % kFrames);
            EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
            if (round % 3 == 0)
                importer.CancelRead(frame, format);
            if (round % 7 == 6)
                importer.Flush();
            TV::VideoFrameRef picture;
            if (round % 2) {
                importer.GetFrame(frame, format, picture);
                const std::string bytes = bytesOf(picture);
                EXPECT_TRUE(bytes.empty() || isRight(frame, bytes)) << frame;
            } else {
                EXPECT_TRUE(isRight(frame, bytesOf(movie.ReadFrame(frame, format)))) << frame;
            }
        }
    });
    // And afterwards each request comes, eight at once.
    onEightThreads([&](unsigned seed) {
        const auto frame = int32_t((seed * 5 + 1) % kFrames);
        EXPECT_EQ(importer.InitiateRead(frame, format), ImportResult::Ok);
        EXPECT_TRUE(
            isRight(frame, bytesOf(importer.WaitForFrame(frame, format, std::chrono::seconds(20)))))
            << frame;
    });
}

} // namespace
} // namespace Testing
