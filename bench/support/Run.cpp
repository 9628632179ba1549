// Programs run for a benchmark, with the peak memory that the kernel counted for each.
#include "bench/support/Compare.h"
#include "bench/support/PeakMemory.h"
#include "tests/support/Scratch.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Bench {

namespace {
thread_local double gSidePeak = 0;
} // namespace

void ResetSidePeak()
{
    gSidePeak = 0;
}

double GetSidePeak()
{
    return gSidePeak;
}

void Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const Testing::ScratchFolder folder;
    const std::string err = folder / "err";
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &streams, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0]);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed: " + Testing::ReadFile(err));
    // Linux counts the resident peak in KiB.
    gSidePeak = std::max(gSidePeak, usage.ru_maxrss / 1024.0);
}

} // namespace Bench
