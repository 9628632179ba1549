/*
 * Checks files, the pool that hands them out and the memory buffer that reads from them. Most
 * tests use one file whose byte at offset i is i modulo 251, so data from a wrong offset is easy
 * to tell. The buffer is tested both as the target of file reads and as a growing or fixed stretch
 * of memory. Failures are expected as return values, not as exceptions.
 */
#include "engine/foundation/files/CUlFilePool.h"
#include "engine/foundation/files/CUlHeapBuffer.h"
#include "engine/foundation/files/CUlPosixFile.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <thread>

using Kestrine::CUlHeapBuffer;
using Origin = CUlByteSink::Origin;

namespace {

std::string Content(const CUlHeapBuffer& buffer)
{
    return {buffer.GetData(), buffer.GetData() + buffer.GetSize()};
}

class Files : public testing::Test
{
protected:
    Files()
    {
        for (size_t i = 0; i < 10'000; ++i)
            mContent += char(i % 251);
        Testing::WriteFile(mPath, mContent);
    }

    Testing::ScratchFolder mScratch;
    // The initializer uses mScratch, which must therefore be declared first.
    std::string mPath = mScratch / "data";
    std::string mContent;
};

TEST_F(Files, WritingAppendsAndPadsBehindTheNewestData)
{
    CUlFile file;
    ASSERT_TRUE(file.Open(mPath, CUlFile::Mode::ReadWrite));
    EXPECT_EQ(file.GetSize(), 10'000u);
    EXPECT_TRUE(file.WriteText("a\nb", true));
    // The text grew to six bytes with its line ends, so the position was 10,006. Moving it back
    // shows that padding goes to the end of the file, not to the position.
    EXPECT_EQ(file.Seek(-5, Origin::Current), 10'001u);
    EXPECT_TRUE(file.PadToBlock() && file.PadToBlock());
    EXPECT_TRUE(file.ReadTimeStamps() && file.GetCreationTime().IsSet());

    mContent += "a\r\nb\r\n";
    // That makes 6,378 zero bytes behind the text.
    mContent.resize(16'384);
    EXPECT_TRUE(Testing::ReadFile(mPath) == mContent);
}

TEST_F(Files, FailuresShowInTheResults)
{
    CUlFile file;
    char byte = 0;
    EXPECT_FALSE(file.Open(mScratch.Path().native()));
    // Opening for writing does not create a missing file, so the time stamps are asked of a closed
    // one.
    EXPECT_FALSE(file.Open(mPath + "2", CUlFile::Mode::ReadWrite) || file.ReadTimeStamps());
    EXPECT_EQ(file.Read(&byte, 1) + file.Write(&byte, 1), 0u);
    EXPECT_TRUE(file.Open(mPath));
    EXPECT_FALSE(file.WriteAll(&byte, 1));

    CUlPosixFile stream;
    // On Linux, fopen itself accepts a folder for reading, so the class has to refuse it.
    EXPECT_FALSE(stream.Open(mScratch.Path().native(), "rb"));
    ASSERT_TRUE(stream.Open("/dev/full", "wt"));
    std::fputs("lost", stream.GetStream());
    // The text is still in the stream's buffer, so the device's error first appears when closing
    // flushes it.
    EXPECT_FALSE(stream.Close());
}

TEST_F(Files, ReadsLinesWithoutCarriageReturns)
{
    const std::string longLine(600, 'x');
    Testing::WriteFile(mPath, "one\r\n\n" + longLine + "\r\nlast");
    CUlFile file;
    ASSERT_TRUE(file.Open(mPath));

    std::vector<std::string> lines;
    // The flag that drops line ends is off for the first line only, which is why just that result
    // keeps its newline.
    for (CUlString line; file.ReadLine(line, !lines.empty());)
        lines.emplace_back(line.View());
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "", longLine, "last"}));
}

TEST_F(Files, AnyRangeReadsAlikeWithAndWithoutTheCache)
{
    for (const bool unbuffered : {false, true}) {
        CUlFile file;
        ASSERT_TRUE(
            file.Open(mPath, CUlFile::Mode::Read, CUlFile::Disposition::OpenExisting, unbuffered));
        char start[3];
        EXPECT_EQ(file.Read(start, 3), 3u);
        // An uncached file refuses the unaligned offset and stays at 3. The file is asked for its
        // mode, because a request for uncached access need not have been granted.
        EXPECT_EQ(file.Seek(100), file.IsUnbuffered() ? 3u : 100u);

        CUlHeapBuffer buffer(100);
        buffer.AlignData(4096);
        // The first range starts one byte past a block and ends exactly at the file's end; the
        // last one is empty.
        for (const auto& [offset, size] : {std::pair{4097, 5903}, {0, 4096}, {100, 3}, {7, 0}}) {
            ASSERT_TRUE(buffer.ReadFromFile(file, offset, size, 1)) << offset;
            EXPECT_TRUE(Content(buffer) == mContent.substr(offset, size)) << offset;
            // The extra byte asked for behind the data must be zero, so the content can end like a
            // string.
            EXPECT_EQ(buffer.GetData()[size], 0);
        }
        EXPECT_TRUE(buffer.ReadFromFile(file) && Content(buffer) == mContent);
        EXPECT_EQ(file.GetPosition(), 10'000u);

        // The limit is one byte less than the file.
        EXPECT_FALSE(buffer.ReadFromFile(file, 0, CUlHeapBuffer::kWholeFile, 0, 9'999));
        EXPECT_FALSE(buffer.ReadFromFile(file, 9'999, 2));
        // Adding 10 to this amount would wrap round to 4, so the sum needs an overflow check.
        EXPECT_FALSE(buffer.ReadFromFile(file, 0, 10, UINT64_MAX - 5));
    }
}

using FilePoolThreads = Files;

TEST_F(FilePoolThreads, EachUserHasAFileOfItsOwn)
{
    EXPECT_EQ(CUlFilePool(mPath + "2").Acquire(), nullptr);

    CUlFilePool pool(mPath);
    CUlFile* const first = pool.Acquire();
    pool.Release(first);
    // This file is not released again, so the threads below must receive others.
    EXPECT_EQ(pool.Acquire(), first);

    const auto read = [&](uint64_t offset) {
        for (int i = 0; i < 200; ++i) {
            CUlFile* const file = pool.Acquire();
            uint8_t byte = 0;
            // Seeking and reading are two steps on one position. If two threads shared a file, one
            // could read at the other's offset.
            file->Seek(offset);
            file->Read(&byte, 1);
            EXPECT_TRUE(byte == offset && file != first);
            pool.Release(file);
        }
    };
    // The threads are declared after the pool, so they are joined before it is destroyed.
    const std::jthread a(read, 10), b(read, 20), c(read, 30);
}

TEST(HeapBuffer, GrowsInMebibytesAndKeepsItsContentAtTheDataOffset)
{
    CUlHeapBuffer buffer(8192);
    buffer.AlignData(4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 4096, 0u);
    ASSERT_TRUE(buffer.WriteAll("head", 4));
    // Writing here leaves a gap behind the first four bytes, which must read as zeros. The end at
    // one mebibyte plus 4 rounds up to a capacity of two.
    buffer.Seek(1 << 20);
    ASSERT_TRUE(buffer.WriteAll("tail", 4));

    EXPECT_EQ(buffer.GetCapacity(), 2u << 20);
    EXPECT_FALSE(buffer.Reallocate(UINT64_MAX));
    EXPECT_TRUE(Content(buffer) == "head" + std::string((1 << 20) - 4, 0) + "tail");

    // The position is capped at the largest signed 32-bit value, where nothing can be written.
    EXPECT_EQ(buffer.Seek(uint64_t{1} << 40), 2147483647u);
    EXPECT_EQ(buffer.Write("x", 1), 0u);
}

TEST(HeapBuffer, NeverWritesPastForeignMemory)
{
    char memory[4] = {'a', 'b'};
    CUlHeapBuffer buffer(memory, sizeof memory, 2);
    EXPECT_EQ(buffer.Seek(-1, Origin::End), 1u);
    // Four bytes from position 1 would end at 5 in a memory of 4. Nothing is written in part, and
    // the position stays, so the three bytes that follow just fit.
    EXPECT_EQ(buffer.Write("1234", 4), 0u);
    EXPECT_EQ(buffer.Write("123", 3), 3u);
    EXPECT_FALSE(buffer.Reallocate(100));
    EXPECT_EQ(std::string(memory, 4), "a123");
}

} // namespace
