// String, Number and Boolean called as functions convert their argument.
var vals = [undefined, null, true, false, 0, -0, 1.5, NaN, Infinity, '', ' 12 ', '0x1f', 'abc', [], [7], [1, 2], {},
  function () {}, Symbol.iterator];
for (var i = 0; i < vals.length; i++) {
  var v = vals[i];
  var n;
  try { n = '' + Number(v); } catch (e) { n = e.constructor === TypeError ? 'TypeError' : 'other'; }
  console.log(i, typeof v === 'function' ? 'fn' : String(v), n, Boolean(v), typeof String(v), typeof Boolean(v));
}
console.log(String(), Number(), Boolean(), String(1, 2), Number('5', 'x'), 1 / Number('-0'));
var o = { valueOf() { return 42; }, toString() { return 'str'; } };
console.log(String(o), Number(o), Boolean(o), String([1, [2, 3]]), Number([' 8 ']));
console.log(String(Symbol.iterator), String(Symbol.asyncIterator));
