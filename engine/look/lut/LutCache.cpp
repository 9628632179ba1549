/*
 * Keeps loaded tables within a byte budget and lends them out instead of copying them. An entry is
 * found by a text key, made from a file's path and options or from a content digest, and its time
 * must match too. Registering a LUT stores its table in an entry and turns the LUT itself into a
 * borrower. When a borrowed pointer's last copy goes, the entry stays for later lookups unless the
 * total is over budget. One mutex guards the list, the counts and the total; nested calls lock it
 * again on the same thread, so it has to be recursive.
 */
#include "engine/look/lut/LutCache.h"

#include "engine/foundation/threads/CUlMutex.h"

#include <fmt/format.h>

#include <algorithm>
#include <list>

namespace Kestrine {
namespace {

/// Entries found by their content never go out of date.
constexpr int64_t kTimeless = 0;

// The path comes last, after fields of fixed width, so no two files or options give the same text:
// "file 10 a.cube" is a.cube upsampled, without transformation. The time is left out so that
// Register can find and replace an outdated entry.
std::string KeyText(const LutCache::FileKey& file)
{
    return fmt::format("file {:d}{:d} {}", file.upsampled, file.transformationAllowed,
                       file.path.View());
}

std::string KeyText(const CUlString& digestText)
{
    return fmt::format("digest {}", digestText.View());
}

} // namespace

class LutCache::Store : public std::enable_shared_from_this<Store>
{
public:
    static Store& Instance()
    {
        // Has to be owned by a shared_ptr, or weak_from_this() in Lend would give an empty
        // pointer.
        static const auto store = std::make_shared<Store>();
        return *store;
    }

    uint64_t GetTotal()
    {
        const CUlMutexGuard guard(mMutex);
        return mTotal;
    }

    void SetBudget(uint64_t bytes)
    {
        const CUlMutexGuard guard(mMutex);
        mBudget = bytes;
        EvictDownTo(bytes);
    }

    void EvictDownTo(uint64_t bytes)
    {
        const CUlMutexGuard guard(mMutex);
        while (mTotal > bytes) {
            // Finds the least recently used entry that nobody borrows. The search starts afresh
            // each time because a removal can set off another one through a sub-LUT. Entries in
            // use stay, so the total may remain above `bytes`.
            const auto unused = std::ranges::find(mEntries, 0u, &Entry::useCount);
            if (unused == mEntries.end())
                return;
            Remove(unused);
        }
    }

    bool LookUp(const std::string& key, int64_t time, CUl3DLUT& lut)
    {
        const CUlMutexGuard guard(mMutex);
        const auto entry = std::ranges::find(mEntries, key, &Entry::key);
        if (entry == mEntries.end() || (*entry)->time != time)
            return false;
        // Moves the entry to the most recently used end; splice keeps the iterator valid for the
        // next line.
        mEntries.splice(mEntries.end(), mEntries, entry);
        Lend(*entry, lut);
        return true;
    }

    void Register(const std::string& key, int64_t time, CUl3DLUT& lut)
    {
        const CUlMutexGuard guard(mMutex);
        if (const auto old = std::ranges::find(mEntries, key, &Entry::key); old != mEntries.end()) {
            // The content is already held, so the caller just keeps its own table.
            if ((*old)->time == time)
                return;
            Remove(old); // its users keep it alive
        }
        // Nothing is evicted to make room. With a budget of 10,000,000 bytes, two 64-entry cubes
        // of 4,194,304 bytes each fit and a third is not stored.
        if (!lut.GetTable() || mTotal + lut.GetTableSize() > mBudget)
            return;
        const auto entry = std::make_shared<Entry>(Entry{key, time, {}, 0});
        entry->lut.ShareTable(lut);
        mEntries.push_back(entry);
        mTotal += lut.GetTableSize();
        // Gives the caller's LUT back as a borrower marked as shared, so a later EditTable copies
        // the table instead of writing into the entry's.
        Lend(entry, lut);
    }

private:
    struct Entry
    {
        std::string key;
        int64_t time;
        CUl3DLUT lut;
        uint32_t useCount;
    };
    using Entries = std::list<std::shared_ptr<Entry>>;

    /// The borrower's table pointer stands for one use, which ends with its last copy. A LUT in
    /// static storage may outlive the store.
    void Lend(std::shared_ptr<Entry> entry, CUl3DLUT& lut)
    {
        ++entry->useCount;
        CUl3DLUT borrower(entry->lut);
        // The new pointer has the same address but its own count, and its deleter frees nothing;
        // it only reports the end of the use. Copies of the borrower together count as one use.
        // The captured `entry` keeps the memory alive even after the entry has left the list.
        borrower.mContent.table.reset(entry->lut.mContent.table.get(),
                                      [weakStore = weak_from_this(), entry](float*) {
                                          if (const auto store = weakStore.lock())
                                              store->Release(entry);
                                      });
        lut = std::move(borrower);
    }

    void Release(const std::shared_ptr<Entry>& entry)
    {
        const CUlMutexGuard guard(mMutex);
        // The total can exceed the budget when that was lowered while entries were in use.
        if (--entry->useCount > 0 || mTotal <= mBudget)
            return;
        // Register may have removed the entry already when a newer file replaced it.
        if (const auto held = std::ranges::find(mEntries, entry); held != mEntries.end())
            Remove(held);
    }

    void Remove(Entries::iterator position)
    {
        // Destroyed last: its sub-LUT may release another entry, and must find the list intact.
        const std::shared_ptr<Entry> entry = *position;
        mEntries.erase(position);
        mTotal -= entry->lut.GetTableSize();
    }

    CUlMutex mMutex;
    /// From least to most recently used. There are few, so they are searched in order.
    Entries mEntries;
    uint64_t mTotal = 0;
    // Until a budget is set, no table is stored.
    uint64_t mBudget = 0;
};

void LutCache::SetCacheBudget(uint64_t bytes)
{
    Store::Instance().SetBudget(bytes);
}

void LutCache::PurgeCache()
{
    // Drops the entries not in use and leaves the budget as it is, so the cache fills again.
    Store::Instance().EvictDownTo(0);
}

uint64_t LutCache::GetTotalBytes()
{
    return Store::Instance().GetTotal();
}

bool LutCache::LookUpFile(const FileKey& file, CUl3DLUT& lut)
{
    return Store::Instance().LookUp(KeyText(file), file.modificationTime, lut);
}

bool LutCache::LookUpDigest(CUlString digestText, CUl3DLUT& lut)
{
    // Keys are compared exactly, and GetHashText, which RegisterDigest uses, writes upper case.
    digestText.MakeUpper();
    return Store::Instance().LookUp(KeyText(digestText), kTimeless, lut);
}

void LutCache::RegisterFile(const FileKey& file, CUl3DLUT& lut)
{
    Store::Instance().Register(KeyText(file), file.modificationTime, lut);
}

void LutCache::RegisterDigest(CUl3DLUT& lut)
{
    Store::Instance().Register(KeyText(lut.GetHashText()), kTimeless, lut);
}

} // namespace Kestrine
