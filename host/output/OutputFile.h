// A command's output, which appears whole or not at all.
#pragma once

#include "platform/foundation/PendingFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace Solvane {

constexpr std::string_view kStandardOutput = "-";

/// Writes a file without a name until Commit gives it one, so that nothing is left of an output
/// that is abandoned, even by a process that is killed. Standard output, devices and pipes are
/// written directly. Failures throw std::system_error.
class OutputFile
{
public:
    /// Refuses to replace `source`, the file that the output is made from.
    explicit OutputFile(const std::filesystem::path& path,
                        const std::filesystem::path& source = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    /// Without a Commit the temporary file is removed, and what was at the path stays.
    ~OutputFile();

    void Write(std::span<const uint8_t> bytes);
    void Write(std::string_view text);
    /// The pieces one after the other, gathered by the system rather than copied together.
    void Write(std::span<const std::span<const uint8_t>> pieces);
    /// Room for the whole output of `size` bytes in the file's own pages, to be filled in place of
    /// a Write: what is put there needs no buffer of its own and no copy into the file. Its blocks
    /// are reserved first, so that a disk that is full fails here and not as the room is filled.
    /// Empty where the output is no new file, or its file system reserves no blocks: then Write.
    std::span<uint8_t> MapRoom(size_t size);
    void Commit();

private:
    [[noreturn]] void Fail() const;
    void Unmap();

    std::string mName;
    std::unique_ptr<KVL::PendingFile> mPending; ///< Null when writing directly.
    std::FILE* mStream = nullptr;
    std::span<uint8_t> mRoom;
};

/// Writes a command's whole text to standard output.
void Print(std::string_view text);

} // namespace Solvane
