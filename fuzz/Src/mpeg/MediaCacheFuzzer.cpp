// The files that the importer keeps for a movie in the host's media cache, as any bytes: the
// decode test record, the sound's and the pictures' index files, and the registrations that lead to
// them. The input is one byte that picks the file, then its new contents; the movie itself is
// fixed, a long-GOP one whose sound needs a full parse, so that all of these exist for it. A last
// choice gives the sound index new packet lengths under a header that bears them out, as a stale
// or miswritten file would have, which its checksum cannot tell from a right one.
#include "fuzz/Src/AskMovie.h"
#include "host/driver/AudioStream.h"
#include "host/driver/Movie.h"
#include "host/suites/FrameCache.h"
#include "platform/core/Hashes.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <cstring>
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
/// The files' kinds, and their registrations; then the lengths in the sound index.
constexpr uint8_t kChoices = 7;
constexpr uint8_t kLengthsChoice = 6;
/// The index's name for itself and the media's hash come before the lengths' hash.
constexpr size_t kLengthsHashPlace = 24;
constexpr size_t kIndexHeaderSize = kLengthsHashPlace + 16;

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

/// Any byte picks a file; after the three kinds come their registrations.
const fs::path* Choose(uint8_t choice)
{
    choice %= kChoices;
    if (choice == kLengthsChoice)
        choice = uint8_t(Kind::SoundIndex);
    const auto wanted =
        std::pair(Kind(std::min(choice, uint8_t(3))), size_t(std::max(choice - 3, 0)));
    for (const auto& [name, bytes] : GetFiles()) {
        if (Classify(name, bytes) == wanted)
            return &name;
    }
    return nullptr;
}

void Play()
{
    const Movie movie(GetPlugin(), GetMovie());
    Try([&] { movie.ReadFrame(0, movie.ChooseFrameFormat()); });
    Try([&] { AudioStream(movie).Read(30000, 2000); });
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
    return UseScratchMediaCache() / "Solvane/MediaCache";
}

void RestoreFiles()
{
    for (const auto& [name, bytes] : GetFiles())
        Testing::WriteFile(GetFolder() / name, bytes);
}

/// The file that the input makes.
std::string MakeFile(uint8_t choice, std::span<const uint8_t> bytes)
{
    if (choice % kChoices != kLengthsChoice)
        return {bytes.begin(), bytes.end()};
    // As many lengths as the movie has packets of sound.
    std::string index = GetFiles()[*Choose(choice)];
    std::vector<uint32_t> lengths((index.size() - kIndexHeaderSize) / sizeof(uint32_t));
    std::memcpy(lengths.data(), bytes.data(),
                std::min(bytes.size(), lengths.size() * sizeof(uint32_t)));
    const auto hash = vodurav::utility::Murmur3Mixer()
                          .Mix(lengths.data(), lengths.size() * sizeof(uint32_t))
                          .ToGuid()
                          .GuidToBytes();
    index.replace(kLengthsHashPlace, hash.size(), reinterpret_cast<const char*>(hash.data()),
                  hash.size());
    index.replace(kIndexHeaderSize, std::string::npos,
                  reinterpret_cast<const char*>(lengths.data()), lengths.size() * sizeof(uint32_t));
    return index;
}

void WriteSeeds(const fs::path& folder)
{
    create_directories(folder);
    for (uint8_t choice = 0; choice < kChoices; ++choice) {
        std::string bytes = GetFiles()[*Choose(choice)];
        if (choice == kLengthsChoice)
            bytes.erase(0, kIndexHeaderSize);
        Testing::WriteFile(folder / std::to_string(choice), char(choice) + bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    UseScratchMediaCache();
    MakeMovie();
    Try(Play);
    for (const auto& entry : fs::directory_iterator(GetFolder()))
        GetFiles()[entry.path().filename()] = Testing::ReadFile(entry.path());
    FinishAsking();
    // Without them the target would fuzz nothing.
    for (uint8_t choice = 0; choice < kChoices; ++choice) {
        if (!Choose(choice))
            std::abort();
    }
    // Nor with an index that its own lengths do not bear out.
    const std::string index = GetFiles()[*Choose(kLengthsChoice)];
    const auto lengths = std::span(reinterpret_cast<const uint8_t*>(index.data()), index.size())
                             .subspan(kIndexHeaderSize);
    if (MakeFile(kLengthsChoice, lengths) != index)
        std::abort();
    StartAsking(argc, argv, false, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    RestoreFiles();
    Testing::WriteFile(GetFolder() / *Choose(data[0]),
                       MakeFile(data[0], std::span(data + 1, size - 1)));
    Try(Play);
    FinishAsking();
    return 0;
}
