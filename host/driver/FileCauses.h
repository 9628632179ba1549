// What the file system says of a path after the importer failed with it. The importer answers
// only a result code, and the same code stands for a missing file, a folder or one that cannot be
// read; asked afterwards, the file system tells them apart, in words that a person can act on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Solvane {

/// Why a movie cannot be opened, when the cause lies with the path itself: a name or the path too
/// long, nothing there, a link
/// to nothing, a folder or another kind of file, no permission to read it, or no bytes at all.
std::optional<std::string> ExplainUnopenable(const std::filesystem::path& path);

/// Why a copy, move or trim may not write `destination`: something is there already, or it is the
/// source itself (the same file, or another name of it).
std::optional<std::string> ExplainTakenDestination(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination);

/// Why writing `destination`, a file of about `size` bytes, failed: a name or the path too long, a
/// missing folder, a read-only
/// disk, no permission, a limit on the size of files, or too little room. Nothing when none shows.
std::optional<std::string> ExplainFailedWrite(const std::filesystem::path& destination,
                                              uint64_t size);

} // namespace Solvane
