// Small movies of every kind that the importer reads itself, for a fuzzer to start from.
#pragma once

#include <filesystem>

void WriteSeedMovies(const std::filesystem::path& folder);

/// Small movies of every kind that only the movie client reads: DV streams, AIFF, MP4 and H.264,
/// codecs that build on earlier frames, several edits.
void WriteClientRoadSeeds(const std::filesystem::path& folder);
