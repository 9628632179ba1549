// Lets the host notice that the media of a reference movie has changed.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/ModuleRecords.h"

/// Hashes the paths and modification times of the movie and of the files that it refers to.
/// Unsupported for a movie that holds its video and audio itself.
ImportResult GetContentStateHash(HostParams* hostParams, ContentStateRecord* record);
