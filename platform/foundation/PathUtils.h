// Questions about paths and the disks they lie on. Paths are UTF-16 with '/' separators.
#pragma once

#include "platform/foundation/Status.h"

#include <string>
#include <string_view>

namespace KVL::PathUtils {

bool ExistsOnDisk(std::u16string_view path);

/// Whether both paths lead to one existing file, through links too.
bool IsSameFile(std::u16string_view first, std::u16string_view second);

/// With its dot; empty when the file name has none.
std::u16string GetExtensionPart(std::u16string_view path);

std::u16string AddTrailingSlash(std::u16string_view path);

/// Absolute, without "." steps and doubled separators; empty on failure. ".." steps stay, since
/// they mean something else after a link.
std::u16string ToNormalizedPath(std::u16string_view path);

} // namespace KVL::PathUtils

namespace KVL::DiskUtils {

/// The unit to which reads of the file are best aligned: a power of two.
Status GetEfficientDiskBufferSizeFromPath(std::u16string_view path, uint32_t& size);

} // namespace KVL::DiskUtils
