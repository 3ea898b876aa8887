// Every Object and Reflect static over a table of values: result or error kind, and a proxy's trap log.
const log = [];
const logged = new Proxy({a: 1}, new Proxy({}, {get(t, k) { log.push(String(k)); return undefined; }}));
const revocable = Proxy.revocable({}, {});
revocable.revoke();
const fn = ({m() {}}).m;
fn.p = 1;
const values = [['undefined', undefined], ['null', null], ['1', 1], ['"ab"', 'ab'], ['symbol', Symbol('s')],
  ['function', fn], ['array', [1, 2]], ['proxy', logged], ['revoked', revocable.proxy], ['frozen', Object.freeze({z: 1})]];
const show = (v) => {
  if (v === null) return 'null';
  if (Array.isArray(v)) return '[' + v.map(show).join(',') + ']';
  if (typeof v === 'symbol') return v.toString();
  if (typeof v === 'function') return 'function';
  if (typeof v === 'object') return 'object';
  return typeof v + ':' + String(v);
};
const statics = [
  ['keys', (v) => Object.keys(v)], ['values', (v) => Object.values(v)], ['entries', (v) => Object.entries(v)],
  ['assign', (v) => Object.keys(Object.assign({}, v))], ['getPrototypeOf', (v) => Object.getPrototypeOf(v) === null],
  ['setPrototypeOf', (v) => Object.setPrototypeOf(v, null) === v], ['isFrozen', (v) => Object.isFrozen(v)],
  ['isSealed', (v) => Object.isSealed(v)], ['isExtensible', (v) => Object.isExtensible(v)],
  ['getOwnPropertyNames', (v) => Object.getOwnPropertyNames(v)],
  ['getOwnPropertyDescriptor', (v) => show(Object.getOwnPropertyDescriptor(v, 'a'))],
  ['getOwnPropertyDescriptors', (v) => Object.keys(Object.getOwnPropertyDescriptors(v))],
  ['defineProperty', (v) => Object.defineProperty(v, 'q', {value: 1}) === v], ['hasOwn', (v) => Object.hasOwn(v, 'a')],
  ['create', (v) => typeof Object.create(v)], ['freeze', (v) => Object.freeze(v) === v],
  ['preventExtensions', (v) => Object.preventExtensions(v) === v],
  ['Reflect.ownKeys', (v) => Reflect.ownKeys(v)], ['Reflect.has', (v) => Reflect.has(v, 'a')],
  ['Reflect.get', (v) => Reflect.get(v, 'a')], ['Reflect.set', (v) => Reflect.set(v, 'a', 2)],
  ['Reflect.deleteProperty', (v) => Reflect.deleteProperty(v, 'z')],
  ['Reflect.getPrototypeOf', (v) => show(Reflect.getPrototypeOf(v))], ['Reflect.isExtensible', (v) => Reflect.isExtensible(v)],
  ['Reflect.defineProperty', (v) => Reflect.defineProperty(v, 'r', {value: 1})],
];
for (const [name, f] of statics) {
  const row = [];
  for (const [label, v] of values) {
    log.length = 0;
    let out;
    try { out = show(f(v)); } catch (e) { out = 'throws ' + e.name; }
    row.push(label + '=' + out + (log.length ? ' traps:' + log.join('/') : ''));
  }
  console.log(name + ': ' + row.join('; '));
}
