// [[OwnPropertyKeys]] and the copying of enumerable own data.
#include "runtime/object_internal.hpp"

namespace js {

namespace {
// The keys a list of a non-proxy object's own keys holds: elements,
// properties, symbols, a String wrapper's indices.
uint64_t listed_key_count(const Interp& interp, ObjId id) {
  const ObjectRecord& rec = interp.heap.at(id);
  uint64_t count = typed_array_view(interp.heap, id).length;
  if (rec.array) count += rec.array->elements.size() + rec.array->index_props.size();
  if (rec.props) count += rec.props->string_props.size();
  if (const auto* symbols = rec.symbol_table()) count += symbols->size();
  if (const JsString* s = detail::wrapped_string(interp.heap, id)) count += s->length();
  return count;
}
}  // namespace

// The listed keys' texts are strings of the run, counted while they live
// (in the lists natives build from them too).
std::vector<PropertyKey> ordinary_own_keys(Interp& interp, ObjId id) {
  std::vector<PropertyKey> out;
  const ObjectRecord& rec = interp.heap.at(id);
  if (const JsString* s = detail::wrapped_string(interp.heap, id)) {
    for (uint64_t i = 0; i < s->length(); ++i) out.emplace_back(JsString(std::to_string(i), interp.strings));
  }
  std::vector<std::string> strings = own_keys_with_symbols(interp.heap, id);
  const auto* symbols = rec.symbol_table();
  out.reserve(out.size() + strings.size() + 1 + (symbols ? symbols->size() : 0));
  // "length" of an array or a String wrapper exists from creation on, so it
  // follows the index keys and precedes every other string key.
  bool has_length = rec.is_array() || detail::wrapped_string(interp.heap, id);
  size_t i = 0;
  if (has_length) {
    for (; i < strings.size() && parse_array_index(strings[i]); ++i)
      out.emplace_back(JsString(strings[i], interp.strings));
    out.emplace_back("length");
  }
  for (; i < strings.size(); ++i) out.emplace_back(JsString(strings[i], interp.strings));
  for (SymbolId s : own_symbol_keys(interp.heap, id)) out.push_back(PropertyKey::symbol(s));
  return out;
}

Result<std::vector<PropertyKey>> object_own_keys(Interp& interp, ObjId id) {
  if (is_proxy(interp, id)) {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    return own_property_keys(interp, id);
  }
  JS_CHECK(charge_own_keys(interp, id));
  JS_CHECK(check_storage_room(interp, listed_key_count(interp, id) * kBytesPerMadeKey));
  return ordinary_own_keys(interp, id);
}


// Listing keys costs memory in proportion to their number: a typed array
// over a large buffer has one key per element. Charge the keys' steps
// before any list is built, so the step ceiling bounds it.
Result<void> charge_own_keys(Interp& interp, ObjId id) {
  make_waiting_table(interp.heap, id);  // the keys are listed next
  uint64_t count = listed_key_count(interp, id);
  // The list is held while it lasts, a key text and its slot each: one the
  // storage ceiling could not hold is refused before it is built.
  constexpr uint64_t kBytesPerListedKey = 64;
  if (count > interp.max_storage_bytes / kBytesPerListedKey) return abort_completion(kHeapLimitText);
  // Each key's text is copied twice (gathered, then made a string of the
  // list), looked up in the key table and its slot made: about the cost of
  // eight evaluator steps in a large object.
  constexpr uint64_t kStepsPerListedKey = 8;
  return charge_steps(interp, count * kStepsPerListedKey);
}

Result<std::vector<std::pair<PropertyKey, JsValue>>> copy_data_properties(Interp& interp, const JsValue& source) {
  std::vector<std::pair<PropertyKey, JsValue>> out;
  if (source.is_string()) {
    // One key per code point, read in one pass over the text.
    const JsString& s = source.as_string();
    JS_CHECK(charge_steps(interp, s.length()));
    std::string_view text = s.view();
    size_t at = 0;
    for (uint64_t i = 0; i < s.length(); ++i) {
      size_t next = utf8_offset_of(text.substr(at), 1) + at;
      out.emplace_back(PropertyKey(std::to_string(i)), JsValue::string(JsString(text.substr(at, next - at), interp.strings)));
      at = next;
    }
    return out;
  }
  auto id = object_of(interp, source);
  if (!id) return out;
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, *id));
  for (const PropertyKey& k : keys) {
    JS_CHECK(charge_steps(interp, kStepsPerCopiedKey));
    auto d = JS_TRY(object_get_own_property(interp, *id, k));
    if (!d || !d->enumerable) continue;
    JsValue v = JS_TRY(object_get(interp, *id, k, source));
    out.emplace_back(k, std::move(v));
  }
  return out;
}

}  // namespace js
