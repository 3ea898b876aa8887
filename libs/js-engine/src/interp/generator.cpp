// Generator functions and objects: making generator functions, starting a
// call, the generator object's requests (next, return, throw) and the
// drivers of async functions and async generators. The stepper that runs
// the body turn by turn between suspensions is in generator_step.cpp and
// the files beside it (generator_stepper.hpp).
#include "interp/generator.hpp"

#include "interp/generator_stepper.hpp"

namespace js {

// Answers the highest arena length at which a suspended generator stands, since the environment
// records below it are held. With pins {4, 9, 9} the floor is 9. It is 0 when nothing is
// suspended, and asking does not create the shared state.
size_t pinned_env_floor(const Evaluator& ev) {
  if (!ev.generators || ev.generators->pins.empty()) return 0;
  return *ev.generators->pins.rbegin();
}

// Makes the shared state on first use, so a program without generators or async calls never holds
// one. Code that merely looks something up tests ev.generators itself instead of calling this.
GeneratorState& generator_state(Evaluator& ev) {
  if (!ev.generators) ev.generators = std::make_shared<GeneratorState>();
  return *ev.generators;
}

namespace stepper {

// The generator behind `iterator` when `method` is its own next, return or
// throw: yield* then drives it directly, without the result objects nobody
// else sees, and its resumption counts once toward the call depth.
GeneratorRecord* direct_generator(Evaluator& ev, const JsValue& iterator, FunctionId method, ResumeKind kind) {
  // A script function is not a Builtin and gives null here, so a user-written next takes the
  // ordinary call path.
  const auto* b = std::get_if<fn::Builtin>(&ev.interp.functions[method]);
  if (!b) return nullptr;
  NativeFn want = kind == ResumeKind::Next     ? native<generator_next>
                  : kind == ResumeKind::Return ? native<generator_return>
                                               : native<generator_throw>;
  if (b->native != want) return nullptr;
  // The method alone does not decide: the built-in next may sit on an object that is no generator,
  // and record_of then gives null.
  return record_of(ev, iterator);
}

// ---- generator objects

GeneratorRecord* record_of(Evaluator& ev, const JsValue& this_value) {
  // Maps a receiver to its record through the row stored in the object's Generator slot. Async
  // generator objects carry a different slot type, so the synchronous methods do not accept them.
  // Null means the receiver is not a generator, and callers turn that into their own answer.
  if (!this_value.is_object() || !ev.generators) return nullptr;
  const auto* g = ev.interp.heap.at(this_value.as_object()).data_as<slot::Generator>();
  if (!g || g->stepper >= ev.generators->records.size()) return nullptr;
  return ev.generators->records[g->stepper].get();
}

// Ends the body on every way out: normal end, return, failure, or a request that closes a body not
// yet started. The record itself stays in its row, because objects and continuations name it by
// index; only its frames go, and the accounted bytes shrink by the same amount.
Completion finish(Evaluator& ev, GeneratorRecord& rec) {
  rec.state = GeneratorRecord::State::Completed;
  uint64_t bytes = 0;
  // The sum must match what was charged when the frames were pushed, side storage included, or the
  // heap's count would drift. What stays in charged_bytes is the record's own share.
  for (const GenFrame& f : rec.frames) bytes += kFrameBytes + f.side_bytes;
  ev.interp.heap.shrink_storage(bytes);
  rec.charged_bytes -= bytes;
  rec.frames.clear();
  // clear() keeps the vector's capacity, so a completed record would otherwise hold on to its
  // frame buffer for as long as the record exists.
  rec.frames.shrink_to_fit();
  return JsValue::undefined();
}

// The first resumption: the function's body as the bottom frame, in a
// disposal scope of its own when it declares `using`.
void push_body_frame(Evaluator& ev, GeneratorRecord& rec) {
  const ScriptFunction& f = ev.scripts[rec.script];
  GenFrame b;
  b.kind = GenFrame::Kind::Block;
  b.env = rec.env;
  b.stmts = f.body;
  if (block_declares_using(*f.body)) {
    // The index is taken before the scope is appended: with 3 scopes open the new one is number 3.
    // owns_scope makes this frame the one that disposes it at its end.
    b.scope = static_cast<uint32_t>(ev.disposal_scopes.size());
    ev.disposal_scopes.emplace_back();
    b.owns_scope = true;
  }
  rec.frames.push_back(std::move(b));
  rec.charged_bytes += kFrameBytes;
  ev.interp.heap.grow_storage(kFrameBytes);
}

// Runs the body from its top frame until it suspends, returns, runs off its end or fails. The
// value in `resume` is what the waiting yield or await evaluates to; nullopt is passed when
// starting, or when the request already sits in rec.pending or in a yield* frame.
Result<ResumeOut> generator_resume(Evaluator& ev, GeneratorRecord& rec, std::optional<JsValue> resume) {
  // The step charge and the depth test come before the state becomes Running, so a refused
  // resumption does not leave the generator marked as running.
  if (auto charged = charge_steps(ev.interp, kResumeSteps); !charged) return std::unexpected(std::move(charged.error()));
  DepthGuard depth(ev.interp);
  if (auto r = depth.enter(); !r) return std::unexpected(std::move(r.error()));
  // The evaluator is shared with whoever resumed the body, so its strictness and private names are
  // swapped for the body's and put back after the run.
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  // A record with no script of its own (an async stack's disposal) runs strict.
  if (rec.script < ev.scripts.size()) {
    const ScriptFunction& f = ev.scripts[rec.script];
    ev.strict = f.strict;
    ev.current_private_env = f.private_env;
  } else {
    ev.strict = true;
  }
  rec.state = GeneratorRecord::State::Running;
  Stepper st{ev, rec, JsValue()};
  GeneratorState& g = generator_state(ev);
  // Records from this arena length up are taken as made by this resumption, unless the pin shows
  // below that the body's earlier ones still lie directly beneath.
  st.resume_base = ev.envs.size();
  // Suppose the body stopped at arena length 12 with own_base 8. If the length is still 12, the
  // base goes back to 8 and the old and new records form one row. If others have grown the arena
  // to 15, the base stays 15, so their records are not counted as the body's.
  if (rec.pin) {
    // Erasing through find removes a single entry. Erasing by value would also drop the equal pins
    // of other generators suspended at the same length, and their records would no longer be held.
    g.pins.erase(g.pins.find(*rec.pin));
    ev.interp.heap.shrink_storage(kPinBytes);
    // Nothing was made since the suspension: the body's records run on.
    if (*rec.pin == ev.envs.size()) st.resume_base = std::min(rec.own_base, st.resume_base);
    rec.pin.reset();
  }
  Result<Step> step = Step::Again;
  while (step && *step == Step::Again) step = st.turn(resume);
  // Restored before the outcome is looked at, so a failing body hands the caller's settings back
  // as well.
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  // Any failure completes the generator, thrown value or abort alike; a later next() then answers
  // undefined with done set.
  if (!step) {
    finish(ev, rec);
    return std::unexpected(std::move(step.error()));
  }
  switch (*step) {
    case Step::Suspend:
      rec.state = GeneratorRecord::State::Suspended;
      // The body's records outlive the call that resumed it.
      rec.pin = ev.envs.size();
      // Kept for the next resumption, which can extend this row of records if nothing was added
      // above it in the meantime.
      rec.own_base = st.resume_base;
      g.pins.insert(*rec.pin);
      ev.interp.heap.grow_storage(kPinBytes);
      // The last field is `pass`: set when a yield* suspended with the inner iterator's own result
      // object, which must not be wrapped a second time.
      return ResumeOut{std::move(st.out), false, rec.pass_result};
    case Step::Return:
      finish(ev, rec);
      return ResumeOut{std::move(st.out), true, false};
    // The body ran off its end without a return statement, which completes it with undefined.
    default:
      finish(ev, rec);
      return ResumeOut{JsValue::undefined(), true, false};
  }
}

// Answers one request according to the record's state, giving a bare value and flags in place of a
// result object. next(), yield*, the fast step and async functions can thus share it and build a
// result object only where script can see one.
Result<ResumeOut> generator_request_raw(Evaluator& ev, GeneratorRecord* rec, Resume request) {
  switch (rec->state) {
    // Reached when the body, directly or through something it calls, makes a request of its own
    // generator. The state is left alone, so the outer run goes on.
    case GeneratorRecord::State::Running: return type_error("Generator is already running");
    case GeneratorRecord::State::Completed:
      // A completed generator runs no code: throw rethrows its value, return echoes its value with
      // done set, and next gives undefined with done set.
      if (request.kind == ResumeKind::Throw) return throw_value(std::move(request.value));
      return ResumeOut{request.kind == ResumeKind::Return ? std::move(request.value) : JsValue::undefined(), true,
                       false};
    case GeneratorRecord::State::NotStarted: {
      // A return or throw before the first next completes the generator without running any of the
      // body, so no finally block in it runs either.
      if (request.kind != ResumeKind::Next) {
        finish(ev, *rec);
        if (request.kind == ResumeKind::Throw) return throw_value(std::move(request.value));
        return ResumeOut{std::move(request.value), true, false};
      }
      push_body_frame(ev, *rec);
      // The value given to the first next() is dropped, as no yield is waiting to receive it.
      return generator_resume(ev, *rec, std::nullopt);
    }
    case GeneratorRecord::State::Suspended: {
      // While yield* is the top frame the request belongs to the inner iterator, so it is stored
      // whole, kind included, and the frame forwards it. Installing a return or throw as the
      // pending completion here would unwind the outer body without asking the inner iterator.
      if (!rec->frames.empty() && rec->frames.back().kind == GenFrame::Kind::YieldStar) {
        rec->frames.back().received = std::move(request);
        return generator_resume(ev, *rec, std::nullopt);
      }
      switch (request.kind) {
        case ResumeKind::Next: return generator_resume(ev, *rec, std::move(request.value));
        case ResumeKind::Return:
          // A return request acts like a return statement at the waiting yield: the completion
          // travels down the frames, so a finally block on the way runs and may yield again or
          // replace it.
          rec->pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(request.value)};
          return generator_resume(ev, *rec, std::nullopt);
        case ResumeKind::Throw:
          // throw_value makes the same error a throw in the body would, so an enclosing catch
          // block cannot tell the two apart.
          rec->pending = Stepper::throw_pending(throw_value(std::move(request.value)).error());
          return generator_resume(ev, *rec, std::nullopt);
      }
    }
  }
  return ResumeOut{JsValue::undefined(), true, false};
}

// The shared path of next, return and throw: finds the receiver's record, makes the request and
// wraps the answer as a { value, done } object, unless yield* already supplied one.
Completion generator_request(Interp& interp, const JsValue& this_value, Resume request) {
  Evaluator* ev = running_evaluator(interp);
  GeneratorRecord* rec = ev ? record_of(*ev, this_value) : nullptr;
  if (!rec) return type_error("Generator.prototype method called on incompatible receiver");
  ResumeOut out = JS_TRY(generator_request_raw(*ev, rec, std::move(request)));
  if (out.pass) return out.value;
  return create_iter_result(interp, std::move(out.value), out.done);
}

Completion generator_next(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Next, args[0]});
}

Completion generator_return(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Return, args[0]});
}

Completion generator_throw(Interp& interp, const JsValue& this_value, Args args) {
  return generator_request(interp, this_value, Resume{ResumeKind::Throw, args[0]});
}

// ---- async functions

// Runs an async body from where it stands: to its next `await`, which
// waits on the awaited value's promise, or to its end, which settles the
// call's promise. Only an abort or a refusal comes back as a failure.
Result<void> async_continue(Evaluator& ev, uint32_t row, Resume request);

// Common entry of the two promise reactions; `slot` is the record's row. What the body throws
// rejects its own promise inside async_continue, so a failure passed on from here is an abort or a
// refusal.
Completion async_resumed(Interp& interp, uint32_t slot, std::span<const JsValue> args, ResumeKind kind) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev || !ev->generators || slot >= ev->generators->records.size()) return JsValue::undefined();
  JS_CHECK(async_continue(*ev, slot, Resume{kind, args.empty() ? JsValue::undefined() : args[0]}));
  return JsValue::undefined();
}

Completion async_fulfilled(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  return async_resumed(interp, slot, args, ResumeKind::Next);
}

// A rejected await resumes the body with a throw, so a try block around the await can catch the
// reason.
Completion async_rejected(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  return async_resumed(interp, slot, args, ResumeKind::Throw);
}

Result<void> async_continue(Evaluator& ev, uint32_t row, Resume request) {
  Interp& interp = ev.interp;
  // One pass normally suffices. It goes round again only when turning the awaited value into a
  // promise throws: the error is sent back into the body at that await, and the body may catch it
  // and reach another await.
  for (;;) {
    // The record is found by row each time, since running script can start other async calls and
    // grow the table. The promise row is copied out before the body runs.
    GeneratorRecord* rec = ev.generators->records[row].get();
    uint32_t promise = *rec->async_promise;
    Result<ResumeOut> out = generator_request_raw(ev, rec, std::move(request));
    if (!out) {
      // Only thrown values become rejections. An abort or refusal must reach the host, so it is
      // passed up and the promise stays unsettled.
      if (!out.error().is_thrown()) return std::unexpected(std::move(out.error()));
      reject_promise(interp, promise, thrown_value(interp, std::move(out.error())));
      return {};
    }
    if (out->done) return resolve_promise(interp, promise, std::move(out->value));
    // await: the value's promise (PromiseResolve, which reads "constructor").
    Result<uint32_t> awaited = promise_resolve_builtin(interp, std::move(out->value));
    if (!awaited) {
      if (!awaited.error().is_thrown()) return std::unexpected(std::move(awaited.error()));
      request = Resume{ResumeKind::Throw, thrown_value(interp, std::move(awaited.error()))};
      continue;
    }
    rec = ev.generators->records[row].get();
    // Both closures capture just the row, so one pair serves every await of this call; a loop of
    // 1000 awaits makes two closures, not 2000.
    if (!rec->async_steps)
      rec->async_steps = std::pair{make_closure(interp, async_fulfilled, row, 1), make_closure(interp, async_rejected, row, 1)};
    // No result capability is passed, because nothing consumes the promise that then() would
    // otherwise derive.
    perform_promise_then(interp, *awaited, rec->async_steps->first, rec->async_steps->second, std::nullopt);
    return {};
  }
}

}  // namespace stepper

using namespace stepper;

// The answer has three layers. An outer nullopt means the caller must take the ordinary path, and
// nothing has run yet. An error means the step failed. Otherwise the inner optional holds the next
// value, or is empty when the walk is done.
std::optional<Result<std::optional<JsValue>>> generator_fast_step(Interp& interp, const JsValue& iterator,
                                                                  const JsValue& next) {
  if (builtin_native_of(interp, next) != native<generator_next>) return std::nullopt;
  Evaluator* ev = running_evaluator(interp);
  GeneratorRecord* rec = ev ? record_of(*ev, iterator) : nullptr;
  if (!rec) return std::nullopt;
  // As next() would answer, without making the result object nobody sees.
  Result<ResumeOut> out = generator_request_raw(*ev, rec, Resume{ResumeKind::Next, JsValue::undefined()});
  if (!out) return Result<std::optional<JsValue>>(std::unexpected(std::move(out.error())));
  // A yield* handed over the inner iterator's own object, so its properties are read as a for-of
  // loop would read them: "done" first, and "value" only when not done. Getters there can run
  // script and throw.
  if (out->pass) {
    const JsValue& result = out->value;
    Completion done = get_v(interp, result, "done");
    if (!done) return Result<std::optional<JsValue>>(std::unexpected(std::move(done.error())));
    if (to_boolean(*done)) return Result<std::optional<JsValue>>(std::optional<JsValue>());
    Completion v = get_v(interp, result, "value");
    if (!v) return Result<std::optional<JsValue>>(std::unexpected(std::move(v.error())));
    return Result<std::optional<JsValue>>(std::optional<JsValue>(std::move(*v)));
  }
  // The generator's return value is dropped, as iteration ignores the value that comes with done.
  if (out->done) return Result<std::optional<JsValue>>(std::optional<JsValue>());
  return Result<std::optional<JsValue>>(std::optional<JsValue>(std::move(out->value)));
}

// Makes a function of kind Method, then marks its script entry, replaces its prototype link and
// gives it a fresh "prototype" object for its generators to inherit from.
Completion make_generator_function(Evaluator& ev, const std::vector<BindingElement>& params,
                                   const std::vector<Stmt*>& body, uint32_t env, bool is_strict, std::string_view name,
                                   bool async) {
  Interp& interp = ev.interp;
  JsValue fn = JS_TRY(ev.make_function(params, body, env, FunctionKind::Method, is_strict, name));
  auto index = script_index_of(interp, fn.as_function());
  if (index) {
    ev.scripts[*index].generator = true;
    ev.scripts[*index].async = async;
  }
  ObjId obj = function_object_id(interp, fn.as_function());
  Intrinsic fn_proto = async ? Intrinsic::AsyncGeneratorFunctionPrototype : Intrinsic::GeneratorFunctionPrototype;
  if (auto p = interp.intrinsics[fn_proto]) interp.heap.at(obj).prototype = *p;
  // Its generators inherit from this object, which has no "constructor".
  ObjId proto = alloc_object(
      interp.heap, interp.intrinsics[async ? Intrinsic::AsyncGeneratorPrototype : Intrinsic::GeneratorPrototype]);
  // The property is writable but neither enumerable nor configurable, as the language specifies
  // for generator functions.
  define_str_property(interp.heap, obj, "prototype", Property::data(JsValue::object(proto), true, false, false));
  return fn;
}

// Binds the arguments at the call and only then makes the record and object. A default value that
// throws therefore throws from the call itself, with no generator made, while the body waits for
// the first request.
Completion start_generator(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args,
                           bool async) {
  Interp& interp = ev.interp;
  JS_CHECK(ev.checkpoint());
  // The call's record, the generator's record and its object.
  JS_CHECK(charge_steps(interp, kStartSteps));
  // Copied, not referenced: parameter defaults can run script that makes functions, and growth of
  // ev.scripts would leave a reference dangling.
  const ScriptFunction f = ev.scripts[index];
  uint32_t fenv = JS_TRY(ev.make_call_env(index, std::move(this_value), JsValue::undefined()));
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  ev.strict = f.strict;
  ev.current_private_env = f.private_env;
  Result<void> bound = ev.bind_parameters(f, fenv, args);
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  // Tested only after strictness and private names are restored, since this returns early on
  // failure.
  JS_CHECK(bound);
  // Read at each call, so a "prototype" assigned by script takes effect for later generators. If
  // it holds no object, the intrinsic prototype steps in.
  JsValue proto_value = JS_TRY(get_v(interp, JsValue::function(f.id), "prototype"));
  Intrinsic fallback = async ? Intrinsic::AsyncGeneratorPrototype : Intrinsic::GeneratorPrototype;
  std::optional<ObjId> proto =
      proto_value.is_object() ? std::optional<ObjId>(proto_value.as_object()) : interp.intrinsics[fallback];
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  rec->script = index;
  rec->env = fenv;
  rec->async_generator = async;
  rec->charged_bytes = kRecordBytes;
  interp.heap.grow_storage(kRecordBytes);
  // The row is the table's size before the push, and the object stores it as its link to the
  // record. Rows are never reused here, so the link stays valid.
  uint64_t row = g.records.size();
  g.records.push_back(std::move(rec));
  ObjId obj = alloc_object(interp.heap, proto);
  if (async) set_object_data(interp.heap, obj, slot::AsyncGenerator{row});
  else set_object_data(interp.heap, obj, slot::Generator{row});
  // The call's records outlive the call: the generator holds them.
  ++ev.functions_made;
  return JsValue::object(obj);
}

void install_generator_builtins(Interp& interp) {
  // Without the intrinsic prototype there is nothing to install on, and the call does nothing.
  auto proto = interp.intrinsics[Intrinsic::GeneratorPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"next", native<generator_next>, 1},
      {"return", native<generator_return>, 1},
      {"throw", native<generator_throw>, 1},
  };
  install_methods(interp, *proto, methods);
}

Completion make_async_function(Evaluator& ev, const std::vector<BindingElement>& params,
                               const std::vector<Stmt*>& body, uint32_t env, bool arrow, bool is_strict,
                               std::string_view name) {
  Interp& interp = ev.interp;
  JsValue fn = JS_TRY(
      ev.make_function(params, body, env, arrow ? FunctionKind::Arrow : FunctionKind::Method, is_strict, name));
  auto index = script_index_of(interp, fn.as_function());
  // Only the async flag is set. The generator flag stays as it was, which tells this function
  // apart from an async generator function, where both are set.
  if (index) ev.scripts[*index].async = true;
  ObjId obj = function_object_id(interp, fn.as_function());
  if (auto p = interp.intrinsics[Intrinsic::AsyncFunctionPrototype]) interp.heap.at(obj).prototype = *p;
  return fn;
}

// Runs the body synchronously up to its first await, or to its end, before the caller gets the
// promise. The record is like a generator's but has async_promise set, and no script object refers
// to it; its continuations find it by row.
Completion start_async(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args) {
  Interp& interp = ev.interp;
  JS_CHECK(ev.checkpoint());
  // Made before the parameters are bound, so that a throwing default value has a promise to
  // reject.
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t promise = *promise_row(interp, cap.promise);
  const ScriptFunction f = ev.scripts[index];
  uint32_t fenv = JS_TRY(ev.make_call_env(index, std::move(this_value), JsValue::undefined()));
  bool saved_strict = ev.strict;
  std::optional<uint32_t> saved_private = ev.current_private_env;
  ev.strict = f.strict;
  ev.current_private_env = f.private_env;
  Result<void> bound = ev.bind_parameters(f, fenv, args);
  ev.strict = saved_strict;
  ev.current_private_env = saved_private;
  if (!bound) {
    // A parameter that fails to bind rejects the promise; the call returns.
    if (!bound.error().is_thrown()) return std::unexpected(std::move(bound.error()));
    reject_promise(interp, promise, thrown_value(interp, std::move(bound.error())));
    return cap.promise;
  }
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  rec->script = index;
  rec->env = fenv;
  rec->async_promise = promise;
  rec->charged_bytes = kRecordBytes;
  interp.heap.grow_storage(kRecordBytes);
  auto row = static_cast<uint32_t>(g.records.size());
  g.records.push_back(std::move(rec));
  // The call's records outlive the call while the body waits.
  ++ev.functions_made;
  // The body's own throw has already rejected the promise inside this call, so JS_CHECK leaves
  // early only for an abort or a refusal. The promise returned next may therefore be settled
  // already.
  JS_CHECK(async_continue(ev, row, Resume{ResumeKind::Next, JsValue::undefined()}));
  return cap.promise;
}

Result<void> start_async_dispose(Evaluator& ev, std::vector<DisposableResource> entries, uint32_t promise) {
  Interp& interp = ev.interp;
  GeneratorState& g = generator_state(ev);
  auto rec = std::make_unique<GeneratorRecord>();
  // An index past the end of ev.scripts marks a record without a function; generator_resume then
  // runs it strict and leaves the private environment alone.
  rec->script = UINT32_MAX;
  rec->env = 0;
  rec->async_promise = promise;
  // Starting as Suspended skips push_body_frame, which would look up a script this record does not
  // have. No pin is set, so the first resumption has none to release.
  rec->state = GeneratorRecord::State::Suspended;
  GenFrame d;
  d.kind = GenFrame::Kind::AsyncDispose;
  // Counts the entries still left, so it must be read before the vector is moved on the next line.
  // With 3 entries it starts at 3 and the one at position 2 goes first.
  d.index = entries.size();
  d.entries = std::move(entries);
  d.saved = std::make_unique<Pending>();
  d.side_bytes = sizeof(Pending);
  rec->charged_bytes = kRecordBytes + kFrameBytes + d.side_bytes;
  interp.heap.grow_storage(kRecordBytes + kFrameBytes + d.side_bytes);
  rec->frames.push_back(std::move(d));
  auto row = static_cast<uint32_t>(g.records.size());
  g.records.push_back(std::move(rec));
  return async_continue(ev, row, Resume{ResumeKind::Next, JsValue::undefined()});
}

// Runs the body once, up to its next await, yield or end. The caller must settle requests to a
// running or completed generator beforehand, as neither state is tested here. A body not yet
// started ignores the request, whatever its kind.
Result<AsyncStep> drive_async_generator(Evaluator& ev, uint32_t row, Resume request) {
  GeneratorRecord* rec = ev.generators->records[row].get();
  Result<ResumeOut> out;
  if (rec->state == GeneratorRecord::State::NotStarted) {
    push_body_frame(ev, *rec);
    out = generator_resume(ev, *rec, std::nullopt);
  } else {
    // Inside yield* the frame itself hands the request to the inner
    // iterator: it comes in as the resumption or the completion in force.
    switch (request.kind) {
      case ResumeKind::Next: out = generator_resume(ev, *rec, std::move(request.value)); break;
      case ResumeKind::Return:
        rec->pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(request.value)};
        out = generator_resume(ev, *rec, std::nullopt);
        break;
      case ResumeKind::Throw:
        rec->pending = Stepper::throw_pending(throw_value(std::move(request.value)).error());
        out = generator_resume(ev, *rec, std::nullopt);
        break;
    }
  }
  if (!out) return std::unexpected(std::move(out.error()));
  rec = ev.generators->records[row].get();
  // The record's flags describe its last suspension and may be stale once the body has ended, so
  // they are reported only when it is not done.
  return AsyncStep{std::move(out->value), out->done, !out->done && rec->awaiting, !out->done && rec->raw_yield};
}

namespace {

// Looks through a statement list for an `await using` declaration or a statement that needs the
// stepper at any depth. For `{ await using x = f(); }` the block's list answers true at its first
// entry.
bool list_needs_async_stepper(const std::vector<Stmt*>& list, bool returns) {
  for (const Stmt* s : list) {
    if (s && s->kind == StmtKind::VariableDeclaration && s->as<VariableDeclarationStmt>().var_kind == VarKind::AwaitUsing)
      return true;
    if (stmt_needs_async_stepper(s, returns)) return true;
  }
  return false;
}

}  // namespace

// Walks nested statements but not expressions, and stops at the first match. `returns` is passed
// down unchanged, so with it set a `return e` deep inside loops or try blocks counts, while a bare
// `return;` does not.
bool stmt_needs_async_stepper(const Stmt* s, bool returns) {
  if (!s) return false;
  switch (s->kind) {
    case StmtKind::Return: return returns && s->as<ReturnStmt>().argument;
    case StmtKind::Block: return list_needs_async_stepper(s->as<BlockStmt>().body, returns);
    case StmtKind::If:
      return stmt_needs_async_stepper(s->as<IfStmt>().consequent, returns) ||
             stmt_needs_async_stepper(s->as<IfStmt>().alternate, returns);
    case StmtKind::While: return stmt_needs_async_stepper(s->as<WhileStmt>().body, returns);
    case StmtKind::DoWhile: return stmt_needs_async_stepper(s->as<DoWhileStmt>().body, returns);
    case StmtKind::Labeled: return stmt_needs_async_stepper(s->as<LabeledStmt>().body, returns);
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      // The loop head is a declaration outside any statement list, so its `await using` has to be
      // tested here.
      if (f.init && f.init->kind == ForInit::Kind::Declaration && f.init->var_kind == VarKind::AwaitUsing) return true;
      return stmt_needs_async_stepper(f.body, returns);
    }
    case StmtKind::ForIn: return stmt_needs_async_stepper(s->as<ForInStmt>().body, returns);
    case StmtKind::ForOf: {
      const auto& f = s->as<ForOfStmt>();
      if (f.is_await || f.var_kind == VarKind::AwaitUsing) return true;
      return stmt_needs_async_stepper(f.body, returns);
    }
    case StmtKind::Try: {
      const auto& t = s->as<TryStmt>();
      // The handler and finalizer are optional and tested before use; one await-bound statement in
      // any of the three blocks puts the whole try statement on the stepper.
      return list_needs_async_stepper(t.block, returns) || (t.handler && list_needs_async_stepper(*t.handler, returns)) ||
             (t.finalizer && list_needs_async_stepper(*t.finalizer, returns));
    }
    case StmtKind::Switch:
      for (const auto& c : s->as<SwitchStmt>().cases)
        if (list_needs_async_stepper(c.body, returns)) return true;
      return false;
    default: return false;
  }
}

}  // namespace js
