// The JSON text parser and JSON.parse with its reviver walk. The parser
// reads the UTF-8 text directly (every structural character is ASCII) and
// keeps its open containers on a stack of its own, so the depth of the
// text never becomes depth of the native stack; the reviver walk does the
// same. Parse records exist only when a reviver will read them.
#include <array>
#include <bit>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "builtins/abstract_ops.hpp"
#include "builtins/json/json.hpp"
#include "builtins/json/json_internal.hpp"
#include "common/text.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/string.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js::json {

std::unexpected<EngineError> syntax_error_in_json(std::string_view base) {
  std::string message(base);
  message += kJsonSuffix;
  return syntax_error(message);
}

Result<bool> table_enumerable_ids(Interp& interp, ObjId id, std::vector<KeyId>& ids) {
  // Index-like keys come first, in their numeric order: such a table is
  // listed the general way.
  if (!keys_in_own_table(interp.heap, id) || interp.heap.at(id).index_keys) return false;
  // What listing the keys costs: the steps of every own key, symbols too,
  // and the room for their list, asked before it is made.
  JS_CHECK(charge_own_keys(interp, id));
  const ObjectRecord& rec = interp.heap.at(id);
  const PropertyMap<KeyId>* table = rec.props ? &rec.props->string_props : nullptr;
  const PropertyMap<SymbolId>* symbols = rec.symbol_table();
  uint64_t count = (table ? table->size() : 0) + (symbols ? symbols->size() : 0);
  JS_CHECK(check_storage_room(interp, count * kBytesPerMadeKey));
  if (!table) return true;
  table->for_each([&](KeyId kid, const Property& p) {
    if (p.enumerable) ids.push_back(kid);
  });
  return true;
}

Result<bool> table_enumerable_keys(Interp& interp, ObjId id, std::vector<JsString>& keys, std::vector<KeyId>& ids) {
  const size_t from = ids.size();
  if (!JS_TRY(table_enumerable_ids(interp, id, ids))) return false;
  // Each key's text becomes a string of the run, as the listing makes it.
  keys.reserve(keys.size() + ids.size() - from);
  for (size_t i = from; i < ids.size(); ++i)
    keys.emplace_back(interp.heap.interner.key_text(ids[i]).view(), interp.strings);
  return true;
}

Result<std::vector<JsString>> enumerable_own_string_keys(Interp& interp, ObjId id) {
  std::vector<JsString> listed;
  std::vector<KeyId> ids;
  if (JS_TRY(table_enumerable_keys(interp, id, listed, ids))) return listed;
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, id));
  std::vector<JsString> out;
  for (const PropertyKey& k : keys) {
    if (k.is_symbol()) continue;
    auto desc = JS_TRY(object_get_own_property(interp, id, k));
    if (desc && desc->enumerable) out.push_back(k.text());
  }
  return out;
}

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(Interp& interp, const JsString& text, ParseRecords* records, HeldBytes& held)
      : interp_(interp), text_(text.view()), records_(records), held_(held), watch_(interp) {}

  Completion run();

 private:
  // One open container. An array collects its element values and makes
  // the array when it closes; an object exists from its "{" on.
  struct Frame {
    bool array = false;
    std::vector<JsValue> elements;
    ObjId object = 0;
    // The key of the member whose value is being parsed: its decoded text
    // in `decoded` when it has escapes, else its place in the source.
    std::string decoded;
    size_t key_at = 0;
    size_t key_size = 0;
    bool key_escaped = false;
    std::vector<uint32_t> child_records;
    std::vector<JsString> child_keys;
    // An object's members while its keys fit a plain list table: gathered
    // here and moved into the table when the object closes (or one key
    // more arrives), so the table is made once at the size it grows to.
    std::vector<std::pair<KeyId, JsValue>> members;
    bool in_table = false;
    // The ids of the first keys of the objects parsed in this frame, each
    // at its place (kept across the frame's uses): rows of one form repeat
    // them, and a key that matches its place's skips the hashed look-up.
    std::array<std::optional<KeyId>, PropertyMap<KeyId>::kLinearLimit> key_at_place{};
    size_t keys_read = 0;
  };

  std::string_view key_of(const Frame& f) const {
    return f.key_escaped ? std::string_view(f.decoded) : source(f.key_at, f.key_size);
  }
  // The `n` bytes of the text from `at`, which lie in it.
  std::string_view source(size_t at, size_t n) const { return std::string_view(text_.data() + at, n); }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_space() {
    // Every white space byte is at most ' ': a byte above it starts a token.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    size_t from = pos_;
    while (pos_ < text_.size() && is_json_space(text_[pos_]))
      pos_ += text_[pos_] == ' ' ? leading_space_run(text_.substr(pos_)) : 1;
    space_bytes_ += pos_ - from;
  }
  Completion parse_value_text();
  bool match_literal(std::string_view literal) {
    if (text_.size() - pos_ < literal.size() || source(pos_, literal.size()) != literal) return false;
    pos_ += literal.size();
    return true;
  }

  Result<std::string_view> parse_string(std::string& out);
  // Opens a frame on the stack, reusing a closed one's room.
  Frame& open_frame(bool array, ObjId object);
  Completion parse_number();
  Result<void> parse_member_key(Frame& frame);
  Result<void> store_member(Frame& frame, JsValue value);
  void move_members_to_table(Frame& frame);
  std::expected<KeyId, HeapError> member_key_id(Frame& frame, std::string_view key);
  std::expected<KeyId, HeapError> hashed_key_id(std::string_view key);
  uint32_t add_record(ParseRecord r, const Frame* closing);

  Interp& interp_;
  std::string_view text_;
  size_t pos_ = 0;
  uint64_t space_bytes_ = 0;  // white space skipped so far
  ParseRecords* records_;
  HeldBytes& held_;
  CeilingWatch watch_;
  // The open containers are the first `depth_`; those past them are closed
  // frames kept for their room (the one just past is the container that
  // closed last until another opens).
  std::vector<Frame> stack_;
  size_t depth_ = 0;
  // What an empty array and an empty object close as.
  static Frame closed_empty(bool array) {
    Frame f;
    f.array = array;
    return f;
  }
  const Frame empty_array_ = closed_empty(true);
  const Frame empty_object_ = closed_empty(false);
  // The interned ids of member keys met so far, in pairs of slots that a
  // cheap hash of the text picks (a later key of the same hash takes the
  // first slot, its holder moving to the second), so that the keys a text
  // repeats in every object skip the interner's keyed hash. A slot is taken
  // only when its key's text equals the key's.
  static constexpr size_t kKeySlots = 256;
  std::array<std::optional<KeyId>, kKeySlots> key_slots_{};
};

// An array's elements moved into a vector of their count: the array holds
// no spare slots, and the frame keeps its room for the next array it reads.
std::vector<JsValue> elements_at_their_count(std::vector<JsValue>& gathered) {
  return std::vector<JsValue>(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
}

// A string literal at the position (after checking its opening quote):
// its decoded text, in the source when nothing in it is escaped and in
// `out` otherwise. An escaped surrogate pair gives its one code point; a
// lone escaped surrogate gives U+FFFD.
Result<std::string_view> Parser::parse_string(std::string& out) {
  out.clear();
  if (at_end() || peek() != '"') return syntax_error_in_json(kJsonExpectedString);
  ++pos_;
  size_t start = pos_;
  bool escaped = false;
  while (true) {
    // The plain run up to the next quote, backslash or control character.
    size_t run = pos_;
    pos_ = plain_run_end(text_, pos_);
    if (at_end()) return syntax_error_in_json(kJsonUnterminatedString);
    char c = peek();
    if (c == '"' && !escaped) {
      ++pos_;
      break;
    }
    out.append(source(run, pos_ - run));
    escaped = true;
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c != '\\') return syntax_error_in_json(kJsonBadControl);
    ++pos_;
    if (at_end()) return syntax_error_in_json(kJsonBadEscape);
    char e = text_[pos_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto read_hex4 = [&](size_t at) -> int32_t {
          if (at + 4 > text_.size()) return -1;
          int32_t v = 0;
          for (size_t k = 0; k < 4; ++k) {
            int h = hex_value(text_[at + k]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          return v;
        };
        int32_t cp = read_hex4(pos_);
        if (cp < 0) return syntax_error_in_json(kJsonBadUnicodeEscape);
        pos_ += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
          int32_t low = read_hex4(pos_ + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            pos_ += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        vorn::text::append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default: return syntax_error_in_json(kJsonBadEscape);
    }
  }
  // Decoding costs in proportion to the text read.
  size_t read = pos_ - start;
  if (read >= kStringBytesPerStep) JS_CHECK(charge_steps(interp_, read / kStringBytesPerStep));
  if (!escaped) return source(start, read - 1);
  return std::string_view(out);
}

// A number: an optional minus, an integer part without leading zeros, an
// optional fraction and an optional exponent, each with at least one digit.
Completion Parser::parse_number() {
  size_t start = pos_;
  if (peek() == '-') ++pos_;
  size_t int_start = pos_;
  while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  size_t int_len = pos_ - int_start;
  bool valid = int_len > 0 && !(int_len > 1 && text_[int_start] == '0');
  size_t frac_start = pos_, frac_len = 0;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    frac_start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    frac_len = pos_ - frac_start;
    valid = valid && frac_len > 0;
  }
  bool exponent = false;
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    exponent = true;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    size_t exp_start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    valid = valid && pos_ > exp_start;
  }
  if (!valid) return syntax_error_in_json(kJsonInvalidNumber);
  size_t read = pos_ - start;
  if (read >= kStringBytesPerStep) JS_CHECK(charge_steps(interp_, read / kStringBytesPerStep));
  // At most 15 digits and no exponent: the digits make a whole number
  // below 2^53, held exactly, and a power of ten up to 10^15 is exact too,
  // so their one division is the correctly rounded value.
  if (!exponent && int_len + frac_len <= 15) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t digits = 0;
    for (size_t i = int_start; i < int_start + int_len; ++i) digits = digits * 10 + (text_[i] - '0');
    for (size_t i = frac_start; i < frac_start + frac_len; ++i) digits = digits * 10 + (text_[i] - '0');
    double v = static_cast<double>(digits) / kPowersOfTen[frac_len];
    return JsValue::number(text_[start] == '-' ? -v : v);
  }
  // The validated text past its sign is an unsigned decimal literal.
  const double v = unsigned_decimal_value(source(int_start, pos_ - int_start));
  return JsValue::number(text_[start] == '-' ? -v : v);
}

// After "{" or ",": white space, the key, white space and the colon.
Result<void> Parser::parse_member_key(Frame& frame) {
  skip_space();
  std::string_view key = JS_TRY(parse_string(frame.decoded));
  frame.key_escaped = !key.empty() && key.data() == frame.decoded.data();
  frame.key_at = frame.key_escaped ? 0 : pos_ - 1 - key.size();  // before the closing quote
  frame.key_size = key.size();
  skip_space();
  if (at_end() || peek() != ':') return syntax_error_in_json(kJsonExpectedColon);
  ++pos_;
  return {};
}

// The key's id, tried first against the key at its place in the frame's
// last object.
std::expected<KeyId, HeapError> Parser::member_key_id(Frame& frame, std::string_view key) {
  const size_t place = frame.keys_read++;
  if (place >= frame.key_at_place.size()) return hashed_key_id(key);
  std::optional<KeyId>& known = frame.key_at_place[place];
  if (known && interp_.heap.interner.key_text(*known).view() == key) return *known;
  auto id = hashed_key_id(key);
  if (id) known = *id;
  return id;
}

// The key's id from the pair of slots its hash picks, else the interner's.
std::expected<KeyId, HeapError> Parser::hashed_key_id(std::string_view key) {
  uint32_t h = 2166136261u;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  std::optional<KeyId>* pair = &key_slots_[((h ^ (h >> 16)) & (kKeySlots / 2 - 1)) * 2];
  Interner& interner = interp_.heap.interner;
  for (size_t way = 0; way < 2; ++way)
    if (pair[way] && interner.key_text(*pair[way]).view() == key) return *pair[way];
  std::optional<KeyId> known = interner.find(key);
  auto id = known ? std::expected<KeyId, HeapError>(*known) : interner.intern_key(key);
  if (id) {
    pair[1] = pair[0];
    pair[0] = *id;
  }
  return id;
}

// The member's value stored on the object being parsed, which no script has
// seen yet (ordinary, extensible, its table its own): a key met before in
// the object has its value replaced, a new one is added at the end of the
// table, its growth counted, as a [[Set]] on such an object stores it.
// While the keys fit a plain list they are gathered in the frame, the
// table's growth counted as each key's insertion would count it.
Result<void> Parser::store_member(Frame& frame, JsValue value) {
  ObjectHeap& heap = interp_.heap;
  const std::string_view key = key_of(frame);
  auto id = member_key_id(frame, key);
  if (!id) return heap_error_completion(id.error());
  if (!frame.in_table) {
    for (auto& [known, held] : frame.members)
      if (known == *id) {
        held = std::move(value);
        return {};
      }
    const size_t n = frame.members.size();
    if (n < PropertyMap<KeyId>::kLinearLimit) {
      if (n == 0) heap.tables_of(frame.object);  // the tables, made and counted at the first key
      if (is_array_index(key)) heap.at(frame.object).index_keys = 1;
      heap.restate_storage(PropertyMap<KeyId>::grown_list_bytes(n), PropertyMap<KeyId>::grown_list_bytes(n + 1));
      frame.members.emplace_back(*id, std::move(value));
      return {};
    }
    move_members_to_table(frame);
  }
  PropertyMap<KeyId>& table = heap.tables_of(frame.object).string_props;
  if (Property* p = table.find(*id)) {
    if (p->is_data() && p->writable) {
      p->value = std::move(value);
      p->setter = JsValue::undefined();
    }
    return {};
  }
  if (is_array_index(key)) heap.at(frame.object).index_keys = 1;
  uint64_t before = table.held_bytes();
  table.insert_new(*id, Property::data(std::move(value), true, true, true));
  heap.restate_storage(before, table.held_bytes());
  return {};
}

// The gathered members into the object's table, made at the size their
// insertions one by one would have grown it to.
void Parser::move_members_to_table(Frame& frame) {
  frame.in_table = true;
  if (frame.members.empty()) return;
  PropertyMap<KeyId>& table = interp_.heap.tables_of(frame.object).string_props;
  table.reserve(std::bit_ceil(frame.members.size()));
  for (auto& [id, value] : frame.members) table.insert_new_data(id, std::move(value));
  frame.members.clear();
}

// Keeps the record of a value just parsed; a closing container takes its
// children's records with it.
uint32_t Parser::add_record(ParseRecord r, const Frame* closing) {
  ParseRecords& recs = *records_;
  if (closing) {
    r.first_child = static_cast<uint32_t>(recs.children.size());
    r.child_count = static_cast<uint32_t>(closing->child_records.size());
    recs.children.insert(recs.children.end(), closing->child_records.begin(), closing->child_records.end());
    if (closing->array) recs.child_keys.resize(recs.children.size());
    else recs.child_keys.insert(recs.child_keys.end(), closing->child_keys.begin(), closing->child_keys.end());
  }
  held_.add(sizeof(ParseRecord));
  recs.nodes.push_back(std::move(r));
  return static_cast<uint32_t>(recs.nodes.size() - 1);
}

// The white space between tokens is charged once the text is read, ended
// by a value or by an error alike.
Completion Parser::run() {
  Completion result = parse_value_text();
  if (!result && result.error().is_fatal()) return result;
  JS_CHECK(charge_text_work(interp_, space_bytes_));
  return result;
}

// A value read, converted and stored in its container.
constexpr uint64_t kStepsPerValue = 4;
// A member's key found in (or added to) the interned keys and its entry
// added to the object's key table, which grows as it fills.
constexpr uint64_t kStepsPerMember = 16;

Parser::Frame& Parser::open_frame(bool array, ObjId object) {
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& f = stack_[depth_++];
  f.array = array;
  f.object = object;
  f.elements.clear();
  f.child_records.clear();
  f.child_keys.clear();
  f.members.clear();
  f.in_table = false;
  f.keys_read = 0;
  return f;
}

Completion Parser::parse_value_text() {
  std::string scratch;
  ObjId array_proto = *interp_.intrinsics[Intrinsic::ArrayPrototype];
  auto object_proto = interp_.intrinsics[Intrinsic::ObjectPrototype];
  while (true) {
    // A value: its depth counts the containers open around it.
    skip_space();
    if (depth_ + 1 > kJsonMaxDepth) return syntax_error_in_json(kJsonTooDeep);
    if (at_end()) return syntax_error_in_json(kJsonUnexpectedToken);
    JS_CHECK(watch_.charge(kStepsPerValue));
    size_t value_start = pos_;
    JsValue value;
    const Frame* closed = nullptr;  // the container the value is, once complete
    char c = peek();
    if (c == 't' || c == 'f') {
      if (!match_literal("true") && !match_literal("false")) return syntax_error_in_json(kJsonInvalidLiteral);
      value = JsValue::boolean(c == 't');
    } else if (c == 'n') {
      if (!match_literal("null")) return syntax_error_in_json(kJsonInvalidLiteral);
      value = JsValue::null();
    } else if (c == '"') {
      std::string_view decoded = JS_TRY(parse_string(scratch));
      value = JsValue::string(JsString(decoded, interp_.strings));
    } else if (c == '-' || is_digit(c)) {
      value = JS_TRY(parse_number());
    } else if (c == '[') {
      ++pos_;
      skip_space();
      if (at_end() || peek() != ']') {
        open_frame(true, 0);
        continue;
      }
      ++pos_;
      value = JsValue::object(alloc_array(interp_.heap, array_proto, {}));
      closed = &empty_array_;
    } else if (c == '{') {
      ++pos_;
      ObjId object = alloc_object(interp_.heap, object_proto);
      skip_space();
      if (at_end() || peek() != '}') {
        JS_CHECK(parse_member_key(open_frame(false, object)));
        continue;
      }
      ++pos_;
      value = JsValue::object(object);
      closed = &empty_object_;
    } else {
      return syntax_error_in_json(kJsonUnexpectedToken);
    }

    // The value is complete: hand it to its container, closing containers
    // as their last value arrives.
    while (true) {
      uint32_t record = 0;
      if (records_) {
        ParseRecord r;
        r.value = value;
        r.array = closed && closed->array;
        if (!closed) {
          r.primitive = true;
          r.source_begin = static_cast<uint32_t>(value_start);
          r.source_end = static_cast<uint32_t>(pos_);
        }
        record = add_record(std::move(r), closed);
      }
      if (depth_ == 0) {
        skip_space();
        if (!at_end()) return syntax_error_in_json(kJsonTrailing);
        if (records_) records_->root = record;
        return value;
      }
      Frame& top = stack_[depth_ - 1];
      if (records_) {
        top.child_records.push_back(record);
        if (!top.array) top.child_keys.push_back(JsString(key_of(top), interp_.strings));
        held_.add(sizeof(uint32_t) + sizeof(JsString));
      }
      if (top.array) {
        if (top.elements.size() >= kMaxArrayLength) return range_error(kInvalidArrayLength);
        top.elements.push_back(std::move(value));
        held_.add(sizeof(JsValue));
        skip_space();
        if (!at_end() && peek() == ',') {
          ++pos_;
          break;
        }
        if (at_end() || peek() != ']') return syntax_error_in_json(kJsonAfterElement);
        ++pos_;
        held_.release(top.elements.size() * sizeof(JsValue));
        value = JsValue::object(alloc_array(interp_.heap, array_proto, elements_at_their_count(top.elements)));
      } else {
        JS_CHECK(watch_.charge(kStepsPerMember));
        // (A table of gathered members is a plain list, whose growth the
        // ceilings' slack always holds.)
        if (top.in_table) JS_CHECK(check_key_table_growth(interp_, top.object, key_of(top)));
        JS_CHECK(store_member(top, std::move(value)));
        skip_space();
        if (!at_end() && peek() == ',') {
          ++pos_;
          JS_CHECK(parse_member_key(top));
          break;
        }
        if (at_end() || peek() != '}') return syntax_error_in_json(kJsonAfterMember);
        ++pos_;
        move_members_to_table(top);
        value = JsValue::object(top.object);
      }
      // The frame closes; it stays where it is until another opens.
      closed = &stack_[--depth_];
    }
  }
}

// ---- the reviver walk

class ReviverWalk {
 public:
  ReviverWalk(Interp& interp, FunctionId reviver, const JsString& text, const ParseRecords& records)
      : interp_(interp), reviver_(reviver), text_(text), records_(records), held_(interp.heap) {}

  Completion run(const JsValue& root);

 private:
  // One value being walked: its holder and key, the value read, the record
  // that still describes it, and its keys (or length) with the next to visit.
  struct Frame {
    JsValue holder;
    JsString name;
    JsValue value;
    std::optional<uint32_t> record;
    bool array = false;
    uint64_t length = 0;
    std::vector<JsString> keys;
    uint64_t next = 0;
    std::unordered_map<std::string_view, uint32_t> members;  // key -> record (the last of equal keys)
  };

  Result<std::optional<JsValue>> enter(const JsValue& holder, const JsString& name, std::optional<uint32_t> record);
  Completion call_reviver(const JsValue& holder, const JsString& name, const JsValue& value,
                          std::optional<uint32_t> record);
  std::optional<uint32_t> child_record(const Frame& f, uint64_t index, std::string_view key) const;
  Result<void> store(const Frame& f, const JsString& key, JsValue v);

  Interp& interp_;
  FunctionId reviver_;
  const JsString& text_;
  const ParseRecords& records_;
  HeldBytes held_;
  std::vector<Frame> stack_;
};

// The reviver's call for one key: this = holder, (key, value, context); the
// context carries the source text of a primitive whose record still
// describes the value.
Completion ReviverWalk::call_reviver(const JsValue& holder, const JsString& name, const JsValue& value,
                                     std::optional<uint32_t> record) {
  ObjId context = alloc_object(interp_.heap, interp_.intrinsics[Intrinsic::ObjectPrototype]);
  if (record && records_.nodes[*record].primitive) {
    const ParseRecord& r = records_.nodes[*record];
    std::string_view source = text_.view().substr(r.source_begin, r.source_end - r.source_begin);
    define_str_property(interp_.heap, context, "source",
                        Property::data(JsValue::string(JsString(source, interp_.strings)), true, true, true));
  }
  JsValue args[] = {JsValue::string(name), value, JsValue::object(context)};
  return call_value(interp_, reviver_, holder, args);
}

// Reads holder[name]; a primitive is revived at once, an object opens a
// frame whose keys are listed now.
Result<std::optional<JsValue>> ReviverWalk::enter(const JsValue& holder, const JsString& name,
                                                  std::optional<uint32_t> record) {
  JS_CHECK(charge_step(interp_));
  if (stack_.size() > kJsonMaxDepth) return range_error(kJsonReviverTooDeep);
  JsValue value = JS_TRY(object_get(interp_, *object_of(interp_, holder), PropertyKey(name), holder));
  if (record && !same_value(records_.nodes[*record].value, value)) record.reset();
  if (!value.is_object_like()) return JS_TRY(call_reviver(holder, name, value, record));
  Frame f;
  f.holder = holder;
  f.name = name;
  f.value = value;
  f.record = record;
  f.array = JS_TRY(is_array(interp_, value));
  if (f.array) {
    f.length = JS_TRY(length_of_array_like(interp_, value));
  } else {
    f.keys = JS_TRY(enumerable_own_string_keys(interp_, *object_of(interp_, value)));
    held_.add(f.keys.size() * sizeof(JsString));
  }
  if (record && !records_.nodes[*record].primitive && !records_.nodes[*record].array) {
    const ParseRecord& r = records_.nodes[*record];
    for (uint32_t k = 0; k < r.child_count; ++k)
      f.members[records_.child_keys[r.first_child + k].view()] = records_.children[r.first_child + k];
    held_.add(r.child_count * (sizeof(std::string_view) + 2 * sizeof(void*) + sizeof(uint32_t)));
  }
  stack_.push_back(std::move(f));
  return std::optional<JsValue>();
}

std::optional<uint32_t> ReviverWalk::child_record(const Frame& f, uint64_t index, std::string_view key) const {
  if (!f.record) return std::nullopt;
  const ParseRecord& r = records_.nodes[*f.record];
  if (f.array) {
    if (r.array && index < r.child_count) return records_.children[r.first_child + index];
    return std::nullopt;
  }
  auto it = f.members.find(key);
  if (it == f.members.end()) return std::nullopt;
  return it->second;
}

// The reviver's answer for one key: undefined deletes it, anything else is
// defined in its place (a refusal is ignored).
Result<void> ReviverWalk::store(const Frame& f, const JsString& key, JsValue v) {
  ObjId id = *object_of(interp_, f.value);
  if (v.is_undefined()) {
    JS_CHECK(object_delete(interp_, id, PropertyKey(key)));
  } else {
    JS_CHECK(create_data_property(interp_, f.value, PropertyKey(key), std::move(v)));
  }
  return {};
}

Completion ReviverWalk::run(const JsValue& root) {
  auto first = JS_TRY(enter(root, JsString(), records_.root));
  if (first) return *first;
  while (true) {
    Frame& f = stack_.back();
    uint64_t count = f.array ? f.length : f.keys.size();
    if (f.next < count) {
      JsString key = f.array ? JsString(number_to_string(static_cast<double>(f.next))) : f.keys[f.next];
      std::optional<uint32_t> record = child_record(f, f.next, key.view());
      JsValue holder = f.value;
      auto revived = JS_TRY(enter(holder, key, record));
      if (!revived) continue;  // a frame was opened; `f` may have moved
      Frame& parent = stack_.back();
      JS_CHECK(store(parent, key, std::move(*revived)));
      ++parent.next;
      continue;
    }
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    held_.release(done.keys.size() * sizeof(JsString));
    JsValue revived = JS_TRY(call_reviver(done.holder, done.name, done.value, done.record));
    if (stack_.empty()) return revived;
    Frame& parent = stack_.back();
    JS_CHECK(store(parent, done.name, std::move(revived)));
    ++parent.next;
  }
}

}  // namespace

Completion parse_json_text(Interp& interp, const JsString& text, ParseRecords* records, HeldBytes& held) {
  Parser parser(interp, text, records, held);
  return parser.run();
}

// JSON.parse(text, reviver): the text is ToString of the argument; a
// callable second argument revives the result bottom-up.
Completion json_parse(Interp& interp, const JsValue&, Args args) {
  JsString text = JS_TRY(to_js_string(interp, args[0]));
  bool revive = args[1].is_function();
  HeldBytes held(interp.heap);
  ParseRecords records;
  JsValue value = JS_TRY(parse_json_text(interp, text, revive ? &records : nullptr, held));
  if (!revive) return value;
  ObjId root = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  define_str_property(interp.heap, root, "", Property::data(std::move(value), true, true, true));
  ReviverWalk walk(interp, args[1].as_function(), text, records);
  return walk.run(JsValue::object(root));
}

}  // namespace js::json
