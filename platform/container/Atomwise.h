// The container parser: the way in to movies and to the files that they refer to.
#pragma once

#include "platform/container/IQTMovie.h"

namespace QT {

class IAtomwise
{
public:
    virtual ~IAtomwise() = default;

    /// Any file gives a movie or a negative status: kNotAMovie, kDamaged, kFileUnreadable, or
    /// kUnsupported for a compressed header.
    virtual Status OpenMovie(const std::u16string& path, IQTMovieRef& movie) const = 0;
};

using IAtomwiseRef = KVL::InterfaceRef<IAtomwise>;

IAtomwiseRef MakeParser();

/// From a track's index to the file that holds its samples (the first, should there be several).
/// A file that was not found has the likeliest path; one that is not local has an empty path.
using ReferenceMap = std::map<uint32_t, std::u16string>;

struct ExtRefData
{
    uint32_t trackIndex = 0; ///< of the first track that uses the file
    uint32_t mediaType = 0;
};
using ReferenceList = std::map<std::u16string, ExtRefData>;

/// Lists the tracks whose samples lie in other files; true when there is any.
bool GetExternalReferences(const IQTMovieRef& movie, ReferenceMap& video, ReferenceMap& audio,
                           ReferenceMap& other);

/// Lists every such file once. True whenever the list could be gathered, even an empty one.
bool GetAllExternalReferences(const IQTMovieRef& movie, ReferenceList& references);

/// Whether every listed file can be opened; a relative path starts from the movie's folder.
bool ValidateExternalReferences(const std::u16string& moviePath, const ReferenceList& references);

} // namespace QT
