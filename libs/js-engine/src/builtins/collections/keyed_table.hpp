// The storage of the keyed collections: an insertion-ordered hash table
// keyed by SameValueZero.
//
// Entries sit in one vector in insertion order; a deleted entry becomes a
// hole (its key is the Empty marker) until the table compacts. Every entry
// also hangs in the chain of its hash bucket, so a lookup costs one hash and
// a walk along a short chain; each entry keeps its key's hash. The hash is keyed with a secret chosen once per
// process, so no set of keys a script can pick in advance piles up in one
// chain.
//
// Walks over the live table (iterators, forEach, the Set methods' walks)
// hold a cursor: the index of the next entry to look at. A walk sees entries
// appended after it started and skips entries deleted before it reaches
// them. When holes are dropped, every open cursor moves back by the number
// of holes in front of it, so walks continue exactly where they were.
// Compaction waits until the holes outnumber both the live entries and the
// open cursors, so its cost is paid for by the deletions that made the holes.
//
// The table counts what it holds (entry slots, buckets, cursors) in the
// heap's storage counter, which the interpreter compares with its storage
// ceiling at the next checkpoint. Table operations run no script code and
// charge no steps: the natives do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "js/heap.hpp"
#include "js/value.hpp"

namespace js {

// SameValueZero's hash: equal under SameValueZero gives equal hashes.
uint64_t keyed_hash(const JsValue& key);

class KeyedTable {
 public:
  struct Entry {
    JsValue key;    // Empty: a deleted entry
    JsValue value;  // undefined for Sets
    uint32_t chain = 0;  // the next entry of the same bucket, or kNone
    uint32_t hash = 0;   // the key's hash (its low half), kept so that no
                         // rebuild or removal hashes the key again and a
                         // chain's walk compares only keys of equal hash
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  KeyedTable();
  KeyedTable(const KeyedTable&) = delete;
  KeyedTable& operator=(const KeyedTable&) = delete;

  // A number no other table of the process has, so a walk can tell that a
  // collection's storage is still the table it started on.
  uint64_t serial() const { return serial_; }
  // Live entries.
  size_t size() const { return live_; }
  // One past the last entry index (holes included): walks run up to it.
  size_t end() const { return entries_.size(); }
  // The entry at `index`, or null for a hole or an index past the end.
  const Entry* at(size_t index) const;

  // The index of the live entry whose key is `key` under SameValueZero.
  // Inline, as get: a look-up passes through no layer on its way to the
  // chain's walk.
  std::optional<size_t> find(const JsValue& key) const {
    if (buckets_.empty() || key.is_empty()) return std::nullopt;
    return find_hashed(key, table_hash(key));
  }
  bool has(const JsValue& key) const { return find(key).has_value(); }
  // The value stored under `key`, or null.
  const JsValue* get(const JsValue& key) const {
    auto i = find(key);
    return i ? &entries_[*i].value : nullptr;
  }
  // Inserts `key` (-0 stored as +0) with `value`, or replaces the value of
  // the entry already there, which keeps its place. True when inserted. The
  // values are copied only into the slot they end in.
  bool set(ObjectHeap& heap, const JsValue& key, const JsValue& value);
  // Removes the entry of `key`; false when there is none.
  bool remove(ObjectHeap& heap, const JsValue& key);
  // Removes every entry; open cursors move to the start.
  void clear(ObjectHeap& heap);
  // A new table with the live entries of this one, in order.
  KeyedTablePtr copy(ObjectHeap& heap) const;

  // Cursors: a new one starts at index 0.
  uint32_t open_cursor(ObjectHeap& heap);
  void close_cursor(uint32_t cursor);
  // Moves the cursor past the next live entry and gives that entry's index,
  // or none at the end. `skipped` receives the number of holes passed.
  std::optional<size_t> advance(uint32_t cursor, uint64_t& skipped);

  // What the table now counts in the heap's storage counter.
  uint64_t charged_bytes() const { return charged_; }

 private:
  // The hash a table files `key` under: a string's kept hash is taken
  // without a call (keyed_hash works it out the first time).
  static uint32_t table_hash(const JsValue& key) {
    if (key.is_string())
      if (uint32_t kept = key.as_string().kept_hash()) return kept;
    return static_cast<uint32_t>(keyed_hash(key));
  }
  std::optional<size_t> find_hashed(const JsValue& key, uint32_t hash) const;
  // find_hashed's walk for any key.
  [[gnu::noinline]] std::optional<size_t> find_any(const JsValue& key, uint32_t hash) const;
  bool set_hashed(ObjectHeap& heap, const JsValue& key, const JsValue& value, uint32_t hash);
  // Rebuilds the buckets for `capacity` entries, dropping holes first when
  // `compact` (and moving the cursors back accordingly).
  void rebuild(ObjectHeap& heap, size_t capacity, bool compact);
  void maybe_compact(ObjectHeap& heap);
  void recount(ObjectHeap& heap);

  uint64_t serial_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> buckets_;  // a power of two, each the first entry of its chain
  size_t capacity_ = 0;            // entries the buckets are sized for
  size_t live_ = 0;
  std::vector<uint64_t> cursors_;  // positions; kClosed marks a free slot
  std::vector<uint32_t> free_cursors_;
  size_t open_cursors_ = 0;
  uint64_t charged_ = 0;
  static constexpr uint64_t kClosed = UINT64_MAX;
};

// Makes an empty table.
KeyedTablePtr make_keyed_table(ObjectHeap& heap);

// A table that lives during one native call (a result being built, an
// index): what it holds is given back to the storage counter when it goes,
// unless it was released to become a collection's storage.
class ScratchTable {
 public:
  explicit ScratchTable(ObjectHeap& heap) : heap_(heap), table_(make_keyed_table(heap)) {}
  ScratchTable(ObjectHeap& heap, KeyedTablePtr table) : heap_(heap), table_(std::move(table)) {}
  ScratchTable(const ScratchTable&) = delete;
  ScratchTable& operator=(const ScratchTable&) = delete;
  ~ScratchTable() {
    if (table_) table_->clear(heap_);
  }
  KeyedTable* operator->() const { return table_.get(); }
  KeyedTable& operator*() const { return *table_; }
  KeyedTablePtr release() { return std::move(table_); }

 private:
  ObjectHeap& heap_;
  KeyedTablePtr table_;
};

}  // namespace js
