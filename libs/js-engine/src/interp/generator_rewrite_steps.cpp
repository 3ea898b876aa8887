// The generator stepper's side of the expression rewrite: a statement
// whose yield stands inside an expression is run as its rewritten
// statements (generator_rewrite.cpp), and the hidden %dstr helper those
// call to take a destructuring pattern apart.
#include "interp/generator_stepper.hpp"

namespace js::stepper {

// ---- destructuring steps

// The helper a destructuring pattern holding a yield is taken apart into
// (see the rewriting): the first argument says which step.
Completion destructure_step(Interp& interp, uint32_t, const JsValue&, std::span<const JsValue> args) {
  Evaluator* ev = running_evaluator(interp);
  if (!ev || args.size() < 2 || !args[0].is_number()) return JsValue::undefined();
  GeneratorState& g = generator_state(*ev);
  auto op = static_cast<DestructureOp>(static_cast<int>(args[0].as_number()));
  const JsValue& arg = args[1];
  auto walk_at = [&]() -> std::optional<ValueWalk>* {
    if (!arg.is_number()) return nullptr;
    auto row = static_cast<size_t>(arg.as_number());
    return row < g.walks.size() ? &g.walks[row] : nullptr;
  };
  auto release = [&](std::optional<ValueWalk>* w) {
    w->reset();
    g.free_walks.push_back(static_cast<uint32_t>(w - g.walks.data()));
  };
  switch (op) {
    case DestructureOp::Open: {
      ValueWalk walk = JS_TRY(ValueWalk::open(interp, arg));
      uint32_t row;
      if (!g.free_walks.empty()) {
        row = g.free_walks.back();
        g.free_walks.pop_back();
      } else {
        interp.heap.grow_storage(sizeof(std::optional<ValueWalk>));
        row = static_cast<uint32_t>(g.walks.size());
        g.walks.emplace_back();
      }
      g.walks[row] = std::move(walk);
      return JsValue::number(row);
    }
    case DestructureOp::Step: {
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w || (*w)->done()) return JsValue::undefined();
      std::optional<JsValue> v = JS_TRY((*w)->step(interp));
      return v ? std::move(*v) : JsValue::undefined();
    }
    case DestructureOp::Rest: {
      std::optional<ValueWalk>* w = walk_at();
      std::vector<JsValue> values;
      if (w && *w) {
        JS_CHECK((*w)->charge_rest(interp));
        while (!(*w)->done()) {
          std::optional<JsValue> v = JS_TRY((*w)->step(interp));
          if (!v) break;
          if (values.size() >= kMaxArrayLength) return range_error("Invalid array length");
          values.push_back(std::move(*v));
        }
      }
      return JsValue::object(
          create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], values));
    }
    case DestructureOp::Abrupt: {
      // The pattern ends with a throw: the iterator is closed and what its
      // return method does is not seen, but an abort still ends the run.
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w) return JsValue::undefined();
      ValueWalk walk = std::move(**w);
      release(w);
      Result<void> r = walk.close(interp, std::unexpected(type_error("").error()));
      if (!r && !r.error().is_thrown()) return std::unexpected(std::move(r.error()));
      return JsValue::undefined();
    }
    case DestructureOp::Close: {
      std::optional<ValueWalk>* w = walk_at();
      if (!w || !*w) return JsValue::undefined();
      ValueWalk walk = std::move(**w);
      release(w);
      JS_CHECK(walk.close(interp, Result<void>{}));
      return JsValue::undefined();
    }
    case DestructureOp::Require:
      if (arg.is_nullish()) return type_error("cannot destructure 'null' or 'undefined'");
      return JsValue::undefined();
    case DestructureOp::Key: {
      PropertyKey k = JS_TRY(to_property_key(interp, arg));
      return k.is_symbol() ? JsValue::symbol(k.sym()) : JsValue::string(k.text());
    }
    case DestructureOp::Callable:
      // As the evaluator says it for a callee that is not a function.
      if (!arg.is_function())
        return type_error(fmt::format("{} is not a function (got {})",
                                      args.size() > 2 && args[2].is_string() ? args[2].as_string().view() : "expression",
                                      typeof_name(interp, arg)));
      return JsValue::undefined();
    case DestructureOp::Call: {
      if (!arg.is_function() || args.size() < 3) return type_error("expression is not a function");
      return call_value(interp, arg.as_function(), args[2], args.subspan(3));
    }
    case DestructureOp::RestObject: {
      std::vector<PropertyKey> used;
      for (size_t i = 2; i < args.size(); ++i) used.push_back(JS_TRY(to_property_key(interp, args[i])));
      return destructuring_rest_object(*ev, arg, used);
    }
  }
  return JsValue::undefined();
}

Result<Step> Stepper::push_rewrite(const Stmt& s, uint32_t env) {
  GeneratorState& g = generator_state(ev);
  // A statement the rewriting made that would need it again holds a yield
  // where no rewrite reaches.
  if (g.made_by_rewrite.count(&s)) return syntax_error(kExpressionPositionRefusal);
  auto it = g.rewrites.find(&s);
  if (it == g.rewrites.end()) {
    it = g.rewrites.emplace(&s, rewrite_statement(g.arena, s)).first;
    g.made_by_rewrite.insert(it->second.made.begin(), it->second.made.end());
  }
  const Rewrite& rw = it->second;
  if (rw.refusal) return syntax_error(*rw.refusal);
  for (uint32_t i = 0; i < rw.temps; ++i)
    JS_CHECK(ev.put_binding(env, fmt::format("%t{}", i), Binding{JsValue::undefined(), true, true}));
  if (rw.head) JS_CHECK(ev.put_binding(env, std::string(kLoopHeadName), Binding{JsValue::undefined(), true, true}));
  if (rw.helpers) {
    if (!g.destructure_helper) g.destructure_helper = make_closure(interp(), destructure_step, 0, 1);
    JS_CHECK(ev.put_binding(env, std::string(kDestructureHelper),
                            Binding{JsValue::function(*g.destructure_helper), true, true}));
  }
  g.unscoped.insert(rw.unscoped.begin(), rw.unscoped.end());
  GenFrame& parent = top();
  ++parent.pc;
  GenFrame b;
  b.kind = GenFrame::Kind::Block;
  b.env = env;
  b.stmts = &rw.stmts;
  // A rewritten `using` declaration registers where the original would.
  b.scope = parent.scope;
  push(std::move(b));
  return Step::Again;
}

}  // namespace js::stepper
