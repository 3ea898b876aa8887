// The Object statics, Object.prototype, Reflect, Proxy, Symbol and Boolean.
#include "../script_table.hpp"

namespace js::test {
namespace {

// Object.keys on the string 'ab' gives the index keys "0,1", while Object.getOwnPropertyNames also
// lists the non-enumerable length. Object.entries({b: 1, 2: 'x'}) starts with 2 because integer
// keys come before names whatever the order of insertion.
TEST(StdObject, StaticsSeeStringsFunctionsAndProxies) {
  // A row that expects a failure catches it inside the script, so the value of the catch block
  // becomes the text compared. In the defineProperties row the descriptor of b is the number 1,
  // which throws before a is defined, hence "false". In the Object.assign row the symbol's value 1
  // is joined to "0,1" as text, giving "10,1".
  check_scripts({
      {"Object.keys('ab').join()", "0,1"},
      {"var f = function () {}; f.a = 1; Object.keys(f).join()", "a"},
      {"Object.entries({b: 1, 2: 'x'}).join('|')", "2,x|b,1"},
      {"try { Object.keys(null) } catch (e) { e.message }", "Object.keys called on null or undefined"},
      {"var k = Symbol(); Object.assign({}, {[k]: 1}, 'ab')[k] + Object.keys(Object.assign({}, 'ab')).join()", "10,1"},
      {"var s = Symbol(); [Object.hasOwn({[s]: 1}, s), Object.hasOwn({'Symbol()': 1}, Symbol()),"
       " Object.hasOwn(function f() {}, 'name'), Object.hasOwn(new Proxy({a: 1}, {}), 'a')].join()",
       "true,false,true,true"},
      {"function B() {} B.s = 1; function C() {} Object.setPrototypeOf(C, B); C.s", "1"},
      {"var o = {}; o.__proto__ = function () {}; typeof o.call", "function"},
      {"var o = {}; try { Object.defineProperties(o, {a: {value: 1}, b: 1}) } catch (e) {} 'a' in o", "false"},
      {"var s = Symbol(); Object.defineProperties({}, {[s]: {value: 1}})[s]", "1"},
      {"var d = Object.getOwnPropertyDescriptor('abc', 'length'); [d.value, d.writable].join()", "3,false"},
      {"try { Object.getOwnPropertyDescriptor(null, 'x') } catch (e) { e.message }", "Cannot convert undefined or null to object"},
      {"Object.getOwnPropertyNames('ab').join()", "0,1,length"},
      {"Object.keys(Object.getOwnPropertyDescriptors(new Proxy({a: 1}, {}))).join()", "a"},
      {"try { Object.defineProperty(Object.freeze({a: 1}), 'a', {value: 2}) } catch (e) { e.message }",
       "Cannot redefine property: a"},
      {"try { Object.setPrototypeOf(Object.prototype, {}) } catch (e) { e instanceof TypeError }", "true"},
      {"var a = {}, b = Object.create(a); try { Object.setPrototypeOf(a, b) } catch (e) { e.message }",
       "Cyclic __proto__ value not allowed"},
      {"[Object.isFrozen(1), Object.isFrozen(Object.freeze(function () {})), Object.freeze(5)].join()", "true,true,5"},
      {"[Object.is(NaN, NaN), Object.is(0, -0)].join()", "true,false"},
  });
}

// The hand-written iterators yield 1 with done false for ever, so only an error can end the loop,
// and the error must call return() exactly once. In fromEntries the entry 1 is not an object,
// giving "1TypeError"; in groupBy the callback throws 7, giving "1:7".
TEST(StdObject, FromEntriesAndGroupByCloseTheirIterators) {
  // A repeated key in fromEntries keeps the last value, so 'a' reads 2. The two symbols used as
  // group keys have no description and would fall together if turned into text; kept apart they
  // give 1 + 2 = 3. The callback is checked even when the input is empty.
  check_scripts({
      {"var o = Object.fromEntries([['a', 1], ['a', 2], [Symbol.iterator, 3]]); o.a + typeof o[Symbol.iterator]", "2number"},
      {"var closed = 0; var it = {[Symbol.iterator]() { return {next() { return {value: 1, done: false} },"
       " return() { closed++; return {} }} }}; try { Object.fromEntries(it) } catch (e) { closed + e.name }",
       "1TypeError"},
      {"var g = Object.groupBy([1, 2, 3], x => x % 2 ? 'odd' : 'even'); [Object.getPrototypeOf(g) === null, g.odd.join(), g.even.join()].join('|')",
       "true|1,3|2"},
      {"var a = Symbol(), b = Symbol(); var g = Object.groupBy([1, 2], x => x == 1 ? a : b); g[a][0] + g[b][0]", "3"},
      {"var closed = 0; var it = {[Symbol.iterator]() { return {next() { return {value: 1, done: false} },"
       " return() { closed++; return {} }} }}; try { Object.groupBy(it, () => { throw 7 }) } catch (e) { closed + ':' + e }",
       "1:7"},
      {"try { Object.groupBy([], 1) } catch (e) { e.message }", "Object.groupBy callbackfn is not a function"},
  });
}

// The accessor row ends in a comma because __lookupSetter__ finds no setter and join prints
// undefined as nothing. Object.create(null).__proto__ is undefined since the accessor lives on
// Object.prototype, which that object does not inherit from.
TEST(StdObject, PrototypeMethods) {
  // The cycle message here differs from the one Object.setPrototypeOf gives in the statics table,
  // so the text also pins which of the two routes refused the change.
  check_scripts({
      {"['abc'.hasOwnProperty(0), 'abc'.hasOwnProperty('length'), [1].propertyIsEnumerable('length')].join()",
       "true,true,false"},
      {"Object.prototype.hasOwnProperty.call(new Proxy({a: 1}, {}), 'a')", "true"},
      {"[Object.prototype.isPrototypeOf({}), Object.prototype.isPrototypeOf(Object.create(null))].join()", "true,false"},
      {"try { ({}).__defineGetter__('x') } catch (e) { e instanceof TypeError }", "true"},
      {"var o = {}; o.__defineGetter__('x', () => 4); [o.x, typeof o.__lookupGetter__('x'), o.__lookupSetter__('x')].join()",
       "4,function,"},
      {"try { ({toString: 1}).toLocaleString() } catch (e) { e.message }", "toLocaleString: 'toString' is not a function"},
      {"var a = {}, b = {}; a.__proto__ = b; try { b.__proto__ = a } catch (e) { e.message }",
       "cyclic __proto__ value, or a non-extensible object"},
      {"(5).__proto__ === Number.prototype && Object.create(null).__proto__ === undefined", "true"},
  });
}

// Reflect.set and Reflect.defineProperty answer false on a frozen object where
// Object.defineProperty throws. With a separate receiver, Reflect.set writes to the receiver r and
// leaves the target t untouched, hence "false,true".
TEST(StdObject, Reflect) {
  // An array-like {length: 2} without elements still passes two arguments, but the string '12' is
  // refused because it is not an object. An explicit undefined as newTarget counts as given and is
  // rejected. The 600 nested proxies pass ownKeys inwards layer by layer, so the depth must end in
  // an error the script can catch.
  check_scripts({
      {"Reflect.set(Object.freeze({a: 1}), 'a', 2)", "false"},
      {"var t = {}, r = {}; Reflect.set(t, 'x', 1, r); [Object.hasOwn(t, 'x'), Object.hasOwn(r, 'x')].join()", "false,true"},
      {"Reflect.apply(function () { return arguments.length }, null, {length: 2})", "2"},
      {"try { Reflect.apply(function () {}, null, '12') } catch (e) { e instanceof TypeError }", "true"},
      {"Reflect.ownKeys(Object.assign([7], {x: 1})).join()", "0,length,x"},
      {"Reflect.ownKeys(new String('ab')).join()", "0,1,length"},
      {"try { Reflect.get(1, 'x') } catch (e) { e.message }", "Reflect.get called on non-object"},
      {"function F() {} F.prototype = {p: 1}; Reflect.construct(Boolean, [1], F).p", "1"},
      {"try { Reflect.construct(function () {}, [], undefined) } catch (e) { e.message }",
       "Reflect.construct newTarget is not a constructor"},
      {"var o = {}; Reflect.defineProperty(Object.freeze(o), 'x', {value: 1})", "false"},
      {"var p = {}; for (var i = 0; i < 600; i++) p = new Proxy(p, {}); try { Reflect.ownKeys(p) } catch (e) { e.message }",
       "Maximum call stack size exceeded"},
  });
}

// The second revoke() must do nothing, and the value read before revocation stays usable, which
// puts the 1 in front of the message. Symbol.keyFor(Symbol.iterator) is undefined, since
// well-known symbols are not in the registry, and shows as the empty place in
// "true,false,k,,true".
TEST(StdObject, ProxySymbolBoolean) {
  // After Array.prototype[Symbol.iterator] is deleted, the script still collects its results with
  // push and join, because neither of them iterates. Boolean.prototype is itself a Boolean holding
  // false, so calling valueOf on it answers false instead of throwing.
  check_scripts({
      {"try { Proxy({}, {}) } catch (e) { e.message }", "Constructor Proxy requires 'new'"},
      {"var r = Proxy.revocable({a: 1}, {}); var a = r.proxy.a; r.revoke(); r.revoke();"
       " try { r.proxy.a } catch (e) { a + ' ' + e.message }",
       "1 Cannot perform 'get' on a proxy that has been revoked"},
      {"Object.keys(Proxy.revocable({}, {})).join()", "proxy,revoke"},
      {"try { new (Proxy.revocable({}, {}).revoke)() } catch (e) { e instanceof TypeError }", "true"},
      {"[Symbol.for('a') === Symbol.for('a'), Symbol('a') === Symbol('a'), Symbol.keyFor(Symbol.for('k')),"
       " Symbol.keyFor(Symbol.iterator), Symbol.for(1) === Symbol.for('1')].join()",
       "true,false,k,,true"},
      {"[Symbol('x').toString(), Symbol().description, Symbol('').description === '', Symbol.iterator.description].join()",
       "Symbol(x),,true,Symbol.iterator"},
      {"var o = Object.freeze({[Symbol('k')]: 1}); var k = Object.getOwnPropertySymbols(o)[0];"
       " try { Object.defineProperty(o, k, {value: 2}) } catch (e) { [String(Symbol('y')), String(Symbol()), e.message].join() }",
       "Symbol(y),Symbol(),Cannot redefine property: Symbol(k)"},
      {"try { Symbol.keyFor('k') } catch (e) { e.message }", "Symbol.keyFor requires a symbol argument"},
      {"try { new Symbol() } catch (e) { e.message }", "Symbol is not a constructor"},
      {"var s = Symbol('x'); [Object(s).toString(), Symbol.prototype.valueOf.call(Object(s)) === s].join()",
       "Symbol(x),true"},
      {"try { `${Object(Symbol('x'))}` } catch (e) { e.message }", "Cannot convert a Symbol value to a string"},
      {"for (var i = 0; i < 100000; i++) Symbol.for('s' + i); Symbol.keyFor(Symbol.for('s99999'))", "s99999"},
      // A Symbol operand fails its own numeric conversion before the right side converts.
      {"var t = ''; try { ({valueOf() { t += 'l'; return Symbol() }}) - ({valueOf() { t += 'r'; return 1 }}) }"
       " catch (e) { t + ' ' + (e instanceof TypeError) }",
       "l true"},
      // Without Array.prototype[Symbol.iterator] an array is not iterable.
      {"delete Array.prototype[Symbol.iterator]; var r = [];"
       " try { var [a] = [1]; r.push('bound') } catch (e) { r.push(e instanceof TypeError) }"
       " try { for (var b of [1]); r.push('looped') } catch (e) { r.push(e instanceof TypeError) }"
       " try { [...[1]]; r.push('spread') } catch (e) { r.push(e instanceof TypeError) } r.join()",
       "true,true,true"},
      {"[Boolean(''), Boolean([]), new Boolean(false).valueOf(), true.toString(), Boolean.prototype.valueOf()].join()",
       "false,true,false,true,false"},
      {"try { Boolean.prototype.toString.call(1) } catch (e) { e.message }",
       "Boolean.prototype method called on a non-Boolean"},
  });
}

}  // namespace
}  // namespace js::test
