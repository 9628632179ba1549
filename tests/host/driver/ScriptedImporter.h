// An importer that misbehaves on order, for testing how the host copes. Its movie has 100 frames
// whose first byte is their number, and mono audio whose samples are their positions.
#pragma once

#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/Selectors.h"

#include <set>

namespace Testing {

struct ImporterScript
{
    ImportResult infoResult = ImportResult::Ok;
    bool hasMedia = true;
    AudioAccess audioAccess = AudioAccess::Random;

    /// Asynchronously these frames never come, or come marked as failed.
    std::set<int32_t> lostFrames;
    std::set<int32_t> markedFrames;
    /// Synchronously these fail.
    std::set<int32_t> damagedFrames;

    // What the importer has seen.
    int openInstances = 0;
    int asyncRequests = 0;
    int64_t audioPosition = 1234;
};

/// Starts a fresh script, which the importer follows from then on.
ImporterScript& NewImporterScript();

ImportResult ScriptedImportEntry(Selector selector, HostParams* params, void* param1, void* param2);

} // namespace Testing
