// Runs other programs: the outside references (ffmpeg, ffprobe, xmllint) and our own host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Testing {

struct ToolResult
{
    int exitCode = 0; ///< 128 plus the signal's number for a program that was killed
    std::string out;
    std::string err;
    long peakKiB = 0; ///< the largest resident memory that the program reached
};

/// Runs a program from PATH without a shell and waits for it. Throws when it cannot be started.
ToolResult RunTool(const std::vector<std::string>& arguments);

/// From now on ffmpeg decodes, filters and encodes on one thread wherever its command names no
/// threads of its own. The test programs run many at once, and on the tiny pictures of most tests
/// ffmpeg's threads spend far more time handing frames over than working; a decoder's pictures
/// are the same on any number of threads. Benchmarks, which time ffmpeg beside us, leave it be.
void RunFfmpegOnOneThread();

/// The standard output of a program that must succeed; throws with its error text otherwise.
std::string ToolOutput(const std::vector<std::string>& arguments);

/// Runs our host's trim of `count` frames of `movie` from frame `start` into `output`.
ToolResult RunTrim(const std::filesystem::path& movie, int64_t start, int64_t count,
                   const std::filesystem::path& output);

} // namespace Testing
