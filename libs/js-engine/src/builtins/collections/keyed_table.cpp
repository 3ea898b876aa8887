#include "builtins/collections/keyed_table.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string_view>

#include "builtins/abstract_ops.hpp"

namespace js {

void KeyedTableDelete::operator()(KeyedTable* table) const noexcept { delete table; }

namespace {

// SipHash-1-3 with the process's secret key.
struct SipKey {
  uint64_t k0, k1;
};

const SipKey& sip_key() {
  static const SipKey key = [] {
    std::random_device rd;
    auto word = [&] { return (uint64_t{rd()} << 32) ^ rd(); };
    return SipKey{word(), word()};
  }();
  return key;
}

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

// The tag (the kind of value hashed) is folded into the key, so values of
// different kinds hash under different keys.
uint64_t siphash(uint8_t tag, const void* data, size_t len) {
  const SipKey& key = sip_key();
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull ^ tag, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull ^ tag};
  auto absorb = [&](uint64_t m) {
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  };
  const auto* p = static_cast<const uint8_t*>(data);
  size_t full = len / 8;
  for (size_t i = 0; i < full; ++i) {
    uint64_t m;
    std::memcpy(&m, p + i * 8, 8);
    absorb(m);
  }
  // The last bytes, little-endian, under the length's low byte.
  uint64_t tail = 0;
  const size_t rest = len & 7;
  const uint8_t* q = p + full * 8;
  if (rest >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, q, 4);
    std::memcpy(&hi, q + rest - 4, 4);
    tail = uint64_t{lo} | (uint64_t{hi} << (8 * (rest - 4)));
  } else if (rest > 0) {
    tail = uint64_t{q[0]} | (uint64_t{q[rest / 2]} << (8 * (rest / 2))) | (uint64_t{q[rest - 1]} << (8 * (rest - 1)));
  }
  absorb(tail | (static_cast<uint64_t>(len & 0xff) << 56));
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t hash_word(uint8_t tag, uint64_t w) { return siphash(tag, &w, sizeof w); }

std::atomic<uint64_t> next_serial{1};

// An entry is its two values and two words, the hash in what would
// otherwise be the slot's padding.
static_assert(sizeof(KeyedTable::Entry) == 2 * sizeof(JsValue) + 2 * sizeof(uint32_t));

// Bytes one entry slot, one bucket and one cursor hold.
constexpr uint64_t kEntryBytes = sizeof(KeyedTable::Entry);
constexpr uint64_t kBucketBytes = sizeof(uint32_t);
constexpr uint64_t kCursorBytes = sizeof(uint64_t);
constexpr size_t kMinCapacity = 8;
// Holes are dropped only when there are at least this many.
constexpr size_t kMinHoles = 16;

}  // namespace

uint64_t keyed_hash(const JsValue& key) {
  switch (key.tag()) {
    case ValueTag::Number: {
      double d = key.as_number();
      if (d == 0) d = 0;  // -0 hashes as +0
      if (std::isnan(d)) return hash_word(1, 0x7ff8000000000000ull);
      return hash_word(1, std::bit_cast<uint64_t>(d));
    }
    case ValueTag::Str: {
      // The tables use only the low half, which the string keeps, so a get
      // and then a set of the same string hash its text once.
      const JsString& s = key.as_string();
      if (uint32_t kept = s.kept_hash()) return kept;
      std::string_view text = s.view();
      uint32_t h = static_cast<uint32_t>(siphash(2, text.data(), text.size()));
      s.keep_hash(h);
      return h;
    }
    case ValueTag::BigInt: {
      const BigInt& b = key.as_bigint();
      uint64_t h = siphash(b.negative ? 4 : 3, b.mag.data(), b.mag.size() * sizeof(uint32_t));
      return h;
    }
    case ValueTag::Bool: return hash_word(5, key.as_bool() ? 1 : 0);
    case ValueTag::Object: return hash_word(6, key.as_object());
    case ValueTag::Function: return hash_word(7, key.as_function());
    case ValueTag::Symbol: return hash_word(8, key.as_symbol());
    default: return hash_word(9, static_cast<uint64_t>(key.tag()));
  }
}

KeyedTable::KeyedTable() : serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {}

KeyedTablePtr make_keyed_table(ObjectHeap& heap) {
  KeyedTablePtr t(new KeyedTable());
  (void)heap;
  return t;
}

const KeyedTable::Entry* KeyedTable::at(size_t index) const {
  if (index >= entries_.size() || entries_[index].key.is_empty()) return nullptr;
  return &entries_[index];
}

namespace {

// The longest text same_text compares by word loads in place.
constexpr size_t kShortText = 16;

// Whether the words of type W at byte `at` of two texts are equal.
template <class W>
[[gnu::always_inline]] inline bool same_word(const char* x, const char* y, size_t at) {
  W u, v;
  std::memcpy(&u, x + at, sizeof u);
  std::memcpy(&v, y + at, sizeof v);
  return u == v;
}

// Whether two texts are the same: one of up to kShortText bytes (what
// keys mostly are) is compared by two loads of a word each, overlapping in
// its middle, in place; a longer one by memcmp.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char *x = a.data(), *y = b.data();
  if (x == y) return true;
  if (n > kShortText) return std::memcmp(x, y, n) == 0;
  if (n >= 8) return same_word<uint64_t>(x, y, 0) && same_word<uint64_t>(x, y, n - 8);
  if (n >= 4) return same_word<uint32_t>(x, y, 0) && same_word<uint32_t>(x, y, n - 4);
  // Bytes 0, n / 2 and n - 1 are every byte of a text of up to three.
  return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
}

// SameValueZero of an entry's key and a key of the same hash: two strings,
// what keys mostly are, compare their texts without a call.
[[gnu::always_inline]] inline bool same_key(const JsValue& stored, const JsValue& key) {
  if (stored.is_string() && key.is_string()) return same_text(stored.as_string().view(), key.as_string().view());
  return same_value_zero(stored, key);
}

}  // namespace

std::optional<size_t> KeyedTable::find_hashed(const JsValue& key, uint32_t hash) const {
  // A short string key (what keys mostly are) is compared in place with
  // the string keys of its chain, the only ones it can equal: a walk that
  // calls nothing, so it needs no frame. Any other key walks with the
  // general comparison.
  if (!key.is_string() || key.as_string().byte_size() > kShortText) return find_any(key, hash);
  const std::string_view text = key.as_string().view();
  for (uint32_t i = buckets_[hash & (buckets_.size() - 1)]; i != kNone; i = entries_[i].chain) {
    const Entry& e = entries_[i];
    if (e.hash == hash && e.key.is_string() && same_text(e.key.as_string().view(), text)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> KeyedTable::find_any(const JsValue& key, uint32_t hash) const {
  for (uint32_t i = buckets_[hash & (buckets_.size() - 1)]; i != kNone; i = entries_[i].chain) {
    const Entry& e = entries_[i];
    if (e.hash == hash && !e.key.is_empty() && same_key(e.key, key)) return i;
  }
  return std::nullopt;
}

bool KeyedTable::set(ObjectHeap& heap, const JsValue& key, const JsValue& value) {
  // -0 and +0 hash alike (keyed_hash).
  return set_hashed(heap, key, value, table_hash(key));
}

bool KeyedTable::set_hashed(ObjectHeap& heap, const JsValue& key, const JsValue& value, uint32_t hash) {
  if (auto i = buckets_.empty() || key.is_empty() ? std::nullopt : find_hashed(key, hash)) {
    entries_[*i].value = value;
    return false;
  }
  if (entries_.size() >= capacity_) {
    size_t holes = entries_.size() - live_;
    bool compact = holes >= kMinHoles && holes >= live_ && holes >= open_cursors_;
    size_t capacity = capacity_ == 0 ? kMinCapacity : compact && live_ * 2 < capacity_ ? capacity_ : capacity_ * 2;
    rebuild(heap, capacity, compact);
  }
  size_t b = hash & (buckets_.size() - 1);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  // -0 is stored as +0.
  JsValue stored = key.is_number() && key.as_number() == 0 ? JsValue::number(0) : key;
  entries_.push_back(Entry{std::move(stored), value, buckets_[b], hash});
  buckets_[b] = index;
  ++live_;
  return true;
}

bool KeyedTable::remove(ObjectHeap& heap, const JsValue& key) {
  auto i = find(key);
  if (!i) return false;
  // Unlink the entry from its chain, so chains hold live entries only.
  uint32_t* link = &buckets_[entries_[*i].hash & (buckets_.size() - 1)];
  while (*link != *i) link = &entries_[*link].chain;
  Entry& e = entries_[*i];
  *link = e.chain;
  e.chain = kNone;
  e.key = JsValue::empty();
  e.value = JsValue::undefined();
  --live_;
  maybe_compact(heap);
  return true;
}

void KeyedTable::clear(ObjectHeap& heap) {
  entries_.clear();
  entries_.shrink_to_fit();
  buckets_.clear();
  buckets_.shrink_to_fit();
  capacity_ = 0;
  live_ = 0;
  for (uint64_t& c : cursors_)
    if (c != kClosed) c = 0;
  recount(heap);
}

void KeyedTable::maybe_compact(ObjectHeap& heap) {
  size_t holes = entries_.size() - live_;
  if (holes < kMinHoles || holes < live_ || holes < open_cursors_) return;
  size_t capacity = std::max(kMinCapacity, capacity_);
  // Shrink while the live entries would fill less than a quarter.
  while (capacity > kMinCapacity && live_ * 4 < capacity) capacity /= 2;
  rebuild(heap, capacity, true);
}

void KeyedTable::rebuild(ObjectHeap& heap, size_t capacity, bool compact) {
  if (compact) {
    // before[i]: live entries in front of index i, for moving the cursors.
    std::vector<uint32_t> before;
    if (open_cursors_ > 0) before.resize(entries_.size() + 1);
    size_t out = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (open_cursors_ > 0) before[i] = static_cast<uint32_t>(out);
      if (entries_[i].key.is_empty()) continue;
      if (out != i) entries_[out] = std::move(entries_[i]);
      ++out;
    }
    if (open_cursors_ > 0) {
      before[entries_.size()] = static_cast<uint32_t>(out);
      for (uint64_t& c : cursors_)
        if (c != kClosed) c = c >= entries_.size() ? out : before[c];
    }
    entries_.resize(out);
  }
  capacity_ = capacity;
  if (entries_.capacity() > capacity * 2) {
    std::vector<Entry> fresh;
    fresh.reserve(capacity);
    for (Entry& e : entries_) fresh.push_back(std::move(e));
    entries_.swap(fresh);
  } else {
    entries_.reserve(capacity);
  }
  buckets_.assign(std::bit_ceil(std::max<size_t>(capacity / 2, 4)), kNone);
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.key.is_empty()) {
      e.chain = kNone;
      continue;
    }
    size_t b = e.hash & (buckets_.size() - 1);
    e.chain = buckets_[b];
    buckets_[b] = static_cast<uint32_t>(i);
  }
  recount(heap);
}

void KeyedTable::recount(ObjectHeap& heap) {
  uint64_t now = entries_.capacity() * kEntryBytes + buckets_.capacity() * kBucketBytes +
                 cursors_.capacity() * kCursorBytes + free_cursors_.capacity() * sizeof(uint32_t);
  if (now > charged_) heap.grow_storage(now - charged_);
  else heap.shrink_storage(charged_ - now);
  charged_ = now;
}

KeyedTablePtr KeyedTable::copy(ObjectHeap& heap) const {
  KeyedTablePtr t = make_keyed_table(heap);
  t->rebuild(heap, std::max(kMinCapacity, std::bit_ceil(std::max<size_t>(live_, 1))), false);
  for (const Entry& e : entries_)
    if (!e.key.is_empty()) t->set_hashed(heap, e.key, e.value, e.hash);
  return t;
}

uint32_t KeyedTable::open_cursor(ObjectHeap& heap) {
  ++open_cursors_;
  if (!free_cursors_.empty()) {
    uint32_t id = free_cursors_.back();
    free_cursors_.pop_back();
    cursors_[id] = 0;
    return id;
  }
  cursors_.push_back(0);
  recount(heap);
  return static_cast<uint32_t>(cursors_.size() - 1);
}

void KeyedTable::close_cursor(uint32_t cursor) {
  if (cursor >= cursors_.size() || cursors_[cursor] == kClosed) return;
  cursors_[cursor] = kClosed;
  free_cursors_.push_back(cursor);
  --open_cursors_;
}

std::optional<size_t> KeyedTable::advance(uint32_t cursor, uint64_t& skipped) {
  skipped = 0;
  if (cursor >= cursors_.size() || cursors_[cursor] == kClosed) return std::nullopt;
  uint64_t& pos = cursors_[cursor];
  while (pos < entries_.size()) {
    size_t i = pos++;
    if (!entries_[i].key.is_empty()) return i;
    ++skipped;
  }
  return std::nullopt;
}

}  // namespace js
