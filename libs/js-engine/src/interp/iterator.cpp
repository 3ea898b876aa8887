// The iterator protocol operations and the collection adapters.
#include "interp/iterator.hpp"

#include "interp/generator.hpp"

#include "builtins/array/array.hpp"
#include "builtins/collections/collections.hpp"
#include "builtins/string/string.hpp"

#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`.
size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// What a walk up the stored prototype chain finds for one key.
struct ChainLookup {
  enum class Kind : uint8_t { Absent, Data, Observable } kind = Kind::Absent;
  JsValue value;
};

// Looks a key up along stored prototype links without running code; any
// proxy or accessor on the way makes the lookup observable.
template <class OwnFn>
ChainLookup lookup_chain(const Interp& interp, ObjId start, OwnFn own) {
  const ObjectHeap& heap = interp.heap;
  ObjId cur = start;
  for (uint32_t n = 0; n < kChainLimit; ++n) {
    if (is_proxy_record(heap, cur)) return {ChainLookup::Kind::Observable, {}};
    std::optional<Property> p = own(cur);
    if (p) {
      if (!p->is_data()) return {ChainLookup::Kind::Observable, {}};
      return {ChainLookup::Kind::Data, p->value};
    }
    const auto& proto = heap.at(cur).prototype;
    if (!proto) return {};
    cur = *proto;
  }
  return {ChainLookup::Kind::Observable, {}};
}

ChainLookup lookup_symbol_chain(const Interp& interp, ObjId start, SymbolId sym) {
  return lookup_chain(interp, start, [&](ObjId id) { return get_own_symbol_property(interp.heap, id, sym); });
}

ChainLookup lookup_str_chain(const Interp& interp, ObjId start, std::string_view key) {
  return lookup_chain(interp, start, [&](ObjId id) { return get_own_str_property(interp.heap, id, key); });
}

// Whether the iterator prototype's "next" is still the built-in `native`
// (always so while the realm has no such prototype yet).
bool builtin_next(const Interp& interp, Intrinsic iterator_proto, NativeFn native) {
  auto proto = interp.intrinsic_object(iterator_proto);
  if (!proto) return true;
  ChainLookup next = lookup_str_chain(interp, *proto, "next");
  return next.kind == ChainLookup::Kind::Data && builtin_native_of(interp, next.value) == native;
}

// Whether the Symbol.iterator found from `start` is the built-in `native`
// (a value whose iterator was deleted is not iterable).
bool builtin_iterator_method(const Interp& interp, ObjId start, NativeFn native) {
  ChainLookup m = lookup_symbol_chain(interp, start, interp.well_known(WellKnown::Iterator));
  return m.kind == ChainLookup::Kind::Data && builtin_native_of(interp, m.value) == native;
}

}  // namespace

// ---- getting iterators

Completion get_iterator(Interp& interp, const JsValue& value) {
  if (value.is_nullish()) return type_error(fmt::format("{} is not iterable", typeof_name(interp, value)));
  JsValue method = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::Iterator)));
  if (!method.is_function()) return type_error(fmt::format("{} is not iterable", typeof_name(interp, value)));
  JsValue it = JS_TRY(call_value(interp, method.as_function(), value, {}));
  // A function is an object too: it may serve as the iterator.
  if (!it.is_object_like()) return type_error("result of Symbol.iterator is not an object");
  return it;
}

Completion get_async_iterator(Interp& interp, const JsValue& value) {
  if (value.is_nullish()) return type_error(fmt::format("{} is not async-iterable", typeof_name(interp, value)));
  JsValue method = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::AsyncIterator)));
  if (!method.is_function()) return get_iterator(interp, value);
  JsValue it = JS_TRY(call_value(interp, method.as_function(), value, {}));
  if (!it.is_object_like()) return type_error("result of Symbol.asyncIterator is not an object");
  return it;
}

Result<IteratorRecord> get_iterator_record(Interp& interp, const JsValue& value) {
  JsValue method = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::Iterator)));
  if (method.is_nullish()) return type_error("value is not iterable");
  if (!method.is_function()) return type_error("Symbol.iterator is not callable");
  JsValue it = JS_TRY(call_value(interp, method.as_function(), value, {}));
  if (!it.is_object_like()) return type_error("Symbol.iterator result is not an object");
  return get_iterator_direct(interp, std::move(it));
}

Result<IteratorRecord> get_iterator_flattenable(Interp& interp, const JsValue& value, bool strings_allowed) {
  if (!value.is_object_like() && !(strings_allowed && value.is_string())) return type_error("value is not an object");
  JsValue method = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::Iterator)));
  if (method.is_nullish()) return get_iterator_direct(interp, value);
  if (!method.is_function()) return type_error("Symbol.iterator is not callable");
  JsValue it = JS_TRY(call_value(interp, method.as_function(), value, {}));
  if (!it.is_object_like()) return type_error("Symbol.iterator result is not an object");
  return get_iterator_direct(interp, std::move(it));
}

Result<IteratorRecord> get_iterator_direct(Interp& interp, JsValue value) {
  if (!value.is_object_like()) return type_error("Iterator method called on a non-object");
  JsValue next = JS_TRY(get_v(interp, value, "next"));
  return IteratorRecord{std::move(value), std::move(next)};
}

// ---- stepping

namespace {

// A step through the protocol beside the call of `next` and the reads:
// the result object `next` makes for each value.
constexpr uint64_t kProtocolStepSteps = 2;

Result<std::optional<JsValue>> step_with(Interp& interp, const JsValue& iterator, const JsValue& next) {
  if (auto fast = generator_fast_step(interp, iterator, next)) return std::move(*fast);
  JS_CHECK(charge_steps(interp, kProtocolStepSteps));
  if (auto fast = array_iterator_fast_step(interp, iterator, next)) return std::move(*fast);
  if (auto fast = collection_iterator_fast_step(interp, iterator, next)) return std::move(*fast);
  JsValue result = JS_TRY(call_value(interp, next.as_function(), iterator, {}));
  if (!result.is_object_like()) return type_error("iterator result is not an object");
  JsValue done = JS_TRY(get_v(interp, result, "done"));
  if (to_boolean(done)) return std::optional<JsValue>();
  JsValue v = JS_TRY(get_v(interp, result, "value"));
  return std::optional<JsValue>(std::move(v));
}

}  // namespace

Result<std::optional<JsValue>> iterator_step(Interp& interp, const JsValue& iterator) {
  JsValue next = JS_TRY(get_v(interp, iterator, "next"));
  if (!next.is_function()) return type_error("iterator.next is not a function");
  return step_with(interp, iterator, next);
}

Result<std::optional<JsValue>> iterator_record_step(Interp& interp, const JsValue& iterator,
                                                    const JsValue& next_method) {
  if (!next_method.is_function()) return type_error("iterator next method is not callable");
  return step_with(interp, iterator, next_method);
}

// ---- closing

Result<void> iterator_close(Interp& interp, const JsValue& iterator, Result<void> completion) {
  if (!completion && !completion.error().is_thrown()) return completion;
  auto method = get_iterator_method(interp, iterator, "return");
  if (!method) {
    // A thrown completion in hand wins over a failed read, unless the read
    // itself broke a ceiling.
    if (!completion && method.error().is_thrown()) return completion;
    return std::unexpected(std::move(method.error()));
  }
  if (!*method) return completion;
  Completion r = call_value(interp, **method, iterator, {});
  if (!completion) {
    if (!r && !r.error().is_thrown()) return std::unexpected(std::move(r.error()));
    return completion;
  }
  if (!r) return std::unexpected(std::move(r.error()));
  if (!r->is_object_like()) return type_error("iterator return result is not an object");
  return {};
}

Completion close_iterator_normal(Interp& interp, const JsValue& iterator) {
  JS_CHECK(iterator_close(interp, iterator, {}));
  return JsValue::undefined();
}

EngineError close_iterator_after_error(Interp& interp, const JsValue& iterator, EngineError error) {
  Result<void> r = iterator_close(interp, iterator, std::unexpected(std::move(error)));
  // A close given an error always answers with an error.
  return std::move(r.error());
}

EngineError close_iterators_after_error(Interp& interp, std::span<const JsValue> iterators, EngineError error) {
  for (size_t i = iterators.size(); i-- > 0;) error = close_iterator_after_error(interp, iterators[i], std::move(error));
  return error;
}

EngineError close_iterator_records_after_error(Interp& interp, std::span<const IteratorRecord> records,
                                               EngineError error) {
  std::vector<JsValue> its = collect_iterator_values(records);
  return close_iterators_after_error(interp, its, std::move(error));
}

std::vector<JsValue> collect_iterator_values(std::span<const IteratorRecord> records) {
  std::vector<JsValue> out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(r.iterator);
  return out;
}

// ---- result objects

Completion create_iter_result(Interp& interp, JsValue value, bool done) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  // Its two keys, made in one block.
  reserve_str_properties(interp.heap, obj, 2);
  define_str_property(interp.heap, obj, "value", Property::data(std::move(value), true, true, true));
  define_str_property(interp.heap, obj, "done", Property::data(JsValue::boolean(done), true, true, true));
  return JsValue::object(obj);
}

Completion iter_result_from_option(Interp& interp, std::optional<JsValue> value) {
  if (value) return create_iter_result(interp, std::move(*value), false);
  return create_iter_result(interp, JsValue::undefined(), true);
}

// ---- the language's walk over an iterable

bool has_builtin_iteration(Interp& interp, const JsValue& value) {
  if (value.is_string()) {
    auto proto = interp.intrinsic_object(Intrinsic::StringPrototype);
    if (!proto) return true;
    return builtin_iterator_method(interp, *proto, string_iterator_native()) &&
           builtin_next(interp, Intrinsic::StringIteratorPrototype, string_iterator_next_native());
  }
  if (!value.is_object()) return false;
  ObjId id = value.as_object();
  if (!interp.heap.at(id).is_array()) return false;
  return builtin_iterator_method(interp, id, array_values_native()) &&
         builtin_next(interp, Intrinsic::ArrayIteratorPrototype, array_iterator_next_native());
}

Result<ValueWalk> ValueWalk::open(Interp& interp, const JsValue& iterable) {
  ValueWalk w;
  if (has_builtin_iteration(interp, iterable)) {
    w.mode_ = iterable.is_string() ? Mode::String : Mode::Array;
    w.source_ = iterable;
    return w;
  }
  w.source_ = JS_TRY(get_iterator(interp, iterable));
  // "next" is read once, right away; replacing it later changes nothing.
  w.next_ = JS_TRY(get_v(interp, w.source_, "next"));
  return w;
}

Result<std::optional<JsValue>> ValueWalk::step(Interp& interp) {
  switch (mode_) {
    case Mode::String: {
      // index_ is a byte offset into the text.
      std::string_view text = source_.as_string().view();
      if (index_ >= text.size()) {
        done_ = true;
        return std::optional<JsValue>();
      }
      size_t n = std::min(utf8_sequence_length(static_cast<unsigned char>(text[index_])), text.size() - index_);
      JsValue v = JsValue::string(piece_text(interp, text.substr(index_, n)));
      index_ += n;
      return std::optional<JsValue>(std::move(v));
    }
    case Mode::Array: {
      ObjId id = source_.as_object();
      // The length is read before every step, so elements appended meanwhile are seen.
      if (index_ >= array_elements_len(interp.heap, id)) {
        done_ = true;
        return std::optional<JsValue>();
      }
      uint64_t i = index_++;
      // A present slot of plain elements is an own data element.
      if (const ArrayStore* a = plain_elements(interp.heap, id); a && a->elements[i].is_present())
        return std::optional<JsValue>(a->elements[i]);
      std::optional<Property> own = get_index_property(interp.heap, id, i);
      if (own && own->is_data()) return std::optional<JsValue>(own->value);
      // A hole or an accessor: an ordinary [[Get]], as the built-in iterator does.
      Completion v = get_v(interp, source_, std::to_string(i));
      if (!v) {
        done_ = true;
        return std::unexpected(std::move(v.error()));
      }
      return std::optional<JsValue>(std::move(*v));
    }
    case Mode::Iterator: {
      if (!next_.is_function()) {
        done_ = true;
        return type_error("iterator.next is not a function");
      }
      auto r = step_with(interp, source_, next_);
      // A failing or finished iterator is not closed afterwards.
      if (!r || !*r) done_ = true;
      return r;
    }
  }
  return std::optional<JsValue>();
}

Result<void> ValueWalk::charge_rest(Interp& interp) const {
  // The built-in walks over arrays and strings call no next(), so nothing
  // else charges the values they copy.
  uint64_t end = 0;
  if (mode_ == Mode::Array) end = array_elements_len(interp.heap, source_.as_object());
  else if (mode_ == Mode::String) end = source_.as_string().byte_size();
  uint64_t ahead = end > index_ ? end - index_ : 0;
  // Each code point of a string becomes a string of its own.
  return charge_steps(interp, mode_ == Mode::String ? 2 * ahead : ahead);
}

Result<void> ValueWalk::close(Interp& interp, Result<void> completion) {
  if (mode_ != Mode::Iterator || done_) return completion;
  done_ = true;
  return iterator_close(interp, source_, std::move(completion));
}

Result<void> iterable_to_list(Interp& interp, JsValue value, std::vector<JsValue>& out) {
  ValueWalk walk = JS_TRY(ValueWalk::open(interp, value));
  JS_CHECK(walk.charge_rest(interp));
  if (!walk.has_iterator() && value.is_object())
    out.reserve(out.size() + array_elements_len(interp.heap, value.as_object()));
  for (;;) {
    std::optional<JsValue> v = JS_TRY(walk.step(interp));
    if (!v) return {};
    // A list never outgrows the longest array; an endless iterator stops here.
    if (out.size() >= kMaxArrayLength) return walk.close(interp, range_error("Invalid array length"));
    out.push_back(std::move(*v));
  }
}

// ---- collection adapters

std::vector<std::string> index_keys_in_range(uint64_t start, uint64_t end) {
  std::vector<std::string> out;
  if (end <= start) return out;
  out.reserve(end - start);
  for (uint64_t i = start; i < end; ++i) out.push_back(std::to_string(i));
  return out;
}

std::vector<JsValue> key_strings_to_values(std::vector<std::string> keys) {
  std::vector<JsValue> out;
  out.reserve(keys.size());
  for (auto& k : keys) out.push_back(JsValue::string(std::string_view(k)));
  return out;
}

void append_statements(std::vector<Stmt*>& dest, std::vector<Stmt*> source) {
  dest.reserve(dest.size() + source.size());
  for (Stmt* s : source) dest.push_back(s);
}

}  // namespace js
