// Generator bodies: the stepper that runs a body able to stop at `yield`,
// its records and frames, and the rewriting of statements whose `yield`
// stands inside an expression.
//
// A statement without `yield` runs whole in the evaluator; only statements
// that can suspend are taken apart into frames. Frames point into the
// shared syntax tree (a statement list and a position); a statement that
// must be rewritten is rewritten once per run and kept.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interp/eval_internal.hpp"
#include "interp/for_in_of.hpp"
#include "interp/iterator.hpp"

namespace js {

// The abrupt completion travelling down the frame stack.
struct Pending {
  enum class Kind : uint8_t { None, Throw, Break, Continue, Return };
  Kind kind = Kind::None;
  std::optional<EngineError> error;  // Throw
  std::optional<std::string> label;  // Break, Continue
  JsValue value;                     // Return
};

enum class ResumeKind : uint8_t { Next, Return, Throw };
struct Resume {
  ResumeKind kind = ResumeKind::Next;
  JsValue value;
};

struct GenFrame {
  enum class Kind : uint8_t { Block, While, For, ForIn, ForOf, Switch, Try, YieldStar, AsyncDispose };
  Kind kind = Kind::Block;
  uint32_t env = 0;
  LabelSet labels;
  // Block: the statements and the next one; the disposal scope `using`
  // declarations register in (owned: disposed when the frame ends).
  const std::vector<Stmt*>* stmts = nullptr;
  size_t pc = 0;
  std::optional<uint32_t> scope;
  bool owns_scope = false;
  // Block, ForIn, ForOf: the arena length before the frame's (or this
  // iteration's) records were made, and the function count then; the
  // records are released when the frame (or iteration) ends.
  size_t env_mark = SIZE_MAX;
  uint64_t env_made = 0;
  // Loops, switch and try: the statement itself.
  const Stmt* stmt = nullptr;
  // For: 1 once the body ran (the update comes next); Try: 0 try block,
  // 1 catch block, 2 finally block.
  uint8_t phase = 0;
  // For: the loop's record is copied per iteration (a `let` head).
  uint32_t outer_env = 0;
  bool per_iteration = false;
  uint64_t made = 0;
  // ForIn: the keys collected when the loop began.
  std::vector<std::string> keys;
  size_t index = 0;
  JsValue subject;
  bool recheck = false;
  // ForOf: the walk over the iterable (apart from the frame, which stays
  // small for the blocks that are most frames).
  std::unique_ptr<ValueWalk> walk;
  // Switch: the next clause to run and the clause record.
  size_t clause = 0;
  // Try: the completion that entered the finally block.
  std::unique_ptr<Pending> saved;
  // YieldStar: the inner iterator, its next method (read once), where the
  // final value goes, and the resumption that came in.
  JsValue iterator;
  JsValue next_method;
  enum class Target : uint8_t { Discard, Declare, Assign, Return } target = Target::Discard;
  const Stmt* target_stmt = nullptr;
  std::optional<Resume> received;
  // The storage of `walk` and `saved`, counted with the frame's.
  uint32_t side_bytes = 0;
  // Async bodies: yield* and for await stand at an await of theirs (1),
  // at a yield of the inner value (2) or closing the iterator (3, 4); the
  // kind of the request yield* handed on.
  uint8_t async_phase = 0;
  ResumeKind sent = ResumeKind::Next;
  // AsyncDispose: the entries still to dispose (index: how many are left)
  // and, in `phase`, 1 once an await is owed and 2 once one was made.
  std::vector<DisposableResource> entries;
};

// A request made of an async generator: what it asks for and the row of
// the promise it answers.
struct AsyncRequest {
  Resume request;
  uint32_t promise = 0;
};

struct GeneratorRecord {
  enum class State : uint8_t { NotStarted, Suspended, Running, Completed };
  std::vector<GenFrame> frames;
  Pending pending;
  uint32_t script = 0;
  uint32_t env = 0;
  State state = State::NotStarted;
  // The last suspension came from yield*: the value is the inner iterator's
  // own result object, handed to the caller as it is.
  bool pass_result = false;
  uint64_t charged_bytes = 0;
  // While suspended: the arena length at the suspension (the records below
  // are held), and where the records the body made in a row begin.
  std::optional<size_t> pin;
  size_t own_base = 0;
  // An async function's body: the row of the promise its call answered.
  std::optional<uint32_t> async_promise;
  // Its two continuations, made at the first `await` and kept for the rest.
  std::optional<std::pair<FunctionId, FunctionId>> async_steps;
  // An async generator's body: `return e` awaits `e`; the last suspension
  // was an `await` (else a yield), and a yield* hands the inner value on as
  // it is (not awaited again).
  bool async_generator = false;
  bool awaiting = false;
  bool raw_yield = false;
  // Its requests in arrival order and where it stands between them (a
  // list: it takes no storage until the first request, as most records
  // are of other bodies).
  enum class Queue : uint8_t { Start, Yielded, Executing, AwaitingReturn, Done };
  Queue queue = Queue::Start;
  std::list<AsyncRequest> requests;
  // Its continuations, made once each (see async_generator.cpp).
  std::vector<FunctionId> async_gen_steps;
};

// A rewritten statement: the replacement list, and how many hidden
// temporaries ("%t0", "%t1", ...) it uses.
struct Rewrite {
  std::vector<Stmt*> stmts;
  uint32_t temps = 0;
  std::optional<std::string> refusal;
  // Every statement the rewrite made; none of them is rewritten again.
  std::vector<const Stmt*> made;
  // It calls the destructuring helper; it binds the loop head name; the
  // blocks that run in the record around them (a pattern's try blocks,
  // whose declarations are the pattern's own names).
  bool helpers = false;
  bool head = false;
  std::vector<const std::vector<Stmt*>*> unscoped;
};

// The hidden helper destructuring steps call, `%dstr(op, ...)`.
// (It also makes an optional method call whose arguments hold a yield: the
// callee check before the arguments, then the call with its receiver.)
enum class DestructureOp : uint8_t { Open, Step, Rest, Abrupt, Close, Require, Key, RestObject, Callable, Call };
inline constexpr std::string_view kDestructureHelper = "%dstr";
inline constexpr std::string_view kLoopHeadName = "%head";

struct GeneratorState {
  std::vector<std::unique_ptr<GeneratorRecord>> records;
  NodeArena arena;
  std::unordered_map<const Stmt*, Rewrite> rewrites;
  std::unordered_set<const Stmt*> made_by_rewrite;
  std::unordered_map<const Stmt*, bool> stmt_yields;
  // One-statement lists for frames that run a single statement.
  std::unordered_map<const Stmt*, const std::vector<Stmt*>*> singles;
  // The pins of the suspended generators.
  std::multiset<size_t> pins;
  // A catch clause with a yield in its parameter pattern, as the
  // statement list `let <param> = %caught;` and the handler's statements.
  std::unordered_map<const void*, const std::vector<Stmt*>*> caught_handlers;
  // Statement lists that run in the record of the frame below.
  std::unordered_set<const std::vector<Stmt*>*> unscoped;
  // The destructuring helper and the iterators of the array patterns it is
  // walking (a free row is none).
  std::optional<FunctionId> destructure_helper;
  std::vector<std::optional<ValueWalk>> walks;
  std::vector<uint32_t> free_walks;
  // The async-from-sync iterators' prototype (made at the first wrapper)
  // and the sync iterators their closures close over.
  std::optional<ObjId> async_from_sync_proto;
  std::vector<std::pair<JsValue, std::optional<FunctionId>>> async_from_sync_iterators;
  std::vector<FunctionId> async_from_sync_unwrap;
};

GeneratorState& generator_state(Evaluator& ev);

// Whether a `yield` occurs in an expression or statement, not looking into
// nested functions and classes.
bool expr_contains_yield(const Expr* e);
bool stmt_contains_yield(const Stmt* s);
bool pattern_contains_yield(const Pattern* p);

// Rewrites a statement holding a `yield` outside the suspension shapes into
// a list in which every `yield` stands in one; the nodes live in `arena`.
Rewrite rewrite_statement(NodeArena& arena, const Stmt& s);

// Makes a generator function, async when `async`: not a constructor; its
// own "prototype" inherits from the (async) generator prototype.
Completion make_generator_function(Evaluator& ev, const std::vector<BindingElement>& params,
                                   const std::vector<Stmt*>& body, uint32_t env, bool is_strict, std::string_view name,
                                   bool async = false);
// Calling a generator function: binds the parameters and makes the
// (async) generator object; the body has not run.
Completion start_generator(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args,
                           bool async = false);
// One step of an iterator whose next method is the generators' own: the
// next value, or none when done, without the result object next() would
// make (nobody else could see it). None when the fast way does not apply.
std::optional<Result<std::optional<JsValue>>> generator_fast_step(Interp& interp, const JsValue& iterator,
                                                                  const JsValue& next);
// Makes an async function or async arrow (a method when `home` is set by
// the caller): not a constructor, no own "prototype".
Completion make_async_function(Evaluator& ev, const std::vector<BindingElement>& params,
                               const std::vector<Stmt*>& body, uint32_t env, bool arrow, bool is_strict,
                               std::string_view name);
// Calling an async function: binds the parameters (a throw rejects the
// promise), runs the body to its first `await` and answers the promise.
Completion start_async(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args);
// What one drive of an async generator's body gave: a suspension (an
// await when `awaiting`) or its end with the returned value.
struct AsyncStep {
  JsValue value;
  bool done = false;
  bool awaiting = false;
  bool raw = false;
};
// Starts or resumes the body of the async generator in `row` with a
// request (a return or throw is installed as the completion in force).
Result<AsyncStep> drive_async_generator(Evaluator& ev, uint32_t row, Resume request);
// Disposes the entries (last first) in a body of their own that awaits
// each async disposal, then settles the promise in row `promise`.
Result<void> start_async_dispose(Evaluator& ev, std::vector<DisposableResource> entries, uint32_t promise);
// Makes an async generator function: not a constructor; its own
// "prototype" inherits from the async generator prototype.
Completion make_async_generator_function(Evaluator& ev, const std::vector<BindingElement>& params,
                                         const std::vector<Stmt*>& body, uint32_t env, bool is_strict,
                                         std::string_view name);
// Calling one: binds the parameters and makes the async generator object.
Completion start_async_generator(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args);
// Installs next, return and throw on the async generator prototype and the
// async-from-sync iterator prototype.
void install_async_generator_builtins(Interp& interp);
// GetIterator (async) as a record: Symbol.asyncIterator, else the sync
// iterator behind an async-from-sync wrapper.
Result<IteratorRecord> get_async_iterator_record(Interp& interp, const JsValue& value);
// Whether a statement needs the stepper in an async body beyond its awaits
// and yields: a `for await`, an `await using`, or (async generators) a
// `return` with a value, which awaits it.
bool stmt_needs_async_stepper(const Stmt* s, bool returns);

// Installs next, return and throw on the generator prototype.
void install_generator_builtins(Interp& interp);

inline constexpr std::string_view kStatementPositionRefusal =
    "yield in this statement position is not yet supported (a later increment)";
inline constexpr std::string_view kCaseTestRefusal =
    "yield in a `switch` case test is not yet supported (a later increment)";
inline constexpr std::string_view kExpressionPositionRefusal = "yield in this expression position is not yet supported";
inline constexpr std::string_view kLogicalAssignRefusal =
    "yield in the right-hand side of a logical assignment is not yet supported (a later increment)";

}  // namespace js
