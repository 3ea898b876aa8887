// Class element evaluation order, accessor and method replacement, private
// brand checks, static this, new.target and bound receivers.
const log = [];
const k = (n) => { log.push(n); return n; };
class A {
  [k('a')] = k('field-a');
  static [k('b')] = k('static-b');
  [k('c')]() {}
  static { log.push('block'); }
  static [k('d')]() {}
}
new A();
console.log(log.join(','));
class G { get x() { return 'g'; } set x(v) {} x() { return 'm'; } }
console.log(typeof G.prototype.x);
const o = { a: 1, b: 2, a: 3 };
let keys = ''; for (const key in o) keys += key; console.log(keys);
class P { static #p = 1; static check() { return #p in this ? 'in' : 'out'; } }
console.log(P.check(), P.check.call({}));
class Q { m() { return this?.constructor?.name; } }
console.log(new Q().m());
class S { static x = this.name + '!'; static y = () => this.x; }
console.log(S.x, S.y());
function F() { if (!new.target) return 'called'; this.ok = 'constructed'; }
console.log(F(), new F().ok);
console.log([1, 2, 3].map((x) => x * 2).join(), [0].concat([...'xy']).join());
const bound = function () { return this; }.bind(undefined);
console.log(typeof bound(), bound() === globalThis ? 'global' : 'other');
