// The engine's start-up entry, for a program that keeps shaders and LUTs in places of its own.
#pragma once

#include "engine/foundation/text/CUlString.h"

namespace Kestrine {

/// Only the first call counts, and only before the first render. An empty LUT folder stands for the
/// shader folder. Without a call the settings' folders serve, and LUTs are not cached.
void InitializeEngineFolders(const CUlString& shaderFolder, const CUlString& lutFolder,
                             uint64_t lutCacheBytes);

} // namespace Kestrine
