// Small objects that are made and dropped over and over, such as the decode requests of playback:
// their blocks wait in lists by size for the next object, instead of going back to the heap.
#pragma once

#include <cstddef>
#include <new>

namespace vodurav::utility {

class SmallBlockAllocator
{
public:
    /// Block sizes are multiples of this; larger blocks come straight from the heap.
    static constexpr size_t kSizeStep = 64;
    static constexpr size_t kLargestBlock = 2048;

    /// Throws std::bad_alloc. A block has the alignment of operator new.
    static void* Allocate(size_t size);
    /// `size` is the one given to Allocate.
    static void Release(void* block, size_t size) noexcept;
    /// The blocks of that size that wait for an object.
    static size_t CountIdleBlocks(size_t size);

    /// For std::allocate_shared, boost::allocate_shared and the containers. Every instance
    /// serves every other's blocks.
    template <class T>
    class STLAllocator
    {
    public:
        using value_type = T;

        STLAllocator() = default;
        template <class U>
        STLAllocator(const STLAllocator<U>&) noexcept
        {}

        T* allocate(size_t count)
        {
            static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
            if (count > size_t(-1) / sizeof(T)) {
                throw std::bad_array_new_length();
            }
            return static_cast<T*>(Allocate(count * sizeof(T)));
        }
        void deallocate(T* block, size_t count) noexcept { Release(block, count * sizeof(T)); }

        template <class U>
        bool operator==(const STLAllocator<U>&) const noexcept
        {
            return true;
        }
    };
};

} // namespace vodurav::utility
