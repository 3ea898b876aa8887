// The language's walk over arrays and strings (for-of, spread, destructuring)
// after a script puts other functions in the iterator's places.
var out = [];
function walk(label, f) { try { out.push(label + ': ' + f()); } catch (e) { out.push(label + ': ' + e.constructor.name); } }
var AP = Array.prototype, SP = String.prototype;
var arrayValues = AP.values, arrayIter = AP[Symbol.iterator], stringIter = SP[Symbol.iterator];
var AIP = Object.getPrototypeOf([][Symbol.iterator]()), SIP = Object.getPrototypeOf(''[Symbol.iterator]());
var aNext = AIP.next, sNext = SIP.next;
function forOf(v) { var r = []; for (var x of v) r.push(x); return r.join(','); }
walk('plain array', function () { return forOf(['a', 'b']); });
AP[Symbol.iterator] = AP.keys; AP.values = AP.keys;
walk('keys in both places', function () { return forOf(['a', 'b']); });
walk('spread', function () { return [...['a', 'b']].join(','); });
walk('destructuring', function () { var [p, q] = ['a', 'b']; return p + q; });
AP[Symbol.iterator] = AP.entries;
walk('entries only', function () { return forOf(['a', 'b']); });
AP[Symbol.iterator] = arrayIter; AP.values = arrayValues;
walk('restored', function () { return forOf(['a', 'b']); });
AIP.next = SIP.next;
walk('string next on array iterator', function () { return forOf(['a', 'b']); });
delete AIP.next;
walk('next deleted', function () { return forOf(['a', 'b']); });
AIP.next = aNext;
walk('next restored', function () { return forOf(['a', 'b']); });
SP[Symbol.iterator] = AP.keys;
walk('array keys on strings', function () { return forOf('xyz'); });
delete SP[Symbol.iterator];
walk('string iterator deleted', function () { return forOf('xy'); });
SP[Symbol.iterator] = stringIter;
delete AP[Symbol.iterator];
walk('array iterator deleted', function () { return forOf([1]); });
AP[Symbol.iterator] = arrayIter;
SIP.next = aNext;
walk('array next on string iterator', function () { return forOf('xy'); });
SIP.next = sNext;
walk('string restored', function () { return forOf('x\u{1F600}y'); });
console.log(out.join('\n'));
