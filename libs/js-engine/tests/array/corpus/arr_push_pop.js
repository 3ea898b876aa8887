// push and pop over plain arrays and the cases where the generic steps must
// answer: holes with elements on the chain, setters for the index on the
// prototype, sealed, frozen and non-extensible arrays, read-only lengths,
// accessors and subclasses; a stack filled and drained.
var st = []; for (var i = 0; i < 5000; i++) st.push(i * 2); var s = 0;
while (st.length) s += st.pop();
console.log(s, st.length, st.pop(), st.length);
var h = [1, 2, , ]; console.log(h.length, h.pop(), h.length, 1 in h, h.pop(), h.length);
Array.prototype[2] = 'proto'; var h2 = [0, 1, , ];
console.log(h2.pop(), h2.length, h2.hasOwnProperty(2)); delete Array.prototype[2];
Object.prototype[1] = 'obj'; var h3 = [0, , ]; console.log(h3.pop(), h3.length); delete Object.prototype[1];
var log = [];
Object.defineProperty(Array.prototype, 3, {set(v) { log.push('set3:' + v); }, get() { return 'g3'; }, configurable: true});
var p = [0, 1, 2]; console.log(p.push('x'), p.length, p.hasOwnProperty(3), p[3], log.join());
var p2 = [0, 1, 2, , ]; console.log(p2.pop(), p2.length);
delete Array.prototype[3];
var sealed = Object.seal([1, 2, 3]);
try { sealed.pop(); } catch (e) { console.log(e.constructor.name, sealed.join(), sealed.length); }
try { sealed.push(4); } catch (e) { console.log(e.constructor.name, sealed.join()); }
var frozen = Object.freeze([1, 2]);
try { frozen.pop(); } catch (e) { console.log(e.constructor.name, frozen.join()); }
try { frozen.push(3); } catch (e) { console.log(e.constructor.name, frozen.join()); }
var ne = Object.preventExtensions([1, 2, 3]); console.log(ne.pop(), ne.length, ne.join());
try { ne.push(9); } catch (e) { console.log(e.constructor.name, ne.join()); }
var ro = [1, 2, 3]; Object.defineProperty(ro, 'length', {writable: false});
try { ro.pop(); } catch (e) { console.log(e.constructor.name, ro.join(), ro.length, 2 in ro); }
var acc = [1, 2, 3];
Object.defineProperty(acc, 2, {get() { log.push('get2'); return 'a2'; }, configurable: true});
console.log(acc.pop(), acc.length, log.join());
var sub = new (class extends Array {})(); sub.push(1, 2); console.log(sub.pop(), sub.length, sub instanceof Array);
var like = {length: 2, 0: 'a', 1: 'b'}; console.log(Array.prototype.pop.call(like), like.length, 1 in like);
var objs = [{k: 1}, {k: 2}]; var o = objs.pop(); console.log(o.k, objs.length, objs.pop().k, objs.pop());
var mixed = [1, 'two', null, undefined]; console.log(mixed.pop(), mixed.pop(), mixed.pop(), mixed.length);
var grow = []; grow.length = 3; console.log(grow.pop(), grow.length, grow.push(7), grow.join());
