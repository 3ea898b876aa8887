// Proxy objects: every trap with its invariant checks, forwarding without
// traps, revocation, deep proxy chains and proxies on prototype chains.
#include <cmath>

#include "fixture.hpp"

namespace js::test {
namespace proxy_cases {

JsValue n(double d) { return JsValue::number(d); }
JsValue str(std::string_view s) { return JsValue::string(s); }

// Fixture for the proxy cases. The helpers build handlers and targets, while the tests run
// operations on the results and compare the outcome text or the entries left in log. Several tests
// compare log as a whole, so a trap that logs one extra name breaks them.
struct Proxies : Realm {
  // A handler object with the given traps.
  JsValue handler(std::vector<std::pair<const char*, JsValue>> traps) {
    // Starts from an ordinary object, so an operation whose trap is not listed finds none and is
    // forwarded to the target. An empty list therefore gives a handler that forwards everything.
    JsValue h = obj();
    for (auto& [name, f] : traps) data(h, name, f);
    return h;
  }
  // A trap that logs its name and answers a fixed value.
  JsValue answer(std::string name, JsValue v) { return logger(std::move(name), std::move(v)); }
  // The property goes in before the freeze, so x is locked together with the object: it can be
  // neither rewritten nor removed, and no second key can join it.
  JsValue frozen_target() {
    JsValue t = obj();
    data(t, "x", n(1));
    freeze_object(in.heap, id(t));
    return t;
  }
  // Wraps the innermost value depth times, each layer with its own empty handler. An operation on
  // the result has to pass through all the layers before it reaches the innermost object. Depth 0
  // returns the innermost value unwrapped.
  JsValue chain(int depth, JsValue innermost) {
    JsValue cur = std::move(innermost);
    for (int i = 0; i < depth; ++i) cur = proxy(cur, obj());
    return cur;
  }
};

TEST_F(Proxies, Creation) {
  EXPECT_EQ(outcome(proxy_create(in, n(1), obj())), "TypeError: Cannot create proxy with a non-object as target");
  EXPECT_EQ(outcome(proxy_create(in, obj(), n(1))), "TypeError: Cannot create proxy with a non-object as handler");
  // A proxy is callable because its target is. The handler has no apply trap, so the call below
  // goes through to the logger, which answers 5.
  JsValue callable = proxy(logger("f", n(5)), obj());
  EXPECT_TRUE(callable.is_function());
  EXPECT_EQ(typeof_name(in, callable), "function");
  EXPECT_EQ(typeof_name(in, proxy(obj(), obj())), "object");
  EXPECT_EQ(call_value(in, callable.as_function(), JsValue::undefined(), {})->as_number(), 5);
  // A revoked proxy is accepted as target or handler.
  auto revoked = proxy_create(in, obj(), obj());
  // The revocation has to come before the second creation, because the point is that creating a
  // proxy checks only for an object and does not ask whether that object is still usable.
  revoke_proxy(in.heap, revoked->second);
  EXPECT_TRUE(proxy_create(in, revoked->first, obj()).has_value());
}

TEST_F(Proxies, ForwardingWithoutTraps) {
  JsValue t = obj();
  JsValue p = proxy(t, obj());
  // The write goes in through the proxy and is then read from both sides. Finding 1 on the target
  // shows that the proxy keeps no property storage of its own.
  EXPECT_EQ(outcome(set_or_throw(in, p, "a", n(1))), "ok");
  EXPECT_EQ(num(t, "a"), 1);
  EXPECT_EQ(num(p, "a"), 1);
  EXPECT_TRUE(*has_property(in, p, "a"));
  // The delete goes through the proxy but is checked on the target. It also clears the way for the
  // key list below, which holds just d.
  EXPECT_TRUE(*object_delete(in, id(p), "a"));
  EXPECT_FALSE(has_own_str_property(in.heap, id(t), "a"));
  EXPECT_TRUE(*object_define_own_property(in, id(p), "d", PropertyDescriptor::full_data(n(2), true, true, true)));
  EXPECT_EQ(keys(p), (std::vector<std::string>{"d"}));
  EXPECT_TRUE(*object_prevent_extensions(in, id(p)));
  EXPECT_FALSE(*object_is_extensible(in, id(p)));
  EXPECT_EQ(get_prototype_of(in, p)->as_object(), object_proto);
}

TEST_F(Proxies, StrictWriteThroughTraplessProxyToFrozenTargetFails) {
  JsValue p = proxy(frozen_target(), obj());
  // The two failures have different reasons and so different messages: x exists but is read-only,
  // while y is missing and the frozen target takes no new keys.
  EXPECT_EQ(outcome(set_or_throw(in, p, "x", n(2))), "TypeError: Cannot assign to read-only property 'x'");
  EXPECT_EQ(outcome(set_or_throw(in, p, "y", n(2))), "TypeError: Cannot add property y, object is not extensible");
  // The same write as above, but set_v drops the refusal where set_or_throw turns it into an
  // error. The raw answer of proxy_set below is false, so "ok" here means that nothing was thrown,
  // not that x changed.
  EXPECT_EQ(outcome(set_v(in, p, "x", n(2))), "ok");
  EXPECT_FALSE(*proxy_set(in, id(p), "x", n(2), p));
}

TEST_F(Proxies, ProxyOnThePrototypeChain) {
  JsValue p = proxy(obj(), handler({{"get", answer("get", str("trapped"))},
                                     {"has", answer("has", JsValue::boolean(true))},
                                     {"set", answer("set", JsValue::boolean(true))}}));
  // The proxy is the prototype of o, so its traps come into play when a lookup on o finds no own
  // property.
  JsValue o = obj(id(p));
  EXPECT_EQ(get(o, "missing").as_string().view(), "trapped");
  EXPECT_TRUE(*has_property(in, o, "missing"));
  // The set trap answers true without storing anything, and that ends the write. No property is
  // created on o, as the own-property check below confirms.
  EXPECT_EQ(outcome(set_or_throw(in, o, "missing", n(1))), "ok");
  EXPECT_EQ(log, (std::vector<std::string>{"get", "has", "set"}));
  EXPECT_FALSE(has_own_str_property(in.heap, id(o), "missing"));
  // Own properties still win before the proxy is asked.
  data(o, "own", n(1));
  EXPECT_EQ(num(o, "own"), 1);
  // The log still has the three entries from before, so reading an own property did not reach the
  // proxy at all.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Proxies, GetTrapAndInvariants) {
  JsValue t = obj();
  // The first of the three flags is writable and the last is configurable. With both false the
  // value is fixed for good, which is what binds the get trap to report it truthfully.
  data(t, "fixed", n(1), false, false, false);
  data(t, "nan", n(std::nan("")), false, false, false);
  data(t, "negzero", n(-0.0), false, false, false);
  // The getter is left empty while a setter is present, so a read of this property can give
  // nothing but undefined. The trap's answer of 1 breaks that.
  accessor(t, "noget", JsValue::empty(), logger("setter"), false, false);
  JsValue seen_args;
  // One trap serves all the keys: it lies about fixed, tells the truth about nan, gets just the
  // sign wrong for negzero and invents a value for noget.
  JsValue trap = fn([&](Interp&, JsValue self, Args a) -> Completion {
    std::string k = a[1].as_string().str();
    if (k == "fixed") return n(2);
    if (k == "nan") return n(std::nan(""));
    if (k == "negzero") return n(0);
    if (k == "noget") return n(1);
    return n(7);
  });
  JsValue p = proxy(t, handler({{"get", trap}}));
  EXPECT_EQ(outcome(get_v(in, p, "fixed")),
            "TypeError: 'get' on proxy: a non-configurable, non-writable data property must be reported with its actual value");
  // Reported and actual values are compared as SameValue does, not with ==. NaN therefore matches
  // NaN and passes, while the trap's +0 for a stored -0 counts as a different value and throws
  // below.
  EXPECT_EQ(outcome(get_v(in, p, "nan")), "ok");
  EXPECT_EQ(outcome(get_v(in, p, "negzero")),
            "TypeError: 'get' on proxy: a non-configurable, non-writable data property must be reported with its actual value");
  EXPECT_EQ(outcome(get_v(in, p, "noget")),
            "TypeError: 'get' on proxy: a non-configurable accessor property with no getter must be reported as undefined");
  // The target has no property of this name, so there is nothing to contradict and the trap's 7 is
  // passed on as it is.
  EXPECT_EQ(num(p, "other"), 7);
  // The trap sees target, key and receiver.
  JsValue recv;
  // Keeps the third argument for the check below. Answering undefined is allowed, since the target
  // has no k.
  JsValue spy = fn([&](Interp&, JsValue, Args a) -> Completion { recv = a[2]; return JsValue::undefined(); });
  JsValue q = proxy(t, handler({{"get", spy}}));
  JsValue r = obj();
  // The receiver is given explicitly and differs from the proxy. Finding r in recv shows that the
  // proxy hands the receiver on unchanged instead of putting itself in its place.
  ASSERT_TRUE(object_get(in, id(q), "k", r));
  EXPECT_EQ(recv.as_object(), id(r));
}

TEST_F(Proxies, SetTrapAndInvariants) {
  JsValue t = obj();
  data(t, "fixed", n(1), false, false, false);
  accessor(t, "noset", logger("getter"), JsValue::empty(), false, false);
  // This trap claims success for every write and stores nothing, so the target keeps its old
  // values and the claim can be checked against them.
  JsValue yes = proxy(t, handler({{"set", answer("set", JsValue::boolean(true))}}));
  EXPECT_EQ(outcome(set_v(in, yes, "fixed", n(2))),
            "TypeError: 'set' on proxy: trap returned truish for property with a different value");
  // Claiming success is fine here because the value written equals the one the target already
  // holds: 1 against 1, where the 2 above did not match.
  EXPECT_EQ(outcome(set_v(in, yes, "fixed", n(1))), "ok");
  // A fixed accessor without a setter cannot take a value at all, so here the claim is refused
  // whatever the value is.
  EXPECT_EQ(outcome(set_v(in, yes, "noset", n(1))),
            "TypeError: 'set' on proxy: trap returned truish for property with no setter");
  // The trap answers the number 0, not a boolean. Trap results are converted to a boolean first,
  // so 0 counts as a refusal.
  JsValue no = proxy(t, handler({{"set", answer("set", n(0))}}));
  EXPECT_EQ(outcome(set_or_throw(in, no, "x", n(1))), "TypeError: 'set' on proxy: trap returned falsish for property 'x'");
  EXPECT_EQ(outcome(set_v(in, no, "x", n(1))), "ok");
  // A symbol key gets a message of its own, which does not name the property.
  EXPECT_EQ(outcome(set_v_symbol_or_throw(in, no, 1, n(1))),
            "TypeError: 'set' on proxy: trap returned falsish for a Symbol property");
}

TEST_F(Proxies, HasTrapAndInvariants) {
  JsValue t = obj();
  // This property is writable but not configurable. Being writable does not help: a property that
  // cannot be removed may not be hidden either.
  data(t, "fixed", n(1), true, true, false);
  data(t, "loose", n(1));
  JsValue no = handler({{"has", answer("has", str(""))}});
  EXPECT_EQ(outcome(has_property(in, proxy(t, no), "fixed")),
            "TypeError: 'has' on proxy: a non-configurable property cannot be reported as non-existent");
  EXPECT_FALSE(*has_property(in, proxy(t, no), "loose"));
  JsValue closed = obj();
  data(closed, "loose", n(1));
  // The flag is set straight on the heap object, after the property was added. The property itself
  // stays configurable, so the error below comes from the target being closed and not from the
  // property's own attributes.
  in.heap.at(id(closed)).non_extensible = 1;
  EXPECT_EQ(outcome(has_property(in, proxy(closed, no), "loose")),
            "TypeError: 'has' on proxy: an existing property of a non-extensible target cannot be reported as non-existent");
}

TEST_F(Proxies, DeleteTrapAndInvariants) {
  JsValue t = obj();
  data(t, "fixed", n(1), true, true, false);
  data(t, "loose", n(1));
  JsValue yes = handler({{"deleteProperty", answer("deleteProperty", JsValue::boolean(true))}});
  EXPECT_EQ(outcome(object_delete(in, id(proxy(t, yes)), "fixed")),
            "TypeError: 'deleteProperty' on proxy: a non-configurable property cannot be deleted");
  // The answer is the trap's word alone. The trap removes nothing, so loose is still on t for the
  // next handler.
  EXPECT_TRUE(*object_delete(in, id(proxy(t, yes)), "loose"));
  JsValue empty = handler({{"deleteProperty", answer("deleteProperty", str(""))}});
  EXPECT_FALSE(*object_delete(in, id(proxy(t, empty)), "loose"));
  JsValue closed = obj();
  data(closed, "loose", n(1));
  in.heap.at(id(closed)).non_extensible = 1;
  // The property is configurable, yet the claim is refused: on a target that can gain no keys, a
  // property reported as deleted could never come back, so its continued presence would contradict
  // the report.
  EXPECT_EQ(outcome(object_delete(in, id(proxy(closed, yes)), "loose")),
            "TypeError: 'deleteProperty' on proxy: a property of a non-extensible target cannot be deleted");
}

TEST_F(Proxies, GetOwnPropertyDescriptorTrap) {
  JsValue t = obj();
  data(t, "fixed", n(1), false, false, false);
  data(t, "loose", n(1));
  JsValue result;
  // The trap returns whatever result holds at the time of the call. The tests below change result
  // between calls and share this one trap among several proxies.
  JsValue trap = fn([&](Interp&, JsValue, Args) -> Completion { return result; });
  JsValue p = proxy(t, handler({{"getOwnPropertyDescriptor", trap}}));
  auto gopd = [&](const char* k) { return outcome(object_get_own_property(in, id(p), k)); };
  // A function is an object: its (absent) fields describe a non-configurable
  // data property, which a configurable target property refuses.
  result = logger("fn");
  EXPECT_EQ(gopd("loose"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a configurable or absent target property");
  result = n(1);
  EXPECT_EQ(gopd("loose"), "TypeError: 'getOwnPropertyDescriptor' on proxy: trap must return an object or undefined");
  // Undefined means "no such property". That may be said of a configurable property on an
  // extensible target, but not of one that is fixed.
  result = JsValue::undefined();
  EXPECT_EQ(gopd("fixed"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: a non-configurable property cannot be reported as non-existent");
  EXPECT_EQ(gopd("loose"), "ok");
  // Only configurable is given, as false. A proxy may promise permanence only if the target backs
  // it, so both the configurable loose and the missing property below are refused with the same
  // message.
  JsValue d = obj();
  data(d, "configurable", JsValue::boolean(false));
  result = d;
  EXPECT_EQ(gopd("loose"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a configurable or absent target property");
  EXPECT_EQ(gopd("absent"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a configurable or absent target property");
  // Reported descriptors must be compatible with the target property.
  JsValue other = obj();
  data(other, "value", n(2));
  data(other, "configurable", JsValue::boolean(false));
  result = other;
  EXPECT_EQ(gopd("fixed"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: the reported descriptor is incompatible with the target property");
  // The same object is still held by result, so changing its value here changes what the trap
  // reports. With 1 it agrees with the target, where 2 did not.
  data(other, "value", n(1));
  EXPECT_EQ(gopd("fixed"), "ok");
  // The value is right this time, but the descriptor claims the property is writable while the
  // target has it fixed as read-only. A matching value alone is not enough.
  JsValue wr = obj();
  data(wr, "value", n(1));
  data(wr, "writable", JsValue::boolean(true));
  data(wr, "configurable", JsValue::boolean(false));
  result = wr;
  EXPECT_EQ(gopd("fixed"),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: the reported descriptor is incompatible with the target property");
  JsValue closed = obj();
  in.heap.at(id(closed)).non_extensible = 1;
  JsValue q = proxy(closed, handler({{"getOwnPropertyDescriptor", trap}}));
  // An empty object describes a property with every attribute absent, hence not configurable. That
  // would be refused for a missing property anyway, but the message shows that the closed target
  // is tested first.
  result = obj();
  EXPECT_EQ(outcome(object_get_own_property(in, id(q), "new")),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a new property on a non-extensible target");
  JsValue nt = obj();
  data(nt, "loose", n(1));
  in.heap.at(id(nt)).non_extensible = 1;
  JsValue r = proxy(nt, handler({{"getOwnPropertyDescriptor", trap}}));
  result = JsValue::undefined();
  EXPECT_EQ(outcome(object_get_own_property(in, id(r), "loose")),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: an existing property of a non-extensible target cannot be reported as non-existent");
  // A writable, non-configurable target property reported non-writable.
  JsValue wt = obj();
  data(wt, "w", n(1), true, false, false);
  JsValue s = proxy(wt, handler({{"getOwnPropertyDescriptor", trap}}));
  // Going from writable to read-only is a legal change even for a non-configurable property, so
  // the general compatibility test lets this descriptor through. It takes a separate check to stop
  // the proxy from calling a value fixed that the target can still change.
  JsValue ro = obj();
  data(ro, "value", n(1));
  data(ro, "writable", JsValue::boolean(false));
  data(ro, "configurable", JsValue::boolean(false));
  result = ro;
  EXPECT_EQ(outcome(object_get_own_property(in, id(s), "w")),
            "TypeError: 'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable, non-writable descriptor for a writable target property");
}

TEST_F(Proxies, DefinePropertyTrap) {
  JsValue received;
  JsValue verdict = JsValue::boolean(true);
  // Records the descriptor object the trap is given and answers whatever verdict holds, so a test
  // can look at both what was passed in and how the answer is judged.
  JsValue trap = fn([&](Interp&, JsValue, Args a) -> Completion {
    received = a[2];
    return verdict;
  });
  JsValue t = obj();
  data(t, "ro", n(1), false, false, false);
  data(t, "w", n(1), true, false, false);
  data(t, "loose", n(1));
  JsValue p = proxy(t, handler({{"defineProperty", trap}}));
  auto define = [&](const char* k, PropertyDescriptor d) { return outcome(object_define_own_property(in, id(p), k, d)); };
  PropertyDescriptor nonconfig;
  nonconfig.configurable = 0;
  EXPECT_EQ(define("absent", nonconfig),
            "TypeError: 'defineProperty' on proxy: cannot define a non-configurable property the target lacks");
  // The descriptor object carries just the fields that were set. Absent ones are left out and not
  // filled in with defaults, so the trap can tell "not mentioned" from "false".
  EXPECT_EQ(keys(received), (std::vector<std::string>{"configurable"}));
  EXPECT_EQ(define("loose", nonconfig),
            "TypeError: 'defineProperty' on proxy: cannot make a configurable target property non-configurable");
  PropertyDescriptor other;
  other.value = n(2);
  EXPECT_EQ(define("ro", other), "TypeError: 'defineProperty' on proxy: the descriptor is incompatible with the target property");
  // Making a writable property read-only passes the compatibility test, as in the descriptor trap,
  // so this needs its own check. The target's w is still writable because the trap never changed
  // it.
  PropertyDescriptor lock;
  lock.writable = 0;
  EXPECT_EQ(define("w", lock),
            "TypeError: 'defineProperty' on proxy: cannot make a writable non-configurable target property non-writable");
  // The target's loose is configurable and the request keeps it so, which leaves value and the
  // other attributes free to differ. Nothing here has to match the target.
  PropertyDescriptor full = PropertyDescriptor::full_data(n(3), true, false, true);
  EXPECT_EQ(define("loose", full), "ok");
  EXPECT_EQ(keys(received), (std::vector<std::string>{"value", "writable", "enumerable", "configurable"}));
  // A falsish verdict is returned as false before any check against the target. The same key and
  // descriptor threw further up, when the verdict was true.
  verdict = n(0);
  EXPECT_FALSE(*object_define_own_property(in, id(p), "absent", nonconfig));
  JsValue closed = obj();
  in.heap.at(id(closed)).non_extensible = 1;
  verdict = JsValue::boolean(true);
  // The request is also non-configurable for a missing property, which has an error of its own.
  // The message expected here shows that the closed target is reported first.
  EXPECT_EQ(outcome(object_define_own_property(in, id(proxy(closed, handler({{"defineProperty", trap}}))), "new", nonconfig)),
            "TypeError: 'defineProperty' on proxy: cannot add a property to a non-extensible target");
}

TEST_F(Proxies, OwnKeysTrap) {
  JsValue result;
  JsValue trap = fn([&](Interp&, JsValue, Args) -> Completion { return result; });
  JsValue t = obj();
  data(t, "fixed", n(1), true, true, false);
  data(t, "loose", n(1));
  JsValue p = proxy(t, handler({{"ownKeys", trap}}));
  auto own = [&](JsValue q) { return outcome(object_own_keys(in, id(q))); };
  result = n(1);
  EXPECT_EQ(own(p), "TypeError: proxy 'ownKeys' trap did not return an object");
  result = arr({str("fixed"), str("fixed")});
  EXPECT_EQ(own(p), "TypeError: 'ownKeys' on proxy: trap returned duplicate keys");
  // This list has both a number and a duplicate. The error names the wrong type, so that is found
  // before the list is searched for duplicates.
  result = arr({n(1), str("a"), str("a")});
  EXPECT_EQ(own(p), "TypeError: proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol");
  result = arr({str("loose")});
  EXPECT_EQ(own(p),
            "TypeError: 'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible target, an own key) was omitted");
  // While the target is extensible, a trap may leave out a configurable key such as loose and add
  // one the target lacks, as long as fixed is present.
  result = arr({str("fixed"), str("extra")});
  EXPECT_EQ(keys(p), (std::vector<std::string>{"fixed", "extra"}));
  // Closing the target makes the very same result illegal, since now each of its own keys has to
  // be listed. Adding loose is still not enough while extra remains, as the next step shows.
  in.heap.at(id(t)).non_extensible = 1;
  EXPECT_EQ(own(p),
            "TypeError: 'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible target, an own key) was omitted");
  result = arr({str("fixed"), str("loose"), str("extra")});
  EXPECT_EQ(own(p), "TypeError: 'ownKeys' on proxy: a non-extensible target's ownKeys reported a key the target does not have");
  // With the exact set of keys the list is accepted, in the order the trap gave and not in the
  // order of the target.
  result = arr({str("loose"), str("fixed")});
  EXPECT_EQ(keys(p), (std::vector<std::string>{"loose", "fixed"}));
  // Array-likes: a fractional length is floored; negative or NaN gives none.
  JsValue like = obj();
  data(like, "length", n(2.7));
  data(like, "0", str("a"));
  data(like, "1", str("b"));
  data(like, "2", str("c"));
  result = like;
  JsValue q = proxy(obj(), handler({{"ownKeys", trap}}));
  EXPECT_EQ(keys(q), (std::vector<std::string>{"a", "b"}));
  data(like, "length", n(-1));
  EXPECT_TRUE(keys(q).empty());
  data(like, "length", n(std::nan("")));
  EXPECT_TRUE(keys(q).empty());
  data(like, "length", n(1e10));
  // Caps the steps left for the rest of this test at 1000, so that a length of 1e10 cannot keep
  // the loop running. The limit also applies to the last case below.
  in.max_steps = in.steps + 1000;
  // A bad key at index 0 has to end the reading at once. If the whole list were collected before
  // its keys were checked, the step limit would be hit first and the error would differ.
  data(like, "0", JsValue::undefined());
  EXPECT_EQ(own(q), "TypeError: proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol");
  // Answers each index with its own name, so every element is a valid and distinct key and no
  // check can end the loop early. Only the step limit stops it.
  JsValue every = proxy(obj(), handler({{"get", fn([](Interp&, JsValue, Args a) -> Completion {
                                          if (a[1].as_string().view() == "length") return n(1e10);
                                          return a[1];
                                        })}}));
  result = every;
  EXPECT_EQ(own(q), "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)");
}

TEST_F(Proxies, EnumerationOrderOfTraps) {
  JsValue p = proxy(obj(), handler({
      {"ownKeys", fn([this](Interp&, JsValue, Args) -> Completion {
         log.push_back("ownKeys");
         return arr({str("a"), str("b")});
       })},
      {"getOwnPropertyDescriptor", fn([this](Interp& in2, JsValue, Args a) -> Completion {
         log.push_back("gopd " + a[1].as_string().str());
         // The target is empty, so the reported property does not exist there. This is allowed
         // because the target is extensible and the descriptor says configurable.
         return from_property_descriptor(in2, Property::data(n(1), true, true, true));
       })},
      {"get", fn([this](Interp&, JsValue, Args a) -> Completion {
         log.push_back("get " + a[1].as_string().str());
         return n(1);
       })},
  }));
  auto pairs = copy_data_properties(in, p);
  ASSERT_TRUE(pairs) << pairs.error().debug_text();
  EXPECT_EQ(pairs->size(), 2u);
  // Each key is described and read before the next one is touched. Describing all keys first would
  // give the same pairs but an order that scripts can observe to be wrong.
  EXPECT_EQ(log, (std::vector<std::string>{"ownKeys", "gopd a", "get a", "gopd b", "get b"}));
  log.clear();
  // Listing the names needs the descriptors to learn which keys are enumerable, but not the
  // values, so no get appears in the log.
  auto names = enumerable_own_keys(in, id(p));
  ASSERT_TRUE(names);
  EXPECT_EQ(log, (std::vector<std::string>{"ownKeys", "gopd a", "gopd b"}));
}

TEST_F(Proxies, DescriptorReadOrderThroughAProxyDescriptorObject) {
  JsValue d = proxy(obj(), handler({
      {"has", fn([this](Interp&, JsValue, Args a) -> Completion {
         log.push_back("has " + a[1].as_string().str());
         return JsValue::boolean(true);
       })},
      {"get", fn([this](Interp&, JsValue, Args a) -> Completion {
         std::string k = a[1].as_string().str();
         log.push_back("get " + k);
         // The accessor fields answer undefined, which is a valid value for them, while 1 would be
         // refused as not callable. Because has answers true they still count as present, and so
         // clash with value and writable.
         return k == "get" || k == "set" ? JsValue::undefined() : n(1);
       })},
  }));
  EXPECT_EQ(outcome(to_property_descriptor(in, d)),
            "TypeError: property descriptor cannot specify both an accessor and a value or writable attribute");
  // All six fields are in the log although the conversion fails, so the clash between accessor and
  // value is tested only after everything has been read.
  EXPECT_EQ(log, (std::vector<std::string>{"has enumerable", "get enumerable", "has configurable", "get configurable",
                                           "has value", "get value", "has writable", "get writable", "has get",
                                           "get get", "has set", "get set"}));
}

TEST_F(Proxies, PrototypeTraps) {
  JsValue t = obj();
  JsValue result;
  JsValue trap = fn([&](Interp&, JsValue, Args) -> Completion { return result; });
  JsValue p = proxy(t, handler({{"getPrototypeOf", trap}}));
  result = n(1);
  EXPECT_EQ(outcome(get_prototype_of(in, p)), "TypeError: 'getPrototypeOf' on proxy: trap must return an object or null");
  result = logger("f");
  EXPECT_TRUE(get_prototype_of(in, p)->is_function());
  // With the target closed, the function that was accepted a moment ago is refused, because it is
  // not the target's real prototype. Reporting the real one still works.
  in.heap.at(id(t)).non_extensible = 1;
  EXPECT_EQ(outcome(get_prototype_of(in, p)),
            "TypeError: 'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be reported as different");
  result = JsValue::object(object_proto);
  EXPECT_EQ(outcome(get_prototype_of(in, p)), "ok");

  JsValue a = obj();
  JsValue plain = proxy(a, obj());
  JsValue below = obj(id(a));
  // The object below inherits from a, so making it the prototype of a would close a loop. The
  // forwarded call answers false and does not throw.
  EXPECT_FALSE(*object_set_prototype_of(in, id(plain), below));
  EXPECT_TRUE(*object_set_prototype_of(in, id(plain), JsValue::object(object_proto)));
  in.heap.at(id(a)).non_extensible = 1;
  // A closed target refuses a new prototype with a plain false when the call is forwarded. The
  // trap below claims success for the same kind of change, and that is an error.
  EXPECT_FALSE(*object_set_prototype_of(in, id(plain), obj()));
  JsValue yes = proxy(a, handler({{"setPrototypeOf", answer("setPrototypeOf", JsValue::boolean(true))}}));
  EXPECT_EQ(outcome(object_set_prototype_of(in, id(yes), obj())),
            "TypeError: 'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be changed");
  // Naming the prototype that a already has is no change, so the claim of success holds even on a
  // closed target.
  EXPECT_TRUE(*object_set_prototype_of(in, id(yes), JsValue::object(object_proto)));
  JsValue no = proxy(a, handler({{"setPrototypeOf", answer("setPrototypeOf", n(0))}}));
  // A refusal needs no check against the target, so null gives false here although it is not the
  // prototype of a.
  EXPECT_FALSE(*object_set_prototype_of(in, id(no), JsValue::null()));
}

TEST_F(Proxies, FunctionsAsTrapResultsAndPrototypes) {
  JsValue keys_fn = logger("keys");
  data(keys_fn, "0", str("a"));
  // Without a prototype, lookups on the function end at its own properties and inherit nothing.
  in.heap.at(id(keys_fn)).prototype = std::nullopt;
  // A function is an array-like object: its "length" is 0 here.
  JsValue p = proxy(obj(), handler({{"ownKeys", answer("ownKeys", keys_fn)}}));
  EXPECT_EQ(outcome(object_own_keys(in, id(p))), "ok");
  JsValue f = logger("f");
  JsValue q = proxy(obj(), obj());
  EXPECT_TRUE(*object_set_prototype_of(in, id(q), f));
  EXPECT_EQ(get_prototype_of(in, q)->as_function(), f.as_function());
  // The callable proxy must still come back as a function, with the same handle, after being
  // stored as a prototype. The same is checked for a plain function just above.
  JsValue callable = proxy(logger("g"), obj());
  JsValue o = obj();
  EXPECT_TRUE(*object_set_prototype_of(in, id(o), callable));
  EXPECT_EQ(get_prototype_of(in, o)->as_function(), callable.as_function());
}

TEST_F(Proxies, ExtensibilityTraps) {
  JsValue inner = proxy(obj(), handler({{"isExtensible", answer("inner", JsValue::boolean(true))}}));
  JsValue outer = proxy(inner, handler({{"isExtensible", answer("outer", JsValue::boolean(true))}}));
  EXPECT_TRUE(*object_is_extensible(in, id(outer)));
  // The outer trap runs first, then its answer is compared with the target's. The target is itself
  // a proxy, so that comparison runs the inner trap.
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
  JsValue liar = proxy(obj(), handler({{"isExtensible", answer("isExtensible", JsValue::boolean(false))}}));
  EXPECT_EQ(outcome(object_is_extensible(in, id(liar))),
            "TypeError: 'isExtensible' on proxy: trap result must match the target's extensibility");
  JsValue claims = proxy(obj(), handler({{"preventExtensions", answer("preventExtensions", JsValue::boolean(true))}}));
  EXPECT_EQ(outcome(object_prevent_extensions(in, id(claims))),
            "TypeError: 'preventExtensions' on proxy: cannot report success while the target is still extensible");
  JsValue refuses = proxy(obj(), handler({{"preventExtensions", answer("preventExtensions", n(0))}}));
  EXPECT_FALSE(*object_prevent_extensions(in, id(refuses)));
  // The trap's refusal was a plain false in the call above, but freezing has no way to go on
  // without it and turns it into an error.
  EXPECT_EQ(outcome(set_integrity_level(in, id(refuses), 1)),
            "TypeError: Object.freeze/seal: could not prevent extensions on the proxy");
}

TEST_F(Proxies, IntegrityLevels) {
  JsValue t = obj();
  data(t, "a", n(1));
  data(t, "b", n(2));
  JsValue p = proxy(t, obj());
  EXPECT_FALSE(*test_integrity_level(in, id(p), 0));
  // Level 1 is the frozen one, as the check on the target shows. The proxy has no traps, so each
  // step of the freeze lands on t.
  ASSERT_TRUE(set_integrity_level(in, id(p), 1));
  EXPECT_TRUE(is_frozen_object(in.heap, id(t)));
  EXPECT_TRUE(*test_integrity_level(in, id(p), 1));
  JsValue t2 = obj();
  data(t2, "a", n(1));
  // There is no preventExtensions trap, so that step is forwarded and succeeds. The failure comes
  // later, when the trap refuses to lock the first property.
  JsValue refusing = proxy(t2, handler({{"defineProperty", answer("defineProperty", n(0))}}));
  EXPECT_EQ(outcome(set_integrity_level(in, id(refusing), 0)),
            "TypeError: Object.freeze/seal: a property could not be locked on the proxy");
  // The test stops at the first configurable property.
  JsValue t3 = obj();
  data(t3, "a", n(1));
  data(t3, "b", n(1));
  // An extensible object cannot be sealed, which would settle the question before any property was
  // asked about. Closing it first makes the properties decide.
  in.heap.at(id(t3)).non_extensible = 1;
  int asked = 0;
  JsValue counting = proxy(t3, handler({{"getOwnPropertyDescriptor", fn([&](Interp& in2, JsValue, Args a) -> Completion {
                                           ++asked;
                                           return from_property_descriptor(in2, Property::data(n(1), true, true, true));
                                         })}}));
  EXPECT_FALSE(*test_integrity_level(in, id(counting), 0));
  // Both properties are reported as configurable, so the first one already gives the answer and b
  // is never asked about.
  EXPECT_EQ(asked, 1);
}

TEST_F(Proxies, Revocation) {
  auto made = proxy_create(in, obj(), handler({}));
  JsValue p = made->first;
  revoke_proxy(in.heap, made->second);
  struct Case { std::string got, want; };
  // The calls run while this list is being built, so the proxy has to be revoked before it. Each
  // entry pairs the text of the error with the operation name expected in it.
  std::vector<Case> cases = {
      {outcome(get_v(in, p, "x")), "get"},
      {outcome(set_v(in, p, "x", n(1))), "set"},
      {outcome(has_property(in, p, "x")), "has"},
      {outcome(object_delete(in, id(p), "x")), "deleteProperty"},
      {outcome(object_get_own_property(in, id(p), "x")), "getOwnPropertyDescriptor"},
      {outcome(object_define_own_property(in, id(p), "x", PropertyDescriptor{})), "defineProperty"},
      {outcome(object_own_keys(in, id(p))), "ownKeys"},
      {outcome(get_prototype_of(in, p)), "getPrototypeOf"},
      {outcome(object_set_prototype_of(in, id(p), JsValue::null())), "setPrototypeOf"},
      {outcome(object_is_extensible(in, id(p))), "isExtensible"},
      {outcome(object_prevent_extensions(in, id(p))), "preventExtensions"},
      {outcome(is_array(in, p)), "IsArray"},
  };
  for (auto& c : cases)
    EXPECT_EQ(c.got, "TypeError: Cannot perform '" + c.want + "' on a proxy that has been revoked");
  // The proxy stays a function value after revocation, which is why it can still be handed to
  // call_value. It is the call itself that fails.
  auto callable = proxy_create(in, logger("f"), obj());
  revoke_proxy(in.heap, callable->second);
  EXPECT_EQ(outcome(call_value(in, callable->first.as_function(), JsValue::undefined(), {})),
            "TypeError: Cannot perform 'apply' on a proxy that has been revoked");
  // An outer proxy meets a revoked inner one when it forwards, and when it
  // checks a trap result against it.
  auto inner = proxy_create(in, obj(), obj());
  JsValue outer = proxy(inner->first, handler({{"get", answer("get", n(1))}}));
  // Revoking the inner proxy after the outer one is built leaves the outer one intact, so its own
  // trap can still run.
  revoke_proxy(in.heap, inner->second);
  EXPECT_EQ(outcome(get_v(in, outer, "x")),
            "TypeError: Cannot perform 'getOwnPropertyDescriptor' on a proxy that has been revoked");
  // The trap did run and answered 1. The error arose afterwards, when the target was asked for its
  // descriptor to check that answer.
  EXPECT_EQ(log, (std::vector<std::string>{"get"}));
  EXPECT_EQ(outcome(has_property(in, outer, "x")), "TypeError: Cannot perform 'has' on a proxy that has been revoked");
}

TEST_F(Proxies, TrapLookup) {
  // A null trap counts as no trap, so the operation is forwarded. A value that is neither null,
  // undefined nor callable, such as 5 below, is an error.
  JsValue p = proxy(obj(), handler({{"ownKeys", JsValue::null()}}));
  EXPECT_EQ(outcome(object_own_keys(in, id(p))), "ok");
  JsValue bad = proxy(obj(), handler({{"ownKeys", n(5)}}));
  EXPECT_EQ(outcome(object_own_keys(in, id(bad))), "TypeError: proxy handler.ownKeys is not a function");
  // A handler that is itself a proxy is asked through its get trap.
  JsValue meta = proxy(obj(), handler({{"get", fn([this](Interp&, JsValue, Args a) -> Completion {
                                          log.push_back(a[1].as_string().str());
                                          return JsValue::undefined();
                                        })}}));
  JsValue q = proxy(obj(), meta);
  // The handler's own get trap answers undefined for every name, so no trap is found and both
  // operations go on to the empty target. The log holds trap names, not the property x.
  EXPECT_TRUE(get(q, "x").is_undefined());
  EXPECT_TRUE(*has_property(in, q, "x") == false);
  EXPECT_EQ(log, (std::vector<std::string>{"get", "has"}));
}

TEST_F(Proxies, DeepChains) {
  JsValue base = obj();
  data(base, "x", n(1));
  JsValue ok = chain(500, base);
  // Both chains share one base. The limit lies between 500 and 600 layers, so the shorter chain
  // must work and the longer one must fail with a script error instead of exhausting the native
  // stack.
  JsValue deep = chain(600, base);
  const std::string overflow = "RangeError: Maximum call stack size exceeded";
  EXPECT_EQ(num(ok, "x"), 1);
  EXPECT_EQ(outcome(get_v(in, deep, "x")), overflow);
  EXPECT_TRUE(*has_property(in, ok, "x"));
  EXPECT_EQ(outcome(has_property(in, deep, "x")), overflow);
  EXPECT_EQ(outcome(set_v(in, ok, "y", n(1))), "ok");
  EXPECT_EQ(outcome(set_v(in, deep, "y", n(1))), overflow);
  EXPECT_EQ(outcome(object_get_own_property(in, id(ok), "x")), "ok");
  EXPECT_EQ(outcome(object_get_own_property(in, id(deep), "x")), overflow);
  EXPECT_EQ(outcome(object_own_keys(in, id(ok))), "ok");
  EXPECT_EQ(outcome(object_own_keys(in, id(deep))), overflow);
  // The earlier write through the shorter chain put y on the shared base, so there is something to
  // delete here. The failed write through the longer one added nothing to it.
  EXPECT_EQ(outcome(object_delete(in, id(ok), "y")), "ok");
  EXPECT_EQ(outcome(object_delete(in, id(deep), "y")), overflow);
  EXPECT_EQ(outcome(get_prototype_of(in, ok)), "ok");
  EXPECT_EQ(outcome(get_prototype_of(in, deep)), overflow);
  EXPECT_EQ(outcome(object_is_extensible(in, id(ok))), "ok");
  EXPECT_EQ(outcome(object_is_extensible(in, id(deep))), overflow);
  EXPECT_EQ(outcome(object_define_own_property(in, id(ok), "z", PropertyDescriptor::full_data(n(1), true, true, true))), "ok");
  EXPECT_EQ(outcome(object_define_own_property(in, id(deep), "z", PropertyDescriptor::full_data(n(1), true, true, true))),
            overflow);
  // This question is answered even through 600 layers, a depth at which the operations above
  // overflow.
  EXPECT_TRUE(*is_array(in, chain(600, arr({}))));
  // Every overflow above has to unwind the depth counter completely. If one left it raised, later
  // operations would start closer to the limit and fail on shorter chains.
  EXPECT_EQ(in.call_depth, 0u);
}

TEST_F(Proxies, InvariantsAskATargetProxy) {
  // The target is a proxy that reports a non-configurable property; the
  // outer trap may not hide it.
  JsValue base = obj();
  data(base, "fixed", n(1), false, false, false);
  // This proxy has no traps, so when the outer one checks its answers, the descriptor query passes
  // through to base and finds the fixed property with value 1. The outer answers of 2 and false
  // both contradict it.
  JsValue inner = proxy(base, obj());
  JsValue outer = proxy(inner, handler({{"get", answer("get", n(2))}, {"has", answer("has", JsValue::boolean(false))}}));
  EXPECT_EQ(outcome(get_v(in, outer, "fixed")),
            "TypeError: 'get' on proxy: a non-configurable, non-writable data property must be reported with its actual value");
  EXPECT_EQ(outcome(has_property(in, outer, "fixed")),
            "TypeError: 'has' on proxy: a non-configurable property cannot be reported as non-existent");
}

}  // namespace proxy_cases
}  // namespace js::test
