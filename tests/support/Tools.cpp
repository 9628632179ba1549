/*
 * Starts a program with posix_spawnp, sends its output to files in a scratch folder, waits, and
 * hands back the exit code, the texts and the peak memory. ToolOutput() and RunTrim() are thin
 * layers over RunTool(). A process-wide flag, set through RunFfmpegOnOneThread(), makes RunTool()
 * rewrite plain ffmpeg commands first; it is not synchronised, so it has to be set before threads
 * run tools.
 */
#include "tests/support/Tools.h"

#include "tests/support/Scratch.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Testing {

namespace {

bool gFfmpegOnOneThread = false;

/// The ffmpeg command with one thread for each input's decoders, for the filters and for the
/// encoders of the output after the last input.
std::vector<std::string> OnOneThread(const std::vector<std::string>& arguments)
{
    const auto names = [&](std::string_view option) {
        return std::ranges::find(arguments, option) != arguments.end();
    };
    // A command that names one of these thread options is passed on whole, as is one without an
    // input.
    if (!gFfmpegOnOneThread || arguments.empty() || arguments[0] != "ffmpeg" || !names("-i") ||
        names("-threads") || names("-filter_threads") || names("-filter_complex_threads"))
        return arguments;
    // For example, "ffmpeg -i a b" becomes "ffmpeg -filter_threads 1 -threads 1 -i a -threads 1
    // b": ffmpeg applies "-threads" to the next file named, so inputs and output need their own.
    std::vector<std::string> limited{arguments[0], "-filter_threads", "1"};
    size_t lastInput = 0;
    for (size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == "-i" && index + 1 < arguments.size()) {
            limited.insert(limited.end(), {"-threads", "1"});
            // The index that the input's name will have: "-i" goes to size(), the name one
            // further.
            lastInput = limited.size() + 1;
        }
        limited.push_back(arguments[index]);
    }
    if (lastInput > 0 && lastInput < limited.size())
        limited.insert(limited.begin() + std::ptrdiff_t(lastInput + 1), {"-threads", "1"});
    return limited;
}

} // namespace

void RunFfmpegOnOneThread()
{
    gFfmpegOnOneThread = true;
}

ToolResult RunTool(const std::vector<std::string>& given)
{
    // Has to outlive the spawn, as argv points into its strings.
    const std::vector<std::string> arguments = OnOneThread(given);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const ScratchFolder folder;
    // Files, unlike pipes, cannot fill up and block a child while the parent only waits.
    const std::string out = folder / "out";
    const std::string err = folder / "err";
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &streams, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0]);

    int status = 0;
    rusage usage{};
    // A signal may interrupt the wait, which then starts again; giving up would leave the child
    // unreaped.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
    // A program killed by SIGKILL, signal 9, gives 137.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux counts the resident peak in KiB.
    return {exitCode, ReadFile(out), ReadFile(err), usage.ru_maxrss};
}

std::string ToolOutput(const std::vector<std::string>& arguments)
{
    ToolResult result = RunTool(arguments);
    if (result.exitCode != 0)
        throw std::runtime_error(arguments[0] + " failed: " + result.err);
    return std::move(result.out);
}

ToolResult RunTrim(const std::filesystem::path& movie, int64_t start, int64_t count,
                   const std::filesystem::path& output)
{
    return RunTool({(BinFolder() / "solvane").string(), "trim", movie.string(), "--start",
                    std::to_string(start), "--count", std::to_string(count), "-o",
                    output.string()});
}

} // namespace Testing
