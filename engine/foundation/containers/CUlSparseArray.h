// Items under 64-bit keys, in key order. CUlSparseArray<void> holds plain 64-bit values instead.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"

#include <type_traits>
#include <vector>

template <class T>
class CUlSparseArray
{
public:
    using Value = std::conditional_t<std::is_void_v<T>, uint64_t, T*>;

    struct SEntry
    {
        int64_t key;
        Value value;
    };

    explicit CUlSparseArray(uint32_t initialCapacity = kDefaultGrowthStep)
    {
        mEntries.reserve(initialCapacity);
    }
    CUlSparseArray(const CUlSparseArray&) = default;
    CUlSparseArray(CUlSparseArray&&) noexcept = default;
    CUlSparseArray& operator=(const CUlSparseArray&) = default;
    CUlSparseArray& operator=(CUlSparseArray&&) noexcept = default;
    virtual ~CUlSparseArray() = default;

    /// Inserts or replaces; zero or null removes the key. False only when memory ran out.
    bool SetValue(int64_t key, Value value)
    {
        const auto place =
            mEntries.begin() + std::min(Search(key, ESearchMode::FirstNotLess), GetCount());
        const bool found = place != mEntries.end() && place->key == key;
        if (found && value)
            place->value = value;
        else if (found)
            mEntries.erase(place);
        else if (value)
            return TryToAllocate([&] { mEntries.insert(place, {key, value}); });
        return true;
    }

    /// Zero or null when the key is absent.
    Value GetValue(int64_t key) const { return GetValueAt(Search(key, ESearchMode::Equal)); }
    Value GetValueAt(uint32_t index) const
    {
        return index < GetCount() ? mEntries[index].value : Value{};
    }
    /// An entry's index, or kNoIndex.
    uint32_t Search(int64_t key, ESearchMode mode) const
    {
        return SearchSorted(mEntries, &SEntry::key, key, mode);
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    bool IsEmpty() const { return mEntries.empty(); }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

    void RemoveAll() { mEntries.clear(); }
    void DeleteAll()
    {
        for (const SEntry& entry : std::exchange(mEntries, {}))
            delete entry.value;
    }

private:
    std::vector<SEntry> mEntries;
};
