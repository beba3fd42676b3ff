/*
 * Keeps book states for a few file handles in a fixed table, with one mutex around every access.
 * Reading and setting both go through SlotFor, so even asking about an unknown handle claims a
 * slot and can push out another handle's states.
 */
#include "BookCache.h"

#include <mutex>

namespace BookCache {
namespace {

constexpr int kSlots = 8;

struct Slot {
    int32_t handle = -1;
    // Zero marks a slot as unused; it is below every clock value given out, so free slots are
    // taken before live ones.
    uint64_t used = 0;
    pbcore::BookPtr current;
    pbcore::BookPtr enumeration;
};

std::mutex g_mutex;
Slot g_slots[kSlots];
uint64_t g_clock = 0;

// The handle's slot, or the least recently used one taken over for it.
Slot& SlotFor(int32_t handle) {
    // The caller must hold g_mutex, also while it uses the returned reference.
    Slot* victim = &g_slots[0];
    for (Slot& s : g_slots) {
        if (s.handle == handle) {
            s.used = ++g_clock;
            return s;
        }
        if (s.used < victim->used) victim = &s;
    }
    *victim = Slot();
    victim->handle = handle;
    victim->used = ++g_clock;
    return *victim;
}

}  // namespace

pbcore::BookPtr Current(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return SlotFor(handle).current;
}

void SetCurrent(int32_t handle, pbcore::BookPtr book) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SlotFor(handle).current = std::move(book);
}

pbcore::BookPtr Enumeration(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return SlotFor(handle).enumeration;
}

void SetEnumeration(int32_t handle, pbcore::BookPtr book) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SlotFor(handle).enumeration = std::move(book);
}

void Forget(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Searches directly, since SlotFor would claim a slot for a handle that has none.
    for (Slot& s : g_slots)
        if (s.handle == handle) s = Slot();
}

}  // namespace BookCache
