#include "platform/client/Trim.h"

#include "platform/client/LobrinClient.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace LobrinClient {
namespace {

/// A trim copies the samples once; even a long movie is done well within this.
constexpr auto kTrimTimeLimit = std::chrono::minutes(10);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
/// How long a server that has lost its host may take to clear up before it is killed.
constexpr auto kGraceAfterHangUp = std::chrono::seconds(2);

constexpr int32_t kUnavailable = 3;
constexpr int32_t kFailed = 5;

/// The ends of a pipe, closed with the object; the server's end is `serverEnd` (0 for reading,
/// 1 for writing).
struct HostPipe
{
    int ends[2] = {-1, -1};
    explicit HostPipe(int serverEnd = 0)
    {
        if (pipe2(ends, O_CLOEXEC) != 0) {
            ends[0] = ends[1] = -1;
            return;
        }
        // A dup2 onto its own number would leave it closed on exec, and onto another descriptor
        // that the server is given would close that.
        for (int& end : ends) {
            if (end >= 0 && end <= LobrinServer::kCopyDescriptor) {
                const int moved = fcntl(end, F_DUPFD_CLOEXEC, LobrinServer::kCopyDescriptor + 1);
                close(end);
                end = moved;
            }
        }
        // The host reads what the server wrote once it has ended, never waiting for more.
        if (serverEnd == 1 && ends[0] >= 0) {
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
        }
    }
    ~HostPipe()
    {
        for (const int end : ends) {
            if (end >= 0) {
                close(end);
            }
        }
    }
    bool IsOpen() const { return ends[0] >= 0 && ends[1] >= 0; }
    /// The server sees its host gone, as if the host had ended.
    void HangUp()
    {
        if (ends[1] >= 0) {
            close(ends[1]);
            ends[1] = -1;
        }
    }
};

/// The child's exit status, or nothing when it outlived `limit` and was ended. `hangUp` is called
/// first, so that the server, which watches its host, removes what it was writing and ends of
/// itself; only one that outlives that too is killed.
std::optional<int> WaitForChild(pid_t child, std::chrono::steady_clock::duration limit,
                                const std::function<void()>& hangUp)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool hungUp = false;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) && !hungUp ? std::optional(WEXITSTATUS(status)) : std::nullopt;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!hungUp) {
                hangUp();
                hungUp = true;
                deadline = std::chrono::steady_clock::now() + kGraceAfterHangUp;
                continue;
            }
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

/// A server that was killed cannot remove the temporary name that it wrote into; it is removed
/// here, once the server is gone.
void RemoveTemporaryOf(pid_t server, const std::filesystem::path& destination)
{
    const std::string prefix = LobrinServer::TrimTemporaryPrefix(server);
    const std::filesystem::path parent = destination.parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(parent.empty() ? "." : parent, error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().native().starts_with(prefix)) {
            std::filesystem::remove(entry->path(), error);
        }
    }
}

/// Whether the destination is the file that the server said it wrote the copy into: then the copy
/// is whole, since it is named only once written, whatever the server's end says.
bool IsServersCopy(int identityEnd, const std::filesystem::path& destination)
{
    LobrinServer::CopyIdentity identity;
    struct stat facts;
    return ::read(identityEnd, &identity, sizeof identity) == ssize_t(sizeof identity) &&
           lstat(destination.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
           uint64_t(facts.st_dev) == identity.device && uint64_t(facts.st_ino) == identity.inode;
}

} // namespace

int32_t TrimFile(const LobrinServer::TrimMovieParams& params, std::string* refusedTrack)
{
    if (!IsServerAllowed()) {
        return kUnavailable;
    }
    // Every value is an argument of its own: no shell ever reads the paths.
    std::vector<std::string> arguments = {GetServerPath(),
                                          "trim",
                                          std::to_string(params.startFrame),
                                          std::to_string(params.frameCount),
                                          vodurav::utility::UTF16to8(params.sourcePath),
                                          vodurav::utility::UTF16to8(params.destinationPath)};
    if (params.timeScale > 0 && params.sampleDuration > 0) {
        arguments.push_back(std::to_string(params.timeScale));
        arguments.push_back(std::to_string(params.sampleDuration));
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Nothing of the trim may outlive the host, whatever ends it: the server watches the pipe.
    HostPipe host;
    HostPipe refusal(1);
    HostPipe made(1);
    if (!host.IsOpen() || !refusal.IsOpen() || !made.IsOpen()) {
        return kUnavailable;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, host.ends[0], LobrinServer::kHostDescriptor);
    posix_spawn_file_actions_adddup2(&actions, refusal.ends[1], LobrinServer::kRefusalDescriptor);
    posix_spawn_file_actions_adddup2(&actions, made.ends[1], LobrinServer::kCopyDescriptor);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return kUnavailable;
    }
    const std::optional<int> exit = WaitForChild(child, kTrimTimeLimit, [&host] { host.HangUp(); });
    if (!exit || *exit != LobrinServer::TrimExit::kOk) {
        RemoveTemporaryOf(child, arguments[5]);
        // Killed or stopped after naming the copy and before exiting.
        if (IsServersCopy(made.ends[0], arguments[5])) {
            return LobrinServer::TrimExit::kOk;
        }
    }
    if (refusedTrack && (exit == LobrinServer::TrimExit::kCodecRefused ||
                         exit == LobrinServer::TrimExit::kBadSource ||
                         exit == LobrinServer::TrimExit::kOutOfRange)) {
        std::string name(LobrinServer::kMostRefusal, '\0');
        const ssize_t read = ::read(refusal.ends[0], name.data(), name.size());
        name.resize(size_t(std::max<ssize_t>(read, 0)));
        // The name goes into the host's messages: anything but plain text (a control byte, an
        // escape sequence) is none of the server's names, and names nothing.
        const bool isText =
            std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
        *refusedTrack = isText ? std::move(name) : std::string();
    }
    return exit ? int32_t(*exit) : kFailed;
}

} // namespace LobrinClient
