/*
 * Calls the host's service tables as a client would and checks their results at the edges:
 * versions, resized memory, buffers one unit too short, changed media files and reads past the end
 * of a file. Each test gets its functions from the host parameters or straight from a suite's
 * table. Those that need files make them in a scratch folder. The last one also depends on a
 * completion callback, and waits for it before its local buffer goes away.
 */
#include "host/suites/HostServices.h"
#include "platform/core/Gate.h"
#include "platform/core/Text.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

using namespace Solvane;
using vodurav::utility::UTF8to16;

TEST(HostServices, OffersEverySuiteInItsVersionOnly)
{
    const std::pair<const char*, int32_t> suites[] = {{"Solvane SvPix Suite", 1},
                                                      {"Solvane SvPix 2 Suite", 3},
                                                      {"Solvane SvPix Creator 2 Suite", 3},
                                                      {"Solvane SvPix Cache Suite", 6},
                                                      {"Solvane Legacy Suite", 1},
                                                      {"Solvane Media Accelerator Suite", 4},
                                                      {"Solvane Threaded Work Suite", 2},
                                                      {"Solvane Error Suite", 2},
                                                      {"Solvane Time Suite", 1},
                                                      {"Solvane Memory Manager Suite", 4},
                                                      {"Importer File Manager Suite", 4},
                                                      {"Halvane Async File Reader Suite", 1},
                                                      {"Halvane StringSuite", 1},
                                                      {"Halvane Importer Usage Reporting Suite", 1},
                                                      {"Halvane Sequence Info Suite", 4}};
    const BasicSuite& basic = *GetHostParams()->GetBasicSuite();
    for (const auto& [name, version] : suites) {
        // Reset for each suite, so that a pointer left from the one before cannot pass for this
        // one's.
        const void* suite = nullptr;
        EXPECT_TRUE(basic.AcquireSuite(name, version, &suite) == kSuiteOk && suite) << name;
        EXPECT_LT(basic.AcquireSuite(name, version + 1, &suite), 0) << name;
    }
}

TEST(HostServices, AResizedHandleKeepsItsBytesAndGrowsWithZeros)
{
    const MemoryFunctions& memory = GetHostParams()->GetMemoryFunctions();
    const MemoryHandle handle = memory.NewHandle(6);
    // Six bytes without a terminator. Cut to three and then grown, the block must read "abc"
    // followed by zeros; if the old "def" came back or the new bytes were not cleared, the string
    // comparison below would fail.
    std::memcpy(*handle, "abcdef", 6);
    EXPECT_EQ(memory.SetHandleSize(handle, 3), 0);
    EXPECT_EQ(memory.SetHandleSize(handle, 100'000), 0);
    EXPECT_EQ(memory.GetHandleSize(handle), 100'000u);
    // The handle is dereferenced again here because resizing may move the block that it points to.
    EXPECT_STREQ(*handle, "abc");
    memory.DisposeHandle(handle);
}

TEST(HostServices, AStringIsCopiedOutWholeOrNotAtAll)
{
    HostString string{};
    ASSERT_EQ(kStringSuite.FromUTF8("é😀", &string), kSuiteOk);
    uint32_t length = 0;
    // Without a buffer the call just reports the length, not counting the terminator: one unit for
    // é and a surrogate pair for the emoji make 3.
    EXPECT_EQ(kStringSuite.CopyToUTF16(&string, nullptr, &length), kSuiteOk);
    ASSERT_EQ(length, 3u);

    char16_t buffer[] = u"xxxx";
    // Three units leave no room for the terminator, so the copy is refused and the buffer stays as
    // it was. With ++length it is given four, which is enough.
    EXPECT_LT(kStringSuite.CopyToUTF16(&string, buffer, &length), 0);
    EXPECT_EQ(std::u16string(buffer), u"xxxx");
    EXPECT_EQ(kStringSuite.CopyToUTF16(&string, buffer, &++length), kSuiteOk);
    EXPECT_EQ(std::u16string(buffer), u"é😀");

    // In UTF-8 the same text is six bytes.
    length = 0;
    EXPECT_EQ(kStringSuite.CopyToUTF8(&string, nullptr, &length), kSuiteOk);
    ASSERT_EQ(length, 6u);
    char bytes[] = "xxxxxxx";
    // The same rule in bytes: 2 for é and 4 for the emoji make 6, so a capacity of 6 is refused
    // and 7 succeeds.
    EXPECT_LT(kStringSuite.CopyToUTF8(&string, bytes, &length), 0);
    EXPECT_EQ(std::string(bytes), "xxxxxxx");
    EXPECT_EQ(kStringSuite.CopyToUTF8(&string, bytes, &++length), kSuiteOk);
    EXPECT_EQ(std::string(bytes), "é😀");
    EXPECT_EQ(TakeHostString(string), "é😀");
}

TEST(HostServices, TheMediaCacheForgetsAFileWhenItsMediumChanges)
{
    const Testing::ScratchFolder folder;
    const std::u16string medium = UTF8to16((folder / "clip.mov").native());
    const MediaAcceleratorSuite& suite = kMediaAcceleratorSuite;
    char document[kGuidTextSize];
    char content[kGuidTextSize];
    char16_t path[2048];
    // The file does not exist yet, so there is nothing to identify.
    EXPECT_LT(suite.GetMediaIdentifiers(medium.c_str(), 0, document, content), 0);

    Testing::WriteFile(folder / "clip.mov", "first");
    ASSERT_EQ(suite.GetMediaIdentifiers(medium.c_str(), 0, document, content), kSuiteOk);
    ASSERT_EQ(suite.GetCacheFolder(medium.c_str(), std::size(path), path), kSuiteOk);
    // The test needs XDG_CACHE_HOME to be set in its environment.
    EXPECT_TRUE(std::u16string(path).starts_with(UTF8to16(std::getenv("XDG_CACHE_HOME"))));

    // Both files are registered under the same identifiers and key, so the second replaces the
    // first. The key looks like a relative path but must serve as plain text.
    for (const char16_t* file : {u"/old.index", u"/new.index"}) {
        ASSERT_EQ(suite.RegisterFile(document, content, file, u"../key", medium.c_str()), kSuiteOk);
    }
    ASSERT_EQ(suite.FindFileByExtension(std::size(path), path, document, content, u"../key"),
              kSuiteOk);
    EXPECT_EQ(std::u16string(path), u"/new.index");
    // "/new.index" is 10 units long and needs an eleventh for its terminator, so a capacity of 10
    // is refused.
    EXPECT_LT(suite.FindFileByKey(10, path, document, content, u"../key"), 0);
    EXPECT_LT(suite.FindFileByKey(std::size(path), path, document, content, u"other"), 0);

    // The new text is six bytes where the old was five, so the medium differs in size as well, and
    // not just in a time stamp that may be unchanged after two quick writes.
    Testing::WriteFile(folder / "clip.mov", "second");
    ASSERT_EQ(suite.GetMediaIdentifiers(medium.c_str(), 0, document, content), kSuiteOk);
    // Looked up with the identifiers fetched anew, the file registered for the old content is no
    // longer found.
    EXPECT_LT(suite.FindFileByKey(std::size(path), path, document, content, u"../key"), 0);
}

TEST(HostServicesThreads, AReadPastTheEndCompletesShortEvenAfterTheClose)
{
    const Testing::ScratchFolder folder;
    Testing::WriteFile(folder / "clip.mov", "0123456789");
    HostString path{};
    kStringSuite.FromUTF8((folder / "clip.mov").c_str(), &path);
    AsyncFileRef file = nullptr;
    ASSERT_EQ(kAsyncFileReaderSuite.Open(&path, 0, &file), kSuiteOk);
    // The path string is released before the read starts, so the open file must not depend on it.
    kStringSuite.Dispose(&path);

    using vodurav::threads::Gate;
    // The lambda captures nothing, as it is passed as a plain function pointer; the gate reaches
    // it through the last argument. It opens the gate after its checks, since the test may return
    // as soon as that happens.
    const auto completion = [](SuiteResult error, AsyncFileRef, uint64_t, uint64_t requested,
                               uint64_t read, void* buffer, void* gate) {
        EXPECT_EQ(error, kSuiteOk);
        EXPECT_EQ(requested, 8u);
        // The buffer has no terminator, so the string is built from the number of bytes read.
        EXPECT_EQ(std::string(static_cast<char*>(buffer), read), "6789");
        static_cast<Gate*>(gate)->Open();
    };
    char buffer[8];
    Gate done(false);
    // Eight bytes from offset 6 of a ten-byte file: only four are there, and the read reports
    // success with a count of 4.
    ASSERT_EQ(kAsyncFileReaderSuite.StartRead(file, 6, sizeof buffer, buffer, completion, &done),
              kSuiteOk);
    // The read may still be under way here; closing must not cancel it, or the gate would stay
    // shut and the test would hang.
    kAsyncFileReaderSuite.Close(file);
    // Waiting here keeps the buffer and the gate, both on this stack, alive until the completion
    // has used them.
    done.PassThrough();
}
