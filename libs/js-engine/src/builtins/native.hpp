// How built-in functions are written and installed.
//
// A native is written as
//
//   Completion f(Interp& interp, const JsValue& this_value, Args args);
//
// where `args[i]` is undefined past the end of the call's arguments. The
// engine's raw calling convention (`NativeFn`) stays hidden: `native<f>`
// adapts such a function to it. Each family lists its methods in one table of
// `{name, native, length}` rows and installs them with `install_methods`,
// which defines each as a writable, non-enumerable, configurable data
// property, in the table's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "js/interp.hpp"

namespace js {

// The arguments of one call: indexing past the end gives undefined.
class Args {
 public:
  Args() = default;
  Args(const JsValue* data, size_t count) : data_(data), count_(count) {}
  explicit Args(std::span<const JsValue> s) : data_(s.data()), count_(s.size()) {}

  const JsValue& operator[](size_t i) const { return i < count_ ? data_[i] : undefined_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Whether argument `i` was passed at all (an explicit undefined counts).
  bool has(size_t i) const { return i < count_; }
  // The arguments from `from` on (empty past the end).
  std::span<const JsValue> rest(size_t from = 0) const {
    return from < count_ ? std::span<const JsValue>(data_ + from, count_ - from) : std::span<const JsValue>();
  }
  const JsValue* begin() const { return data_; }
  const JsValue* end() const { return data_ + count_; }

 private:
  static inline const JsValue undefined_{};
  const JsValue* data_ = nullptr;
  size_t count_ = 0;
};

using NativeBody = Completion (*)(Interp&, const JsValue& this_value, Args args);

template <NativeBody F>
void native_adapter(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  Completion r = F(interp, this_value, Args(args, argc));
  // The usual case, a value into a value, is a value's move; a result's
  // general assignment is a call.
  if (result && r) *result = std::move(*r);
  else result = std::move(r);
}

// The raw native for a function written in the form above.
template <NativeBody F>
inline constexpr NativeFn native = &native_adapter<F>;

// One method of a family's table.
struct MethodRow {
  std::string_view name;
  NativeFn fn;
  uint32_t length;
};

// create_native_function, its name the given text (shared, not copied).
FunctionId create_native_function(Interp& interp, NativeFn native, JsString name, uint32_t arity);

// The name of a method about to be defined under the key `name`: the key's
// interned text, shared, when the key can be interned now without changing
// the order in which keys get their ids (the function's own "length" and
// "name" come first, so they must be there already); else a copy.
JsString method_name(Interp& interp, std::string_view name);

// Defines each row on `target` as a method (writable, not enumerable,
// configurable), in order.
void install_methods(Interp& interp, ObjId target, std::span<const MethodRow> rows);

// One accessor of a family's table: a getter named "get <name>" and, when
// given, a setter named "set <name>" (not enumerable, configurable).
struct AccessorRow {
  std::string_view name;
  NativeFn getter;
  NativeFn setter = nullptr;
};
void install_accessors(Interp& interp, ObjId target, std::span<const AccessorRow> rows);

}  // namespace js
