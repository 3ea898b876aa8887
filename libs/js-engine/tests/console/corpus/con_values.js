// Console rendering of values that read the same under node.
console.log('a', 1, 'b');
console.log();
console.log(null, undefined, true, false, NaN, Infinity, -Infinity, 0.5, 1e21);
console.log({}, [], { a: 1, b: 'x' });
console.log([1, 2, 3], ['x', 'y'], [[1], [2, [3]]]);
console.log({ a: { b: 1 }, c: [true, null, undefined] });
console.log([{ a: 1 }, { b: 'two' }]);
var o = {}; o.z = 1; o.y = 2; o.x = 3;
console.log(o);
var x = { v: 1 };
console.log([x, x], { p: x, q: x });
console.log('top', ['nested'], { s: 'nested' });
console.info('info'); console.warn('warn'); console.error('error'); console.debug('debug');
var a = [1]; a.length = 1;
console.log(a, [0.1, -2, 3e-7]);
console.log({ a: { b: { c: 1 } } });
