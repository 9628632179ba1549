// Opens any bytes as a movie through the plug-in's entry, and asks for all that the movie offers.
// An exception that reaches the entry and a frame handle that is left over are findings too.
#include "fuzz/Src/FuzzedImport.h"
#include "fuzz/Src/SeedMovies.h"
#include "host/driver/AsyncImporter.h"
#include "host/driver/AudioStream.h"
#include "platform/core/Executors.h"
#include "tests/support/Scratch.h"

namespace {

using namespace Solvane;
using Fuzzing::Try;

/// Larger frames only cost time.
constexpr int64_t kMostPixels = 1440 * 1080;

void AskForFrames(const Movie& movie, size_t choice)
{
    const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
    if (formats.empty() || int64_t{movie.GetInfo().width} * movie.GetInfo().height > kMostPixels)
        return;
    const FrameFormat format = movie.GetFrameSizes(formats[choice % formats.size()]).back();
    const int32_t last = movie.GetFrameCount() - 1;

    TV::VideoFrameRef picture;
    movie.TryReadFrame(0, format, picture);
    const AsyncImporter importer(movie);
    importer.InitiateRead(last, format);
    importer.InitiateRead(last / 2, format);
    vodurav::threads::WaitUntilExecutorsAreIdle();
    importer.GetFrame(last, format, picture);
    importer.AliasFrame(last, PlayMode::Scrubbing, -1);
}

void AskForSound(const Movie& movie)
{
    constexpr uint32_t kCount = 40;
    AudioStream audio(movie);
    if (movie.GetInfo().audioAccess != AudioAccess::Random) {
        audio.Read(0, kCount);
        return;
    }
    audio.Read(-3, kCount);
    audio.Read(movie.GetInfo().audioDuration - kCount / 2, kCount);
}

void AskForMetadata(const Movie& movie)
{
    movie.GetTimeInfo();
    movie.GetDVInfo();
    movie.GetMetadataItem(MakeFourCC("FIEL"));
    movie.GetSourceSettings();
    movie.ReadCaptions();
}

/// The details report and the data rates read every track's sample table and descriptions.
void AskForReports(const Movie& movie)
{
    movie.GetReport(DisplayFlags::kTimecode | DisplayFlags::kShowHours | 25);
    movie.GetDataRates();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzzing::PrepareImport(argc, argv, WriteSeedMovies);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Plugin& plugin = Fuzzing::GetPlugin();
    const std::filesystem::path path = Testing::ProcessScratch() / "input.mov";
    Testing::WriteFile(path, std::span(data, size));

    Try([&] {
        const Movie movie(plugin, path);
        Try([&] { AskForFrames(movie, size); });
        Try([&] { AskForSound(movie); });
        Try([&] { AskForMetadata(movie); });
        Try([&] { AskForReports(movie); });
        if (movie.HasMoreStreams())
            AskForSound(Movie(plugin, path, 1));
    });
    Fuzzing::FinishInput();
    return 0;
}
