// The generator stepper's yield*: delegation to an inner iterator, each
// request passed on (or driven directly when the inner iterator is a
// generator of this engine) until the inner iterator is done.
#include "interp/generator_stepper.hpp"

namespace js::stepper {

// ---- yield*

Result<Step> Stepper::start_yield_star(const Expr* operand, uint32_t env, GenFrame::Target target, const Stmt* stmt) {
  // The frame on top moves past this statement before the operand runs, so it goes on with the
  // next one once the delegation frame pushed below is popped.
  ++top().pc;
  Completion v = operand ? ev.eval(*operand, env) : Completion(JsValue::undefined());
  if (!v) return absorb(std::move(v.error()));
  Result<IteratorRecord> it =
      rec.async_generator ? get_async_iterator_record(interp(), *v) : get_iterator_record(interp(), *v);
  if (!it) return absorb(std::move(it.error()));
  GenFrame f;
  f.kind = GenFrame::Kind::YieldStar;
  f.env = env;
  f.iterator = std::move(it->iterator);
  f.next_method = std::move(it->next_method);
  f.target = target;
  f.target_stmt = stmt;
  // Taken before the push, while the enclosing frame is still on top: a `using` declaration bound
  // at the end adds its resource to that frame's scope.
  f.scope = top().scope;
  push(std::move(f));
  return Step::Again;
}

// Puts the delegation's final value where the yield* stood in its statement. Callers pop the
// YieldStar frame first, so a pending return or an absorbed throw meets the frame beneath it.
Result<Step> Stepper::yield_star_done(GenFrame::Target target, const Stmt* stmt, uint32_t env, JsValue value,
                                      std::optional<uint32_t> scope) {
  switch (target) {
    case GenFrame::Target::Discard: return Step::Again;
    case GenFrame::Target::Return:
      rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
      return Step::Again;
    case GenFrame::Target::Assign: {
      // The casts hold only for a statement of the shape `x = yield* it`, with a plain name as
      // target; start_yield_star must be given Assign for no other.
      const auto& id = stmt->as<ExpressionStmt>().expr->as<AssignExpr>().target->as<IdentifierExpr>();
      Result<void> r = ev.set_identifier(env, id, std::move(value));
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    case GenFrame::Target::Declare: {
      return bind_declared(stmt->as<VariableDeclarationStmt>(), env, std::move(value), scope);
    }
  }
  return Step::Again;
}

Result<Step> Stepper::step_yield_star() {
  GenFrame& f = top();
  std::optional<Resume> received = std::move(f.received);
  // Moving out of an optional leaves it engaged; without the reset a later turn would take the
  // emptied request for a new one.
  f.received.reset();
  // Copies, since `f` points into the frame list: the pops below destroy the frame, while these
  // are still needed after it.
  JsValue iterator = f.iterator;
  JsValue next_method = f.next_method;
  GenFrame::Target target = f.target;
  const Stmt* stmt = f.target_stmt;
  uint32_t env = f.env;
  std::optional<uint32_t> scope = f.scope;
  // The first turn after start_yield_star has no request yet and acts as next(undefined).
  ResumeKind kind = received ? received->kind : ResumeKind::Next;
  JsValue sent = received ? std::move(received->value) : JsValue::undefined();
  Completion result;
  std::optional<FunctionId> method_id;
  if (kind == ResumeKind::Next) {
    if (!next_method.is_function()) {
      result = type_error("iterator.next is not a function");
    } else {
      method_id = next_method.as_function();
    }
  } else {
    const char* name = kind == ResumeKind::Throw ? "throw" : "return";
    // Unlike next_method, which was read once at the start, `throw` and `return` are looked up
    // anew for each such request.
    Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, name);
    if (!method) {
      pop();
      return absorb(std::move(method.error()));
    }
    if (!*method) {
      pop();
      // With no `return` method the delegation just ends, and the outer body itself returns the
      // sent value, running the finally blocks on its way out.
      if (kind == ResumeKind::Return) {
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(sent)};
        return Step::Again;
      }
      // No way to hand the throw on: close the iterator, then fail.
      Completion closed = close_iterator_normal(interp(), iterator);
      if (!closed) return absorb(std::move(closed.error()));
      return absorb(type_error("The iterator does not provide a 'throw' method").error());
    }
    method_id = **method;
  }
  if (method_id) {
    // An inner generator that can be driven directly gets the request without a call. Its answer
    // has three forms: its own inner result object (pass), which is checked below like any
    // iterator's result, a bare yielded value, or its final value.
    if (GeneratorRecord* inner = direct_generator(ev, iterator, *method_id, kind)) {
      Result<ResumeOut> r = generator_request_raw(ev, inner, Resume{kind, std::move(sent)});
      if (!r) {
        pop();
        return absorb(std::move(r.error()));
      }
      if (r->pass) {
        result = std::move(r->value);
      } else if (!r->done) {
        out = std::move(r->value);
        rec.pass_result = false;
        return Step::Suspend;
      } else {
        pop();
        // A return request that finishes the inner iterator finishes the outer body too: after
        // return(5) answered with done and 5, the outer body returns 5 and the target is left
        // unbound.
        if (kind == ResumeKind::Return) {
          rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(r->value)};
          return Step::Again;
        }
        return yield_star_done(target, stmt, env, std::move(r->value), scope);
      }
    } else {
      JsValue arg[1] = {std::move(sent)};
      result = call_value(interp(), *method_id, iterator, arg);
    }
  }
  if (!result) {
    pop();
    return absorb(std::move(result.error()));
  }
  if (!result->is_object_like()) {
    pop();
    return absorb(type_error(fmt::format("Iterator result {} is not an object", display_value(*result))).error());
  }
  JsValue inner = std::move(*result);
  Completion done = get_v(interp(), inner, "done");
  if (!done) {
    pop();
    return absorb(std::move(done.error()));
  }
  // `value` is not read here, so a getter on it runs only if the final caller reads it.
  if (!to_boolean(*done)) {
    // The inner result object itself goes to the caller.
    out = std::move(inner);
    rec.pass_result = true;
    return Step::Suspend;
  }
  // Read before the pop but judged after it, so that an error from the getter travels on from the
  // frame beneath.
  Completion value = get_v(interp(), inner, "value");
  pop();
  if (!value) return absorb(std::move(value.error()));
  if (kind == ResumeKind::Return) {
    rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(*value)};
    return Step::Again;
  }
  return yield_star_done(target, stmt, env, std::move(*value), scope);
}

}  // namespace js::stepper
