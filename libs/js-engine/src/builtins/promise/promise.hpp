// Promises: the records and their reactions, the jobs that settle them, the
// resolving functions and capabilities, the Promise constructor with its
// prototype and statics, and the combinators.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// The row of a built-in promise (a subclass instance included).
std::optional<uint32_t> promise_row(const Interp& interp, const JsValue& v);
// A new pending promise (prototype Promise.prototype) with its resolving pair.
PromiseCapability create_resolving_functions(Interp& interp);
// FulfillPromise / RejectPromise of a pending promise (a settled one is left alone).
void fulfill_promise(Interp& interp, uint32_t row, JsValue value);
void reject_promise(Interp& interp, uint32_t row, JsValue reason);
// Resolving a promise with a value: self-resolution rejects, a thenable
// (an object or function with a callable "then") queues a job, anything
// else fulfils. Only an abort or a syntax error comes back.
Result<void> resolve_promise(Interp& interp, uint32_t row, JsValue resolution);
// PerformPromiseThen; a reaction without a capability settles nothing.
void perform_promise_then(Interp& interp, uint32_t row, std::optional<FunctionId> on_fulfilled,
                          std::optional<FunctionId> on_rejected, std::optional<PromiseCapability> capability);
// A capability on a new built-in promise whose settling functions are never
// handed to script (see PromiseCapability).
PromiseCapability create_direct_capability(Interp& interp);
// NewPromiseCapability(C).
Result<PromiseCapability> new_promise_capability(Interp& interp, const JsValue& c);
// PromiseResolve(C, x).
Completion promise_resolve(Interp& interp, const JsValue& c, JsValue x);
// PromiseResolve(%Promise%, x), giving the row.
Result<uint32_t> promise_resolve_builtin(Interp& interp, JsValue x);
// Invoke(v, name, args): reads the method with GetV and calls it.
Completion invoke_method(Interp& interp, const JsValue& v, std::string_view name, std::span<const JsValue> args);

// Runs one job taken from the queue; its failure (a throw included) is the result.
Result<void> run_job(Interp& interp, Job& job);
// After the last job: the reason of the first rejected promise nobody
// handled, as a throw (nothing when the host does not report them).
Result<void> check_unhandled_rejections(Interp& interp);

// The construction of `new Promise(executor)`; none when `f` is not %Promise%.
std::optional<Completion> construct_promise(Interp& interp, FunctionId f, std::vector<JsValue>& args,
                                            FunctionId new_target);

// A closure function object with prototype Function.prototype; "length" and
// an empty "name" unless `length` is absent.
FunctionId make_closure(Interp& interp, fn::ClosureFn call, uint32_t slot, std::optional<uint32_t> length);

void install_promise_builtins(Interp& interp);
// promise_prototype.cpp, promise_combinators.cpp
void install_promise_prototype(Interp& interp);
void install_promise_statics(Interp& interp);
void install_promise_combinators(Interp& interp);

}  // namespace js
