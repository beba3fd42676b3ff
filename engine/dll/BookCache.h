// The engine's only memory of open books: the last state read per file
// handle, and the state an enumeration started from. It is bounded (the
// least recently used handle is forgotten) and never trusted on its own:
// BookStore reuses a state only when the file still holds that state's meta
// block and the checksum that ends its chain, so a closed or reused handle
// costs nothing but a fresh read.
#pragma once

#include <cstdint>

#include "../core/BookStore.h"

namespace BookCache {

pbcore::BookPtr Current(int32_t handle);
void SetCurrent(int32_t handle, pbcore::BookPtr book);
pbcore::BookPtr Enumeration(int32_t handle);
void SetEnumeration(int32_t handle, pbcore::BookPtr book);
void Forget(int32_t handle);

}  // namespace BookCache
