// What the importer's fuzzers ask of a movie: everything that it offers, through the plug-in's
// entry, as an editor would. A refusal is a fine answer; a crash, an exception that reaches the
// entry or a frame handle that is left over is a finding.
#pragma once

#include "host/driver/Plugin.h"

#include <filesystem>

/// Opens the file and asks for its frames, sound, metadata and reports; `choice` picks the
/// pixel format.
void AskForEverything(const Solvane::Plugin& plugin, const std::filesystem::path& path,
                      size_t choice);

/// The seeds are written into a further corpus folder, unless single inputs are to be run.
void AddSeedCorpus(int* argc, char*** argv, void (*write)(const std::filesystem::path& folder));
