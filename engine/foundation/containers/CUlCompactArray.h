// An array of items without gaps.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"

#include <vector>

template <class T>
class CUlCompactArray
{
public:
    explicit CUlCompactArray(uint32_t growthStep = kDefaultGrowthStep)
        : mGrowthStep(std::max(growthStep, 1u))
    {
        Reserve(mGrowthStep);
    }
    CUlCompactArray(const CUlCompactArray&) = default;
    CUlCompactArray(CUlCompactArray&&) noexcept = default;
    CUlCompactArray& operator=(const CUlCompactArray&) = default;
    CUlCompactArray& operator=(CUlCompactArray&&) noexcept = default;
    virtual ~CUlCompactArray() = default;

    uint32_t GetCount() const { return static_cast<uint32_t>(mItems.size()); }
    bool IsEmpty() const { return mItems.empty(); }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(mItems.capacity()); }
    /// Bytes of the array itself, without the items.
    uint32_t GetMemorySize() const { return GetCapacity() * sizeof(T*); }
    /// Null past the end.
    T* GetAt(uint32_t index) const { return index < GetCount() ? mItems[index] : nullptr; }
    auto begin() const { return mItems.begin(); }
    auto end() const { return mItems.end(); }

    /// kNoIndex when the item is absent.
    uint32_t GetIndexOf(const T* item) const
    {
        const auto found = std::find(begin(), end(), item);
        return found == end() ? kNoIndex : static_cast<uint32_t>(found - begin());
    }

    /// Rounds up to a multiple of the growth step. False when memory ran out.
    bool Reserve(uint32_t count)
    {
        const size_t steps = (size_t(count) + mGrowthStep - 1) / mGrowthStep;
        return TryToAllocate([&] { mItems.reserve(steps * mGrowthStep); });
    }

    /// The new index, or -1 when memory ran out.
    int32_t Append(T* item)
    {
        return InsertAt(GetCount(), item) ? static_cast<int32_t>(GetCount() - 1) : -1;
    }

    /// False beyond the count.
    bool InsertAt(uint32_t index, T* item)
    {
        if (index > GetCount() || !Reserve(GetCount() + 1))
            return false;
        mItems.insert(begin() + index, item);
        return true;
    }

    /// Replaces an item, or appends at the count. False beyond it.
    bool SetAt(uint32_t index, T* item)
    {
        if (index >= GetCount())
            return InsertAt(index, item);
        mItems[index] = item;
        return true;
    }

    /// The removed item; null past the end.
    T* RemoveAt(uint32_t index)
    {
        T* item = GetAt(index);
        if (index < GetCount())
            mItems.erase(begin() + index);
        return item;
    }
    T* Pop() { return RemoveAt(GetCount() - 1); }

    /// Leaves the items alive, also in a CUlDeletingCompactArray.
    void RemoveAll() { mItems = std::vector<T*>(); }
    void DeleteAll()
    {
        for (T* item : std::exchange(mItems, {}))
            delete item;
    }

private:
    std::vector<T*> mItems;
    uint32_t mGrowthStep;
};

template <class T>
using CUlDeletingCompactArray = CUlDeletingContainer<CUlCompactArray<T>>;
