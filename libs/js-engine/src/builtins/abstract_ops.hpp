// The abstract operations that more than one family of built-ins uses, one
// function per operation, named for it. A family's own operations stay in
// its files (or its folder); an operation moves here once a second family
// needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/property.hpp"
#include "js/value.hpp"

namespace js {

inline constexpr uint64_t kMaxSafeInteger = 9'007'199'254'740'991ull;  // 2^53 - 1

// ToIntegerOrInfinity: NaN is 0, infinities stay, others truncate (-0 is 0).
Result<double> to_integer_or_infinity(Interp& interp, const JsValue& v);
// ToIndex: undefined is 0; otherwise an integer in 0 .. 2^53 - 1, else
// RangeError "Invalid index".
Result<uint64_t> to_index(Interp& interp, const JsValue& v);
// LengthOfArrayLike: ToLength of the object's "length".
Result<uint64_t> length_of_array_like(Interp& interp, const JsValue& o);
// DeletePropertyOrThrow (through a proxy's trap when the target is one).
Result<void> delete_property_or_throw(Interp& interp, const JsValue& target, const std::string& key);
// CreateDataPropertyOrThrow: TypeError "Cannot create property 'key'" when
// the object refuses the property.
Result<void> create_data_property_or_throw(Interp& interp, const JsValue& target, const std::string& key, JsValue v);
// SameValueZero: SameValue, except that +0 and -0 are equal.
bool same_value_zero(const JsValue& a, const JsValue& b);

// Call(F, V, argumentsList) of a callable F.
Completion call(Interp& interp, FunctionId f, const JsValue& this_value, std::initializer_list<JsValue> args);
// Construct(F, argumentsList) with F as the new target.
Completion construct(Interp& interp, FunctionId f, std::vector<JsValue> args);
// SpeciesConstructor(O, defaultConstructor) (also declared in js/interp.hpp).
Result<FunctionId> species_constructor(Interp& interp, const JsValue& object, FunctionId default_ctor);
// CreateListFromArrayLike: the values at 0 .. length-1 of an object
// (TypeError for anything else).
Result<std::vector<JsValue>> create_list_from_array_like(Interp& interp, const JsValue& obj);
// SymbolDescriptiveString: "Symbol(description)", "Symbol()" without one.
std::string symbol_descriptive_string(const Interp& interp, SymbolId symbol);
// The text a failed definition names a key by: the key itself, or its
// symbol's descriptive string.
std::string property_key_text(const Interp& interp, const PropertyKey& key);
// DefinePropertyOrThrow: TypeError kCannotRedefine with the key's text when
// the object refuses.
inline constexpr std::string_view kCannotRedefine = "Cannot redefine property: {}";
Result<void> define_property_or_throw(Interp& interp, ObjId id, const PropertyKey& key,
                                      const PropertyDescriptor& desc);
// GroupBy's walk: `items` must not be undefined or null, then `callback`
// must be callable (else TypeError `callback_message`); each value the
// iterator of `items` gives is passed with its index to the callback, and
// the callback's result (the group key, not yet coerced) goes with the value
// to `add`. A failure of the callback or of `add` closes the iterator.
Result<void> group_by(Interp& interp, const JsValue& items, const JsValue& callback, std::string_view callback_message,
                      const std::function<Result<void>(JsValue key, JsValue value)>& add);
// A new Array of the keys as values (strings and symbols, in order).
// More than kMaxArrayLength keys is the RangeError "Invalid array length".
Completion keys_to_array(Interp& interp, const std::vector<PropertyKey>& keys);

// IsRegExp: an object's Symbol.match decides when it is not undefined;
// otherwise whether it holds a compiled regular expression.
Result<bool> is_regexp(Interp& interp, const JsValue& v);

}  // namespace js
