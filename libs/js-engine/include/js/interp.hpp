// The interpreter state: the heap, the function and symbol tables, the
// realm's intrinsics and the run's counters and ceilings.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "js/completion.hpp"
#include "js/heap.hpp"
#include "js/iterator_records.hpp"
#include "js/promise_records.hpp"
#include "js/value.hpp"

namespace js {

struct Interp;
namespace regexp {
struct CompiledRegExp;
}

// Every native: writes its result slot; owns `this`, borrows the arguments.
using NativeFn = void (*)(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc);

// Function records: what a FunctionId names. Each kind names the object that
// carries the function's own properties.
namespace fn {
struct Builtin {
  NativeFn native;
  ObjId object;
  uint8_t ctor_flag = 0;
  // A script function: the number of the evaluator that made it (0 for
  // none) and the function's index there.
  uint32_t evaluator = 0;
  uint32_t script = 0;
};
struct CallableProxy {
  ObjId proxy;   // the record holding the Proxy slots
  ObjId object;  // the function's own object (never used by the proxy operations)
};
struct ProxyRevoker {
  ObjId proxy;
  ObjId object;
};
// What Function.prototype.bind makes: calls go to the target with the
// bound this value and the bound arguments in front of the call's own
// (kept apart, so every function record stays small).
struct BoundCall {
  JsValue bound_this;
  std::vector<JsValue> bound_args;
};
struct Bound {
  FunctionId target;
  ObjId object;
  std::shared_ptr<const BoundCall> call;
};
// A built-in closure: its native also receives the index of the state it
// closes over (a promise's resolving pair, a combinator element, ...).
using ClosureFn = Completion (*)(Interp& interp, uint32_t slot, const JsValue& this_value,
                                 std::span<const JsValue> args);
struct Closure {
  ClosureFn call;
  uint32_t slot;
  ObjId object;
};
}  // namespace fn
using FunctionRecord = std::variant<fn::Builtin, fn::CallableProxy, fn::ProxyRevoker, fn::Bound, fn::Closure>;
ObjId function_record_object(const FunctionRecord& rec);

struct ResourceLimits {
  uint64_t max_steps = 100'000'000;
  uint64_t max_objects = 10'000'000;
  uint64_t max_buffer_bytes = 8'589'934'592ull;
  // Property-table entries and array element slots held at once (512 MiB).
  uint64_t max_storage_bytes = 536'870'912ull;
};

inline constexpr uint64_t kMaxCallDepth = 512;

// The realm's intrinsic objects and functions, each absent until installed.
enum class Intrinsic : uint8_t {
  ArrayPrototype, StringPrototype, NumberPrototype, BooleanPrototype, NumberCtor, BooleanCtor, StringCtor,
  RegExpPrototype, RegExpCtor, RegExpStringIteratorPrototype, WeakMapPrototype, WeakSetPrototype, DatePrototype,
  DateCtor,
  PlainDatePrototype, PlainDateCtor, DurationPrototype, DurationCtor, PlainTimePrototype, PlainTimeCtor,
  PlainDateTimePrototype, PlainDateTimeCtor, PlainYearMonthPrototype, PlainYearMonthCtor, PlainMonthDayPrototype,
  PlainMonthDayCtor, InstantPrototype, InstantCtor, ZonedDateTimePrototype, ZonedDateTimeCtor,
  BigIntCtor, SymbolCtor, BigIntPrototype, ArrayBufferPrototype, ArrayBufferCtor, ProxyCtor, TypedArrayPrototype,
  TypedArrayCtor, ArrayCtor, ObjectCtor, DataViewPrototype, DataViewCtor, ObjectPrototype, FunctionPrototype,
  ErrorPrototype, TypeErrorPrototype, RangeErrorPrototype, ReferenceErrorPrototype, SyntaxErrorPrototype,
  AggregateErrorPrototype, URIErrorPrototype, SuppressedErrorPrototype, EvalErrorPrototype,
  ErrorCtor, TypeErrorCtor, RangeErrorCtor, ReferenceErrorCtor, SyntaxErrorCtor, AggregateErrorCtor, URIErrorCtor,
  SuppressedErrorCtor, EvalErrorCtor,
  SymbolPrototype, MapPrototype, SetPrototype, IteratorPrototype, ArrayIteratorPrototype, MapIteratorPrototype,
  SetIteratorPrototype, StringIteratorPrototype, IteratorCtor, IteratorHelperPrototype,
  WrapForValidIteratorPrototype, DisposableStackPrototype, AsyncDisposableStackPrototype, GeneratorPrototype,
  AsyncGeneratorPrototype, GeneratorFunctionPrototype, AsyncFunctionPrototype, AsyncGeneratorFunctionPrototype,
  AsyncIteratorPrototype, PromisePrototype, PromiseCtor,
  MapCtor, SetCtor, WeakMapCtor, WeakSetCtor,
  Count_
};
static_assert(static_cast<int>(Intrinsic::Count_) == 87);

struct Intrinsics {
  std::array<std::optional<uint32_t>, static_cast<size_t>(Intrinsic::Count_)> slots{};
  std::optional<uint32_t>& operator[](Intrinsic i) { return slots[static_cast<size_t>(i)]; }
  const std::optional<uint32_t>& operator[](Intrinsic i) const { return slots[static_cast<size_t>(i)]; }
  static Intrinsic error_prototype(ErrorKind k) {
    return static_cast<Intrinsic>(static_cast<int>(Intrinsic::ErrorPrototype) + static_cast<int>(k));
  }
};

// The 15 well-known symbols are symbols 0 to 14, in this order.
enum class WellKnown : uint8_t {
  Iterator, AsyncIterator, ToStringTag, ToPrimitive, HasInstance, Match, MatchAll, Replace, Split, Search, Dispose,
  AsyncDispose, Species, IsConcatSpreadable, Unscopables,
};

struct RegExpStringIteratorState {
  JsString string;
  ObjId regexp = 0;
  uint8_t global = 0;
  uint8_t done = 0;
};

// One queued job; run_program drains the queue first in, first out once the
// script has completed normally.
struct CallbackJob {
  FunctionId function = 0;
  JsValue this_value;
  std::vector<JsValue> arguments;
};
// A promise reaction's handler ran or passed through: its result settles
// the derived promise through the capability (none for internal waits).
struct ReactionJob {
  PromiseReaction reaction;
  JsValue argument;
};
// Resolving a promise with a thenable: its "then" is called with a fresh
// resolving pair for the promise.
struct ResolveThenableJob {
  JsValue thenable;
  uint32_t promise = 0;
  FunctionId then_function = 0;
};
using Job = std::variant<CallbackJob, ReactionJob, ResolveThenableJob>;

// The job queue, first in first out, with the bytes its jobs are counted
// at against the storage ceiling (each a record and a few values): kept as
// jobs come and go, so the ceiling's test reads one number.
class JobQueue {
 public:
  static constexpr uint64_t kJobBytes = sizeof(Job) + 2 * kElementSlotBytes;
  bool empty() const { return jobs_.empty(); }
  void push(Job job) {
    jobs_.push_back(std::move(job));
    bytes_ += kJobBytes;
  }
  // Queues a job of kind T made in place from `args`.
  template <class T, class... A>
  void emplace(A&&... args) {
    jobs_.emplace_back(std::in_place_type<T>, std::forward<A>(args)...);
    bytes_ += kJobBytes;
  }
  // Removes the first job and gives it.
  Job take() {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    bytes_ -= kJobBytes;
    return job;
  }
  uint64_t bytes() const { return bytes_; }

 private:
  std::deque<Job> jobs_;
  uint64_t bytes_ = 0;
};

// A typed-array constructor with its element type and prototype.
struct TypedArrayKind {
  FunctionId ctor = 0;
  ElementType element_type = ElementType::Int8;
  ObjId proto = 0;
};

// The records of the run's Temporal objects (builtins/temporal/values.hpp),
// created with the first one.
struct TemporalTable;
struct TemporalTableDelete {
  void operator()(TemporalTable* table) const noexcept;
};
using TemporalTablePtr = std::unique_ptr<TemporalTable, TemporalTableDelete>;

struct Interp {
  // ObjId -> FunctionId for the objects through which functions are seen
  // (a function's own object; a callable proxy's Proxy record), built lazily.
  std::unordered_map<ObjId, FunctionId> function_object_index;
  size_t function_index_built = 0;
  std::vector<FunctionRecord> functions;
  ObjectHeap heap;
  std::vector<RegExpStringIteratorState> regexp_string_iterators;
  // The compiled form of every RegExp object, indexed by its slot; a
  // literal's objects share the one its parse made.
  std::vector<std::shared_ptr<const regexp::CompiledRegExp>> regexps;
  std::unordered_set<const regexp::CompiledRegExp*> regexps_counted;  // held once against the storage ceiling
  // The code points of the last subject a RegExp searched, kept so that a
  // loop of exec calls over one long text decodes it once.
  JsString regexp_subject;
  std::vector<uint32_t> regexp_subject_code_points;
  TemporalTablePtr temporal;
  std::vector<std::optional<std::string>> symbols;  // one description per SymbolId
  uint64_t symbol_bytes = 0;  // the description texts of the symbol table, counted with the strings
  std::unordered_map<std::string, SymbolId> symbol_registry;  // Symbol.for: key text -> its symbol
  std::unordered_set<SymbolId> registered_symbols;             // the symbols Symbol.for made
  Intrinsics intrinsics;
  uint64_t call_depth = 0;
  uint32_t evaluators_made = 0;  // evaluators started on this state, numbering them from 1
  double clock_ms = 0;
  uint64_t steps = 0;
  uint64_t max_steps = ResourceLimits{}.max_steps;
  uint64_t storage_stepped = 0;  // the most storage the run has held and been charged steps for
  uint64_t storage_steps = 0;    // of the steps, those charged for that storage
  uint64_t max_objects = ResourceLimits{}.max_objects;
  uint64_t object_baseline = 0;
  uint64_t buffer_bytes = 0;
  uint64_t max_buffer_bytes = ResourceLimits{}.max_buffer_bytes;
  uint64_t max_storage_bytes = ResourceLimits{}.max_storage_bytes;
  std::optional<ObjId> global_object;
  uint32_t next_private_name = 0;
  std::array<SymbolId, 15> well_known_symbols{};
  std::vector<std::string> console_lines;  // one text per console call, in order
  uint64_t console_bytes = 0;              // their total size, one more per line
  uint64_t console_work = 0;               // formatting work of all console calls, kept or dropped
  bool console_truncated = false;          // the console budget ran out: later lines are dropped
  JobQueue jobs;                           // the job queue
  PromiseTables promises;                  // every promise of the run and its closures
  IteratorTables iterator_tables;          // the states of Iterator.from wrappers and the helpers
  // A run that ends with a rejected promise nobody handled fails with its
  // reason (hosts that judge otherwise, like the conformance runner, clear it).
  bool report_unhandled_rejections = true;
  std::vector<TypedArrayKind> typed_array_kinds;  // in element-type order
  std::vector<ObjId> join_stack;           // arrays whose join is running, innermost last
  StringLedger strings;                    // bytes of the strings the run has built, while they live
  std::array<JsString, 128> ascii_texts;   // the one-character ASCII strings made so far, shared
  JsString last_error_message;             // the message text of the engine's last error object, shared by the next alike

  std::optional<ObjId> intrinsic_object(Intrinsic i) const { return intrinsics[i]; }
  SymbolId well_known(WellKnown w) const { return well_known_symbols[static_cast<size_t>(w)]; }
  void set_limits(const ResourceLimits& l) {
    max_steps = l.max_steps;
    max_objects = l.max_objects;
    max_buffer_bytes = l.max_buffer_bytes;
    max_storage_bytes = l.max_storage_bytes;
  }
};

// The native of a built-in function value (a script function's record
// has its marker native); null for anything else.
inline NativeFn builtin_native_of(const Interp& interp, const JsValue& v) {
  if (!v.is_function() || v.as_function() >= interp.functions.size()) return nullptr;
  const auto* b = std::get_if<fn::Builtin>(&interp.functions[v.as_function()]);
  return b ? b->native : nullptr;
}

inline constexpr std::string_view kStepLimitText =
    "step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
inline constexpr std::string_view kAllocationLimitText =
    "allocation limit exceeded \u2014 execution aborted (excessive object allocation)";
inline constexpr std::string_view kBufferLimitText =
    "ArrayBuffer allocation limit exceeded \u2014 execution aborted (excessive buffer memory)";
inline constexpr std::string_view kKeyLimitText =
    "interned-key limit exceeded \u2014 execution aborted (excessive distinct property keys)";
inline constexpr std::string_view kIndexDescriptorLimitText =
    "array index-descriptor limit exceeded \u2014 execution aborted (excessive per-index descriptors)";
inline constexpr std::string_view kHeapLimitText =
    "heap limit exceeded \u2014 execution aborted (excessive property storage)";
inline constexpr std::string_view kStringHeapLimitText =
    "heap limit exceeded \u2014 execution aborted (excessive string storage)";
inline constexpr std::string_view kCallStackText = "Maximum call stack size exceeded";

// A fresh state with the realm installed and the engine's default ceilings.
Interp new_interpreter();

// The test check_object_ceiling makes, steps of grown storage charged: the
// text of the ceiling a run meets (or of its stop), null for none. Out of
// line and with no result to build, so a test that finds nothing is a call
// of loads and compares.
const std::string_view* ceiling_met(Interp& interp);
// The abort of a run that meets a ceiling, with the ceiling's text: out
// of line, so the tests that pass need no frame for the error.
[[gnu::cold]] Result<void> ceiling_stop(std::string_view text);
// The object ceiling and the property-storage ceiling; and the steps of
// the storage the run has grown to since the last test: one step per
// kStorageBytesPerStep bytes past the most it held before, so that a loop
// whose time goes into making objects, frames, reactions or records reaches
// the step ceiling as soon as one that spends it evaluating.
[[gnu::always_inline]] inline Result<void> check_object_ceiling(Interp& interp) {
  if (const std::string_view* stop = ceiling_met(interp)) [[unlikely]] return ceiling_stop(*stop);
  return {};
}
inline constexpr uint64_t kStorageBytesPerStep = 32;
// The property storage and records a run holds now (its strings apart).
uint64_t held_storage(const Interp& interp);
// The storage ceiling's test for what the run holds now and `more` bytes
// of property storage besides: a native checks it before it builds what it
// will hold, so the abort comes before the memory is taken.
Result<void> check_storage_room(const Interp& interp, uint64_t more);
// The abort of a run past its step ceiling.
Result<void> step_ceiling_reached();
// The object and storage ceilings are added up at every 16th checkpoint
// (and at every bulk charge and at the end of a run), so an abort comes at
// most 15 checkpoints' work later than a test at every checkpoint would give.
inline constexpr uint64_t kCeilingCheckEvery = 16;
// One checkpoint: charges a step, then tests the object ceiling.
[[gnu::always_inline]] inline Result<void> charge_step(Interp& interp) {
  if (++interp.steps > interp.max_steps) [[unlikely]] return step_ceiling_reached();
  if ((interp.steps & (kCeilingCheckEvery - 1)) != 0) [[likely]] return {};
  return check_object_ceiling(interp);
}
// `n` checkpoints in a row, as n calls of charge_step make them: charged at
// once when none of them passes the step ceiling or is a 16th step.
[[gnu::always_inline]] inline Result<void> charge_step_run(Interp& interp, uint64_t n) {
  if (interp.steps + n <= interp.max_steps && (interp.steps & (kCeilingCheckEvery - 1)) + n < kCeilingCheckEvery)
      [[likely]] {
    interp.steps += n;
    return {};
  }
  for (uint64_t i = 0; i < n; ++i)
    if (Result<void> r = charge_step(interp); !r) [[unlikely]] return r;
  return {};
}
// Charges `n` steps at once (for work proportional to n done in one go).
Result<void> charge_steps(Interp& interp, uint64_t n);
// Charges the steps of one pass over `bytes` bytes of text (hashing,
// comparing, converting, scanning): free up to a kilobyte, then one step per
// kStringBytesPerStep bytes.
inline constexpr uint64_t kFreeTextBytes = 1024;
Result<void> charge_long_text_work(Interp& interp, uint64_t bytes);
inline Result<void> charge_text_work(Interp& interp, uint64_t bytes) {
  if (bytes <= kFreeTextBytes) [[likely]] return {};
  return charge_long_text_work(interp, bytes);
}
// Charges comparing two values for equality: two long strings of the same
// size are compared byte by byte.
Result<void> charge_equality(Interp& interp, const JsValue& a, const JsValue& b);
// A piece cut from a longer text as a string counted in the run's ledger;
// a one-character ASCII piece is made once and shared by every cut. A piece
// known to be `ascii` (cut from ASCII text) is copied without being read.
JsString piece_text(Interp& interp, std::string_view piece, bool ascii = false);
// Counts the bytes of a new buffer or of a buffer's growth against the
// run's buffer ceiling (saturating); aborts once the total passes it.
Result<void> charge_buffer_bytes(Interp& interp, uint64_t added);

// The call-depth guard: enter() fails with the catchable RangeError when the
// 513th nested operation would start; the destructor leaves.
class DepthGuard {
 public:
  explicit DepthGuard(Interp& interp) : interp_(interp) {}
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  [[gnu::always_inline]] Result<void> enter() {
    if (interp_.call_depth + 1 > kMaxCallDepth) [[unlikely]] return too_deep();
    ++interp_.call_depth;
    entered_ = true;
    return {};
  }
  ~DepthGuard() { if (entered_) --interp_.call_depth; }

 private:
  static Result<void> too_deep();
  Interp& interp_;
  bool entered_ = false;
};

// Appends a function record, made in its slot from `rec` (one of the
// record kinds), and returns its id.
template <class Record>
FunctionId add_function(Interp& interp, Record&& rec) {
  FunctionId id = static_cast<FunctionId>(interp.functions.size());
  interp.functions.emplace_back(std::forward<Record>(rec));
  return id;
}
// A bound function's record, its bound this value and arguments counted as
// storage for as long as it lives.
FunctionId add_bound_function(Interp& interp, FunctionId target, JsValue bound_this, std::vector<JsValue> bound_args,
                              ObjId object);
// The object that carries a function's own properties.
ObjId function_object_id(const Interp& interp, FunctionId id);
// A native function object with "length" and "name" (not writable, not
// enumerable, configurable) whose prototype is Function.prototype.
FunctionId create_native_function(Interp& interp, NativeFn native, std::string_view name, uint32_t arity);
// [[Call]]: counts the depth and runs the function.
Completion call_value(Interp& interp, FunctionId fn, JsValue this_value, std::span<const JsValue> args);
// [[Construct]]: every construction (`new`, super calls, natives) goes
// through it. Gives the new object (a Function value for a proxy whose
// construct trap returns one).
Completion construct_value(Interp& interp, FunctionId fn, std::vector<JsValue> args, FunctionId new_target);
// IsConstructor. A chain of bound functions or proxies counts toward the
// call depth while it is walked, so a very long chain is a RangeError.
Result<bool> is_constructor(Interp& interp, const JsValue& v);
// SpeciesConstructor of an object, with the default when none is named.
Result<FunctionId> species_constructor(Interp& interp, const JsValue& object, FunctionId default_ctor);
// GetPrototypeFromConstructor: the new target's "prototype" when it is an
// object, else the default.
Result<std::optional<ObjId>> get_prototype_from_constructor(Interp& interp, FunctionId new_target,
                                                           std::optional<ObjId> default_proto);
// A new symbol with an optional description.
SymbolId new_symbol(Interp& interp, std::optional<std::string> description);

}  // namespace js
