// What the Iterator family's files share: the helper objects' next and
// return for the concat and zip rows, and the small conversions.
#pragma once

#include <span>

#include "builtins/native.hpp"
#include "interp/iterator.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kHelperRunning = "Iterator Helper is already running";

inline IteratorPair to_pair(IteratorRecord r) { return IteratorPair{std::move(r.iterator), std::move(r.next_method)}; }

// Allocates an object with %IteratorHelperPrototype% carrying `data`.
JsValue make_helper_object(Interp& interp, ObjectData data);

// The concat and zip rows of %IteratorHelperPrototype%.next and return.
Completion concat_next(Interp& interp, uint32_t index);
Completion concat_return(Interp& interp, uint32_t index);
Completion zip_next(Interp& interp, uint32_t index);
Completion zip_return(Interp& interp, uint32_t index);

// Iterator.prototype's helpers and consuming methods, Iterator.concat, zip
// and zipKeyed.
void install_iterator_helpers(Interp& interp);
void install_iterator_consuming(Interp& interp);
void install_iterator_concat(Interp& interp);
void install_iterator_zip(Interp& interp);

}  // namespace js
