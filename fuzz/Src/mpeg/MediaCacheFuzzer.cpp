// The files that the importer keeps for a movie in the host's media cache, as any bytes: the
// decode test record, the sound's and the pictures' index files, and the registrations that lead to
// them. The input is one byte that picks the file, then its new contents; the movie itself is
// fixed, a long-GOP one whose sound needs a full parse, so that all of these exist for it.
#include "fuzz/Src/FuzzedImport.h"
#include "host/driver/AudioStream.h"
#include "host/driver/Movie.h"
#include "host/suites/FrameCache.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <map>

namespace {

using namespace Solvane;
namespace fs = std::filesystem;

enum class Kind : uint8_t
{
    Record,
    SoundIndex,
    PictureIndex,
    Registration
};
constexpr std::array<std::string_view, 3> kExtensions = {".vidType", ".mcaudioindex",
                                                         ".mcvideoindex"};

const fs::path& GetMovie()
{
    static const fs::path movie = Testing::ProcessScratch() / "movie.mov";
    return movie;
}

/// The cache files as the importer leaves them, by name.
std::map<fs::path, std::string>& GetFiles()
{
    static std::map<fs::path, std::string> files;
    return files;
}

/// Its kind, and for a registration the kind of what it leads to.
std::pair<Kind, size_t> Classify(const fs::path& name, const std::string& bytes)
{
    for (size_t kind = 0; kind < kExtensions.size(); ++kind) {
        if (name.extension() == kExtensions[kind])
            return {Kind(kind), 0};
        if (bytes.ends_with(kExtensions[kind]))
            return {Kind::Registration, kind};
    }
    return {Kind::Registration, kExtensions.size()};
}

/// Any byte picks a file; the last kinds are the registrations.
const fs::path* Choose(uint8_t choice)
{
    const auto wanted =
        std::pair(Kind(std::min(choice % 6, 3)), size_t(std::max(choice % 6 - 3, 0)));
    for (const auto& [name, bytes] : GetFiles()) {
        if (Classify(name, bytes) == wanted)
            return &name;
    }
    return nullptr;
}

void Play()
{
    const Movie movie(Fuzzing::GetPlugin(), GetMovie());
    Fuzzing::Try([&] { movie.ReadFrame(0, movie.ChooseFrameFormat()); });
    Fuzzing::Try([&] { AudioStream(movie).Read(30000, 2000); });
}

/// Sound whose tables cannot be trusted, as its time scale is not its rate.
void MakeMovie()
{
    Testing::MakeMovie(GetMovie(), {.width = 32, .height = 16, .frames = 25},
                       Testing::SoundInput(2, 48000, 1) +
                           "-c:v mpeg2video -g 12 -bf 2 -q:v 20 -c:a mp3 -b:a 64k");
    Testing::TestMovie movie = Testing::LoadMovie(GetMovie());
    Testing::TestTrack& sound = movie.tracks.at(1);
    sound.timeScale *= 2;
    sound.edits.at(0).mediaTime *= 2;
    for (Testing::TestSample& sample : sound.samples)
        sample.duration *= 2;
    Testing::WriteMovie(GetMovie(), movie);
}

/// Where the host keeps them.
fs::path GetFolder()
{
    return Fuzzing::GetCacheFolder() / "Solvane/MediaCache";
}

void RestoreFiles()
{
    for (const auto& [name, bytes] : GetFiles())
        Testing::WriteFile(GetFolder() / name, bytes);
}

void WriteSeeds(const fs::path& folder)
{
    create_directories(folder);
    for (uint8_t choice = 0; choice < 6; ++choice) {
        if (const fs::path* name = Choose(choice))
            Testing::WriteFile(folder / std::to_string(choice), char(choice) + GetFiles()[*name]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzzing::UseScratchCache();
    MakeMovie();
    Fuzzing::Try(Play);
    for (const auto& entry : fs::directory_iterator(GetFolder()))
        GetFiles()[entry.path().filename()] = Testing::ReadFile(entry.path());
    Fuzzing::FinishInput();
    // Without them the target would fuzz nothing.
    for (uint8_t choice = 0; choice < 6; ++choice) {
        if (!Choose(choice))
            std::abort();
    }
    Fuzzing::PrepareImport(argc, argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    RestoreFiles();
    Testing::WriteFile(GetFolder() / *Choose(data[0]), std::span(data + 1, size - 1));
    Fuzzing::Try(Play);
    Fuzzing::FinishInput();
    return 0;
}
