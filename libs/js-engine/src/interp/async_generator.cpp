// Async generator functions and objects: each next, return or throw call
// answers a promise at once and queues its request; the requests are served
// one at a time in arrival order while the body runs on the generator
// stepper, waiting at each `await` (and before handing on each yielded
// value) on the job queue.
#include <fmt/format.h>

#include "builtins/native.hpp"
#include "builtins/promise/promise.hpp"
#include "interp/generator.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

constexpr uint64_t kRecordBytes = sizeof(GeneratorRecord);
// A queued request: its node in the list and the node's allocator header.
constexpr uint64_t kRequestBytes = sizeof(AsyncRequest) + 2 * sizeof(void*) + 16;
constexpr std::string_view kIncompatible = "AsyncGenerator.prototype method called on incompatible receiver";

// What a continuation of the body resumes: the two of an `await`, of the
// await of a yielded value, of the await of a return request at a yield,
// and of the await of a return request once the body has finished.
enum Continuation : uint32_t {
  kAwaitFulfilled, kAwaitRejected, kYieldFulfilled, kYieldRejected,
  kUnwrapFulfilled, kUnwrapRejected, kReturnFulfilled, kReturnRejected, kContinuations
};

GeneratorRecord& record(Evaluator& ev, uint32_t row) { return *ev.generators->records[row]; }

Result<void> drain(Evaluator& ev, uint32_t row);

// Settles the front request: {value, done} or a rejection.
Result<void> complete_step(Evaluator& ev, uint32_t row, bool thrown, JsValue value, bool done) {
  GeneratorRecord& rec = record(ev, row);
  if (rec.requests.empty()) return {};
  uint32_t promise = rec.requests.front().promise;
  rec.requests.pop_front();
  rec.charged_bytes -= kRequestBytes;
  ev.interp.heap.shrink_storage(kRequestBytes);
  if (thrown) {
    reject_promise(ev.interp, promise, std::move(value));
    return {};
  }
  JsValue result = JS_TRY(create_iter_result(ev.interp, std::move(value), done));
  return resolve_promise(ev.interp, promise, std::move(result));
}

Completion continue_body(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args);

// Waits on `value` (PromiseResolve first); when that throws, the reason
// comes back and nothing waits.
Result<std::optional<JsValue>> await_on(Evaluator& ev, uint32_t row, JsValue value, uint32_t fulfilled) {
  Interp& interp = ev.interp;
  Result<uint32_t> awaited = promise_resolve_builtin(interp, std::move(value));
  if (!awaited) {
    if (!awaited.error().is_thrown()) return std::unexpected(std::move(awaited.error()));
    return std::optional<JsValue>(thrown_value(interp, std::move(awaited.error())));
  }
  GeneratorRecord& rec = record(ev, row);
  if (rec.async_gen_steps.empty()) {
    for (uint32_t k = 0; k < kContinuations; ++k)
      rec.async_gen_steps.push_back(make_closure(interp, continue_body, (row << 3) | k, 1));
  }
  FunctionId on_fulfilled = rec.async_gen_steps[fulfilled];
  FunctionId on_rejected = rec.async_gen_steps[fulfilled + 1];
  perform_promise_then(interp, *awaited, on_fulfilled, on_rejected, std::nullopt);
  return std::optional<JsValue>();
}

// A yielded value is ready: the front request has it, and the next one (if
// any) resumes the body at once.
Result<void> yielded(Evaluator& ev, uint32_t row, JsValue value) {
  record(ev, row).queue = GeneratorRecord::Queue::Yielded;
  JS_CHECK(complete_step(ev, row, false, std::move(value), false));
  return drain(ev, row);
}

// Runs the body with a request until it waits or ends.
Result<void> run_body(Evaluator& ev, uint32_t row, Resume request) {
  for (;;) {
    Result<AsyncStep> st = drive_async_generator(ev, row, std::move(request));
    if (!st) {
      if (!st.error().is_thrown()) return std::unexpected(std::move(st.error()));
      record(ev, row).queue = GeneratorRecord::Queue::Done;
      JS_CHECK(complete_step(ev, row, true, thrown_value(ev.interp, std::move(st.error())), true));
      return drain(ev, row);
    }
    if (st->done) {
      record(ev, row).queue = GeneratorRecord::Queue::Done;
      JS_CHECK(complete_step(ev, row, false, std::move(st->value), true));
      return drain(ev, row);
    }
    if (st->raw) return yielded(ev, row, std::move(st->value));
    std::optional<JsValue> failed =
        JS_TRY(await_on(ev, row, std::move(st->value), st->awaiting ? kAwaitFulfilled : kYieldFulfilled));
    if (!failed) return {};
    request = Resume{ResumeKind::Throw, std::move(*failed)};
  }
}

// Serves the queued requests while the body is not running.
Result<void> drain(Evaluator& ev, uint32_t row) {
  using Q = GeneratorRecord::Queue;
  for (;;) {
    GeneratorRecord& rec = record(ev, row);
    if (rec.queue == Q::Executing || rec.queue == Q::AwaitingReturn || rec.requests.empty()) return {};
    Resume req = rec.requests.front().request;
    if (req.kind != ResumeKind::Next) {
      if (rec.queue == Q::Start) {
        // Never started: the body will not run.
        rec.queue = Q::Done;
        rec.state = GeneratorRecord::State::Completed;
      }
      if (rec.queue == Q::Done) {
        if (req.kind == ResumeKind::Throw) {
          JS_CHECK(complete_step(ev, row, true, std::move(req.value), true));
          continue;
        }
        // A return request on a finished body awaits its value.
        rec.queue = Q::AwaitingReturn;
        std::optional<JsValue> failed = JS_TRY(await_on(ev, row, std::move(req.value), kReturnFulfilled));
        if (!failed) return {};
        record(ev, row).queue = Q::Done;
        JS_CHECK(complete_step(ev, row, true, std::move(*failed), true));
        continue;
      }
    } else if (rec.queue == Q::Done) {
      JS_CHECK(complete_step(ev, row, false, JsValue::undefined(), true));
      continue;
    }
    rec.queue = Q::Executing;
    if (req.kind == ResumeKind::Return) {
      // A return request at a yield: its value is awaited, then the body
      // returns from there (a rejection is thrown in instead).
      std::optional<JsValue> failed = JS_TRY(await_on(ev, row, std::move(req.value), kUnwrapFulfilled));
      if (!failed) return {};
      return run_body(ev, row, Resume{ResumeKind::Throw, std::move(*failed)});
    }
    return run_body(ev, row, std::move(req));
  }
}

Completion continue_body(Interp& interp, uint32_t slot, const JsValue&, std::span<const JsValue> args) {
  Evaluator* ev = running_evaluator(interp);
  uint32_t row = slot >> 3;
  if (!ev || !ev->generators || row >= ev->generators->records.size()) return JsValue::undefined();
  JsValue a = args.empty() ? JsValue::undefined() : args[0];
  switch (slot & 7) {
    case kAwaitFulfilled: JS_CHECK(run_body(*ev, row, Resume{ResumeKind::Next, std::move(a)})); break;
    case kYieldFulfilled: JS_CHECK(yielded(*ev, row, std::move(a))); break;
    case kUnwrapFulfilled: JS_CHECK(run_body(*ev, row, Resume{ResumeKind::Return, std::move(a)})); break;
    case kAwaitRejected: case kYieldRejected: case kUnwrapRejected:
      JS_CHECK(run_body(*ev, row, Resume{ResumeKind::Throw, std::move(a)}));
      break;
    case kReturnFulfilled: case kReturnRejected:
      record(*ev, row).queue = GeneratorRecord::Queue::Done;
      JS_CHECK(complete_step(*ev, row, (slot & 7) == kReturnRejected, std::move(a), true));
      JS_CHECK(drain(*ev, row));
      break;
    default: break;
  }
  return JsValue::undefined();
}

Completion enqueue(Interp& interp, const JsValue& this_value, Resume request) {
  PromiseCapability cap = create_direct_capability(interp);
  uint32_t promise = *promise_row(interp, cap.promise);
  Evaluator* ev = running_evaluator(interp);
  const auto* data =
      this_value.is_object() ? interp.heap.at(this_value.as_object()).data_as<slot::AsyncGenerator>() : nullptr;
  if (!ev || !data || !ev->generators || data->stepper >= ev->generators->records.size()) {
    reject_promise(interp, promise, JsValue::object(make_error(interp, ErrorKind::TypeError, kIncompatible)));
    return cap.promise;
  }
  auto row = static_cast<uint32_t>(data->stepper);
  GeneratorRecord& rec = record(*ev, row);
  interp.heap.grow_storage(kRequestBytes);
  rec.charged_bytes += kRequestBytes;
  rec.requests.push_back(AsyncRequest{std::move(request), promise});
  JS_CHECK(drain(*ev, row));
  return cap.promise;
}

Completion async_generator_next(Interp& interp, const JsValue& this_value, Args args) {
  return enqueue(interp, this_value, Resume{ResumeKind::Next, args[0]});
}
Completion async_generator_return(Interp& interp, const JsValue& this_value, Args args) {
  return enqueue(interp, this_value, Resume{ResumeKind::Return, args[0]});
}
Completion async_generator_throw(Interp& interp, const JsValue& this_value, Args args) {
  return enqueue(interp, this_value, Resume{ResumeKind::Throw, args[0]});
}

}  // namespace

Completion make_async_generator_function(Evaluator& ev, const std::vector<BindingElement>& params,
                                         const std::vector<Stmt*>& body, uint32_t env, bool is_strict,
                                         std::string_view name) {
  return make_generator_function(ev, params, body, env, is_strict, name, true);
}

Completion start_async_generator(Evaluator& ev, uint32_t index, JsValue this_value, std::span<const JsValue> args) {
  return start_generator(ev, index, std::move(this_value), args, true);
}

void install_async_generator_builtins(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::AsyncGeneratorPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"next", native<async_generator_next>, 1},
      {"return", native<async_generator_return>, 1},
      {"throw", native<async_generator_throw>, 1},
  };
  install_methods(interp, *proto, methods);
}

}  // namespace js
