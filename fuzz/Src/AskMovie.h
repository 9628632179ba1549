// What the importer's fuzzers ask of a movie: everything that it offers, through the plug-in's
// entry, as an editor would. A refusal is a fine answer; a crash, an exception that reaches the
// entry or a frame handle that is left over is a finding.
#pragma once

#include "host/driver/ImportError.h"
#include "host/driver/Plugin.h"

#include <filesystem>

/// The plug-in, linked into the target.
const Solvane::Plugin& GetPlugin();

/// For LLVMFuzzerInitialize: the movie client on or off, an exception that reaches the entry a
/// finding, and the seeds that `write` makes a further corpus, as AddSeedCorpus does.
void StartAsking(int* argc, char*** argv, bool withClient,
                 void (*write)(const std::filesystem::path& folder));

/// Opens the file and asks for its frames, sound, metadata and reports; `choice` picks the
/// pixel format.
void AskForEverything(const Solvane::Plugin& plugin, const std::filesystem::path& path,
                      size_t choice);

/// The seeds are written into a further corpus folder, unless single inputs are to be run. Points
/// the host's media cache into scratch, as UseScratchMediaCache does.
void AddSeedCorpus(int* argc, char*** argv, void (*write)(const std::filesystem::path& folder));

/// The host's media cache, in this process's scratch. What the importer keeps there for one input
/// must not reach the next: it is found by the media's size and time, which inputs may share.
const std::filesystem::path& UseScratchMediaCache();

/// A refusal is a fine answer.
template <class Question>
void Try(Question question)
{
    try {
        question();
    } catch (const Solvane::ImportError&) {}
}

/// Waits until the importer is idle, and empties the frame cache and the media cache. A frame
/// handle that is left over is a finding.
void FinishAsking();
