// The texts of the Array family's errors: the Array constructor and its
// statics, Array.prototype and the Array iterators. A "{}" is filled with
// the method's name (fill_message).
#pragma once

#include <string_view>

namespace js::array_text {
// Raised before the first element is visited, so an empty array with no callback still throws.
inline constexpr std::string_view kNeedsCallback = "{} requires a callback function";
// Only undefined selects the default order; null is refused like other non-functions, before the
// receiver is converted.
inline constexpr std::string_view kBadComparator = "{} comparator must be undefined or a function";
// Also raised when every index is a hole; an undefined passed explicitly counts as an initial
// value.
inline constexpr std::string_view kReduceOfEmpty = "Reduce of empty array with no initial value";
inline constexpr std::string_view kInvalidLength = "Invalid array length";
// For with(), after a negative index is counted from the end: -4 on length 3 gives -1, a
// RangeError.
inline constexpr std::string_view kInvalidIndex = "Invalid index";
inline constexpr std::string_view kPushTooMany = "Pushing this many elements onto the array would exceed the maximum length";
// Tested before elements move, and only when there are arguments to insert.
inline constexpr std::string_view kUnshiftTooMany =
    "Unshifting this many elements onto the array would exceed the maximum length";
// In splice the deleted count is subtracted first; concat tests as it goes, after earlier elements
// are already copied.
inline constexpr std::string_view kPastSafeLength = "Array length exceeds the maximum safe integer";
// A TypeError past kMaxSafeLength; a smaller length still above kMaxArrayLength gets
// kInvalidLength as a RangeError.
inline constexpr std::string_view kSpliceTooLong = "The spliced array would exceed the maximum array length";
inline constexpr std::string_view kFlatTooLong = "Flattening produced more elements than the maximum array length";
inline constexpr std::string_view kSpeciesNotConstructor = "Array species is not a constructor";
inline constexpr std::string_view kFromMapNotFunction = "Array.from mapfn is not a function";
inline constexpr std::string_view kFromIteratorNotFunction = "the @@iterator property of the argument is not a function";
inline constexpr std::string_view kIteratorResultNotObject = "result of Symbol.iterator is not an object";
inline constexpr std::string_view kIteratorIncompatible = "Iterator.prototype.next called on incompatible receiver";
inline constexpr std::string_view kTypedIteratorOutOfBounds = "TypedArray iterator's buffer is out of bounds";
}  // namespace js::array_text
