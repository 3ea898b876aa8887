// Expression evaluation: the dispatcher, references, unary, update,
// logical, assignment and call expressions.
#include <cmath>

#include <fmt/format.h>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

// Charges one step, then estimates native stack use from the address of a local, taking the stack
// to grow downward. With stack_base 0x10000, a budget of 0x4000 and the local at 0xB000, the
// distance 0x5000 exceeds the budget and a RangeError results. A stack_base of zero turns the
// depth test off.
Result<void> Evaluator::checkpoint() {
  JS_CHECK(charge_step(interp));
  char probe;
  auto here = reinterpret_cast<uintptr_t>(&probe);
  if (stack_base && stack_base > here && stack_base - here > stack_budget) return range_error(kCallStackText);
  return {};
}

namespace {

Completion unsupported(std::string_view what) {
  return syntax_error(fmt::format("{} is not supported in this build", what));
}

// Maps a compound assignment to its arithmetic or bitwise operator. For plain and logical
// assignments it returns nullopt and leaves `out` untouched.
std::optional<AssignOp> binary_for(AssignOp op, BinaryOp& out) {
  switch (op) {
    case AssignOp::Add: out = BinaryOp::Add; break;
    case AssignOp::Sub: out = BinaryOp::Sub; break;
    case AssignOp::Mul: out = BinaryOp::Mul; break;
    case AssignOp::Div: out = BinaryOp::Div; break;
    case AssignOp::Mod: out = BinaryOp::Mod; break;
    case AssignOp::Exp: out = BinaryOp::Exp; break;
    case AssignOp::Shl: out = BinaryOp::Shl; break;
    case AssignOp::Shr: out = BinaryOp::Shr; break;
    case AssignOp::UShr: out = BinaryOp::UShr; break;
    case AssignOp::BitAnd: out = BinaryOp::BitAnd; break;
    case AssignOp::BitOr: out = BinaryOp::BitOr; break;
    case AssignOp::BitXor: out = BinaryOp::BitXor; break;
    default: return std::nullopt;
  }
  return op;
}

}  // namespace

// Evaluates the base and key of a target once and keeps the results, so that `a[f()] += 1` can
// read and then write the same property while f runs a single time. Nothing is read from or
// written to the target here.
Result<Reference> Evaluator::eval_reference(const Expr& e, uint32_t env) {
  if (e.kind == ExprKind::Identifier) {
    Reference r;
    r.kind = Reference::Kind::Binding;
    r.name = e.as<IdentifierExpr>().name;
    // This is where the search starts, not where the name was found: get_reference and
    // put_reference each walk the chain again.
    r.env = env;
    return r;
  }
  if (e.kind == ExprKind::Member) {
    const auto& m = e.as<MemberExpr>();
    Reference r;
    r.kind = Reference::Kind::Property;
    r.base = JS_TRY(eval(*m.object, env));
    if (m.property.kind == MemberProp::Kind::Name) {
      r.key = PropertyKey(std::string_view(m.property.name));
    } else if (m.property.kind == MemberProp::Kind::Computed) {
      JsValue k = JS_TRY(eval(*m.property.computed, env));
      // The base is checked after the key expression has run but before the key is converted, so
      // `null[k]` evaluates k yet never calls its toString. A named key skips this check; its
      // nullish base is left for the user of the reference to handle.
      if (r.base.is_nullish()) {
        std::string shown = k.is_symbol() ? "Symbol()" : display_value(k);
        return type_error(fmt::format("Cannot read properties of {} (reading '{}')", display_value(r.base), shown));
      }
      r.key = JS_TRY(to_property_key(interp, k));
    } else {
      return syntax_error("private class elements are not yet supported");
    }
    return r;
  }
  return syntax_error("invalid assignment target");
}

// Reads through the reference. A missing name is an error here, since for_typeof is false;
// eval_unary therefore calls get_identifier itself for `typeof name`.
Completion Evaluator::get_reference(const Reference& r) {
  if (r.kind == Reference::Kind::Binding) return get_identifier(r.env, r.name, false);
  if (r.base.is_nullish()) {
    std::string shown = r.key.is_symbol() ? "Symbol()" : std::string(r.key.view());
    return type_error(fmt::format("Cannot read properties of {} (reading '{}')", display_value(r.base), shown));
  }
  return get_by_key(interp, r.base, r.key);
}

Result<void> Evaluator::put_reference(const Reference& r, JsValue v) {
  if (r.kind == Reference::Kind::Binding) return set_identifier(r.env, r.name, std::move(v));
  if (r.base.is_nullish()) {
    std::string shown = r.key.is_symbol() ? "Symbol()" : std::string(r.key.view());
    return type_error(fmt::format("Cannot set properties of {} (setting '{}')", display_value(r.base), shown));
  }
  // Symbol keys have no text to view, so they take their own setters. In both branches strict mode
  // selects the variant that turns a refused write into an error.
  if (r.key.is_symbol()) {
    if (strict) return set_v_symbol_or_throw(interp, r.base, r.key.sym(), std::move(v));
    return set_v_symbol(interp, r.base, r.key.sym(), std::move(v));
  }
  if (strict) return set_or_throw(interp, r.base, r.key.view(), std::move(v));
  return set_v(interp, r.base, r.key.view(), std::move(v));
}

// Nested expressions come back through this function, so the checkpoint at its top bounds both
// total work and recursion depth.
Completion Evaluator::eval(const Expr& e, uint32_t env) {
  JS_CHECK(checkpoint());
  switch (e.kind) {
    case ExprKind::Number: return JsValue::number(e.as<NumberExpr>().value);
    case ExprKind::String: return JsValue::string(e.as<StringExpr>().value);
    case ExprKind::Boolean: return JsValue::boolean(e.as<BooleanExpr>().value);
    case ExprKind::Null: return JsValue::null();
    case ExprKind::Identifier: return get_identifier(env, e.as<IdentifierExpr>().name, false);
    case ExprKind::This: return this_value(env);
    case ExprKind::Template: {
      const auto& t = e.as<TemplateExpr>();
      std::string out;
      for (size_t i = 0; i < t.quasis.size(); ++i) {
        // The limit is tested before each append, so the buffer never grows past kMaxStringBytes.
        if (out.size() + t.quasis[i].size() > kMaxStringBytes) return range_error("Invalid string length");
        out += t.quasis[i];
        // Literal pieces and expressions alternate, with a last piece after the final expression.
        // For `a${1}b` the buffer goes "a", "a1", "a1b", and the second pass finds no expression
        // left.
        if (i < t.exprs.size()) {
          JsValue v = JS_TRY(eval(*t.exprs[i], env));
          JsString s = JS_TRY(to_js_string(interp, v));
          if (out.size() + s.byte_size() > kMaxStringBytes) return range_error("Invalid string length");
          out += s.view();
        }
      }
      return JsValue::string(JsString(out));
    }
    case ExprKind::Member: {
      Reference r = JS_TRY(eval_reference(e, env));
      return get_reference(r);
    }
    case ExprKind::Object: {
      const auto& o = e.as<ObjectExpr>();
      ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
      JsValue target = JsValue::object(obj);
      // Properties are handled in source order, with a computed key evaluated and converted before
      // its value. An error midway abandons the object.
      for (const ObjectProp& p : o.props) {
        if (p.kind != ObjectProp::Kind::KeyValue || p.is_proto_setter) return unsupported("this object literal form");
        PropertyKey key{""};
        switch (p.key.kind) {
          case PropName::Kind::Identifier: case PropName::Kind::String: key = PropertyKey(std::string_view(p.key.text)); break;
          case PropName::Kind::Number: key = PropertyKey(std::string_view(number_to_string(p.key.number))); break;
          case PropName::Kind::Computed: {
            JsValue k = JS_TRY(eval(*p.key.computed, env));
            key = JS_TRY(to_property_key(interp, k));
            break;
          }
          case PropName::Kind::Private: return unsupported("a private name");
        }
        // eval_named also receives the key's text, so the value can be given a name. A symbol key
        // has no such text and uses plain eval.
        JsValue v = key.is_symbol() ? JS_TRY(eval(*p.value, env)) : JS_TRY(eval_named(*p.value, env, key.view()));
        JS_TRY(create_data_property(interp, target, key, std::move(v)));
      }
      return target;
    }
    case ExprKind::Array: {
      const auto& a = e.as<ArrayExpr>();
      std::vector<JsValue> values;
      for (const Expr* el : a.elements) {
        // A null element pointer stands for a hole, so it must be tested before el->kind is read.
        if (!el) return unsupported("an array hole");
        if (el->kind == ExprKind::Spread) return unsupported("spread");
        values.push_back(JS_TRY(eval(*el, env)));
      }
      return JsValue::object(create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], values));
    }
    case ExprKind::Unary: return eval_unary(e.as<UnaryExpr>(), env);
    case ExprKind::Update: return eval_update(e.as<UpdateExpr>(), env);
    case ExprKind::Binary: {
      const auto& b = e.as<BinaryExpr>();
      // Both operands are evaluated, left first, before apply_binary converts either one.
      JsValue l = JS_TRY(eval(*b.left, env));
      JsValue r = JS_TRY(eval(*b.right, env));
      return apply_binary(interp, b.op, l, r);
    }
    case ExprKind::Logical: {
      const auto& l = e.as<LogicalExpr>();
      JsValue left = JS_TRY(eval(*l.left, env));
      bool take_left = l.op == LogicalOp::And ? !to_boolean(left)
                       : l.op == LogicalOp::Or ? to_boolean(left)
                                               : !left.is_nullish();
      if (take_left) return left;
      return eval(*l.right, env);
    }
    case ExprKind::Assign: return eval_assign(e.as<AssignExpr>(), env);
    case ExprKind::Conditional: {
      const auto& c = e.as<ConditionalExpr>();
      JsValue t = JS_TRY(eval(*c.test, env));
      return eval(to_boolean(t) ? *c.consequent : *c.alternate, env);
    }
    case ExprKind::Sequence: {
      JsValue last;
      for (const Expr* x : e.as<SequenceExpr>().exprs) last = JS_TRY(eval(*x, env));
      return last;
    }
    case ExprKind::Call: return eval_call(e.as<CallExpr>(), env);
    case ExprKind::BigInt: return unsupported("a BigInt literal");
    case ExprKind::RegExp: return unsupported("a regular expression");
    case ExprKind::TaggedTemplate: return unsupported("a tagged template");
    case ExprKind::Function: return eval_function(e.as<FunctionExpr>(), env);
    case ExprKind::New: return unsupported("new");
    case ExprKind::NewTarget: return unsupported("new.target");
    case ExprKind::Spread: return unsupported("spread");
    case ExprKind::Class: return unsupported("a class");
    case ExprKind::Super: return syntax_error("'super' keyword unexpected here");
    case ExprKind::Yield: return unsupported("yield");
    case ExprKind::Await: return unsupported("await");
    case ExprKind::PrivateIn: return syntax_error("private class elements are not yet supported");
  }
  return unsupported("this expression");
}

Completion Evaluator::eval_unary(const UnaryExpr& e, uint32_t env) {
  switch (e.op) {
    case UnaryOp::Typeof: {
      JsValue v;
      // A bare name is looked up with for_typeof set, so an undeclared one yields "undefined"
      // instead of a ReferenceError. Other operands are evaluated normally and pass their errors
      // on.
      if (e.operand->kind == ExprKind::Identifier) v = JS_TRY(get_identifier(env, e.operand->as<IdentifierExpr>().name, true));
      else v = JS_TRY(eval(*e.operand, env));
      return JsValue::string(typeof_name(interp, v));
    }
    case UnaryOp::Delete: {
      if (e.operand->kind == ExprKind::Identifier)
        return JsValue::boolean(JS_TRY(delete_identifier(env, e.operand->as<IdentifierExpr>().name)));
      if (e.operand->kind != ExprKind::Member) {
        // The operand is still evaluated for its side effects and errors, though there is no
        // reference to delete.
        JS_TRY(eval(*e.operand, env));
        return JsValue::boolean(true);
      }
      // The property is only located, not read, so deleting it does not run its getter.
      Reference r = JS_TRY(eval_reference(*e.operand, env));
      if (r.base.is_nullish())
        return type_error(fmt::format("Cannot delete property of {}", display_value(r.base)));
      auto obj = object_of(interp, r.base);
      // A primitive base for which object_of gives no object has nothing to remove, which counts
      // as success.
      if (!obj) return JsValue::boolean(true);
      bool done = JS_TRY(object_delete(interp, *obj, r.key));
      // A refused deletion is an error in strict code and the value false otherwise.
      if (!done && strict) return type_error("Cannot delete property in strict mode");
      return JsValue::boolean(done);
    }
    default: break;
  }
  JsValue v = JS_TRY(eval(*e.operand, env));
  switch (e.op) {
    case UnaryOp::Not: return JsValue::boolean(!to_boolean(v));
    case UnaryOp::Void: return JsValue::undefined();
    case UnaryOp::Plus: return JsValue::number(JS_TRY(to_number(interp, v)));
    case UnaryOp::Neg: case UnaryOp::BitNot: {
      // Conversion to a primitive comes first because an object may convert to a BigInt, which has
      // to be caught before to_number.
      JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::Number));
      if (p.is_bigint()) return type_error("BigInt arithmetic is not available in this build");
      double d = JS_TRY(to_number(interp, p));
      // BitNot works on the 32-bit integer: `~5` is -6, and `~5.7` is also -6 because the fraction
      // is dropped. Negating the double keeps signed zero, so `-0` is negative zero.
      return JsValue::number(e.op == UnaryOp::Neg ? -d : static_cast<double>(~to_int32(d)));
    }
    default: break;
  }
  return unsupported("this operator");
}

// Resolves the target once, reads it, converts it to a number and writes the changed number back.
// The postfix form returns the converted old value, not the original: with x = "5", `x++` returns
// the number 5 and stores 6.
Completion Evaluator::eval_update(const UpdateExpr& e, uint32_t env) {
  Reference r = JS_TRY(eval_reference(*e.operand, env));
  JsValue old = JS_TRY(get_reference(r));
  JsValue p = JS_TRY(to_primitive(interp, old, PrimitiveHint::Number));
  if (p.is_bigint()) return type_error("BigInt arithmetic is not available in this build");
  double d = JS_TRY(to_number(interp, p));
  double n = e.op == UpdateOp::Increment ? d + 1 : d - 1;
  JS_CHECK(put_reference(r, JsValue::number(n)));
  return JsValue::number(e.prefix ? n : d);
}

Completion Evaluator::eval_assign(const AssignExpr& e, uint32_t env) {
  // An array or object literal on the left of `=` is a destructuring pattern.
  if (e.op == AssignOp::Assign && (e.target->kind == ExprKind::Array || e.target->kind == ExprKind::Object)) {
    // The right side is evaluated before the pattern is touched, and the whole value is the
    // result, whatever parts the pattern picks out.
    JsValue v = JS_TRY(eval(*e.value, env));
    JS_CHECK(assign_pattern(*this, *e.target, v, env));
    return v;
  }
  if (e.target->kind != ExprKind::Identifier && e.target->kind != ExprKind::Member)
    return unsupported("a destructuring assignment");
  // The target's base and key are evaluated before the right side, so in `a[i] = i = 2` the
  // element is chosen by the old i.
  Reference r = JS_TRY(eval_reference(*e.target, env));
  if (e.op == AssignOp::Assign) {
    // Assigning to a plain name passes that name along for the value, as `f = function () {}`
    // needs; a property target does not.
    JsValue v = r.kind == Reference::Kind::Binding ? JS_TRY(eval_named(*e.value, env, r.name)) : JS_TRY(eval(*e.value, env));
    JS_CHECK(put_reference(r, v));
    return v;
  }
  // The old value is taken before the right side runs. With x = 1, `x += (x = 5)` adds 1 and 5 and
  // stores 6.
  JsValue old = JS_TRY(get_reference(r));
  if (e.op == AssignOp::And || e.op == AssignOp::Or || e.op == AssignOp::Coalesce) {
    bool keep = e.op == AssignOp::And ? !to_boolean(old) : e.op == AssignOp::Or ? to_boolean(old) : !old.is_nullish();
    // Short-circuiting skips the write as well as the right side, so `c ||= 2` on a constant
    // holding 1 returns 1 without an assignment error.
    if (keep) return old;
    JsValue v = JS_TRY(eval(*e.value, env));
    JS_CHECK(put_reference(r, v));
    return v;
  }
  BinaryOp op = BinaryOp::Add;
  // The result can be ignored because plain and logical assignments have already returned above,
  // which leaves only operators that binary_for maps.
  binary_for(e.op, op);
  JsValue rhs = JS_TRY(eval(*e.value, env));
  JsValue v = JS_TRY(apply_binary(interp, op, old, rhs));
  JS_CHECK(put_reference(r, v));
  return v;
}

namespace {

// The callee text of "is not a function": a name, the last property name of
// a member chain, or "expression".
std::string callee_display_name(const Expr& callee) {
  if (callee.kind == ExprKind::Identifier) return callee.as<IdentifierExpr>().name;
  if (callee.kind == ExprKind::Member) {
    const auto& m = callee.as<MemberExpr>();
    if (m.property.kind == MemberProp::Kind::Name) return m.property.name;
  }
  return "expression";
}

}  // namespace

// Finds the callee and its receiver, checks that it can be called, then evaluates the arguments
// and makes the call. An error at one stage stops the later ones.
Completion Evaluator::eval_call(const CallExpr& e, uint32_t env) {
  JsValue callee, this_value;
  if (e.callee->kind == ExprKind::Member) {
    Reference r = JS_TRY(eval_reference(*e.callee, env));
    // This has to come before get_reference, which reports an error for a nullish base.
    if (e.optional && r.base.is_nullish()) return JsValue::undefined();
    callee = JS_TRY(get_reference(r));
    // A method call passes the object it was read from as `this`. For other callees this_value
    // keeps its default.
    this_value = r.base;
  } else {
    callee = JS_TRY(eval(*e.callee, env));
  }
  // An optional call on a missing function ends here, so its arguments are not evaluated.
  if (e.optional && callee.is_nullish()) return JsValue::undefined();
  // A callee that is not a function is reported before the arguments run.
  if (!callee.is_function())
    return type_error(fmt::format("{} is not a function (got {})", callee_display_name(*e.callee),
                                  typeof_name(interp, callee)));
  std::vector<JsValue> args;
  for (const Expr* a : e.args) {
    if (a->kind == ExprKind::Spread) return unsupported("spread");
    // Arguments run left to right, and the first error leaves before the function is entered.
    args.push_back(JS_TRY(eval(*a, env)));
  }
  return call_value(interp, callee.as_function(), this_value, args);
}

}  // namespace js
