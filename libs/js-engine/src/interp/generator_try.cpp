// The generator stepper's try statements: the catch clause's binding, the
// finally block run on every way out, and the completion it holds meanwhile.
#include "interp/generator_stepper.hpp"

namespace js::stepper {

Result<Step> Stepper::step_try() {
  GenFrame& f = top();
  const auto& s = f.stmt->as<TryStmt>();
  if (f.phase < 2 && s.finalizer) {
    f.phase = 2;
    f.saved.reset();
    uint32_t env = f.env;
    Result<void> r = push_block(*s.finalizer, env);
    if (!r) return absorb(std::move(r.error()));
    return Step::Again;
  }
  std::unique_ptr<Pending> saved = std::move(f.saved);
  pop();
  if (saved) rec.pending = std::move(*saved);
  return Step::Again;
}

Result<Step> Stepper::deliver_to_try(Pending p) {
  GenFrame& f = top();
  const auto& s = f.stmt->as<TryStmt>();
  if (f.phase == 0 && p.kind == Pending::Kind::Throw && s.handler) {
    JsValue caught = thrown_value(interp(), std::move(*p.error));
    uint32_t env = f.env;
    f.phase = 1;
    // The catch clause's record goes with the try statement.
    f.env_mark = ev.envs.size();
    f.env_made = ev.functions_made;
    Result<uint32_t> catch_env = ev.new_env(env);
    if (!catch_env) return absorb(std::move(catch_env.error()));
    if (s.param && s.param->kind != Pattern::Kind::Identifier && pattern_contains_yield(s.param)) {
      // A pattern holding a yield binds as the handler's first statement.
      Result<void> r = ev.put_binding(*catch_env, "%caught", Binding{std::move(caught), true, true});
      if (!r) return absorb(std::move(r.error()));
      r = push_block(*caught_handler(s), *catch_env);
      if (!r) return absorb(std::move(r.error()));
      return Step::Again;
    }
    if (s.param) {
      Result<void> r;
      if (s.param->kind == Pattern::Kind::Identifier)
        r = ev.put_binding(*catch_env, s.param->name, Binding{std::move(caught), true, true});
      else
        r = declare_and_bind_pattern(ev, *s.param, std::move(caught), *catch_env);
      if (!r) return absorb(std::move(r.error()));
      std::vector<std::string> names;
      bound_names(*s.param, names);
      ev.number_bindings(*catch_env, &s, names);
    }
    Result<void> r = push_block(*s.handler, *catch_env);
    if (!r) return absorb(std::move(r.error()));
    return Step::Again;
  }
  if (f.phase < 2 && s.finalizer) {
    f.phase = 2;
    f.saved = std::make_unique<Pending>(std::move(p));
    // Its storage is counted with the frame's.
    f.side_bytes += sizeof(Pending);
    rec.charged_bytes += sizeof(Pending);
    ev.interp.heap.grow_storage(sizeof(Pending));
    uint32_t env = f.env;
    Result<void> r = push_block(*s.finalizer, env);
    if (!r) return absorb(std::move(r.error()));
    return Step::Again;
  }
  pop();
  rec.pending = std::move(p);
  return Step::Again;
}

}  // namespace js::stepper
