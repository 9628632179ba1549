/*
 * Queues interval records in memory blocks and writes these to the interval file, oldest first.
 * AddInterval appends to the last block and WriteOldestBlock removes the first, called by the
 * manager's thread, a producer or the destructor. mQueuedBytes links both sides: at kQueueLimit
 * the thread starts writing and producers are held up. Thread names and code locations are
 * separate state, guarded by mRegistryMutex.
 */
#include "engine/foundation/log/CUlProfilingManager.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr size_t kBlockBytes = 64 << 10;
constexpr size_t kQueueLimit = 10 << 20;
constexpr std::chrono::milliseconds kPollPause{1};

constexpr size_t kRecordHeadBytes = 28;
constexpr size_t kRecordItemBytes = 12;
constexpr size_t kItemCountOffset = 1;

std::atomic<uint32_t> gNextLocationId = 0;
std::atomic<bool> gManagerExists = false;

struct ProcessManager : CUlProfilingManager
{
    ProcessManager() { gManagerExists = true; }
    ~ProcessManager() override { gManagerExists = false; }
};

// Right after the heap, so that the constructors of other global objects can be profiled.
[[gnu::init_priority(102)]] ProcessManager gManager;

} // namespace

CUlProfilingManager& GetProfilingManager()
{
    return gManager;
}

bool ProfilingManagerExists()
{
    return gManagerExists;
}

CUlProfilingManager::CUlProfilingManager(const CUlString& basePath)
    : CUlThread("Profiler"), mBasePath(basePath)
{}

CUlProfilingManager::~CUlProfilingManager()
{
    // The thread works on members of this object, so it must end before they go. The loop then
    // writes what is queued if no thread ran.
    Stop();
    while (WriteOldestBlock())
        continue;
    if (mBeep && isatty(STDERR_FILENO))
        std::fputc('\a', stderr);
}

void CUlProfilingManager::AddInterval(const void* interval, bool beep)
{
    if (beep)
        mBeep = true;

    const uint8_t* const record = static_cast<const uint8_t*>(interval) + kRecordOffset;
    // A record with 3 items takes 28 + 12 * 3 = 64 bytes. The count is a single byte, so a record
    // has at most 3088 bytes and fits into one block whole.
    const size_t size = kRecordHeadBytes + kRecordItemBytes * record[kItemCountOffset];
    {
        const CUlMutexGuard guard(mBlockMutex);
        if (mBlocks.empty() || mBlocks.back().size() + size > kBlockBytes)
            mBlocks.emplace_back().reserve(kBlockBytes);
        mBlocks.back().insert(mBlocks.back().end(), record, record + size);
        mQueuedBytes += size;
    }

    // This must run with mBlockMutex released, because WriteOldestBlock takes mFileMutex first.
    while (mQueuedBytes >= kQueueLimit) {
        if (IsRunning())
            std::this_thread::sleep_for(kPollPause);
        else
            WriteOldestBlock();
    }
}

void CUlProfilingManager::Stop()
{
    RequestStop();
    Wait();
}

void CUlProfilingManager::Run()
{
    // Below the limit nothing is written until a stop is requested. From then on the wait ends at
    // once, and blocks go out until none is left.
    do {
        while (mQueuedBytes < kQueueLimit && !IsStopRequested(true))
            std::this_thread::sleep_for(kPollPause);
    } while (WriteOldestBlock());
}

bool CUlProfilingManager::WriteOldestBlock()
{
    const CUlMutexGuard fileGuard(mFileMutex);
    SDataBlock block;
    {
        const CUlMutexGuard guard(mBlockMutex);
        if (mBlocks.empty())
            return false;
        // Once the block is moved out, producers can go on during the write. It may be the one
        // being filled; the next record then starts a new one.
        block = std::move(mBlocks.front());
        mBlocks.pop_front();
        mQueuedBytes -= block.size();
    }

    if (mIntervalFile.IsOpen() || mIntervalFile.Create(mBasePath + ".intervals"))
        mIntervalFile.Write(block.data(), block.size());
    return true;
}

void CUlProfilingManager::RegisterThread(const char* name)
{
    const CUlMutexGuard guard(mRegistryMutex);
    mThreadIndices[GetThreadId()] = static_cast<int>(mThreadNames.size());
    mThreadNames.push_back(CUlString(name) + " (" + CUlString::FromUInt(++mNameCounts[name]) + ")");
}

int CUlProfilingManager::GetCurrentThreadIndex()
{
    const CUlMutexGuard guard(mRegistryMutex);
    const auto found = mThreadIndices.find(GetThreadId());
    return found == mThreadIndices.end() ? 0 : found->second;
}

const char* CUlProfilingManager::GetCurrentThreadName()
{
    const CUlMutexGuard guard(mRegistryMutex);
    // GetCurrentThreadIndex locks the same mutex again, so the mutex has to be recursive. A
    // deque's push_back leaves its elements in place, so the pointer stays valid after the lock is
    // released.
    return mThreadNames.empty() ? "" : mThreadNames[size_t(GetCurrentThreadIndex())].GetText();
}

const CUlCodeLocation* CUlProfilingManager::AddCodeLocation(const char* file, const char* function,
                                                            uint32_t line)
{
    const CUlMutexGuard guard(mRegistryMutex);
    mCodeLocations.push_back({gNextLocationId++, file, function, line});
    return &mCodeLocations.back();
}
