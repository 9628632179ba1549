/*
 * Runs the file functions on real files in a scratch folder and checks the outcome through the
 * standard library or a fresh listing. Besides plain success, the tests cover names that could be
 * misread, links that lead out of a tree, and copies that could destroy their source. Paths appear
 * with slashes and with backslashes, since the functions take both.
 */
#include "engine/foundation/files/FileSystem.h"
#include "engine/foundation/files/CUlFileFind.h"
#include "engine/foundation/files/Paths.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Testing::ReadFile;
using Testing::WriteFile;

namespace {

/// Runs in a scratch folder, so that relative paths are tested too.
class FileSystem : public testing::Test
{
protected:
    FileSystem() { fs::current_path(mScratch.Path()); }
    // The body runs before the members are destroyed, so the scratch folder is no longer the
    // working folder when its turn comes.
    ~FileSystem() override { fs::current_path(mPreviousFolder); }

    // The listing is taken by value because walking through it uses it up.
    static CUlString List(CUlFileFind listing)
    {
        CUlString names;
        while (listing.FindNext())
            names += listing.GetName() + (listing.IsDirectory() ? "/ " : " ");
        return names;
    }

    // This is initialized before the constructor's body changes the working folder, so it holds
    // the old one.
    fs::path mPreviousFolder = fs::current_path();
    Testing::ScratchFolder mScratch;
};

TEST_F(FileSystem, ALongTreeWithBlanksAndUtf8IsMadeListedCopiedAndRemoved)
{
    // Each part stays below the usual limit of 255 bytes for a name, while the path as a whole
    // exceeds 300.
    const std::string name(150, 'n'), native = "tmp/Zo\xC3\xAB's cut/" + name + "/" + name;
    const CUlString folder = MakePath(mScratch.Path().native(), native, "", "");
    ASSERT_TRUE(CreateFolderTree(folder));
    ASSERT_TRUE(fs::is_directory(native));
    WriteFile(native + "/\xE8\x89\xB2 1,2.look", "graded");

    // This relies on MakePath ending a folder with a separator; otherwise the pattern would join
    // onto the last name.
    CUlFileFind listing(folder + "*.look");
    ASSERT_TRUE(listing.FindNext());
    EXPECT_EQ(listing.GetSize(), 6u);
    EXPECT_NEAR(listing.GetModificationTime().GetTime(), CUlDateTime::Now().GetTime(), 60);
    EXPECT_TRUE(CopyFileTo(listing.GetPath(), folder + "copy", true));
    EXPECT_EQ(ReadFile(native + "/copy"), "graded");

    EXPECT_FALSE(RemoveFolderTree("tmp", false));
    EXPECT_TRUE(RemoveFolderTree("tmp\\", true));
    EXPECT_TRUE(fs::is_empty(mScratch.Path()));
}

TEST_F(FileSystem, RemovingATreeTouchesNothingOutsideIt)
{
    WriteFile("outside/keep", "kept");
    WriteFile("tree/.hidden", "");
    // This is one file inside the tree. If its backslashes were taken for separators, the removal
    // would reach outside/keep. The listing below leaves it out, yet the removal must still take
    // it, or the tree would not be empty.
    WriteFile("tree/..\\outside\\keep", "a name with backslashes");
    fs::create_directory_symlink("../outside", "tree/link");
    fs::create_symlink("nowhere", "tree/dangling");
    EXPECT_EQ(List(CUlFileFind("tree/*", true)), "./ ../ .hidden dangling link/ ");

    for (const char* refused : {"", ".", "tree/..", "tree/link", "tree/link/", "outside/keep"})
        EXPECT_FALSE(RemoveFolderTree(refused, true)) << refused;
    // The link itself has to go, without the walk entering the folder behind it.
    EXPECT_TRUE(RemoveFolderTree("tree", true));
    EXPECT_EQ(List(CUlFileFind("*")), "./ ../ outside/ ");
    EXPECT_EQ(ReadFile("outside/keep"), "kept");
}

TEST_F(FileSystem, ListingsAreFilteredAndSortedWithoutCase)
{
    for (const char* name : {"b.TXT", "A.xml", "_c.txt", "d.look", ".e.txt", "f.xml/g", "Skip.txt"})
        WriteFile(name, "");
    mkfifo("pipe.txt", 0600);

    CUlFileFind visible("*.txt;*.xml");
    visible.ExcludeName("SKIP.TXT");
    // The underscore sorts behind the letters, as it does when names are compared in upper case;
    // in lower case it would come first.
    EXPECT_EQ(List(visible), "A.xml b.TXT f.xml/ _c.txt ");
    // The flag brings in the pipe as well as the hidden name.
    EXPECT_EQ(List(CUlFileFind("*.txt", true)), ".e.txt b.TXT pipe.txt Skip.txt _c.txt ");
    // Drive and server paths match nothing, so the last one must not end up listing /proc.
    for (const char* nowhere : {"missing/*", R"(C:\*)", R"(\\*)", R"(\\proc\*)"})
        EXPECT_EQ(List(CUlFileFind(nowhere)), "") << nowhere;
}

TEST_F(FileSystem, ExistenceIsExact)
{
    WriteFile("folder/a", "");
    EXPECT_TRUE(FileExists("folder\\a") && FileExists("folder\\a*", true) &&
                FolderExists("folder"));
    // Case counts, and a comma is part of the name rather than a separator between patterns.
    for (const char* path : {"", "folder", "folder/A", "folder/a,b"})
        EXPECT_FALSE(FileExists(path, true)) << path;
    for (const char* path : {"", "folder/a", R"(C:\new)", R"(\\server\share\new)"})
        EXPECT_FALSE(CreateFolderTree(path)) << path;
    EXPECT_FALSE(RemoveFileWithRetry("folder") || RemoveFileWithRetry("missing"));
    // The refused drive and server paths must not leave folders with such literal names behind.
    EXPECT_EQ(List(CUlFileFind("*")), "./ ../ folder/ ");
}

TEST_F(FileSystem, ProbingLeavesNoProbeBehind)
{
    // A probe file left by an earlier run must not get in the way, and it has to be gone
    // afterwards.
    WriteFile("folder/.ulvara.test", "left over");
    EXPECT_TRUE(IsFolderWritable("folder"));
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_FALSE(IsFolderWritable("missing") || CanAppendToFile("missing/a"));

    WriteFile("log", "kept");
    EXPECT_TRUE(CanAppendToFile("log"));
    EXPECT_EQ(ReadFile("log"), "kept");
}

TEST_F(FileSystem, VerifiedCopiesAreExactAtAnyChunkSize)
{
    for (const size_t size : {0, 1, 4096, 20'001}) {
        std::string content(size, 0);
        // The pattern repeats after 251 bytes, which divides neither 4096 nor 5000, so a block
        // written at the wrong place shows up.
        std::generate(content.begin(), content.end(),
                      [i = 0]() mutable { return char(++i % 251); });
        WriteFile("source", content);
        for (const uint64_t chunk : {uint64_t{5000}, UINT64_MAX}) {
            // The old target is longer than the largest source, so a copy that failed to shorten
            // it would keep a tail of x.
            WriteFile("copy", std::string(30'000, 'x'));
            EXPECT_TRUE(CopyFileVerified("source", "copy", false, chunk, true));
            EXPECT_TRUE(ReadFile("copy") == content) << size << " by " << chunk;
        }
    }
}

TEST_F(FileSystem, ACopyThatWouldLoseDataFails)
{
    WriteFile("source", "precious");
    WriteFile("other", "older");
    fs::create_hard_link("source", "alias");

    // Both names mean one file, so emptying the target first would destroy the source.
    EXPECT_FALSE(CopyFileTo("source", "alias", false));
    EXPECT_FALSE(CopyFileTo("source", "other", true));
    EXPECT_FALSE(CopyFileVerified("source", "alias", false, 4, true));
    EXPECT_FALSE(CopyFileVerified("source", "other", true, 4, true));
    EXPECT_FALSE(CopyFileVerified("source", "other", false, 0, true));
    // The missing source has to be noticed before the target is emptied.
    EXPECT_FALSE(CopyFileVerified("missing", "other", false, 4, true));
    EXPECT_EQ(ReadFile("source") + " " + ReadFile("other"), "precious older");

    // A device that takes every byte and gives back others.
    EXPECT_TRUE(CopyFileVerified("source", "/dev/zero", false, 4, false));
    EXPECT_FALSE(CopyFileVerified("source", "/dev/zero", false, 4, true));
    // Writes to this device fail for lack of space, which must show even without verification.
    EXPECT_FALSE(CopyFileVerified("source", "/dev/full", false, 4, false));
}

} // namespace
