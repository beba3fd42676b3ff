#include "FixedBlockSizeMemoryPool.h"

#include <windows.h>

namespace {

constexpr size_t kClasses = FixedBlockSizeMemoryPool::kMaxPooledSize / FixedBlockSizeMemoryPool::kGranularity;

// One free list per block size class. A free block stores the link to the
// next free block in its own first bytes.
struct Pool {
    void* freeLists[kClasses] = {};

    void ReleaseFreeBlocks() {
        // Only free blocks are released; blocks still in use elsewhere are
        // heap blocks of their own and stay valid.
        for (void*& head : freeLists) {
            while (head) {
                void* next = *static_cast<void**>(head);
                ::operator delete(head);
                head = next;
            }
        }
    }
};

void WINAPI ReleaseThreadPool(void* data) {
    if (!data) return;
    auto* pool = static_cast<Pool*>(data);
    pool->ReleaseFreeBlocks();
    delete pool;
}

// Each thread's pool lives in a fiber-local slot whose callback frees it
// when the thread ends. (C++ thread_local objects with destructors are not
// reliable with this toolchain's emulated TLS.) Without a slot, one shared
// pool serves every thread under a lock.
DWORD PoolSlot() {
    static const DWORD slot = FlsAlloc(ReleaseThreadPool);
    return slot;
}

Pool g_sharedPool;
SRWLOCK g_sharedLock = SRWLOCK_INIT;

Pool* ThreadPool() {
    DWORD slot = PoolSlot();
    if (slot == FLS_OUT_OF_INDEXES) return nullptr;
    auto* pool = static_cast<Pool*>(FlsGetValue(slot));
    if (!pool) {
        pool = new (std::nothrow) Pool;
        if (!pool || !FlsSetValue(slot, pool)) {
            delete pool;
            return nullptr;
        }
    }
    return pool;
}

size_t ClassOf(size_t size) {
    if (size == 0) size = 1;
    return (size + FixedBlockSizeMemoryPool::kGranularity - 1) / FixedBlockSizeMemoryPool::kGranularity - 1;
}

void* Pop(Pool& pool, size_t cls) {
    void*& head = pool.freeLists[cls];
    if (!head) return nullptr;
    void* block = head;
    head = *static_cast<void**>(block);
    return block;
}

void Push(Pool& pool, size_t cls, void* block) {
    void*& head = pool.freeLists[cls];
    *static_cast<void**>(block) = head;
    head = block;
}

}  // namespace

void* FixedBlockSizeMemoryPool::AllocateFromPool(size_t size) {
    if (size > kMaxPooledSize) return ::operator new(size);
    size_t cls = ClassOf(size);
    void* block = nullptr;
    if (Pool* pool = ThreadPool()) {
        block = Pop(*pool, cls);
    } else {
        AcquireSRWLockExclusive(&g_sharedLock);
        block = Pop(g_sharedPool, cls);
        ReleaseSRWLockExclusive(&g_sharedLock);
    }
    return block ? block : ::operator new((cls + 1) * kGranularity);
}

void FixedBlockSizeMemoryPool::ReturnToPool(void* block, size_t size) {
    if (!block) return;
    if (size > kMaxPooledSize) {
        ::operator delete(block);
        return;
    }
    if (Pool* pool = ThreadPool()) {
        Push(*pool, ClassOf(size), block);
    } else {
        AcquireSRWLockExclusive(&g_sharedLock);
        Push(g_sharedPool, ClassOf(size), block);
        ReleaseSRWLockExclusive(&g_sharedLock);
    }
}
