// [[Construct]]: the `new` expression, argument lists, the construction
// dispatcher, the constructors it builds itself, and IsConstructor,
// SpeciesConstructor and GetPrototypeFromConstructor.
#include <algorithm>

#include <fmt/format.h>

#include "builtins/bigint/bigint.hpp"
#include "builtins/collections/collections.hpp"
#include "builtins/date/date.hpp"
#include "builtins/temporal/temporal.hpp"
#include "builtins/error/error.hpp"
#include "builtins/promise/promise.hpp"
#include "builtins/regexp/regexp.hpp"
#include "builtins/symbol/symbol.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {
namespace {

// An intrinsic slot can be empty, and an empty slot matches no function, so construct_builtin then
// passes on to its next case.
bool is_intrinsic(const Interp& interp, Intrinsic slot, FunctionId f) {
  const auto& s = interp.intrinsics[slot];
  return s && *s == f;
}

// The "name" of a function read without running getters, for messages.
std::string function_display_name(Interp& interp, FunctionId f) {
  JsValue n = get_data_value(interp.heap, function_object_id(interp, f), "name");
  if (n.is_string() && !n.as_string().empty()) return n.as_string().str();
  return "value";
}

// The TypeError of a construction of `f`, which is no constructor. (Out of
// line: the constructions that go on hold no frame for its message.)
[[gnu::noinline, gnu::cold]] std::unexpected<EngineError> not_a_constructor(Interp& interp, FunctionId f) {
  return type_error(fmt::format("{} is not a constructor", function_display_name(interp, f)));
}

// A missing argument reads as undefined, as a script would see it. The static value lets both
// cases return a reference. A reference into `args` holds only while that list is left alone.
const JsValue& arg(const std::vector<JsValue>& args, size_t i) {
  static const JsValue undefined;
  return i < args.size() ? args[i] : undefined;
}

// The callers convert the argument before they call, so a failing conversion ends the construction
// before `prototype` is read from new_target. That read can run script and fail, so the object is
// allocated only after it.
Completion wrap_primitive(Interp& interp, JsValue v, FunctionId new_target, Intrinsic default_proto) {
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[default_proto]));
  ObjId obj = alloc_object(interp.heap, proto);
  set_object_data(interp.heap, obj, slot::PrimitiveWrapper{std::move(v)});
  return JsValue::object(obj);
}

// The steps run in a fixed order that script can observe: prototype lookup, conversion of the
// message, then the cause. A failure in any of them drops the half-made object.
Completion construct_error(Interp& interp, ErrorKind kind, const std::vector<JsValue>& args, FunctionId new_target) {
  auto proto = JS_TRY(get_prototype_from_constructor(
      interp, new_target, interp.intrinsics[Intrinsics::error_prototype(kind)]));
  ObjId obj = alloc_object(interp.heap, proto);
  // display_outcome tests this mark to decide whether an uncaught object is shown by its stored
  // name and message.
  interp.heap.at(obj).error_data = 1;
  // An undefined message defines no own property, so `new Error()` and `new Error(undefined)` both
  // show the message found along the prototype chain.
  if (!arg(args, 0).is_undefined()) {
    JsString msg = JS_TRY(to_js_string(interp, args[0]));
    define_str_property(interp.heap, obj, "message", Property::data(JsValue::string(std::move(msg)), true, false, true));
  }
  if (args.size() > 1) JS_CHECK(install_error_cause(interp, obj, &args[1]));
  return JsValue::object(obj);
}

// The constructors whose objects the dispatcher makes itself; none when
// `f` is none of them.
std::optional<Completion> construct_builtin(Interp& interp, FunctionId f, std::vector<JsValue>& args,
                                            FunctionId new_target) {
  // The slot is computed as ErrorCtor plus the number of the kind, so the error constructors must
  // stand in Intrinsic in the same order as in ErrorKind, without gaps. A kind numbered 2 is
  // looked up two slots after ErrorCtor. Reordering one enum alone would build errors of the wrong
  // kind.
  for (ErrorKind kind : {ErrorKind::Error, ErrorKind::TypeError, ErrorKind::RangeError, ErrorKind::ReferenceError,
                         ErrorKind::SyntaxError, ErrorKind::URIError, ErrorKind::EvalError}) {
    Intrinsic slot = static_cast<Intrinsic>(static_cast<int>(Intrinsic::ErrorCtor) + static_cast<int>(kind));
    if (is_intrinsic(interp, slot, f)) return construct_error(interp, kind, args, new_target);
  }
  if (is_intrinsic(interp, Intrinsic::BooleanCtor, f))
    return wrap_primitive(interp, JsValue::boolean(to_boolean(arg(args, 0))), new_target, Intrinsic::BooleanPrototype);
  if (is_intrinsic(interp, Intrinsic::NumberCtor, f)) {
    double d = 0;
    // No argument and an undefined argument differ: `new Number()` wraps 0, while `new
    // Number(undefined)` goes through to_number and wraps NaN.
    if (!args.empty()) {
      JsValue p = args[0];
      // An object is reduced to a primitive first because the result may be a BigInt, which needs
      // its own conversion: to_number refuses BigInts, yet `new Number(10n)` must wrap 10.
      if (p.is_object_like()) {
        auto prim = to_primitive(interp, p, PrimitiveHint::Number);
        if (!prim) return std::unexpected(std::move(prim.error()));
        p = std::move(*prim);
      }
      if (p.is_bigint()) {
        d = bigint_to_f64(p.as_bigint());
      } else {
        auto n = to_number(interp, p);
        if (!n) return std::unexpected(std::move(n.error()));
        d = *n;
      }
    }
    return wrap_primitive(interp, JsValue::number(d), new_target, Intrinsic::NumberPrototype);
  }
  if (is_intrinsic(interp, Intrinsic::StringCtor, f)) {
    JsString s;
    // The list is tested rather than the value: `new String()` wraps the empty string, `new
    // String(undefined)` the text "undefined".
    if (!args.empty()) {
      auto t = to_js_string(interp, args[0]);
      if (!t) return std::unexpected(std::move(t.error()));
      s = std::move(*t);
    }
    return wrap_primitive(interp, JsValue::string(std::move(s)), new_target, Intrinsic::StringPrototype);
  }
  if (is_intrinsic(interp, Intrinsic::IteratorCtor, f)) {
    // A direct `new Iterator()` has new_target equal to `f` and is refused. A subclass calling
    // super() arrives with itself as new_target and gets a plain object with the prototype of the
    // subclass.
    if (new_target == f) return type_error("Abstract class Iterator not directly constructable");
    auto proto = get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::IteratorPrototype]);
    if (!proto) return std::unexpected(std::move(proto.error()));
    return JsValue::object(alloc_object(interp.heap, *proto));
  }
  // BigInt and Symbol are refused whatever new_target is, so a subclass that calls super() fails
  // here too.
  if (is_intrinsic(interp, Intrinsic::BigIntCtor, f)) return type_error("BigInt is not a constructor");
  if (is_intrinsic(interp, Intrinsic::SymbolCtor, f)) return type_error(kSymbolNotConstructor);
  if (is_intrinsic(interp, Intrinsic::ProxyCtor, f)) {
    auto made = proxy_create(interp, arg(args, 0), arg(args, 1));
    if (!made) return std::unexpected(std::move(made.error()));
    return std::move(made->first);
  }
  if (is_intrinsic(interp, Intrinsic::TypedArrayCtor, f))
    return type_error("Abstract class TypedArray not directly constructable");
  if (is_intrinsic(interp, Intrinsic::ArrayCtor, f)) {
    auto proto = get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::ArrayPrototype]);
    if (!proto) return std::unexpected(std::move(proto.error()));
    // A single number is a length, everything else is a list of elements: `new Array(3)` has
    // length 3 and no elements, `new Array("3")` has one element and `new Array(3, 4)` has two.
    if (args.size() == 1 && args[0].is_number()) {
      auto made = array_from_length_arg(interp.heap, *proto, args[0]);
      if (!made) return heap_error_completion(made.error());
      return JsValue::object(*made);
    }
    return JsValue::object(create_array_from_values(interp.heap, *proto, args));
  }
  if (is_intrinsic(interp, Intrinsic::ObjectCtor, f)) {
    // Called through super() from a subclass, Object ignores its arguments and makes an empty
    // object with the prototype of new_target.
    if (new_target != f) {
      auto proto = get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::ObjectPrototype]);
      if (!proto) return std::unexpected(std::move(proto.error()));
      return JsValue::object(alloc_object(interp.heap, *proto));
    }
    // A value that is not nullish proves that the list is not empty, which makes the plain args[0]
    // below valid.
    if (arg(args, 0).is_nullish())
      return JsValue::object(alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]));
    return to_object_value(interp, args[0]);
  }
  // Each helper returns an empty optional when `f` is not one of its constructors. The test looks
  // at the optional, not at the completion inside, so a construction that threw also ends the
  // search and its error is returned.
  if (auto made = construct_collection(interp, f, args, new_target)) return made;
  if (auto made = construct_regexp(interp, f, args, new_target)) return made;
  if (auto made = date::construct_date(interp, f, args, new_target)) return made;
  if (auto made = construct_promise(interp, f, args, new_target)) return made;
  if (auto made = construct_binary_data(interp, f, args, new_target)) return made;
  if (auto made = temporal::construct_temporal(interp, f, args, new_target)) return made;
  if (is_intrinsic(interp, Intrinsic::AggregateErrorCtor, f)) return construct_aggregate_error(interp, args, new_target);
  if (is_intrinsic(interp, Intrinsic::SuppressedErrorCtor, f))
    return construct_suppressed_error(interp, args, new_target);
  // Not yet an error: construct_value still tries a native constructor that carries ctor_flag.
  return std::nullopt;
}

// With no trap the construction goes on to the target with new_target unchanged, so a proxy that
// was itself the callee stays visible as new.target. A bound function, by contrast, replaces
// itself in construct_value.
Completion construct_proxy(Interp& interp, ObjId proxy, std::vector<JsValue> args, FunctionId new_target) {
  auto slots = proxy_slots(interp.heap, proxy);
  if (!slots) return type_error("Cannot perform 'construct' on a proxy that has been revoked");
  auto trap = JS_TRY(get_proxy_trap(interp, slots->handler, "construct"));
  if (!trap) {
    // This only asks whether the target is callable. Whether it can construct is settled by
    // construct_value, which may meet another proxy or bound layer.
    if (!slots->target.is_function()) return type_error("proxy target is not a constructor");
    return construct_value(interp, slots->target.as_function(), std::move(args), new_target);
  }
  ObjId arr = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], args);
  // The trap receives the target, the arguments as one array object and new.target, and runs with
  // the handler as `this`.
  JsValue trap_args[] = {slots->target, JsValue::object(arr), JsValue::function(new_target)};
  JsValue r = JS_TRY(call_value(interp, *trap, slots->handler, trap_args));
  // A primitive result is an error here, unlike the result of a native constructor, which falls
  // back to the object made for `this`.
  if (!r.is_object_like()) return type_error("'construct' on proxy: trap must return an object");
  return r;
}

}  // namespace

// Unwraps one layer per call: bound functions and proxies come back here with their target until a
// script function or a native is reached. Whatever matches none of the cases ends in the TypeError
// at the bottom.
Completion construct_value(Interp& interp, FunctionId f, std::vector<JsValue> args, FunctionId new_target) {
  // Every level of construction counts toward the call depth, bound
  // layers and proxies included, so no chain can outrun the native stack.
  DepthGuard guard(interp);
  JS_CHECK(guard.enter());
  HeldArguments held(interp, args.size());
  if (args.size() > 64) JS_CHECK(check_object_ceiling(interp));
  // This is a copy on purpose: `b` and `p` point into it and are used around calls that can run
  // script, so they must not depend on interp.functions staying as it is.
  FunctionRecord rec = interp.functions[f];
  if (auto* b = std::get_if<fn::Bound>(&rec)) {
    // The copy below costs as much as both lists together, so that work is charged before it is
    // done.
    JS_CHECK(charge_steps(interp, b->call->bound_args.size() + args.size()));
    // Bound arguments come first: with `g = f.bind(null, 1, 2)`, `new g(3)` constructs `f` with 1,
    // 2, 3. The bound `this` plays no part in a construction.
    std::vector<JsValue> all = b->call->bound_args;
    all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    // With `new g()` the new_target is `g` itself and becomes the target, whose `prototype` is
    // then used. Any other new_target, such as a subclass of `g`, is kept.
    return construct_value(interp, b->target, std::move(all), new_target == f ? b->target : new_target);
  }
  if (auto* p = std::get_if<fn::CallableProxy>(&rec)) return construct_proxy(interp, p->proxy, std::move(args), new_target);
  if (auto* b = std::get_if<fn::Builtin>(&rec)) {
    // Script functions are stored as builtins that share one marker as their native, so they must
    // be sorted out before a native is called through the record.
    if (b->native == script_function_marker) return construct_script_function(interp, f, args, new_target);
    if (auto made = construct_builtin(interp, f, args, new_target)) return std::move(*made);
    if (b->ctor_flag) {
      // A native constructor tells construction from a call by an object
      // `this`, which it initializes.
      auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::ObjectPrototype]));
      JsValue self = JsValue::object(alloc_object(interp.heap, proto));
      // The native reports through this out-parameter. If it leaves undefined there, `self` is the
      // result.
      Completion result = JsValue::undefined();
      b->native(result, interp, self, args.data(), args.size());
      JsValue r = JS_TRY(std::move(result));
      return r.is_object_like() ? r : self;
    }
  }
  return not_a_constructor(interp, f);
}

// The index found for `f` selects an entry in the table of the running evaluator, so both an
// evaluator and an index are needed before the body can run.
Completion construct_script_function(Interp& interp, FunctionId f, std::span<const JsValue> args, FunctionId new_target) {
  Evaluator* ev = running_evaluator(interp);
  auto index = script_index_of(interp, f);
  if (!ev || !index) return type_error("function is not callable");
  return ev->construct_own(*index, f, args, new_target);
}

// Shared by construct_script_function and the direct path in eval_new. `f` serves only for the
// error message; the body is chosen by `index`.
Completion Evaluator::construct_own(uint32_t index, FunctionId f, std::span<const JsValue> args, FunctionId new_target) {
  // A generator or async function is refused here, after its arguments.
  const ScriptFunction& s = scripts[index];
  if (s.generator || s.async) return not_a_constructor(interp, f);
  return construct_script(index, args, new_target);
}

// Answers without running script, by following bound functions and proxies to the function
// underneath. It loops instead of recursing, so a long chain uses no native stack, but one that
// passes the call depth limit still gives a RangeError rather than an answer.
Result<bool> is_constructor(Interp& interp, const JsValue& v) {
  if (!v.is_function()) return false;
  FunctionId f = v.as_function();
  uint64_t levels = 0;
  for (;;) {
    const FunctionRecord& rec = interp.functions[f];
    if (const auto* b = std::get_if<fn::Builtin>(&rec)) {
      if (b->native != script_function_marker) return b->ctor_flag != 0;
      Evaluator* ev = running_evaluator(interp);
      auto index = script_index_of(interp, f);
      if (!ev || !index) return false;
      const ScriptFunction& s = ev->scripts[*index];
      // Generators and async functions need no test of their own: they do not have the Ordinary
      // flavour.
      return !s.arrow && s.flavour == FunctionKind::Ordinary;
    }
    FunctionId next;
    if (const auto* b = std::get_if<fn::Bound>(&rec)) {
      next = b->target;
    } else if (const auto* p = std::get_if<fn::CallableProxy>(&rec)) {
      auto slots = proxy_slots(interp.heap, p->proxy);
      if (!slots || !slots->target.is_function()) return false;
      next = slots->target.as_function();
    } else {
      return false;
    }
    // Each layer walked counts as one nested call.
    if (interp.call_depth + ++levels > kMaxCallDepth) return range_error(kCallStackText);
    f = next;
  }
}

// This is a full property read, so a getter or a proxy trap can run script and throw. A
// `prototype` that is not an object is no error: after `F.prototype = 5` the caller's default is
// used.
Result<std::optional<ObjId>> prototype_by_read(Interp& interp, FunctionId new_target,
                                               std::optional<ObjId> default_proto) {
  JsValue proto = JS_TRY(get_v(interp, JsValue::function(new_target), "prototype"));
  if (proto.is_object_like()) return object_of(interp, proto);
  return default_proto;
}

Result<std::optional<ObjId>> get_prototype_from_constructor(Interp& interp, FunctionId new_target,
                                                           std::optional<ObjId> default_proto) {
  return prototype_from_constructor(interp, new_target, default_proto);
}

// Values keep their source order, with a spread expanded in place: `(1, ...[2, 3], 4)` gives four
// values although room was reserved for three. The first failure stops the evaluation of later
// arguments.
Result<std::vector<JsValue>> Evaluator::eval_arguments(const std::vector<Expr*>& args, uint32_t env) {
  std::vector<JsValue> out;
  out.reserve(args.size());
  for (const Expr* a : args) {
    if (a->kind == ExprKind::Spread) {
      JsValue v = JS_TRY(eval(*a->as<SpreadExpr>().operand, env));
      JS_CHECK(iterable_to_list(interp, std::move(v), out));
      // One spread can add any number of values, so the ceiling is tested after each.
      JS_CHECK(check_object_ceiling(interp));
    } else {
      out.push_back(JS_TRY(eval(*a, env)));
    }
  }
  return out;
}

Completion Evaluator::eval_new(const NewExpr& e, uint32_t env) {
  JsValue callee = JS_TRY(eval(*e.callee, env));
  // Values that can never construct, arrow functions and methods are
  // refused before the arguments run; generator and async functions that
  // are not methods (made with the method flavour, but without a home
  // object) are refused by construct_value, after them.
  bool refused = !callee.is_function();
  std::optional<uint32_t> script;
  if (!refused) {
    // A callee without a script of this evaluator, such as a native, a bound function or a proxy,
    // is not refused yet. construct_value judges it once the arguments have run.
    script = own_script(callee.as_function());
    if (script) {
      const ScriptFunction& s = scripts[*script];
      // So `new (function*() {})(g())` calls `g` before it throws, while a generator method, which
      // has a home object, throws without calling it.
      bool plain_generator_or_async = (s.generator || s.async) && !s.home_object;
      refused = s.arrow || (s.flavour != FunctionKind::Ordinary && !plain_generator_or_async);
    }
  }
  if (refused) return type_error(fmt::format("{} is not a constructor", callee_display_name(*e.callee)));
  FunctionId f = callee.as_function();
  // A script constructor given a few arguments without spread takes them
  // from the stack, as construct_value would take them from a list.
  constexpr size_t kInlineArguments = 4;
  // The spread_free flag saves the scan; when it is not set, the arguments are still searched for
  // a spread.
  if (script && e.args.size() <= kInlineArguments &&
      (e.spread_free ||
       std::none_of(e.args.begin(), e.args.end(), [](const Expr* a) { return a->kind == ExprKind::Spread; }))) {
    ArgumentSlots<kInlineArguments> args;
    for (const Expr* a : e.args)
      if (!argument_into(*this, *a, env, args.next())) return std::unexpected(std::move(fault));
    // This path bypasses construct_value, so it must do the same depth and argument accounting
    // itself. As there, the level is entered only after the arguments have been evaluated.
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    HeldArguments held(interp, args.made().size());
    return construct_own(*script, f, args.made(), f);
  }
  std::vector<JsValue> args = JS_TRY(eval_arguments(e.args, env));
  // In a `new` expression the callee is its own new.target, hence `f` twice.
  return construct_value(interp, f, std::move(args), f);
}

}  // namespace js
