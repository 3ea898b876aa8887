// The steps every Array native shares: receiver conversion, lengths and
// relative positions, index keys, deletion that throws, result creation
// through the species constructor, and the Array constructor's own
// algorithm. Private to the array*.cpp files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/array/array_messages.hpp"
#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/value.hpp"

namespace js::array_impl {

inline constexpr uint64_t kMaxSafeLength = 9'007'199'254'740'991ull;  // 2^53 - 1

// The decimal text of an index.
std::string index_key(uint64_t k);

// A relative position against a length: negative counts from the end.
uint64_t resolve_relative_index(double r, uint64_t len);
// The relative index of an optional end argument: absent or undefined is len.
Result<uint64_t> relative_end(Interp& interp, const JsValue& end, uint64_t len);

Result<void> set_length(Interp& interp, const JsValue& o, uint64_t len);

Completion array_species_create(Interp& interp, const JsValue& source, uint64_t length);

// The Array constructor's algorithm for a plain call: exactly one Number
// argument is a length of holes (RangeError "Invalid array length" unless an
// integer from 0 to 0x100000); any other argument list becomes the elements.
Completion construct_array(Interp& interp, std::span<const JsValue> args, std::optional<ObjId> prototype);

// A stable merge sort of `values` by SortCompare: the comparator's result,
// or without one the values' texts; a step per comparison.
Result<void> merge_sort(Interp& interp, const std::optional<FunctionId>& cmp, std::vector<JsValue>& values);

// Array.prototype.values (also [Symbol.iterator]), keys and entries.
Completion array_values(Interp& interp, const JsValue& this_value, Args args);
Completion array_keys(Interp& interp, const JsValue& this_value, Args args);
Completion array_entries(Interp& interp, const JsValue& this_value, Args args);

// The installers of the constructor and its statics, and of the iterators.
void install_array_constructor(Interp& interp);
void install_array_iterators(Interp& interp);

}  // namespace js::array_impl
