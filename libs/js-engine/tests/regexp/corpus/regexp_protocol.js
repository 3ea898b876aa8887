// RegExp protocol edges: a species that makes a function, function receivers,
// sticky global replace and split, lastIndex after replace, template digits.
var r = /a/g;
r.constructor = { [Symbol.species]: function () { var f = function () {}; f.lastIndex = 0; var n = 0; f.exec = function () { console.log('this is f', this === f); return n++ < 1 ? ['a'] : null; }; f.flags = 'g'; return f; } };
console.log([...r[Symbol.matchAll]('aa')].length);
var fn = function () {}; fn.global = true; fn.sticky = 1;
console.log(Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call(fn));
fn.exec = function () { return null; };
console.log(RegExp.prototype.test.call(fn, 'x'), RegExp.prototype[Symbol.search].call(fn, 'x'));
console.log('aaa'.replace(/a/gy, 'b'), 'baa'.replace(/a/gy, 'b'), 'aXa'.split(/x/iy));
var re = /a/g; re.lastIndex = 7; 'aa'.replace(re, 'b'); console.log(re.lastIndex);
var re2 = /a/g; Object.defineProperty(re2, 'lastIndex', {writable: false, value: 0});
try { 'a'.replace(re2, 'b'); } catch (e) { console.log(e.name); }
var re3 = /(?:)/g; console.log('ab'.match(re3), re3.lastIndex);
console.log('x'.replace(/x/, '$0$00$1'), 'x'.replace(/(x)/g, '$0$00$01$1$2'));
