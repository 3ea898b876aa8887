#include "common/heap.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace vorn::heap {

void prefault(std::size_t bytes) {
  // A block of that size comes from the free top of the heap (growing it
  // when needed); freed, it goes back there, its pages now present, and the
  // allocations that follow are carved from it in order. Every page the
  // block spans, also the two it shares: the allocator's own records at
  // its ends are written there.
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = at & ~(kPage - 1);
  const std::uintptr_t to = (at + bytes + kPage - 1) & ~(kPage - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  std::free(block);
}

}  // namespace vorn::heap
