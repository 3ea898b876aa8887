// Storage for a run's small tables: blocks of a few sizes cut from chunks.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

namespace js {

// Blocks of a few size classes cut from chunks the pool holds until it
// ends, a block given back kept for the next table of its class. A table
// grows by whole blocks and most tables keep theirs for the run (nothing is
// collected within one), so taking one is a few instructions where the
// allocator would search its bins, and the run's end frees a few chunks
// rather than every table. The binding tables use classes of 1, 2, 4, ...
// kLargestBlock entries; the objects' property tables one class per entry
// count up to kClasses.
class EntryPool {
 public:
  // The number of size classes a pool keeps blocks of.
  static constexpr size_t kClasses = 8;
  // Blocks of 1, 2, 4, ... kLargestBlock entries; a larger binding table is
  // the allocator's.
  static constexpr size_t kLargestBlock = 16;
  EntryPool() = default;
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;
  // The class of a binding table's block of `n` entries (n <= kLargestBlock).
  static size_t size_class(size_t n) { return n <= 1 ? 0 : std::bit_width(n - 1); }
  // A block of class `cls`, `bytes` long (the class's size, the same on
  // every call for it).
  [[gnu::always_inline]] void* take(size_t cls, size_t bytes) {
    if (void* block = free_[cls]) {
      free_[cls] = *static_cast<void**>(block);
      return block;
    }
    if (static_cast<size_t>(end_ - next_) < bytes) [[unlikely]] return take_from_new_chunk(bytes);
    void* block = next_;
    next_ += bytes;
    return block;
  }
  [[gnu::always_inline]] void give(void* block, size_t cls) {
    *static_cast<void**>(block) = free_[cls];
    free_[cls] = block;
  }

 private:
  static constexpr size_t kChunkBytes = size_t{1} << 16;
  static_assert(std::bit_width(kLargestBlock) <= kClasses);
  [[gnu::noinline]] void* take_from_new_chunk(size_t bytes) {
    // What is left of the last chunk stays unused: every block is smaller
    // than a chunk by far.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
    next_ = chunks_.back().get() + bytes;
    end_ = chunks_.back().get() + kChunkBytes;
    return chunks_.back().get();
  }
  std::array<void*, kClasses> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<std::unique_ptr<char[]>> chunks_;
};

}  // namespace js
