// JSON.stringify: values are read through the objects' internal methods
// (getters and proxy traps run), toJSON and the replacer are consulted, and
// the text is written into one buffer. Open containers sit on a stack of
// the serializer's own, so deep values never deepen the native stack; the
// buffer stops at the engine's string length limit and is counted while it
// is held.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "builtins/abstract_ops.hpp"
#include "builtins/json/json.hpp"
#include "builtins/json/json_internal.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Output is charged in steps once this many bytes have been written since
// the last charge.
constexpr size_t kChargeChunk = 64 * 1024;

class Serializer {
 public:
  Serializer(Interp& interp) : interp_(interp), held_(interp.heap), watch_(interp) {
    // No key has the id of the slot after its own: every slot starts empty.
    for (size_t i = 0; i < kPlainKeySlots; ++i) plain_keys_[i] = static_cast<KeyId>(i + 1);
  }
  Serializer(const Serializer&) = delete;
  Serializer& operator=(const Serializer&) = delete;
  // The stand-in bytes of keys never made go back with their frames.
  ~Serializer() {
    for (const Frame& f : stack_) interp_.strings.give_back(f.unmade_bytes);
  }

  Result<void> set_replacer(const JsValue& replacer);
  Result<void> set_gap(const JsValue& space);
  Completion run(const JsValue& value);

 private:
  struct Frame {
    JsValue value;
    ObjId id = 0;
    bool array = false;
    uint64_t length = 0;
    // The keys' strings: all of them, or, for keys listed from the object's
    // table by their interned ids alone (`unmade`), those made since, when
    // a call or a walk was handed one.
    std::vector<JsString> keys;
    // The keys' interned ids, when listed from the object's table: `id_count`
    // of them in the serializer's `ids_` from `ids_from`.
    size_t ids_from = 0;
    size_t id_count = 0;
    bool unmade = false;
    // What the strings of the keys not made would count in the run's
    // string ledger, counted there in their stead while the frame is open,
    // so the ledger reads as it would with every key made.
    uint64_t unmade_bytes = 0;
    uint32_t position = 0;  // where the next key likely sits in the table
    uint64_t next = 0;
    bool any = false;  // a member or element was written
    uint64_t count() const { return array ? length : unmade ? id_count : keys.size(); }
  };

  const JsString& member_key(Frame& f, uint64_t index);
  // The key's string as the frame holds it, or its interned text.
  const JsString& member_key_string(const Frame& f, uint64_t index) const {
    return f.unmade ? interp_.heap.interner.key_text(ids_[f.ids_from + index]) : f.keys[index];
  }
  std::string_view member_key_text(const Frame& f, uint64_t index) const { return member_key_string(f, index).view(); }
  bool key_without_escapes(const Frame& f, uint64_t index, std::string_view text);
  Completion get_top(const JsValue& holder);
  Completion get_member(Frame& f, uint64_t index);
  Completion get_element(const JsValue& holder, uint64_t index, std::optional<JsString>& key);
  template <class KeyValue>
  Completion resolve(const JsValue& holder, const KeyValue& key_value, JsValue value);
  bool plainly_lacks_to_json(ObjId id);
  // A script may run next: what the serializer found of the heap without
  // one no longer holds.
  void may_run_script() {
    watch_.moved();
    plain_chains_ = {};
  }
  uint64_t known_plain_links(ObjId proto) const {
    for (const PlainChain& c : plain_chains_)
      if (c.links && c.proto == proto) return c.links;
    return 0;
  }
  Result<bool> writes_something(const JsValue& v) const;
  Result<uint64_t> array_length(const JsValue& v);
  Result<void> write_value(const JsValue& v);
  // Appends `s` (in place when it fits, else growing the buffer).
  Result<void> put(std::string_view s) {
    if (!fits(s.size())) return put_growing(s);
    append_all(s);
    return {};
  }
  Result<void> put_growing(std::string_view s);
  template <class... Pieces>
  Result<void> put_all(const Pieces&... pieces);
  // Whether `n` more bytes fit in the buffer's room without reaching the
  // length limit or the next charge: their put is an append and no more.
  bool fits(size_t n) const {
    const size_t size = out_.size();
    return out_.capacity() - size >= n && size + n <= kMaxStringBytes && size + n - charged_ < kChargeChunk;
  }
  // Appends pieces that fit.
  template <class... Pieces>
  void append_all(const Pieces&... pieces) {
    const size_t size = out_.size();
    const size_t total = (std::string_view(pieces).size() + ...);
    out_.resize_and_overwrite(size + total, [&](char* p, size_t) {
      char* w = p + size;
      auto copy = [&w](std::string_view piece) {
        if (piece.empty()) return;
        std::memcpy(w, piece.data(), piece.size());
        w += piece.size();
      };
      (copy(std::string_view(pieces)), ...);
      return size + total;
    });
  }
  Result<void> put_char(char c) {
    if (!fits(1)) return put_growing(std::string_view(&c, 1));
    out_.push_back(c);
    return {};
  }
  Result<void> put_quoted(std::string_view text);
  // The text of a string the output takes (a quoted one's escapes are all
  // ASCII): whether the output stays all ASCII follows it.
  void note_text_of(const JsString& s) { out_ascii_ = out_ascii_ && s.is_ascii(); }
  Result<void> put_indent(size_t depth);
  Result<void> account();

  Interp& interp_;
  std::optional<FunctionId> replacer_;
  std::optional<std::vector<JsString>> property_list_;
  std::string gap_;
  // The id of "toJSON" among the interned keys, looked up again while it is
  // absent and the interned keys have grown since.
  std::optional<KeyId> to_json_id_;
  size_t interned_seen_ = SIZE_MAX;
  // The last two prototypes whose chains were found plainly lacking
  // "toJSON" since a script last could run, with their chains' links (none
  // for an empty slot); the latest first.
  struct PlainChain {
    ObjId proto = 0;
    uint64_t links = 0;
  };
  std::array<PlainChain, 2> plain_chains_{};
  std::string out_;
  // Whether every byte written is ASCII: the result string then takes its
  // shape from its size, with no scan of its text. Every text but a
  // string's, a key's, the gap's and a raw JSON text is ASCII.
  bool out_ascii_ = true;
  bool gap_ascii_ = true;
  size_t charged_ = 0;
  HeldBytes held_;
  CeilingWatch watch_;
  std::vector<Frame> stack_;
  // The ids of the open frames' keys, each frame's run after its parent's.
  std::vector<KeyId> ids_;
  // Interned keys whose text was found to need no escape, one slot per
  // low bits of the id (a later key takes the slot).
  static constexpr size_t kPlainKeySlots = 64;
  std::array<KeyId, kPlainKeySlots> plain_keys_;
};

// The buffer's growth is counted and its bytes charged as they come.
Result<void> Serializer::account() {
  held_.set(out_.capacity());
  if (out_.size() - charged_ >= kChargeChunk) {
    JS_CHECK(charge_steps(interp_, (out_.size() - charged_) / kStringBytesPerStep));
    charged_ = out_.size();
  }
  return {};
}

// A put that reaches the buffer's room, the length limit or the next charge.
Result<void> Serializer::put_growing(std::string_view s) {
  if (out_.size() + s.size() > kMaxStringBytes) return range_error(kInvalidStringLength);
  size_t capacity = out_.capacity();
  out_.append(s);
  if (out_.capacity() != capacity || out_.size() - charged_ >= kChargeChunk) JS_CHECK(account());
  return {};
}

// The pieces one after the other, as that many puts would write them: at
// once when the buffer has room for them all and they reach neither the
// length limit nor the next charge, so no put among them would do more than
// append.
template <class... Pieces>
Result<void> Serializer::put_all(const Pieces&... pieces) {
  if (fits((std::string_view(pieces).size() + ...))) {
    append_all(pieces...);
    return {};
  }
  Result<void> done;
  ((done = done ? put(std::string_view(pieces)) : done), ...);
  return done;
}

// Whether a string literal's text needs no escape at all.
bool without_escapes(std::string_view text) { return plain_run_end(text, 0) == text.size(); }

// A JSON string literal: the two-character escapes, \u00xx for the other
// control characters, everything else as it is. Runs without escapes go
// out whole; escaped text is gathered a chunk at a time.
Result<void> Serializer::put_quoted(std::string_view text) {
  // Text without escapes is its quote, its run (whole, however long) and
  // its quote.
  if (without_escapes(text)) return put_all("\"", text, "\"");
  JS_CHECK(put_char('"'));
  std::string chunk;
  size_t run = 0;
  // The text from `run` to `end`: a long run goes out whole.
  auto take_run = [&](size_t end) -> Result<void> {
    std::string_view piece = text.substr(run, end - run);
    if (piece.size() < kChargeChunk) {
      chunk.append(piece);
      return {};
    }
    if (!chunk.empty()) JS_CHECK(put(chunk));
    chunk.clear();
    return put(piece);
  };
  // Each escape is a piece of its own: a step per four, beside the bytes.
  constexpr uint64_t kEscapesPerStep = 4;
  uint64_t escapes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    JS_CHECK(take_run(i));
    run = i + 1;
    ++escapes;
    switch (c) {
      case '"': chunk += "\\\""; break;
      case '\\': chunk += "\\\\"; break;
      case '\b': chunk += "\\b"; break;
      case '\t': chunk += "\\t"; break;
      case '\n': chunk += "\\n"; break;
      case '\f': chunk += "\\f"; break;
      case '\r': chunk += "\\r"; break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        chunk.append(esc, 6);
      }
    }
    if (chunk.size() >= kChargeChunk) {
      JS_CHECK(charge_steps(interp_, escapes / kEscapesPerStep));
      escapes %= kEscapesPerStep;
      JS_CHECK(put(chunk));
      chunk.clear();
    }
  }
  if (escapes >= kEscapesPerStep) JS_CHECK(charge_steps(interp_, escapes / kEscapesPerStep));
  JS_CHECK(take_run(text.size()));
  if (!chunk.empty()) JS_CHECK(put(chunk));
  return put_char('"');
}

Result<void> Serializer::put_indent(size_t depth) {
  JS_CHECK(put_char('\n'));
  out_ascii_ = out_ascii_ && gap_ascii_;
  for (size_t i = 0; i < depth; ++i) JS_CHECK(put(gap_));
  return {};
}

// The replacer: a function, or an array (a proxy of one too) whose strings
// and numbers, and String and Number wrappers, name the keys to write.
Result<void> Serializer::set_replacer(const JsValue& replacer) {
  if (replacer.is_function()) {
    replacer_ = replacer.as_function();
    return {};
  }
  if (!replacer.is_object() || !JS_TRY(is_array(interp_, replacer))) return {};
  uint64_t length = JS_TRY(length_of_array_like(interp_, replacer));
  std::vector<JsString> list;
  std::unordered_set<std::string_view> seen;
  for (uint64_t k = 0; k < length; ++k) {
    JS_CHECK(charge_step(interp_));
    JsValue v = JS_TRY(get_v(interp_, replacer, std::to_string(k)));
    std::optional<JsString> item;
    if (v.is_string()) {
      item = v.as_string();
    } else if (v.is_number()) {
      item = JsString(number_to_string(v.as_number()));
    } else if (v.is_object()) {
      const auto* w = interp_.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>();
      if (w && (w->value.is_string() || w->value.is_number())) item = JS_TRY(to_js_string(interp_, v));
    }
    if (!item || seen.contains(item->view())) continue;
    held_.add(sizeof(JsString) + item->byte_size());
    list.push_back(std::move(*item));
    seen.insert(list.back().view());
  }
  property_list_ = std::move(list);
  return {};
}

// The gap: a number of spaces (at most 10) or the first 10 code points of
// a string; Number and String wrappers convert first.
Result<void> Serializer::set_gap(const JsValue& space_arg) {
  JsValue space = space_arg;
  if (space.is_object()) {
    const auto* w = interp_.heap.at(space.as_object()).data_as<slot::PrimitiveWrapper>();
    if (w && w->value.is_number()) space = JsValue::number(JS_TRY(to_number(interp_, space)));
    else if (w && w->value.is_string()) space = JsValue::string(JS_TRY(to_js_string(interp_, space)));
  }
  if (space.is_number()) {
    double n = std::min(10.0, JS_TRY(to_integer_or_infinity(interp_, space)));
    if (n >= 1) gap_.assign(static_cast<size_t>(n), ' ');
  } else if (space.is_string()) {
    std::string_view s = space.as_string().view();
    gap_ = std::string(s.substr(0, utf8_offset_of(s, 10)));
    gap_ascii_ = text_shape(gap_).ascii;
  }
  return {};
}

// The member's Get (a look-up in the key table, an element's index read
// from its key's text), its key's text and its written form.
constexpr uint64_t kStepsPerMember = 12;

// Whether member `index`'s key, of text `text`, needs no escape: a key
// listed by its id is scanned once and remembered.
bool Serializer::key_without_escapes(const Frame& f, uint64_t index, std::string_view text) {
  if (!f.unmade) return without_escapes(text);
  const KeyId id = ids_[f.ids_from + index];
  KeyId& slot = plain_keys_[id % kPlainKeySlots];
  if (slot == id) return true;
  if (!without_escapes(text)) return false;
  slot = id;
  return true;
}

// The string of member `index`'s key. A key listed by its id alone is
// made now, its stand-in bytes in the ledger giving way to the string's own.
const JsString& Serializer::member_key(Frame& f, uint64_t index) {
  if (!f.unmade) return f.keys[index];
  if (f.keys.size() != f.id_count) f.keys.resize(f.id_count);
  JsString& key = f.keys[index];
  if (key.empty()) {
    std::string_view text = interp_.heap.interner.key_text(ids_[f.ids_from + index]).view();
    const uint64_t counted = JsString::counted_bytes(text);
    interp_.strings.give_back(counted);
    f.unmade_bytes -= counted;
    key = JsString(text, interp_.strings);
  }
  return key;
}

// The value's Get from the wrapper holding it under "", with a member's steps.
Completion Serializer::get_top(const JsValue& holder) {
  JS_CHECK(watch_.charge(kStepsPerMember));
  may_run_script();
  return object_get(interp_, *object_of(interp_, holder), PropertyKey(JsString()), holder);
}

// holder[key]'s Get with the member's steps. A key listed from the table
// of an object whose keys all sit there is looked up there by its id: an
// entry is what the Get answers from the object's own table (a data value,
// or its getter's call); a key gone from the table takes the whole walk.
Completion Serializer::get_member(Frame& f, uint64_t index) {
  JS_CHECK(watch_.charge(kStepsPerMember));
  const ObjId o = f.id;
  if (f.unmade && keys_in_own_table(interp_.heap, o)) {
    ObjectRecord& rec = interp_.heap.at(o);
    uint32_t at = f.position;
    const Property* p = rec.props ? rec.props->string_props.find_hinted(ids_[f.ids_from + index], at) : nullptr;
    if (p) f.position = at + 1;
    // (A data entry with a setter object is a function's prototype still
    // to be made: the walk makes it.)
    if (p && !(p->is_data() && p->setter.is_object())) {
      if (p->is_data()) return p->value;
      may_run_script();
      if (!p->getter().is_function()) return JsValue::undefined();
      FunctionId getter = p->getter().as_function();
      return call_value(interp_, getter, f.value, {});
    }
  }
  may_run_script();
  JsValue holder = f.value;
  return object_get(interp_, o, PropertyKey(member_key(f, index)), holder);
}

// holder[index]'s Get with the member's steps: a present slot of an array
// with plain elements is its own data element; anything else reads by the
// index's text (made then, and kept in `key`).
Completion Serializer::get_element(const JsValue& holder, uint64_t index, std::optional<JsString>& key) {
  JS_CHECK(watch_.charge(kStepsPerMember));
  ObjId o = *object_of(interp_, holder);
  if (const ArrayStore* a = plain_elements(interp_.heap, o); a && index < a->elements.size()) {
    const JsValue& slot = a->elements[static_cast<size_t>(index)];
    if (slot.is_present()) return slot;
  }
  may_run_script();
  key = JsString(std::to_string(index));
  return object_get(interp_, o, PropertyKey(*key), holder);
}

// Whether the chain from object `id` plainly has no "toJSON": a few links
// (a walk that short costs no more than its read's step), each with no
// internal slots (so no proxy and no exotic answer) and no table still to
// be made, none holding the key in its table. The chain from the object's
// prototype is remembered until a script may run (nothing else changes a
// table or a prototype), so objects sharing it check their own table alone
// (an array's and an object's prototype alternate in many values).
bool Serializer::plainly_lacks_to_json(ObjId id) {
  const ObjectHeap& heap = interp_.heap;
  if (!to_json_id_ && heap.interner.size() != interned_seen_) {
    to_json_id_ = heap.interner.find("toJSON");
    interned_seen_ = heap.interner.size();
    plain_chains_ = {};
  }
  uint64_t links = 0;
  for (std::optional<ObjId> cur = id; cur; cur = heap.at(*cur).prototype) {
    if (const uint64_t known = known_plain_links(*cur); known && links + known <= kPlainChainLinks) return true;
    const ObjectRecord& rec = heap.at(*cur);
    if (++links > kPlainChainLinks || rec.data || rec.table_waits) return false;
    if (to_json_id_ && rec.props && rec.props->string_props.contains(*to_json_id_)) return false;
  }
  if (const std::optional<ObjId> proto = heap.at(id).prototype; proto && links > 1) {
    plain_chains_[1] = plain_chains_[0];
    plain_chains_[0] = {*proto, links - 1};
  }
  return true;
}

// The value read for a key after toJSON, the replacer and the unwrapping of
// primitive wrappers. `key_value()` gives the key as a value, made when a
// call is handed it.
template <class KeyValue>
Completion Serializer::resolve(const JsValue& holder, const KeyValue& key_value, JsValue value) {
  if (value.is_object_like() || value.is_bigint()) {
    if (value.is_object() && plainly_lacks_to_json(value.as_object())) {
      // The read of "toJSON" finds nothing: its step alone.
      JS_CHECK(charge_step(interp_));
    } else {
      may_run_script();
      JsValue to_json = JS_TRY(get_v(interp_, value, "toJSON"));
      if (to_json.is_function()) {
        JsValue args[] = {key_value()};
        value = JS_TRY(call_value(interp_, to_json.as_function(), value, args));
      }
    }
  }
  if (replacer_) {
    may_run_script();
    JsValue args[] = {key_value(), value};
    value = JS_TRY(call_value(interp_, *replacer_, holder, args));
  }
  if (value.is_object()) {
    if (const auto* w = interp_.heap.at(value.as_object()).data_as<slot::PrimitiveWrapper>()) {
      may_run_script();
      JsValue inner = w->value;
      if (inner.is_number()) return JsValue::number(JS_TRY(to_number(interp_, value)));
      if (inner.is_string()) return JsValue::string(JS_TRY(to_js_string(interp_, value)));
      if (inner.is_bool() || inner.is_bigint()) return inner;
    }
  }
  return value;
}

// Whether the value has a text at all (undefined, functions and symbols
// have none); a BigInt is refused.
Result<bool> Serializer::writes_something(const JsValue& v) const {
  if (v.is_bigint()) return type_error(kJsonBigInt);
  return !(v.is_undefined() || v.is_function() || v.is_symbol());
}

// The length of an array or array-like: an array without internal slots
// answers its element count at the first link, which costs its read's
// step and nothing more.
Result<uint64_t> Serializer::array_length(const JsValue& v) {
  const ObjectRecord& rec = interp_.heap.at(v.as_object());
  if (rec.data || !rec.array) {
    may_run_script();
    return length_of_array_like(interp_, v);
  }
  JS_CHECK(charge_step(interp_));
  return static_cast<uint64_t>(rec.array->elements.size());
}

// A primitive's text, a raw JSON object's text, or a container opened.
Result<void> Serializer::write_value(const JsValue& v) {
  if (v.is_null()) return put("null");
  if (v.is_bool()) return put(v.as_bool() ? "true" : "false");
  if (v.is_number()) {
    double d = v.as_number();
    // A whole number or a short decimal is written from digits laid out in place.
    char digits[24];
    std::string_view text = whole_number_text(d, digits);
    if (text.empty()) text = short_decimal_text(d, digits);
    if (!text.empty()) return put(text);
    return put(std::isfinite(d) ? std::string_view(number_to_string(d)) : std::string_view("null"));
  }
  if (v.is_string()) {
    note_text_of(v.as_string());
    return put_quoted(v.as_string().view());
  }
  ObjId id = v.as_object();
  const ObjectRecord& rec = interp_.heap.at(id);
  if (rec.data_as<slot::RawJson>()) {
    JsValue raw = get_own_data_value(interp_.heap, id, "rawJSON").value_or(JsValue::undefined());
    if (!raw.is_string()) out_ascii_ = false;  // (a shown value: left to the scan of the result)
    else note_text_of(raw.as_string());
    return put(raw.is_string() ? raw.as_string().view() : std::string_view(display_value(raw)));
  }
  // (Without internal slots an object is no proxy: it is an array by its store.)
  bool array = rec.data ? JS_TRY(is_array(interp_, v)) : rec.is_array();
  for (const Frame& f : stack_)
    if (f.id == id) return type_error(kJsonCircular);
  if (stack_.size() >= kJsonMaxDepth) return range_error(kJsonStringifyTooDeep);
  Frame f;
  f.value = v;
  f.id = id;
  f.array = array;
  if (array) f.length = JS_TRY(array_length(v));
  else if (property_list_) f.keys = *property_list_;
  else if (f.ids_from = ids_.size(); JS_TRY(table_enumerable_ids(interp_, id, ids_))) {
    // The keys' strings are made only when a call or a walk is handed one;
    // the ledger counts them as made from now on.
    f.unmade = true;
    f.id_count = ids_.size() - f.ids_from;
    for (size_t i = f.ids_from; i < ids_.size(); ++i)
      f.unmade_bytes += JsString::counted_bytes(interp_.heap.interner.key_text(ids_[i]).view());
    interp_.strings.hold(f.unmade_bytes);
  } else {
    may_run_script();
    f.keys = JS_TRY(enumerable_own_string_keys(interp_, id));
  }
  held_.add(array ? 0 : f.count() * sizeof(JsString));
  // On the stack before anything can fail, so the frame's stand-in bytes
  // go back with it.
  stack_.push_back(std::move(f));
  return put_char(array ? '[' : '{');
}

Completion Serializer::run(const JsValue& value) {
  ObjId wrapper = alloc_object(interp_.heap, interp_.intrinsics[Intrinsic::ObjectPrototype]);
  define_str_property(interp_.heap, wrapper, "", Property::data(value, true, true, true));
  JsValue holder = JsValue::object(wrapper);
  JsValue top = JS_TRY(get_top(holder));
  top = JS_TRY(resolve(holder, [] { return JsValue::string(JsString()); }, std::move(top)));
  if (!JS_TRY(writes_something(top))) return JsValue::undefined();
  JS_CHECK(write_value(top));
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    size_t depth = stack_.size();
    uint64_t count = f.count();
    if (f.next >= count) {
      bool array = f.array;
      if (f.any && !gap_.empty()) JS_CHECK(put_indent(depth - 1));
      held_.release(array ? 0 : count * sizeof(JsString));
      interp_.strings.give_back(f.unmade_bytes);
      if (f.unmade) ids_.resize(f.ids_from);
      stack_.pop_back();
      JS_CHECK(put_char(array ? ']' : '}'));
      continue;
    }
    uint64_t index = f.next++;
    bool array = f.array;
    JsValue holder = f.value;
    std::optional<JsString> key;  // an element's index as text, once made
    JsValue v;
    if (array) {
      v = JS_TRY(get_element(holder, index, key));
      v = JS_TRY(resolve(holder, [&] {
        if (!key) key = JsString(std::to_string(index));
        return JsValue::string(*key);
      }, std::move(v)));
    } else {
      v = JS_TRY(get_member(f, index));
      // The calls of toJSON and the replacer leave this serializer's stack
      // as it was: the frame is still the last.
      v = JS_TRY(resolve(holder, [&] { return JsValue::string(member_key(stack_.back(), index)); }, std::move(v)));
    }
    bool something = JS_TRY(writes_something(v));
    if (!array && !something) continue;
    Frame& g = stack_.back();
    bool first = !g.any;
    g.any = true;
    if (!array) note_text_of(member_key_string(g, index));
    if (!gap_.empty()) {
      if (!first) JS_CHECK(put_char(','));
      JS_CHECK(put_indent(depth));
      if (!array) {
        JS_CHECK(put_quoted(member_key_text(g, index)));
        JS_CHECK(put(": "));
      }
    } else if (!array) {
      // The separator, the key and the colon.
      std::string_view comma = first ? "" : ",";
      std::string_view text = member_key_text(g, index);
      if (key_without_escapes(g, index, text)) JS_CHECK(put_all(comma, "\"", text, "\"", ":"));
      else {
        JS_CHECK(put(comma));
        JS_CHECK(put_quoted(text));
        JS_CHECK(put(":"));
      }
    } else if (!first) {
      JS_CHECK(put_char(','));
    }
    if (something) JS_CHECK(write_value(v));
    else JS_CHECK(put("null"));
  }
  JS_CHECK(charge_steps(interp_, (out_.size() - charged_) / kStringBytesPerStep));
  if (out_ascii_) return JsValue::string(JsString(out_, TextShape{out_.size(), true}, interp_.strings));
  return JsValue::string(JsString(out_, interp_.strings));
}

}  // namespace

// JSON.stringify(value, replacer, space).
Completion json_stringify(Interp& interp, const JsValue&, Args args) {
  Serializer s(interp);
  JS_CHECK(s.set_replacer(args[1]));
  JS_CHECK(s.set_gap(args[2]));
  return s.run(args[0]);
}

}  // namespace js::json
