#include "FixedBlockSizeMemoryPool.h"

#include <vector>

namespace {

constexpr size_t kClasses =
    FixedBlockSizeMemoryPool::kMaxPooledSize / FixedBlockSizeMemoryPool::kGranularity;

// One free list per block size class. A free block stores the link to the
// next free block in its own first bytes.
struct ThreadPool {
    void* freeLists[kClasses] = {};

    ~ThreadPool()
    {
        // Only free blocks are released here; blocks still in use elsewhere
        // are heap blocks of their own and stay valid.
        for (void*& head : freeLists) {
            while (head) {
                void* next = *static_cast<void**>(head);
                ::operator delete(head);
                head = next;
            }
        }
    }
};

ThreadPool& CurrentPool()
{
    thread_local ThreadPool pool;
    return pool;
}

size_t ClassOf(size_t size)
{
    if (size == 0) size = 1;
    return (size + FixedBlockSizeMemoryPool::kGranularity - 1) / FixedBlockSizeMemoryPool::kGranularity - 1;
}

}  // namespace

void* FixedBlockSizeMemoryPool::AllocateFromPool(size_t size)
{
    if (size > kMaxPooledSize) return ::operator new(size);
    size_t cls = ClassOf(size);
    void*& head = CurrentPool().freeLists[cls];
    if (head) {
        void* block = head;
        head = *static_cast<void**>(block);
        return block;
    }
    return ::operator new((cls + 1) * kGranularity);
}

void FixedBlockSizeMemoryPool::ReturnToPool(void* block, size_t size)
{
    if (!block) return;
    if (size > kMaxPooledSize) {
        ::operator delete(block);
        return;
    }
    void*& head = CurrentPool().freeLists[ClassOf(size)];
    *static_cast<void**>(block) = head;
    head = block;
}
