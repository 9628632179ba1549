/*
 * Runs real programs through RunCommandLine and checks what travels through the pipe, how
 * arguments are split and how a child's end is noticed. Output arrives while a test is running, so
 * tests either poll with Eventually or first wait for the child to end, and then copy the bytes
 * under the fifo's lock.
 */
#include "engine/foundation/process/RunCommandLine.h"
#include "engine/foundation/system/Environment.h"
#include "tests/support/Eventually.h"
#include "tests/support/Scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>

using Testing::Eventually;

namespace {

// The returned string is built before the guard is released, so the bytes cannot change during the
// copy.
std::string Received(CUlPipe& pipe)
{
    CUlThreadSafeByteFifo& fifo = *pipe.GetReceived();
    const CUlMutexGuard guard(fifo.GetMutex());
    return {fifo.GetBytes().begin(), fifo.GetBytes().end()};
}

// Waits until the pipe is down as well as the child gone, so callers can read the output once
// without polling.
std::unique_ptr<CUlPipe> RunToItsEnd(const char* program, const char* arguments)
{
    std::unique_ptr<CUlPipe> pipe;
    EXPECT_TRUE(RunCommandLine(program, arguments, "", false, &pipe, false));
    EXPECT_TRUE(Eventually([&] { return !pipe->IsHealthy() && !pipe->IsRunning(); }));
    return pipe;
}

TEST(ByteFifo, ReadsOnlyWholeLittleEndianValues)
{
    CUlThreadSafeByteFifo fifo;
    // Once the 9 is discarded, 01 02 03 04 remain: four bytes at 0 read as 0x04030201, and two at
    // 2 as 0x0403.
    fifo.Append("\x09\x01\x02\x03\x04", 5);
    fifo.Discard(1);
    EXPECT_TRUE(fifo.IsDataAvailable());
    EXPECT_EQ(fifo.GetUInt32(0), 0x04030201u);
    EXPECT_EQ(fifo.GetUInt16(2), 0x0403);
    // A read that would pass the end gives 0. The offset UINT32_MAX shows that adding the value's
    // width must not wrap round to a valid position.
    EXPECT_EQ(fifo.GetUInt32(1) + fifo.GetUInt16(3) + fifo.GetUInt16(UINT32_MAX) + fifo.GetByte(4),
              0u);
    fifo.Discard(10'000);
    EXPECT_EQ(fifo.GetSize(), 0u);
}

TEST(PipeThreads, ArgumentsAreSplitButNeverInterpreted)
{
    // printf repeats its format for each argument, so the brackets show the splits. A backslash
    // pair before a quote becomes one backslash, but the pair in h\\i stays, and the shell
    // characters pass unchanged.
    const auto pipe =
        RunToItsEnd("\"printf\"", R"(<%s>  "a b" x="c d" "" \"e\\"f g" h\\i $HOME;*)");
    EXPECT_EQ(Received(*pipe), R"(<a b><x=c d><><"e\f g><h\\i><$HOME;*>)");
}

TEST(PipeThreads, MuchDataFlowsBothWaysAndABlockedReaderIsWoken)
{
    std::unique_ptr<CUlPipe> pipe;
    ASSERT_TRUE(RunCommandLine("\\bin\\cat", "", "", false, &pipe, true));
    std::string data;
    // The numbers make 488,890 bytes, so the echo has to be drained while Write is still sending,
    // or both sides could block on full pipes.
    for (int i = 0; i < 100'000; ++i)
        data += std::to_string(i);

    EXPECT_TRUE(pipe->Write(data.data(), data.size()));
    EXPECT_TRUE(Eventually([&] { return Received(*pipe) == data; }));
    EXPECT_TRUE(pipe->IsHealthy() && pipe->IsRunning());
}

TEST(PipeThreads, AChildThatHasGoneLeavesNeitherASignalNorAZombie)
{
    // The shell writes its own process id to standard error, which shows that this stream reaches
    // the pipe too.
    const auto pipe = RunToItsEnd("sh", R"(-c "echo $$ >&2")");
    const pid_t child = std::stoi(Received(*pipe));
    // Signal 0 only tests whether the process exists. A zombie still counts as existing, so a
    // failure means the child was reaped.
    EXPECT_TRUE(Eventually([&] { return kill(child, 0) != 0; }));
    EXPECT_FALSE(pipe->Write("x", 1));
}

TEST(PipeThreads, WaitsForAChildInItsWorkingFolder)
{
    const Testing::ScratchFolder scratch;
    const CUlString folder = scratch.Path().native();
    // With waiting on, the call may return only after the sleep and the write, or the file would
    // be absent below.
    EXPECT_TRUE(
        RunCommandLine("sh", R"(-c "sleep 0.05; echo done > out")", folder, true, nullptr, true));
    EXPECT_EQ(Testing::ReadFile(scratch / "out"), "done\n");

    EXPECT_FALSE(RunCommandLine("true", "", "C:\\", false, nullptr, true));
    EXPECT_FALSE(RunCommandLine(folder + "/missing", "", "", false, nullptr, true));
    EXPECT_EQ(GetLastErrorText(), "No such file or directory");
}

TEST(PipeThreads, TheStandardPipeLeavesTheStandardFilesOpen)
{
    // The temporary pipe is destroyed at the end of this statement, so the next line checks its
    // destructor's effect too.
    EXPECT_TRUE(CreateStandardPipe(false)->Write("", 0));
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);

    CUlPipe unconnected({}, {}, true);
    EXPECT_FALSE(unconnected.Write("x", 1) || unconnected.GetReceived() || unconnected.IsRunning());
}

} // namespace
