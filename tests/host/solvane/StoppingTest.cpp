// solvane around its process: a closed standard output, an engine's log in someone else's place,
// and signals at any moment of the commands that write files. Nothing of another is overwritten,
// nothing is left behind, no process outlives the host, and a failure is never told as success.
#include "platform/client/Trim.h"
#include "tests/support/Environment.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/CameraLook.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

using namespace Testing;
using testing::HasSubstr;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kMostTimeToStop = std::chrono::seconds(2);

std::vector<std::string> Solvane(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), BinFolder() / "solvane");
    return arguments;
}

size_t CountEntries(const fs::path& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), {}));
}

/// A program that ran, perhaps until a signal.
struct Ended
{
    bool finishedFirst = false; ///< it ended before the signal was sent
    int status = 0;             ///< as waitpid gives it
    Clock::duration afterSignal{};
    std::string err;
};

/// The processes whose parent is `parent`, as the system lists them.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("PPid:") && std::stoi(line.substr(5)) == parent) {
                children.push_back(std::stoi(entry.path().filename()));
            }
        }
    }
    return children;
}

/// Orphaned descendants come to this process, so that a test can tell that none lives on.
class Descendants
{
public:
    Descendants() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Descendants() { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    /// True when every process that the program left behind ended within the time to stop.
    static bool AllEnd()
    {
        const auto deadline = Clock::now() + kMostTimeToStop;
        for (;;) {
            const pid_t ended = waitpid(-1, nullptr, WNOHANG);
            if (ended < 0 && errno == ECHILD) {
                return true;
            }
            if (ended == 0 && Clock::now() > deadline) {
                KillChildren();
                return false;
            }
            if (ended == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

private:
    /// Those that lived on are ended here, by their numbers, so that other tests do not meet them.
    static void KillChildren()
    {
        for (const pid_t child : ChildrenOf(getpid())) {
            kill(child, SIGKILL);
        }
        while (waitpid(-1, nullptr, 0) > 0) {}
    }
};

/// Whether the process has a handler for `signal`, as the system tells.
bool CatchesSignal(pid_t process, int signal)
{
    std::ifstream status(fmt::format("/proc/{}/status", process));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

/// Runs the program with the stop signals at their defaults, whatever the test's caller set, and
/// sends `signal` `delay` after it is ready for signals (a program that handles none is ready at
/// once).
Ended RunUntilSignal(const std::vector<std::string>& arguments, int signal, Clock::duration delay,
                     const fs::path& errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&defaults, stop);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }

    Ended ended;
    const auto started = Clock::now();
    while (signal != SIGKILL && !CatchesSignal(child, signal) &&
           Clock::now() - started < kMostTimeToStop &&
           waitpid(child, &ended.status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(delay);
    ended.finishedFirst = waitpid(child, &ended.status, WNOHANG) == child;
    if (!ended.finishedFirst) {
        kill(child, signal);
        const auto sent = Clock::now();
        waitpid(child, &ended.status, 0);
        ended.afterSignal = Clock::now() - sent;
        // A program that was ending as the signal came had done its work.
        ended.finishedFirst = WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0;
    }
    ended.err = ReadFile(errors);
    return ended;
}

/// Starts the movie server's trim of `arguments` with its host already gone: the pipe that it
/// watches for its host is hung up before it begins.
pid_t StartTrimWithoutItsHost(const std::vector<std::string>& arguments)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    close(ends[1]);
    // A dup2 onto its own number would leave it to close on exec.
    const int watched = fcntl(ends[0], F_DUPFD_CLOEXEC, LobrinServer::kHostDescriptor + 1);
    close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, watched, LobrinServer::kHostDescriptor);
    std::vector<std::string> command = {BinFolder() / "lobrin-server", "trim"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(watched);
    if (spawned != 0) {
        throw std::runtime_error("cannot start the movie server");
    }
    return child;
}

class Stopping : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sMovies = std::make_unique<ScratchFolder>();
        // Long enough that each command takes a while, and with sound and pictures of its own.
        MakeMovie(*sMovies / "pictures.mov", {.width = 1280, .height = 720, .frames = 150},
                  SoundInput(2, 48000, 6) + " -c:v prores_ks -profile:v 1 -c:a pcm_s16le");
        MakeSoundMovie(*sMovies / "sound.mov", 2, 48000, 300, "-c:a pcm_s16le");

        TestMovie camera;
        const auto tinyPictures = [] {
            return VideoTrack("2vuy", 48, 24, {Noise(48 * 24 * 2, 3)});
        };
        camera.tracks.push_back(tinyPictures());
        camera.keyedValues = CameraLookValues(CameraLutBlock({.size = 17}));
        WriteMovie(*sMovies / "camera.mov", camera);

        TestMovie captioned{.tracks = {tinyPictures(), CaptionTrack({Atom("cdat", "\x94\x20"),
                                                                     Atom("cdat", "\xC1\xC2")})}};
        WriteMovie(*sMovies / "captions.mov", captioned);

        std::string cube = "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i) {
            cube += fmt::format("{} {} {}\n", 0.9 * (i & 1), 0.2 + 0.7 * (i >> 1 & 1),
                                0.1 + 0.8 * (i >> 2));
        }
        WriteFile(*sMovies / "look.cube", cube);
    }
    static void TearDownTestSuite() { sMovies.reset(); }

    static fs::path Movie(const char* name) { return *sMovies / name; }

    /// How long a whole run of `program` takes, into an empty output folder; it must succeed.
    void TimeWholeRun(const std::vector<std::string>& program, Clock::duration& length) const
    {
        fs::remove_all(mOut);
        fs::create_directory(mOut);
        const auto start = Clock::now();
        const ToolResult whole = RunTool(program);
        length = Clock::now() - start;
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
    }

    /// A run of `program` into an empty output folder, sent `signal` `moment` after it is ready for
    /// signals; no process that it started lives on.
    Ended RunStopped(const std::vector<std::string>& program, int signal,
                     Clock::duration moment) const
    {
        fs::remove_all(mOut);
        fs::create_directory(mOut);
        const Ended ended = RunUntilSignal(program, signal, moment, mFolder / "err");
        EXPECT_TRUE(Descendants::AllEnd());
        return ended;
    }

    std::string ReadLogs() const
    {
        std::string text;
        for (const fs::path& log : {mLog, fs::path(mLog.native() + ".old")}) {
            if (fs::is_regular_file(fs::symlink_status(log))) {
                text += ReadFile(log);
            }
        }
        return text;
    }

    static inline std::unique_ptr<ScratchFolder> sMovies;
    ScratchFolder mFolder;
    const ScopedVariable mConfig{"XDG_CONFIG_HOME", (mFolder / "config").native()};
    const fs::path mLog = mFolder / "config/Tovaline/Kestrine/1.0/logs/Kestrine.log";
    const fs::path mOut = mFolder / "out";
};

// The log took the first free descriptor, 1, and what the command printed went into it.
TEST_F(Stopping, WithStandardOutputClosedWhatPrintsFailsAndWhatWritesFilesWorks)
{
    const std::vector<std::string> printing[] = {
        {"--help"},
        {"frames", "--help"},
        {"formats"},
        {"info", Movie("pictures.mov")},
        {"report", Movie("pictures.mov")},
        {"rates", Movie("pictures.mov")},
        {"files", Movie("pictures.mov")},
        {"captions", Movie("captions.mov")},
        {"look", Movie("camera.mov"), "-o", "-"},
        {"frames", Movie("camera.mov"), "-o", "-"},
        {"audio", Movie("pictures.mov"), "--count", "100", "-o", "-"},
        {"grade", Movie("camera.mov"), "-o", "-"},
    };
    std::string graded;
    for (const auto& arguments : printing) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ToolResult open = RunTool(Solvane(arguments));
        ASSERT_EQ(open.exitCode, 0) << open.err;
        ASSERT_FALSE(open.out.empty());
        if (arguments[0] == "grade") {
            graded = open.out;
        }

        std::vector<std::string> closed = {"sh", "-c", "exec \"$@\" >&-", "sh"};
        for (const std::string& argument : Solvane(arguments)) {
            closed.push_back(argument);
        }
        const ToolResult result = RunTool(closed);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "solvane: standard output: cannot write: Bad file descriptor\n");
        EXPECT_THAT(ReadLogs(), testing::Not(HasSubstr(open.out.substr(0, 32))));
    }

    fs::create_directory(mOut);
    const ToolResult written =
        RunTool({"sh", "-c", "exec \"$@\" >&-", "sh", BinFolder() / "solvane", "grade",
                 Movie("camera.mov"), "-o", mOut / "graded.raw"});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(ReadFile(mOut / "graded.raw") == graded);
    EXPECT_THAT(ReadLogs(), HasSubstr("LogFile initialized"));
}

// Each run of the engine starts its log anew; what stood at its path stays as it was.
TEST_F(Stopping, TheLogNeverWritesThroughALinkWaitsForAPipeOrEmptiesAFile)
{
    const fs::path target = mFolder / "precious.txt";
    const std::function<void()> inTheWay[] = {
        [&] { fs::create_symlink(target, mLog); },
        [&] { ASSERT_EQ(mkfifo(mLog.c_str(), 0600), 0); },
        [&] {
            WriteFile(mLog, "an earlier run's log");
            fs::permissions(mLog, fs::perms::owner_read);
        },
    };
    const std::vector<std::string> commands[] = {
        {"info", Movie("camera.mov")},
        {"look", Movie("camera.mov"), "-o", "-"},
        {"grade", Movie("camera.mov"), "-o", "-"},
    };
    fs::create_directories(mLog.parent_path());
    for (size_t way = 0; way < std::size(inTheWay); ++way) {
        for (const auto& arguments : commands) {
            SCOPED_TRACE(fmt::format("{} {}", way, testing::PrintToString(arguments)));
            WriteFile(target, "keep these bytes");
            fs::remove(mLog);
            fs::remove(mLog.native() + ".old");
            inTheWay[way]();
            const auto type = fs::symlink_status(mLog).type();

            std::vector<std::string> bounded = {"timeout", "20"};
            for (const std::string& argument : Solvane(arguments)) {
                bounded.push_back(argument);
            }
            const ToolResult result = RunTool(bounded);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_FALSE(result.out.empty());
            EXPECT_EQ(ReadFile(target), "keep these bytes");
            if (way < 2) {
                EXPECT_EQ(fs::symlink_status(mLog).type(), type);
            } else {
                EXPECT_EQ(ReadFile(mLog.native() + ".old"), "an earlier run's log");
                EXPECT_THAT(ReadFile(mLog), HasSubstr("LogFile initialized"));
            }
        }
    }
}

// Each command is signalled early and late in its work, by each signal.
TEST_F(Stopping, AStopSignalEndsEveryCommandAtOnceAndLeavesNothingBehind)
{
    const Descendants descendants;
    const std::vector<std::string> commands[] = {
        {"frames", Movie("pictures.mov"), "-o", mOut / "frames.raw"},
        {"audio", Movie("sound.mov"), "-o", mOut / "sound.wav"},
        {"grade", Movie("pictures.mov"), "--look", Movie("look.cube"), "--pick", "0-39", "-o",
         mOut / "graded.raw"},
        {"copy", Movie("pictures.mov"), mOut / "copy.mov"},
        {"trim", Movie("pictures.mov"), "--start", "10", "--count", "100", "-o", mOut / "trim.mov"},
    };
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    // Time that passes before the program handles signals, which the moments do not count.
    const auto loaded = Clock::now();
    ASSERT_EQ(RunTool(Solvane({"--help"})).exitCode, 0);
    const auto loading = Clock::now() - loaded;
    int stoppedInAll = 0;
    for (const auto& arguments : commands) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Clock::duration length{};
        ASSERT_NO_FATAL_FAILURE(TimeWholeRun(Solvane(arguments), length));
        ASSERT_EQ(CountEntries(mOut), 1u);
        const uintmax_t size = fs::file_size(fs::directory_iterator(mOut)->path());

        int stopped = 0;
        for (const double share : {0.15, 0.6}) {
            for (const auto& [signal, name] : signals) {
                SCOPED_TRACE(fmt::format("{} after {:.0f}% of the run", name, 100 * share));
                const auto moment =
                    std::chrono::duration_cast<Clock::duration>((length - loading) * share);
                const Ended ended = RunStopped(Solvane(arguments), signal, moment);
                if (ended.finishedFirst) {
                    EXPECT_EQ(ended.status, 0);
                    EXPECT_EQ(fs::file_size(fs::directory_iterator(mOut)->path()), size);
                    continue;
                }
                ++stopped;
                ++stoppedInAll;
                EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal);
                EXPECT_EQ(ended.err, fmt::format("solvane: stopped by {}\n", name));
                EXPECT_LE(ended.afterSignal, kMostTimeToStop);
                // Whole or not at all, and no temporary file.
                for (const auto& entry : fs::directory_iterator(mOut)) {
                    EXPECT_EQ(fs::file_size(entry.path()), size) << entry.path();
                }
            }
        }
        EXPECT_GE(stopped, 1);
    }
    // However loaded the machine, most runs are stopped on the way.
    EXPECT_GE(stoppedInAll, 15);
}

// However the host ends while the movie server writes a trim, the server ends with it.
TEST_F(Stopping, KillingTheHostDuringATrimLeavesNoServerAndNoPartOfACopy)
{
    const Descendants descendants;
    const fs::path trim = mOut / "trim.mov";
    const std::vector<std::string> arguments =
        Solvane({"trim", Movie("pictures.mov"), "--start", "20", "--count", "120", "-o", trim});
    Clock::duration length{};
    ASSERT_NO_FATAL_FAILURE(TimeWholeRun(arguments, length));
    // The pictures as ffmpeg decodes them: one line each, after the header.
    const std::string frames = Ffmpeg({"-i", trim}, "-map 0:v -f framemd5", {"-"});
    const std::string lastLine = frames.substr(frames.rfind('\n', frames.size() - 2) + 1);
    ASSERT_THAT(lastLine, testing::StartsWith("0,        119,"));

    int absent = 0;
    for (const int signal : {SIGTERM, SIGKILL}) {
        for (const int moment : {0, 1, 2, 3, 4, 6, 8, 10}) {
            SCOPED_TRACE(fmt::format("signal {} at {}/8 of the trim", signal, moment));
            const Ended ended = RunStopped(arguments, signal, length * moment / 8);
            EXPECT_LE(ended.afterSignal, kMostTimeToStop);
            // A server that lived on would name the copy later.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fs::exists(trim)) {
                EXPECT_EQ(Ffmpeg({"-i", trim}, "-map 0:v -f framemd5", {"-"}), frames);
            } else {
                ++absent;
            }
            EXPECT_LE(CountEntries(mOut), 1u);
        }
    }
    EXPECT_GE(absent, 4);
}

// Where the file system has no files without a name, an output or a trim has a temporary one for a
// while: neither a stopped host nor a killed one, with the server's trim, leaves one behind.
TEST_F(Stopping, TemporaryNamesGoWithTheHostWhereFilesCannotBeUnnamed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime must be loaded before any other library";
#endif
    const Descendants descendants;
    const ScopedVariable preload{"LD_PRELOAD", (BinFolder() / "no_unnamed_files.so").native()};
    const fs::path trim = mOut / "trim.mov";
    const std::pair<std::vector<std::string>, std::vector<int>> runs[] = {
        {{"frames", Movie("pictures.mov"), "-o", mOut / "frames.raw"}, {SIGTERM, SIGHUP}},
        {{"trim", Movie("pictures.mov"), "--start", "20", "--count", "120", "-o", trim},
         {SIGTERM, SIGKILL}},
    };
    for (const auto& [arguments, stopSignals] : runs) {
        SCOPED_TRACE(arguments[0]);
        Clock::duration length{};
        ASSERT_NO_FATAL_FAILURE(TimeWholeRun(Solvane(arguments), length));
        const fs::path output = arguments.back();
        const uintmax_t size = fs::file_size(output);

        int stopped = 0;
        for (const int signal : stopSignals) {
            for (const int moment : {1, 3, 5}) {
                SCOPED_TRACE(fmt::format("signal {} at {}/8 of the run", signal, moment));
                const Ended ended = RunStopped(Solvane(arguments), signal, length * moment / 8);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                stopped += !ended.finishedFirst;
                for (const auto& entry : fs::directory_iterator(mOut)) {
                    EXPECT_EQ(entry.path(), output);
                    EXPECT_EQ(fs::file_size(entry.path()), size);
                }
            }
        }
        EXPECT_GE(stopped, 2);
    }

    // A trim server killed on the way cannot remove its temporary name: its host does.
    const std::vector<std::string> trimming =
        Solvane({"trim", Movie("pictures.mov"), "--start", "20", "--count", "120", "-o", trim});
    Clock::duration length{};
    ASSERT_NO_FATAL_FAILURE(TimeWholeRun(trimming, length));
    int killed = 0;
    for (const int moment : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(fmt::format("the server killed at {}/8 of the trim", moment));
        fs::remove_all(mOut);
        fs::create_directory(mOut);
        ToolResult result;
        std::thread host([&] { result = RunTool(trimming); });
        std::this_thread::sleep_for(length * moment / 8);
        for (const pid_t solvane : ChildrenOf(getpid())) {
            for (const pid_t server : ChildrenOf(solvane)) {
                killed += kill(server, SIGKILL) == 0;
            }
        }
        host.join();
        for (const auto& entry : fs::directory_iterator(mOut)) {
            EXPECT_EQ(entry.path(), trim);
            EXPECT_EQ(result.exitCode, 0) << result.err;
        }
    }
    EXPECT_GE(killed, 2);

    // A server whose host is gone as it begins makes its temporary name while it handles the
    // hang-up: the closest race there is between the two, so it is run many times, ten at once.
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<std::pair<pid_t, fs::path>> servers;
        for (int run = 0; run < 10; ++run) {
            const fs::path folder = mFolder / "alone" / std::to_string(run);
            fs::remove_all(folder);
            fs::create_directories(folder);
            servers.emplace_back(
                StartTrimWithoutItsHost({"20", "120", Movie("pictures.mov"), folder / "trim.mov"}),
                folder);
        }
        for (const auto& [server, folder] : servers) {
            SCOPED_TRACE(fmt::format("a server without its host, into {}", folder.native()));
            int status = 0;
            ASSERT_EQ(waitpid(server, &status, 0), server);
            EXPECT_TRUE(WIFEXITED(status) &&
                        WEXITSTATUS(status) == LobrinServer::TrimExit::kWriteFailed);
            EXPECT_EQ(CountEntries(folder), 0u);
        }
    }
}

} // namespace
