// LargeTableAllocator, for tables of many megabytes filled once and read at random (the ini
// parser's section index of a large reply): such a table is mapped apart with the advice to back it
// with huge pages (MADV_HUGEPAGE, only advice), so filling it faults once per 2 MiB and look-ups
// at random miss the address cache less; tables under 4 MiB come from the ordinary heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace platform {

// An allocator for tables of many megabytes that are filled once and read
// at random: such a table is mapped apart and the kernel is asked to back it
// with huge pages, so that filling it takes a page fault per 2 MiB instead of
// per 4 KiB and a look-up at random misses the address cache far less often.
// Smaller tables come from the ordinary heap.
template <typename T>
class LargeTableAllocator {
public:
    using value_type = T;

    LargeTableAllocator() = default;
    template <typename U>
    LargeTableAllocator(const LargeTableAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedBytes)
            return std::allocator<T>().allocate(n);
        void *table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (table == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: without huge pages the table works as well, if slower.
        madvise(table, bytes, MADV_HUGEPAGE);
        return static_cast<T *>(table);
    }

    void deallocate(T *table, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kMappedBytes)
            std::allocator<T>().deallocate(table, n);
        else
            munmap(table, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const LargeTableAllocator<U> &) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kMappedBytes = std::size_t(4) << 20;
};

} // namespace platform
