// Promise records, reactions and jobs; resolving functions, capabilities and
// the Promise constructor.
#include "builtins/promise/promise.hpp"

#include "builtins/native.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Runs promises on tables held in interp.promises: a promise object stores just the row of its
// record, and a resolving function just the index of its data. Settling a record moves its waiting
// reactions to the job queue, run_job later calls their handlers, and the outcome settles the
// derived promise through its capability. Rows are appended and addressed by index, because a
// reference into a table can dangle once script runs and the table grows. Thrown errors mostly
// become rejections, while aborts and syntax errors travel back to the caller.
constexpr uint64_t kAllocationHeaderBytes = 16;

// The tables count what they allocate: a growth adds its whole new room.
template <class T>
uint32_t append_row(Interp& interp, std::vector<T>& table, T row) {
  // Comparing capacities means that a push into spare room costs nothing: if a push grows the
  // table from 4 to 8 rows, 4 * sizeof(T) is added, and the next three pushes add 0. The returned
  // index outlives such a growth, a reference to a row does not.
  const size_t before = table.capacity();
  table.push_back(std::move(row));
  interp.promises.bytes += (table.capacity() - before) * sizeof(T);
  return static_cast<uint32_t>(table.size() - 1);
}

uint32_t new_promise_record(Interp& interp) {
  return append_row(interp, interp.promises.records, PromiseRecord{});
}

// A flag takes one byte, so the capacity difference is already a byte count. It starts at 0 and
// turns 1 when the promise it guards is first resolved or rejected.
uint32_t new_flag(Interp& interp, std::vector<uint8_t>& flags) {
  const size_t before = flags.capacity();
  flags.push_back(0);
  interp.promises.bytes += flags.capacity() - before;
  return static_cast<uint32_t>(flags.size() - 1);
}

void enqueue(Interp& interp, Job job) { interp.jobs.push(std::move(job)); }

// Handlers do not run here. The jobs are queued in the order the reactions were registered, which
// is the order script sees.
void trigger_reactions(Interp& interp, std::vector<PromiseReaction> reactions, const JsValue& argument) {
  for (PromiseReaction& r : reactions) enqueue(interp, ReactionJob{std::move(r), argument});
}

void settle(Interp& interp, uint32_t row, JsValue value, PromiseState state) {
  PromiseRecord& rec = interp.promises.records[row];
  // The first settlement is final; a later call leaves state, result and reactions as they are.
  if (rec.state != PromiseState::Pending) return;
  // The list matching the new state is moved out before both are cleared, so the reactions for the
  // other outcome are dropped unrun.
  std::vector<PromiseReaction> reactions =
      std::move(state == PromiseState::Fulfilled ? rec.fulfill_reactions : rec.reject_reactions);
  rec.fulfill_reactions = {};
  rec.reject_reactions = {};
  rec.result = value;
  rec.state = state;
  // A row on this list is a candidate only: a handler may still be attached before
  // check_unhandled_rejections looks at `handled` again.
  if (state == PromiseState::Rejected && !rec.handled) interp.promises.rejected_unhandled.push_back(row);
  trigger_reactions(interp, std::move(reactions), value);
}

// The resolve and the reject function of a pair.
Completion call_resolving_function(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  // Taken as a copy, because resolving may run a "then" getter, and script there can create
  // promises and grow this table.
  ResolvingFunctionData d = interp.promises.resolving[slot];
  // Both functions of a pair share the flag, so the first call to either wins. After
  // resolve(thenable) the promise is still pending, yet a following reject() does nothing.
  if (interp.promises.resolved_flags[d.flag]) return JsValue::undefined();
  // Set before the work below, since a "then" getter could call the same function again.
  interp.promises.resolved_flags[d.flag] = 1;
  JsValue arg = args.empty() ? JsValue::undefined() : args[0];
  if (d.is_reject) {
    reject_promise(interp, d.promise, std::move(arg));
  } else {
    JS_CHECK(resolve_promise(interp, d.promise, std::move(arg)));
  }
  return JsValue::undefined();
}

// Creates two rows over one shared flag. The absent direct flag tells settle_capability to go
// through the functions. `promise` is just carried along in the result, so a caller that needs
// only the functions may pass undefined.
PromiseCapability resolving_pair(Interp& interp, uint32_t row, JsValue promise) {
  uint32_t flag = new_flag(interp, interp.promises.resolved_flags);
  uint32_t r = append_row(interp, interp.promises.resolving, ResolvingFunctionData{row, flag, false});
  uint32_t j = append_row(interp, interp.promises.resolving, ResolvingFunctionData{row, flag, true});
  FunctionId resolve = make_closure(interp, call_resolving_function, r, 1);
  FunctionId reject = make_closure(interp, call_resolving_function, j, 1);
  return PromiseCapability{std::move(promise), resolve, reject, std::nullopt};
}

// GetCapabilitiesExecutor functions.
Completion call_capability_executor(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  CapabilitySlot& s = interp.promises.capability_slots[slot];
  // The test is for a stored value, not for an earlier call: executor() followed by executor(f, g)
  // is accepted, and a third call then throws.
  if (!s.resolve.is_undefined()) return type_error("Promise resolve function already set");
  if (!s.reject.is_undefined()) return type_error("Promise reject function already set");
  s.resolve = args.size() > 0 ? args[0] : JsValue::undefined();
  s.reject = args.size() > 1 ? args[1] : JsValue::undefined();
  return JsValue::undefined();
}

// An intrinsic that is not set compares as false, so this can be asked at any time.
bool is_intrinsic_promise(const Interp& interp, const JsValue& c) {
  const auto& p = interp.intrinsics[Intrinsic::PromiseCtor];
  return c.is_function() && p && *p == c.as_function();
}

// Covers a plain call; `new Promise` takes its path through construct_promise.
Completion promise_called(Interp&, const JsValue&, Args) { return type_error("Constructor Promise requires 'new'"); }

// Settles a capability with a handler's completion: a throw rejects, an
// abort or a syntax error comes back as it is.
Result<void> settle_capability(Interp& interp, const PromiseCapability& cap, Completion outcome) {
  // A direct capability has no functions to call, so the steps of call_resolving_function are
  // carried out here: test the flag, set it, then resolve or reject the row.
  if (cap.direct_flag) {
    // Checked before the flag is touched, so an abort leaves the promise pending.
    if (!outcome && !outcome.error().is_thrown()) return std::unexpected(std::move(outcome.error()));
    uint8_t& flag = interp.promises.resolved_flags[*cap.direct_flag];
    if (flag) return {};
    flag = 1;
    uint32_t row = *promise_row(interp, cap.promise);
    if (outcome) return resolve_promise(interp, row, std::move(*outcome));
    reject_promise(interp, row, thrown_value(interp, std::move(outcome.error())));
    return {};
  }
  if (outcome) {
    JsValue arg = std::move(*outcome);
    JS_CHECK(call_value(interp, cap.resolve, JsValue::undefined(), std::span<const JsValue>(&arg, 1)));
    return {};
  }
  // Only a thrown value can serve as a rejection reason; other errors must stop the run.
  if (!outcome.error().is_thrown()) return std::unexpected(std::move(outcome.error()));
  JsValue reason = thrown_value(interp, std::move(outcome.error()));
  JS_CHECK(call_value(interp, cap.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
  return {};
}

}  // namespace

FunctionId make_closure(Interp& interp, fn::ClosureFn call, uint32_t slot, std::optional<uint32_t> length) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  // `slot` comes back as an argument whenever the closure is called, so one native function can
  // serve many function objects, each with its own table row.
  FunctionId id = add_function(interp, fn::Closure{call, slot, obj});
  if (length) {
    define_str_property(interp.heap, obj, "length", Property::data(JsValue::number(*length), false, false, true));
    define_str_property(interp.heap, obj, "name", Property::data(JsValue::string(""), false, false, true));
  }
  return id;
}

// Decided by the object's internal data and not by its prototype: Object.create(Promise.prototype)
// has no row.
std::optional<uint32_t> promise_row(const Interp& interp, const JsValue& v) {
  if (!v.is_object()) return std::nullopt;
  if (const auto* p = interp.heap.at(v.as_object()).data_as<slot::Promise>()) return p->row;
  return std::nullopt;
}

PromiseCapability create_resolving_functions(Interp& interp) {
  uint32_t row = new_promise_record(interp);
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::PromisePrototype]);
  // This link makes the plain object a promise; until it is set, promise_row finds nothing.
  set_object_data(interp.heap, obj, slot::Promise{row});
  return resolving_pair(interp, row, JsValue::object(obj));
}

PromiseCapability create_direct_capability(Interp& interp) {
  uint32_t row = new_promise_record(interp);
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::PromisePrototype]);
  set_object_data(interp.heap, obj, slot::Promise{row});
  uint32_t flag = new_flag(interp, interp.promises.resolved_flags);
  // The two zero function ids are placeholders and must not be called; the flag in the last field
  // is what makes settle_capability avoid them.
  return PromiseCapability{JsValue::object(obj), 0, 0, flag};
}

void fulfill_promise(Interp& interp, uint32_t row, JsValue value) {
  settle(interp, row, std::move(value), PromiseState::Fulfilled);
}

void reject_promise(Interp& interp, uint32_t row, JsValue reason) {
  settle(interp, row, std::move(reason), PromiseState::Rejected);
}

Result<void> resolve_promise(Interp& interp, uint32_t row, JsValue resolution) {
  // A primitive fulfils at once and its "then" is not looked up, even if script has put one on,
  // say, Number.prototype.
  if (!resolution.is_object_like()) {
    fulfill_promise(interp, row, std::move(resolution));
    return {};
  }
  // An ordinary object has no row, and an empty optional never equals a number, so this holds only
  // for the promise itself.
  if (promise_row(interp, resolution) == row) {
    ObjId e = make_error(interp, ErrorKind::TypeError, "Chaining cycle: a promise cannot be resolved with itself");
    reject_promise(interp, row, JsValue::object(e));
    return {};
  }
  // "then" is read exactly once, since it may be a getter with side effects. The function found is
  // stored in the job and not read again.
  Completion then = get_v(interp, resolution, "then");
  if (!then) {
    if (!then.error().is_thrown()) return std::unexpected(std::move(then.error()));
    reject_promise(interp, row, thrown_value(interp, std::move(then.error())));
    return {};
  }
  if (then->is_function()) {
    // The call to `then` waits for its own job, so script in it never runs inside resolve(). Until
    // then the promise stays pending.
    enqueue(interp, ResolveThenableJob{std::move(resolution), row, then->as_function()});
    return {};
  }
  fulfill_promise(interp, row, std::move(resolution));
  return {};
}

void perform_promise_then(Interp& interp, uint32_t row, std::optional<FunctionId> on_fulfilled,
                          std::optional<FunctionId> on_rejected, std::optional<PromiseCapability> capability) {
  PromiseRecord& rec = interp.promises.records[row];
  PromiseReaction fulfil{capability, on_fulfilled, false};
  // The capability is copied into the first reaction and moved into the second; swapping these
  // lines without swapping copy and move would leave one reaction with a moved-from capability.
  PromiseReaction reject{std::move(capability), on_rejected, true};
  switch (rec.state) {
    case PromiseState::Pending:
      // Each list's block, with the allocator's header.
      interp.promises.bytes += 2 * (sizeof(PromiseReaction) + kAllocationHeaderBytes);
      // Both reactions are stored, as the outcome is unknown; settle runs one and discards the
      // other.
      rec.fulfill_reactions.push_back(std::move(fulfil));
      rec.reject_reactions.push_back(std::move(reject));
      break;
    // A settled promise queues its job right away, so the handler still runs later and not within
    // then().
    case PromiseState::Fulfilled: enqueue(interp, ReactionJob{std::move(fulfil), rec.result}); break;
    case PromiseState::Rejected: enqueue(interp, ReactionJob{std::move(reject), rec.result}); break;
  }
  // Set even without a rejection handler: the reason then passes to the derived promise, which is
  // tracked for itself. A row already listed as unhandled stays listed but is skipped by the final
  // check.
  rec.handled = true;
}

Result<PromiseCapability> new_promise_capability(Interp& interp, const JsValue& c) {
  if (!JS_TRY(is_constructor(interp, c))) return type_error("Promise combinator requires a constructor receiver");
  // The built-in constructor's capability is made directly: constructing
  // it with an executor would observe nothing more.
  if (is_intrinsic_promise(interp, c)) return create_resolving_functions(interp);
  uint32_t slot = append_row(interp, interp.promises.capability_slots, CapabilitySlot{});
  FunctionId executor = make_closure(interp, call_capability_executor, slot, 2);
  // The constructor runs script that is expected to call the executor, which fills the slot. The
  // slot is looked up again afterwards because the table may have grown meanwhile.
  JsValue promise = JS_TRY(construct_value(interp, c.as_function(), {JsValue::function(executor)}, c.as_function()));
  const CapabilitySlot& s = interp.promises.capability_slots[slot];
  // Also catches a constructor that never called its executor, as the slot still holds undefined.
  if (!s.resolve.is_function()) return type_error("Promise resolve function is not callable");
  if (!s.reject.is_function()) return type_error("Promise reject function is not callable");
  return PromiseCapability{std::move(promise), s.resolve.as_function(), s.reject.as_function(), std::nullopt};
}

Completion promise_resolve(Interp& interp, const JsValue& c, JsValue x) {
  if (promise_row(interp, x)) {
    JsValue ctor = JS_TRY(get_v(interp, x, "constructor"));
    // Keeps identity: Promise.resolve(p) returns p itself when p.constructor is the receiver,
    // while a different constructor gets a new promise that follows p.
    if (same_value(ctor, c)) return x;
  }
  PromiseCapability cap = JS_TRY(new_promise_capability(interp, c));
  JS_CHECK(call_value(interp, cap.resolve, JsValue::undefined(), std::span<const JsValue>(&x, 1)));
  return cap.promise;
}

Result<uint32_t> promise_resolve_builtin(Interp& interp, JsValue x) {
  if (auto row = promise_row(interp, x)) {
    // A promise is taken as it is only when its "constructor" is %Promise%.
    JsValue ctor = JS_TRY(get_v(interp, x, "constructor"));
    if (same_value(ctor, JsValue::function(*interp.intrinsics[Intrinsic::PromiseCtor]))) return *row;
  }
  // The new promise's resolving functions would never reach script: it is
  // resolved directly, as its resolve function would.
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t row = *promise_row(interp, cap.promise);
  JS_CHECK(resolve_promise(interp, row, std::move(x)));
  return row;
}

Completion invoke_method(Interp& interp, const JsValue& v, std::string_view name, std::span<const JsValue> args) {
  JsValue method = JS_TRY(get_v(interp, v, name));
  if (!method.is_function()) return type_error(std::string(name) + " is not a function");
  return call_value(interp, method.as_function(), v, args);
}

Result<void> run_job(Interp& interp, Job& job) {
  if (auto* c = std::get_if<CallbackJob>(&job)) {
    JS_CHECK(call_value(interp, c->function, std::move(c->this_value), c->arguments));
    return {};
  }
  if (auto* r = std::get_if<ReactionJob>(&job)) {
    Completion outcome = r->argument;
    // Without a handler the argument passes through: a fulfilment value stays a value, and a
    // rejection reason is thrown on. So p.then(f) on a rejected p rejects the derived promise with
    // the same reason.
    if (r->reaction.handler) {
      outcome = call_value(interp, *r->reaction.handler, JsValue::undefined(),
                           std::span<const JsValue>(&r->argument, 1));
    } else if (r->reaction.on_reject) {
      outcome = throw_value(r->argument);
    }
    // With no derived promise to reject, a throw becomes the failure of the job itself.
    if (!r->reaction.capability) {
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      return {};
    }
    return settle_capability(interp, *r->reaction.capability, std::move(outcome));
  }
  auto& t = std::get<ResolveThenableJob>(job);
  // A fresh pair with its own flag is needed, because the flag of the function that queued this
  // job is already 1 and would swallow the thenable's answer.
  PromiseCapability pair = resolving_pair(interp, t.promise, JsValue::undefined());
  JsValue args[] = {JsValue::function(pair.resolve), JsValue::function(pair.reject)};
  Completion outcome = call_value(interp, t.then_function, t.thenable, args);
  if (outcome) return {};
  if (!outcome.error().is_thrown()) return std::unexpected(std::move(outcome.error()));
  JsValue reason = thrown_value(interp, std::move(outcome.error()));
  // Going through the pair's reject function means that a throw after the thenable has already
  // called one of the two is ignored.
  JS_CHECK(call_value(interp, pair.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1)));
  return {};
}

Result<void> check_unhandled_rejections(Interp& interp) {
  if (!interp.report_unhandled_rejections) return {};
  for (uint32_t row : interp.promises.rejected_unhandled) {
    const PromiseRecord& rec = interp.promises.records[row];
    // The flag is read now and not at rejection time, so a handler attached by a later job counts.
    // Rows are visited in the order they were rejected.
    if (!rec.handled) return throw_value(rec.result);
  }
  return {};
}

std::optional<Completion> construct_promise(Interp& interp, FunctionId f, std::vector<JsValue>& args,
                                            FunctionId new_target) {
  if (!is_intrinsic_promise(interp, JsValue::function(f))) return std::nullopt;
  // The executor is checked before the new target's "prototype" is read.
  if (args.empty() || !args[0].is_function()) return type_error("Promise executor is not a function");
  FunctionId executor = args[0].as_function();
  auto proto = get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::PromisePrototype]);
  if (!proto) return std::unexpected(std::move(proto.error()));
  // The record is created after the prototype lookup, which can run script and fail, so a failure
  // there leaves no unused row.
  uint32_t row = new_promise_record(interp);
  ObjId obj = alloc_object(interp.heap, *proto);
  set_object_data(interp.heap, obj, slot::Promise{row});
  PromiseCapability pair = resolving_pair(interp, row, JsValue::object(obj));
  JsValue fns[] = {JsValue::function(pair.resolve), JsValue::function(pair.reject)};
  Completion ran = call_value(interp, executor, JsValue::undefined(), fns);
  if (!ran) {
    if (!ran.error().is_thrown()) return std::unexpected(std::move(ran.error()));
    JsValue reason = thrown_value(interp, std::move(ran.error()));
    // The shared flag decides here: for an executor that calls resolve(1) and then throws 2, the
    // promise stays fulfilled with 1 and the throw is dropped.
    Completion r = call_value(interp, pair.reject, JsValue::undefined(), std::span<const JsValue>(&reason, 1));
    if (!r) return std::unexpected(std::move(r.error()));
  }
  return JsValue::object(obj);
}

void install_promise_builtins(Interp& interp) {
  const auto& ctor = interp.intrinsics[Intrinsic::PromiseCtor];
  // The installers below dereference this intrinsic, so a realm without it must leave here.
  if (!ctor) return;
  set_function_native(interp, *ctor, native<promise_called>);
  // An accessor property keeps its getter in `value`. The getter's id is remembered only if the
  // species property is such an accessor; otherwise species_getter is left as it was.
  auto species = get_own_symbol_property(interp.heap, function_object_id(interp, *ctor),
                                         interp.well_known(WellKnown::Species));
  if (species && !species->is_data() && species->value.is_function())
    interp.promises.species_getter = species->value.as_function();
  install_promise_prototype(interp);
  install_promise_statics(interp);
  install_promise_combinators(interp);
}

}  // namespace js
