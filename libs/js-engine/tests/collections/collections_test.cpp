// Map, Set, WeakMap and WeakSet: SameValueZero keys, insertion order under
// mutation, construction through the instance's own set/add, the Set
// methods' order of observable steps, the weak collections' key rules,
// Map.groupBy, and the keyed table under hostile use.
#include "../script_table.hpp"

#include <cmath>

#include "builtins/collections/collections.hpp"

namespace js::test {
namespace {

// Each row pairs a script with the text of its last value. Dividing 1 by a key tells the zeros
// apart, since 1 / +0 is Infinity and 1 / -0 is -Infinity. `join` writes undefined as nothing, so
// an expected "1,2," ends with a lookup that missed.
TEST(Collections, SameValueZeroKeys) {
  // A `set` through an equal key changes the value and leaves the size alone: from keys 0 and NaN,
  // setting -0 and 0 / 0 still gives size 2. Equality never crosses types, so 1, '1', 1n and true
  // are four keys, while objects, functions and unregistered symbols match by identity.
  check_scripts({
      {"var m = new Map([[0, 'z']]); [m.get(-0), m.has(-0), 1 / [...m.keys()][0]].join()", "z,true,Infinity"},
      {"var m = new Map().set(-0, 1); 1 / [...m.keys()][0]", "Infinity"},
      // An overwrite keeps the entry's key; a new -0 is stored as +0.
      {"var m = new Map([[0, 'a'], [NaN, 'n']]); m.set(-0, 'b'); m.set(0 / 0, 'm'); var s = new Set([-0]).add(0);"
       " [m.size, m.get(0), m.get(NaN), 1 / [...m.keys()][0], s.size, 1 / [...s][0],"
       " [...new Set([1]).union(new Set([-0]))].map(x => 1 / x).join(' ')].join()",
       "2,b,m,Infinity,1,Infinity,1 Infinity"},
      {"var s = new Set([NaN, NaN, 0 / 0]); [s.size, s.has(NaN)].join()", "1,true"},
      {"var s = new Set([1, '1', 1n, true]); [s.size, s.has(1), s.has('1'), s.has(1n), s.has(2n)].join()",
       "4,true,true,true,false"},
      {"var a = {}, b = {}; var m = new Map([[a, 1], [b, 2]]); [m.get(a), m.get(b), m.get({})].join()", "1,2,"},
      {"var x = Symbol('x'); var m = new Map([[x, 1]]); [m.get(x), m.get(Symbol('x'))].join()", "1,"},
      {"var f = function () {}; new Set([f, f, function () {}]).size", "2"},
      {"var m = new Map([[undefined, 1], [null, 2]]); [m.get(), m.get(null), m.has(void 0)].join()", "1,2,true"},
      {"var m = new Map([['k' + 1, 1]]); m.get('k1')", "1"},
      {"new Set([10n ** 20n, 10n ** 20n, -(10n ** 20n)]).size", "2"},
      // Strings of equal text made different ways are one key.
      {"var m = new Map(); m.set('\u00e9' + 'x', 1); m.set('a\u00e9xb'.slice(1, 3), 2); m.set('e' + 'x', 3);"
       " [m.size, m.get('\u00e9x'), m.get(String.fromCharCode(233, 120))].join()",
       "2,2,2"},
      {"var s = new Set(['ab', 'a' + 'b', 'xaby'.slice(1, 3), String.fromCharCode(97, 98), `${'a'}b`,"
       " ['a', 'b'].join('')]); s.size + '|' + s.has('a'.concat('b')) + s.has('ab ')",
       "1|truefalse"},
      {"var m = new Map([['', 1], ['1', 2]]); [m.get('x'.slice(1)), m.get(''.concat('')), m.get(1), m.get('' + 1),"
       " m.has('01')].join()",
       "1,1,,2,false"},
      {"[['ab', 'cd'].includes('c' + 'd'), ['ab'].includes('a'), [-0].includes(0), [NaN].includes(0 / 0),"
       " new Set([-0, 0, '0']).size].join()",
       "true,false,true,true,2"},
  });
}

// Overwriting keeps an entry's place, but deleting and setting again moves it to the end. A live
// iterator sees entries added ahead of it, even after `clear`, and passes over deleted ones. Once
// it has reported done it stays done, so a later `add` does not revive it.
TEST(Collections, InsertionOrderUnderMutation) {
  // In the thousand-key row the iterator has taken 0 to 499 when the deletions start. They leave
  // 600 and 990 to 999, and 'new' is added last, so twelve keys remain to be walked. In the last
  // row visiting 0 deletes 1 to 8, so 9 comes next, then 10 deletes 11 to 18, and so on.
  check_scripts({
      {"var m = new Map([[1, 'a'], [2, 'b']]); m.set(1, 'c'); [...m].join('|')", "1,c|2,b"},
      {"var m = new Map([[1, 'a'], [2, 'b']]); m.delete(1); m.set(1, 'c'); [...m.keys()].join()", "2,1"},
      {"var m = new Map([[1, 1], [2, 2], [3, 3]]); var it = m.keys(); it.next(); m.delete(2); m.set(4, 4);"
       " [...it].join()",
       "3,4"},
      {"var m = new Map([[1, 1]]); var it = m.values(); m.clear(); m.set(5, 6); [...it].join() + '|' + it.next().done",
       "6|true"},
      {"var s = new Set([1]); var it = s.values(); it.next(); it.next(); s.add(2); it.next().done", "true"},
      {"var s = new Set([1, 2]); var a = s.values(), b = s.values(); a.next(); [a.next().value, b.next().value].join()",
       "2,1"},
      {"var s = new Set([1, 2, 3]), seen = []; s.forEach(v => { seen.push(v); if (v == 1) { s.delete(2); s.add(4) } });"
       " seen.join()",
       "1,3,4"},
      {"var s = new Set([1, 2]), seen = []; s.forEach(v => { seen.push(v); if (v == 1) { s.clear(); s.add('x') } });"
       " seen.join()",
       "1,x"},
      {"var m = new Map([['a', 1]]), seen = []; m.forEach(function (v, k, map) { seen.push(k + v + (map === m) + this.t) },"
       " {t: '!'}); seen.join()",
       "a1true!"},
      {"[...new Set([1, 2]).entries()].join('|')", "1,1|2,2"},
      // Holes dropped while an iterator is midway: it goes on where it was.
      {"var m = new Map(); for (var i = 0; i < 1000; i++) m.set(i, i); var it = m.keys();"
       " for (var i = 0; i < 500; i++) it.next(); for (var i = 0; i < 990; i++) if (i != 600) m.delete(i);"
       " m.set('new', 1); [...it].join()",
       "600,990,991,992,993,994,995,996,997,998,999,new"},
      {"var s = new Set(); for (var i = 0; i < 100; i++) s.add(i); var out = [];"
       " s.forEach(v => { out.push(v); if (v % 10 == 0) for (var j = v + 1; j < v + 9; j++) s.delete(j) });"
       " out.join()",
       "0,9,10,19,20,29,30,39,40,49,50,59,60,69,70,79,80,89,90,99"},
  });
}

// Rows replace built-in methods, such as `Map.prototype.set = 5`, and later rows still construct
// maps normally. The table therefore relies on each script starting from fresh built-ins; sharing
// an interpreter between rows would break it.
TEST(Collections, ConstructionCallsTheInstanceAdders) {
  // The adder is looked up once there is an iterable, even an empty one: a `set` of 5 makes `new
  // Map([])` throw, while an `add` of 5 goes unnoticed by `new Set()`. Duplicates still pass
  // through the adder, hence 3 calls for [1, 2, 2]. When the adder throws or a value is no entry
  // object, the source iterator is closed exactly once.
  check_scripts({
      {"class M extends Map { set(k, v) { return super.set(k, v * 2) } } new M([[1, 1]]).get(1)", "2"},
      {"var n = 0; class S extends Set { add(v) { n++; return super.add(v) } } new S([1, 2, 2]); n", "3"},
      {"try { Map() } catch (e) { e.message }", "Constructor Map requires 'new'"},
      {"var o = {}; try { Set.call(o) } catch (e) { e.message }", "Constructor Set requires 'new'"},
      {"try { WeakMap.call(new Map()) } catch (e) { e.message }", "Constructor WeakMap requires 'new'"},
      {"try { WeakSet() } catch (e) { e.message }", "Constructor WeakSet requires 'new'"},
      {"var closed = 0; var it = {[Symbol.iterator]() { return {next() { return {value: 1, done: false} },"
       " return() { closed++; return {} }} }}; Set.prototype.add = function () { throw 7 };"
       " try { new Set(it) } catch (e) { closed + ':' + e }",
       "1:7"},
      {"var closed = 0; var it = {[Symbol.iterator]() { return {next() { return {value: 1, done: false} },"
       " return() { closed++; return {} }} }}; try { new Map(it) } catch (e) { closed + ':' + e.message }",
       "1:Iterator value 1 is not an entry object"},
      {"Map.prototype.set = 5; try { new Map([]) } catch (e) { e.constructor.name }", "TypeError"},
      {"Set.prototype.add = 5; new Set().size", "0"},
      {"[new Map(null).size, new Set(undefined).size, new WeakMap().has({})].join()", "0,0,false"},
      {"try { new Map([undefined]) } catch (e) { e.constructor.name }", "TypeError"},
      {"class M extends Map {} var m = new M([[1, 2]]); [m instanceof M, m.get(1)].join()", "true,2"},
      {"function F() {} F.prototype = 3; Object.getPrototypeOf(Reflect.construct(Map, [], F)) === Map.prototype",
       "true"},
  });
}

// A receiver of the wrong kind is refused even when it is another collection. The message carries
// the name of the shared function rather than the property used to reach it: `Set.prototype.keys`
// reports `values`, and the Map's Symbol.iterator reports `entries`, because those pairs are the
// same function object.
TEST(Collections, ReceiversAndShapes) {
  check_scripts({
      {"try { Map.prototype.get.call(new Set(), 1) } catch (e) { e.message }",
       "Map.prototype.get called on incompatible receiver"},
      {"try { Set.prototype.keys.call({}) } catch (e) { e.message }",
       "Set.prototype.values called on incompatible receiver"},
      {"try { Map.prototype[Symbol.iterator].call({}) } catch (e) { e.message }",
       "Map.prototype.entries called on incompatible receiver"},
      {"try { Set.prototype.size } catch (e) { e.message }", "Set.prototype.size called on incompatible receiver"},
      {"try { WeakMap.prototype.get.call(new Map(), {}) } catch (e) { e.message }",
       "WeakMap.prototype.get called on incompatible receiver"},
      {"try { new Set().values().next.call(new Map().keys()) } catch (e) { e.constructor.name }", "TypeError"},
      {"[Set.prototype.keys === Set.prototype.values, Set.prototype[Symbol.iterator] === Set.prototype.values,"
       " Map.prototype[Symbol.iterator] === Map.prototype.entries].join()",
       "true,true,true"},
      {"Object.getOwnPropertyDescriptor(Map.prototype, 'size').get.name", "get size"},
      {"[Map.prototype.set.length, Map.prototype.forEach.length, Set.prototype.union.length, Map.groupBy.length].join()",
       "2,1,1,2"},
      {"Object.prototype.toString.call(new Map().entries()) + Object.prototype.toString.call(new Set().entries())",
       "[object Map Iterator][object Set Iterator]"},
      {"var s = new Set([1]); s.add(2).add(3) === s", "true"},
  });
}

// The callback may change the map it computes for. Here it stores k as 1 and then adds z; the
// returned 2 overwrites k in the place it already has, giving "k,2|z,0" and no second k. For a
// WeakMap the key is checked before the callback, so a call with both wrong reports the key, and a
// callback that throws leaves no entry.
TEST(Collections, GetOrInsert) {
  check_scripts({
      {"var m = new Map([[1, 'a']]); [m.getOrInsert(1, 'b'), m.getOrInsert(2, 'c'), m.get(2)].join()", "a,c,c"},
      {"var m = new Map(); var r = m.getOrInsertComputed('k', k => { m.set('k', 1); m.set('z', 0); return 2 });"
       " [r, [...m].join('|')].join(';')",
       "2;k,2|z,0"},
      {"try { new Map().getOrInsertComputed(1) } catch (e) { e.message }",
       "Map.prototype.getOrInsertComputed callbackfn is not a function"},
      {"try { new WeakMap().getOrInsertComputed(1) } catch (e) { e.message }", "Invalid value used as WeakMap key"},
      {"var w = new WeakMap(), k = {}; try { w.getOrInsertComputed(k, () => { throw 1 }) } catch (e) {} w.has(k)",
       "false"},
  });
}

// Objects, functions, fresh symbols and well-known symbols can be held weakly, but symbols from
// `Symbol.for` are refused like the other primitives. Only storing throws: `get`, `has` and
// `delete` with an unusable key answer undefined or false. The same check applies to entries
// handed to the constructors.
TEST(Collections, WeakKeys) {
  check_scripts({
      {"var w = new WeakMap(); [w.set(function () {}, 1) === w, w.set(Symbol('s'), 1) === w,"
       " w.set(Symbol.iterator, 1) === w].join()",
       "true,true,true"},
      {"var out = []; for (var k of [1, 's', undefined, null, true, 2n, Symbol.for('r')])"
       " try { new WeakMap().set(k, 1) } catch (e) { out.push(e.message == 'Invalid value used as WeakMap key') }"
       " out.join()",
       "true,true,true,true,true,true,true"},
      {"try { new WeakSet().add(1) } catch (e) { e.message }", "Invalid value used in WeakSet"},
      {"try { new WeakSet([Symbol.for('x')]) } catch (e) { e.message }", "Invalid value used in WeakSet"},
      {"var w = new WeakMap(); [w.get(1), w.has('a'), w.delete(null)].join()", ",false,false"},
      {"var k = {}, w = new WeakMap([[k, 1]]); w.set(k, 2); [w.get(k), w.delete(k), w.has(k), w.delete(k)].join()",
       "2,true,false,false"},
      {"var k = {}; var w = new WeakSet([k, k]); [w.has(k), w.delete(k), w.has(k)].join()", "true,true,false"},
      {"var a = {}; var w; try { w = new WeakMap([[a, 1], [2, 2]]) } catch (e) { e.message }",
       "Invalid value used as WeakMap key"},
  });
}

// Groups appear in the order their keys are first returned, so false precedes true for the input
// 1, 2, 3, 4. Keys are normalised as a Map's are: -0 and 0 fall into one group stored under +0. A
// callback that throws closes the source iterator once.
TEST(Collections, MapGroupBy) {
  check_scripts({
      {"var g = Map.groupBy([1, 2, 3, 4], x => x % 2 == 0); [[...g.keys()].join(), g.get(false).join(), g.get(true).join()].join('|')",
       "false,true|1,3|2,4"},
      {"var g = Map.groupBy([1, 2], x => x == 1 ? -0 : 0); [g.size, 1 / [...g.keys()][0], g.get(0).join()].join()",
       "1,Infinity,1,2"},
      {"var k = {}; Map.groupBy([1, 2, 3], (x, i) => i == 1 ? {} : k).size", "2"},
      {"Object.getPrototypeOf(Map.groupBy([], x => x)) === Map.prototype", "true"},
      {"try { Map.groupBy([1], 1) } catch (e) { e.message }", "Map.groupBy callbackfn is not a function"},
      {"var closed = 0; var it = {[Symbol.iterator]() { return {next() { return {value: 1, done: false} },"
       " return() { closed++; return {} }} }}; try { Map.groupBy(it, () => { throw 3 }) } catch (e) { closed + ':' + e }",
       "1:3"},
  });
}

// The Set methods follow ECMA-262's steps; the logs show every observable
// read and call of the other set, in order.
TEST(Collections, SetMethodsResults) {
  // Any object with a numeric `size` and callable `has` and `keys` can be the other set, including
  // a Map or a function. The reported size picks the side that is walked: with three receiver
  // values against a size of 2, `intersection` reads `keys` and the result takes that order,
  // "2,3". With size 9 it walks the receiver and calls `has`, so a value deleted on the way is
  // skipped; `difference` works on a copy and keeps it.
  check_scripts({
      {"var a = new Set([1, 2]), b = new Set([2, 3]); [[...a.union(b)], [...a.intersection(b)], [...a.difference(b)],"
       " [...a.symmetricDifference(b)]].join('|')",
       "1,2,3|2|1|1,3"},
      {"var a = new Set([1, 2]); [a.isSubsetOf(new Set([1, 2, 3])), a.isSupersetOf(new Set([1])),"
       " a.isDisjointFrom(new Set([3])), a.isDisjointFrom(new Set([2, 5, 6]))].join()",
       "true,true,true,false"},
      {"1 / [...new Set().union({size: 1, has() {}, keys() { return [-0].values() }})][0]", "Infinity"},
      {"var m = new Map([[1, 'a'], [3, 'b']]); [...new Set([1, 2]).intersection(m)].join()", "1"},
      {"var f = function () {}; f.size = 1; f.has = () => true; f.keys = () => [7].values(); [...new Set().union(f)].join()",
       "7"},
      // The receiver is copied after `keys` runs, so values `keys` adds are in the union.
      {"var s = new Set([1]); [...s.union({size: 1, has() {}, keys() { s.add('x'); return [2].values() }})].join()",
       "1,x,2"},
      {"var s = new Set([1]); [...s.symmetricDifference({size: 1, has() {}, keys() { s.add('x'); return ['x', 2].values() }})].join()",
       "1,2"},
      {"[...new Set([3, 1, 2]).intersection({size: 2, has() { throw 0 }, keys() { return [2, 3].values() }})].join()",
       "2,3"},
      {"var s = new Set([1, 2, 3]); [...s.intersection({size: 9, has(v) { if (v == 1) s.delete(2); return true }, keys() {}})].join()",
       "1,3"},
      {"var s = new Set([1, 2, 3]); [...s.difference({size: 9, has(v) { if (v == 1) s.delete(2); return v == 3 }, keys() {}})].join()",
       "1,2"},
  });
}

// `size` is read and converted before `has` and `keys` are looked at, so an array fails on its
// missing size. The fraction is cut before the sign check: -0.5 counts as 0 and is accepted, and
// one receiver value cannot fit in a set of size 0, so `isSubsetOf` answers false without calling
// either method.
TEST(Collections, SetMethodsErrorsAndOrder) {
  // An answer reached early closes the keys iterator. `isSupersetOf` stops at 9 because the
  // receiver lacks it, and `isDisjointFrom` stops at 9 because the receiver has it, which makes
  // two closes. If that closing `return` throws, its error replaces the answer.
  check_scripts({
      {"try { new Set().union([1]) } catch (e) { e.message }", "Set method argument 'size' is NaN"},
      {"try { new Set().union(1) } catch (e) { e.message }", "Set method argument is not an object"},
      {"try { new Set().union({size: -1}) } catch (e) { e.constructor.name + ': ' + e.message }",
       "RangeError: Set method argument 'size' is negative"},
      {"try { new Set().union({size: 1n}) } catch (e) { e.constructor.name }", "TypeError"},
      {"try { new Set().union({size: 1, has: 1}) } catch (e) { e.message }", "Set method argument 'has' is not callable"},
      {"try { new Set().union({size: 1, has() {}, keys: 1}) } catch (e) { e.message }",
       "Set method argument 'keys' is not callable"},
      {"try { new Set().union({size: 1, has() {}, keys() { return 1 }}) } catch (e) { e.message }",
       "Iterator method called on a non-object"},
      {"try { Set.prototype.union.call(new Map(), new Set()) } catch (e) { e.message }",
       "Set.prototype.union called on incompatible receiver"},
      {"new Set([1]).isSubsetOf({size: -0.5, has() { throw 1 }, keys() { throw 2 }})", "false"},
      {"var log = []; var o = {get size() { log.push('size'); return {valueOf() { log.push('valueOf'); return 2 }} },"
       " get has() { log.push('has'); return () => true }, get keys() { log.push('keys'); return () => [].values() }};"
       " new Set([1, 2, 3]).intersection(o); log.join()",
       "size,valueOf,has,keys"},
      // Three receiver values against a claimed size of 2: the keys iterator; of 3: `has` three times.
      {"var log = []; var o = n => ({size: n, has(v) { log.push('has' + v); return true },"
       " keys() { log.push('keys'); return [1].values() }}); var s = new Set([1, 2, 3]);"
       " s.difference(o(2)); s.difference(o(3)); s.intersection(o(Infinity)); log.join()",
       "keys,has1,has2,has3,has1,has2,has3"},
      {"var closed = 0; var o = {size: 1, has() {}, keys() { return {next() { return {value: 9, done: false} },"
       " return() { closed++; return {} }} }}; [new Set([1]).isSupersetOf(o), new Set([1, 9]).isDisjointFrom(o), closed].join()",
       "false,false,2"},
      {"var o = {size: 1, has() {}, keys() { return {next() { return {value: 9, done: false} },"
       " return() { throw 'r' }} }}; try { new Set([1]).isSupersetOf(o) } catch (e) { e }",
       "r"},
      {"try { new Set([1]).union({size: 1, has() {}, keys() { return {next: 1} }}) } catch (e) { e.constructor.name }",
       "TypeError"},
  });
}

// A script run whose interpreter stays readable afterwards.
struct KeptRun {
  // Owned by the struct, so the heap's byte counts can be read after the script has ended and
  // while its globals still hold the collections.
  Interp interp = new_interpreter();
  std::string outcome;
  // The step ceiling must be set before the run starts. Without an argument it is the default from
  // ResourceLimits, so a test raises it just where its script needs more.
  explicit KeptRun(std::string_view source, uint64_t max_steps = ResourceLimits{}.max_steps) {
    interp.max_steps = max_steps;
    outcome = test::run_script_in(interp, source).outcome;
  }
};

// Deleting a key and setting it again moves it to the end and leaves a hole behind. With 100 live
// keys the table has to drop those holes as it goes, or a million rounds would keep a million dead
// places.
TEST(Collections, LruRoundsRunInFlatStorage) {
  // ROUNDS is a placeholder for the round count. The expected size of 100 holds for any count
  // because each round removes one key and puts the same key back.
  const char* lru =
      "var m = new Map(); for (var i = 0; i < 100; i++) m.set(i, i);"
      " for (var r = 0; r < ROUNDS; r++) { var k = r % 100; m.delete(k); m.set(k, r) } m.size";
  auto storage_after = [&](int rounds) {
    std::string source = lru;
    source.replace(source.find("ROUNDS"), 6, std::to_string(rounds));
    // A billion steps are allowed so that the million rounds can run to their end. A run stopped
    // by the ceiling would show up as an outcome other than 100.
    KeptRun run(source, 1'000'000'000);
    // EXPECT is needed here, since the lambda returns a number and a failing ASSERT would return
    // without a value.
    EXPECT_EQ(run.outcome, "100");
    return run.interp.heap.storage_bytes;
  };
  uint64_t small = storage_after(1'000);
  uint64_t large = storage_after(1'000'000);
  // The allowance is added to the small run instead of subtracting one count from the other. The
  // counts are unsigned, so a difference would wrap if the long run ended with less storage.
  EXPECT_LT(large, small + 16 * 1024) << small << " vs " << large;
}

TEST(Collections, ManyKeysAndHostileUse) {
  // A hundred thousand keys, set, read back and deleted again.
  KeptRun many("var m = new Map(); for (var i = 0; i < 100000; i++) m.set('k' + i, i); var s = 0;"
               " for (var i = 0; i < 100000; i++) s += m.get('k' + i);"
               " for (var i = 0; i < 100000; i++) m.delete('k' + i); s + ':' + m.size");
  // The sum of 0 to 99999 is 99999 * 100000 / 2 = 4999950000, so a single lookup that missed or
  // found the wrong entry would change the text. The 0 after the colon is the size once the
  // deletions are done.
  EXPECT_EQ(many.outcome, "4999950000:0");
  // Emptying the Map gave its storage back.
  EXPECT_LT(many.interp.heap.storage_bytes, 8u << 20);
  // Thousands of abandoned iterators do not make deletions slow or the
  // walks wrong: each iterator keeps its place.
  KeptRun iterators("var m = new Map(); for (var i = 0; i < 64; i++) m.set(i, i); var its = [];"
                " for (var i = 0; i < 5000; i++) { var it = m.keys(); it.next(); its.push(it) }"
                " for (var r = 0; r < 20000; r++) { m.delete(r % 64); m.set(r % 64, r) }"
                " its[0].next().value + ':' + its[4999].next().value");
  // 20000 rounds are 312 full passes over the 64 keys plus 32 more, so keys 0 to 31 were moved
  // last and the order is 32 to 63, then 0 to 31. Every iterator had taken key 0 alone, and the
  // places after it have since been emptied, so the first and the last iterator both go on at 32.
  EXPECT_EQ(iterators.outcome, "32:32");
  // A collection that outgrows the storage ceiling ends the run.
  Interp interp = new_interpreter();
  // Four mebibytes, set before the run, make the endless loop reach the storage ceiling quickly.
  // The script has no exit of its own, so a missing charge for set entries would show as a
  // different ending.
  interp.max_storage_bytes = 4u << 20;
  auto program = parse_program("var s = new Set(); for (var i = 0; ; i++) s.add(i)");
  ASSERT_TRUE(program);
  // The program is parsed and run by hand because the error completion itself is needed:
  // `display_outcome` then turns it into the text that is compared.
  Completion done = run_program(interp, *program);
  ASSERT_FALSE(done);
  EXPECT_EQ(display_outcome(interp, done.error()),
            "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)");
}

// Spreading, destructuring, `for...of`, `Array.from` and typed array construction may step a
// collection iterator directly, but a script must not be able to tell from its results or its step
// count. The scripts cover holes, entries added or deleted midway and iterators already partly
// used.
TEST(Collections, NativesSteppingAnIteratorChargeWhatNextWould) {
  // Each script runs twice: with `P(it)` giving the iterator's own next
  // method back, which natives step without calling it, and with it giving
  // a bound copy, which they call and whose result they read. Same result,
  // same steps.
  const char* scripts[] = {
      "var m = new Map(); for (var i = 0; i < 300; i++) m.set(i, 'v' + i); m.delete(7); m.delete(8); m.delete(200);"
      " var it = m.entries(); it.next = P(it); var a = [...it]; a.length + '|' + a[7].join() + '|' + it.next().done",
      "var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]); var it = m.keys(); it.next = P(it); it.next();"
      " var a = Array.from(it); var b = [...it]; a.join() + '|' + b.length",
      "var m = new Map([[1, 'a'], [2, 'b']]); var it = m.values(); it.next = P(it); var [x, ...r] = it; x + r.join()",
      "var s = new Set([1, 'x', 2, 'y']); var it = s.values(); it.next = P(it); var t = new Set(it); t.size + [...t].join()",
      "var s = new Set([1, 2, 3]); var it = s.entries(); it.next = P(it); var o = [];"
      " for (var e of it) { o.push(e.join(':')); if (e[0] < 3) s.add(e[0] + 10); s.delete(2); } o.join()",
      "var s = new Set(); for (var i = 0; i < 50; i++) s.add(i); var it = s.keys(); it.next = P(it);"
      " for (var i = 0; i < 40; i++) s.delete(i); Uint8Array.from(it).join() + '|' + Math.max(...it)",
  };
  // The script is kept in the failure messages, since the expectations are the same for each of
  // them.
  for (const char* script : scripts) {
    auto run_with = [&](bool bound) {
      // Both variants of P create the bound copy and differ just in which function they return.
      // The cost of `bind` therefore falls on both runs and cancels out of the comparison.
      std::string src = std::string("function P(it) { var n = it.next, b = n.bind(it); return ") +
                        (bound ? "b" : "n") + "; } " + script;
      return test::run_script(src);
    };
    test::ScriptResult quick = run_with(false), general = run_with(true);
    EXPECT_EQ(quick.outcome, general.outcome) << script;
    // (The result objects the bound copy makes are storage the general run
    // holds besides.)
    EXPECT_EQ(quick.work_steps(), general.work_steps()) << script;
    // Two runs that failed in the same way would also compare equal, so an uncaught error is ruled
    // out separately.
    EXPECT_EQ(quick.outcome.find("Uncaught"), std::string::npos) << quick.outcome;
  }
}

// A cursor marks a place in the table, and compaction moves entries to lower positions. The cursor
// has to be moved along with them, or the walk would skip live entries or end early.
TEST(KeyedTable, CursorsSurviveCompaction) {
  ObjectHeap heap;
  KeyedTablePtr t = make_keyed_table(heap);
  for (int i = 0; i < 100; ++i) t->set(heap, JsValue::number(i), JsValue::number(i * 2));
  uint32_t c = t->open_cursor(heap);
  uint64_t skipped = 0;
  // Forty advances take the keys 0 to 39, so the next entry due is 40, which is among those
  // removed below.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(t->advance(c, skipped));
  // This removes 94 of the 100 entries, on both sides of the cursor: 0 to 39 already visited, and
  // 40 to 94 except 50 still ahead of it. Six remain: 50 and 95 to 99.
  for (int i = 0; i < 95; ++i)
    if (i != 50) {
      EXPECT_TRUE(t->remove(heap, JsValue::number(i)));
    }
  EXPECT_EQ(t->size(), 6u);
  // `size` counts live entries, while `end` bounds the positions including holes. Had nothing been
  // compacted, `end` would still be 100.
  EXPECT_LT(t->end(), 100u);  // the holes were dropped
  std::vector<double> rest;
  while (auto i = t->advance(c, skipped)) rest.push_back(t->at(*i)->key.as_number());
  EXPECT_EQ(rest, (std::vector<double>{50, 95, 96, 97, 98, 99}));
  // Key 0 was removed above, so this adds a new entry at the end instead of overwriting one. That
  // lets the checks below look at the key as it was stored.
  t->set(heap, JsValue::number(-0.0), JsValue::number(7));
  EXPECT_EQ(t->get(JsValue::number(0))->as_number(), 7);
  // The last position holds the entry just added. A lookup by 0 would succeed whichever zero was
  // stored, so the sign bit has to be read from the key itself.
  EXPECT_FALSE(std::signbit(t->at(t->end() - 1)->key.as_number()));
  uint64_t full = heap.storage_bytes;
  t->clear(heap);
  EXPECT_LT(heap.storage_bytes, full);
  // Clearing must release the entry storage as well as the entries; a table that kept its capacity
  // would stay charged for it.
  EXPECT_LT(t->charged_bytes(), 1024u);
  // Keys that compare equal must hash equal, or a lookup would search in the wrong place. The two
  // zeros and NaNs of either sign differ in their bits, so the hash has to level them first.
  EXPECT_EQ(keyed_hash(JsValue::number(0.0)), keyed_hash(JsValue::number(-0.0)));
  EXPECT_EQ(keyed_hash(JsValue::number(std::nan(""))), keyed_hash(JsValue::number(-std::nan(""))));
  EXPECT_EQ(keyed_hash(JsValue::string("ab")), keyed_hash(JsValue::string(std::string("a") + "b")));
}

// A string keeps the hash its first store works out: later lookups through
// it, through copies sharing its text and through other strings of the same
// text (joined, cut from a longer one) all find the one entry, and a string
// of other text does not.
TEST(KeyedTable, KeptStringHashesFindTheSameEntry) {
  ObjectHeap heap;
  StringLedger ledger;
  KeyedTablePtr t = make_keyed_table(heap);
  JsString key("word42");
  // Zero stands for a hash not worked out yet; making the string does not compute it.
  EXPECT_EQ(key.kept_hash(), 0u);
  t->set(heap, JsValue::string(key), JsValue::number(1));
  // The first store leaves the hash in the key's own text, cut to 32 bits. The comparison value
  // comes from a separately built string, so it cannot simply read back what the key kept.
  EXPECT_EQ(key.kept_hash(), static_cast<uint32_t>(keyed_hash(JsValue::string(std::string("word42")))));
  JsString copy = key;
  JsString joined = JsString::concat(JsString("word"), JsString("42"), ledger);
  // Positions 2 up to but not including 8 of "a word42 b" are exactly "word42", cut from a longer
  // text that has a hash of its own to confuse it with.
  JsString cut = JsString("a word42 b").substring(2, 8, ledger);
  for (const JsString& s : {key, copy, joined, cut}) {
    ASSERT_TRUE(t->get(JsValue::string(s))) << s.view();
    EXPECT_EQ(t->get(JsValue::string(s))->as_number(), 1);
    // `s.view()` is copied into a new string so that its hash is computed afresh. A wrong hash
    // kept from the longer text or from one joined part would differ here.
    EXPECT_EQ(keyed_hash(JsValue::string(s)), keyed_hash(JsValue::string(std::string(s.view()))));
  }
  // Storing through the joined string has to reach the entry made with `key`. The read through
  // `key` then gives 2 and the size stays 1; a second entry would leave the old value 1 in place.
  t->set(heap, JsValue::string(joined), JsValue::number(2));
  EXPECT_EQ(t->get(JsValue::string(key))->as_number(), 2);
  EXPECT_EQ(t->size(), 1u);
  EXPECT_FALSE(t->get(JsValue::string(JsString("word43"))));
  EXPECT_EQ(JsString().kept_hash(), 0u);
  EXPECT_FALSE(t->get(JsValue::string(JsString())));
}

}  // namespace
}  // namespace js::test
