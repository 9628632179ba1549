#include "engine/foundation/log/CUlLogFile.h"
#include "engine/foundation/log/CUlProfilingManager.h"
#include "tests/support/Environment.h"
#include "tests/support/Scratch.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <sstream>

namespace fs = std::filesystem;
using testing::MatchesRegex;
using Testing::ReadFile;

namespace {

/// The log's text with LF line ends, once every line end is found to be CR LF.
std::string ReadLog(const std::filesystem::path& path)
{
    std::string text = ReadFile(path);
    const auto lineEnds = std::count(text.begin(), text.end(), '\n');
    std::erase(text, '\r');
    EXPECT_EQ(ReadFile(path).size() - text.size(), size_t(lineEnds)) << path;
    return text;
}

class LogFile : public testing::Test
{
protected:
    Testing::ScopedVariable mLocale{"LC_ALL", "C"};
    Testing::ScratchFolder mScratch;
    std::string mPath = mScratch / "engine.log";
};

TEST_F(LogFile, LinesHaveATimeASourceColumnAndOneLineEnd)
{
    Testing::WriteFile(mPath, "from an earlier run");
    {
        CUlLogFile log(mPath, 1024, false);
        log.Log("AVeryLongSourceName", "%d%%\n", 50);
        log.Log("", "bare");
    }
    EXPECT_THAT(ReadLog(mPath), MatchesRegex("\n[0-9:]{8} \\[UlLog\\] {11}LogFile initialized\n"
                                             "[0-9:]{8} \\[AVeryLongSource\\] 50%\n"
                                             "[0-9:]{8} \\[\\] {16}bare\n"
                                             "[0-9:]{8} \\[UlLog\\] {11}Closing log file\n"
                                             "\n[0-9/]{8}\n"));
    EXPECT_EQ(ReadFile(mPath + ".old"), "from an earlier run");
}

// The file before is moved aside, never emptied or written through: another name that leads to
// it keeps its bytes, and a pipe or a link at the path leaves the log closed rather than waiting.
TEST_F(LogFile, WritesOnlyARegularFileOfItsOwn)
{
    const std::string other = mScratch / "other";
    Testing::WriteFile(other, "someone else's");
    fs::create_hard_link(other, mPath);
    {
        CUlLogFile log(mPath, 1024, false);
        log.Log("Test", "new");
    }
    EXPECT_EQ(ReadFile(other), "someone else's");
    EXPECT_THAT(ReadLog(mPath), testing::HasSubstr("new"));

    const std::function<void()> makeInTheWay[] = {
        [&] { fs::create_symlink(other, mPath); },
        [&] { ASSERT_EQ(mkfifo(mPath.c_str(), 0600), 0); },
        [&] { fs::create_directory(mPath); },
    };
    for (const auto& make : makeInTheWay) {
        fs::remove_all(mPath);
        make();
        const fs::file_status before = fs::symlink_status(mPath);
        CUlLogFile log(mPath, 1024, false);
        EXPECT_FALSE(log.Open());
        log.Log("Test", "dropped");
        EXPECT_EQ(fs::symlink_status(mPath).type(), before.type());
        EXPECT_EQ(ReadFile(other), "someone else's");
    }
}

// The host and the plug-in each carry an engine: the second joins the log of the first, and the
// file of the run before stays the older generation.
TEST_F(LogFile, TwoEnginesOfAProcessWriteOneFile)
{
    Testing::WriteFile(mPath, "from an earlier run");
    {
        CUlLogFile host(mPath, 1024, false);
        host.Log("Host", "first");
        CUlLogFile plugin(mPath, 1024, false);
        plugin.Log("Plugin", "second");
        host.Log("Host", "third");
    }
    EXPECT_EQ(ReadFile(mPath + ".old"), "from an earlier run");
    EXPECT_THAT(ReadLog(mPath), testing::ContainsRegex("first\n(.*\n)*.*second\n.*third\n"));
}

// Engines of two processes that start at one moment write one file, and each keeps its first
// line: neither moves aside the file that the other has just made, nor finds none where the other
// has just moved one. The file of the round before is the older generation, whole.
TEST_F(LogFile, TwoProcessesStartingTogetherLoseNoLine)
{
    constexpr int kRounds = 60;
    const auto line = [](int round, int child) {
        return "round " + std::to_string(round) + " child " + std::to_string(child) + "\n";
    };
    // Each child waits for the end of `start` to open the log, says on `written` that it wrote,
    // and closes the log at the end of `finish`, so that both write it at once.
    const auto waitForTheEnd = [](int pipe) {
        char byte;
        while (read(pipe, &byte, 1) > 0) {}
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int start[2], written[2], finish[2];
        ASSERT_EQ(pipe(start) | pipe(written) | pipe(finish), 0);
        pid_t children[2];
        for (int child = 0; child < 2; ++child) {
            children[child] = fork();
            ASSERT_GE(children[child], 0);
            if (children[child] == 0) {
                close(start[1]);
                close(finish[1]);
                waitForTheEnd(start[0]);
                {
                    CUlLogFile log(mPath, 1024, false);
                    log.Log("Test", "%s", line(round, child).c_str());
                    const bool told = write(written[1], "w", 1) == 1;
                    waitForTheEnd(finish[0]);
                    if (!told)
                        _exit(1);
                }
                _exit(0);
            }
        }
        close(start[0]);
        close(written[1]);
        close(finish[0]);
        close(start[1]);
        char said[2];
        EXPECT_EQ(read(written[0], said, 1) + read(written[0], said + 1, 1), 2);
        close(written[0]);
        close(finish[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string log = ReadLog(mPath);
        EXPECT_THAT(log, testing::HasSubstr(line(round, 0)));
        EXPECT_THAT(log, testing::HasSubstr(line(round, 1)));
        // Of each: an empty line, the opening, the message, the closing, an empty line, the date.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * 6) << log;
        if (round > 0) {
            const std::string older = ReadLog(mPath + ".old");
            EXPECT_THAT(older, testing::HasSubstr(line(round - 1, 0)));
            EXPECT_THAT(older, testing::HasSubstr(line(round - 1, 1)));
        }
    }
}

// A process without standard output must not print into its log.
TEST_F(LogFile, TakesNoStandardDescriptor)
{
    std::fflush(stdout);
    const int standardOutput = dup(STDOUT_FILENO);
    ASSERT_GE(standardOutput, 0);
    close(STDOUT_FILENO);
    {
        CUlLogFile log(mPath, 1024, false);
        log.Log("Test", "kept");
        EXPECT_EQ(write(STDOUT_FILENO, "x", 1), -1);
    }
    dup2(standardOutput, STDOUT_FILENO);
    close(standardOutput);
    EXPECT_THAT(ReadLog(mPath), testing::HasSubstr("kept"));
}

TEST_F(LogFile, RotatesWithTheFirstWholeKilobyteOverTheLimit)
{
    CUlLogFile log(mPath, 2, false);
    ASSERT_TRUE(log.Open());
    log.WriteText(std::string(3071 - fs::file_size(mPath), 'x').c_str());
    EXPECT_FALSE(fs::exists(mPath + ".old"));

    log.WriteText("y");
    EXPECT_THAT(ReadLog(mPath + ".old"), testing::HasSubstr("xxy"));
    EXPECT_THAT(ReadLog(mPath), MatchesRegex("\n[^\n]*LogFile initialized\n"));
}

TEST_F(LogFile, KeepsTryingToOpenAndThenWritesTheHeader)
{
    CUlLogFile log((mScratch / "later/engine.log").native(), 1024, true);
    log.Log("Test", "dropped");
    fs::create_directory(mScratch / "later");
    log.Log("Test", "kept");

    EXPECT_THAT(
        ReadLog(mScratch / "later/engine.log"),
        MatchesRegex("Machine:   .+ in domain .+\nUser:      .+\nMode:      64-Bit\n"
                     "Display:   .+\nDriver:    .+\nCPU:       Name: .*\n {11}Model: .*\n"
                     " {11}Total Threads: [0-9]+\n {11}Features: .*SSE2.*\n"
                     "Base path: .*bin\\\\\nArguments: .*\n\n[^\n]*initialized\n[^\n]*kept\n"));
}

using LogFileThreads = LogFile;

TEST_F(LogFileThreads, NoLineIsLostOrTornByARotation)
{
    struct KeepingLog : CUlLogFile
    {
        explicit KeepingLog(const std::string& file) : CUlLogFile(file, 1, false), path(file) {}
        bool Rotate() override
        {
            const bool opened = CUlLogFile::Rotate();
            history += ReadLog(path + ".old");
            return opened;
        }
        std::string path, history;
    } log(mPath);

    const auto write = [&] {
        for (int i = 0; i < 300; ++i)
            log.Log("Test", "a whole line");
    };
    {
        const std::jthread a(write), b(write), c(write);
    }

    int whole = 0;
    std::istringstream lines(log.history + ReadLog(mPath));
    for (std::string line; std::getline(lines, line);)
        whole += line.size() > 8 && line.substr(8) == " [Test]            a whole line";
    EXPECT_EQ(whole, 900);
    EXPECT_FALSE(log.history.empty());
}

TEST(ProfilerThreads, RecordsArriveWholeAndInOrderWithOrWithoutTheWriter)
{
    for (const bool startWriter : {false, true}) {
        const Testing::ScratchFolder scratch;
        std::string expected;
        {
            CUlProfilingManager manager((scratch / "run").native());
            if (startWriter)
                manager.Start();
            for (int i = 0; expected.size() < 11 << 20; ++i) {
                const int items = i * 37 % 256;
                std::string interval(17 + 28 + 12 * items, char(i));
                interval[18] = char(items);
                manager.AddInterval(interval.data(), false);
                expected += interval.substr(17);
            }
        }
        EXPECT_TRUE(ReadFile(scratch / "run.intervals") == expected);
    }
}

TEST(ProfilerThreads, NumbersThreadsByNameAndLocationsInOrder)
{
    ASSERT_TRUE(ProfilingManagerExists());
    CUlProfilingManager manager;
    EXPECT_STREQ(manager.GetCurrentThreadName(), "");

    std::string seen;
    for (const char* name : {"Worker", "worker", "Worker"}) {
        std::jthread([&] {
            manager.RegisterThread(name);
            seen +=
                std::to_string(manager.GetCurrentThreadIndex()) + manager.GetCurrentThreadName();
        });
    }
    EXPECT_EQ(seen, "0Worker (1)1worker (1)2Worker (2)");
    EXPECT_EQ(manager.GetCurrentThreadIndex(), 0);

    const CUlCodeLocation* const first = manager.AddCodeLocation("a.cpp", "f", 1);
    EXPECT_EQ(manager.AddCodeLocation("a.cpp", "g", 2)->id, first->id + 1);
}

} // namespace
