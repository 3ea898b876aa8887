// The JavaScript value type and the identifiers of heap objects, functions
// and symbols.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "js/string.hpp"

namespace js {

using ObjId = uint32_t;       // index into the object arena
using FunctionId = uint32_t;  // index into the function table
using SymbolId = uint32_t;    // index into the symbol table

// Arbitrary-precision integer: magnitude limbs, least significant first,
// no high zero limb (zero is empty); `negative` is never set for zero.
struct BigInt {
  std::vector<uint32_t> mag;
  bool negative = false;
  friend bool operator==(const BigInt&, const BigInt&) = default;
};

enum class ValueTag : uint8_t {
  Undefined, Null, Bool, Number, Str, Function, Object, Symbol, BigInt,
  Empty,  // the no-value marker: an absent optional value, an array hole
};

// A tagged JavaScript value in 16 bytes. Strings and BigInts are immutable
// and shared by reference count, so copying a value never copies text;
// Function, Object and Symbol are plain identifiers.
class JsValue {
 public:
  JsValue() noexcept : tag_(ValueTag::Undefined) { u_.num = 0; }
  static JsValue undefined() noexcept { return JsValue(); }
  static JsValue null() noexcept { JsValue v; v.tag_ = ValueTag::Null; return v; }
  static JsValue empty() noexcept { JsValue v; v.tag_ = ValueTag::Empty; return v; }
  static JsValue boolean(bool b) noexcept { JsValue v; v.tag_ = ValueTag::Bool; v.u_.b = b; return v; }
  static JsValue number(double d) noexcept { JsValue v; v.tag_ = ValueTag::Number; v.u_.num = d; return v; }
  static JsValue string(JsString s) noexcept;
  static JsValue string(std::string_view s) { return string(JsString(s)); }
  static JsValue function(FunctionId id) noexcept { return ident(ValueTag::Function, id); }
  static JsValue object(ObjId id) noexcept { return ident(ValueTag::Object, id); }
  static JsValue symbol(SymbolId id) noexcept { return ident(ValueTag::Symbol, id); }
  static JsValue bigint(BigInt b);

  [[gnu::always_inline]] JsValue(const JsValue& o) noexcept { copy_from(o); }
  [[gnu::always_inline]] JsValue(JsValue&& o) noexcept { move_from(o); }
  // An assignment drops the old value's reference and stores the new value
  // over it (the old bytes are not cleared first: every one is overwritten).
  [[gnu::always_inline]] JsValue& operator=(const JsValue& o) noexcept {
    if (this != &o) { release(); copy_from(o); }
    return *this;
  }
  [[gnu::always_inline]] JsValue& operator=(JsValue&& o) noexcept {
    if (this != &o) { release(); move_from(o); }
    return *this;
  }
  [[gnu::always_inline]] ~JsValue() { destroy(); }

  ValueTag tag() const noexcept { return tag_; }
  bool is_undefined() const noexcept { return tag_ == ValueTag::Undefined; }
  bool is_null() const noexcept { return tag_ == ValueTag::Null; }
  bool is_nullish() const noexcept { return tag_ == ValueTag::Undefined || tag_ == ValueTag::Null; }
  bool is_empty() const noexcept { return tag_ == ValueTag::Empty; }
  bool is_present() const noexcept { return tag_ != ValueTag::Empty; }
  bool is_bool() const noexcept { return tag_ == ValueTag::Bool; }
  bool is_number() const noexcept { return tag_ == ValueTag::Number; }
  bool is_string() const noexcept { return tag_ == ValueTag::Str; }
  bool is_function() const noexcept { return tag_ == ValueTag::Function; }
  bool is_object() const noexcept { return tag_ == ValueTag::Object; }
  bool is_symbol() const noexcept { return tag_ == ValueTag::Symbol; }
  bool is_bigint() const noexcept { return tag_ == ValueTag::BigInt; }
  // Object or Function: what ECMAScript calls an Object.
  bool is_object_like() const noexcept { return is_object() || is_function(); }

  bool as_bool() const noexcept { return u_.b; }
  double as_number() const noexcept { return u_.num; }
  const JsString& as_string() const noexcept { return u_.str; }
  FunctionId as_function() const noexcept { return u_.id; }
  ObjId as_object() const noexcept { return u_.id; }
  SymbolId as_symbol() const noexcept { return u_.id; }
  const BigInt& as_bigint() const noexcept { return u_.big->value; }

  // Diagnostic text: the variant name and its payload, e.g. "Object(ObjId(3))".
  std::string debug_text() const;

 private:
  struct BigIntBox {
    uint32_t refs;
    BigInt value;
  };
  static JsValue ident(ValueTag t, uint32_t id) noexcept { JsValue v; v.tag_ = t; v.u_.id = id; return v; }
  // Strings and BigInts hold a count of references; every other value is
  // its tag and eight plain bytes, copied and dropped inline (forced: values
  // move at every step, and a call for a number costs more than the move).
  // A move takes over the reference with the eight bytes, so it is the same
  // for every tag. The test for a counted tag is one comparison (Str and
  // BigInt are 4 and 8, the only tags that less 4 have no bit but 4's): a
  // result's destructor is then small enough that GCC inlines it whole
  // instead of splitting off a part, which would keep it a call everywhere.
  static bool counted(ValueTag t) noexcept { return ((static_cast<unsigned>(t) - 4u) & ~4u) == 0; }
  [[gnu::always_inline]] void copy_from(const JsValue& o) noexcept {
    if (counted(o.tag_)) return copy_counted(o);
    tag_ = o.tag_;
    std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&o.u_), sizeof(double));
  }
  [[gnu::always_inline]] void move_from(JsValue& o) noexcept {
    tag_ = o.tag_;
    std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&o.u_), sizeof(double));
    o.tag_ = ValueTag::Undefined;
    o.u_.num = 0;
  }
  [[gnu::always_inline]] void release() noexcept {
    if (counted(tag_)) release_counted();
  }
  [[gnu::always_inline]] void destroy() noexcept {
    release();
    tag_ = ValueTag::Undefined;
    u_.num = 0;
  }
  void copy_counted(const JsValue& o) noexcept;
  void release_counted() noexcept;

  ValueTag tag_;
  union U {
    U() noexcept : num(0) {}
    ~U() {}
    bool b;
    double num;
    uint32_t id;
    JsString str;
    BigIntBox* big;
  } u_;
};

static_assert(sizeof(JsValue) == 16, "JsValue must stay 16 bytes");
static_assert(static_cast<int>(ValueTag::Str) == 4 && static_cast<int>(ValueTag::BigInt) == 8,
              "JsValue::counted tests for the tags 4 and 8");

}  // namespace js
