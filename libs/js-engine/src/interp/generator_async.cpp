// The generator stepper's async steps: for await, yield* over an async
// iterator and awaited disposal, each frame suspending as an await does,
// and the settled values and rejections that resume them.
#include "interp/generator_stepper.hpp"

namespace js::stepper {

// ---- async bodies: for await, yield* over an async iterator, disposal
//
// Each of these frames waits by suspending the body as an `await` would;
// `async_phase` says what the frame waits for, and the settled value comes
// back through resume_async_frame (a rejection through deliver_async).

Result<Step> Stepper::start_for_await(const ForOfStmt& s, uint32_t env, LabelSet labels) {
  // The enclosing frame moves past the statement while it is still on top: after the push below,
  // top() means the loop frame. A failure in the head finds no loop frame yet, so it goes to
  // absorb without a pop.
  ++top().pc;
  Result<uint32_t> head = for_head_tdz_env(ev, s.var_kind, s.left, env, &s);
  if (!head) return absorb(std::move(head.error()));
  Completion subject = ev.eval(*s.right, *head);
  if (!subject) return absorb(std::move(subject.error()));
  Result<IteratorRecord> it = get_async_iterator_record(interp(), *subject);
  if (!it) return absorb(std::move(it.error()));
  // The frame shares its kind with a plain for-of but keeps the iterator and its next method in
  // place of a ValueWalk. Its awaited results come back through the ForOf cases of
  // resume_async_frame and deliver_async.
  GenFrame l;
  l.kind = GenFrame::Kind::ForOf;
  l.env = env;
  l.stmt = &s;
  l.labels = std::move(labels);
  l.iterator = std::move(it->iterator);
  l.next_method = std::move(it->next_method);
  push(std::move(l));
  return Step::Again;
}

// Calls next() and awaits its result.
Result<Step> Stepper::step_for_await() {
  // Starts one iteration: releases the records since the mark that bind_for_of_value set, then
  // asks for the next result. The mark goes back to SIZE_MAX so that the same range is not given
  // up twice.
  GenFrame& f = top();
  release_from(f.env_mark, f.env_made);
  f.env_mark = SIZE_MAX;
  // A next that is not callable fails here, at the first step, and not when the loop starts. The
  // frame is popped before absorb, so the error goes to what encloses the loop and the iterator's
  // return is not called.
  if (!f.next_method.is_function()) {
    pop();
    return absorb(type_error("iterator.next is not a function").error());
  }
  Completion r = call_value(interp(), f.next_method.as_function(), f.iterator, {});
  if (!r) {
    pop();
    return absorb(std::move(r.error()));
  }
  // The call may have run script and moved the frames, so the frame is fetched again and `f` is
  // not used. In a ForOf frame phase 1 waits for a next() result and phase 3 for the result of
  // return().
  top().async_phase = 1;
  return await_value(std::move(*r));
}

// One round of the delegation: the request in `received` is passed to the inner iterator's next,
// throw or return, and the body waits for the result in phase 1. The first round has no request
// and counts as next(undefined). resume_async_frame then yields the inner value or ends the
// delegation.
Result<Step> Stepper::step_async_yield_star() {
  GenFrame& f = top();
  std::optional<Resume> received = std::move(f.received);
  // Moving out of an optional leaves it engaged, so the reset is what marks the request as taken;
  // without it the next round could see a stale one.
  f.received.reset();
  JsValue iterator = f.iterator;
  ResumeKind kind = received ? received->kind : ResumeKind::Next;
  JsValue sent = received ? std::move(received->value) : JsValue::undefined();
  Completion result;
  if (kind == ResumeKind::Next) {
    if (!f.next_method.is_function()) {
      result = type_error("iterator.next is not a function");
    } else {
      JsValue arg[1] = {std::move(sent)};
      result = call_value(interp(), f.next_method.as_function(), iterator, arg);
    }
  } else {
    const char* name = kind == ResumeKind::Throw ? "throw" : "return";
    Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, name);
    if (!method) {
      pop();
      return absorb(std::move(method.error()));
    }
    if (!*method) {
      if (kind == ResumeKind::Return) {
        // No return method: the value is awaited, then returned.
        top().async_phase = 4;
        // In phase 4 the settled value becomes a Return completion of the body; a rejection goes
        // through deliver_async instead.
        return await_value(std::move(sent));
      }
      // No way to hand the throw on: close the iterator (awaiting its
      // return), then fail.
      Result<std::optional<FunctionId>> ret = get_iterator_method(interp(), iterator, "return");
      if (!ret) {
        pop();
        return absorb(std::move(ret.error()));
      }
      // Without a return method there is nothing to await, and the TypeError is raised at once.
      // With one, phase 3 raises the same error after the wait, unless the lookup or the call of
      // return fails first and its own error is passed on.
      if (!*ret) {
        pop();
        return absorb(type_error("The iterator does not provide a 'throw' method").error());
      }
      Completion closed = call_value(interp(), **ret, iterator, {});
      if (!closed) {
        pop();
        return absorb(std::move(closed.error()));
      }
      top().async_phase = 3;
      return await_value(std::move(*closed));
    }
    JsValue arg[1] = {std::move(sent)};
    result = call_value(interp(), **method, iterator, arg);
  }
  if (!result) {
    pop();
    return absorb(std::move(result.error()));
  }
  // Remembers which request this result answers. If the inner iterator reports done, a return
  // request must return from the body, while next and throw let the yield* expression finish with
  // the value.
  top().sent = kind;
  top().async_phase = 1;
  return await_value(std::move(*result));
}

// Disposes one entry per step, the last registered first; `index` is the number of entries left.
// Bit 1 of `phase` means that an await is owed for an entry without a method, and bit 2 that a
// disposal has been awaited. For a sync S registered before a methodless async N, N sets the owed
// bit, the await for it happens in phase 5, and then S is called.
Result<Step> Stepper::step_async_dispose() {
  GenFrame& f = top();
  bool owed = (f.phase & 1) != 0, awaited = (f.phase & 2) != 0;
  if (f.index == 0) {
    if (owed && !awaited) {
      f.phase &= static_cast<uint8_t>(~1u);
      f.async_phase = 5;
      return await_value(JsValue::undefined());
    }
    // The completion that was under way when disposal began is taken out before pop destroys the
    // frame, and then goes on outward. With none saved, the body simply continues.
    std::unique_ptr<Pending> saved = std::move(f.saved);
    pop();
    if (saved) rec.pending = std::move(*saved);
    return Step::Again;
  }
  DisposableResource r = f.entries[f.index - 1];
  if (!r.async && owed && !awaited) {
    // A sync disposal after an async registration without a method: the
    // owed await comes first.
    f.phase &= static_cast<uint8_t>(~1u);
    f.async_phase = 5;
    return await_value(JsValue::undefined());
  }
  if (!r.method.is_function()) {
    f.phase |= 1;
    --f.index;
    return Step::Again;
  }
  Completion c = call_value(interp(), r.method.as_function(), r.value, {});
  if (!c) {
    // An error that is not a script throw ends the stepping at once; it is neither merged with the
    // saved completion nor followed by further disposals.
    if (!c.error().is_thrown()) return std::unexpected(std::move(c.error()));
    if (r.async && r.from_sync) {
      // The sync method's throw is a rejection of the promise awaited.
      PromiseCapability cap = create_direct_capability(interp());
      reject_promise(interp(), *promise_row(interp(), cap.promise), thrown_value(interp(), std::move(c.error())));
      // The index stays as it is: the rejection comes back to deliver_async in phase 1, which
      // merges it and counts the entry off there.
      top().async_phase = 1;
      return await_value(cap.promise);
    }
    // A throw from a disposal does not stop the others. It is merged into the saved completion, an
    // empty one if there was none, and the next step takes the entry below.
    GenFrame& g = top();
    StmtResult merged = merge_disposal_failure(interp(), as_result(g.saved ? std::move(*g.saved) : Pending{}),
                                               std::move(c.error()));
    Pending p = JS_TRY(from_result(std::move(merged)));
    keep_saved(top(), std::move(p));
    --top().index;
    return Step::Again;
  }
  if (!r.async) {
    --top().index;
    return Step::Again;
  }
  top().async_phase = 1;
  // The result of a sync method standing in for an async one is dropped: undefined is awaited, so
  // a promise it returned is not waited for.
  return await_value(r.from_sync ? JsValue::undefined() : std::move(*c));
}

// Continues the top frame with a settled value. The phase is read and cleared first, so that the
// frame no longer counts as waiting while the code below calls getters or starts another wait.
Result<Step> Stepper::resume_async_frame(JsValue value) {
  GenFrame& f = top();
  uint8_t phase = f.async_phase;
  f.async_phase = 0;
  switch (f.kind) {
    case GenFrame::Kind::ForOf: {
      const auto& s = f.stmt->as<ForOfStmt>();
      if (phase == 3) {
        // The iterator's return result, awaited after an early exit.
        std::unique_ptr<Pending> saved = std::move(f.saved);
        pop();
        Pending p = saved ? std::move(*saved) : Pending{};
        // A throw that caused the early exit outranks a bad return result. After a `break`, a
        // return() that settles to 1 gives a TypeError; after a throw, the first error goes on.
        if (p.kind != Pending::Kind::Throw && !value.is_object_like())
          return absorb(type_error("iterator return result is not an object").error());
        rec.pending = std::move(p);
        return Step::Again;
      }
      if (!value.is_object_like()) {
        pop();
        return absorb(type_error("iterator result is not an object").error());
      }
      Completion done = get_v(interp(), value, "done");
      if (!done) {
        pop();
        return absorb(std::move(done.error()));
      }
      // When done is true the value property is not read, and the loop ends without a call to
      // return.
      if (to_boolean(*done)) {
        pop();
        return Step::Again;
      }
      Completion v = get_v(interp(), value, "value");
      if (!v) {
        pop();
        return absorb(std::move(v.error()));
      }
      return bind_for_of_value(s, std::move(*v));
    }
    case GenFrame::Kind::YieldStar: {
      if (phase == 2) {
        // The yielded value was taken; the next request goes to the inner
        // iterator.
        f.received = Resume{ResumeKind::Next, std::move(value)};
        // The frame stays on the stack, and step_async_yield_star takes the request in the next
        // round.
        return Step::Again;
      }
      if (phase == 4) {
        pop();
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(value)};
        return Step::Again;
      }
      if (phase == 3) {
        pop();
        if (!value.is_object_like()) return absorb(type_error("iterator return result is not an object").error());
        return absorb(type_error("The iterator does not provide a 'throw' method").error());
      }
      // Copied out first, because the getters below may run script that moves the frames, and pop
      // destroys this one before yield_star_done needs them.
      GenFrame::Target target = f.target;
      const Stmt* stmt = f.target_stmt;
      uint32_t env = f.env;
      std::optional<uint32_t> scope = f.scope;
      ResumeKind sent = f.sent;
      if (!value.is_object_like()) {
        pop();
        return absorb(type_error(fmt::format("Iterator result {} is not an object", display_value(value))).error());
      }
      Completion done = get_v(interp(), value, "done");
      if (!done) {
        pop();
        return absorb(std::move(done.error()));
      }
      Completion inner = get_v(interp(), value, "value");
      if (!inner) {
        pop();
        return absorb(std::move(inner.error()));
      }
      if (!to_boolean(*done)) {
        // The inner value goes to the caller as it is: no await of its own.
        top().async_phase = 2;
        out = std::move(*inner);
        rec.awaiting = false;
        rec.raw_yield = true;
        rec.pass_result = false;
        return Step::Suspend;
      }
      pop();
      if (sent == ResumeKind::Return) {
        rec.pending = Pending{Pending::Kind::Return, std::nullopt, std::nullopt, std::move(*inner)};
        return Step::Again;
      }
      return yield_star_done(target, stmt, env, std::move(*inner), scope);
    }
    case GenFrame::Kind::AsyncDispose:
      // Phase 1 has awaited a disposal, so the entry is counted off. Phase 5 only paid the owed
      // await, whose bit was cleared before suspending, and the entry at the index is still to be
      // handled.
      if (phase == 1) {
        f.phase |= 2;
        --f.index;
      }
      return Step::Again;
    default: return Step::Again;
  }
}

// Handles a completion other than a plain value that reaches the top frame. A phase other than 0
// tells that the frame was waiting, so this is about its own await; with phase 0 in a for await it
// comes from the loop body.
Result<Step> Stepper::deliver_async(Pending p) {
  GenFrame& f = top();
  uint8_t phase = f.async_phase;
  f.async_phase = 0;
  auto label_matches = [&](const GenFrame& g) { return label_targets_loop(p.label, g.labels); };
  switch (f.kind) {
    case GenFrame::Kind::ForOf: {
      if (phase == 1) {
        // next() or its promise failed: the iterator is not closed.
        pop();
        rec.pending = std::move(p);
        return Step::Again;
      }
      if (phase == 3) {
        // The awaited return result rejected: an earlier throw wins.
        std::unique_ptr<Pending> saved = std::move(f.saved);
        pop();
        rec.pending = saved && saved->kind == Pending::Kind::Throw ? std::move(*saved) : std::move(p);
        return Step::Again;
      }
      // The frame is left in place, so the next step calls next() again.
      if (p.kind == Pending::Kind::Continue && label_matches(f)) return Step::Again;
      bool consumed = p.kind == Pending::Kind::Break && label_matches(f);
      JsValue iterator = f.iterator;
      bool thrown = p.kind == Pending::Kind::Throw;
      // Leaving early closes the iterator: its return is called and awaited.
      Result<std::optional<FunctionId>> method = get_iterator_method(interp(), iterator, "return");
      Completion closed = JsValue::undefined();
      if (method && *method) closed = call_value(interp(), **method, iterator, {});
      EngineError* failure = !method ? &method.error() : !closed ? &closed.error() : nullptr;
      if (failure) {
        pop();
        // Order of precedence when closing fails: an error that is not a script throw ends
        // everything, then a throw from the body wins, and else the failure replaces the break,
        // continue or return.
        if (!failure->is_thrown()) return std::unexpected(std::move(*failure));
        if (thrown) rec.pending = std::move(p);
        else rec.pending = throw_pending(std::move(*failure));
        return Step::Again;
      }
      if (!*method) {
        pop();
        if (!consumed) rec.pending = std::move(p);
        return Step::Again;
      }
      GenFrame& g = top();
      // A break meant for this loop is saved as an empty completion, so the body goes on after the
      // loop once the return result has settled. Others are saved whole and resume then.
      keep_saved(g, consumed ? Pending{} : std::move(p));
      g.async_phase = 3;
      return await_value(std::move(*closed));
    }
    case GenFrame::Kind::YieldStar: {
      if (phase == 2 && (p.kind == Pending::Kind::Throw || p.kind == Pending::Kind::Return)) {
        // A throw or return request at the yield goes to the inner iterator.
        if (p.kind == Pending::Kind::Throw)
          f.received = Resume{ResumeKind::Throw, thrown_value(interp(), std::move(*p.error))};
        else
          f.received = Resume{ResumeKind::Return, std::move(p.value)};
        return Step::Again;
      }
      // In the waiting phases the failure is that of the inner iterator or of its closing, so it
      // ends the delegation and is not sent back in.
      pop();
      rec.pending = std::move(p);
      return Step::Again;
    }
    case GenFrame::Kind::AsyncDispose: {
      if (phase == 1 && p.kind == Pending::Kind::Throw) {
        StmtResult merged = merge_disposal_failure(interp(), as_result(f.saved ? std::move(*f.saved) : Pending{}),
                                                   std::move(*p.error));
        Pending s2 = JS_TRY(from_result(std::move(merged)));
        GenFrame& g = top();
        keep_saved(g, std::move(s2));
        // The same bookkeeping as for a settled disposal: a rejected one was awaited too and is
        // finished.
        g.phase |= 2;
        --g.index;
        return Step::Again;
      }
      pop();
      rec.pending = std::move(p);
      return Step::Again;
    }
    default: break;
  }
  pop();
  rec.pending = std::move(p);
  return Step::Again;
}

}  // namespace js::stepper
