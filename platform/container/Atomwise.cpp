/*
 * Opens a movie file behind the IQTMovie interface and lists the files outside it that hold its
 * tracks' samples. Both listings come from one walk over the tracks' descriptions and differ in
 * their key, the track or the path, which decides what duplicates are dropped. The check then
 * tries to open the listed files, starting from the movie's folder.
 */
#include "platform/container/Atomwise.h"

#include "platform/container/Movie.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

class Parser final : public IAtomwise
{
public:
    Status OpenMovie(const std::u16string& path, IQTMovieRef& movie) const override
    {
        // Cleared first, so that a failure never leaves the caller with an earlier movie.
        movie = {};
        auto data = std::make_shared<MovieData>();
        const Status status = ReadMovie(ToFilePath(path), *data);
        if (status >= 0)
            movie = KVL::MakeRef<Movie>(std::move(data));
        return status;
    }
};

/// Visits the path and the user of each reference to another file; false without a movie.
template <class Visit>
bool ForEachExternalReference(const IQTMovieRef& reference, Visit visit)
{
    const auto* movie = dynamic_cast<const Movie*>(reference.Get());
    if (!movie)
        return false;
    // Counts tracks without outside files too: if only the second track has one, its index is 1.
    uint32_t index = 0;
    for (const TrackData& track : movie->Data().tracks) {
        for (const Description& description : track.descriptions) {
            if (const DataReference& data = track.ReferenceOf(description); !data.isLocal)
                visit(FromFilePath(data.path), ExtRefData{index, track.mediaType});
        }
        ++index;
    }
    return true;
}

} // namespace

IAtomwiseRef MakeParser()
{
    return KVL::MakeRef<Parser>();
}

bool GetExternalReferences(const IQTMovieRef& movie, ReferenceMap& video, ReferenceMap& audio,
                           ReferenceMap& other)
{
    video = audio = other = {};
    ForEachExternalReference(movie, [&](std::u16string path, const ExtRefData& user) {
        ReferenceMap& map = user.mediaType == MakeFourCC("vide")   ? video
                            : user.mediaType == MakeFourCC("soun") ? audio
                                                                   : other;
        // A key that is already there keeps its entry, so a track with two outside files lists the
        // one that its earlier description names.
        map.emplace(user.trackIndex, std::move(path));
    });
    return !video.empty() || !audio.empty() || !other.empty();
}

bool GetAllExternalReferences(const IQTMovieRef& movie, ReferenceList& references)
{
    references.clear();
    return ForEachExternalReference(movie, [&](std::u16string path, const ExtRefData& user) {
        references.emplace(std::move(path), user);
    });
}

bool ValidateExternalReferences(const std::u16string& moviePath, const ReferenceList& references)
{
    const std::filesystem::path folder = ToFilePath(moviePath).parent_path();
    return std::ranges::all_of(references, [&](const auto& reference) {
        // Joining drops the folder when the listed path is absolute. An empty list passes.
        return MediaFile(folder / ToFilePath(reference.first)).IsOpen();
    });
}

} // namespace QT
