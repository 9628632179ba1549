// Finds the header of a movie in its file and reads the atoms at its top.
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

/// Both far beyond any real movie; they bound the work that a made-up one can cause.
constexpr size_t kMostTracks = 1024;
constexpr uint64_t kLargestHeader = uint64_t{1} << 30;

void ReadMovieHeader(ByteReader body, MovieData& movie)
{
    const uint8_t version = body.Version();
    body.Time(version); // creation time
    body.Time(version); // modification time
    movie.timeScale = body.U32();
    movie.duration = body.Time(version);
    body.Skip(16); // preferred rate and volume, reserved
    movie.matrix = ReadMatrix(body);
    body.Skip(8); // preview time and duration
    movie.posterTime = body.U32();
}

void AddTrack(ByteReader body, MovieData& movie)
{
    if (movie.tracks.size() < kMostTracks)
        movie.tracks.push_back(ReadTrack(body.Rest(), movie.path.parent_path()));
}

constexpr AtomReader<MovieData> kMovieReaders[] = {
    {MakeFourCC("mvhd"), ReadMovieHeader},
    {MakeFourCC("trak"), AddTrack},
    {MakeFourCC("mvex"), [](ByteReader, MovieData& movie) { movie.isFragmented = true; }},
};

Status LoadMovieAtom(const ByteSource& file, ByteBlock& body, bool& isCutShort)
{
    uint64_t offset = 0;
    while (const auto header =
               ReadAtomHeader(file.Read(offset, kLargeAtomHeaderSize), file.Size() - offset)) {
        offset += header->headerSize;
        if (header->type == MakeFourCC("moov")) {
            if (header->bodySize > kLargestHeader)
                return kUnsupported;
            body = file.Read(offset, header->bodySize);
            isCutShort = header->isClipped;
            return body.size() == header->bodySize ? kOk : kFileUnreadable;
        }
        offset += header->bodySize;
    }
    return kNotAMovie;
}

/// Whether the cut has hit only what follows the tracks, such as user data.
bool TracksAreWhole(const MovieData& movie)
{
    return !movie.tracks.empty() && movie.tracks.back().atoms.end() != Bytes(movie.atoms).end();
}

} // namespace

Status ReadMovie(const std::filesystem::path& path, MovieData& movie)
{
    const MediaFile file(path);
    return file.IsOpen() ? ReadMovie(file, path, movie) : kFileUnreadable;
}

Status ReadMovie(const ByteSource& file, const std::filesystem::path& path, MovieData& movie)
{
    std::error_code ignored;
    movie.path = std::filesystem::absolute(path, ignored);
    movie.fileSize = file.Size();

    bool isCutShort = false;
    if (const Status status = LoadMovieAtom(file, movie.atoms, isCutShort); status < 0)
        return status;
    if (FindAtom(movie.atoms, {MakeFourCC("cmov")}))
        return kUnsupported;

    ReadChildren(movie.atoms, kMovieReaders, movie);
    if (movie.timeScale == 0 || (isCutShort && !TracksAreWhole(movie)))
        return kDamaged;

    ReadMetadata(movie.atoms, movie);
    for (const TrackData& track : movie.tracks)
        ReadMetadata(track.atoms, movie);
    return kOk;
}

} // namespace QT
