// The Temporal namespace in a fresh realm: the eight classes in a fixed
// order, each constructor with its prototype, statics, getters and methods,
// then Temporal.Now and the namespace object.
#include <algorithm>
#include <string>

#include "builtins/temporal/temporal.hpp"
#include "builtins/temporal/values.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js::temporal {
namespace {

// Builds the Temporal namespace once per realm and later routes construction to the right class.
// init_temporal walks a table of class specs, and install_class turns each row into a prototype
// and constructor whose ids it stores in interp.intrinsics. construct_temporal finds the class by
// comparing a function id with those same slots, so it recognises nothing until init_temporal has
// run. The object prototype intrinsic and the global object must already exist, because both are
// dereferenced without a check. The placement flags change just the order in which properties are
// defined, not which ones.
enum class TagAt : uint8_t { AfterConstructor, AfterStatics };

// One row of the class table. The name serves three times: as the constructor's name, as the tail
// of the "Temporal.X" tag and as the key on the namespace object. rows is a borrowed pointer, so
// what it points to must outlive the installation.
struct ClassSpec {
  const char* name;
  uint32_t arity;
  Intrinsic proto_slot, ctor_slot;
  const ClassRows* rows;
  TagAt tag_at;
  bool getters_first;
};

// The fixed false is the enumerable flag, so properties defined here stay out of for-in loops and
// Object.keys.
void define(Interp& interp, ObjId target, std::string_view key, JsValue v, bool writable, bool configurable) {
  define_str_property(interp.heap, target, key, Property::data(std::move(v), writable, false, configurable));
}

// The tag is read-only but configurable: assignment cannot change it, while Object.defineProperty
// can.
void tag(Interp& interp, ObjId target, std::string_view text) {
  define_symbol_property(interp.heap, target, interp.well_known(WellKnown::ToStringTag),
                         Property::data(JsValue::string(text), false, false, true));
}

// Defines everything in one fixed sequence, since property order can be observed from script. Both
// intrinsic slots are filled here, which is what construct_temporal relies on later.
FunctionId install_class(Interp& interp, const ClassSpec& spec) {
  ObjId object_proto = *interp.intrinsics[Intrinsic::ObjectPrototype];
  ObjId proto = alloc_object(interp.heap, object_proto);
  interp.intrinsics[spec.proto_slot] = proto;
  FunctionId ctor = create_native_function(interp, spec.rows->call, spec.name, spec.arity);
  interp.intrinsics[spec.ctor_slot] = ctor;
  ObjId ctor_obj = function_object_id(interp, ctor);
  // Neither writable nor configurable, so script cannot swap the prototype object; the link back
  // from the prototype stays replaceable.
  define(interp, ctor_obj, "prototype", JsValue::object(proto), false, false);
  define(interp, proto, "constructor", JsValue::function(ctor), true, true);
  std::string tag_text = std::string("Temporal.") + spec.name;
  if (spec.tag_at == TagAt::AfterConstructor) tag(interp, proto, tag_text);
  if (spec.getters_first) install_accessors(interp, proto, spec.rows->getters);
  install_methods(interp, ctor_obj, spec.rows->statics);
  if (spec.tag_at == TagAt::AfterStatics) tag(interp, proto, tag_text);
  if (!spec.getters_first) install_accessors(interp, proto, spec.rows->getters);
  install_methods(interp, proto, spec.rows->methods);
  return ctor;
}

}  // namespace

// The row order matters twice: it fixes the key order on the namespace object, and the loop below
// refers to one row by its index.
void init_temporal(Interp& interp) {
  const ClassSpec classes[] = {
      {"PlainDate", 3, Intrinsic::PlainDatePrototype, Intrinsic::PlainDateCtor, &plain_date_rows(), TagAt::AfterStatics,
       false},
      {"Duration", 0, Intrinsic::DurationPrototype, Intrinsic::DurationCtor, &duration_rows(), TagAt::AfterConstructor,
       false},
      {"PlainTime", 0, Intrinsic::PlainTimePrototype, Intrinsic::PlainTimeCtor, &plain_time_rows(), TagAt::AfterConstructor,
       false},
      {"PlainDateTime", 3, Intrinsic::PlainDateTimePrototype, Intrinsic::PlainDateTimeCtor, &plain_date_time_rows(),
       TagAt::AfterConstructor, false},
      {"PlainYearMonth", 2, Intrinsic::PlainYearMonthPrototype, Intrinsic::PlainYearMonthCtor, &plain_year_month_rows(),
       TagAt::AfterConstructor, false},
      {"PlainMonthDay", 2, Intrinsic::PlainMonthDayPrototype, Intrinsic::PlainMonthDayCtor, &plain_month_day_rows(),
       TagAt::AfterConstructor, false},
      {"Instant", 1, Intrinsic::InstantPrototype, Intrinsic::InstantCtor, &instant_rows(), TagAt::AfterConstructor, true},
      {"ZonedDateTime", 2, Intrinsic::ZonedDateTimePrototype, Intrinsic::ZonedDateTimeCtor, &zoned_date_time_rows(),
       TagAt::AfterConstructor, false},
  };
  // Runs parallel to classes, index for index. A further class needs this size and both loop
  // bounds changed together.
  FunctionId ctors[8];
  for (size_t i = 0; i < 8; ++i) {
    ctors[i] = install_class(interp, classes[i]);
    // Index 3 is PlainDateTime. The remaining PlainDate methods are added once that class exists,
    // so they follow the ones PlainDate received at index 0. Moving rows in the table means
    // changing this number.
    if (i == 3) install_methods(interp, *interp.intrinsics[Intrinsic::PlainDatePrototype], plain_date_late_rows());
  }
  ObjId object_proto = *interp.intrinsics[Intrinsic::ObjectPrototype];
  ObjId ns = alloc_object(interp.heap, object_proto);
  tag(interp, ns, "Temporal");
  for (size_t i = 0; i < 8; ++i) define(interp, ns, classes[i].name, JsValue::function(ctors[i]), true, true);
  ObjId now = alloc_object(interp.heap, object_proto);
  tag(interp, now, "Temporal.Now");
  install_methods(interp, now, now_rows());
  define(interp, ns, "Now", JsValue::object(now), true, true);
  define(interp, *interp.global_object, "Temporal", JsValue::object(ns), true, true);
  // The flag is set after all the classes are in place; std::get throws if one of these ids is not
  // a Builtin.
  for (FunctionId c : ctors) std::get<fn::Builtin>(interp.functions[c]).ctor_flag = 1;
}

// Gives no value when f is not a Temporal constructor, so the caller can tell "not mine" from a
// completion, which may itself be an error.
std::optional<Completion> construct_temporal(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                             FunctionId new_target) {
  constexpr std::pair<Intrinsic, Intrinsic> kClasses[] = {
      {Intrinsic::PlainDateCtor, Intrinsic::PlainDatePrototype},
      {Intrinsic::DurationCtor, Intrinsic::DurationPrototype},
      {Intrinsic::PlainTimeCtor, Intrinsic::PlainTimePrototype},
      {Intrinsic::PlainDateTimeCtor, Intrinsic::PlainDateTimePrototype},
      {Intrinsic::PlainYearMonthCtor, Intrinsic::PlainYearMonthPrototype},
      {Intrinsic::PlainMonthDayCtor, Intrinsic::PlainMonthDayPrototype},
      {Intrinsic::InstantCtor, Intrinsic::InstantPrototype},
      {Intrinsic::ZonedDateTimeCtor, Intrinsic::ZonedDateTimePrototype},
  };
  for (const auto& [ctor_slot, proto_slot] : kClasses) {
    const auto& ctor = interp.intrinsics[ctor_slot];
    // An empty slot, as before init_temporal has run, matches nothing.
    if (!ctor || *ctor != f) continue;
    // The lambda is called at once so that JS_TRY returns a Completion from it and not from the
    // outer function, whose result is optional. proto_slot is captured by an initializer because
    // C++17 does not let a lambda capture a structured binding directly.
    return [&, proto_slot = proto_slot]() -> Completion {
      // The prototype is looked up before any argument is converted, so an error from a
      // new_target's prototype getter comes before an argument error.
      auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[proto_slot]));
      ObjId p = proto ? *proto : *interp.intrinsics[proto_slot];
      if (proto_slot == Intrinsic::DurationPrototype) return construct_duration(interp, args, p);
      if (proto_slot == Intrinsic::PlainTimePrototype) return construct_plain_time(interp, args, p);
      if (proto_slot == Intrinsic::PlainDatePrototype) return construct_plain_date(interp, args, p);
      if (proto_slot == Intrinsic::PlainDateTimePrototype) return construct_plain_date_time(interp, args, p);
      if (proto_slot == Intrinsic::PlainYearMonthPrototype) return construct_plain_year_month(interp, args, p);
      if (proto_slot == Intrinsic::PlainMonthDayPrototype) return construct_plain_month_day(interp, args, p);
      if (proto_slot == Intrinsic::InstantPrototype) return construct_instant(interp, args, p);
      if (proto_slot == Intrinsic::ZonedDateTimePrototype) return construct_zoned_date_time(interp, args, p);
      // Any other constructor behaves as its call does.
      NativeFn call = std::get<fn::Builtin>(interp.functions[f]).native;
      Completion out;
      call(out, interp, JsValue::undefined(), args.data(), args.size());
      return out;
    }();
  }
  return std::nullopt;
}

}  // namespace js::temporal
