// The own keys of each kind of function, in order.
function sloppy(a, b) {}
function strictFn(a) { 'use strict'; }
var arrow = (x) => x;
var obj = { method() {}, get g() { return 1; } };
class K { m() {} static s() {} }
function* gen() {}
var shown = [
  sloppy, strictFn, arrow, obj.method, K, K.prototype.m, K.s, gen,
  Object.getOwnPropertyDescriptor(obj, 'g').get, function () {}, sloppy.bind(null),
];
for (var i = 0; i < shown.length; i++) console.log(i, Object.getOwnPropertyNames(shown[i]).join());
console.log(Object.keys(sloppy).length, sloppy.hasOwnProperty('arguments'), strictFn.hasOwnProperty('caller'));
