// Immutable, shared UTF-8 text: the payload of every JavaScript string value
// and of every interned property key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace js {

// What a string keeps of its text besides the bytes: the code-point count
// and whether every byte is ASCII.
struct TextShape {
  uint64_t code_points = 0;
  bool ascii = true;
};
// The shape of UTF-8 text, read eight bytes at a time.
TextShape text_shape(std::string_view utf8) noexcept;

// The count of bytes one run's strings hold now. A string made through a
// ledger keeps a reference to the ledger's block and gives its bytes back
// when freed, so the block lives until both the run and the last of its
// strings are gone (strings may outlive the run that made them). Not
// atomic, like the strings themselves. Move-only: a moved-from ledger
// counts nothing.
class StringLedger {
 public:
  StringLedger();
  StringLedger(StringLedger&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  StringLedger& operator=(StringLedger&& o) noexcept {
    if (this != &o) { drop(); block_ = o.block_; o.block_ = nullptr; }
    return *this;
  }
  StringLedger(const StringLedger&) = delete;
  StringLedger& operator=(const StringLedger&) = delete;
  ~StringLedger() { drop(); }

  // Bytes held by the live strings counted here (text and header).
  uint64_t bytes() const noexcept { return block_ ? block_->bytes : 0; }
  // The same of a ledger not moved from, which always has its block: the
  // read of the ceiling test made at every 16th step.
  uint64_t live_bytes() const noexcept { return block_->bytes; }
  // Counts (or gives back) the bytes of strings a native stands in for
  // without making them, as their making and freeing would: see
  // JsString::counted_bytes.
  void hold(uint64_t n) noexcept {
    if (block_) block_->bytes += n;
  }
  void give_back(uint64_t n) noexcept {
    if (block_) block_->bytes = n > block_->bytes ? 0 : block_->bytes - n;
  }

 private:
  friend class JsString;
  struct Block {
    uint64_t refs;
    uint64_t bytes;
  };
  void drop() noexcept;
  Block* block_ = nullptr;
};

// A reference-counted handle to immutable UTF-8 text. Copying shares the
// text. The code-point count and whether the text is pure ASCII are computed
// once at creation, so length and indexing of ASCII text are O(1). Other
// text builds, on its first positional read, an index of the byte offset of
// every kPositionStride-th code point, kept with the storage the text lives
// in: strings that share storage (the prefixes an appending loop leaves in
// one growable buffer, a long slice and its parent) share the index, which
// is extended only as far as a read needs, so each byte is indexed once and
// later reads start from the nearest indexed position in constant time. The
// index also keeps the last position read and its offset, so reads that go
// forward one code point at a time start from there.
// The count is not atomic: a string belongs to one interpreter, which only
// one thread uses at a time.
class JsString {
 public:
  JsString() noexcept = default;  // the empty string, no allocation
  explicit JsString(std::string_view utf8);
  // The same text, its bytes counted in the ledger while it lives.
  JsString(std::string_view utf8, StringLedger& ledger);
  // The same, for text whose shape is known already (a literal's, worked
  // out when it was parsed), so the text is copied without being read.
  JsString(std::string_view utf8, TextShape shape, StringLedger& ledger);
  // What the caller of concat does with its handle to `a`: keeps it, or
  // lets it go as soon as concat returns, before anything else runs (an
  // operator's left operand that nothing else holds is then a temporary).
  enum class LeftHandle : uint8_t { Kept, Dropped };
  // a followed by b, counted in the ledger; the code-point count and the
  // ASCII flag come from the parts, so only the copy is proportional to
  // the length. Long results keep their text in a growable buffer with
  // room to spare: when `a` ends where its buffer's text ends, b's bytes
  // are appended in place, so a string built by repeated appending copies
  // each byte a bounded number of times. A short `a` that is dropped and
  // held by no other handle takes b's bytes into its own block when the
  // block the allocator rounded it up to has room for them: the result is
  // `a` grown, counted as the new string that replaces it would be.
  static JsString concat(const JsString& a, const JsString& b, StringLedger& ledger,
                         LeftHandle left = LeftHandle::Kept);
  // Text with its shape, given as it is (the digits of a number, a
  // literal's text), to join without making it a string first.
  struct Text {
    std::string_view view;
    TextShape shape;
  };
  static Text ascii_text(std::string_view ascii) noexcept { return Text{ascii, TextShape{ascii.size(), true}}; }
  // The string concat gives for `a` and a string of the text `b`, for such
  // a string and `b`, or for two such strings, without making those texts
  // strings first. A text that is the whole result (the other side empty)
  // is made a string not counted in the ledger, as a number's text is.
  static JsString concat(const JsString& a, const Text& b, StringLedger& ledger, LeftHandle left = LeftHandle::Kept);
  static JsString concat(const Text& a, const JsString& b, StringLedger& ledger);
  static JsString concat(const Text& a, const Text& b, StringLedger& ledger);
  // The bytes concat(a, b, ...) is charged for copying now (both texts, or
  // only b's when it appends to a buffer in place; growing a dropped `a` in
  // its own block is charged as the copy of both it stands for); `b_bytes`
  // stands for a b of that size.
  static size_t concat_copy_bytes(const JsString& a, const JsString& b) noexcept {
    return b.empty() ? 0 : concat_copy_bytes(a, b.byte_size());
  }
  static size_t concat_copy_bytes(const JsString& a, size_t b_bytes) noexcept;
  JsString(const JsString& o) noexcept : rep_(o.rep_) { retain(); }
  JsString(JsString&& o) noexcept : rep_(o.rep_) { o.rep_ = nullptr; }
  JsString& operator=(const JsString& o) noexcept {
    if (rep_ != o.rep_) { o.retain(); release(); rep_ = o.rep_; }
    return *this;
  }
  JsString& operator=(JsString&& o) noexcept {
    if (this != &o) { release(); rep_ = o.rep_; o.rep_ = nullptr; }
    return *this;
  }
  ~JsString() { release(); }

  std::string_view view() const noexcept {
    return rep_ ? std::string_view(rep_->text, rep_->bytes) : std::string_view();
  }
  std::string str() const { return std::string(view()); }
  size_t byte_size() const noexcept { return rep_ ? rep_->bytes : 0; }
  bool empty() const noexcept { return byte_size() == 0; }
  // Number of Unicode code points.
  uint64_t length() const noexcept { return rep_ ? rep_->code_points : 0; }
  bool is_ascii() const noexcept { return rep_ ? rep_->ascii : true; }
  // The code point at a code-point position, or nothing past the end.
  std::optional<uint32_t> code_point_at(uint64_t index) const noexcept;
  // code_point_at when the read has no index scan to charge first (ASCII
  // text, or text indexed to its end): what positional scans read.
  // kNoCodePoint past the end or while the index has bytes still to scan
  // (a plain word, so that the read is answered in registers).
  static constexpr uint32_t kNoCodePoint = UINT32_MAX;
  uint32_t ready_code_point_at(uint64_t index) const noexcept;
  // The text of the one code point at `index` (empty past the end).
  JsString code_point_string(uint64_t index) const;
  // Byte offset of a code-point position (the text size at or past the end).
  size_t byte_offset(uint64_t index) const;
  // The bytes the position index must still scan before any positional
  // read of this string costs constant time (0 for ASCII text or a string
  // already indexed to its end). Callers charge it before the read.
  size_t positions_pending() const noexcept;
  bool positions_ready() const noexcept { return positions_pending() == 0; }
  // The code points [from, to) as a new string counted in the ledger. A
  // long piece that covers at least half of the storage it lies in shares
  // that storage instead of copying it (so a loop that consumes a string
  // from the front copies each byte a bounded number of times).
  JsString substring(uint64_t from, uint64_t to, StringLedger& ledger) const;
  // The bytes substring(from, to, ...) copies (0 when the piece shares its
  // parent's storage). Positions must be ready.
  size_t substring_copy_bytes(uint64_t from, uint64_t to) const;
  static constexpr uint64_t kPositionStride = 32;
  uint32_t use_count() const noexcept { return rep_ ? rep_->refs : 0; }
  // What a string made of `text` and counted in a ledger adds to it (the
  // empty string adds nothing).
  static uint64_t counted_bytes(std::string_view text) noexcept {
    return text.empty() ? 0 : counted_rep_bytes(text.size());
  }
  // A hash of the text a caller worked out and left with the string (0:
  // none yet). The text never changes, so the hash holds for the string's
  // life; the empty string keeps none.
  uint32_t kept_hash() const noexcept { return rep_ ? rep_->hash : 0; }
  void keep_hash(uint32_t h) const noexcept {
    if (rep_) rep_->hash = h;
  }

  friend bool operator==(const JsString& a, const JsString& b) noexcept {
    return a.rep_ == b.rep_ || a.view() == b.view();
  }
  friend bool operator==(const JsString& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  // The position index of one storage: the byte offset of every
  // kPositionStride-th code point from the storage's start, for the code
  // points scanned so far, and the last position read (storage coordinates).
  struct PositionIndex {
    uint32_t* offsets;
    uint64_t entries;
    uint64_t capacity;
    uint64_t scanned_cps;    // code points scanned
    uint32_t scanned_bytes;  // bytes scanned
    uint64_t cursor_cp;
    uint32_t cursor_byte;
  };
  // Text shared by the strings that lie in it; only a string whose text
  // ends at `used` may extend it.
  struct Buffer {
    uint32_t refs;
    uint32_t capacity;
    uint32_t used;
    PositionIndex* index;
    char data[1];
  };
  // Packed so that the header of a short string stays small.
  struct Rep {
    uint32_t refs;
    uint32_t bytes;
    uint32_t code_points;  // at most `bytes`
    uint32_t hash;         // see kept_hash (a 32-bit count leaves it room in the header)
    StringLedger::Block* ledger;  // null: not counted
    Buffer* buffer;               // the storage when the text lies in a buffer
    Rep* owner;                   // the storage when the text lies in another string's `data`
    const char* text;             // `data`, or a part of the buffer's or the owner's data
    PositionIndex* index;         // a string's own `data` index (null until built)
    uint32_t cp_start;            // code points of the storage before `text`
    uint32_t index_counted;       // index bytes this string added to its ledger
    bool ascii;
    char data[1];
  };
  // The text, not counted, with its shape given.
  JsString(std::string_view utf8, TextShape shape);
  static Rep* allocate(size_t bytes);
  // What a counted string of `text_bytes` bytes adds to its ledger.
  static uint64_t counted_rep_bytes(uint64_t text_bytes) noexcept;
  // The index of the storage the text lies in, and where that storage's text starts.
  PositionIndex*& storage_index() const noexcept;
  const char* storage_base() const noexcept;
  // Extends the index over the storage's first `limit` bytes (the end of
  // this string's text).
  void extend_index(uint32_t limit) const;
  // byte_offset of storage position `g` through the index, for the text at
  // storage bytes [start, end): out of line, so that a read next to the
  // last one, answered from the cursor, needs no frame.
  [[gnu::noinline]] size_t indexed_offset(uint64_t g, size_t start, size_t end) const;
  // byte_offset of storage position `g` for that text when `ix` covers it
  // to its end: from the cursor when `g` is the position read last or the
  // one after it (cursor_offset; none for another), else through
  // indexed_offset.
  std::optional<size_t> cursor_offset(PositionIndex& ix, const char* base, uint64_t g, size_t start,
                                      size_t end) const noexcept;
  size_t ready_offset(PositionIndex& ix, const char* base, uint64_t g, size_t start, size_t end) const;
  // The code point at storage position `g` of that text, through
  // indexed_offset: out of line, so that a read answered from the cursor
  // calls nothing and needs no frame.
  [[gnu::noinline]] uint32_t indexed_code_point(uint64_t g, size_t start, size_t end) const;
  // A text to join: a string's, or ASCII text given as it is.
  struct Piece {
    const char* text;
    size_t bytes;
    uint64_t code_points;
    bool ascii;
  };
  static Piece piece_of(const JsString& s) noexcept {
    return Piece{s.rep_->text, s.rep_->bytes, s.rep_->code_points, s.rep_->ascii};
  }
  static Piece piece_of(const Text& t) noexcept {
    return Piece{t.view.data(), t.view.size(), t.shape.code_points, t.shape.ascii};
  }
  // a's text followed by b, counted in the ledger; both are non-empty. With
  // `left`, a is that string's text and b may be appended in place.
  static JsString join(const JsString* left, LeftHandle handle, const Piece& a, const Piece& b,
                       StringLedger& ledger);
  // join's result when it is short and copies both pieces into a block of
  // its own.
  static JsString join_copied(const Piece& a, const Piece& b, StringLedger& ledger);
  static bool appends_in_place(const JsString& a, size_t b_bytes) noexcept;
  // Whether b_bytes more fit in the block of a, held by no other handle,
  // with its text its own and counted in `ledger`, and keep it short.
  static bool grows_in_place(const JsString& a, size_t b_bytes, const StringLedger& ledger) noexcept;
  void count_in(StringLedger& ledger) noexcept;
  void retain() const noexcept { if (rep_) ++rep_->refs; }
  // Drops one reference; the text goes with the last.
  void release() noexcept {
    if (rep_ && --rep_->refs == 0) free_rep(rep_);
    rep_ = nullptr;
  }
  static void free_rep(Rep* rep) noexcept;
  // Drops the reference a string whose text lies in a buffer or in another
  // string's `data` holds on that storage: out of line, so that freeing a
  // string with its own text needs no frame.
  [[gnu::noinline]] static void drop_storage(Rep* rep) noexcept;
  Rep* rep_ = nullptr;
};

// Byte offset of a code-point position in UTF-8 text (text size when past the end).
size_t utf8_offset_of(std::string_view text, uint64_t code_point_index) noexcept;

// The bytes of the run of plain spaces (U+0020) at the start, or at the end,
// of `text`, read eight at a time: white-space scans pass long runs at once.
size_t leading_space_run(std::string_view text) noexcept;
size_t trailing_space_run(std::string_view text) noexcept;

}  // namespace js
