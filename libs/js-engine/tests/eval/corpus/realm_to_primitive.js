// ToPrimitive: hints, Symbol.toPrimitive, skipped non-function methods, and the operators that use it.
var r = [];
function t(f) { try { r.push(String(f())); } catch (e) { r.push(e.constructor.name + ': ' + e.message); } }
t(() => '' + {valueOf(){return 1}, toString(){return 'a'}});
t(() => `${{valueOf(){return 1}, toString(){return 'a'}}}`);
t(() => +{valueOf: 1, toString(){ return '5' }});
t(() => ({[Symbol.toPrimitive]() { return {} }}) + '');
t(() => ({[Symbol.toPrimitive](h) { return h }}) + '');
t(() => `${{[Symbol.toPrimitive](h) { return h }}}`);
t(() => +{[Symbol.toPrimitive](h) { return h === 'number' ? 7 : 0 }});
t(() => ({valueOf(){ return {} }, toString(){ return {} }}) + '');
t(() => [1] + [2]); t(() => [] + {}); t(() => 1 + [2]); t(() => ({}) + 1); t(() => [] + []); t(() => [null, undefined] + '');
t(() => Symbol.iterator + ''); t(() => +Symbol.iterator);
t(() => ({}) == '[object Object]'); t(() => [1] == 1); t(() => [1, 2] == '1,2');
t(() => null + 1); t(() => undefined + 1); t(() => true + true); t(() => '3' * '4'); t(() => [] * 2); t(() => [5] * [2]);
console.log(r.join('\n'));
