// Finds out whether a movie is spherical video, from the atoms of both versions of the Spherical
// Video convention: 'sv3d' and 'st3d' in the description, or XML in a 'uuid' atom of the track.
#pragma once

#include "platform/abi/FileInfoRecord.h"

#include <string>

/// The views are the degrees that the picture covers. False, with all four set to 0, unless the
/// first video track of the movie is an equirectangular projection.
bool FindImmersiveVideoMetadataInQTFile(const std::u16string& path, SvIVProjectionType& projection,
                                        SvIVFrameLayout& layout, uint32_t& horizontalView,
                                        uint32_t& verticalView);
