// Named reads off `this`: in the method's own record, from arrows and
// blocks that look outward, of primitives in strict and sloppy code, of
// getters and missing keys, before and after a derived constructor's
// super call, and calls with and without spread arguments.
class V {
  constructor(x) { this.x = x; }
  get twice() { return this.x * 2; }
  plain() { return this.x + 1; }
  arrow() { return (() => this.x + 2)(); }
  block() { { let k = 3; return this.x + k + this.missing; } }
}
const v = new V(5);
console.log(v.plain(), v.arrow(), v.block(), v.twice);
function strictRead() { 'use strict'; return [typeof this, this === undefined ? 'u' : this.length]; }
function sloppyRead() { return [typeof this, this.length, this.toFixed === undefined]; }
console.log(strictRead().join(), strictRead.call('abc').join(), sloppyRead.call('abcd').join(), sloppyRead.call(7).join());
try { strictRead.call(null); (function () { 'use strict'; return this.x; }).call(null); } catch (e) { console.log(e.constructor.name); }
class B { constructor() { this.b = 1; } }
class D extends B {
  constructor(early) {
    if (early) { try { this.b; } catch (e) { console.log('early', e.constructor.name); } }
    super();
    console.log('late', this.b, (() => this.b)());
  }
}
new D(true); new D(false);
function sum(...a) { return a.reduce((s, x) => s + x, 0); }
const parts = [1, 2, 3];
console.log(sum(1, 2), sum(...parts), sum(0, ...parts, 4), sum?.(...parts), Math.max(...parts, 9));
