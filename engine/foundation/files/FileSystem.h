// Testing for, copying, creating and removing files and folders. Nothing here throws.
#pragma once

#include "engine/foundation/text/CUlString.h"

/// True when the file can be read. With `checkListing` it is enough that its folder lists it, and
/// the name may hold wildcards.
bool FileExists(const CUlString& path, bool checkListing = false);
bool FolderExists(const CUlString& path);

/// Keeps the modification time. A copy onto the source itself is refused.
bool CopyFileTo(const CUlString& source, const CUlString& destination, bool failIfExists);
/// Copies `chunkSize` bytes at a time, past the system's cache where that is possible. With
/// `verify`, every chunk is read back from the destination and compared.
bool CopyFileVerified(const CUlString& source, const CUlString& destination, bool failIfExists,
                      uint64_t chunkSize, bool verify);

/// Creates the missing levels; true when the folder exists afterwards.
bool CreateFolderTree(const CUlString& path);
/// Tries for about a second while the file is there. False for a file that does not exist.
bool RemoveFileWithRetry(const CUlString& path);
/// Links inside the folder are removed, never followed. A link, the root and the empty path are
/// refused.
bool RemoveFolderTree(const CUlString& path, bool recursive);

/// Creates a missing file.
bool CanAppendToFile(const CUlString& path);
bool IsFolderWritable(const CUlString& folder);
