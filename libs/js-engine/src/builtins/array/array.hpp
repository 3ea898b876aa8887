// The Array natives: the Array constructor and its statics, the
// Array.prototype methods and the Array iterators.
#pragma once

#include <optional>

#include "js/interp.hpp"

namespace js {

// One step of an iterator whose next method is %ArrayIteratorPrototype%'s
// own, over the values of a plain array whose next element is a present
// slot: the element, without the result object next() would make (nobody
// else could see it), charged the steps next() and the reads of its
// result's "done" and "value" would charge. None when the fast way does
// not apply (next() is then called as usual).
std::optional<Result<std::optional<JsValue>>> array_iterator_fast_step(Interp& interp, const JsValue& iterator,
                                                                        const JsValue& next);

// The natives of Array.prototype.values (which is also its
// [Symbol.iterator]) and of %ArrayIteratorPrototype%.next: the language's
// walk over an array reads its elements directly only while these are the
// functions in those places.
NativeFn array_values_native();
NativeFn array_iterator_next_native();

// Gives the realm's Array constructor its native and installs its statics,
// the Array.prototype methods and %ArrayIteratorPrototype%'s `next`.
void install_array_builtins(Interp& interp);

}  // namespace js
