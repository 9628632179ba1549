// Collects the timing intervals that instrumented code reports, and writes them unchanged and in
// order to an interval file (docs/formats.md). It also keeps the names of threads and the code
// locations that such records refer to.
#pragma once

#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/threads/CUlThread.h"

#include <deque>
#include <map>
#include <vector>

struct CUlCodeLocation
{
    uint32_t id;
    const char* file;
    const char* function;
    uint32_t line;
};

/// Once started, its thread does the writing. Otherwise the producers do when much is queued, and
/// the destructor writes the rest.
class CUlProfilingManager : public CUlThread
{
public:
    /// Where an interval object's record begins.
    static constexpr size_t kRecordOffset = 17;

    /// The file is `basePath` with ".intervals" appended. It is made when there is a first block.
    explicit CUlProfilingManager(const CUlString& basePath = {});
    ~CUlProfilingManager() override;

    /// With `beep`, the terminal's bell rings when the manager goes.
    void AddInterval(const void* interval, bool beep);
    /// Has a running thread write everything, and waits for it.
    void Stop();

    /// The calling thread becomes "name (1)", the next of that name "name (2)".
    void RegisterThread(const char* name);
    /// 0 for a thread that has not registered.
    int GetCurrentThreadIndex();
    /// The name at that index; empty while no thread has registered.
    const char* GetCurrentThreadName();

    /// The texts are not copied. The result lives as long as the manager.
    const CUlCodeLocation* AddCodeLocation(const char* file, const char* function, uint32_t line);

private:
    using SDataBlock = std::vector<uint8_t>;

    void Run() override;
    /// False when there is none.
    bool WriteOldestBlock();

    CUlMutex mRegistryMutex;
    std::deque<CUlCodeLocation> mCodeLocations;
    std::map<uint32_t, int> mThreadIndices;
    std::deque<CUlString> mThreadNames;
    std::map<CUlString, uint32_t> mNameCounts;

    CUlMutex mBlockMutex;
    std::deque<SDataBlock> mBlocks; ///< The last is being filled.
    std::atomic<size_t> mQueuedBytes = 0;

    CUlMutex mFileMutex; ///< Taken before mBlockMutex, which keeps the blocks in order.
    CUlString mBasePath;
    CUlFile mIntervalFile;
    std::atomic<bool> mBeep = false;
};

/// The process's manager, which lives from load to unload.
CUlProfilingManager& GetProfilingManager();
/// False in static constructors and destructors that run outside that time.
bool ProfilingManagerExists();
