// Parses a movie and makes the native reader that suits its video.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/ImportResult.h"
#include "platform/container/Atomwise.h"

#include <memory>

class QTNativeReader;

/// The other files that a movie's tracks lie in.
struct MovieReferences
{
    QT::ReferenceMap video;
    QT::ReferenceMap audio;
    QT::ReferenceMap other;
    /// Each file once; `isComplete` unless that list could not be gathered.
    QT::ReferenceList all;
    bool isComplete = true;

    bool HasMedia() const { return !video.empty() || !audio.empty(); }
    bool IsEmpty() const { return !HasMedia() && other.empty(); }
    /// A path for each track index, as the movie client lists them; none when that fails.
    std::vector<std::u16string> ListByTrack(const std::u16string& moviePath) const;
};

/// Leaves `reader` alone on failure. The references are given whenever the movie could be parsed.
ImportResult CreateNativeReader(const std::u16string& path, FourCC fileType, HostParams* hostParams,
                                uint32_t decoderPoolId, std::shared_ptr<QTNativeReader>& reader,
                                MovieReferences& references);

/// The first enabled track of that media type; empty when there is none.
QT::IQTTrackRef FindEnabledTrack(const QT::IQTMovieRef& movie, FourCC mediaType);
