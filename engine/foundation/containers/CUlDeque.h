// Items in a window of indices that may start anywhere and grows in both directions. Indices inside
// the window that were never set hold null.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"

#include <vector>

template <class T>
class CUlDeque
{
public:
    explicit CUlDeque(uint32_t initialCapacity = 0) { mSlots.reserve(initialCapacity); }
    CUlDeque(const CUlDeque&) = default;
    CUlDeque(CUlDeque&&) noexcept = default;
    CUlDeque& operator=(const CUlDeque&) = default;
    CUlDeque& operator=(CUlDeque&&) noexcept = default;
    virtual ~CUlDeque() = default;

    /// The size of the window, from the lowest to the highest index set.
    uint32_t GetCount() const { return static_cast<uint32_t>(mSlots.size()); }
    bool IsEmpty() const { return mSlots.empty(); }
    /// kNoIndex when empty.
    uint32_t GetFirstIndex() const { return IsEmpty() ? kNoIndex : mFirst; }
    uint32_t GetLastIndex() const { return IsEmpty() ? kNoIndex : mFirst + GetCount() - 1; }
    /// Null outside the window.
    T* GetAt(uint32_t index) const
    {
        return index >= mFirst && index - mFirst < GetCount() ? mSlots[index - mFirst] : nullptr;
    }
    auto begin() const { return mSlots.begin(); }
    auto end() const { return mSlots.end(); }

    void Set(uint32_t index, T* item)
    {
        if (IsEmpty())
            mFirst = index;
        if (index < mFirst) {
            mSlots.insert(begin(), mFirst - index, nullptr);
            mFirst = index;
        }
        if (index - mFirst >= GetCount())
            mSlots.resize(size_t(index - mFirst) + 1);
        mSlots[index - mFirst] = item;
    }

    /// Stores after the last index, or at 0 when empty.
    void Append(T* item) { Set(IsEmpty() ? 0 : GetLastIndex() + 1, item); }

    /// Removes and returns the last item; null when empty.
    T* Pop()
    {
        T* item = GetAt(GetLastIndex());
        if (!IsEmpty())
            mSlots.pop_back();
        return item;
    }

    void RemoveAll() { mSlots.clear(); }
    void DeleteAll()
    {
        for (T* item : std::exchange(mSlots, {}))
            delete item;
    }

private:
    std::vector<T*> mSlots;
    uint32_t mFirst = 0;
};

template <class T>
class CUlDeletingDeque : public CUlDeletingContainer<CUlDeque<T>>
{
public:
    using CUlDeletingContainer<CUlDeque<T>>::CUlDeletingContainer;

    /// Deletes the items too.
    void RemoveAll() { this->DeleteAll(); }
};
