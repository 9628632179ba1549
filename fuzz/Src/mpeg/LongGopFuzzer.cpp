// Any bytes after a short header, as a long-GOP movie, through the plug-in's entry: the header
// picks the frames that are asked for, in which order, which way and with how little room in the
// frame cache, so that GOPs are read and decoded from every place on and pictures come from others'
// decodes. The seeds are long-GOP movies of every layout that the reader takes.
#include "fuzz/Src/AskMovie.h"
#include "host/driver/AsyncImporter.h"
#include "host/suites/FrameCache.h"
#include "platform/core/Executors.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <cstring>
#include <random>

namespace {

using namespace Solvane;

/// How the frames of one input are asked for.
struct Questions
{
    uint8_t count;   ///< Of frames asked for, less one.
    uint8_t ways;    ///< A bit for each frame: synchronously, or through the asynchronous importer.
    uint8_t cancels; ///< A bit for each frame: its asynchronous request is cancelled again.
    uint8_t seed;    ///< Of the frame numbers.
    uint8_t budget;  ///< Of the frame cache, in frames; 0 leaves it as it is.
};
constexpr size_t kHeaderSize = sizeof(Questions);
constexpr int kMostQuestions = 32;

/// Larger frames only cost time.
constexpr int64_t kMostPixels = 720 * 608;

void Ask(const Movie& movie, const Questions& questions)
{
    const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
    const int32_t frameCount = movie.GetFrameCount();
    if (formats.empty() || frameCount <= 0 ||
        int64_t{movie.GetInfo().width} * movie.GetInfo().height > kMostPixels)
        return;
    // The compressed formats follow the decoded ones, and take another road.
    const FrameFormat format = movie.ChooseFrameFormat(formats[questions.seed % formats.size()]);
    if (questions.budget)
        FrameCache::Instance().SetBudget(size_t{questions.budget} * size_t(format.width) *
                                         size_t(format.height) * 4);

    std::minstd_rand random(questions.seed);
    std::vector<int32_t> frames;
    for (int question = 0; question <= questions.count % kMostQuestions; ++question)
        frames.push_back(int32_t(random() % uint32_t(frameCount)));

    const AsyncImporter importer(movie);
    for (size_t at = 0; at < frames.size(); ++at) {
        const unsigned bit = 1u << (at % 8);
        if (questions.ways & bit) {
            TV::VideoFrameRef picture;
            movie.TryReadFrame(frames[at], format, picture);
            continue;
        }
        importer.InitiateRead(frames[at], format);
        if (questions.cancels & bit)
            importer.CancelRead(frames[at], format);
    }
    vodurav::threads::WaitUntilExecutorsAreIdle();
    for (const int32_t frame : frames) {
        TV::VideoFrameRef picture;
        importer.GetFrame(frame, format, picture);
    }
}

struct Seed
{
    std::string options;
    Testing::Clip clip = {.width = 32, .height = 16, .frames = 30};
    Questions questions = {.count = 15, .ways = 0x21, .cancels = 0x04, .seed = 1};
};

const Seed kSeeds[] = {
    {"-g 12 -bf 2"},
    {"-g 6 -bf 2 -flags +cgop -movflags +faststart",
     {.width = 48, .height = 32, .frames = 20},
     {.count = 19, .ways = 0, .cancels = 0, .seed = 2, .budget = 2}},
    {"-g 4 -bf 1 -pix_fmt yuv422p -flags +ildct+ilme -tag:v xd5c",
     {16, 32, 13},
     {.count = 9, .ways = 0xFF, .cancels = 0, .seed = 3}},
    {"-g 9 -bf 1", {32, 16, 18}, {.count = 12, .ways = 0x0F, .cancels = 0x30, .seed = 4}},
    {"-g 5 -bf 0", {32, 16, 12}, {.count = 4, .ways = 0x02, .cancels = 0, .seed = 6}},
    {"-g 15 -bf 3 -pix_fmt yuv422p -tag:v xd5e",
     {64, 32, 31},
     {.count = 31, .ways = 0x81, .cancels = 0x42, .seed = 5, .budget = 1}},
};

void WriteSeeds(const std::filesystem::path& folder)
{
    create_directories(folder);
    for (const Seed& seed : kSeeds) {
        const std::filesystem::path movie = folder / "movie.mov";
        Testing::MakeMovie(movie, seed.clip,
                           "-c:v mpeg2video -q:v 20 -sc_threshold 1e9 " + seed.options);
        const std::string bytes = Testing::ReadFile(movie);
        std::string input(reinterpret_cast<const char*>(&seed.questions), kHeaderSize);
        Testing::WriteFile(folder / std::to_string(&seed - kSeeds), input + bytes);
        std::filesystem::remove(movie);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartAsking(argc, argv, false, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    Questions questions;
    std::memcpy(&questions, data, kHeaderSize);
    const std::filesystem::path path = Testing::ProcessScratch() / "input.mov";
    Testing::WriteFile(path, std::span(data + kHeaderSize, size - kHeaderSize));

    const size_t budget = FrameCache::Instance().GetBudget();
    Try([&] {
        const Movie movie(GetPlugin(), path);
        Try([&] { Ask(movie, questions); });
    });
    FinishAsking();
    FrameCache::Instance().SetBudget(budget);
    return 0;
}
