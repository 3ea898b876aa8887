// Iterator.prototype.reduce, toArray, forEach, some, every, find and
// Symbol.dispose: each drains its receiver within one call.
#include "builtins/iterator/iterator_internal.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Storage a list being gathered holds, counted until it is released.
class HeldBytes {
 public:
  explicit HeldBytes(Interp& interp) : interp_(interp) {}
  // A copy would carry the same count and subtract it from the heap a second time.
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  // Releasing here covers the early returns hidden in JS_TRY and JS_CHECK.
  ~HeldBytes() { release(); }
  void add(uint64_t n) {
    interp_.heap.grow_storage(n);
    bytes_ += n;
  }
  void release() {
    interp_.heap.shrink_storage(bytes_);
    // Zeroing the count makes a repeated release harmless: iterator_to_array releases by hand and
    // the destructor then subtracts nothing.
    bytes_ = 0;
  }

 private:
  Interp& interp_;
  uint64_t bytes_ = 0;
};

// The texts in which the callers of open_receiver differ. not_callable is read only when a
// callback is passed.
struct Messages {
  std::string_view non_object;
  std::string_view not_callable;
};

// The receiver check, the callback check (closing the receiver) and the record.
Result<IteratorRecord> open_receiver(Interp& interp, const JsValue& this_value, const JsValue* callback,
                                     const Messages& m) {
  if (!this_value.is_object_like()) return type_error(m.non_object);
  // This comes before the next method is read, so there is no record yet and the receiver itself
  // is closed.
  if (callback && !callback->is_function()) {
    Result<void> closed = iterator_close(interp, this_value, type_error(m.not_callable));
    // Closing with an error completion ends in an error, so error() is read without a test.
    return std::unexpected(std::move(closed.error()));
  }
  return get_iterator_direct(interp, this_value);
}

// The next value, charging one checkpoint per value.
Result<std::optional<JsValue>> next_value(Interp& interp, const IteratorRecord& rec) {
  // An endless iterator would otherwise keep the draining loops below running with no checkpoint.
  JS_CHECK(charge_step(interp));
  return iterator_record_step(interp, rec.iterator, rec.next_method);
}

Completion call_closing(Interp& interp, const IteratorRecord& rec, const JsValue& fn, std::span<const JsValue> args) {
  Completion r = call_value(interp, fn.as_function(), JsValue::undefined(), args);
  // Only a failing callback closes the iterator. An error from the iterator's own next passes
  // through next_value without a close.
  if (!r) return std::unexpected(close_iterator_after_error(interp, rec.iterator, std::move(r.error())));
  return r;
}

Completion iterator_reduce(Interp& interp, const JsValue& this_value, Args args) {
  static constexpr Messages m{"Iterator.prototype.reduce called on a non-object",
                              "Iterator.prototype.reduce requires a callable reducer"};
  IteratorRecord rec = JS_TRY(open_receiver(interp, this_value, &args[0], m));
  JsValue acc;
  double counter = 0;
  // The number of arguments decides, not the value, so an explicit undefined counts as an initial
  // value.
  if (args.size() >= 2) {
    acc = args[1];
  } else {
    auto first = JS_TRY(iterator_record_step(interp, rec.iterator, rec.next_method));
    if (!first) return type_error("Reduce of an empty iterator with no initial value");
    acc = std::move(*first);
    // The first value became the accumulator, so the reducer starts with index 1. For the values 5
    // and 6 without an initial value, its one call receives 5, 6 and 1.
    counter = 1;
  }
  for (;;) {
    auto v = JS_TRY(next_value(interp, rec));
    if (!v) return acc;
    JsValue pass[] = {acc, std::move(*v), JsValue::number(counter)};
    acc = JS_TRY(call_closing(interp, rec, args[0], pass));
    counter += 1;
  }
}

// The values are kept only up to the longest Array.
Completion iterator_to_array(Interp& interp, const JsValue& this_value, Args) {
  static constexpr Messages m{"Iterator.prototype.toArray called on a non-object", ""};
  IteratorRecord rec = JS_TRY(open_receiver(interp, this_value, nullptr, m));
  std::vector<JsValue> values;
  HeldBytes held(interp);
  for (;;) {
    auto v = JS_TRY(next_value(interp, rec));
    if (!v) break;
    // Testing before the push keeps the list at no more than kMaxArrayLength entries.
    if (values.size() >= kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
    values.push_back(std::move(*v));
    // Storage is counted in blocks of 1024 values, which also limits how often the ceiling is
    // checked. After 1500 values, 1024 are counted.
    if ((values.size() & 1023) == 0) {
      held.add(1024 * kElementSlotBytes);
      JS_CHECK(check_object_ceiling(interp));
    }
  }
  // The temporary count is given back before the array is built from the list, not after it.
  held.release();
  return JsValue::object(create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], values));
}

Completion iterator_for_each(Interp& interp, const JsValue& this_value, Args args) {
  static constexpr Messages m{"Iterator.prototype.forEach called on a non-object",
                              "Iterator.prototype.forEach requires a callable"};
  IteratorRecord rec = JS_TRY(open_receiver(interp, this_value, &args[0], m));
  for (double counter = 0;; counter += 1) {
    auto v = JS_TRY(next_value(interp, rec));
    if (!v) return JsValue::undefined();
    JsValue pass[] = {std::move(*v), JsValue::number(counter)};
    // The callback's result is dropped; just its error matters.
    JS_CHECK(call_closing(interp, rec, args[0], pass));
  }
}

enum class SearchMode : uint8_t { Some, Every, Find };

// One loop serves some, every and find: the mode picks the result at exhaustion, the condition for
// stopping early and the value returned then.
Completion predicate_search(Interp& interp, const JsValue& this_value, const JsValue& predicate, SearchMode mode) {
  static constexpr Messages m{"Iterator helper called on a non-object", "Iterator helper requires a callable predicate"};
  IteratorRecord rec = JS_TRY(open_receiver(interp, this_value, &predicate, m));
  for (double counter = 0;; counter += 1) {
    auto v = JS_TRY(next_value(interp, rec));
    if (!v) {
      // This is also the answer for an empty iterator: every gives true, some gives false and find
      // gives undefined.
      if (mode == SearchMode::Every) return JsValue::boolean(true);
      return mode == SearchMode::Some ? JsValue::boolean(false) : JsValue::undefined();
    }
    // The value is copied into the arguments, not moved, because find may still have to return it.
    JsValue pass[] = {*v, JsValue::number(counter)};
    bool r = to_boolean(JS_TRY(call_closing(interp, rec, predicate, pass)));
    // Every stops at the first falsy result, the other modes at the first truthy one. For every
    // with an evenness test over 2, 4, 5, the third call gives false, so the iterator is closed
    // and false is returned.
    if (mode == SearchMode::Every ? !r : r) {
      // The iterator still has values to give, so it is closed first. An error from closing
      // replaces the result.
      JS_CHECK(close_iterator_normal(interp, rec.iterator));
      if (mode == SearchMode::Find) return std::move(*v);
      return JsValue::boolean(mode == SearchMode::Some);
    }
  }
}

Completion iterator_some(Interp& interp, const JsValue& this_value, Args args) {
  return predicate_search(interp, this_value, args[0], SearchMode::Some);
}
Completion iterator_every(Interp& interp, const JsValue& this_value, Args args) {
  return predicate_search(interp, this_value, args[0], SearchMode::Every);
}
Completion iterator_find(Interp& interp, const JsValue& this_value, Args args) {
  return predicate_search(interp, this_value, args[0], SearchMode::Find);
}

Completion iterator_dispose(Interp& interp, const JsValue& this_value, Args) {
  auto method = JS_TRY(get_proxy_trap(interp, this_value, "return"));
  // Without a "return" method disposal does nothing. With one, its result is ignored but its error
  // passes on.
  if (method) JS_CHECK(call_value(interp, *method, this_value, {}));
  return JsValue::undefined();
}

constexpr MethodRow kConsuming[] = {
    {"reduce", native<iterator_reduce>, 1},   {"toArray", native<iterator_to_array>, 0},
    {"forEach", native<iterator_for_each>, 1}, {"some", native<iterator_some>, 1},
    {"every", native<iterator_every>, 1},     {"find", native<iterator_find>, 1},
};

}  // namespace

void install_iterator_consuming(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::IteratorPrototype];
  install_methods(interp, proto, kConsuming);
  FunctionId dispose = create_native_function(interp, native<iterator_dispose>, "[Symbol.dispose]", 0);
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::Dispose),
                         Property::data(JsValue::function(dispose), true, false, true));
}

}  // namespace js
