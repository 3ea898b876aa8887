// The evaluator's private state: the environment arena and the dispatchers
// over expressions and statements.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "front/prepass.hpp"
#include "interp/repeated_call.hpp"
#include "js/ast.hpp"
#include "js/completion.hpp"
#include "js/engine.hpp"
#include "js/entry_pool.hpp"
#include "js/interp.hpp"
#include "js/object.hpp"
#include "js/property.hpp"

namespace js {

struct Binding {
  JsValue value;
  bool is_mutable = true;
  bool initialized = true;
  // Immutable, but an assignment in sloppy code is ignored instead of
  // refused (a named function expression's own name).
  bool sloppy_assignment_ignored = false;
};

// A record's bindings in the order they were made, held in one vector and
// found by comparing names; a table that grows large gets a hash index, so a
// lookup never costs more than a few comparisons. The names are views of
// text that outlives every record of the run (the program's own names, fixed
// words, or the evaluator's pool of names): a binding holds no copy.
// Two names' texts are the same (the same view of a text needs no comparing).
inline bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The pool the binding tables made on this thread take their blocks from
// (the running evaluator's arena's, see EnvArena), if any.
inline thread_local EntryPool* entry_pool_in_use = nullptr;

// A binding table's allocator: a block from the pool in use when the table
// is small enough, else from the allocator, each led by a word naming the
// pool it came from (none for the allocator's) so that it goes back there
// whichever pool is in use by then.
template <class T>
struct PooledEntries {
  using value_type = T;
  static_assert(alignof(T) <= sizeof(EntryPool*));
  PooledEntries() = default;
  template <class U>
  PooledEntries(const PooledEntries<U>&) {}
  [[gnu::always_inline]] T* allocate(size_t n) {
    EntryPool* pool = entry_pool_in_use;
    void* block;
    if (pool && n <= EntryPool::kLargestBlock) [[likely]] {
      size_t cls = EntryPool::size_class(n);
      block = pool->take(cls, kLead + (sizeof(T) << cls));
    } else {
      pool = nullptr;
      block = ::operator new(kLead + n * sizeof(T));
    }
    *static_cast<EntryPool**>(block) = pool;
    return reinterpret_cast<T*>(static_cast<char*>(block) + kLead);
  }
  [[gnu::always_inline]] void deallocate(T* p, size_t n) {
    void* block = reinterpret_cast<char*>(p) - kLead;
    if (EntryPool* pool = *static_cast<EntryPool**>(block)) pool->give(block, EntryPool::size_class(n));
    else ::operator delete(block, kLead + n * sizeof(T));
  }
  friend bool operator==(const PooledEntries&, const PooledEntries&) { return true; }

 private:
  static constexpr size_t kLead = sizeof(EntryPool*);
};

class BindingTable {
 public:
  using Entry = std::pair<std::string_view, Binding>;
  // Tables larger than this are indexed.
  static constexpr size_t kLinearLimit = 12;
  // What one entry holds, and what the index adds per entry once built
  // (its node and bucket).
  static constexpr uint64_t kEntryBytes = sizeof(Entry);
  static constexpr uint64_t kIndexEntryBytes = 64;

  BindingTable() = default;
  BindingTable(const BindingTable& o) : entries_(o.entries_) { if (o.index_) rebuild_index(); }
  BindingTable& operator=(const BindingTable& o) {
    if (this != &o) {
      entries_ = o.entries_;
      index_.reset();
      if (o.index_) rebuild_index();
    }
    return *this;
  }
  BindingTable(BindingTable&&) noexcept = default;
  BindingTable& operator=(BindingTable&&) noexcept = default;

  Entry* find(std::string_view name) {
    if (entries_.empty()) return nullptr;  // most records a name walks past
    int64_t at = position(name);
    return at < 0 ? nullptr : &entries_[static_cast<size_t>(at)];
  }
  const Entry* find(std::string_view name) const { return const_cast<BindingTable*>(this)->find(name); }
  bool contains(std::string_view name) const { return position(name) >= 0; }
  size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  Binding& at(std::string_view name) { return find(name)->second; }
  // The entry at `index` (in the order entries were made).
  Entry& entry(size_t index) { return entries_[index]; }
  // The entries in order, one after another.
  Entry* entries() { return entries_.data(); }
  const Entry& entry(size_t index) const { return entries_[index]; }
  size_t size() const { return entries_.size(); }
  int64_t position(std::string_view name) const;
  // Adds or replaces; a new name answers the bytes the table grew by
  // (its entry, and the index when there is one or it is built now). The
  // name's text must outlive the table (see above).
  std::pair<bool, uint64_t> insert_or_assign(std::string_view name, Binding b);
  // Adds a name the table is known to lack; answers the bytes it grew by.
  uint64_t append(std::string_view name, Binding&& b) {
    entries_.emplace_back(name, std::move(b));
    if (!index_ && entries_.size() <= kLinearLimit) [[likely]] return kEntryBytes;
    return index_last();
  }
  // The same for an initialized binding of `value`, made in place.
  // The same in a table known to stay within the linear limit, as a call's
  // record with few names does: no index to keep.
  template <typename V>
  uint64_t append_unindexed(std::string_view name, V&& value, bool is_mutable = true) {
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                          std::forward_as_tuple(std::forward<V>(value), is_mutable, true));
    return kEntryBytes;
  }
  template <typename V>
  uint64_t append_value(std::string_view name, V&& value, bool is_mutable = true) {
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                          std::forward_as_tuple(std::forward<V>(value), is_mutable, true));
    if (!index_ && entries_.size() <= kLinearLimit) [[likely]] return kEntryBytes;
    return index_last();
  }
  Binding& operator[](std::string_view name) {
    if (Entry* e = find(name)) return e->second;
    insert_or_assign(name, Binding{});
    return entries_.back().second;
  }
  void reserve(size_t n) { entries_.reserve(n); }
  // Makes an unindexed table hold `n` entries: those past `n` are dropped,
  // and new ones are unnamed and undefined until the caller sets them.
  void resize_unindexed(size_t n) { entries_.resize(n); }
  // Empties the table of a released record. Its storage stays for the
  // record made next in the same place (no new record allocates it again),
  // unless it holds more than `keep` entries, when it is given back to the
  // allocator: a released slot keeps little that the storage counter no
  // longer sees.
  [[gnu::always_inline]] void clear_for_reuse(size_t keep) {
    index_.reset();
    if (entries_.capacity() > keep) decltype(entries_)().swap(entries_);
    else entries_.clear();
  }
  size_t capacity() const { return entries_.capacity(); }
  bool indexed() const { return index_ != nullptr; }
  // Places the entries of `names` one after another in that order, up to
  // the first name the table lacks (moving them to the front unless they
  // already follow each other); answers where they start and how many.
  std::pair<size_t, size_t> arrange(const std::vector<std::string>& names);
  size_t arrange_at_front(const std::vector<std::string>& names);
  // The bytes the whole table holds by the same measure.
  uint64_t held_bytes() const;
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  void rebuild_index();
  // Indexes the entry just appended (building the index when the table has
  // just outgrown a linear search); answers the bytes the append cost.
  uint64_t index_last();
  std::vector<Entry, PooledEntries<Entry>> entries_;
  // Names to entry positions.
  std::unique_ptr<std::unordered_map<std::string_view, uint32_t>> index_;
};

// The texts of the names the run's records bind, each kept once for the
// whole run: every such name comes from the program's text or is a fixed
// word, so the pool is bounded by the program. The texts asked for lately
// are remembered by their address (taken only when the text is the same),
// so a name of the program tree is found again without hashing.
class NamePool {
 public:
  // `name`'s text as the pool keeps it; `added` receives what a text new to
  // the pool costs (its node and, when long, its characters).
  std::string_view keep(std::string_view name, uint64_t& added);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Recent {
    const char* text = nullptr;
    std::string_view kept;
  };
  static constexpr size_t kRecent = 256;
  std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
  std::array<Recent, kRecent> recent_{};
};

// The numbering of a record: the `count` entries of its table from `first`
// on are its numbered bindings, in the resolver's order. (A call's
// `arguments` is numbered last: a call that does not bind it numbers one
// fewer, and the resolver's number for it is past the count.) A copied
// record starts with none (the copy renumbers itself); a moved one keeps it.
struct NumberedBindings {
  uint32_t first = 0;
  uint32_t count = 0;
  NumberedBindings() = default;
  NumberedBindings(const NumberedBindings&) {}
  NumberedBindings& operator=(const NumberedBindings&) {
    first = count = 0;
    return *this;
  }
  NumberedBindings(NumberedBindings&&) noexcept = default;
  NumberedBindings& operator=(NumberedBindings&&) noexcept = default;
};

// What few records need, kept beside the record and made on first use:
// a field initializer's home object and a construct's new.target (function
// records), a `with` statement's object, and the last outward walk from the
// record.
struct EnvRarePart {
  // Function records: the object `super` starts from in a field
  // initializer (a call's is its function's), and new.target (undefined on
  // a plain call).
  std::optional<ObjId> home_object;
  JsValue new_target;
  // The record of a `with` statement: names resolve to properties of this object.
  std::optional<JsValue> with_object;
  // The last outward walk from here: how many hops, and the record it
  // reached with that record's number, so a name read again from the same
  // record (a loop) skips the walk whatever the depth.
  uint32_t walk_hops = 0;
  uint32_t walk_target = 0;
  uint64_t walk_serial = 0;
};

// A declarative record; the global record also reaches the global object.
struct EnvRecord {
  std::optional<uint32_t> outer;
  BindingTable bindings;
  bool is_global = false;
  // A function record (not an arrow's, not a block's).
  bool function_env = false;
  // This record is a `with` record or lies inside one: names are looked up
  // by name, through the with objects.
  bool in_with = false;
  // Outward walks long enough to remember made from here so far (the
  // second one makes the rare part to remember it in), up to 2.
  uint8_t deep_walks = 0;
  // Function records: a construction whose new.target is the running
  // function itself (any other new.target is kept in the rare part).
  bool constructed = false;
  // A released slot whose table still holds the entries of a call of the
  // function body `scope` (with that call's last values): the next call
  // made in this slot stores its own values in every one of them, a call
  // of another body naming them first (EnvArena::add_parked). A block's or
  // a loop head's record parked so is taken back by that construct only.
  // False for every live record. (It fills padding: the record, and what
  // a slot is counted, stay the size they were.)
  bool parked = false;
  // Function records: the running function.
  std::optional<uint32_t> script;
  // The record's bindings numbered in the resolver's order (with `scope`
  // below): what an identifier's resolved coordinates point at. The `this`
  // binding is never numbered.
  NumberedBindings numbered;
  // The rare part, when something has needed it.
  std::unique_ptr<EnvRarePart> rare;
  // Function records: the call's arguments until the arguments object is
  // first read (its binding holds the Empty marker until then).
  std::vector<JsValue> call_args;
  // The construct the record stands for (the tree node js/resolver.hpp
  // names).
  const void* scope = nullptr;
  // What the record added to the heap's storage counter (the record and its
  // bindings, and its rare part once made), given back when the record is
  // released.
  uint64_t charged_bytes = 0;
  // The record's number in the run (records made later have larger ones).
  uint64_t serial = 0;

  // The with object of a `with` record.
  const std::optional<JsValue>& with_object() const {
    static const std::optional<JsValue> kNone;
    return rare ? rare->with_object : kNone;
  }
};
static_assert(std::is_nothrow_move_constructible_v<EnvRecord>, "records move when the arena grows");
// Records count toward the heap ceiling while they live: each record with
// its empty binding table, and each binding a declaration adds (its node,
// name and value). A released record gives its bytes back. The record's
// own slot is counted with the arena's block, which keeps released slots
// (and room for more) until the run ends.
inline constexpr uint64_t kEnvRecordBytes = 32;

// The run's records by number. A released record stays constructed past
// the live ones, emptied of what it held: the next record is made in its
// place, reset there, and reuses its table's and argument list's storage.
// `size()` counts the live records only.
class EnvArena {
 public:
  // The tables made on this thread while the arena lives take their
  // storage from its pool (the pool outlives the slots that hold them).
  EnvArena() : previous_pool_(entry_pool_in_use) { entry_pool_in_use = &pool_; }
  EnvArena(const EnvArena&) = delete;
  EnvArena& operator=(const EnvArena&) = delete;
  ~EnvArena() { entry_pool_in_use = previous_pool_; }
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  EnvRecord& operator[](size_t i) { return slots_[i]; }
  const EnvRecord& operator[](size_t i) const { return slots_[i]; }
  EnvRecord& back() { return slots_[live_ - 1]; }
  void push_back(EnvRecord&& rec) {
    if (live_ < slots_.size()) slots_[live_] = std::move(rec);
    else slots_.push_back(std::move(rec));
    ++live_;
  }
  // A new live record, as a default-made one would be (its storage kept).
  [[gnu::always_inline]] EnvRecord& add() {
    if (live_ == slots_.size()) [[unlikely]] return add_slot();
    EnvRecord& rec = slots_[live_++];
    if (rec.parked) [[unlikely]] {
      rec.bindings.clear_for_reuse(kParkedCapacity);
      rec.parked = false;
    }
    reset(rec);
    return rec;
  }
  // The same for a call when the next slot is parked: its table keeps the
  // parked entries and their values, which the caller overwrites, every
  // one. The record was the last call's of the function body it is scoped
  // to, so it is a call's record as this one will be, marked and numbered
  // for that body (a call of another body names its entries, and marks and
  // numbers it, again): the caller stores what differs from call to call
  // (where it closes over, its number, whether it is inside a `with`, its
  // function and what it is charged), and what a call may have changed is
  // reset here.
  // Null when the next slot is new or holds anything else.
  [[gnu::always_inline]] EnvRecord* add_parked() {
    EnvRecord* rec = next_slot();
    if (!rec || !rec->parked) return nullptr;
    return take_parked(*rec);
  }
  // The same when the next slot was parked by a run of `scope` itself (a
  // block's or a loop head's record, which only the same construct takes
  // back, charging it afresh from nothing); null otherwise.
  [[gnu::always_inline]] EnvRecord* add_parked(const void* scope) {
    EnvRecord* rec = next_slot();
    if (!rec || !rec->parked || rec->scope != scope) return nullptr;
    rec->charged_bytes = 0;
    return take_parked(*rec);
  }
  // Releases the record of a call of the function body `body` (its table
  // holding `entries` entries as the call made them; the last live record)
  // and parks its table for the next call of that body when nothing else
  // was added to it; otherwise it is emptied as empty_released does.
  [[gnu::always_inline]] void release_parked(EnvRecord& rec, const void* body, size_t entries, size_t keep) {
    if (parking && rec.scope == body && rec.bindings.size() == entries && !rec.bindings.indexed() && !rec.rare &&
        rec.call_args.empty()) [[likely]] {
      rec.parked = true;
    } else {
      empty_released(rec, keep);
    }
    --live_;
  }
  // Whether released call records are parked (tests turn it off to compare
  // with records made afresh), and how many calls took a parked one.
  bool parking = true;
  uint64_t parked_reuses = 0;
  // Most entries a parked table has room for (a quick call's `this`, its
  // parameters and vars are fewer than BindingTable::kLinearLimit + 1).
  static constexpr size_t kParkedCapacity = 16;

 private:
  // The slot past the live records, made before and released since; null
  // when every slot made is live. (Found by address: the slots' count is
  // not worked out.)
  [[gnu::always_inline]] EnvRecord* next_slot() {
    EnvRecord* next = slots_.data() + live_;
    return next == slots_.data() + slots_.size() ? nullptr : next;
  }
  // The next slot, parked, made live for a call (see add_parked).
  [[gnu::always_inline]] EnvRecord* take_parked(EnvRecord& rec) {
    ++live_;
    ++parked_reuses;
    rec.parked = false;
    rec.deep_walks = 0;
    rec.constructed = false;
    return &rec;
  }
  [[gnu::always_inline]] static void reset(EnvRecord& rec) {
    rec.outer.reset();
    rec.is_global = rec.function_env = rec.in_with = false;
    rec.deep_walks = 0;
    rec.constructed = false;
    rec.script.reset();
    rec.numbered.first = rec.numbered.count = 0;
    rec.scope = nullptr;
    rec.charged_bytes = 0;
    rec.serial = 0;
  }

 public:
  // Releases the records from `mark` on (the caller has emptied each with
  // `empty_released`).
  void truncate(size_t mark) { live_ = mark; }
  // The slots made so far, live and released (the most records live at once).
  size_t slots_made() const { return slots_.size(); }
  // Whether the next record needs a slot of its own.
  bool needs_slot() const { return live_ == slots_.size(); }
  // Whether a new slot moves every slot to a larger block.
  bool block_full() const { return slots_.size() == slots_.capacity(); }
  // Drops what a released record holds, keeping small storage for reuse:
  // its table's and argument list's, and its rare part, emptied, for the
  // next record that needs one (a method call or a construction makes one
  // each time).
  [[gnu::always_inline]] void empty_released(EnvRecord& rec, size_t keep) {
    rec.bindings.clear_for_reuse(keep);
    if (rec.call_args.capacity() > keep) std::vector<JsValue>().swap(rec.call_args);
    else rec.call_args.clear();
    if (rec.rare) [[unlikely]] keep_rare_part(std::move(rec.rare));
  }
  // A rare part in its initial state: a spare one when there is one.
  std::unique_ptr<EnvRarePart> take_rare_part() {
    if (spare_rare_.empty()) return std::make_unique<EnvRarePart>();
    std::unique_ptr<EnvRarePart> rare = std::move(spare_rare_.back());
    spare_rare_.pop_back();
    return rare;
  }

 private:
  // Spare rare parts kept at most: as many as calls nested that deep need
  // again; the others are freed.
  static constexpr size_t kSpareRareParts = 32;
  // A record in a slot made for it (the arena grows).
  [[gnu::noinline]] EnvRecord& add_slot() {
    slots_.emplace_back();
    return slots_[live_++];
  }
  void keep_rare_part(std::unique_ptr<EnvRarePart> rare) {
    if (spare_rare_.size() >= kSpareRareParts) return;
    *rare = EnvRarePart{};
    spare_rare_.push_back(std::move(rare));
  }
  EntryPool pool_;
  EntryPool* previous_pool_;
  std::vector<EnvRecord> slots_;
  size_t live_ = 0;
  std::vector<std::unique_ptr<EnvRarePart>> spare_rare_;
};
// The binding at `slot`'s place in `rec`, the record reached for it, if
// `rec` is the record the resolver meant. The tag and the numbering are
// the whole check: every record tagged with a construct numbers the
// entries of that construct's names, in the resolver's order, and each
// way of naming entries anew tags and numbers the record again (a parked
// slot renamed for another body, a copy renumbering itself), so the entry
// at a numbered place holds the name the resolver placed there. A name
// the record lacked when it was numbered lies past the count, as does an
// unbound `arguments`, and goes the way by name.
[[gnu::always_inline]] inline Binding* numbered_binding(EnvRecord& rec, const Slot& slot) {
  if (rec.scope != slot.scope || slot.index >= rec.numbered.count) return nullptr;
  return &rec.bindings.entry(rec.numbered.first + slot.index).second;
}

// A function record binds `this` under the reserved word itself (no
// identifier can name it); arrows and blocks have none and look outward.
inline constexpr std::string_view kThisBinding = "this";

// What every call of one function body binds, worked out on its first
// call: the record's names in the resolver's order, and how its parameter
// list binds (all plain names without defaults; one of them, or a pattern's
// name, is `arguments`).
struct CallShape {
  std::vector<std::string> names;
  bool plain = false;
  bool shadowed = false;
  // Plain, without a rest element, no name twice and none `arguments`: each
  // parameter is bound straight to its argument in a record that lacks it.
  bool direct = false;
  // The code may name `arguments`: the call keeps its argument list for the
  // object made on first read. (No other code can reach that binding.)
  bool keeps_arguments = true;
  // Whether the call binds `arguments` at all: not when the code never names
  // it and nothing else in the record is called so. Then `bound_names` are
  // `names` without it (their last).
  bool binds_arguments = true;
  std::vector<std::string> bound_names;
  // A `var` of the body is called `arguments` (its binding is made first).
  bool var_arguments = false;
  // The body declares nothing of its own (see Evaluator::declares_nothing),
  // and the var names it hoists.
  bool declares_nothing = false;
  std::vector<std::string> var_names;
  // The body declares vars only (no function, class or lexical declaration
  // at its top, no var called `arguments`): `fresh_vars` are the records's
  // own var bindings, each name once and none a parameter's, as the pool
  // keeps their texts. With direct parameters the record then holds `this`,
  // the parameters, `fresh_vars` and `arguments` (when bound) in that order:
  // `in_order` when that is the resolver's order.
  bool vars_only = false;
  bool in_order = false;
  std::vector<std::string_view> fresh_vars;
  // Direct, in order, binding no `arguments`, every name short and few
  // enough for a table without an index: a plain call's record is its
  // `this`, its parameters and its vars, made in one go
  // (Evaluator::make_quick_call_env).
  bool quick = false;
  // The parameters, and the entries such a record holds: `this` (not for
  // an arrow), the parameters and `fresh_vars`.
  uint32_t param_count = 0;
  uint32_t record_entries = 0;
  // How many names the record numbers (bound_names' size).
  uint32_t bound_count = 0;
  // What such a record is charged: the record and its entries.
  uint64_t record_bytes = 0;
  // The expression the body returns when it is one return statement, as a
  // quick call runs it.
  const Expr* returned = nullptr;
};

// A script function: its code and the record it closes over.
struct ClassInfo;
struct ScriptFunction {
  const std::vector<BindingElement>* params = nullptr;
  const std::vector<Stmt*>* body = nullptr;
  uint32_t env = 0;
  bool arrow = false;
  bool strict = false;
  FunctionKind flavour = FunctionKind::Ordinary;
  // Whether the record it closes over is a `with` record or lies inside
  // one (so its calls' records do too): known when it is made, as that
  // record is made before any function that closes over it. (It fills
  // padding: the code record, and what it is counted, stay the size they
  // were.)
  bool env_in_with = false;
  FunctionId id = 0;
  std::optional<ObjId> home_object;
  // The private names the function's code resolves against.
  std::optional<uint32_t> private_env;
  // Class constructors only: what every instance receives (held by the
  // evaluator's class_infos for the run, so the record copies as plain
  // bytes when the table of functions grows).
  const ClassInfo* cls = nullptr;
  // A generator function: a call makes a generator object.
  bool generator = false;
  // An async function: a call runs the body up to its first `await` and
  // answers a promise of its outcome.
  bool async = false;
  // How many string keys the object this function last constructed held
  // when its body returned (at most a small table's): the next one's table
  // is made that size at once, so same-shaped instances grow no table.
  uint8_t instance_keys = 0;
  // Whether its calls take the quick path, once a call has found so: it
  // stays so for the rest of the run (see runs_quick).
  bool quick_call = false;
  // The body's call shape, once a call has worked it out.
  const CallShape* shape = nullptr;
};

// What a script function's code record is counted while the run holds it:
// a fixed figure, so that how the record is laid out moves no ceiling.
inline constexpr uint64_t kScriptFunctionBytes = 80;
static_assert(sizeof(ScriptFunction) <= kScriptFunctionBytes, "a code record is counted at least its size");
static_assert(std::is_trivially_copyable_v<ScriptFunction>, "the table of functions grows without a move per entry");

// One field of a class: a public key or a private name, and its initializer.
struct ClassField {
  PropertyKey key{""};
  std::optional<uint32_t> private_id;
  std::string fn_name;  // what an anonymous function initializer is named
  const Expr* init = nullptr;
};
struct ClassInfo {
  bool derived = false;
  bool default_ctor = false;
  std::string name;
  ObjId prototype = 0;
  std::vector<ClassField> fields;
  std::vector<std::pair<uint32_t, PrivateElement>> private_methods;
  // Whether an instance receives anything before the constructor's body runs.
  bool has_instance_elements() const { return !fields.empty() || !private_methods.empty(); }
};

// The private names of one class body; lookups continue in `outer`.
struct PrivateEnv {
  std::optional<uint32_t> outer;
  std::vector<std::pair<std::string, uint32_t>> names;
};

// What a statement gives besides an error.
struct Outcome {
  enum class Kind : uint8_t { Normal, Break, Continue, Return };
  Kind kind = Kind::Normal;
  JsValue value;
  std::optional<std::string> label;
};
using StmtResult = Result<Outcome>;

// A resolved assignment target: a binding by name, or a property of a base.
struct Reference {
  enum class Kind : uint8_t { Binding, Property, Private, SuperProperty };
  Kind kind = Kind::Binding;
  std::string name;  // Binding; Private: the name without '#'
  uint32_t env = 0;  // Binding: the record where lookup starts
  const IdentifierExpr* ident = nullptr;  // Binding: the reference, when it is one
  // Binding inside a `with` body: the with object that held the name when
  // the target was evaluated; reads and writes go to it even if the
  // property is gone by then.
  std::optional<JsValue> with_object;
  JsValue base;      // Property, Private; SuperProperty: the home object's prototype
  // A computed key is converted when the reference is first read or
  // written (after an assignment's value), once.
  mutable PropertyKey key{""};
  mutable std::optional<JsValue> unconverted_key;
  JsValue receiver;  // SuperProperty: the this value
};

// One value registered by a `using` declaration (or a deferred callback):
// the dispose method is called with the value as this when its scope ends.
struct DisposableResource {
  JsValue value;
  JsValue method;  // a function value; undefined for an async null registration
  bool async = false;
  // An async registration whose method is the sync Symbol.dispose: its
  // result is not awaited (undefined is), and its throw is a rejection.
  bool from_sync = false;
};
// The resources of one scope, in registration order.
struct DisposalScope {
  std::vector<DisposableResource> resources;
};

// A completion made in place for one use on the evaluator's hot paths,
// destroyed inline: a value (moved out by then, so holding no reference) is
// dropped here and an error by the result's destructor. Where the
// evaluator's big functions take many results, GCC stops inlining that
// destructor and leaves a call at every one.
union HeldCompletion {
  Completion c;
  [[gnu::always_inline]] ~HeldCompletion() {
    if (c) [[likely]]
      std::destroy_at(&*c);
    else
      std::destroy_at(&c);
  }
};

// JS_TRY for a completion, held as above.
#define JS_TRY_HELD(...) ({ HeldCompletion js_try_h_{__VA_ARGS__}; if (!js_try_h_.c) return std::unexpected(std::move(js_try_h_.c.error())); std::move(*js_try_h_.c); })

struct GeneratorState;
class HeldArguments;
// Records are released when their block, loop, catch clause, switch or call
// ends, unless a function was created meanwhile: a closure may hold on to any
// record made since then, so those records stay.
struct Evaluator {
  Interp& interp;
  EnvArena envs;
  std::vector<ScriptFunction> scripts;
  // The class parts the script functions point at.
  std::vector<std::shared_ptr<ClassInfo>> class_infos;
  uint64_t functions_made = 0;
  // Mapped arguments objects, in the order they were made.
  std::vector<ObjId> mapped_arguments;
  bool strict = false;
  // The lowest address the run's stack may reach (0: no limit): a frame
  // below it finds the stack exhausted.
  uintptr_t stack_limit = 0;
  // Every disposal scope opened in the run, and the indices of those that
  // statements are running in, innermost last.
  std::vector<DisposalScope> disposal_scopes;
  std::vector<uint32_t> active_disposal_scopes;
  // The DisposableStack and AsyncDisposableStack objects' records.
  struct DisposableStackRecord {
    uint32_t scope = 0;
    bool disposed = false;
    bool is_async = false;
  };
  std::vector<DisposableStackRecord> disposable_stacks;
  // Set once a `with` statement has run: calls by name then look for a with
  // object as their this value, and references at records' marks (see
  // outside_with).
  bool with_used = false;
  // Whether calls take their quick paths past the call record: a body of
  // statements run for its return value alone, and a closure of a body
  // already called made with its shape (tests turn it off to compare).
  bool quick_bodies = true;
  std::vector<PrivateEnv> private_envs;
  std::optional<uint32_t> current_private_env;
  // One template object per tagged-template site, made on first evaluation.
  std::unordered_map<const Expr*, ObjId> template_objects;
  // The generator records of the run and the statements rewritten for them.
  std::shared_ptr<GeneratorState> generators;

  // This evaluator's number on its state: the function records it makes
  // carry it, so a function made by an earlier run is not taken for one of
  // this run's.
  uint32_t serial = 0;

  explicit Evaluator(Interp& i) : interp(i), serial(++i.evaluators_made) {}

  // Counts a new slot of the record arena, which stays made (and counted)
  // once its record is released. When the slots move to a larger block the
  // old one is still held while they move: the storage ceiling is asked
  // for both before the move.
  Result<void> count_new_env_slot();

  // Environment records and identifier binding.
  // The next slot's record, live and as a default-made one would be (its
  // storage kept), under the ceiling of records and with a new slot counted.
  Result<EnvRecord*> add_record();
  Result<uint32_t> new_env(std::optional<uint32_t> outer);
  // Ties the record just made live at the arena's end to `outer`, numbers
  // and charges it as new_env does; answers its index.
  uint32_t open_record(EnvRecord& rec, std::optional<uint32_t> outer);
  // Adds to a record's share of the storage counter; a record copied from
  // another (a loop's next iteration) is charged for the bindings it got.
  void charge_env_bytes(uint32_t env, uint64_t bytes);
  void charge_copied_bindings(uint32_t env);
  // The record's rare part, made (and charged to the record) on first use.
  EnvRarePart& rare_part(uint32_t env);
  // The object `super` starts from in the function record `fenv`: the
  // running function's home object, or a field initializer's.
  std::optional<ObjId> home_object_of(uint32_t fenv) const;
  // new.target in the function record `fenv` (undefined for a call).
  JsValue new_target_of(uint32_t fenv) const;
  // Adds or replaces a binding; a new one is charged for its node and its
  // name (a long name also costs steps, as it is copied and hashed).
  Result<void> put_binding(uint32_t env, const std::string& name, Binding b);
  // The same for a name the record is known to lack (charged alike).
  Result<void> put_new_binding(uint32_t env, std::string_view name, Binding&& b);
  Result<void> declare_lexical(uint32_t env, const std::string& name, bool is_const);
  Result<void> declare_var(uint32_t env, const std::string& name);
  Result<void> initialize_binding(uint32_t env, const std::string& name, JsValue v);
  Completion get_identifier(uint32_t env, const std::string& name, bool for_typeof);
  Result<void> set_identifier(uint32_t env, const std::string& name, JsValue v);
  Result<bool> delete_identifier(uint32_t env, const std::string& name);
  // The same through a reference's resolved coordinates when they hold.
  Completion get_identifier(uint32_t env, const IdentifierExpr& id, bool for_typeof);
  Result<void> set_identifier(uint32_t env, const IdentifierExpr& id, JsValue v);
  // A declarator's store to its identifier target, through the binding the
  // resolver placed it at or its global site when those hold, else by name,
  // with the walk's steps.
  Result<void> set_identifier(uint32_t env, const Pattern& target, JsValue v);
  // The binding the coordinates `slot` reach from `env`, if the record there
  // is the one the resolver meant and numbers that place (see
  // numbered_binding; never inside a `with` body); `at` receives the
  // record's index.
  Binding* slot_binding(uint32_t env, const Slot& slot, uint32_t& at);
  // The binding a declarator's identifier target reaches through its
  // coordinates, on the terms of slot_binding.
  Binding* target_binding(uint32_t env, const Pattern& target) {
    uint32_t at = 0;
    if (!target.slot) return nullptr;
    // A target in the record it runs in (most are) is read in place.
    if (target.slot->hops == 0 && !envs[env].in_with) return numbered_binding(envs[env], *target.slot);
    return slot_binding(env, *target.slot, at);
  }
  // The binding a resolved reference reaches through its coordinates.
  Binding* resolved_binding(uint32_t env, const IdentifierExpr& id, uint32_t& at) {
    return id.slot ? slot_binding(env, *id.slot, at) : nullptr;
  }
  // The record `hops` records out from `env` (remembered by `env` when the
  // walk is long), or none when the chain is shorter.
  std::optional<uint32_t> walk_out(uint32_t env, uint32_t hops);
  // Tags a record and numbers its bindings in the order of `names` (first
  // occurrences only); numbering stops at a name the record lacks.
  void number_bindings(uint32_t env, const void* scope, const std::vector<std::string>& names);
  // Gives a copy of a record (a loop's next iteration) the same numbering.
  void copy_numbering(uint32_t from, uint32_t to);
  // The resolver's name order of a call's record, a block's and a switch's,
  // worked out once per construct.
  const std::vector<std::string>& call_record_names(const ScriptFunction& f);
  const std::vector<std::string>& block_record_names(const std::vector<Stmt*>& body);
  // The names a catch clause's parameter binds, worked out once per clause.
  const std::vector<std::string>& catch_record_names(const Pattern& param);
  // The names a for loop's lexical head binds, worked out once per loop.
  const std::vector<std::string>& for_head_names(const ForStmt& s);
  const std::vector<std::string>& switch_record_names(const SwitchStmt& s);
  // How identifier references were served: through coordinates, or by name
  // (counted for tests of the fast path).
  uint64_t slot_hits = 0;
  uint64_t name_lookups = 0;
  // Declarator targets stored or initialised through their coordinates.
  uint64_t target_hits = 0;
  // Where global names read or written lately sat in the global object's
  // properties, by key (the entry's key is checked again before use).
  static constexpr size_t kGlobalHints = 64;
  std::array<uint32_t, kGlobalHints> global_hints{};
  // References to global names read or written lately, by the resolver's
  // number for the reference (the node is checked): the name's key, where
  // it sat in the global object's properties (the entry's key is checked
  // again before use), and the place where the name was last found: the
  // global object's own data property, or the global record's binding.
  // The place holds while the heap's key epoch is the one it was found at:
  // the global object is watched from then on, so a key it gains or loses
  // (the entries may move) moves the epoch on, and so does a binding the
  // global record gains (its entries may move, and it may hide the
  // property). What an entry allows (a data property, writable; a binding
  // out of its dead zone, mutable) is checked at every use.
  struct GlobalSite {
    // What `property` points at when the site holds no property of the
    // global object: an accessor, so that the test for a data property
    // answers for it too.
    static inline Property none = Property::accessor(JsValue(), JsValue(), false, false);
    const void* site = nullptr;
    uint64_t epoch = 0;
    Property* property = &none;
    BindingTable::Entry* binding = nullptr;
    KeyId key = 0;
    uint32_t position = 0;
  };
  static constexpr size_t kGlobalSites = 256;
  std::array<GlobalSite, kGlobalSites> global_sites{};
  // Operators tried lately to be worked out in place, which is done when
  // their operands hold numbers, and how many times they went the general
  // way instead (an operand of another kind, or holding another value), by
  // the node's address: after kOperatorTries they go it at once. (A node
  // made anew where a freed one was at worst goes the general way too.)
  struct GeneralOperator {
    const Expr* node = nullptr;
    uint32_t misses = 0;
  };
  static constexpr uint32_t kOperatorTries = 4;
  static constexpr size_t kGeneralOperators = 256;
  std::array<GeneralOperator, kGeneralOperators> general_operators{};
  // The global object's record, found once: records never move.
  ObjectRecord* global_rec = nullptr;
  [[gnu::always_inline]] ObjectRecord& global_record() {
    if (!global_rec) [[unlikely]] global_rec = &interp.heap.at(*interp.global_object);
    return *global_rec;
  }
  uint64_t records_made = 0;
  NamePool binding_names;
  std::unordered_map<const void*, std::vector<std::string>> record_names;
  // A block's record as its first run made it, by the block's statement
  // list: the names in the order bound (kept by binding_names) and whether
  // each is mutable. A block that binds a function, a class or a pattern,
  // or whose first instantiation failed, is instantiated every time.
  struct BlockPlan {
    bool usable = false;
    // Each declaration's target is placed by the resolver at the entry
    // of its name in the record the plan makes: bound there without a look.
    bool targets_in_place = false;
    std::vector<std::pair<std::string_view, bool>> names;
  };
  std::unordered_map<const void*, BlockPlan> block_plans;
  // The plans of blocks run lately, by their statement list's address (the
  // list is checked): a block run again finds its plan without the table.
  static constexpr size_t kRecentPlans = 64;
  std::array<std::pair<const void*, BlockPlan*>, kRecentPlans> recent_plans{};
  std::unordered_map<const void*, CallShape> call_shapes;
  // The body whose shape make_function found last, and that shape: a
  // closure made again and again from one body finds it without the table.
  std::pair<const void*, const CallShape*> last_made_shape{};
  // What the resolver found out about the program's function bodies.
  const FunctionBodies* bodies = nullptr;
  const CallShape& call_shape(uint32_t index) {
    if (const CallShape* known = scripts[index].shape) [[likely]] return *known;
    return work_out_call_shape(index);
  }
  const CallShape& work_out_call_shape(uint32_t index);
  // A released record keeps its table's and argument list's storage for
  // the next record made in its place, up to this many entries each.
  static constexpr size_t kSpareCapacity = 16;

  // Expressions.
  Result<void> checkpoint();
  // Whether the caller's frame lies past the stack's budget for the run.
  bool stack_exhausted() const;
  // Lets the run's stack grow `budget` bytes down from the frame at `base`.
  void limit_stack(const void* base, size_t budget) {
    const auto from = reinterpret_cast<uintptr_t>(base);
    stack_limit = from > budget ? from - budget : 0;
  }
  bool steps_clear(uint64_t n, size_t text_bytes);
  // A member read's two steps (with `base_step`, a global property's read
  // between them too) as steps_clear charges them.
  bool two_steps_clear(size_t text_bytes, bool base_step = false) { return steps_clear(base_step ? 3 : 2, text_bytes); }
  // The tests of a checkpoint whose step is charged, out of line: the step
  // ceiling, the object ceiling at every kCeilingCheckEvery-th step, and the
  // stack's headroom (found exhausted by the caller).
  Result<void> checkpoint_ceilings(bool stack_exhausted);
  Completion eval(const Expr& e, uint32_t env);
  Result<Reference> eval_reference(const Expr& e, uint32_t env);
  // Inside a `with` body: binds a name reference to the record or with
  // object that holds the name now.
  Result<void> resolve_with_binding(Reference& r);
  Completion get_reference(const Reference& r);
  Result<void> convert_reference_key(const Reference& r);
  Result<void> put_reference(const Reference& r, JsValue v);
  Completion eval_unary(const UnaryExpr& e, uint32_t env);
  Completion eval_update(const UpdateExpr& e, uint32_t env);
  // The same for an operand other than a number in place.
  Completion eval_update_general(const UpdateExpr& e, uint32_t env);
  Completion eval_assign(const AssignExpr& e, uint32_t env);
  Completion eval_call(const CallExpr& e, uint32_t env);

  // Plain code's evaluation without a Completion per node: eval_into gives
  // what eval gives for `e`, with the same charges in the same order, into
  // `out`; true when done, false with the failure left in `fault` (which
  // the caller takes at once). Numbers, names, operators, assignments and
  // updates of names and element reads are worked out here; every other
  // kind goes to eval.
  bool eval_into(const Expr& e, uint32_t env, JsValue& out);
  // The path eval_into takes for `e`, decided by its node alone: a loop
  // that evaluates it on every turn picks it once and calls it itself.
  using IntoPath = bool (*)(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out);
  static IntoPath into_path(const Expr& e);
  // The same for a loop's test or update: eval's, through take, when the
  // evaluator is told to take the general way.
  IntoPath loop_path(const Expr& e);
  // A checkpoint as checkpoint() charges it, on the same terms.
  bool checkpoint_into();
  // A completion's value into `out`, or its failure into `fault`.
  bool take(Completion&& c, JsValue& out);
  [[gnu::always_inline]] bool take(HeldCompletion&& h, JsValue& out) { return take(std::move(h.c), out); }
  bool take(Result<void>&& r);
  // The failure eval_into and its helpers leave for their caller.
  EngineError fault;
  // Whether loops and statement lists run their bodies through eval_into
  // (off only to compare it with the general way).
  bool quick_paths = true;

  // Script functions.
  void release_envs(size_t mark, uint64_t made_before);
  Completion make_function(const std::vector<BindingElement>& params, const std::vector<Stmt*>& body,
                           uint32_t env, FunctionKind kind, bool is_strict, std::string_view name);
  Completion eval_function(const FunctionExpr& f, uint32_t env);
  // Evaluates `e`; an anonymous function expression takes `name` as its name.
  Completion eval_named(const Expr& e, uint32_t env, std::string_view name);
  Result<void> instantiate_functions(const std::vector<Stmt*>& body, uint32_t env, bool var_scoped);
  Completion call_script(uint32_t index, JsValue this_value, std::span<const JsValue> args);
  // [[Call]] of `f` from a call expression of this evaluator's code: as
  // call_value, with this evaluator's own script functions run straight.
  Completion call_function(FunctionId f, JsValue&& this_value, std::span<const JsValue> args);
  // call_function's work, inline in a caller that makes most calls (a plain
  // name's call): no frame of call_function's own.
  Completion call_function_here(FunctionId f, JsValue&& this_value, std::span<const JsValue> args);
  Completion this_value(uint32_t env);
  // The same past `env` itself: the records outward, and the errors.
  Completion this_value_outward(uint32_t env);
  // `this` as this_value reads it in place, or nullptr when it looks outward.
  const JsValue* this_in_place(uint32_t env);
  // Runs a script function's body; `new_target` is undefined for a call.
  // A derived constructor starts with `this` uninitialized.
  Completion run_script(uint32_t index, JsValue this_value, std::span<const JsValue> args, JsValue new_target);
  // The same for a function with a quick shape, not a derived class's
  // constructor, generator or async function: a call, or a construction
  // whose new.target is the function itself (`constructed`), once the
  // call's checkpoint is passed. The caller's `held` arguments, when given,
  // release the call's record bytes with their own.
  Completion run_quick_script(uint32_t index, JsValue&& this_value, std::span<const JsValue> args,
                              bool constructed = false, HeldArguments* held = nullptr);
  // Its body run in its record `fenv` (made at `mark` with `made` functions
  // made so far), then the record released.
  Completion run_quick_body(uint32_t index, uint32_t fenv, bool constructed, size_t mark, uint64_t made,
                            HeldArguments* held);
  Completion construct_script(uint32_t index, std::span<const JsValue> args, FunctionId new_target);
  // [[Construct]] of this evaluator's script function `f` at `index` once
  // the call depth is entered and its arguments held: a generator or async
  // function is refused here.
  // run_script for a construction of the base constructor `index`, `this`
  // made: a construction of the function itself whose quick shape an
  // earlier call worked out runs its body without run_script's layer.
  Completion run_constructor(uint32_t index, const JsValue& this_obj, std::span<const JsValue> args,
                             FunctionId new_target);
  Completion construct_own(uint32_t index, FunctionId f, std::span<const JsValue> args, FunctionId new_target);
  // The index of `f` among this evaluator's script functions, if it is one.
  std::optional<uint32_t> own_script(FunctionId f) const;
  // A call's function record: `this` bound as the call binds it (a derived
  // constructor's left uninitialized).
  Result<uint32_t> make_call_env(uint32_t index, JsValue this_value, JsValue new_target);
  // The record of such a call (`this_value` is moved from).
  Result<uint32_t> make_quick_call_env(uint32_t index, JsValue& this_value, std::span<const JsValue> args);
  // The same when no parked slot serves it (see EnvArena::add_parked), the
  // this value already made: a record made afresh.
  Result<uint32_t> make_fresh_quick_call_env(uint32_t index, JsValue& this_value, std::span<const JsValue> args);
  // Binds the parameters in the call's record and instantiates the body's
  // declarations there.
  Result<void> bind_parameters(const ScriptFunction& f, uint32_t fenv, std::span<const JsValue> args);
  // The nearest record of a non-arrow function, if any.
  std::optional<uint32_t> function_env_of(uint32_t env) const;
  Completion new_target_value(uint32_t env);
  // Makes the arguments object of the function record `env` on first use.
  Completion materialize_arguments(uint32_t env);

  // Calls, construction, literals, classes and private names.
  Completion eval_new(const NewExpr& e, uint32_t env);
  Result<std::vector<JsValue>> eval_arguments(const std::vector<Expr*>& args, uint32_t env);
  // A member or call chain; an optional link that meets undefined or null
  // gives the Empty marker. `this_out` receives a method call's this value.
  Completion eval_chain(const Expr& e, uint32_t env, JsValue* this_out);
  Completion eval_super_call(const CallExpr& e, uint32_t env);
  Result<Reference> super_reference(const MemberExpr& m, uint32_t env);
  Result<PropertyKey> eval_prop_name(const PropName& key, uint32_t env);
  Completion eval_object_literal(const ObjectExpr& o, uint32_t env);
  Completion eval_named_values_literal(const ObjectExpr& o, uint32_t env,
                                       const std::array<KeyId, PropertyMap<KeyId>::kLinearLimit>& keys);
  Completion eval_array_literal(const ArrayExpr& a, uint32_t env);
  Completion eval_tagged_template(const TaggedTemplateExpr& t, uint32_t env);
  Completion eval_class(const ClassDef& c, uint32_t env, std::string_view name);
  Result<void> initialize_instance_elements(ObjId object, uint32_t ctor_script);
  Result<uint32_t> resolve_private_name(const std::string& name);
  Completion private_get(const JsValue& v, const std::string& name);
  Result<void> private_set(const JsValue& v, const std::string& name, JsValue value);
  Completion private_in(const PrivateInExpr& e, uint32_t env);

  // Statements.
  void hoist_vars(const std::vector<Stmt*>& body, uint32_t var_env);
  // Whether a body declares nothing: no var anywhere in it, and no lexical,
  // class or function declaration of its own (instantiating it binds nothing).
  static bool declares_nothing(const std::vector<Stmt*>& body);
  // The var names hoist_vars declares for a body, in its order.
  static std::vector<std::string> hoisted_names(const std::vector<Stmt*>& body);
  Result<void> instantiate_lexical(const std::vector<Stmt*>& body, uint32_t env);
  StmtResult exec(const Stmt& s, uint32_t env);
  StmtResult exec_list(const std::vector<Stmt*>& body, uint32_t env);
  StmtResult exec_block(const std::vector<Stmt*>& body, uint32_t env);
  // The record of a block that declares names of its own, made and
  // instantiated as exec_block makes it before it runs the statements.
  Result<uint32_t> block_record(const std::vector<Stmt*>& body, uint32_t env);
  // The same when the block's plan is not the one run lately or is not
  // usable: the plan looked up (made on the block's first run) and the
  // record instantiated in full unless the plan serves.
  Result<uint32_t> looked_up_block_record(const std::vector<Stmt*>& body, uint32_t env);
  // Where the plan of a block run lately is remembered.
  std::pair<const void*, BlockPlan*>& recent_plan(const std::vector<Stmt*>& body) {
    return recent_plans[(reinterpret_cast<uintptr_t>(&body) / alignof(std::vector<Stmt*>)) % kRecentPlans];
  }
  // The same for a block whose plan is usable, in the slot the block's last
  // run parked when there is one (reopen_own_parked).
  Result<uint32_t> planned_block_record(const std::vector<Stmt*>& body, const BlockPlan& plan, uint32_t env);
  // The same in a new record, when no slot is parked for the block.
  Result<uint32_t> fresh_planned_record(const std::vector<Stmt*>& body, const BlockPlan& plan, uint32_t env);
  // Releases what the run of a block or a loop's iteration made from `mark`
  // on, as release_envs does; when that is the record of `scope` alone,
  // which nothing can reach any more, its table is parked for the next run
  // of `scope` in the same slot.
  void release_own_record(size_t mark, uint64_t made_before, const void* scope);
  // The slot the last run of `scope` parked, when it is the next one, made
  // live again as new_env makes a record outward of `env`, its table
  // holding `count` entries for the caller to fill with fill_parked_entry;
  // null otherwise, or when a table of `count` entries would be indexed.
  EnvRecord* reopen_parked(const void* scope, uint32_t env, size_t count);
  // The same with the table as `scope`'s last run left it, whatever its size.
  EnvRecord* reopen_own_parked(const void* scope, uint32_t env);
  // Makes `e` a fresh uninitialized binding of `name` in the record `rec`
  // that reopen_parked gave, charged as put_binding charges a name new to
  // the record and kept by the pool.
  Result<void> fill_parked_entry(EnvRecord& rec, BindingTable::Entry& e, std::string_view name, bool is_mutable);
  Result<void> exec_declaration(const VariableDeclarationStmt& s, uint32_t env) {
    return exec_declarators(s.declarators, s.var_kind, env);
  }
  // The same for a declaration's declarators and kind (a loop's head).
  Result<void> exec_declarators(const std::vector<VarDeclarator>& declarators, VarKind kind, uint32_t env);
  StmtResult exec_for(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels);
  StmtResult exec_try(const TryStmt& s, uint32_t env);
  StmtResult exec_switch(const SwitchStmt& s, uint32_t env);
  StmtResult exec_switch_cases(const SwitchStmt& s, const JsValue& d, uint32_t inner);
  StmtResult exec_for_loop(const ForStmt& s, uint32_t env, const std::vector<std::string>& labels);
  // A for loop's own record, holding a lexical head's names as
  // declare_lexical declares them, numbered; made in the slot the loop's
  // last run parked when there is one (reopen_parked).
  Result<uint32_t> for_loop_record(const ForStmt& s, uint32_t env);
};

// The records below this index may be held by a suspended generator.
inline void Evaluator::charge_env_bytes(uint32_t env, uint64_t bytes) {
  envs[env].charged_bytes += bytes;
  interp.heap.grow_storage(bytes);
}

[[gnu::always_inline]] inline uint32_t Evaluator::open_record(EnvRecord& rec, std::optional<uint32_t> outer) {
  rec.outer = outer;
  rec.serial = ++records_made;
  const auto index = static_cast<uint32_t>(envs.size() - 1);
  // (charge_env_bytes for `index`, which is `rec`.)
  rec.charged_bytes += kEnvRecordBytes;
  interp.heap.grow_storage(kEnvRecordBytes);
  if (outer) {
    const EnvRecord& out = envs[*outer];
    rec.in_with = out.in_with || (out.rare && out.rare->with_object);
  } else {
    rec.in_with = false;
  }
  return index;
}

[[gnu::always_inline]] inline Result<void> Evaluator::count_new_env_slot() {
  if (envs.block_full()) [[unlikely]] JS_CHECK(check_storage_room(interp, envs.slots_made() * sizeof(EnvRecord)));
  interp.heap.grow_storage(sizeof(EnvRecord));
  return {};
}

[[gnu::always_inline]] inline Result<EnvRecord*> Evaluator::add_record() {
  if (envs.size() >= kMaxEnvironments) return abort_completion(kEnvironmentLimitText);
  if (envs.needs_slot()) [[unlikely]] JS_CHECK(count_new_env_slot());
  return &envs.add();
}

[[gnu::always_inline]] inline Result<uint32_t> Evaluator::new_env(std::optional<uint32_t> outer) {
  EnvRecord* rec = JS_TRY(add_record());
  return open_record(*rec, outer);
}

[[gnu::always_inline]] inline void Evaluator::release_own_record(size_t mark, uint64_t made_before,
                                                                 const void* scope) {
  if (functions_made == made_before && !generators && mapped_arguments.empty() && envs.size() == mark + 1) {
    // No function was made while it ran (so no closure holds the record),
    // no generator or arguments object can reach it, and it is the last
    // record live.
    EnvRecord& rec = envs[mark];
    interp.heap.shrink_storage(rec.charged_bytes);
    envs.release_parked(rec, scope, rec.numbered.count, kSpareCapacity);
    return;
  }
  release_envs(mark, made_before);
}

[[gnu::always_inline]] inline EnvRecord* Evaluator::reopen_parked(const void* scope, uint32_t env, size_t count) {
  if (count > BindingTable::kLinearLimit) return nullptr;
  EnvRecord* rec = reopen_own_parked(scope, env);
  if (rec && rec->bindings.size() != count) rec->bindings.resize_unindexed(count);
  return rec;
}

[[gnu::always_inline]] inline EnvRecord* Evaluator::reopen_own_parked(const void* scope, uint32_t env) {
  if (envs.size() >= kMaxEnvironments) return nullptr;
  EnvRecord* rec = envs.add_parked(scope);
  if (rec) open_record(*rec, env);
  return rec;
}

[[gnu::always_inline]] inline Result<void> Evaluator::fill_parked_entry(EnvRecord& rec, BindingTable::Entry& e,
                                                                      std::string_view name, bool is_mutable) {
  e.first = name;
  e.second.value = JsValue::undefined();
  e.second.is_mutable = is_mutable;
  e.second.initialized = false;
  e.second.sloppy_assignment_ignored = false;
  rec.charged_bytes += BindingTable::kEntryBytes;
  interp.heap.grow_storage(BindingTable::kEntryBytes);
  return charge_text_work(interp, name.size());
}

[[gnu::always_inline]] inline Result<uint32_t> Evaluator::planned_block_record(const std::vector<Stmt*>& body,
                                                                              const BlockPlan& plan, uint32_t env) {
  if (EnvRecord* rec = reopen_own_parked(&body, env)) {
    // Only a run of this block parks a slot for it, after the plan or the
    // block's first run made its record (the one the plan was read from):
    // the table holds the plan's names in its order, numbered, none ever
    // renamed or made mutable or immutable since. Each binding starts
    // dead again, charged as fill_parked_entry charges it.
    BindingTable::Entry* e = rec->bindings.entries();
    for (BindingTable::Entry* end = e + rec->bindings.size(); e != end; ++e) {
      e->second.value = JsValue::undefined();
      e->second.initialized = false;
      rec->charged_bytes += BindingTable::kEntryBytes;
      interp.heap.grow_storage(BindingTable::kEntryBytes);
      JS_CHECK(charge_text_work(interp, e->first.size()));
    }
    return static_cast<uint32_t>(envs.size() - 1);
  }
  return fresh_planned_record(body, plan, env);
}

[[gnu::always_inline]] inline Result<uint32_t> Evaluator::block_record(const std::vector<Stmt*>& body, uint32_t env) {
  const auto& recent = recent_plan(body);
  if (recent.first == &body && recent.second->usable) [[likely]] return planned_block_record(body, *recent.second, env);
  return looked_up_block_record(body, env);
}

inline Result<void> Evaluator::put_new_binding(uint32_t env, std::string_view name, Binding&& b) {
  // Only for names that outlive the run's records: the program tree's and
  // fixed words.
  charge_env_bytes(env, envs[env].bindings.append(name, std::move(b)));
  return charge_text_work(interp, name.size());
}

size_t pinned_env_floor(const Evaluator& ev);
// Whether a statement list declares a lexical name, function or class of
// its own (it then runs in a record of its own), and whether it declares
// `using` (it then owns a disposal scope).
bool block_has_scoped_declarations(const std::vector<Stmt*>& body);
bool block_declares_using(const std::vector<Stmt*>& body);
// Runs a statement as exec does, with the same charges, without an Outcome
// for a normal completion: true with its completion value (Empty when it
// leaves none) in `value`, false with its break, continue or return in
// `abrupt`.
Result<bool> run_statement_in_place(Evaluator& ev, const Stmt& s, uint32_t env, JsValue& value, Outcome& abrupt);
// The clause a switch statement enters for discriminant `d`: the first case
// whose test is strictly equal, else the default clause; none without one.
Result<std::optional<size_t>> select_switch_case(Evaluator& ev, const SwitchStmt& s, const JsValue& d, uint32_t inner);

// The marker native of script function records: call_value hands such a
// record to the evaluator running on this thread.
void script_function_marker(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc);
Completion call_script_function(Interp& interp, const fn::Builtin& record, JsValue this_value, std::span<const JsValue> args);
inline std::optional<uint32_t> Evaluator::own_script(FunctionId f) const {
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[f]);
  if (!b || b->native != script_function_marker || b->evaluator != serial) return std::nullopt;
  return b->script;
}
// Makes `ev` the evaluator that script calls on this thread reach, for its lifetime.
class CurrentEvaluator {
 public:
  explicit CurrentEvaluator(Evaluator& ev);
  CurrentEvaluator(const CurrentEvaluator&) = delete;
  CurrentEvaluator& operator=(const CurrentEvaluator&) = delete;
  ~CurrentEvaluator();

 private:
  Evaluator* previous_;
};

// The argument list of a call in progress counts toward the storage ceiling
// until the call returns, so calls nested with long lists (spread or applied)
// cannot hold memory the ceiling does not see.
class HeldArguments {
 public:
  HeldArguments(Interp& interp, size_t count) : interp_(interp), bytes_(count * kElementSlotBytes) {
    interp_.heap.grow_storage(bytes_);
  }
  HeldArguments(const HeldArguments&) = delete;
  HeldArguments& operator=(const HeldArguments&) = delete;
  ~HeldArguments() { interp_.heap.shrink_storage(bytes_); }
  // Bytes released with the arguments, by the call that holds them: its
  // record's, released just before them (one release for both).
  void release_with(uint64_t bytes) { bytes_ += bytes; }

 private:
  Interp& interp_;
  uint64_t bytes_;
};

// The argument slots of a short call, on the stack: each is made as its
// argument is evaluated, and those made are unmade when the call is over.
template <size_t N>
class ArgumentSlots {
 public:
  ArgumentSlots() {}
  ArgumentSlots(const ArgumentSlots&) = delete;
  ArgumentSlots& operator=(const ArgumentSlots&) = delete;
  ~ArgumentSlots() {
    for (size_t i = 0; i < made_; ++i) slots_[i].~JsValue();
  }
  // The next slot, undefined until the caller stores its argument.
  JsValue& next() {
    JsValue* slot = new (&slots_[made_]) JsValue();
    ++made_;
    return *slot;
  }
  std::span<const JsValue> made() const { return {slots_, made_}; }

 private:
  union {
    JsValue slots_[N];
  };
  size_t made_ = 0;
};

// The evaluator of the run on this thread, when it runs on `interp`.
Evaluator* running_evaluator(Interp& interp);
// Before the records from `mark` on are dropped: the mapped arguments
// objects of those records keep their parameters' values and stop aliasing.
void detach_mapped_arguments(Evaluator& ev, size_t mark);
// get_prototype_from_constructor's read of `prototype` by its key text, for
// a new target whose entry is not found in place. (Out of line: the read in
// place needs no frame of this one's size.)
[[gnu::noinline]] Result<std::optional<ObjId>> prototype_by_read(Interp& interp, FunctionId new_target,
                                                                std::optional<ObjId> default_proto);
// get_prototype_from_constructor, inline: construct_script, which makes
// most objects, reads its new target's `prototype` in place.
[[gnu::always_inline]] inline Result<std::optional<ObjId>> prototype_from_constructor(
    Interp& interp, FunctionId new_target, std::optional<ObjId> default_proto) {
  // A script function or a built-in constructor (the usual new targets)
  // whose table is made and holds its `prototype` as a plain data entry:
  // the read finds it at the walk's first link, and is charged as get_v
  // charges it. (A proxy's record holds its slots, and a bound function
  // has no `prototype` of its own: both take the read.) A script function
  // or a built-in names its object without a visit of the record's kinds.
  const FunctionRecord& target = interp.functions[new_target];
  const auto* builtin = std::get_if<fn::Builtin>(&target);
  const ObjectRecord& rec = interp.heap.at(builtin ? builtin->object : function_record_object(target));
  // Functions of one kind keep the entry at the same position.
  thread_local FixedKeyHint hint;
  const Property* p = !rec.data && !rec.array && !rec.table_waits
                          ? fixed_key_entry(interp.heap.interner, rec, "prototype", hint) : nullptr;
  // (A data entry whose setter slot holds an object waits to be made.)
  if (p && p->is_data() && !p->setter.is_object()) {
    // (The step's ceiling test touches no table, so the entry stays put.)
    JS_CHECK(charge_step(interp));
    const JsValue& proto = p->value;
    if (proto.is_object()) return proto.as_object();
    if (proto.is_function()) return object_of(interp, proto);
    return default_proto;
  }
  return prototype_by_read(interp, new_target, default_proto);
}

// [[Construct]] of the script function `f` once the call depth is entered
// and its arguments held (a generator or async function is refused here).
Completion construct_script_function(Interp& interp, FunctionId f, std::span<const JsValue> args, FunctionId new_target);
// The script-function table index behind a function id, if it is one.
std::optional<uint32_t> script_index_of(Interp& interp, FunctionId f);
// Whether `f` is a script function whose call runs its body (not a class
// constructor, generator or async function): each call charges its own steps.
bool call_charges_steps(Interp& interp, FunctionId f);
// The name a function stored under `key` takes: the key text, or a
// symbol's description in brackets.
std::string property_key_function_name(const Interp& interp, const PropertyKey& key);
// The TypeError of a super call whose parent cannot construct.
std::unexpected<EngineError> super_not_constructor(Interp& interp, const JsValue& parent, const std::string& name);
// [[Call]] of a bound function.
Completion call_bound(Interp& interp, const fn::Bound& bound, std::span<const JsValue> args);
// ToObject: a primitive's wrapper; undefined and null are a TypeError.
Completion to_object_value(Interp& interp, const JsValue& v);
// The Function.prototype natives and the refusal of dynamic code.
void install_function_builtins(Interp& interp);

// ---- Destructuring and binding initialization (destructuring.cpp)

// The names a binding pattern declares, in source order.
void bound_names(const Pattern& pattern, std::vector<std::string>& out);
// Binds `value` to a binding pattern: defaults, nested patterns, holes and
// rest elements. A leaf name of kind `var` is assigned through the scope
// chain starting at `env`; for every other kind the binding in `env` (which
// the caller declared) is initialized.
Result<void> bind_pattern(Evaluator& ev, const Pattern& pattern, JsValue value, VarKind kind, uint32_t env);
// Binds one leaf name of a pattern, by name: `var` assigns through the
// scope chain; every other kind initializes the nearest record that
// declares the name (declaring it in `env` when none does).
Result<void> bind_leaf(Evaluator& ev, const std::string& name, JsValue value, VarKind kind, uint32_t env);
// Initializes the binding a declarator's identifier target was found at.
[[gnu::always_inline]] inline void initialize_in_place(Evaluator& ev, Binding& b, JsValue value) {
  ++ev.target_hits;
  b.value = std::move(value);
  b.initialized = true;
}
// Binds an identifier target, as bind_pattern binds it past its checkpoint:
// through the binding the resolver placed it at when that holds, else by name.
[[gnu::always_inline]] inline Result<void> bind_target(Evaluator& ev, const Pattern& target, JsValue value,
                                                       VarKind kind, uint32_t env) {
  if (kind == VarKind::Var) return ev.set_identifier(env, target, std::move(value));
  if (Binding* b = ev.target_binding(env, target)) {
    initialize_in_place(ev, *b, std::move(value));
    return {};
  }
  return bind_leaf(ev, target.name, std::move(value), kind, env);
}
// Declares every name of `pattern` in `env` as a mutable binding, then binds
// `value` to it: parameters and catch parameters.
Result<void> declare_and_bind_pattern(Evaluator& ev, const Pattern& pattern, JsValue value, uint32_t env);
// Destructuring assignment: `target` is an array or object literal read as
// a pattern (`[a, o.b = 1, ...r] = value`).
Result<void> assign_pattern(Evaluator& ev, const Expr& target, JsValue value, uint32_t env);
// An object pattern's rest: the enumerable own properties of `source` (in
// own-key order) whose keys are not in `used`.
Completion destructuring_rest_object(Evaluator& ev, const JsValue& source, const std::vector<PropertyKey>& used);

// ---- Global declarations (eval_stmt.cpp)

// The global object's property for a top-level function declaration:
// (re)defined writable, enumerable and not configurable, unless a
// non-configurable property that is not a writable, enumerable data
// property stands in the way (a TypeError).
Result<void> define_global_function(Evaluator& ev, const std::string& name, JsValue fn);

// ---- `with` records (eval_stmt.cpp)

// HasBinding of a with record: a property of the object not hidden by its
// Symbol.unscopables.
Result<bool> with_has_binding(Evaluator& ev, const JsValue& object, const std::string& name);
// GetBindingValue of a with record (undefined, or the ReferenceError in
// strict code, when the property has gone meanwhile).
Completion with_get_binding(Evaluator& ev, const JsValue& object, const std::string& name);
// SetMutableBinding of a with record.
Result<void> with_set_binding(Evaluator& ev, const JsValue& object, const std::string& name, JsValue value);
// The value of a name used as a callee; a name found in a with object gives
// that object as the call's this value.
Completion identifier_for_call(Evaluator& ev, uint32_t env, const std::string& name, JsValue* this_out);

// ---- Resource management (using.cpp)

// Registers `value` of a `using` declaration in scope `scope`.
Result<void> add_disposable_resource(Evaluator& ev, uint32_t scope, JsValue value, bool async);
// Opens a disposal scope and makes it the innermost active one.
uint32_t open_disposal_scope(Evaluator& ev);
// Pops the active scope and disposes its resources, last registered first,
// folding their errors into `completion` (SuppressedError chains).
StmtResult close_disposal_scope(Evaluator& ev, uint32_t scope, StmtResult completion);
// Folds a disposer's error into a scope's completion: it replaces a
// non-error completion and wraps an earlier error in a SuppressedError.
StmtResult merge_disposal_failure(Interp& interp, StmtResult pending, EngineError error);
// Disposes a scope's resources (last registered first) with `completion`
// in force; the scope is left empty.
StmtResult dispose_scope_resources(Evaluator& ev, uint32_t scope, StmtResult completion);

// A call's record binds `this` first: read in place when `env` is that
// record and `this` is bound.
[[gnu::always_inline]] inline const JsValue* Evaluator::this_in_place(uint32_t env) {
  BindingTable& table = envs[env].bindings;
  if (table.size()) [[likely]] {
    const auto& e = table.entry(0);
    if (same_name(e.first, kThisBinding) && e.second.initialized) return &e.second.value;
  }
  return nullptr;
}
[[gnu::always_inline]] inline Completion Evaluator::this_value(uint32_t env) {
  if (const JsValue* v = this_in_place(env)) return *v;
  return this_value_outward(env);
}

[[gnu::always_inline]] inline bool Evaluator::stack_exhausted() const {
  char probe;
  return reinterpret_cast<uintptr_t>(&probe) < stack_limit;
}

// A checkpoint: one step, and the stack's headroom; the ceilings are tested
// out of line only when one may be reached.
[[gnu::always_inline]] inline Result<void> Evaluator::checkpoint() {
  uint64_t steps = ++interp.steps;
  bool exhausted = stack_exhausted();
  if (steps > interp.max_steps || (steps & (kCeilingCheckEvery - 1)) == 0 || exhausted) [[unlikely]]
    return checkpoint_ceilings(exhausted);
  return {};
}

// `n` steps charged at once (checkpoints and accesses after them, by key
// texts of at most `text_bytes` bytes; two for one member read) when none
// meets a ceiling test and the stack has room: what charging them one by
// one would do then. False, with nothing charged, otherwise.
[[gnu::always_inline]] inline bool Evaluator::steps_clear(uint64_t n, size_t text_bytes) {
  const uint64_t last = interp.steps + n;
  bool exhausted = stack_exhausted();
  // (A step that is a multiple of kCeilingCheckEvery tests the object
  // ceiling: none may be one.)
  if (last > interp.max_steps || last % kCeilingCheckEvery < n || text_bytes > kFreeTextBytes || exhausted)
      [[unlikely]]
    return false;
  interp.steps = last;
  return true;
}

// The expressions eval_into works out itself; it hands the others to eval,
// which callers may as well call at once.
[[gnu::always_inline]] inline bool plain_kind(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number: case ExprKind::Identifier: case ExprKind::Binary: return true;
    case ExprKind::Update: return e.as<UpdateExpr>().operand->kind == ExprKind::Identifier;
    case ExprKind::Assign: return e.as<AssignExpr>().target->kind == ExprKind::Identifier;
    case ExprKind::Member: return e.as<MemberExpr>().property.kind == MemberProp::Kind::Computed;
    default: return false;
  }
}

[[gnu::always_inline]] inline bool Evaluator::take(Result<void>&& r) {
  if (r) [[likely]] return true;
  fault = std::move(r.error());
  return false;
}

[[gnu::always_inline]] inline bool Evaluator::take(Completion&& c, JsValue& out) {
  if (!c) [[unlikely]] {
    fault = std::move(c.error());
    return false;
  }
  out = std::move(*c);
  return true;
}

// An expression's value as eval gives it, through eval_into for its own
// kinds unless the evaluator is told to take the general way.
[[gnu::always_inline]] inline bool expression_into(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  return ev.quick_paths && plain_kind(e) ? ev.eval_into(e, env, out) : ev.take(HeldCompletion{ev.eval(e, env)}, out);
}
// eval_into of a binary operator given as an argument (`new Vec(this.x +
// o.x, ...)`): one over two member reads that eval answers from their
// nodes' hints is worked out as eval works it out, without eval_into's
// dispatch (which stays free of it).
bool binary_argument_into(Evaluator& ev, const BinaryExpr& b, uint32_t env, JsValue& out);
// An argument's value as expression_into gives it, a binary operator's
// through binary_argument_into.
[[gnu::always_inline]] inline bool argument_into(Evaluator& ev, const Expr& e, uint32_t env, JsValue& out) {
  if (ev.quick_paths && e.kind == ExprKind::Binary) return binary_argument_into(ev, e.as<BinaryExpr>(), env, out);
  return expression_into(ev, e, env, out);
}

[[gnu::always_inline]] inline bool Evaluator::checkpoint_into() {
  uint64_t steps = ++interp.steps;
  bool exhausted = stack_exhausted();
  if (steps > interp.max_steps || (steps & (kCeilingCheckEvery - 1)) == 0 || exhausted) [[unlikely]]
    return take(checkpoint_ceilings(exhausted));
  return true;
}

// Walks this long or longer go through walk_out, which may remember them;
// the evaluator reads the bindings of shorter ones in place.
inline constexpr uint32_t kNearHops = 4;

// Whether the record `env` lies outside every `with` body. Only a `with`
// statement marks records as inside one (the records made inside it, and
// the closures made there, take the mark from it), so till one has run the
// record is not looked at.
[[gnu::always_inline]] inline bool outside_with(const Evaluator& ev, uint32_t env) {
  return !ev.with_used || !ev.envs[env].in_with;
}

// A reference the resolver placed in the global record or the global
// object, read or written there: what the walk outward does once it
// reaches the global record, which is the run's first.
[[gnu::always_inline]] inline bool global_slot(const Evaluator& ev, uint32_t env, const IdentifierExpr& id) {
  return id.slot->scope == &prepass::kGlobalScope && outside_with(ev, env) && ev.envs[0].is_global;
}

// A global reference's number: an identifier's, or a declarator target's.
inline uint32_t site_number(const IdentifierExpr& id) { return id.slot->index; }
inline uint32_t site_number(const Pattern& target) { return target.global_ref; }

// The site of a reference to a global name, by its number: references
// near each other in the program have sites of their own. The program
// tree's nodes, the only ones tagged global, live as long as the run.
template <class Ref>
[[gnu::always_inline]] inline Evaluator::GlobalSite& global_site(Evaluator& ev, const Ref& id) {
  return ev.global_sites[site_number(id) & (Evaluator::kGlobalSites - 1)];
}

// Whether a global reference's site holds the place its name was found at
// and that place still holds.
template <class Ref>
[[gnu::always_inline]] inline bool site_holds(const Evaluator& ev, const Evaluator::GlobalSite& site, const Ref& id) {
  return site.site == &id && site.epoch == ev.interp.heap.key_epoch;
}

// The global object's own data property that a reference's site holds;
// null when it holds another place, or none.
template <class Ref>
[[gnu::always_inline]] inline Property* site_global_data(Evaluator& ev, const Ref& id) {
  Evaluator::GlobalSite& site = global_site(ev, id);
  if (!site_holds(ev, site, id)) [[unlikely]] return nullptr;
  Property* p = site.property;
  return p->is_data() ? p : nullptr;
}

// The global record's binding that a reference's site holds; null when it
// holds another place, or none.
template <class Ref>
[[gnu::always_inline]] inline BindingTable::Entry* site_global_binding(Evaluator& ev, const Ref& id) {
  Evaluator::GlobalSite& site = global_site(ev, id);
  return site_holds(ev, site, id) ? site.binding : nullptr;
}

// Where a global reference outside `with` bodies finds its value at once,
// for a read or (`writing`) a write: an initialized binding of the global
// record holding a value (mutable, for a write), or the global object's own
// data property (writable, for a write) that its site holds. Null when
// the access goes the general way (get_identifier, set_identifier), which
// then finds the same place with the same charges. `property` tells which:
// a property's access costs the step the general way charges for it (the
// name is short, so its text costs none); a binding's costs nothing. Only
// a short name's site holds a place, and only one found once global_slot
// held, so the site's hold answers for the name's length and for the run's
// first record being the global one.
[[gnu::always_inline]] inline JsValue* quick_global(Evaluator& ev, uint32_t env, const IdentifierExpr& id,
                                                    bool writing, bool& property) {
  if (!id.slot || id.slot->scope != &prepass::kGlobalScope || !outside_with(ev, env)) return nullptr;
  if (Property* p = site_global_data(ev, id)) {
    if (writing && !p->writable) return nullptr;
    property = true;
    return &p->value;
  }
  if (BindingTable::Entry* e = site_global_binding(ev, id)) {
    Binding& b = e->second;
    if (!b.initialized || (writing ? !b.is_mutable : b.value.is_empty())) return nullptr;
    property = false;
    return &b.value;
  }
  return nullptr;
}

// Conversions and operators shared by the dispatchers.
Result<JsString> to_js_string(Interp& interp, const JsValue& v);
Result<PropertyKey> to_property_key(Interp& interp, const JsValue& v);
Result<bool> loose_equals(Interp& interp, const JsValue& a, const JsValue& b);
// `left`: what the caller does with its handle to a (see JsString::concat).
Completion apply_binary(Interp& interp, BinaryOp op, const JsValue& a, const JsValue& b,
                        JsString::LeftHandle left = JsString::LeftHandle::Kept);
// `op` over two numbers, for the arithmetic and comparison operators worked
// out in place (the same results as apply_binary's); false for the others.
[[gnu::always_inline]] inline bool number_binary(BinaryOp op, double x, double y, JsValue& out) {
  switch (op) {
    case BinaryOp::Add: out = JsValue::number(x + y); return true;
    case BinaryOp::Sub: out = JsValue::number(x - y); return true;
    case BinaryOp::Mul: out = JsValue::number(x * y); return true;
    case BinaryOp::Div: out = JsValue::number(x / y); return true;
    case BinaryOp::Lt: out = JsValue::boolean(x < y); return true;
    case BinaryOp::Gt: out = JsValue::boolean(x > y); return true;
    case BinaryOp::LtEq: out = JsValue::boolean(x <= y); return true;
    case BinaryOp::GtEq: out = JsValue::boolean(x >= y); return true;
    case BinaryOp::Eq: case BinaryOp::StrictEq: out = JsValue::boolean(x == y); return true;
    case BinaryOp::NotEq: case BinaryOp::StrictNotEq: out = JsValue::boolean(x != y); return true;
    default: return false;
  }
}
// The low 32 bits of `d` made whole, as the bitwise operators and the
// shifts take a number: a number below 2^63 in size converts to a whole
// 64-bit integer exactly (truncated toward zero), whose low 32 bits are the
// result; NaN, the infinities and larger numbers take to_uint32.
[[gnu::always_inline]] inline uint32_t number_word(double d) {
  if (std::fabs(d) < 0x1p63) return static_cast<uint32_t>(static_cast<int64_t>(d));
  return to_uint32(d);
}
// x % y over any two numbers.
double js_mod(double x, double y);
// x % y: a positive whole x and a whole y up to 2^53 in size (what a
// script's `%` mostly meets) divided at once as integers, with the result
// fmod gives (the sign follows x, which is positive here). Zeros, NaN, the
// infinities and the rest go to js_mod, none of them passing the range
// tests.
[[gnu::always_inline]] inline double number_remainder(double x, double y) {
  constexpr double kExact = 0x1p53;
  if (const double m = std::fabs(y); x > 0 && x <= kExact && m > 0 && m <= kExact) {
    const auto xi = static_cast<uint64_t>(x), mi = static_cast<uint64_t>(m);
    if (static_cast<double>(xi) == x && static_cast<double>(mi) == m) return static_cast<double>(xi % mi);
  }
  return js_mod(x, y);
}
// x | y over two numbers.
[[gnu::always_inline]] inline double number_bit_or(double x, double y) {
  return static_cast<int32_t>(number_word(x) | number_word(y));
}
// `op` over two numbers for the operators that give a number, as
// apply_binary works it out: + - * /, %, the bitwise operators and the
// shifts; false for the others (comparisons, exponentiation...).
[[gnu::always_inline]] inline bool number_arithmetic(BinaryOp op, double x, double y, double& out) {
  switch (op) {
    case BinaryOp::Add: out = x + y; return true;
    case BinaryOp::Sub: out = x - y; return true;
    case BinaryOp::Mul: out = x * y; return true;
    case BinaryOp::Div: out = x / y; return true;
    case BinaryOp::Mod: out = number_remainder(x, y); return true;
    case BinaryOp::BitAnd: out = static_cast<int32_t>(number_word(x) & number_word(y)); return true;
    case BinaryOp::BitOr: out = number_bit_or(x, y); return true;
    case BinaryOp::BitXor: out = static_cast<int32_t>(number_word(x) ^ number_word(y)); return true;
    case BinaryOp::Shl: out = static_cast<int32_t>(number_word(x) << (number_word(y) & 31)); return true;
    case BinaryOp::Shr: out = static_cast<int32_t>(number_word(x)) >> (number_word(y) & 31); return true;
    case BinaryOp::UShr: out = number_word(x) >> (number_word(y) & 31); return true;
    default: return false;
  }
}
// `op` over two numbers, as apply_binary works it out: number_arithmetic's
// operators and the comparisons; false for the operators whose numbers
// take more (exponentiation, `in`, instanceof...).
[[gnu::always_inline]] inline bool number_operator(BinaryOp op, double x, double y, JsValue& out) {
  if (double d; number_arithmetic(op, x, y, d)) {
    out = JsValue::number(d);
    return true;
  }
  return number_binary(op, x, y, out);
}
// number_operator out of line (see compact_number_operator).
bool number_operator_rest(BinaryOp op, double x, double y, JsValue& out);
// number_operator for the callers that keep their own code small:
// number_binary's operators and `|` (`x | 0` being the usual wrap to 32
// bits) in place, the others (%, the other bitwise operators and the
// shifts) through a call.
[[gnu::always_inline]] inline bool compact_number_operator(BinaryOp op, double x, double y, JsValue& out) {
  if (number_binary(op, x, y, out)) return true;
  if (op == BinaryOp::BitOr) {
    out = JsValue::number(number_bit_or(x, y));
    return true;
  }
  return number_operator_rest(op, x, y, out);
}
Completion concat_strings(Interp& interp, const JsString& a, const JsString& b, JsString::LeftHandle left);
// A string literal that is an operand of `+`, standing for the string its
// evaluation would make: while it lives, the ledger counts that string's
// bytes as if it were made, so that the operator can put the literal's text
// straight into its result when the other operand is a string or a whole
// number. Any other operand gets the literal's string, made then (the count
// moves to it).
class LiteralOperand {
 public:
  LiteralOperand(Interp& interp, const StringExpr& lit) noexcept;
  ~LiteralOperand() { interp_.strings.give_back(held_); }
  LiteralOperand(const LiteralOperand&) = delete;
  LiteralOperand& operator=(const LiteralOperand&) = delete;
  // `literal + other` when literal_first, else `other + literal`, as
  // apply_binary works it out (`left` as it takes it).
  Completion add(const JsValue& other, bool literal_first, JsString::LeftHandle left);

 private:
  JsValue made();
  Interp& interp_;
  const StringExpr& lit_;
  uint64_t held_;
};
// The callee text of "is not a function" and "is not a constructor": a
// name, the property name of a member, or "expression".
std::string callee_display_name(const Expr& callee);
int32_t to_int32(double d);
// utf16_less's answer where the texts' first differing bytes, at `i`,
// both belong to longer code points: the code units from there compared.
bool utf16_less_past(std::string_view a, std::string_view b, size_t i);
// a < b in UTF-16 code-unit order, the order of string comparison: the
// bytes scanned in place, the code units decoded out of line only past
// bytes of longer code points.
[[gnu::always_inline]] inline bool utf16_less(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // A byte below 0x80 on either side is a whole code point there, and the
  // other side's lead byte of a longer one gives a code unit of 0x80 or
  // more: the bytes order as the code units do.
  const auto x0 = static_cast<uint8_t>(a[i]), y0 = static_cast<uint8_t>(b[i]);
  if (x0 < 0x80 || y0 < 0x80) return x0 < y0;
  return utf16_less_past(a, b, i);
}
// `<`, `>`, `<=` or `>=` over two strings, charged by the shorter one's
// bytes (no order is undefined between them).
[[gnu::always_inline]] inline Completion string_relation(Interp& interp, BinaryOp op, const JsString& a,
                                                         const JsString& b) {
  JS_CHECK(charge_text_work(interp, std::min(a.byte_size(), b.byte_size())));
  bool swapped = op == BinaryOp::Gt || op == BinaryOp::LtEq;
  bool less = swapped ? utf16_less(b.view(), a.view()) : utf16_less(a.view(), b.view());
  return JsValue::boolean(op == BinaryOp::Lt || op == BinaryOp::Gt ? less : !less);
}
// BigInt order: -1, 0 or 1; against a number, nothing when it is NaN.
int bigint_compare(const BigInt& a, const BigInt& b);
std::optional<int> bigint_compare_number(const BigInt& a, double d);

// The quick call of a script function, inline where a call is made (the
// call expression's own frame, call_function, the repeated calls): the
// record made in a parked slot, the body run, the record parked again.

// The this value sloppy code sees: the global object for undefined and
// null, and a wrapper object for a primitive.
[[gnu::always_inline]] inline Result<void> make_sloppy_this(Interp& interp, JsValue& this_arg) {
  if (this_arg.is_nullish()) this_arg = JsValue::object(*interp.global_object);
  else if (!this_arg.is_object_like()) this_arg = JS_TRY(to_object_value(interp, this_arg));
  return {};
}

// What differs from call to call of `f` in its record `rec`, the last
// live one, besides its function and the values: where it closes over, its
// number and whether it is inside a `with`; and the bytes the record and
// its entries cost, charged as new_env and appends one by one would charge
// them. Answers the record's index.
[[gnu::always_inline]] inline uint32_t open_quick_record(Evaluator& ev, EnvRecord& rec, const ScriptFunction& f,
                                                        const CallShape& shape) {
  rec.outer = f.env;
  rec.serial = ++ev.records_made;
  rec.in_with = f.env_in_with;
  rec.charged_bytes = shape.record_bytes;
  ev.interp.heap.grow_storage(shape.record_bytes);
  return static_cast<uint32_t>(ev.envs.size() - 1);
}

// A call's record in a parked slot `rec` whose entries are named, and the
// record marked and numbered, as make_fresh_quick_call_env does it for `f`'s
// body (a slot parked by a call of that body is, as it was left): only what
// differs from call to call is stored, the values among it (undefined past
// the arguments given).
[[gnu::always_inline]] inline uint32_t fill_parked_record(Evaluator& ev, EnvRecord& rec, const ScriptFunction& f,
                                                         uint32_t index, JsValue& this_arg,
                                                         std::span<const JsValue> args) {
  const CallShape& shape = *f.shape;
  const uint32_t fenv = open_quick_record(ev, rec, f, shape);
  // The entries lie one after another: they are walked by address, the
  // table's storage read once.
  BindingTable::Entry* entry = rec.bindings.entries();
  BindingTable::Entry* const end = entry + shape.record_entries;
  if (!f.arrow) {
    rec.script = index;
    // Sloppy code's undefined or null `this` (left so by make_quick_call_env)
    // is the global object, stored without passing through `this_arg`.
    JsValue& slot = (entry++)->second.value;
    if (this_arg.is_nullish() && !f.strict) slot = JsValue::object(*ev.interp.global_object);
    else slot = std::move(this_arg);
  }
  const size_t given = std::min<size_t>(shape.param_count, args.size());
  for (const JsValue& arg : args.first(given)) (entry++)->second.value = arg;
  for (; entry != end; ++entry) entry->second.value = JsValue::undefined();
  return fenv;
}

// Names a slot parked by a call of another body for a call of `f` (see
// function.cpp).
[[gnu::noinline]] void name_parked_entries(EnvRecord& rec, const ScriptFunction& f, const CallShape& shape);

[[gnu::always_inline]] inline Result<uint32_t> Evaluator::make_quick_call_env(uint32_t index, JsValue& this_arg,
                                                                           std::span<const JsValue> args) {
  // As make_call_env and bind_parameters would for a quick shape (no rare
  // part, nothing charged by name: every name is short, and the pool has
  // the vars' texts already).
  const ScriptFunction& f = scripts[index];
  // A primitive `this` is wrapped first (what it makes is charged before the
  // record); an undefined or null one is left for the record's filling.
  const bool sloppy = !f.arrow && !f.strict;
  if (sloppy && !this_arg.is_nullish()) JS_CHECK(make_sloppy_this(interp, this_arg));
  if (envs.size() < kMaxEnvironments) [[likely]] {
    // The slot holds the entries the last call made in it made (see
    // run_quick_script), with that call's values: a call of this body made
    // the same names in the same order; those of another body (calls of
    // two bodies taking turns in one slot) are renamed in place.
    if (EnvRecord* parked = envs.add_parked()) {
      if (parked->scope != f.body) [[unlikely]] name_parked_entries(*parked, f, *f.shape);
      return fill_parked_record(*this, *parked, f, index, this_arg, args);
    }
  }
  if (sloppy) JS_CHECK(make_sloppy_this(interp, this_arg));
  return make_fresh_quick_call_env(index, this_arg, args);
}

// A call's body that is not one returned expression, run for what it
// returns (see function.cpp).
Completion run_call_statements(Evaluator& ev, const std::vector<Stmt*>& list, uint32_t fenv, bool ordinary_body,
                               bool may_use);

// A call's body run in its record `fenv` (see run_call_statements);
// `returned` is returned_expression's for it.
[[gnu::always_inline]] inline Completion run_call_body(Evaluator& ev, const std::vector<Stmt*>& list,
                                                     const Expr* returned, uint32_t fenv, bool ordinary_body,
                                                     bool may_use) {
  Completion result =
      returned ? ev.eval(*returned, fenv) : run_call_statements(ev, list, fenv, ordinary_body, may_use);
  if (returned && result && result->is_empty()) *result = JsValue::undefined();
  return result;
}

[[gnu::always_inline]] inline Completion Evaluator::run_quick_script(uint32_t index, JsValue&& this_arg,
                                                                   std::span<const JsValue> args, bool constructed,
                                                                   HeldArguments* held) {
  size_t mark = envs.size();
  uint64_t made = functions_made;
  Result<uint32_t> made_env = make_quick_call_env(index, this_arg, args);
  // The call's one answer is built in place (the body's, or the failure to
  // make its record): no layer moves it on its way out.
  Completion result = made_env ? run_quick_body(index, *made_env, constructed, mark, made, held)
                               : Completion(std::unexpect, std::move(made_env.error()));
  return result;
}

[[gnu::always_inline]] inline Completion Evaluator::run_quick_body(uint32_t index, uint32_t fenv, bool constructed,
                                                                 size_t mark, uint64_t made, HeldArguments* held) {
  if (constructed) envs[fenv].constructed = true;
  const ScriptFunction& entry = scripts[index];
  const std::vector<Stmt*>& list = *entry.body;
  // Read before the body runs: the table of functions may grow meanwhile.
  const size_t entries = entry.shape->record_entries;
  bool saved_strict = strict;
  std::optional<uint32_t> saved_private = current_private_env;
  strict = entry.strict;
  current_private_env = entry.private_env;
  // A quick shape's body declares nothing at the top but vars.
  Completion result = run_call_body(*this, list, entry.shape->returned, fenv, true, false);
  strict = saved_strict;
  current_private_env = saved_private;
  if (functions_made == made && !generators && mapped_arguments.empty() && envs.size() == mark + 1) {
    // The call's own record alone, released as release_envs would: no
    // function was made while it ran (so no closure holds it), no generator
    // or mapped arguments object can reach it, and no record made since
    // outlives the call. Its table is parked for the next call of the same
    // body in this slot.
    EnvRecord& rec = envs[mark];
    if (held) held->release_with(rec.charged_bytes);
    else interp.heap.shrink_storage(rec.charged_bytes);
    envs.release_parked(rec, &list, entries, kSpareCapacity);
  } else if (functions_made == made) {
    release_envs(mark, made);
  }
  // (A function made while the call ran may hold any record made since:
  // every one stays, as release_envs would leave them.)
  return result;
}

// Whether a call of `f` takes the quick path: once true, true for the
// rest of the run (a function's shape, once worked out, stays, and whether
// it is a class constructor, a generator or async is known when it is made),
// so the answer is kept with the function once it is yes.
[[gnu::always_inline]] inline bool runs_quick(ScriptFunction& f) {
  if (f.quick_call) [[likely]] return true;
  return f.quick_call = f.shape && f.shape->quick && !f.cls && !f.generator && !f.async;
}

// A call of the evaluator's script function `script`: a function whose
// quick shape an earlier call worked out runs its body from here (what
// call_script and run_script would do for it). Inlined in each caller,
// so a call passes through no layer of its own.
[[gnu::always_inline]] inline Completion run_script_call(Evaluator& ev, uint32_t script, JsValue&& this_value,
                                                        std::span<const JsValue> args,
                                                        HeldArguments* held = nullptr) {
  if (runs_quick(ev.scripts[script])) {
    JS_CHECK(ev.checkpoint());
    return ev.run_quick_script(script, std::move(this_value), args, false, held);
  }
  return ev.call_script(script, std::move(this_value), args);
}

[[gnu::always_inline]] inline Completion Evaluator::call_function_here(FunctionId f, JsValue&& this_value,
                                                                     std::span<const JsValue> args) {
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[f]);
  if (!b || (b->native == script_function_marker && b->evaluator != serial))
    return call_value(interp, f, std::move(this_value), args);
  // As call_value runs a native or script function: the depth, then the
  // arguments held. (The record is read first: the table may grow.)
  const NativeFn native = b->native;
  const uint32_t script = b->script;
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  HeldArguments held(interp, args.size());
  if (args.size() > kFreeArguments) JS_CHECK(check_object_ceiling(interp));
  if (native == script_function_marker) return run_script_call(*this, script, std::move(this_value), args, &held);
  Completion result = JsValue::undefined();
  native(result, interp, std::move(this_value), args.data(), args.size());
  return result;
}

}  // namespace js
