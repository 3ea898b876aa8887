// The states behind the Iterator family's objects: Iterator.from wrappers,
// the lazy helpers (map, filter, take, drop, flatMap), Iterator.concat and
// Iterator.zip / zipKeyed. Each object carries only the index of its row;
// rows are appended and never freed within a run.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "js/property.hpp"
#include "js/value.hpp"

namespace js {

// An iterator and the "next" method read once when it was opened.
struct IteratorPair {
  JsValue iterator;
  JsValue next;
};

enum class HelperKind : uint8_t { Map, Filter, Take, Drop, FlatMap };

struct HelperState {
  IteratorPair underlying;
  JsValue callback;
  std::optional<IteratorPair> inner;  // flatMap: the iterator being drained
  double counter = 0;                 // the callback index, or the take/drop count left
  bool done = false;
  bool running = false;
  bool started = false;  // next was called at least once
  HelperKind kind = HelperKind::Map;
};

struct ConcatState {
  std::vector<std::pair<JsValue, JsValue>> iterables;  // (item, its Symbol.iterator method)
  std::optional<IteratorPair> current;
  uint64_t next_index = 0;
  bool done = false;
  bool running = false;
};

enum class ZipMode : uint8_t { Shortest, Longest, Strict };

struct ZipState {
  std::vector<std::optional<IteratorPair>> iterators;  // absent once finished (longest mode)
  std::vector<uint64_t> open;                          // unfinished iterators, ascending
  std::vector<JsValue> padding;
  std::vector<PropertyKey> keys;  // zipKeyed only
  ZipMode mode = ZipMode::Shortest;
  uint8_t state = 0;  // 0 not started, 1 suspended, 2 running, 3 done
};

struct IteratorTables {
  std::vector<IteratorPair> wrapped;
  std::vector<HelperState> helpers;
  std::vector<ConcatState> concats;
  std::vector<ZipState> zips;
  // Bytes of the states, counted against the storage ceiling. States are
  // only ever added, through add.
  uint64_t bytes = 0;

  // Appends a state to its table and counts it; gives its index.
  template <class T>
  uint32_t add(std::vector<T>& table, T state) {
    table.push_back(std::move(state));
    bytes += sizeof(T);
    return static_cast<uint32_t>(table.size() - 1);
  }
};

}  // namespace js
