// What the JSON files share: the parser, the parse records a reviver reads,
// the accounting of the bytes a JSON operation holds, and the natives.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/run_stop.hpp"
#include "js/value.hpp"

namespace js::json {

// The end of the plain run from `at`: the first quote, backslash or
// control character (what a JSON string literal escapes), or the end of
// the text. Eight bytes at a time while they all lie in the text: a byte
// is flagged when it is below 0x20 or equals one of the two (bytes of 0x80
// and above never are).
inline size_t plain_run_end(std::string_view text, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, sizeof w);
    // For each byte b: (b - k) sets its top bit when b < k (for b < 0x80);
    // `~w` keeps only bytes below 0x80 in that test.
    const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
    const uint64_t flags = ((w - kOnes * 0x20) | (quote - kOnes) | (slash - kOnes)) & ~w & kHigh;
    // A borrow only runs up from a flagged byte: the lowest flag is exact.
    if (flags) {
      if constexpr (std::endian::native == std::endian::little)
        return at + static_cast<size_t>(std::countr_zero(flags) >> 3);
      break;
    }
  }
  while (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++at;
  }
  return at;
}

// A thrown SyntaxError: the base text followed by " in JSON".
std::unexpected<EngineError> syntax_error_in_json(std::string_view base);

// The bytes a JSON operation holds outside the heap's own tables, counted
// in the heap's storage counter while they are held (so the storage ceiling
// sees them at the next checkpoint) and given back when the holder ends.
class HeldBytes {
 public:
  explicit HeldBytes(ObjectHeap& heap) : heap_(heap) {}
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { heap_.shrink_storage(held_); }
  void add(uint64_t n) {
    heap_.grow_storage(n);
    held_ += n;
  }
  void release(uint64_t n) {
    n = n > held_ ? held_ : n;
    heap_.shrink_storage(n);
    held_ -= n;
  }
  // Holds exactly `n` bytes from now on.
  void set(uint64_t n) {
    if (n > held_) add(n - held_);
    else release(held_ - n);
  }

 private:
  ObjectHeap& heap_;
  uint64_t held_ = 0;
};

// Step charges that test the ceilings only when what the test reads may
// have moved since the last test this watch made. A JSON operation's own
// work moves it only by making objects, holding storage, counting string
// bytes and interning keys, which the watch compares; a script that may
// have run is told to it. With nothing moved a test would find what the
// last one found (no ceiling passed, no storage steps due), so the steps
// alone are charged and the step ceiling tested, as the test would. A stop
// of all runs, set from another thread, is looked for at every charge.
class CeilingWatch {
 public:
  explicit CeilingWatch(Interp& interp) : interp_(interp) {}
  Result<void> charge(uint64_t n) {
    if (tested_ && unmoved() && !runs_stopped()) {
      interp_.steps = n > UINT64_MAX - interp_.steps ? UINT64_MAX : interp_.steps + n;
      if (interp_.steps > interp_.max_steps) return step_ceiling_reached();
      return {};
    }
    JS_CHECK(charge_steps(interp_, n));
    tested_ = true;
    objects_ = interp_.heap.size();
    storage_ = interp_.heap.storage_bytes;
    strings_ = interp_.strings.bytes();
    keys_ = interp_.heap.interner.size();
    return {};
  }
  // A script may have run (or anything else the watch does not compare).
  void moved() { tested_ = false; }

 private:
  bool unmoved() const {
    return interp_.heap.size() == objects_ && interp_.heap.storage_bytes == storage_ &&
           interp_.strings.bytes() == strings_ && interp_.heap.interner.size() == keys_ &&
           !interp_.heap.key_limit_reached;
  }
  Interp& interp_;
  bool tested_ = false;
  size_t objects_ = 0;
  uint64_t storage_ = 0;
  uint64_t strings_ = 0;
  size_t keys_ = 0;
};

// What the parser saw for one value, kept only when a reviver will read it:
// the value it made, and for a primitive the byte range of its source text;
// for a container its children (elements in order, or members with keys).
struct ParseRecord {
  JsValue value;
  uint32_t source_begin = 0;
  uint32_t source_end = 0;
  uint32_t first_child = 0;
  uint32_t child_count = 0;
  bool primitive = false;
  bool array = false;
};
struct ParseRecords {
  std::vector<ParseRecord> nodes;
  std::vector<uint32_t> children;   // node indices, each container's run contiguous
  std::vector<JsString> child_keys; // a member's key beside its child; empty for elements
  uint32_t root = 0;
};

// Parses the whole text as one JSON value. With `records`, fills them for
// every value. Charges a step per value and per 64 bytes of decoded string
// text; SyntaxErrors as the messages in json.hpp say.
Completion parse_json_text(Interp& interp, const JsString& text, ParseRecords* records, HeldBytes& held);

Completion json_parse(Interp& interp, const JsValue& this_value, Args args);
Completion json_stringify(Interp& interp, const JsValue& this_value, Args args);

// EnumerableOwnProperties(O, key): the own enumerable string keys, through
// a proxy's traps.
Result<std::vector<JsString>> enumerable_own_string_keys(Interp& interp, ObjId id);

// Whether every own key of the object sits in its own string-keyed table
// (or its symbol table): no internal slots (so no proxy), no elements, no
// table still to be made.
inline bool keys_in_own_table(const ObjectHeap& heap, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  return !rec.data && !rec.array && !rec.table_waits;
}
// For such an object that never had an index-like key, the interned ids
// of its enumerable string-keyed entries in table order, read straight from
// the table and charged as [[OwnPropertyKeys]] charges (the steps and the
// room of every own key) before they are listed. False, with nothing done
// or charged, for any other object.
Result<bool> table_enumerable_ids(Interp& interp, ObjId id, std::vector<KeyId>& ids);
// The same listing with each key's text made a string of the run beside
// its id.
Result<bool> table_enumerable_keys(Interp& interp, ObjId id, std::vector<JsString>& keys, std::vector<KeyId>& ids);

}  // namespace js::json
