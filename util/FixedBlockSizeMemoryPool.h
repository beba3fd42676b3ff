// FixedBlockSizeMemoryPool: a pool of small fixed-size blocks for the many
// tiny allocations of the phone book records (shared-pointer control blocks).
//
// Each thread has its own pool, so no locking is needed. A block may be
// returned on another thread than the one that allocated it: it then simply
// joins that thread's free list. Blocks above kMaxPooledSize come from the
// heap directly.
#pragma once

#include <cstddef>
#include <new>

class FixedBlockSizeMemoryPool {
public:
    static constexpr size_t kGranularity = 8;
    static constexpr size_t kMaxPooledSize = 256;

    // A block of at least size bytes (size 0 is treated as 1); throws
    // std::bad_alloc when memory is exhausted.
    static void* AllocateFromPool(size_t size);
    // Gives back a block from AllocateFromPool with the same size; null is
    // ignored.
    static void ReturnToPool(void* block, size_t size);
};

// Standard allocator over the pool, e.g. for
// std::allocate_shared<T>(PoolAllocator<T>(), ...).
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(FixedBlockSizeMemoryPool::AllocateFromPool(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FixedBlockSizeMemoryPool::ReturnToPool(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const noexcept {
        return false;
    }
};
