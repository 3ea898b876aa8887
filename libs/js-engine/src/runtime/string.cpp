#include "js/string.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace js {

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// Whether the eight bytes at `p` have no high bit: eight one-byte code points.
bool ascii_word_at(const char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}
}  // namespace

StringLedger::StringLedger() : block_(new Block{1, 0}) {}

void StringLedger::drop() noexcept {
  if (block_ && --block_->refs == 0) delete block_;
  block_ = nullptr;
}

namespace {
// Blocks of short strings, kept on their thread when freed and handed out
// again before asking the allocator: a loop that makes and drops small
// strings reuses a few blocks. A block is asked for at the size the
// allocator would give it anyway (a multiple of 16 less its 8-byte header),
// so each list holds blocks of one size. Each list keeps a bounded number,
// and the thread's lists are freed when it ends (a string freed after that,
// by another of the thread's finishing objects, goes straight back to the
// allocator). A sanitized build asks the allocator every time, so that it
// still sees each block's use.
class RepPool {
 public:
  static constexpr size_t kLargest = 152;  // the longest block kept
  static size_t block_size(size_t need) noexcept { return ((need + 8 + 15) & ~size_t{15}) - 8; }
#if defined(__SANITIZE_ADDRESS__)
  void* take(size_t) noexcept { return nullptr; }
  bool keep(void*, size_t) noexcept { return false; }
#else
  ~RepPool() {
    closed_ = true;
    for (Link*& head : heads_) {
      while (head) {
        Link* next = head->next;
        std::free(head);
        head = next;
      }
    }
  }
  void* take(size_t size) noexcept {
    if (size > kLargest) return nullptr;
    Link*& head = heads_[size / 16];
    Link* got = head;
    if (got) {
      head = got->next;
      --counts_[size / 16];
    }
    return got;
  }
  bool keep(void* block, size_t size) noexcept {
    if (size > kLargest || closed_ || counts_[size / 16] >= kKept) return false;
    Link* link = static_cast<Link*>(block);
    link->next = heads_[size / 16];
    heads_[size / 16] = link;
    ++counts_[size / 16];
    return true;
  }

 private:
  static constexpr uint32_t kKept = 256;
  struct Link {
    Link* next;
  };
  Link* heads_[kLargest / 16 + 1] = {};
  uint32_t counts_[kLargest / 16 + 1] = {};
  bool closed_ = false;
#endif
};
thread_local RepPool rep_pool;
}  // namespace

namespace {
// A block from the allocator, when the pool has none of that size: out of
// line, so that a block taken from the pool needs no frame.
[[gnu::noinline]] void* fresh_block(size_t size) {
  void* mem = std::malloc(size);
  if (!mem) throw std::bad_alloc();
  return mem;
}
}  // namespace

JsString::Rep* JsString::allocate(size_t bytes) {
  if (bytes > UINT32_MAX) throw std::bad_alloc();
  const size_t size = RepPool::block_size(offsetof(Rep, data) + bytes + 1);
  void* mem = rep_pool.take(size);
  if (!mem) mem = fresh_block(size);
  Rep* rep = static_cast<Rep*>(mem);
  rep->refs = 1;
  rep->bytes = static_cast<uint32_t>(bytes);
  rep->hash = 0;
  rep->ledger = nullptr;
  rep->buffer = nullptr;
  rep->owner = nullptr;
  rep->text = rep->data;
  rep->cp_start = 0;
  rep->index = nullptr;
  rep->index_counted = 0;
  rep->data[bytes] = '\0';
  return rep;
}

namespace {
// Results at least this long go into a growable buffer.
constexpr size_t kBufferedBytes = 256;
}  // namespace

bool JsString::appends_in_place(const JsString& a, size_t b_bytes) noexcept {
  const Buffer* buf = a.rep_ ? a.rep_->buffer : nullptr;
  return buf && a.rep_->text + a.rep_->bytes == buf->data + buf->used && buf->capacity - buf->used >= b_bytes;
}

size_t JsString::concat_copy_bytes(const JsString& a, size_t b_bytes) noexcept {
  if (a.empty() || b_bytes == 0) return 0;
  return appends_in_place(a, b_bytes) ? b_bytes : a.byte_size() + b_bytes;
}

// What a counted string adds to its ledger: its block, header included.
// The string's block as the allocator gives it: its header and text with
// the allocator's header, rounded up to the allocator's 16-byte step.
uint64_t JsString::counted_rep_bytes(uint64_t text_bytes) noexcept {
  // The header's size is part of what every string is charged.
  static_assert(offsetof(Rep, data) == 65);
  return (offsetof(Rep, data) + text_bytes + 1 + 8 + 15) & ~uint64_t{15};
}

void JsString::count_in(StringLedger& ledger) noexcept {
  if (!rep_ || !ledger.block_) return;
  rep_->ledger = ledger.block_;
  ++ledger.block_->refs;
  ledger.block_->bytes += counted_rep_bytes(rep_->bytes);
}

JsString::JsString(std::string_view utf8, StringLedger& ledger) : JsString(utf8) { count_in(ledger); }

JsString::JsString(std::string_view utf8, TextShape shape, StringLedger& ledger) : JsString(utf8, shape) {
  count_in(ledger);
}

JsString JsString::concat(const JsString& a, const JsString& b, StringLedger& ledger, LeftHandle left) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  return join(&a, left, piece_of(a), piece_of(b), ledger);
}

JsString JsString::concat(const JsString& a, const Text& b, StringLedger& ledger, LeftHandle left) {
  if (b.view.empty()) return a;
  if (a.empty()) return JsString(b.view, b.shape);
  return join(&a, left, piece_of(a), piece_of(b), ledger);
}

JsString JsString::concat(const Text& a, const JsString& b, StringLedger& ledger) {
  if (b.empty()) return JsString(a.view, a.shape);
  if (a.view.empty()) return b;
  return join(nullptr, LeftHandle::Kept, piece_of(a), piece_of(b), ledger);
}

JsString JsString::concat(const Text& a, const Text& b, StringLedger& ledger) {
  if (b.view.empty()) return JsString(a.view, a.shape);
  if (a.view.empty()) return JsString(b.view, b.shape);
  // Two texts (a literal and a number's digits, mostly) make a short
  // string, copied without join's tests of a left string to grow.
  if (a.view.size() + b.view.size() < kBufferedBytes) return join_copied(piece_of(a), piece_of(b), ledger);
  return join(nullptr, LeftHandle::Kept, piece_of(a), piece_of(b), ledger);
}

// The grown string is what join would make otherwise: a short string with
// its own text (so later appends and slices of it are charged alike), in a
// block of the same size (so its ledger count is the same), and a's
// handle, the only other one, goes at once.
bool JsString::grows_in_place(const JsString& a, size_t b_bytes, const StringLedger& ledger) noexcept {
  const Rep* r = a.rep_;
  if (!r || r->refs != 1 || r->text != r->data || r->index || !r->ledger || r->ledger != ledger.block_) return false;
  const size_t total = r->bytes + b_bytes;
  return total < kBufferedBytes && counted_rep_bytes(total) == counted_rep_bytes(r->bytes);
}

JsString JsString::join(const JsString* left, LeftHandle handle, const Piece& a, const Piece& b,
                        StringLedger& ledger) {
  const size_t total = a.bytes + b.bytes;
  if (total > UINT32_MAX / 2) throw std::bad_alloc();
  if (left && handle == LeftHandle::Dropped && grows_in_place(*left, b.bytes, ledger)) {
    Rep* r = left->rep_;
    std::memcpy(r->data + r->bytes, b.text, b.bytes);
    r->data[total] = '\0';
    r->bytes = static_cast<uint32_t>(total);
    r->code_points = static_cast<uint32_t>(a.code_points + b.code_points);
    r->ascii = a.ascii && b.ascii;
    r->hash = 0;
    return *left;
  }
  JsString out;
  if (left && appends_in_place(*left, b.bytes)) {
    Buffer* buf = left->rep_->buffer;
    std::memcpy(buf->data + buf->used, b.text, b.bytes);
    buf->used += static_cast<uint32_t>(b.bytes);
    out.rep_ = allocate(0);
    ++buf->refs;
    out.rep_->buffer = buf;
    out.rep_->text = left->rep_->text;
    out.rep_->cp_start = left->rep_->cp_start;
    out.rep_->bytes = static_cast<uint32_t>(total);
  } else if (total >= kBufferedBytes) {
    const size_t capacity = total * 2;
    void* mem = std::malloc(offsetof(Buffer, data) + capacity);
    if (!mem) throw std::bad_alloc();
    Buffer* buf = static_cast<Buffer*>(mem);
    buf->refs = 1;
    buf->capacity = static_cast<uint32_t>(capacity);
    buf->used = static_cast<uint32_t>(total);
    buf->index = nullptr;
    std::memcpy(buf->data, a.text, a.bytes);
    std::memcpy(buf->data + a.bytes, b.text, b.bytes);
    try {
      out.rep_ = allocate(0);
    } catch (...) {
      std::free(buf);
      throw;
    }
    out.rep_->buffer = buf;
    out.rep_->text = buf->data;
    out.rep_->bytes = static_cast<uint32_t>(total);
  } else {
    return join_copied(a, b, ledger);
  }
  out.rep_->code_points = static_cast<uint32_t>(a.code_points + b.code_points);
  out.rep_->ascii = a.ascii && b.ascii;
  out.count_in(ledger);
  return out;
}

JsString JsString::join_copied(const Piece& a, const Piece& b, StringLedger& ledger) {
  JsString out;
  out.rep_ = allocate(a.bytes + b.bytes);
  std::memcpy(out.rep_->data, a.text, a.bytes);
  std::memcpy(out.rep_->data + a.bytes, b.text, b.bytes);
  out.rep_->code_points = static_cast<uint32_t>(a.code_points + b.code_points);
  out.rep_->ascii = a.ascii && b.ascii;
  out.count_in(ledger);
  return out;
}

TextShape text_shape(std::string_view utf8) noexcept {
  // Eight bytes at a time: a byte with its top bit set is not ASCII, and
  // one whose top two bits are 10 continues a code point.
  // The continuation flags, one a byte, are summed by a product.
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  uint64_t count = 0, high = 0;
  size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, utf8.data() + i, sizeof w);
    high |= w & kHigh;
    count += 8 - ((((w & kHigh & ~(w << 1)) >> 7) * kOnes) >> 56);
  }
  bool ascii = high == 0;
  for (; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80) ascii = false;
    if (!is_continuation(c)) ++count;
  }
  return TextShape{count, ascii};
}

JsString::JsString(std::string_view utf8, TextShape shape) {
  if (utf8.empty()) return;
  rep_ = allocate(utf8.size());
  std::memcpy(rep_->data, utf8.data(), utf8.size());
  rep_->code_points = static_cast<uint32_t>(shape.code_points);
  rep_->ascii = shape.ascii;
}

JsString::JsString(std::string_view utf8) : JsString(utf8, text_shape(utf8)) {}

namespace {
void free_index(void* index, uint32_t* offsets) noexcept {
  std::free(offsets);
  std::free(index);
}
}  // namespace

void JsString::free_rep(Rep* rep) noexcept {
  if (StringLedger::Block* l = rep->ledger) {
    uint64_t held = counted_rep_bytes(rep->bytes) + rep->index_counted;
    l->bytes = held > l->bytes ? 0 : l->bytes - held;
    if (--l->refs == 0) delete l;
  }
  // Only a string whose text is its own `data` was made with room for it;
  // a string whose text lies elsewhere, or with an index, has more to free.
  size_t own = rep->bytes;
  if (rep->text != rep->data) {
    own = 0;
    drop_storage(rep);
  }
  if (rep->index) free_index(rep->index, rep->index->offsets);
  if (!rep_pool.keep(rep, RepPool::block_size(offsetof(Rep, data) + own + 1))) std::free(rep);
}

void JsString::drop_storage(Rep* rep) noexcept {
  if (Buffer* buf = rep->buffer; buf && --buf->refs == 0) {
    if (buf->index) free_index(buf->index, buf->index->offsets);
    std::free(buf);
  }
  if (Rep* owner = rep->owner; owner && --owner->refs == 0) free_rep(owner);
}

namespace {
constexpr uint64_t kEightSpaces = 0x2020202020202020ull;
bool eight_spaces_at(std::string_view text, size_t at) noexcept {
  uint64_t w;
  std::memcpy(&w, text.data() + at, sizeof w);
  return w == kEightSpaces;
}
}  // namespace

size_t leading_space_run(std::string_view text) noexcept {
  size_t n = 0;
  while (n + 8 <= text.size() && eight_spaces_at(text, n)) n += 8;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

size_t trailing_space_run(std::string_view text) noexcept {
  size_t n = 0;
  while (n + 8 <= text.size() && eight_spaces_at(text, text.size() - n - 8)) n += 8;
  while (n < text.size() && text[text.size() - n - 1] == ' ') ++n;
  return n;
}

size_t utf8_offset_of(std::string_view text, uint64_t index) noexcept {
  uint64_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

JsString::PositionIndex*& JsString::storage_index() const noexcept {
  if (rep_->buffer) return rep_->buffer->index;
  if (rep_->owner) return rep_->owner->index;
  return rep_->index;
}

const char* JsString::storage_base() const noexcept {
  if (rep_->buffer) return rep_->buffer->data;
  if (rep_->owner) return rep_->owner->text;
  return rep_->text;
}

size_t JsString::positions_pending() const noexcept {
  if (!rep_ || rep_->ascii) return 0;
  const PositionIndex* ix = storage_index();
  size_t end = static_cast<size_t>(rep_->text - storage_base()) + rep_->bytes;
  size_t scanned = ix ? ix->scanned_bytes : 0;
  return end > scanned ? end - scanned : 0;
}

void JsString::extend_index(uint32_t limit) const {
  PositionIndex*& slot = storage_index();
  if (!slot) {
    auto* fresh = static_cast<PositionIndex*>(std::malloc(sizeof(PositionIndex)));
    if (!fresh) throw std::bad_alloc();
    *fresh = PositionIndex{nullptr, 0, 0, 0, 0, 0, 0};
    slot = fresh;
  }
  PositionIndex& ix = *slot;
  if (ix.scanned_bytes >= limit) return;
  // The whole of this string's text is indexed at once (what callers
  // charged for), so later reads of it, and of every string that shares
  // its storage and ends no later, cost nothing more.
  const char* base = storage_base();
  const uint64_t cps =
      ix.scanned_cps + text_shape(std::string_view(base + ix.scanned_bytes, limit - ix.scanned_bytes)).code_points;
  const uint64_t want = (cps + kPositionStride - 1) / kPositionStride;
  if (want > ix.capacity) {
    uint64_t cap = std::max<uint64_t>({want, ix.capacity * 2, 16});
    auto* grown = static_cast<uint32_t*>(std::realloc(ix.offsets, cap * sizeof(uint32_t)));
    if (!grown) throw std::bad_alloc();
    uint64_t added = (cap - ix.capacity) * sizeof(uint32_t);
    ix.offsets = grown;
    ix.capacity = cap;
    if (rep_->ledger) {
      rep_->ledger->bytes += added;
      rep_->index_counted += static_cast<uint32_t>(added);
    }
  }
  // Eight bytes with no high bit are eight code points, among which at
  // most one is an indexed position (the stride is longer than eight).
  static_assert(kPositionStride > 8);
  uint64_t seen = ix.scanned_cps;
  for (uint32_t i = ix.scanned_bytes; i < limit;) {
    if (limit - i >= 8 && ascii_word_at(base + i)) {
      const uint64_t before_mark = (kPositionStride - seen % kPositionStride) % kPositionStride;
      if (before_mark < 8) ix.offsets[ix.entries++] = i + static_cast<uint32_t>(before_mark);
      seen += 8;
      i += 8;
      continue;
    }
    if (!is_continuation(static_cast<unsigned char>(base[i]))) {
      if (seen % kPositionStride == 0) ix.offsets[ix.entries++] = i;
      ++seen;
    }
    ++i;
  }
  ix.scanned_bytes = limit;
  ix.scanned_cps = seen;
}

size_t JsString::byte_offset(uint64_t index) const {
  if (index >= length()) return byte_size();
  if (is_ascii()) return static_cast<size_t>(index);
  const char* base = storage_base();
  const size_t start = static_cast<size_t>(rep_->text - base);
  const size_t end = start + rep_->bytes;
  const uint64_t g = rep_->cp_start + index;
  if (PositionIndex* known = storage_index(); known && known->scanned_bytes >= end)
    return ready_offset(*known, base, g, start, end);
  return indexed_offset(g, start, end);
}

std::optional<size_t> JsString::cursor_offset(PositionIndex& ix, const char* base, uint64_t g, size_t start,
                                              size_t end) const noexcept {
  // A scan reads the position it read last, or the one after it: that
  // starts from the cursor at once.
  if (ix.cursor_byte >= start && ix.cursor_byte < end) {
    if (ix.cursor_cp == g) return ix.cursor_byte - start;
    if (ix.cursor_cp + 1 == g) {
      size_t at = ix.cursor_byte + 1;
      while (at < end && is_continuation(static_cast<unsigned char>(base[at]))) ++at;
      ix.cursor_cp = g;
      ix.cursor_byte = static_cast<uint32_t>(at);
      return at - start;
    }
  }
  return std::nullopt;
}

size_t JsString::ready_offset(PositionIndex& ix, const char* base, uint64_t g, size_t start, size_t end) const {
  if (std::optional<size_t> at = cursor_offset(ix, base, g, start, end)) return *at;
  return indexed_offset(g, start, end);
}

size_t JsString::indexed_offset(uint64_t g, size_t start, size_t end) const {
  extend_index(static_cast<uint32_t>(end));
  PositionIndex& ix = *storage_index();
  const char* base = storage_base();
  size_t at = ix.offsets[g / kPositionStride];
  uint64_t left = g % kPositionStride;
  if (ix.cursor_cp <= g && g - ix.cursor_cp < left && ix.cursor_byte >= start) {
    at = ix.cursor_byte;
    left = g - ix.cursor_cp;
  }
  while (left >= 8 && at + 8 <= end && ascii_word_at(base + at)) {
    at += 8;
    left -= 8;
  }
  for (; left > 0; --left) {
    ++at;
    while (at < end && is_continuation(static_cast<unsigned char>(base[at]))) ++at;
  }
  ix.cursor_cp = g;
  ix.cursor_byte = static_cast<uint32_t>(at);
  return at - start;
}

namespace {
// The code point whose first byte is text[at] (a cut-off sequence reads
// its missing bytes as 0).
[[gnu::always_inline]] inline uint32_t code_point_from(std::string_view t, size_t at) noexcept {
  auto b = [&](size_t k) -> uint32_t { return at + k < t.size() ? static_cast<unsigned char>(t[at + k]) & 0x3F : 0; };
  unsigned char c = static_cast<unsigned char>(t[at]);
  if (c < 0x80) return c;
  if (c < 0xE0) return ((c & 0x1F) << 6) | b(1);
  if (c < 0xF0) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
}
}  // namespace

std::optional<uint32_t> JsString::code_point_at(uint64_t index) const noexcept {
  if (index >= length()) return std::nullopt;
  std::string_view t = view();
  if (is_ascii()) return static_cast<unsigned char>(t[index]);
  size_t at = 0;
  try {
    at = byte_offset(index);
  } catch (const std::bad_alloc&) {
    at = utf8_offset_of(t, index);
  }
  return code_point_from(t, at);
}

uint32_t JsString::ready_code_point_at(uint64_t index) const noexcept {
  if (index >= length()) return kNoCodePoint;
  if (is_ascii()) return static_cast<unsigned char>(rep_->text[index]);
  PositionIndex* known = storage_index();
  const char* base = storage_base();
  const size_t start = static_cast<size_t>(rep_->text - base);
  const size_t end = start + rep_->bytes;
  if (!known || known->scanned_bytes < end) return kNoCodePoint;
  // With the index made, the read allocates nothing.
  const uint64_t g = rep_->cp_start + index;
  if (std::optional<size_t> at = cursor_offset(*known, base, g, start, end)) return code_point_from(view(), *at);
  return indexed_code_point(g, start, end);
}

uint32_t JsString::indexed_code_point(uint64_t g, size_t start, size_t end) const {
  return code_point_from(view(), indexed_offset(g, start, end));
}

JsString JsString::code_point_string(uint64_t index) const {
  if (index >= length()) return JsString();
  std::string_view t = view();
  if (is_ascii()) return JsString(t.substr(index, 1));
  size_t at = byte_offset(index);
  size_t end = at + 1;
  while (end < t.size() && is_continuation(static_cast<unsigned char>(t[end]))) ++end;
  return JsString(t.substr(at, end - at));
}

namespace {
// Pieces at least this long may share their parent's storage.
constexpr size_t kSharedSliceBytes = 256;
}  // namespace

JsString JsString::substring(uint64_t from, uint64_t to, StringLedger& ledger) const {
  if (to > length()) to = length();
  if (from >= to) return JsString();
  if (from == 0 && to == length()) return *this;
  size_t a = byte_offset(from);
  size_t b = byte_offset(to);
  if (substring_copy_bytes(from, to) != 0) return JsString(view().substr(a, b - a), ledger);
  // The piece lies in the same storage: a buffer, or the `data` of the
  // string that owns the text.
  JsString out;
  out.rep_ = allocate(0);
  if (Buffer* buf = rep_->buffer) {
    ++buf->refs;
    out.rep_->buffer = buf;
  } else {
    Rep* owner = rep_->owner ? rep_->owner : rep_;
    ++owner->refs;
    out.rep_->owner = owner;
  }
  out.rep_->text = rep_->text + a;
  out.rep_->bytes = static_cast<uint32_t>(b - a);
  out.rep_->cp_start = static_cast<uint32_t>(rep_->cp_start + from);
  out.rep_->code_points = static_cast<uint32_t>(to - from);
  out.rep_->ascii = rep_->ascii;
  out.count_in(ledger);
  return out;
}

size_t JsString::substring_copy_bytes(uint64_t from, uint64_t to) const {
  if (to > length()) to = length();
  if (from >= to || (from == 0 && to == length())) return 0;
  size_t piece = byte_offset(to) - byte_offset(from);
  if (piece < kSharedSliceBytes) return piece;
  // Shared only while the piece covers half its storage, so the storage a
  // slice keeps alive is at most twice what it counts.
  size_t storage = rep_->buffer ? rep_->buffer->used : rep_->owner ? rep_->owner->bytes : rep_->bytes;
  return piece * 2 >= storage ? 0 : piece;
}

}  // namespace js
