#include "engine/foundation/process/RunCommandLine.h"

#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <optional>

namespace {

/// Collects the children that nobody waits for, which would otherwise remain as zombies. Its thread
/// runs only while there are some.
class ChildReaper : public CUlThread
{
public:
    ChildReaper() : CUlThread("Reaper") {}

    ~ChildReaper() override
    {
        RequestStop();
        Wait();
    }

    void Add(pid_t child)
    {
        {
            const CUlMutexGuard guard(mMutex);
            mChildren.push_back(child);
        }
        Trigger();
    }

private:
    void Run() override
    {
        constexpr std::chrono::milliseconds kPause{50};
        while (!CollectEnded() && !IsStopRequested())
            std::this_thread::sleep_for(kPause);
    }

    /// True when no child is left.
    bool CollectEnded()
    {
        const CUlMutexGuard guard(mMutex);
        std::erase_if(mChildren, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
        return mChildren.empty();
    }

    CUlMutex mMutex;
    std::vector<pid_t> mChildren;
};

/// A program gets its arguments already split here, so the work of its runtime falls to us.
void SplitArguments(std::string_view text, std::vector<std::string>& arguments)
{
    bool inArgument = false, quoted = false;
    size_t backslashes = 0;
    for (const char c : text) {
        const size_t backslashesBefore =
            std::exchange(backslashes, c == '\\' ? backslashes + 1 : 0);
        if (!quoted && (c == ' ' || c == '\t')) {
            inArgument = false;
            continue;
        }
        if (!std::exchange(inArgument, true))
            arguments.emplace_back();

        // Before a quote, two backslashes stand for one, and an odd one makes the quote plain text.
        std::string& argument = arguments.back();
        if (c == '"')
            argument.erase(argument.size() - (backslashesBefore + 1) / 2);
        if (c == '"' && backslashesBefore % 2 == 0)
            quoted = !quoted;
        else
            argument += c;
    }
}

std::string GetNativeProgram(CUlString program)
{
    program.Trim("\"");
    // A relative path starts from our folder, not from the one that the child changes to.
    const bool hasFolder = program.FindOneOf("\\/") != CUlString::kNotFound;
    return ToNativePath(hasFolder ? MakeAbsolutePath(program, GetWorkingFolder()) : program);
}

struct SPipeEnds
{
    FileDescriptor read;
    FileDescriptor write;
};

std::optional<SPipeEnds> MakePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    return SPipeEnds{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

/// The child gets neither the host's other files nor its blocked or ignored signals.
class Launcher
{
public:
    Launcher()
    {
        posix_spawn_file_actions_init(&mActions);
        posix_spawnattr_init(&mAttributes);

        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&mAttributes, &none);
        posix_spawnattr_setsigdefault(&mAttributes, &all);
        posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~Launcher()
    {
        posix_spawnattr_destroy(&mAttributes);
        posix_spawn_file_actions_destroy(&mActions);
    }

    void Redirect(const FileDescriptor& input, const FileDescriptor& output)
    {
        posix_spawn_file_actions_adddup2(&mActions, input.Get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&mActions, output.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&mActions, output.Get(), STDERR_FILENO);
    }

    std::optional<pid_t> Launch(std::vector<std::string> arguments, const CUlString& workingFolder)
    {
        if (!workingFolder.IsEmpty())
            posix_spawn_file_actions_addchdir_np(&mActions, ToNativePath(workingFolder).c_str());
        posix_spawn_file_actions_addclosefrom_np(&mActions, STDERR_FILENO + 1);

        std::vector<char*> texts;
        for (std::string& argument : arguments)
            texts.push_back(argument.data());
        texts.push_back(nullptr);

        pid_t child;
        errno = posix_spawnp(&child, texts[0], &mActions, &mAttributes, texts.data(), environ);
        return errno == 0 ? std::optional(child) : std::nullopt;
    }

private:
    posix_spawn_file_actions_t mActions;
    posix_spawnattr_t mAttributes;
};

} // namespace

bool RunCommandLine(const CUlString& program, const CUlString& arguments,
                    const CUlString& workingFolder, bool /*minimized*/,
                    std::unique_ptr<CUlPipe>* pipe, bool wait)
{
    Launcher launcher;
    std::optional<SPipeEnds> input, output;
    if (pipe) {
        if (!(input = MakePipe()) || !(output = MakePipe()))
            return false;
        launcher.Redirect(input->read, output->write);
        *pipe = std::make_unique<CUlPipe>(std::move(output->read), std::move(input->write), true);
    }

    std::vector<std::string> commandLine = {GetNativeProgram(program)};
    SplitArguments(arguments, commandLine);
    const std::optional<pid_t> child = launcher.Launch(std::move(commandLine), workingFolder);
    if (!child)
        return false;

    if (wait && !pipe) {
        while (waitpid(*child, nullptr, 0) < 0 && errno == EINTR)
            continue;
        return true;
    }
    static ChildReaper reaper;
    reaper.Add(*child);
    return true;
}
