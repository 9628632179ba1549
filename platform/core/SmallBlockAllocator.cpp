#include "platform/core/SmallBlockAllocator.h"

#include "platform/core/Sanitizers.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace vodurav::utility {
namespace {

constexpr size_t kClassCount = SmallBlockAllocator::kLargestBlock / SmallBlockAllocator::kSizeStep;
/// Of each size; what is released beyond that goes back to the heap.
constexpr size_t kMostIdle = 256;

/// 0 for the sizes that the heap serves.
size_t GetClassSize(size_t size)
{
    return size == 0 || size > SmallBlockAllocator::kLargestBlock
               ? 0
               : (size + SmallBlockAllocator::kSizeStep - 1) / SmallBlockAllocator::kSizeStep *
                     SmallBlockAllocator::kSizeStep;
}

class SizeClass
{
public:
    explicit SizeClass(size_t size) : mSize(size) {}

    void* Take()
    {
        const std::lock_guard lock(mMutex);
        if (mIdle.empty()) {
            return nullptr;
        }
        void* block = mIdle.back();
        mIdle.pop_back();
        return block;
    }

    bool Keep(void* block)
    {
        const std::lock_guard lock(mMutex);
        if (mIdle.size() >= kMostIdle) {
            return false;
        }
        mIdle.push_back(block);
        return true;
    }

    size_t CountIdle()
    {
        const std::lock_guard lock(mMutex);
        return mIdle.size();
    }

    ~SizeClass()
    {
        for (void* block : mIdle) {
            ASAN_UNPOISON_MEMORY_REGION(block, mSize);
            ::operator delete(block);
        }
    }

private:
    const size_t mSize;
    std::mutex mMutex;
    std::vector<void*> mIdle;
};

template <size_t... Index>
std::array<SizeClass, kClassCount> MakeClasses(std::index_sequence<Index...>)
{
    return {SizeClass((Index + 1) * SmallBlockAllocator::kSizeStep)...};
}

// Made when the library loads, and so destroyed after every user of it.
std::array<SizeClass, kClassCount> gClasses = MakeClasses(std::make_index_sequence<kClassCount>());

SizeClass& GetClass(size_t classSize)
{
    return gClasses[classSize / SmallBlockAllocator::kSizeStep - 1];
}

} // namespace

void* SmallBlockAllocator::Allocate(size_t size)
{
    const size_t classSize = GetClassSize(size);
    if (classSize == 0) {
        return ::operator new(size);
    }
    if (void* block = GetClass(classSize).Take()) {
        ASAN_UNPOISON_MEMORY_REGION(block, classSize);
        return block;
    }
    return ::operator new(classSize);
}

void SmallBlockAllocator::Release(void* block, size_t size) noexcept
{
    if (!block) {
        return;
    }
    const size_t classSize = GetClassSize(size);
    // An idle block is no object's: the sanitizer reports any use of it.
    ASAN_POISON_MEMORY_REGION(block, classSize);
    if (classSize == 0 || !GetClass(classSize).Keep(block)) {
        ASAN_UNPOISON_MEMORY_REGION(block, classSize);
        ::operator delete(block);
    }
}

size_t SmallBlockAllocator::CountIdleBlocks(size_t size)
{
    const size_t classSize = GetClassSize(size);
    return classSize == 0 ? 0 : GetClass(classSize).CountIdle();
}

} // namespace vodurav::utility
