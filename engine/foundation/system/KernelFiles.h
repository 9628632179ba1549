// Reading the small text files in which the kernel describes the machine (/proc and /sys).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The rest of the first line that starts with `key`; empty when there is none.
std::string ReadKernelValue(const std::filesystem::path& file, std::string_view key = "");
/// The entries of a folder, sorted; none when it cannot be listed.
std::vector<std::filesystem::path> ListKernelFolder(const std::filesystem::path& folder);
