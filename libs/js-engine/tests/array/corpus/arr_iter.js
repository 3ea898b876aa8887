// Array iterators are live and accept array-likes; join guards cycles.
const str = (v) => '' + v;
function drain(it) {
  const out = [];
  for (let s = it.next(); !s.done; s = it.next()) out.push(str(s.value));
  return out.join(',');
}
const a = [1, 2, 3];
const it = a.values();
a.push(4);
a[0] = 9;
console.log('live values', drain(it));
console.log('keys over holes', drain([, 1].keys()));
console.log('values over holes', drain([, 1].values()));
console.log('entries', drain(['a', 'b'].entries()));
console.log('array-like', drain(Array.prototype.values.call({ length: 2, 0: 'x', 1: 'y' })));
console.log('string receiver', drain(Array.prototype.values.call('ab')));
console.log('proxy receiver', drain(Array.prototype.entries.call(new Proxy([7], {}))));
console.log('same function', Array.prototype.values === Array.prototype[Symbol.iterator]);
console.log('tag', [].values()[Symbol.toStringTag]);
const once = [1];
const done = once.values();
done.next();
done.next();
once.push(2);
console.log('done stays done', done.next().done);
const grow = [1, 2];
const seen = [];
for (const x of grow) {
  if (seen.length < 3) grow.push(x);
  seen.push(x);
}
console.log('for-of sees pushes', seen.join());
let calls = 0;
const getterLike = { length: 1, get 0() { calls++; return 'g'; } };
const lazy = Array.prototype.values.call(getterLike);
console.log('getter not yet run', calls);
console.log('getter value', lazy.next().value, calls);
try {
  [].values().next.call({});
} catch (e) {
  console.log('next on plain object', e.name);
}
const self = [1, 2];
self.push(self);
console.log('join cycle', self.join(), str(self));
const inner = [1];
console.log('siblings', [inner, inner].join(';'));
const nested = [1];
nested.push([nested, 2]);
console.log('nested cycle', nested.join());
const bad = [1, { tostr() { throw new Error('t'); } }];
try { bad.join(); } catch (e) { console.log('join threw', e.message); }
bad.length = 1;
console.log('join after throw', bad.join());
console.log('join null', [1, 2].join(null), [1, null, undefined, 2].join());
console.log('spread', [...[1, , 3]].join(), [...'ab'].join());
