/*
 * Puts one file through the plug-in's entry by way of the host driver. StartAsking runs once,
 * before the first input, and sets what the whole process shares: the client's flag, the alert
 * handler, the cache folder and the seeds. AskForEverything then opens the movie and gives each
 * group of questions its own Try, so that an ImportError in one leaves the others to be asked. It
 * ends with FinishAsking, which aborts on a frame handle that is still live.
 */
#include "fuzz/Src/AskMovie.h"

#include "fuzz/Seeds.h"
#include "host/driver/AsyncImporter.h"
#include "host/driver/AudioStream.h"
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/suites/FrameCache.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Executors.h"
#include "platform/foundation/Alert.h"
#include "platform/frames/VideoFrames.h"
#include "tests/support/Scratch.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" ImportResult xImportEntry(Selector, HostParams*, void*, void*);

using namespace Solvane;

namespace {

/// Larger frames only cost time.
constexpr int64_t kMostPixels = 1440 * 1080;

void AskForFrames(const Movie& movie, size_t choice)
{
    const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
    // The width is widened before the product, so 100000 by 100000 is turned away instead of
    // overflowing 32 bits; 1440 by 1080 itself still passes.
    if (formats.empty() || int64_t{movie.GetInfo().width} * movie.GetInfo().height > kMostPixels)
        return;
    // The choice wraps round the formats: with 3 of them, 1000 gives 1000 % 3 = 1, the second.
    const FrameFormat format = movie.GetFrameSizes(formats[choice % formats.size()]).back();
    const int32_t last = movie.GetFrameCount() - 1;

    TV::VideoFrameRef picture;
    movie.TryReadFrame(0, format, picture);
    const AsyncImporter importer(movie);
    importer.InitiateRead(last, format);
    importer.InitiateRead(last / 2, format);
    // In a movie of 4 frames, the reads of frames 3 and 1 end here, before frame 3 is fetched.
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
    // A duration of 1600 asks from 1580 on, so the second 20 of the 40 lie past the end.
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

const Plugin& GetPlugin()
{
    static const Plugin plugin(xImportEntry);
    return plugin;
}

void StartAsking(int* argc, char*** argv, bool withClient,
                 void (*write)(const std::filesystem::path& folder))
{
    // The entry says "disabled", hence the reversed words.
    vodurav::debug::DebugDatabase::Instance().SetEntry(LobrinClient::kDisabledFlag,
                                                       withClient ? "false" : "true");
    KVL::SetUnhandledExceptionAlertHandler([](std::string_view) { return true; });
    AddSeedCorpus(argc, argv, write);
}

void AskForEverything(const Plugin& plugin, const std::filesystem::path& path, size_t choice)
{
    // The movie lives inside this outer Try, so it is gone before FinishAsking counts the handles.
    // A refused open skips the questions but not that count.
    Try([&] {
        const Movie movie(plugin, path);
        Try([&] { AskForFrames(movie, choice); });
        Try([&] { AskForSound(movie); });
        Try([&] { AskForMetadata(movie); });
        Try([&] { AskForReports(movie); });
        if (movie.HasMoreStreams())
            AskForSound(Movie(plugin, path, 1));
    });
    FinishAsking();
}

void AddSeedCorpus(int* argc, char*** argv, void (*write)(const std::filesystem::path& folder))
{
    UseScratchMediaCache();
    static std::string seeds = Testing::ProcessScratch() / "seeds";
    // Static, like the folder's name, because argc and argv go on pointing here after the return.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const char* argument) { return std::filesystem::is_directory(argument); })) {
        MakeSeeds(seeds, write);
        arguments.push_back(seeds.data());
    }
    *argc = int(arguments.size());
    *argv = arguments.data();
}

const std::filesystem::path& UseScratchMediaCache()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path cache = Testing::ProcessScratch() / "cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        return cache;
    }();
    return folder;
}

void FinishAsking()
{
    // Work still running could hold or cache frames, so the wait comes first. The cache is emptied
    // before the count, or the frames that it keeps would be taken for leaks.
    vodurav::threads::WaitUntilExecutorsAreIdle();
    FrameCache::Instance().Clear();
    std::filesystem::remove_all(UseScratchMediaCache());
    if (QB::CountLiveSvPix() != 0)
        std::abort();
}
