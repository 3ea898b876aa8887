#include "js/string.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace js {

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// The position table ends with a cursor: the last position read and its
// byte offset, where a sequential scan moves on from.
constexpr uint64_t kCursorSlots = 2;
// The bytes a position table holds, given its indexed offsets' bytes.
uint64_t table_bytes(uint64_t indexed) noexcept { return indexed ? indexed + kCursorSlots * sizeof(uint32_t) : 0; }
}  // namespace

StringLedger::StringLedger() : block_(new Block{1, 0}) {}

void StringLedger::drop() noexcept {
  if (block_ && --block_->refs == 0) delete block_;
  block_ = nullptr;
}

JsString::Rep* JsString::allocate(size_t bytes) {
  if (bytes > UINT32_MAX) throw std::bad_alloc();
  void* mem = std::malloc(offsetof(Rep, data) + bytes + 1);
  if (!mem) throw std::bad_alloc();
  Rep* rep = static_cast<Rep*>(mem);
  rep->refs = 1;
  rep->bytes = static_cast<uint32_t>(bytes);
  rep->ledger = nullptr;
  rep->buffer = nullptr;
  rep->text = rep->data;
  rep->positions = nullptr;
  rep->data[bytes] = '\0';
  return rep;
}

namespace {
// Results at least this long go into a growable buffer.
constexpr size_t kBufferedBytes = 256;
}  // namespace

bool JsString::appends_in_place(const JsString& a, const JsString& b) noexcept {
  const Buffer* buf = a.rep_ ? a.rep_->buffer : nullptr;
  return buf && a.rep_->text + a.rep_->bytes == buf->data + buf->used && buf->capacity - buf->used >= b.byte_size();
}

size_t JsString::concat_copy_bytes(const JsString& a, const JsString& b) noexcept {
  if (a.empty() || b.empty()) return 0;
  return appends_in_place(a, b) ? b.byte_size() : a.byte_size() + b.byte_size();
}

// What a counted string adds to its ledger: its block, header included.
void JsString::count_in(StringLedger& ledger) noexcept {
  if (!rep_ || !ledger.block_) return;
  rep_->ledger = ledger.block_;
  ++ledger.block_->refs;
  ledger.block_->bytes += offsetof(Rep, data) + rep_->bytes + 1;
}

JsString::JsString(std::string_view utf8, StringLedger& ledger) : JsString(utf8) { count_in(ledger); }

JsString JsString::concat(const JsString& a, const JsString& b, StringLedger& ledger) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  const size_t total = a.byte_size() + b.byte_size();
  if (total > UINT32_MAX / 2) throw std::bad_alloc();
  JsString out;
  if (appends_in_place(a, b)) {
    Buffer* buf = a.rep_->buffer;
    std::memcpy(buf->data + buf->used, b.rep_->text, b.rep_->bytes);
    buf->used += b.rep_->bytes;
    out.rep_ = allocate(0);
    ++buf->refs;
    out.rep_->buffer = buf;
    out.rep_->text = buf->data;
    out.rep_->bytes = static_cast<uint32_t>(total);
  } else if (total >= kBufferedBytes) {
    const size_t capacity = total * 2;
    void* mem = std::malloc(offsetof(Buffer, data) + capacity);
    if (!mem) throw std::bad_alloc();
    Buffer* buf = static_cast<Buffer*>(mem);
    buf->refs = 1;
    buf->capacity = static_cast<uint32_t>(capacity);
    buf->used = static_cast<uint32_t>(total);
    std::memcpy(buf->data, a.rep_->text, a.rep_->bytes);
    std::memcpy(buf->data + a.rep_->bytes, b.rep_->text, b.rep_->bytes);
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
    out.rep_ = allocate(total);
    std::memcpy(out.rep_->data, a.rep_->text, a.rep_->bytes);
    std::memcpy(out.rep_->data + a.rep_->bytes, b.rep_->text, b.rep_->bytes);
  }
  out.rep_->code_points = a.rep_->code_points + b.rep_->code_points;
  out.rep_->ascii = a.rep_->ascii && b.rep_->ascii;
  out.count_in(ledger);
  return out;
}

JsString::JsString(std::string_view utf8) {
  if (utf8.empty()) return;
  rep_ = allocate(utf8.size());
  std::memcpy(rep_->data, utf8.data(), utf8.size());
  uint64_t count = 0;
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) ascii = false;
    if (!is_continuation(c)) ++count;
  }
  rep_->code_points = count;
  rep_->ascii = ascii;
}

void JsString::free_rep(Rep* rep) noexcept {
  if (StringLedger::Block* l = rep->ledger) {
    uint64_t held = offsetof(Rep, data) + rep->bytes + 1 + table_bytes(positions_bytes(rep));
    l->bytes = held > l->bytes ? 0 : l->bytes - held;
    if (--l->refs == 0) delete l;
  }
  if (Buffer* buf = rep->buffer; buf && --buf->refs == 0) std::free(buf);
  std::free(rep->positions);
  std::free(rep);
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

void JsString::build_positions() const {
  const uint64_t count = rep_->code_points / kPositionStride + 1;
  auto* table = static_cast<uint32_t*>(std::malloc((count + kCursorSlots) * sizeof(uint32_t)));
  if (!table) throw std::bad_alloc();
  std::string_view t = view();
  uint64_t seen = 0;
  size_t slot = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(t[i]))) continue;
    if (seen % kPositionStride == 0) table[slot++] = static_cast<uint32_t>(i);
    ++seen;
  }
  while (slot < count) table[slot++] = static_cast<uint32_t>(t.size());
  table[count] = 0;  // the cursor: code point 0 at byte 0
  table[count + 1] = 0;
  rep_->positions = table;
  if (rep_->ledger) rep_->ledger->bytes += table_bytes(positions_bytes(rep_));
}

size_t JsString::byte_offset(uint64_t index) const {
  if (index >= length()) return byte_size();
  if (is_ascii()) return static_cast<size_t>(index);
  if (!rep_->positions) build_positions();
  std::string_view t = view();
  uint32_t* cursor = rep_->positions + rep_->code_points / kPositionStride + 1;
  size_t at = rep_->positions[index / kPositionStride];
  uint64_t left = index % kPositionStride;
  if (cursor[0] <= index && index - cursor[0] < left) {
    at = cursor[1];
    left = index - cursor[0];
  }
  // Eight bytes with no high bit are eight one-byte code points.
  while (left >= 8 && at + 8 <= t.size()) {
    uint64_t word;
    std::memcpy(&word, t.data() + at, 8);
    if (word & 0x8080808080808080ull) break;
    at += 8;
    left -= 8;
  }
  for (; left > 0; --left) {
    ++at;
    while (at < t.size() && is_continuation(static_cast<unsigned char>(t[at]))) ++at;
  }
  cursor[0] = static_cast<uint32_t>(index);
  cursor[1] = static_cast<uint32_t>(at);
  return at;
}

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
  auto b = [&](size_t k) -> uint32_t { return at + k < t.size() ? static_cast<unsigned char>(t[at + k]) & 0x3F : 0; };
  unsigned char c = static_cast<unsigned char>(t[at]);
  if (c < 0x80) return c;
  if (c < 0xE0) return ((c & 0x1F) << 6) | b(1);
  if (c < 0xF0) return ((c & 0x0F) << 12) | (b(1) << 6) | b(2);
  return ((c & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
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

JsString JsString::substring(uint64_t from, uint64_t to, StringLedger& ledger) const {
  if (to > length()) to = length();
  if (from >= to) return JsString();
  if (from == 0 && to == length()) return *this;
  size_t a = byte_offset(from);
  size_t b = byte_offset(to);
  return JsString(view().substr(a, b - a), ledger);
}

}  // namespace js
