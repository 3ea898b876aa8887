// A minimal realm for testing the object model from C++: the fundamental
// prototypes, the well-known symbols, and native functions made from
// closures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::test {

using Args = std::span<const JsValue>;
using Closure = std::function<Completion(Interp&, JsValue self, Args args)>;

// A native function is a plain function pointer and cannot carry captures, so closures live in
// this one table, shared by the whole test program, and are found by position.
inline std::vector<Closure>& closures() {
  static std::vector<Closure> table;
  return table;
}

// N is fixed at compile time but the table is read at call time, unchecked, so the closure must
// still be at position N when the native runs. The args are a view of the caller's array, not a
// copy.
template <size_t N>
void trampoline(Completion& result, Interp& interp, JsValue self, const JsValue* args, size_t argc) {
  result = closures()[N](interp, std::move(self), Args(args, argc));
}

template <size_t... I>
constexpr std::array<NativeFn, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
  return {&trampoline<I>...};
}
// The most native functions one test can make; past it, the at() in fn throws.
inline constexpr size_t kMaxClosures = 256;
inline constexpr auto kTrampolines = make_trampolines(std::make_index_sequence<kMaxClosures>{});

struct Realm : ::testing::Test {
  Interp in = new_interpreter();
  ObjId object_proto = 0, function_proto = 0, array_proto = 0;
  std::vector<std::string> log;

  // The object prototype comes first because the function, array and error prototypes inherit from
  // it.
  void SetUp() override {
    // The table outlives a test, so it is emptied to make the next test's first closure number 0
    // again.
    closures().clear();
    object_proto = alloc_object(in.heap, std::nullopt);
    in.intrinsics[Intrinsic::ObjectPrototype] = object_proto;
    function_proto = alloc_object(in.heap, object_proto);
    in.intrinsics[Intrinsic::FunctionPrototype] = function_proto;
    array_proto = alloc_array(in.heap, object_proto, {});
    in.intrinsics[Intrinsic::ArrayPrototype] = array_proto;
    for (int k = 0; k < kErrorKinds; ++k)
      in.intrinsics[Intrinsics::error_prototype(static_cast<ErrorKind>(k))] = alloc_object(in.heap, object_proto);
    static const char* names[] = {"iterator", "asyncIterator", "toStringTag", "toPrimitive", "hasInstance",
                                  "match", "matchAll", "replace", "split", "search", "dispose",
                                  "asyncDispose", "species", "isConcatSpreadable", "unscopables"};
    // Position in names decides the slot, so the order of the list matters, and the bound 15 must
    // equal its length.
    for (int k = 0; k < 15; ++k) in.well_known_symbols[k] = new_symbol(in, std::string("Symbol.") + names[k]);
    // Taken last, so that ids handed out to the test start at or after the baseline.
    in.object_baseline = in.heap.size();
  }

  JsValue obj(std::optional<ObjId> proto) { return JsValue::object(alloc_object(in.heap, proto)); }
  JsValue obj() { return obj(object_proto); }
  JsValue arr(std::vector<JsValue> els) { return JsValue::object(alloc_array(in.heap, array_proto, std::move(els))); }
  JsValue fn(Closure c, std::string_view name = "f", uint32_t arity = 0) {
    // The push comes first; the new closure's index, size() - 1, then picks the matching
    // trampoline.
    closures().push_back(std::move(c));
    return JsValue::function(create_native_function(in, kTrampolines.at(closures().size() - 1), name, arity));
  }
  // A native that records its name in `log` and returns a fixed value.
  JsValue logger(std::string name, JsValue result = JsValue::undefined()) {
    // The closure captures this, so it must not be called once the fixture is gone; name and
    // result are copied in.
    return fn([this, name, result](Interp&, JsValue, Args) -> Completion {
      log.push_back(name);
      return result;
    });
  }
  // The answer is dereferenced unchecked, so v must be a value that has an object behind it.
  ObjId id(const JsValue& v) { return *object_of(in, v); }
  void data(const JsValue& o, std::string_view key, JsValue v, bool w = true, bool e = true, bool c = true) {
    // Defines the property on the heap directly, so no setter or proxy trap runs.
    define_str_property(in.heap, id(o), key, Property::data(std::move(v), w, e, c));
  }
  void accessor(const JsValue& o, std::string_view key, JsValue get, JsValue set, bool e = true, bool c = true) {
    define_str_property(in.heap, id(o), key, Property::accessor(std::move(get), std::move(set), e, c));
  }
  JsValue proxy(JsValue target, JsValue handler) {
    auto r = proxy_create(in, std::move(target), std::move(handler));
    EXPECT_TRUE(r.has_value());
    // A failure is recorded and undefined returned, so the test body goes on.
    return r ? r->first : JsValue::undefined();
  }
  JsValue get(const JsValue& o, std::string_view key) {
    auto r = get_v(in, o, key);
    EXPECT_TRUE(r.has_value()) << r.error().debug_text();
    return r ? *r : JsValue::undefined();
  }
  double num(const JsValue& o, std::string_view key) {
    JsValue v = get(o, key);
    EXPECT_TRUE(v.is_number()) << v.debug_text();
    // An odd number that a caller's own comparison is unlikely to accept by chance.
    return v.is_number() ? v.as_number() : -12345;
  }
  std::vector<std::string> keys(const JsValue& o) {
    auto r = object_own_keys(in, id(o));
    EXPECT_TRUE(r.has_value());
    std::vector<std::string> out;
    if (r)
      for (auto& k : *r) out.push_back(k.is_symbol() ? "@" + std::to_string(k.sym()) : k.text().str());
    return out;
  }
};

// "TypeError: message", "Fatal: message", or "ok" for a success.
template <class T>
std::string outcome(const Result<T>& r) {
  if (r) return "ok";
  if (auto* n = r.error().native()) return std::string(error_kind_name(n->kind)) + ": " + n->message;
  if (auto* f = r.error().fatal_message()) return "Fatal: " + *f;
  return r.error().debug_text();
}

}  // namespace js::test
