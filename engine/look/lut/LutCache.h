// Lets LUTs that come from the same file, or have the same digest, use one table. Tables that no
// LUT uses any more stay for the next load while they fit in the budget. Any thread may call.
#pragma once

#include "engine/look/lut/CUl3DLUT.h"

namespace Kestrine {

class LutCache
{
public:
    /// The bytes of tables to hold. It starts at 0, which turns the cache off. Lowering it evicts
    /// unused tables, the least recently used first.
    static void SetCacheBudget(uint64_t bytes);
    /// Evicts every unused table.
    static void PurgeCache();
    static uint64_t GetTotalBytes();

    /// A file as it was read: the same bytes give other tables under other options.
    struct FileKey
    {
        CUlString path;
        int64_t modificationTime;
        bool upsampled;
        bool transformationAllowed;
    };

    /// On a hit `lut` shares the cached table; a miss leaves it alone.
    static bool LookUpFile(const FileKey& file, CUl3DLUT& lut);
    static bool LookUpDigest(CUlString digestText, CUl3DLUT& lut);

    /// If the table is new and the budget allows, the cache takes it over and `lut` shares it.
    static void RegisterFile(const FileKey& file, CUl3DLUT& lut);
    static void RegisterDigest(CUl3DLUT& lut);

private:
    class Store;
};

} // namespace Kestrine
