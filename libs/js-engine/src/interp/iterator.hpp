// The iterator protocol: getting an iterator from a value, stepping it,
// closing it, iterator result objects and draining an iterable into a list,
// plus the small vector adapters the iterating code shares.
//
// Every language construct that iterates (for-of, spread, destructuring) and
// every native that consumes an iterable goes through these operations
// instead of reading "next", "done" and "value" itself. Property reads go
// through get_v / get_v_symbol and calls through call_value, so getters run,
// proxy traps fire and the ceilings hold there; nothing here charges a step
// of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/ast.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/value.hpp"

namespace js {

// An iterator and the "next" value read when the record was made (not
// checked then). Callers that need a done flag keep it themselves.
struct IteratorRecord {
  JsValue iterator;
  JsValue next_method;
};

// GetIterator (sync): calls value[Symbol.iterator](); the result must be an
// object (an Object or a Function value). "next" is not read.
Completion get_iterator(Interp& interp, const JsValue& value);
// GetIterator (async): Symbol.asyncIterator, falling back to the plain sync
// iterator (no wrapper object).
Completion get_async_iterator(Interp& interp, const JsValue& value);
// GetIterator returning a record; a function-valued iterator is accepted.
Result<IteratorRecord> get_iterator_record(Interp& interp, const JsValue& value);
// GetIteratorFlattenable: an object without Symbol.iterator is its own iterator.
Result<IteratorRecord> get_iterator_flattenable(Interp& interp, const JsValue& value, bool strings_allowed);
// GetIteratorDirect: reads "next" once.
Result<IteratorRecord> get_iterator_direct(Interp& interp, JsValue value);

// IteratorStep over a bare iterator: reads "next" afresh on every call;
// none when the result reports done ("value" is then not read). The
// language's own loops read "next" once (ValueWalk, or get_iterator_direct
// with iterator_record_step): prefer those where a script could replace it.
Result<std::optional<JsValue>> iterator_step(Interp& interp, const JsValue& iterator);
// The same with a record's next method.
Result<std::optional<JsValue>> iterator_record_step(Interp& interp, const JsValue& iterator,
                                                    const JsValue& next_method);

// IteratorClose. `completion` is what the caller is leaving with: success
// or an error. A fatal abort or a run-time syntax error is returned as it
// is without touching the iterator; a thrown error wins over whatever
// "return" does unless "return" itself aborts, in which case the abort is
// returned (an abort is never swallowed).
Result<void> iterator_close(Interp& interp, const JsValue& iterator, Result<void> completion);
// Closes after normal completion: undefined, or the close's error.
Completion close_iterator_normal(Interp& interp, const JsValue& iterator);
// Closes after `error`; always an error (usually `error` itself).
EngineError close_iterator_after_error(Interp& interp, const JsValue& iterator, EngineError error);
// IteratorCloseAll: closes from the last to the first, threading the error.
EngineError close_iterators_after_error(Interp& interp, std::span<const JsValue> iterators, EngineError error);
EngineError close_iterator_records_after_error(Interp& interp, std::span<const IteratorRecord> records,
                                               EngineError error);
// The iterator of each record, in order.
std::vector<JsValue> collect_iterator_values(std::span<const IteratorRecord> records);

// CreateIterResultObject: { value, done } with Object.prototype.
Completion create_iter_result(Interp& interp, JsValue value, bool done);
// A value with done false, or undefined with done true for none.
Completion iter_result_from_option(Interp& interp, std::optional<JsValue> value);

// IterableToList: appends every value the iterable produces to `out`. On a
// failure the iterator is not closed (the failure came from the iterator).
// A list longer than the longest array is the RangeError "Invalid array
// length".
Result<void> iterable_to_list(Interp& interp, JsValue value, std::vector<JsValue>& out);

// A walk over an iterable for the language's own iteration (for-of,
// destructuring, spread). Arrays and strings whose iteration script cannot
// observe (the built-in Symbol.iterator and iterator "next" in place, no
// proxy on the way) are walked directly, without an iterator object, with
// exactly the results the built-in iterators would give; anything else runs
// the protocol above, with "next" read once when the walk opens.
class ValueWalk {
 public:
  static Result<ValueWalk> open(Interp& interp, const JsValue& iterable);
  // The next value, or none once done (after which step is not called again
  // by well-behaved callers; a further call steps the iterator again).
  Result<std::optional<JsValue>> step(Interp& interp);
  // True when an iterator object is being driven (and may need closing).
  bool has_iterator() const { return mode_ == Mode::Iterator; }
  const JsValue& iterator() const { return source_; }
  bool done() const { return done_; }
  // A direct walk over an array or a string: charges a step for each value
  // still ahead (elements, or bytes of text), before they are copied out.
  Result<void> charge_rest(Interp& interp) const;
  // Closes the iterator unless it is done or there is none; see iterator_close.
  Result<void> close(Interp& interp, Result<void> completion);

 private:
  enum class Mode : uint8_t { Array, String, Iterator };
  Mode mode_ = Mode::Iterator;
  JsValue source_;
  JsValue next_;  // Iterator: the "next" read when the walk began
  uint64_t index_ = 0;
  bool done_ = false;
};

// True when iterating `value` with Symbol.iterator is unobservable and the
// direct walk applies (an Array or a string with the built-in iterators).
bool has_builtin_iteration(Interp& interp, const JsValue& value);

// ---- collection adapters (no heap access, no script code)

// The decimal texts of start, start+1, ..., end-1; empty when end <= start.
std::vector<std::string> index_keys_in_range(uint64_t start, uint64_t end);
// Each text as a string value, in order.
std::vector<JsValue> key_strings_to_values(std::vector<std::string> keys);
// collect_code_points (the code points of UTF-8 text) lives with the lexer,
// in js/lexer.hpp.
// Moves every statement of `source` to the end of `dest`, in order.
void append_statements(std::vector<Stmt*>& dest, std::vector<Stmt*> source);

}  // namespace js
