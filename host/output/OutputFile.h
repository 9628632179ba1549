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
    void Commit();

private:
    [[noreturn]] void Fail() const;

    std::string mName;
    std::unique_ptr<KVL::PendingFile> mPending; ///< Null when writing directly.
    std::FILE* mStream = nullptr;
};

/// Writes a command's whole text to standard output.
void Print(std::string_view text);

} // namespace Solvane
