/*
 * Runs the file classes against real files in a scratch folder and judges them by status, content
 * and the number of folder entries. The entry count reveals temporary files that a failed or
 * killed operation left behind. Tests that need a process to die, or that act on the process-wide
 * list of pending names, do so in a forked child while the parent inspects the folder. The last
 * test hands a read to another thread and waits for it at a gate.
 */
#include "platform/core/Gate.h"
#include "platform/core/Text.h"
#include "platform/foundation/AsyncFileReader.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/PendingFile.h"
#include "tests/support/Scratch.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <tuple>

using namespace KVL;
using Testing::ReadFile;
using Testing::WriteFile;
namespace fs = std::filesystem;

namespace {

class Files : public testing::Test
{
protected:
    // Goes through UTF8to16, which keeps bytes that are not UTF-8, so a name such as "caf\xE9"
    // reaches the same file as the narrow path does.
    std::u16string Wide(std::string_view name) const
    {
        return vodurav::utility::UTF8to16((mFolder / name).native());
    }

    // Counts every entry directly in the folder, symbolic links and stray temporary files
    // included.
    ptrdiff_t CountFiles() const
    {
        return std::distance(fs::directory_iterator(mFolder.Path()), {});
    }

    Testing::ScratchFolder mFolder;
};

using FileThreads = Files;

} // namespace

TEST_F(Files, WritesSeeksAndReadsUpToTheEnd)
{
    File file;
    ASSERT_EQ(file.Create(Wide("caf\xE9"), File::Access::ReadWrite, File::Disposition::CreateNew),
              kOk);
    ASSERT_EQ(file.Write("0123456789", 10), kOk);
    // Four before the end of ten bytes is position 6. The read asks for 8 bytes, gets the 4 that
    // remain and still succeeds, which leaves the position at 10.
    ASSERT_EQ(file.SetFilePointer(-4, File::Origin::End), kOk);

    char bytes[8] = {};
    size_t count = 0;
    uint64_t position = 0;
    EXPECT_EQ(file.Read(bytes, sizeof bytes, count), kOk);
    EXPECT_EQ(std::string(bytes, count), "6789");
    EXPECT_EQ(file.GetFilePointer(position), kOk);
    EXPECT_EQ(position, 10u);
    // The offset plus 8 bytes passes the largest uint64_t. The request must fail and not wrap
    // round to the start of the file.
    EXPECT_TRUE(Failed(file.ReadAt(UINT64_MAX - 2, bytes, sizeof bytes, count)));

    EXPECT_EQ(file.Create(Wide("caf\xE9"), File::Access::Write, File::Disposition::CreateNew),
              kFileExists);
    EXPECT_EQ(ReadFile(mFolder / "caf\xE9"), "0123456789");
}

TEST_F(Files, OnlyRegularFilesOpen)
{
    ASSERT_EQ(mkfifo((mFolder / "pipe").c_str(), 0600), 0);
    // A plain blocking open of a pipe for reading waits until a writer comes, so an Open without a
    // guard against this would hang the test.
    EXPECT_TRUE(Failed(File().Open(Wide("pipe"))));
    EXPECT_TRUE(Failed(File().Open(Wide(""))));
    EXPECT_EQ(File().Open(Wide("absent")), kFileNotFound);
}

TEST_F(Files, CopyAndMoveLoseNothing)
{
    // Pads "end" on the left with x to 2,097,152 characters. The distinct tail exposes a copy that
    // lost its last part.
    const std::string content = fmt::format("{:x>{}}", "end", 2 << 20);
    WriteFile(mFolder / "a", content);
    WriteFile(mFolder / "b", "old");
    fs::create_symlink("a", mFolder / "link");

    for (const auto operation : {File::Copy, File::Move}) {
        EXPECT_EQ(operation(Wide("a"), Wide("b"), File::IfExists::Fail), kFileExists);
        // The link leads to "a" itself, so source and destination are one file. Replacing it could
        // destroy the sole copy of the content.
        EXPECT_TRUE(Failed(operation(Wide("link"), Wide("a"), File::IfExists::Replace)));
        EXPECT_TRUE(Failed(operation(Wide("absent"), Wide("b"), File::IfExists::Replace)));
        EXPECT_TRUE(Failed(operation(Wide("a"), Wide("absent/c"), File::IfExists::Replace)));
    }
    EXPECT_EQ(ReadFile(mFolder / "b"), "old");

    EXPECT_EQ(File::Copy(Wide("a"), Wide("b")), kOk);
    EXPECT_EQ(File::Move(Wide("b"), Wide("c"), File::IfExists::Fail), kOk);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two megabytes of text.
    EXPECT_TRUE(ReadFile(mFolder / "a") == content);
    EXPECT_TRUE(ReadFile(mFolder / "c") == content);
    // What remains is "a", "link" and "c". The move took "b" away, and neither operation left a
    // temporary file.
    EXPECT_EQ(CountFiles(), 3);
}

TEST_F(Files, ACopyThatRunsOutOfRoomLeavesTheDestinationAsItWas)
{
    WriteFile(mFolder / "a", std::string(5000, 'x'));
    WriteFile(mFolder / "b", "old");

    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Lowers the soft limit and keeps the hard one, since an ordinary process could not raise the
    // hard limit again.
    const rlimit tight{1000, before.rlim_max};
    // With the signal ignored, a write past the limit fails with an error. Its default action
    // would kill the test process.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const Status status = File::Copy(Wide("a"), Wide("b"));
    // The limit holds for the whole process, so it is lifted before anything else writes to a
    // file.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(status, kDiskFull);
    EXPECT_EQ(ReadFile(mFolder / "b"), "old");
    EXPECT_EQ(CountFiles(), 2);
}

TEST_F(Files, ACopyThatDiesOnTheWayLeavesNothingBehind)
{
    WriteFile(mFolder / "a", std::string(5000, 'x'));
    // A process that writes past its limit is killed, as a crash would end it.
    const pid_t copier = fork();
    if (copier == 0) {
        const rlimit tight{1000, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &tight);
        // An ignored signal stays ignored across fork, so the default action is set explicitly.
        std::signal(SIGXFSZ, SIG_DFL);
        File::Copy(Wide("a"), Wide("b"));
        // Reached if the copy was not killed, and then the parent's check of the status fails.
        // _exit skips destructors, so the child does not tear down the folder that the parent
        // still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(copier, &status, 0), copier);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // A killed process runs no clean-up, so the unfinished copy must have had no entry in the
    // folder at the moment of death.
    EXPECT_EQ(CountFiles(), 1);
}

// A new file is seen whole under its name, or not at all: before Publish, after a Publish that may
// not replace, and after an abandoned one, the folder holds what it held.
TEST_F(Files, APendingFileAppearsOnlyWhenPublished)
{
    WriteFile(mFolder / "taken", "earlier");
    for (const auto& [name, ifExists, published] :
         {std::tuple{"new", File::IfExists::Fail, true},
          {"taken", File::IfExists::Fail, false},
          {"taken", File::IfExists::Replace, true},
          {"abandoned", File::IfExists::Replace, false}}) {
        SCOPED_TRACE(name);
        {
            PendingFile file;
            ASSERT_EQ(file.Create(Wide(name)), kOk);
            ASSERT_EQ(file.Content().Write("written", 7), kOk);
            // "taken" makes one entry and "new" joins it after the first row. The file being
            // written must not show up in the count.
            EXPECT_EQ(CountFiles(), 1 + fs::exists(mFolder / "new"));
            if (std::string_view(name) != "abandoned") {
                EXPECT_EQ(file.Publish(ifExists) == kOk, published);
            }
        }
        if (published) {
            EXPECT_EQ(ReadFile(mFolder / name), "written");
        }
    }
    EXPECT_EQ(ReadFile(mFolder / "taken"), "written");
    EXPECT_FALSE(fs::exists(mFolder / "abandoned"));
    EXPECT_EQ(CountFiles(), 2);
}

// What a signal handler does before the process ends: the file of a pending name goes, and one
// whose name is no longer pending stays.
TEST_F(Files, PendingNamesAreRemovedForAProcessThatStops)
{
    const pid_t stopping = fork();
    if (stopping == 0) {
        WriteFile(mFolder / "kept", "");
        {
            // Leaving the scope ends the pending state and keeps the file, as after a successful
            // finish.
            const PendingName done(Wide("kept"));
        }
        WriteFile(mFolder / "pending", "");
        const PendingName pending(Wide("pending"));
        // Runs while the object for "pending" is still alive, and _exit then skips its destructor,
        // so this call alone accounts for the removal.
        RemovePendingNames();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(stopping, &status, 0), stopping);
    EXPECT_TRUE(fs::exists(mFolder / "kept"));
    EXPECT_FALSE(fs::exists(mFolder / "pending"));
}

TEST(PathUtils, TakesPathsApartByTheirText)
{
    EXPECT_EQ(PathUtils::GetExtensionPart(u"/a.b/CLIP.x.MP4"), u".MP4");
    EXPECT_EQ(PathUtils::GetExtensionPart(u"/a.b/clip"), u"");
    // ".." stays, because removing it together with "b" would lead elsewhere if "b" were a
    // symbolic link. The backslash is an ordinary character of a name.
    EXPECT_EQ(PathUtils::ToNormalizedPath(u"/a//./b/../c\\d"), u"/a/b/../c\\d");
    EXPECT_EQ(PathUtils::ToNormalizedPath(u""), u"");
    EXPECT_EQ(PathUtils::AddTrailingSlash(PathUtils::AddTrailingSlash(u"/a")), u"/a/");
}

TEST_F(FileThreads, AQueuedReadCompletesEvenWhenItsReaderIsGone)
{
    WriteFile(mFolder / "a", "0123456789");
    // The buffer and the gate are declared outside the reader's scope because the read may finish
    // after the reader is destroyed.
    char bytes[8] = {};
    vodurav::threads::Gate done(false);
    const auto completion = [&](Status status, size_t count) {
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(std::string(bytes, count), "56789");
        done.Open();
    };
    {
        AsyncFileReader reader;
        EXPECT_TRUE(Failed(reader.QueueReadRequest(5, sizeof bytes, bytes, completion)));
        ASSERT_EQ(reader.Open(Wide("a")), kOk);
        ASSERT_EQ(reader.QueueReadRequest(5, sizeof bytes, bytes, completion), kOk);
    }
    // Without this wait the test could return while the read still writes into bytes and calls the
    // completion.
    done.PassThrough();
}
