// The realm's intrinsic objects as a script sees them without their methods:
// tags, constructor names and lengths, constants, links and species.
var ts = Object.prototype.toString;
var tagged = [1, 'a', true, undefined, null, [], {}, Math, JSON, Reflect, function () {}, Symbol.iterator,
  Array.prototype, String.prototype, Boolean.prototype, Number.prototype];
var line = '';
for (var i = 0; i < tagged.length; i++) line += ts.call(tagged[i]) + ' ';
console.log(line);
var ctors = [Object, Function, Array, String, Number, Boolean, Symbol, BigInt, Error, TypeError, RangeError,
  ReferenceError, SyntaxError, URIError, EvalError, AggregateError, Map, Set, WeakMap, WeakSet, Date, Promise,
  RegExp, Proxy, ArrayBuffer, DataView, Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array,
  Int32Array, Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
for (var c = 0; c < ctors.length; c++) console.log(ctors[c].name, ctors[c].length, typeof ctors[c]);
console.log(typeof eval, eval.length, typeof queueMicrotask, typeof parseInt, parseInt.length, parseFloat.length);
console.log(Math.PI, Math.E, Math.LN2, Math.LN10, Math.LOG2E, Math.LOG10E, Math.SQRT2, Math.SQRT1_2);
console.log(Number.MAX_SAFE_INTEGER, Number.MIN_SAFE_INTEGER, Number.MAX_VALUE, Number.MIN_VALUE, Number.EPSILON,
  Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, Number.NaN);
console.log(Int8Array.BYTES_PER_ELEMENT, Uint16Array.BYTES_PER_ELEMENT, Float32Array.prototype.BYTES_PER_ELEMENT,
  BigInt64Array.BYTES_PER_ELEMENT);
console.log([Array, Map, Set, Promise, RegExp, ArrayBuffer].map(function (k) { return k[Symbol.species] === k; }).join());
console.log(Date[Symbol.species], WeakMap[Symbol.species], WeakSet[Symbol.species], DataView[Symbol.species]);
console.log(TypeError.prototype instanceof Error, AggregateError.prototype instanceof Error,
  TypeError.prototype.name, RangeError.prototype.message === '', Error.prototype.name);
console.log([].constructor === Array, true.constructor === Boolean, ''.constructor === String,
  (5).constructor === Number, ({}).constructor === Object, Symbol.iterator.constructor === Symbol);
console.log(delete Object.prototype, delete Math.PI, delete Number.NaN, delete Symbol.iterator);
Math.PI = 3; Array.prototype = null; console.log(Math.PI, Array.prototype === null);
console.log(typeof Symbol.iterator, typeof Symbol.asyncIterator, typeof Symbol.hasInstance,
  typeof Symbol.toPrimitive, typeof Symbol.toStringTag, typeof Symbol.species, typeof Symbol.unscopables,
  Symbol.iterator === Symbol.asyncIterator);
console.log(Array.prototype.length, String.prototype.length, Array.isArray(Array.prototype),
  ts.call(Array.prototype[Symbol.unscopables]), Array.prototype[Symbol.unscopables].flat);
console.log(globalThis.globalThis === globalThis, globalThis.Math === Math, typeof globalThis.undefined,
  globalThis.Infinity, globalThis.NaN, 'Infinity' in globalThis);
