/*
 * Converts between the engine's backslash paths and the system's slash paths.
 */
#include "engine/foundation/files/NativePath.h"

#include "engine/foundation/files/Paths.h"

#include <algorithm>

std::string ToNativePath(const CUlString& path)
{
    CUlString normalized = path;
    normalized.NormalizePath();
    // Tested after normalising, because the server test knows only backslashes.
    if (HasDrive(normalized) || IsServerPath(normalized))
        return {};

    std::string native(normalized.View());
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

CUlString FromNativePath(std::string_view nativePath)
{
    // Two separators in front would name a server.
    while (nativePath.starts_with("//"))
        nativePath.remove_prefix(1);

    CUlString path = nativePath;
    path.ReplaceChar('/', '\\');
    return path;
}
