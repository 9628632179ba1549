// Reads a movie's audio stream from any position, whichever kind of access the importer allows.
#pragma once

#include "host/driver/Movie.h"

namespace Solvane {

/// One vector of samples for each channel.
using AudioBlock = std::vector<std::vector<float>>;

/// One at a time for a movie, which must outlive it. Failures throw ImportError.
class AudioStream
{
public:
    explicit AudioStream(const Movie& movie);

    /// Sequential audio is read from where it stands, or from its beginning, up to `start` first.
    AudioBlock Read(int64_t start, uint32_t count);

private:
    void Seek(int64_t start);
    AudioBlock ReadOn(uint32_t count);

    const Movie& mMovie;
    int64_t mPosition = INT64_MAX; ///< Past every start at first, so that the first read rewinds.
};

} // namespace Solvane
