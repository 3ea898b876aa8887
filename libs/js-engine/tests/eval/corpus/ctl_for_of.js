// for-of: strings, arrays growing in the loop, per-iteration bindings and
// iterator closing on every early exit.
var n = 0;
for (var c of 'a\u{1F600}b') n++;
console.log(n);
var a = [1, 2];
n = 0;
for (var x of a) { n++; if (a.length < 4) a.push(0); }
console.log(n);
var fns = [];
for (let v of [1, 2, 3]) fns.push(() => v);
console.log(fns.map(f => f()).join());
for (const [k, v] of [[1, 2], [3, 4]]) console.log(k + v);

function counter(log) {
  var i = 0;
  return {
    [Symbol.iterator]() { return this; },
    next() { log.push('n'); return { value: i++, done: i > 5 }; },
    return() { log.push('r'); return {}; },
  };
}
var log = [];
for (var v of counter(log)) { if (v == 1) break; }
console.log(log.join(''));
log = [];
(function () { for (var v of counter(log)) return v; })();
console.log(log.join(''));
log = [];
try { for (var v of counter(log)) throw 'x'; } catch (e) { log.push(e); }
console.log(log.join(''));
log = [];
outer: for (var w of [1, 2]) { for (var v of counter(log)) continue outer; }
console.log(log.join(''));
log = [];
for (var v of counter(log)) {}
console.log(log.join(''));
log = [];
try { for (var { x } of counter(log)) {} } catch (e) { log.push('E'); }
console.log(log.join(''));

var bad = {
  [Symbol.iterator]() { return this; },
  next() { return { value: 1, done: false }; },
  return() { throw new Error('from return'); },
};
try { for (var v of bad) throw new Error('from body'); } catch (e) { console.log(e.message); }
try { for (var v of bad) break; } catch (e) { console.log(e.message); }
var nonObject = {
  [Symbol.iterator]() { return this; },
  next() { return { value: 1, done: false }; },
  return() { return 1; },
};
try { for (var v of nonObject) break; } catch (e) { console.log(e.name); }
try { for (var v of nonObject) throw 'body wins'; } catch (e) { console.log(e); }
var failing = {
  [Symbol.iterator]() { return this; },
  next() { throw 'next failed'; },
  return() { console.log('not closed'); },
};
try { for (var v of failing) {} } catch (e) { console.log(e); }
var a = [1, 2, 3];
var it = a[Symbol.iterator]();
console.log(typeof it.next, it.next().value);
var orig = Array.prototype[Symbol.iterator];
Array.prototype[Symbol.iterator] = function () { var i = 0; return { next() { return i++ < 2 ? { value: 'r' + i, done: false } : { done: true } } } };
for (var x of [1, 2, 3]) console.log(x);
var [p, q, r] = [7, 8, 9]; console.log(p, q, r);
console.log([...[5, 6, 7]].join());
Array.prototype[Symbol.iterator] = orig;
for (var x of [1, 2]) console.log(x);
var fnIter = function () {};
fnIter.next = function () { return fnIter.done ? { done: true } : (fnIter.done = true, { value: 'from a function', done: false }); };
for (var v of { [Symbol.iterator]() { return fnIter; } }) console.log(v);
function replacing() {
  return {
    i: 0,
    [Symbol.iterator]() { return this; },
    next() {
      this.i++;
      if (this.i == 1) this.next = function () { return { done: true }; };
      return { value: this.i, done: this.i > 3 };
    },
  };
}
var seenR = [];
for (var v of replacing()) seenR.push(v);
var [r1, r2, r3] = replacing();
console.log(seenR.join(), r1, r2, r3, [...replacing()].join());
var holeValues = [];
for (var hv of [, 1]) holeValues.push('' + hv);
Array.prototype[0] = 'from the prototype';
for (var hv of [, 1]) holeValues.push('' + hv);
var [hole] = [, 2];
holeValues.push(hole);
delete Array.prototype[0];
console.log(holeValues.join());
