// A dictionary from names to items. Entries are kept in the order of their names' hashes, and that
// order reaches stored files.
#pragma once

#include "engine/foundation/containers/ContainerSupport.h"
#include "engine/foundation/hash/NameHash.h"
#include "engine/foundation/text/CUlString.h"

#include <memory>
#include <vector>

template <class T, bool CaseSensitive = false>
class CUlIndex
{
public:
    struct SEntry
    {
        CUlString name; ///< Spelt as it was first inserted.
        T* item;
        uint32_t hash;
    };

    explicit CUlIndex(uint32_t growthStep = kDefaultGrowthStep) : mGrowthStep(growthStep) {}
    CUlIndex(const CUlIndex&) = default;
    CUlIndex(CUlIndex&&) noexcept = default;
    CUlIndex& operator=(const CUlIndex&) = default;
    CUlIndex& operator=(CUlIndex&&) noexcept = default;
    virtual ~CUlIndex() = default;

    /// Inserts or replaces; a null item removes the name. False only when memory ran out.
    bool Set(std::string_view name, T* item)
    {
        const uint32_t hash = HashName(name);
        const SPlace place = Locate(name, hash);
        if (place.found && item)
            mEntries[place.index].item = item;
        else if (place.found)
            mEntries.erase(mEntries.begin() + place.index);
        else if (item)
            return Insert(place.index, {name, item, hash});
        return true;
    }

    T* Find(std::string_view name) const
    {
        const SPlace place = Locate(name, HashName(name));
        return place.found ? mEntries[place.index].item : nullptr;
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(mEntries.size()); }
    bool IsEmpty() const { return mEntries.empty(); }
    /// Null past the end.
    T* GetAt(uint32_t index) const { return index < GetCount() ? mEntries[index].item : nullptr; }
    /// Null past the end; valid until the index changes.
    const CUlString* GetNameAt(uint32_t index) const
    {
        return index < GetCount() ? &mEntries[index].name : nullptr;
    }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

    void RemoveAll() { mEntries = std::vector<SEntry>(); }
    void DeleteAll()
    {
        for (const SEntry& entry : std::exchange(mEntries, {}))
            delete entry.item;
    }

    static constexpr uint32_t HashName(std::string_view name)
    {
        return NameHash(name, !CaseSensitive);
    }
    uint32_t SearchHash(uint32_t hash, ESearchMode mode) const
    {
        return SearchSorted(mEntries, &SEntry::hash, hash, mode);
    }

private:
    struct SPlace
    {
        uint32_t index; ///< Of the entry, or where it belongs: after all of the same hash.
        bool found;
    };

    SPlace Locate(std::string_view name, uint32_t hash) const
    {
        uint32_t index = std::min(SearchHash(hash, ESearchMode::FirstNotLess), GetCount());
        for (; index < GetCount() && mEntries[index].hash == hash; ++index) {
            const CUlString& stored = mEntries[index].name;
            if (CaseSensitive ? stored == name : stored.EqualsNoCase(name))
                return {index, true};
        }
        return {index, false};
    }

    /// Small indexes stay small, and large ones grow by at least the step.
    void Grow()
    {
        const size_t count = mEntries.size();
        mEntries.reserve(count + std::max(count / 2, std::min<size_t>(count + 1, mGrowthStep)));
    }

    bool Insert(uint32_t index, SEntry entry)
    {
        return TryToAllocate([&] {
            if (mEntries.size() == mEntries.capacity())
                Grow();
            mEntries.insert(mEntries.begin() + index, std::move(entry));
        });
    }

    std::vector<SEntry> mEntries;
    uint32_t mGrowthStep;
};

template <class T, bool CaseSensitive = false>
class CUlDeletingIndex : public CUlDeletingContainer<CUlIndex<T, CaseSensitive>>
{
public:
    using CUlDeletingContainer<CUlIndex<T, CaseSensitive>>::CUlDeletingContainer;

    /// Deletes the items too.
    void RemoveAll() { this->DeleteAll(); }

    /// Takes the item over and deletes the one it replaces. Throws when memory ran out.
    T& Adopt(std::string_view name, std::unique_ptr<T> item)
    {
        const std::unique_ptr<T> replaced(this->Find(name));
        if (!this->Set(name, item.get()))
            throw std::bad_alloc();
        return *item.release();
    }

    /// Removes the name and hands its item to the caller; null when there is none.
    std::unique_ptr<T> Detach(std::string_view name)
    {
        std::unique_ptr<T> item(this->Find(name));
        this->Set(name, nullptr);
        return item;
    }
};
