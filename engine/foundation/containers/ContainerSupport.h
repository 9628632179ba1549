// What the engine's containers share. They all hold items by pointer and leave them to the caller,
// except in their Deleting variants. None of them locks.
#pragma once

#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

inline constexpr uint32_t kDefaultGrowthStep = 128;

/// The result of a search that found nothing.
inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;

/// Which entry a search over sorted keys looks for.
enum class ESearchMode
{
    Equal,
    FirstGreater,
    FirstNotLess,
    LastLess,
    LastNotGreater
};

/// The index of that entry among `entries`, which ascend by their member `keyOf`, or kNoIndex.
template <class Entries, class Key, class Entry>
uint32_t SearchSorted(const Entries& entries, Key Entry::*keyOf, Key key, ESearchMode mode)
{
    const bool passEqual = mode == ESearchMode::FirstGreater || mode == ESearchMode::LastNotGreater;
    const auto bound = std::partition_point(entries.begin(), entries.end(), [&](const Entry& e) {
        return passEqual ? e.*keyOf <= key : e.*keyOf < key;
    });
    const auto index = static_cast<uint32_t>(bound - entries.begin());
    if (mode == ESearchMode::LastLess || mode == ESearchMode::LastNotGreater)
        return index > 0 ? index - 1 : kNoIndex;
    if (bound == entries.end() || (mode == ESearchMode::Equal && (*bound).*keyOf != key))
        return kNoIndex;
    return index;
}

/// Runs a step that allocates; false when memory ran out.
template <class Step>
bool TryToAllocate(Step step)
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
}

/// Makes a container own its items: it deletes them when it is destroyed or assigned to. An item
/// that is removed or replaced singly goes back to the caller.
template <class Container>
class CUlDeletingContainer : public Container
{
public:
    using Container::Container;
    CUlDeletingContainer() = default;
    CUlDeletingContainer(CUlDeletingContainer&&) noexcept = default;
    CUlDeletingContainer& operator=(CUlDeletingContainer&& other) noexcept
    {
        if (this != &other) {
            this->DeleteAll();
            Container::operator=(std::move(other));
        }
        return *this;
    }
    ~CUlDeletingContainer() override { this->DeleteAll(); }
};
