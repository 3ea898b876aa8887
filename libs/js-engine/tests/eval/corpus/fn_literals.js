// Object and array literals: accessors, computed keys, __proto__, spread,
// methods with super, holes.
const base = { hello() { return 'hello from base'; } };
const obj = {
  __proto__: base,
  plain: 1,
  'quoted key': 2,
  1.5: 'number key',
  ['comp' + 'uted']: 3,
  get twice() { return this.plain * 2; },
  set twice(v) { this.plain = v / 2; },
  hello() { return super.hello() + ' via obj'; },
  fn: function () {},
  arrow: () => 0,
};
obj.twice = 10;
console.log(obj.plain, obj.twice, obj['quoted key'], obj['1.5'], obj.computed, obj.hello());
console.log(obj.fn.name, obj.arrow.name);
const later = { get a() { return 'getter'; }, a: 'data' };
const earlier = { a: 'data', get a() { return 'getter'; } };
console.log(later.a, earlier.a);
const spread = { ...{ x: 1, y: 2 }, y: 3, ...null, ...undefined, ...'hi' };
console.log(spread.x, spread.y, spread[0], spread[1]);
const proto = { __proto__: null };
console.log(typeof proto.toString);
const arr = [1, , 3, ...'ab', ...[4, 5]];
console.log(arr.length, 1 in arr ? 'has 1' : 'hole at 1', arr.join('-'));
const nested = [[1, 2], [3, [4, 5]]];
console.log(nested[1][1][0], [].length, [,].length, [, ,].length);
