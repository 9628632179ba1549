// Small movies of every kind that the importer reads itself, for a fuzzer to start from.
#pragma once

#include <filesystem>

void WriteSeedMovies(const std::filesystem::path& folder);
