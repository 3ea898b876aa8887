// join over plain arrays read in place, and over arrays that stop being
// plain partway: an element's toString that changes the array or gives
// Array.prototype an index key, a getter on an element, holes, elements
// past the end of the slots and nested arrays.
console.log([1, 'a', true, null, undefined, , 2.5].join('-'), [].join(), [,].join(), ['x'].join('ab'));
var a = ['p', 'q', 'r', 's'];
a[1] = { toString: function () { a[2] = 'R'; a.length = 6; return 'Q'; } };
console.log(a.join('|'));
var b = ['p', { toString: function () { Array.prototype[3] = 'from proto'; return 'o'; } }, 'x', , 'y'];
console.log(b.join(','));
delete Array.prototype[3];
var c = ['a', 'b', 'c'];
Object.defineProperty(c, 1, { get: function () { c[2] = 'C'; return 'B'; } });
console.log(c.join(''));
var d = [1, 2, 3];
d.length = 6;
console.log(d.join('.'), [[1, [2, 3]], [4]].join(';'));
var e = ['e', 'f'];
e.push({ toString: function () { e.pop(); e.push('late'); return 'g'; } }, 'h');
console.log(e.join(' '), e.join(' '));
var words = [];
for (var i = 0; i < 2000; i++) words.push(i % 3 ? 'w' + i : i);
console.log(words.join(',').length, words.join('').slice(-20));
console.log(Array.prototype.join.call({ length: 3, 0: 'x', 2: 'z' }, '+'), Array.prototype.join.call('abc', '/'));
