// Positions, slicing and search over ASCII and two-byte text (astral text is
// in the engine's own tables: it counts code points).
const show = (label, f) => {
  try { console.log(label, JSON_safe(f())); } catch (e) { console.log(label, e.name + ': ' + e.message); }
};
// The engine's own texts for these errors are in its tables: only the kind here.
const showKind = (label, f) => {
  try { console.log(label, JSON_safe(f())); } catch (e) { console.log(label, e.name); }
};
function JSON_safe(v) { return typeof v === 'string' ? '[' + v + ']' : String(v); }
const texts = ['abcabc', 'h\u00e9ll\u00f6 w\u00f6rld', '\u0416\u0436\u0416', ''];
const args = [undefined, NaN, -1, 0, 2, 5.9, 100, Infinity, -Infinity, '3', null, true];
for (const s of texts) {
  for (const a of args) {
    const k = String(a);
    show(`${s}|at(${k})`, () => s.at(a));
    show(`${s}|charAt(${k})`, () => s.charAt(a));
    show(`${s}|charCodeAt(${k})`, () => s.charCodeAt(a));
    show(`${s}|codePointAt(${k})`, () => s.codePointAt(a));
    show(`${s}|slice(${k})`, () => s.slice(a));
    show(`${s}|slice(1,${k})`, () => s.slice(1, a));
    show(`${s}|substring(${k},2)`, () => s.substring(a, 2));
    show(`${s}|substr(${k},2)`, () => s.substr(a, 2));
    show(`${s}|substr(1,${k})`, () => s.substr(1, a));
  }
  for (const needle of ['', 'b', 'c', '\u00f6', 'l', '\u0416', 'zz', 'abc']) {
    for (const from of [undefined, -5, 0, 1, 4, 8, 100, NaN]) {
      const k = `${needle},${from}`;
      show(`${s}|indexOf(${k})`, () => s.indexOf(needle, from));
      show(`${s}|lastIndexOf(${k})`, () => s.lastIndexOf(needle, from));
      show(`${s}|includes(${k})`, () => s.includes(needle, from));
      show(`${s}|startsWith(${k})`, () => s.startsWith(needle, from));
      show(`${s}|endsWith(${k})`, () => s.endsWith(needle, from));
    }
  }
}
// Receivers and arguments go through ToString.
const obj = { toString() { return 'x\u00e9y'; } };
show('call at', () => String.prototype.at.call(obj, -1));
show('call slice', () => String.prototype.slice.call(12345, 1, -1));
show('call indexOf', () => String.prototype.indexOf.call(true, { toString: () => 'u' }));
show('null receiver', () => String.prototype.charAt.call(null, 0));
show('undefined receiver', () => String.prototype.includes.call(undefined, 'a'));
show('symbol receiver', () => String.prototype.trim.call(Symbol('s')));
show('symbol arg', () => 'abc'.indexOf(Symbol()));
const order = [];
const spy = (name, v) => ({ toString() { order.push(name); return v; }, valueOf() { order.push(name + '#'); return v; } });
show('order slice', () => String.prototype.slice.call(spy('this', 'abcdef'), spy('start', 1), spy('end', 3)));
show('order padStart', () => String.prototype.padStart.call(spy('this', 'ab'), spy('len', 5), spy('fill', 'xy')));
console.log(order.join(' '));
showKind('regexp-like includes', () => 'a/b'.includes({ [Symbol.match]: true, toString() { return 'b'; } }));
show('non-regexp includes', () => 'a/b'.includes({ [Symbol.match]: false, toString() { return 'b'; } }));
showKind('startsWith regexp-like', () => 'abc'.startsWith({ [Symbol.match]: 1 }));
showKind('endsWith regexp-like', () => 'abc'.endsWith({ [Symbol.match]: 'x' }));
show('localeCompare', () => ['b', 'a', 'c', ''].sort((x, y) => x.localeCompare(y)).join() + 'a'.localeCompare('a'));
show('concat', () => 'a'.concat(1, null, undefined, [2, 3], {}));
show('iterate', () => [...'h\u00e9\u0416'].join('|'));
const it = 'ab'[Symbol.iterator]();
show('iterator proto', () => Object.getPrototypeOf(it) === Object.getPrototypeOf(''[Symbol.iterator]()));
show('iterator tag', () => Object.prototype.toString.call(it));
show('iterator steps', () => [it.next().value, it.next().value, it.next().done, it.next().value].join());
showKind('iterator next on object', () => it.next.call({}));
show('iterator null', () => String.prototype[Symbol.iterator].call(null));
show('wrapper', () => { const w = new String('h\u00e9'); return [typeof w, w.length, w[1], Object.keys(w).join(), w + '!'].join(); });
showKind('valueOf wrong', () => String.prototype.valueOf.call({}));
show('toString wrong', () => String.prototype.toString.call(String.prototype) === '');
showKind('toString proto', () => String.prototype.toString.call(1));
