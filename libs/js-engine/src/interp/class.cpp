// Class definitions: the constructor, prototype methods and accessors,
// static members and blocks, fields, private names and their elements,
// `super` calls and `super` property references.
#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "interp/generator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// The empty lists serve a class that has no constructor member and, for the parameters, static
// blocks.
const std::vector<BindingElement> kNoParams;
const std::vector<Stmt*> kNoBody;

// Both `constructor() {}` and `'constructor'() {}` match. A computed `['constructor']`, a static
// method or an accessor of that name does not, and is defined like other members.
bool is_constructor_member(const ClassMember& m) {
  return m.kind == ClassMember::Kind::Method && !m.is_static &&
         (m.key.kind == PropName::Kind::Identifier || m.key.kind == PropName::Kind::String) &&
         m.key.text == "constructor";
}

// The name a function stored under a key gets: the key text, or the
// symbol's description in brackets.
std::string key_function_name(const Interp& interp, const PropertyKey& key) {
  if (!key.is_symbol()) return std::string(key.view());
  const auto& desc = interp.symbols[key.sym()];
  // A symbol without a description gives an empty name, not "[]".
  return desc ? "[" + *desc + "]" : "";
}

// A static element run after all methods are in place: a field or a block.
struct StaticElement {
  // Points at the member in the syntax tree when this element is a block; null means that `field`
  // holds the element.
  const ClassMember* block = nullptr;
  ClassField field;
};

}  // namespace

std::string property_key_function_name(const Interp& interp, const PropertyKey& key) {
  return key_function_name(interp, key);
}

// Callers deal with private keys before coming here, so the Private case ends in the syntax error.
// A computed key can run script twice over: in its expression and in the conversion to a key.
Result<PropertyKey> Evaluator::eval_prop_name(const PropName& key, uint32_t env) {
  switch (key.kind) {
    case PropName::Kind::Identifier: case PropName::Kind::String:
      // The key is copied and hashed whole each time the literal runs.
      JS_CHECK(charge_text_work(interp, key.text.size()));
      return PropertyKey(std::string_view(key.text));
    // The key is the number's canonical text, so `1.0` and `1` name the same property.
    case PropName::Kind::Number: return PropertyKey(std::string_view(primitive_text(JsValue::number(key.number))));
    case PropName::Kind::Computed: {
      JsValue k = JS_TRY(eval(*key.computed, env));
      return to_property_key(interp, k);
    }
    case PropName::Kind::Private: break;
  }
  return syntax_error("private class elements are not yet supported");
}

// Walks from the innermost class body outwards, so an inner `#x` hides an outer one. The result is
// the id handed out when the class was evaluated, which keeps the `#x` of two evaluations of one
// class apart.
Result<uint32_t> Evaluator::resolve_private_name(const std::string& name) {
  std::optional<uint32_t> cur = current_private_env;
  while (cur) {
    for (const auto& [text, id] : private_envs[*cur].names)
      if (text == name) return id;
    cur = private_envs[*cur].outer;
  }
  return syntax_error(fmt::format("private name #{} is not defined", name));
}

Completion Evaluator::private_get(const JsValue& v, const std::string& name) {
  uint32_t id = JS_TRY(resolve_private_name(name));
  // Functions carry private elements too, on their function object, which is how static private
  // members are found. A primitive has no carrier and ends in the type error below.
  auto carrier = v.is_object_like() ? object_of(interp, v) : std::nullopt;
  std::optional<PrivateElement> el = carrier ? private_element_get(interp.heap, *carrier, id) : std::nullopt;
  if (!el) return type_error(fmt::format("object has no private member #{}", name));
  if (auto* f = std::get_if<PrivateElement::Field>(&el->v)) return f->value;
  if (auto* m = std::get_if<PrivateElement::Method>(&el->v)) return JsValue::function(m->fn);
  const auto& acc = std::get<PrivateElement::Accessor>(el->v);
  if (!acc.get) return type_error(fmt::format("private member #{} has no getter", name));
  // The getter sees the original value as `this`, not the carrier's object id.
  return call_value(interp, *acc.get, v, {});
}

// Assignment never creates an element: a missing one is a type error, and adding is left to
// define_field and add_private_methods.
Result<void> Evaluator::private_set(const JsValue& v, const std::string& name, JsValue value) {
  uint32_t id = JS_TRY(resolve_private_name(name));
  auto carrier = v.is_object_like() ? object_of(interp, v) : std::nullopt;
  std::optional<PrivateElement> el = carrier ? private_element_get(interp.heap, *carrier, id) : std::nullopt;
  if (!el) return type_error(fmt::format("object has no private member #{}", name));
  if (std::holds_alternative<PrivateElement::Field>(el->v)) {
    // `el` is a local copy, so the new value has to go back through the heap.
    private_element_set(interp.heap, *carrier, id, std::move(value));
    return {};
  }
  if (std::holds_alternative<PrivateElement::Method>(el->v))
    return type_error(fmt::format("private method #{} is not writable", name));
  const auto& acc = std::get<PrivateElement::Accessor>(el->v);
  if (!acc.set) return type_error(fmt::format("private member #{} has no setter", name));
  JsValue arg[] = {std::move(value)};
  // The setter's result is dropped; only a failure is passed on.
  JS_TRY(call_value(interp, *acc.set, v, arg));
  return {};
}

// The name is resolved before the operand is evaluated, so an undeclared name fails without
// running the operand. Unlike private_get, a missing element is a plain false, while a primitive
// operand throws.
Completion Evaluator::private_in(const PrivateInExpr& e, uint32_t env) {
  uint32_t id = JS_TRY(resolve_private_name(e.name));
  JsValue v = JS_TRY(eval(*e.object, env));
  if (!v.is_object_like())
    return type_error(fmt::format("Cannot use 'in' operator to search for '#{}' in {}", e.name, display_value(v)));
  auto carrier = object_of(interp, v);
  return JsValue::boolean(carrier && private_element_get(interp.heap, *carrier, id).has_value());
}

namespace {

// Makes a method-flavoured script function whose `super` starts at `home`.
Result<FunctionId> make_method(Evaluator& ev, const std::vector<BindingElement>& params,
                               const std::vector<Stmt*>& body, uint32_t scope, std::string_view name, ObjId home,
                               bool is_strict, bool generator = false, bool async = false) {
  // The combined case is tested first, since an async generator would otherwise match the plain
  // async branch.
  JsValue f = async && generator ? JS_TRY(make_async_generator_function(ev, params, body, scope, is_strict, name))
              : async     ? JS_TRY(make_async_function(ev, params, body, scope, false, is_strict, name))
              : generator ? JS_TRY(make_generator_function(ev, params, body, scope, is_strict, name))
                          : JS_TRY(ev.make_function(params, body, scope, FunctionKind::Method, is_strict, name));
  auto index = script_index_of(ev.interp, f.as_function());
  // super_reference starts from the prototype of this home object, so a method given the wrong
  // home would look up `super.x` in the wrong place.
  if (index) ev.scripts[*index].home_object = home;
  return f.as_function();
}

// Runs one field initializer with `receiver` as this and defines the field.
Result<void> define_field(Evaluator& ev, const JsValue& receiver, ObjId home, const ClassField& field, uint32_t scope) {
  Interp& interp = ev.interp;
  // Both marks are taken before the record is made and go to release_envs once the initializer has
  // run, whether it succeeded or threw.
  size_t mark = ev.envs.size();
  uint64_t made = ev.functions_made;
  uint32_t env = JS_TRY(ev.new_env(scope));
  // The initializer runs as if it were a method body: its record counts as a function record with
  // its own `this` and home object, so `this` and `super` refer to the receiver and the class
  // rather than to the code around the class.
  ev.envs[env].function_env = true;
  ev.rare_part(env).home_object = home;
  JS_CHECK(ev.put_binding(env, std::string(kThisBinding), Binding{receiver, false, true}));
  bool saved_strict = ev.strict;
  ev.strict = true;
  // The completion is kept, not unwrapped, so that strictness and records are restored before an
  // error leaves. A field without an initializer gets undefined.
  Completion value = field.init ? ev.eval_named(*field.init, env, field.fn_name) : Completion(JsValue::undefined());
  ev.strict = saved_strict;
  ev.release_envs(mark, made);
  JsValue v = JS_TRY(std::move(value));
  if (field.private_id) {
    ObjId carrier = *object_of(interp, receiver);
    // Adding fails if the object already has this id, as when a parent constructor returns the
    // same object to two runs of the derived constructor.
    if (!private_element_add(interp.heap, carrier, *field.private_id, PrivateElement{PrivateElement::Field{std::move(v)}}))
      return type_error("private field is already defined");
    return {};
  }
  // The field is created as an own property of the receiver, so a setter of the same name on the
  // prototype is not called.
  bool ok = JS_TRY(create_data_property(interp, receiver, field.key, std::move(v)));
  if (!ok) return type_error(fmt::format("Cannot redefine property: {}", key_function_name(interp, field.key)));
  return {};
}

// Stops at the first id the carrier already has; the methods added before it stay.
Result<void> add_private_methods(Interp& interp, ObjId carrier,
                                 const std::vector<std::pair<uint32_t, PrivateElement>>& methods) {
  for (const auto& [id, el] : methods)
    if (!private_element_add(interp.heap, carrier, id, el)) return type_error("private method is already defined");
  return {};
}

// A class being defined: what its steps share.
struct ClassBuild {
  uint32_t scope = 0;          // the class scope (the outer scope when the class has no name)
  // The explicit constructor in the syntax tree; null when the class has none.
  const ClassMember* ctor = nullptr;
  JsValue fval;                // the constructor
  ObjId fobj = 0;
  // Index of the constructor in the evaluator's `scripts`, where its home object, private names
  // and class info are stored.
  uint32_t fscript = 0;
  ObjId proto = 0;
  // Shared because finish_class hands an owner to the evaluator, while the script entry keeps just
  // a raw pointer.
  std::shared_ptr<ClassInfo> cls;
  // Collected while the elements are defined and put on the constructor in one go by finish_class.
  std::vector<std::pair<uint32_t, PrivateElement>> static_private;
  std::vector<StaticElement> statics;
};

// What the heritage gives: the parents of the prototype and of the constructor.
struct Heritage {
  // No value means a null prototype, as for `class A extends null`.
  std::optional<ObjId> proto_parent;
  std::optional<ObjId> ctor_parent;
  // Tells whether an `extends` clause is present, so it is true for `extends null` as well;
  // eval_super_call tests it.
  bool derived = false;
};

// The class scope holds the class's own name, uninitialized until the end.
Result<uint32_t> open_class_scope(Evaluator& ev, const ClassDef& c, uint32_t env) {
  // An unnamed class gets no record of its own, so its scope is the surrounding one.
  if (!c.name) return env;
  uint32_t scope = JS_TRY(ev.new_env(env));
  JS_CHECK(ev.declare_lexical(scope, *c.name, true));
  ev.number_bindings(scope, &c, {*c.name});
  return scope;
}

// The private names of the body: one per name, a getter and setter pair sharing it.
uint32_t push_private_names(Evaluator& ev, const ClassDef& c) {
  // The link to the enclosing names is taken from the evaluator, so this has to run before
  // eval_class makes the new set current.
  PrivateEnv penv{ev.current_private_env, {}};
  for (const ClassMember& m : c.members) {
    if (m.key.kind != PropName::Kind::Private || m.kind == ClassMember::Kind::StaticBlock) continue;
    // For `get #x`, `set #x` and `#y` two ids are made: the second `#x` finds the first one's
    // entry, which lets add_private join the two halves.
    bool seen = false;
    for (const auto& n : penv.names) seen = seen || n.first == m.key.text;
    if (!seen) penv.names.emplace_back(m.key.text, ev.interp.next_private_name++);
  }
  ev.private_envs.push_back(std::move(penv));
  return static_cast<uint32_t>(ev.private_envs.size() - 1);
}

// The heritage, evaluated in the class scope with the outer private names.
Result<Heritage> eval_heritage(Evaluator& ev, const ClassDef& c, uint32_t scope) {
  Interp& interp = ev.interp;
  // These defaults serve a class without `extends`: instances inherit from Object.prototype and
  // the constructor from Function.prototype.
  Heritage h{interp.intrinsics[Intrinsic::ObjectPrototype], interp.intrinsics[Intrinsic::FunctionPrototype],
             c.superclass != nullptr};
  if (!c.superclass) return h;
  JsValue sup = JS_TRY(ev.eval(*c.superclass, scope));
  if (sup.is_null()) {
    // The constructor's parent stays Function.prototype here; only the prototype object loses its
    // parent.
    h.proto_parent = std::nullopt;
    return h;
  }
  // Checked before "prototype" is read, since that read can run a getter.
  if (!JS_TRY(is_constructor(interp, sup))) return type_error("class extends value is not a constructor");
  JsValue pp = JS_TRY(get_v(interp, sup, "prototype"));
  // A null prototype is allowed and differs from `extends null`: the constructor still inherits
  // from the superclass. Anything else that is not an object is rejected.
  if (pp.is_null()) h.proto_parent = std::nullopt;
  else if (pp.is_object_like()) h.proto_parent = object_of(interp, pp);
  else return type_error("class extends value does not have valid prototype property");
  h.ctor_parent = object_of(interp, sup);
  return h;
}

// The constructor, its prototype object and the link between them.
Result<void> make_class_constructor(Evaluator& ev, const ClassDef& c, std::string_view name, uint32_t pid,
                                    const Heritage& h, ClassBuild& b) {
  Interp& interp = ev.interp;
  for (const ClassMember& m : c.members)
    if (!b.ctor && is_constructor_member(m)) b.ctor = &m;
  if (b.ctor && (b.ctor->is_generator || b.ctor->is_async))
    return syntax_error("class constructor may not be a generator");
  // Class code is strict whatever surrounds it. Without an explicit constructor the function has
  // an empty body, and `default_ctor` below is what tells it from a constructor written as empty.
  b.fval = JS_TRY(ev.make_function(b.ctor ? b.ctor->params : kNoParams, b.ctor ? b.ctor->body : kNoBody, b.scope,
                                   FunctionKind::Ordinary, true, name));
  FunctionId fid = b.fval.as_function();
  b.fobj = function_object_id(interp, fid);
  b.fscript = *script_index_of(interp, fid);
  interp.heap.at(b.fobj).prototype = h.ctor_parent;
  // The function comes with a prototype object already; it is reused and given the parent from the
  // heritage.
  b.proto = get_data_value(interp.heap, b.fobj, "prototype").as_object();
  interp.heap.at(b.proto).prototype = h.proto_parent;
  // Redefined with all attributes off, so script can neither replace, list nor delete the class's
  // prototype.
  define_str_property(interp.heap, b.fobj, "prototype", Property::data(JsValue::object(b.proto), false, false, false));
  b.cls = std::make_shared<ClassInfo>();
  b.cls->derived = h.derived;
  b.cls->default_ctor = b.ctor == nullptr;
  b.cls->name = name;
  b.cls->prototype = b.proto;
  // With the prototype object as home, `super.x` in the constructor starts at the parent's
  // prototype.
  ev.scripts[b.fscript].home_object = b.proto;
  // Kept with the script because field initializers run at construction time, when another set of
  // private names may be current.
  ev.scripts[b.fscript].private_env = pid;
  return {};
}

// Adds a private method or accessor half; a getter and a setter of one name share an element.
void add_private(std::vector<std::pair<uint32_t, PrivateElement>>& list, uint32_t id, PrivateElement el,
                 bool getter) {
  // After `get #x` with id 7 the list holds {7, getter only}; `set #x` then fills the setter of
  // that entry. A second entry would make private_element_add refuse the duplicate id. Methods are
  // always appended.
  if (auto* acc = std::get_if<PrivateElement::Accessor>(&el.v)) {
    for (auto& [eid, existing] : list) {
      auto* have = std::get_if<PrivateElement::Accessor>(&existing.v);
      if (eid == id && have) {
        if (getter) have->get = acc->get;
        else have->set = acc->set;
        return;
      }
    }
  }
  list.emplace_back(id, std::move(el));
}

// A method or accessor: private ones join their list, public ones are defined now.
Result<void> define_method_element(Evaluator& ev, const ClassMember& m, ClassBuild& b) {
  Interp& interp = ev.interp;
  // Serves both as the object that receives the member and as its home, so `super` in a static
  // method starts at the constructor's parent.
  ObjId target = m.is_static ? b.fobj : b.proto;
  bool accessor = m.kind == ClassMember::Kind::Accessor;
  const std::vector<BindingElement>* params = &m.params;
  const std::vector<Stmt*>* fbody = &m.body;
  bool gen = m.is_generator, async = m.is_async;
  // An accessor's parameters, body and flags sit in the function expression held by the member's
  // value, not in the member itself.
  if (accessor) {
    if (!m.value || m.value->kind != ExprKind::Function) return type_error("class accessor must be a function");
    const auto& fe = m.value->as<FunctionExpr>();
    params = &fe.params;
    fbody = &fe.body;
    gen = fe.is_generator;
    async = fe.is_async;
  }
  std::string prefix = accessor ? (m.is_getter ? "get " : "set ") : "";
  if (m.key.kind == PropName::Kind::Private) {
    uint32_t id = JS_TRY(ev.resolve_private_name(m.key.text));
    FunctionId f = JS_TRY(make_method(ev, *params, *fbody, b.scope, prefix + "#" + m.key.text, target, true, gen, async));
    // Instance methods are only recorded in the class info here; each instance receives them in
    // initialize_instance_elements.
    auto& list = m.is_static ? b.static_private : b.cls->private_methods;
    if (!accessor) add_private(list, id, PrivateElement{PrivateElement::Method{f}}, false);
    else if (m.is_getter) add_private(list, id, PrivateElement{PrivateElement::Accessor{f, std::nullopt}}, true);
    else add_private(list, id, PrivateElement{PrivateElement::Accessor{std::nullopt, f}}, false);
    return {};
  }
  // The key comes before the function, whose name is made from it: a getter under key "x" is named
  // "get x".
  PropertyKey key = JS_TRY(ev.eval_prop_name(m.key, b.scope));
  FunctionId f = JS_TRY(make_method(ev, *params, *fbody, b.scope, prefix + key_function_name(interp, key), target,
                                    true, gen, async));
  PropertyDescriptor desc;
  if (!accessor) {
    desc = PropertyDescriptor::full_data(JsValue::function(f), true, false, true);
  } else {
    // Only one half is filled in, so a matching getter or setter defined earlier under the same
    // key is kept.
    if (m.is_getter) desc.get = JsValue::function(f);
    else desc.set = JsValue::function(f);
    desc.enumerable = 0;
    desc.configurable = 1;
  }
  // Can fail on the constructor, whose "prototype" is locked by now: `static ['prototype']() {}`
  // ends in the type error.
  bool ok = JS_TRY(object_define_own_property(interp, target, key, desc));
  if (!ok) return type_error(fmt::format("Cannot redefine property: {}", key_function_name(interp, key)));
  return {};
}

// A field: its key is taken now, its initializer runs per instance (or once, for a static field).
Result<void> add_field_element(Evaluator& ev, const ClassMember& m, ClassBuild& b) {
  // A field has either a private id or a public key. A computed key is evaluated once, in source
  // order with the methods, and every instance reuses the result.
  ClassField field;
  if (m.key.kind == PropName::Kind::Private) {
    field.private_id = JS_TRY(ev.resolve_private_name(m.key.text));
    field.fn_name = "#" + m.key.text;
  } else {
    field.key = JS_TRY(ev.eval_prop_name(m.key, b.scope));
    field.fn_name = key_function_name(ev.interp, field.key);
  }
  field.init = m.value;
  if (m.is_static) b.statics.push_back(StaticElement{nullptr, std::move(field)});
  else b.cls->fields.push_back(std::move(field));
  return {};
}

// The elements, in source order: methods and accessors now, static fields
// and blocks once every method is in place.
Result<void> define_class_elements(Evaluator& ev, const ClassDef& c, ClassBuild& b) {
  for (const ClassMember& m : c.members) {
    // The constructor was made by make_class_constructor already; defining it here would put a
    // second function on the prototype.
    if (&m == b.ctor) continue;
    switch (m.kind) {
      case ClassMember::Kind::Method: case ClassMember::Kind::Accessor: JS_CHECK(define_method_element(ev, m, b)); break;
      case ClassMember::Kind::Field: JS_CHECK(add_field_element(ev, m, b)); break;
      case ClassMember::Kind::StaticBlock: b.statics.push_back(StaticElement{&m, {}}); break;
    }
  }
  return {};
}

// The class name becomes usable, instances learn their elements, then the
// static private methods, fields and blocks run in order.
Result<void> finish_class(Evaluator& ev, const ClassDef& c, ClassBuild& b) {
  // Static initializers and blocks can therefore use the class by name, while computed keys,
  // evaluated earlier, still find it uninitialized.
  if (c.name) JS_CHECK(ev.initialize_binding(b.scope, *c.name, b.fval));
  // This owner keeps the class info alive after the build ends, as the next line stores a raw
  // pointer. Both come before the static elements because a static block may already construct the
  // class.
  ev.class_infos.push_back(b.cls);
  ev.scripts[b.fscript].cls = b.cls.get();
  // Added ahead of the static fields and blocks, so that any of them can call a static private
  // method, wherever it stands in the body.
  JS_CHECK(add_private_methods(ev.interp, b.fobj, b.static_private));
  for (const StaticElement& s : b.statics) {
    if (s.block) {
      // A block runs as a strict method without parameters, with the constructor as `this` and as
      // home. An error from it ends the class definition, and later static elements do not run.
      FunctionId blk = JS_TRY(make_method(ev, kNoParams, s.block->body, b.scope, "", b.fobj, true));
      JS_TRY(call_value(ev.interp, blk, b.fval, {}));
    } else {
      JS_CHECK(define_field(ev, b.fval, b.fobj, s.field, b.scope));
    }
  }
  return {};
}

}  // namespace

Result<void> Evaluator::initialize_instance_elements(ObjId object, uint32_t ctor_script) {
  // The class part lives as long as the run (see construct_script): no
  // count of its owners is taken for every instance.
  const ClassInfo* cls = scripts[ctor_script].cls;
  // A function that is not a class constructor has no class info, so there is nothing to do.
  if (!cls || !cls->has_instance_elements()) return {};
  // Private methods go on before the first field, so an initializer such as `x = this.#m()` finds
  // them. A failure here returns before the private names are switched.
  JS_CHECK(add_private_methods(interp, object, cls->private_methods));
  std::optional<uint32_t> saved = current_private_env;
  // Initializers must resolve `#x` against the class that declares them, not against the code that
  // is constructing the object.
  current_private_env = scripts[ctor_script].private_env;
  uint32_t scope = scripts[ctor_script].env;
  JsValue receiver = JsValue::object(object);
  Result<void> r;
  for (const ClassField& field : cls->fields) {
    r = define_field(*this, receiver, cls->prototype, field, scope);
    // Breaks out instead of returning, so that the caller's private names are restored; fields
    // defined up to then stay on the object.
    if (!r) break;
  }
  current_private_env = saved;
  return r;
}

Completion Evaluator::eval_class(const ClassDef& c, uint32_t env, std::string_view name) {
  JS_CHECK(checkpoint());
  bool saved_strict = strict;
  std::optional<uint32_t> saved_private = current_private_env;
  strict = true;
  // The steps sit in a lambda so that an early return from any of them still reaches the lines
  // that restore strictness and private names.
  auto body = [&]() -> Completion {
    ClassBuild b;
    b.scope = JS_TRY(open_class_scope(*this, c, env));
    uint32_t pid = push_private_names(*this, c);
    Heritage heritage = JS_TRY(eval_heritage(*this, c, b.scope));
    // Switched only after the heritage is evaluated, so a `#x` in the `extends` expression means
    // the enclosing class's name; the members that follow see the new names.
    current_private_env = pid;
    JS_CHECK(make_class_constructor(*this, c, name, pid, heritage, b));
    JS_CHECK(define_class_elements(*this, c, b));
    JS_CHECK(finish_class(*this, c, b));
    return b.fval;
  };
  Completion r = body();
  strict = saved_strict;
  current_private_env = saved_private;
  return r;
}

Result<Reference> Evaluator::super_reference(const MemberExpr& m, uint32_t env) {
  auto fenv = function_env_of(env);
  std::optional<ObjId> found = fenv ? home_object_of(*fenv) : std::nullopt;
  if (!found) return syntax_error("'super' keyword unexpected here");
  ObjId home = *found;
  Reference r;
  r.kind = Reference::Kind::SuperProperty;
  // Lookup starts at the parent of the home object, but `this` stays the receiver, so an inherited
  // getter or setter works on the current object.
  r.receiver = JS_TRY(this_value(env));
  if (m.property.kind == MemberProp::Kind::Name) {
    r.key = PropertyKey(std::string_view(m.property.name));
  } else if (m.property.kind == MemberProp::Kind::Computed) {
    // Only evaluated, not converted: the conversion can run script that changes the home object's
    // prototype, and the base below must not be affected by that.
    r.unconverted_key = JS_TRY(eval(*m.property.computed, env));
  } else {
    return syntax_error("private class elements are not yet supported");
  }
  // The base is taken before the key is converted.
  r.base = object_id_to_value(interp, interp.heap.at(home).prototype);
  return r;
}

Completion Evaluator::eval_super_call(const CallExpr& e, uint32_t env) {
  auto fenv = function_env_of(env);
  if (!fenv || !envs[*fenv].script) return syntax_error("'super' keyword unexpected here");
  uint32_t script = *envs[*fenv].script;
  const ClassInfo* cls = scripts[script].cls;
  // Rejects functions that are not class constructors and classes without an `extends` clause.
  if (!cls || !cls->derived) return syntax_error("'super' keyword unexpected here");
  // The parent is whatever the constructor's prototype is now.
  ObjId fobj = function_object_id(interp, scripts[script].id);
  // Taken before the arguments are evaluated, so an argument that changes the constructor's
  // prototype does not alter which parent is called. Whether it is a constructor is tested only
  // after the arguments have run.
  JsValue parent = object_id_to_value(interp, interp.heap.at(fobj).prototype);
  std::vector<JsValue> args = JS_TRY(eval_arguments(e.args, env));
  if (!JS_TRY(is_constructor(interp, parent))) return super_not_constructor(interp, parent, cls->name);
  JsValue nt = new_target_of(*fenv);
  // Passing on the original target gives the new object the prototype of the class named in `new`:
  // for `new C()` with C extending B extending A, A still receives C.
  FunctionId new_target = nt.is_function() ? nt.as_function() : parent.as_function();
  JsValue result = JS_TRY(construct_value(interp, parent.as_function(), std::move(args), new_target));
  // Fetched after the parent has run, since the arguments or the parent call may have bound `this`
  // or added records in the meantime.
  Binding& b = envs[*fenv].bindings.at(std::string(kThisBinding));
  // A second `super()` is noticed only here: the parent constructor runs again, then its result is
  // dropped and the first `this` stays.
  if (b.initialized) return reference_error("Super constructor may only be called once per derived class");
  b.value = result;
  b.initialized = true;
  // Needs the parent's finished object, so this class's private methods and fields are added after
  // all that the parent constructor did and before the code that follows `super()`.
  if (auto obj = object_of(interp, result)) JS_CHECK(initialize_instance_elements(*obj, script));
  return result;
}

}  // namespace js
