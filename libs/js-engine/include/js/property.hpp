// Stored own properties, the ordered property map, property keys and the
// partial property descriptor.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "js/entry_pool.hpp"
#include "js/string.hpp"
#include "js/value.hpp"

namespace js {

// One stored own property: a data property (value, writable) or an accessor
// (getter and setter, each the no-value marker when absent).
struct Property {
  enum class Kind : uint8_t { Data, Accessor };
  JsValue value;   // Data: the value; Accessor: the getter or Empty
  JsValue setter;  // Accessor: the setter or Empty
  Kind kind = Kind::Data;
  uint8_t writable = 0;
  uint8_t enumerable = 0;
  uint8_t configurable = 0;

  // Entries move at every insertion: the moves stay inline, as the values'.
  Property() = default;
  [[gnu::always_inline]] Property(const Property&) = default;
  [[gnu::always_inline]] Property(Property&&) noexcept = default;
  [[gnu::always_inline]] Property& operator=(const Property&) = default;
  [[gnu::always_inline]] Property& operator=(Property&&) noexcept = default;

  // A writable, enumerable, configurable data property whose value is made
  // straight from `v`.
  template <class V>
  [[gnu::always_inline]] Property(std::in_place_t, V&& v)
      : value(std::forward<V>(v)), writable(1), enumerable(1), configurable(1) {}

  static Property data(JsValue v, bool w, bool e, bool c) {
    Property p;
    p.value = std::move(v);
    p.writable = w;
    p.enumerable = e;
    p.configurable = c;
    return p;
  }
  static Property accessor(JsValue get, JsValue set, bool e, bool c) {
    Property p;
    p.kind = Kind::Accessor;
    p.value = std::move(get);
    p.setter = std::move(set);
    p.enumerable = e;
    p.configurable = c;
    return p;
  }
  bool is_data() const { return kind == Kind::Data; }
  bool is_accessor() const { return kind == Kind::Accessor; }
  const JsValue& getter() const { return value; }
};

// A map from a 32-bit key to a Property that remembers the order of first
// insertion. Small maps are a plain list; larger ones get a hash index.
// Deleted entries leave a tombstone that the next compaction removes, so a
// run of deletions stays linear. The entries' block grows as a vector's
// would (doubling from one slot, or to the size reserved); a map given a
// pool takes its blocks of up to kLinearLimit slots from there, the pool
// outliving the map.
template <class K>
class PropertyMap {
 public:
  // Up to this many entries a table is a plain list with no hash index.
  static constexpr size_t kLinearLimit = 8;
  static_assert(kLinearLimit <= EntryPool::kClasses);
  PropertyMap() = default;
  explicit PropertyMap(EntryPool* pool) : pool_(pool) {}
  PropertyMap(PropertyMap&& o) noexcept
      : entries_(std::exchange(o.entries_, nullptr)), end_(std::exchange(o.end_, nullptr)), pool_(o.pool_),
        index_(std::move(o.index_)), capacity_(std::exchange(o.capacity_, 0)), live_(std::exchange(o.live_, 0)) {}
  PropertyMap& operator=(PropertyMap&& o) noexcept {
    if (this != &o) {
      release();
      entries_ = std::exchange(o.entries_, nullptr);
      end_ = std::exchange(o.end_, nullptr);
      capacity_ = std::exchange(o.capacity_, 0);
      pool_ = o.pool_;
      index_ = std::move(o.index_);
      live_ = std::exchange(o.live_, 0);
    }
    return *this;
  }
  ~PropertyMap() { release(); }
  const Property* find(K key) const {
    int64_t at = position(key);
    return at < 0 ? nullptr : static_cast<const Property*>(&entries_[at]);
  }
  Property* find(K key) {
    int64_t at = position(key);
    return at < 0 ? nullptr : static_cast<Property*>(&entries_[at]);
  }
  bool contains(K key) const { return position(key) >= 0; }
  // The entry at `position` when it is the live entry of `key`.
  [[gnu::always_inline]] const Property* at_position(K key, uint32_t position) const {
    // (Bounded by the entries' end, which costs no division by the entry's size.)
    const Entry* e = entries_ + position;
    if (e < end_ && e->is_live() && e->key == key) return static_cast<const Property*>(e);
    return nullptr;
  }
  // Finds `key`, trying the entry at `hint` first, and leaves the key's
  // position in `hint` (a position a caller remembered from an earlier find).
  [[gnu::always_inline]] Property* find_hinted(K key, uint32_t& hint) {
    if (const Property* p = at_position(key, hint)) return const_cast<Property*>(p);
    return find_past_hint(key, hint);
  }
  // find_hinted for a caller that has tried the entry at `hint` already:
  // the key's entry found by the scan (or the index) alone, its position
  // left in `hint`.
  [[gnu::always_inline]] Property* find_past_hint(K key, uint32_t& hint) {
    const int64_t at = position(key);
    if (at < 0) return nullptr;
    hint = static_cast<uint32_t>(at);
    return static_cast<Property*>(&entries_[at]);
  }
  // The bytes a new key's insertion would hold beside the table's own while
  // the entries move to a larger block (0 when they have room).
  uint64_t growth_bytes() const {
    if (!full()) return 0;
    return 2 * uint64_t{capacity_} * sizeof(Entry);
  }
  // Whether a new key's insertion leaves held_bytes() as it is: a spare
  // slot in a table that stays a plain list.
  bool insert_holds_no_more() const {
    return !index_ && !full() && made() < kLinearLimit;
  }
  // Inserts or replaces; a new key goes to the end of the order. True when new.
  bool insert_or_assign(K key, Property prop) {
    if (Property* p = find(key)) { *p = std::move(prop); return false; }
    insert_new(key, std::move(prop));
    return true;
  }
  // Inserts a key the map is known to lack (at the end of the order).
  void insert_new(K key, Property prop) {
    append(std::move(prop), key);
    if (index_) index_->emplace(key, made() - 1);
    else if (made() > kLinearLimit) rebuild_index();
    ++live_;
  }
  // insert_new of a writable, enumerable, configurable data property, made
  // in its slot, the value copied or moved into it once (inline: an object
  // literal's members and a constructor's new keys come here).
  template <class V>
  [[gnu::always_inline]] void insert_new_data(K key, V&& value) {
    append(std::forward<V>(value), key);
    if (index_) index_->emplace(key, made() - 1);
    else if (made() > kLinearLimit) rebuild_index();
    ++live_;
  }
  // insert_new_data into a table that insert_holds_no_more(): its spare
  // slot takes the entry, and the list stays short of an index.
  template <class V>
  [[gnu::always_inline]] void insert_in_room(K key, V&& value) {
    // (The caller has found the spare slot: the block never moves here.)
    if (full()) __builtin_unreachable();
    append(std::forward<V>(value), key);
    ++live_;
  }
  bool erase(K key) {
    int64_t at = position(key);
    if (at < 0) return false;
    static_cast<Property&>(entries_[at]) = Property();
    entries_[at].writable = kDead;
    if (index_) index_->erase(key);
    --live_;
    if (made() - live_ > 8 && made() - live_ > live_) compact();
    return true;
  }
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  // Visits (key, property) in insertion order.
  template <class F>
  void for_each(F&& f) const {
    for (const Entry* e = entries_; e != end_; ++e) if (e->is_live()) f(e->key, static_cast<const Property&>(*e));
  }
  template <class F>
  void for_each_mut(F&& f) {
    for (Entry* e = entries_; e != end_; ++e) if (e->is_live()) f(e->key, static_cast<Property&>(*e));
  }
  // Makes room for `n` entries in all, so a table whose keys are known
  // holds no spare slots.
  void reserve(size_t n) { if (!index_ && n <= kLinearLimit && n > capacity_) move_to_block(static_cast<uint32_t>(n)); }
  // The bytes the table holds beyond its header: entry slots (spare ones
  // too) and, once indexed, the hash index's nodes and buckets.
  uint64_t held_bytes() const {
    uint64_t n = block_bytes(capacity_);
    if (index_) n += sizeof(*index_) + index_->size() * kIndexNodeBytes + index_->bucket_count() * sizeof(void*);
    return n;
  }
  // What held_bytes() reads for a plain list made empty and grown to `n`
  // entries (at most kLinearLimit) one insertion at a time, its block
  // doubling from one slot.
  static uint64_t grown_list_bytes(size_t n) { return block_bytes(n ? std::bit_ceil(n) : 0); }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(live_);
    for_each([&](K k, const Property&) { out.push_back(k); });
    return out;
  }

 private:
  // The entries' block of `capacity` slots with its allocator header.
  static uint64_t block_bytes(size_t capacity) { return capacity * sizeof(Entry) + (capacity ? 16 : 0); }
  // One node of the hash index as the allocator hands it out.
  static constexpr uint64_t kIndexNodeBytes = 32;
  // The key sits in the tail padding of the property; a deleted entry is
  // marked by a writable byte of kDead.
  static constexpr uint8_t kDead = 0xFF;
  struct Entry : Property {
    Entry(Property p, K k) : Property(std::move(p)), key(k) {}
    template <class V>
    [[gnu::always_inline]] Entry(V&& v, K k) requires std::is_convertible_v<V&&, const JsValue&>
        : Property(std::in_place, std::forward<V>(v)), key(k) {}
    K key;
    bool is_live() const { return writable != kDead; }
  };
  int64_t position(K key) const {
    if (!index_) {
      // A small table's scan in place: a miss (a method read on an
      // instance, whose prototype holds the key) is the common case. It
      // walks the entries up to their end, which costs no division by the
      // entry's size.
      const Entry* const first = entries_;
      const Entry* const last = end_;
      for (const Entry* e = first; e != last; ++e)
        if (e->is_live() && e->key == key) return e - first;
      return -1;
    }
    auto it = index_->find(key);
    return it == index_->end() ? -1 : static_cast<int64_t>(it->second);
  }
  void rebuild_index() {
    index_.reset();
    if (made() <= kLinearLimit) return;
    index_ = std::make_unique<std::unordered_map<K, uint32_t>>();
    index_->reserve(made());
    for (uint32_t i = 0; i < made(); ++i)
      if (entries_[i].is_live()) index_->emplace(entries_[i].key, i);
  }
  // Moves the live entries to a block of exactly their number.
  void compact() {
    Entry* kept = take_block(live_);
    Entry* to = kept;
    for (Entry* e = entries_; e != end_; ++e)
      if (e->is_live()) new (to++) Entry(std::move(*e));
    swap_block(kept, to, live_);
    rebuild_index();
  }
  // The entries made (tombstones too) and whether they fill the block.
  uint32_t made() const { return static_cast<uint32_t>(end_ - entries_); }
  bool full() const { return end_ == entries_ + capacity_; }
  // Appends an entry made from `args`, the block doubling (from one slot)
  // when full.
  template <class... A>
  [[gnu::always_inline]] void append(A&&... args) {
    if (full()) [[unlikely]] return append_growing(std::forward<A>(args)...);
    new (end_) Entry(std::forward<A>(args)...);
    ++end_;
  }
  template <class... A>
  void append_growing(A&&... args) {
    const uint32_t capacity = capacity_ ? 2 * capacity_ : 1;
    Entry* block = take_block(capacity);
    // (Made before the entries move: the arguments may be one of them.)
    new (block + made()) Entry(std::forward<A>(args)...);
    Entry* last = move_entries_to(block);
    swap_block(block, last + 1, capacity);
  }
  // Moves the entries to a new block of `capacity` slots.
  void move_to_block(uint32_t capacity) {
    Entry* block = take_block(capacity);
    swap_block(block, move_entries_to(block), capacity);
  }
  // Moves the entries to the start of `block`; the end of the moved ones.
  Entry* move_entries_to(Entry* block) {
    for (Entry* e = entries_; e != end_; ++e, ++block) new (block) Entry(std::move(*e));
    return block;
  }
  // Ends the entries in the block held and gives it back; the map then
  // holds `block` with its entries made up to `end` and `capacity` slots.
  void swap_block(Entry* block, Entry* end, uint32_t capacity) {
    if (entries_) release();
    entries_ = block;
    end_ = end;
    capacity_ = capacity;
  }
  void release() {
    std::destroy(entries_, end_);
    give_block(entries_, capacity_);
  }
  // A block of `capacity` slots: the pool's while the table stays a plain
  // list, else the allocator's (none for no slots).
  [[gnu::always_inline]] Entry* take_block(size_t capacity) {
    if (capacity == 0) return nullptr;
    if (pool_ && capacity <= kLinearLimit) [[likely]]
      return static_cast<Entry*>(pool_->take(capacity - 1, capacity * sizeof(Entry)));
    return static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
  }
  [[gnu::always_inline]] void give_block(Entry* block, size_t capacity) {
    if (!block) return;
    if (pool_ && capacity <= kLinearLimit) pool_->give(block, capacity - 1);
    else ::operator delete(block, capacity * sizeof(Entry));
  }
  Entry* entries_ = nullptr;
  Entry* end_ = nullptr;  // past the entries made, tombstones too
  EntryPool* pool_ = nullptr;
  std::unique_ptr<std::unordered_map<K, uint32_t>> index_;  // present above kLinearLimit entries
  uint32_t capacity_ = 0;  // slots in the block
  uint32_t live_ = 0;
};

// The key operand of the internal methods: a string or a symbol. A key
// normally owns its text; `borrowed` makes one that only refers to text the
// caller keeps alive for the duration of a call (the fast path of reads and
// writes by a key text).
class PropertyKey {
 public:
  PropertyKey(JsString s) : text_(std::move(s)), view_(text_.view()) {}
  PropertyKey(std::string_view s) : text_(s), view_(text_.view()) {}
  PropertyKey(const char* s) : PropertyKey(std::string_view(s)) {}
  PropertyKey(const PropertyKey& o) : text_(o.text()), view_(text_.view()), sym_(o.sym_), is_symbol_(o.is_symbol_) {}
  PropertyKey(PropertyKey&& o) noexcept
      : text_(o.owned_ ? std::move(o.text_) : JsString(o.view_)),
        view_(text_.view()), sym_(o.sym_), is_symbol_(o.is_symbol_) {}
  PropertyKey& operator=(const PropertyKey& o) {
    if (this != &o) { PropertyKey t(o); *this = std::move(t); }
    return *this;
  }
  PropertyKey& operator=(PropertyKey&& o) noexcept {
    if (this != &o) {
      text_ = o.owned_ ? std::move(o.text_) : JsString(o.view_);
      view_ = text_.view();
      sym_ = o.sym_;
      is_symbol_ = o.is_symbol_;
      owned_ = true;
    }
    return *this;
  }
  static PropertyKey borrowed(std::string_view s) {
    PropertyKey k{JsString()};
    k.view_ = s;
    k.owned_ = false;
    return k;
  }
  static PropertyKey symbol(SymbolId id) { PropertyKey k{JsString()}; k.is_symbol_ = true; k.sym_ = id; return k; }
  bool is_symbol() const { return is_symbol_; }
  bool is_string() const { return !is_symbol_; }
  JsString text() const { return owned_ ? text_ : JsString(view_); }
  std::string_view view() const { return view_; }
  SymbolId sym() const { return sym_; }
  // The key as a value handed to a trap: a Str or a Symbol.
  JsValue to_value() const { return is_symbol_ ? JsValue::symbol(sym_) : JsValue::string(text()); }
  friend bool operator==(const PropertyKey& a, const PropertyKey& b) {
    return a.is_symbol_ == b.is_symbol_ && (a.is_symbol_ ? a.sym_ == b.sym_ : a.view_ == b.view_);
  }

 private:
  JsString text_;
  std::string_view view_;
  SymbolId sym_ = 0;
  bool is_symbol_ = false;
  bool owned_ = true;
};

// The answer of a lookup along the prototype chain.
struct PropertyLookup {
  enum class Kind : uint8_t { NotFound, Data, Accessor };
  Kind kind = Kind::NotFound;
  JsValue value;   // Data: the value; Accessor: the getter or Empty
  JsValue setter;  // Accessor: the setter or Empty
  bool writable = false;
};

// A partial descriptor: absent fields are Empty values or the tri-state 2.
struct PropertyDescriptor {
  JsValue value = JsValue::empty();
  JsValue get = JsValue::empty();
  JsValue set = JsValue::empty();
  uint8_t enumerable = 2;
  uint8_t configurable = 2;
  uint8_t writable = 2;

  bool is_accessor() const { return get.is_present() || set.is_present(); }
  bool is_data() const { return value.is_present() || writable != 2; }
  bool is_generic() const { return !is_accessor() && !is_data(); }
  static PropertyDescriptor full_data(JsValue v, bool w, bool e, bool c) {
    PropertyDescriptor d;
    d.value = std::move(v);
    d.writable = w;
    d.enumerable = e;
    d.configurable = c;
    return d;
  }
};

}  // namespace js
