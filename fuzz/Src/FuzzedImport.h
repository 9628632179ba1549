// What the fuzz targets that go through the plug-in's entry share: the plug-in itself, the seeds
// that they make in code, and the checks that every input ends with.
#pragma once

#include "host/driver/ImportError.h"
#include "host/driver/Plugin.h"

#include <filesystem>

namespace Fuzzing {

/// Turns off the movie client, makes a thrown exception reaching the entry a finding and points the
/// host's media cache into scratch. When libFuzzer is given a corpus folder, the seeds that
/// `writeSeeds` makes become a further one.
void PrepareImport(int* argc, char*** argv, void (*writeSeeds)(const std::filesystem::path&));

const Solvane::Plugin& GetPlugin();

/// The host's media cache. What the importer keeps there for one input must not reach the next:
/// it is found by the media's size and time, which inputs may share.
const std::filesystem::path& GetCacheFolder();
void UseScratchCache();

/// A refusal is a fine answer.
template <class Question>
void Try(Question question)
{
    try {
        question();
    } catch (const Solvane::ImportError&) {}
}

/// Waits until the importer is idle and empties the frame cache and the media cache. A frame
/// handle that is left over is a finding.
void FinishInput();

} // namespace Fuzzing
