// One call site meets receivers whose method is not the prototype's entry it
// found before: an own key, a replaced, deleted or accessor method, another
// prototype, a proxy; and an array's length, which its prototype never answers.
var results = [];
function callGet(m, k) { return m.get(k); }
var plain = new Map([['a', 1]]);
results.push(callGet(plain, 'a'));
var own = new Map([['a', 2]]);
own.get = function (k) { return 'own ' + k; };
results.push(callGet(own, 'a'), callGet(plain, 'a'));
class Sub extends Map { get(k) { return 'sub ' + super.get(k); } }
results.push(callGet(new Sub([['a', 3]]), 'a'));
var saved = Map.prototype.get;
Map.prototype.get = function (k) { return 'replaced ' + k; };
results.push(callGet(plain, 'a'));
Map.prototype.get = saved;
results.push(callGet(plain, 'a'));
Object.defineProperty(Map.prototype, 'get', { get: function () { return function () { return 'accessor'; }; }, configurable: true });
results.push(callGet(plain, 'a'));
Object.defineProperty(Map.prototype, 'get', { value: saved, writable: true, configurable: true });
results.push(callGet(plain, 'a'));
delete Map.prototype.get;
try { callGet(plain, 'a'); } catch (e) { results.push(e.constructor.name); }
Map.prototype.get = saved;
results.push(callGet(plain, 'a'));
var proxy = new Proxy(plain, { get: function (t, k) { return k === 'get' ? function () { return 'proxy'; } : t[k]; } });
results.push(callGet(proxy, 'a'));
results.push(callGet(new WeakMap(), {}), callGet(plain, 'a'));

function callPush(a, v) { return a.push(v); }
var arr = [];
results.push(callPush(arr, 1), callPush(arr, 2));
var ownPush = [];
ownPush.push = function (v) { return 'own push ' + v; };
results.push(callPush(ownPush, 3));
var otherProto = [];
Object.setPrototypeOf(otherProto, { push: function (v) { return 'proto push ' + v; } });
results.push(callPush(otherProto, 4), callPush(arr, 5));

function callLength(a) { return a.length(); }
results.push(callLength(Object.create({ length: function () { return 'inherited length'; } })));
var arrLength = [1, 2];
Object.setPrototypeOf(arrLength, { length: function () { return 'proto length'; } });
try { results.push(callLength(arrLength)); } catch (e) { results.push(e.constructor.name); }
console.log(results.join('\n'));
