// charCodeAt calls of every arity and form on text whose positions are
// ready (after a first read) and not yet, and named reads off string values
// that are names, temporaries and pieces, with String.prototype changed
// under them.
const show = (label, f) => {
  try { console.log(label, String(f())); } catch (e) { console.log(label, e.name); }
};
const s = 'caf\u00e9 ' + 'w'.repeat(70) + '\u20ac!';
show('first, no argument', () => s.charCodeAt());
show('ready, no argument', () => s.charCodeAt());
show('extra arguments', () => [s.charCodeAt(3, 9), s.charCodeAt(74, 'x', {})].join());
show('apply', () => String.prototype.charCodeAt.apply(s, [3]));
show('call on a piece', () => String.prototype.charCodeAt.call(s.slice(2, 80), 1));
show('undefined position', () => s.charCodeAt(undefined));
show('string positions', () => [s.charCodeAt('3'), s.charCodeAt(' 76 '), s.charCodeAt('x')].join());
show('function shape', () => [String.prototype.charCodeAt.length, String.prototype.charCodeAt.name].join());
show('not a constructor', () => new s.charCodeAt(0));
const a = 'x\u00f6', b = 'y';
show('temporary base', () => [(a + b).charCodeAt(1), (a + b).length, (b + a)['charCodeAt'](2)].join());
show('piece base', () => [s.slice(3).charCodeAt(0), s.slice(3).length, s.substring(70).codePointAt(6)].join());
let walk = 0;
for (let i = s.length - 1; i >= 0; i -= 3) walk = (walk * 31 + s.charCodeAt(i) + s.charCodeAt(i + 1)) | 0;
console.log('walk', walk);
// A read of a name String.prototype lacks, then holds, then holds as an
// accessor, from one site.
const reads = [];
const probe = (t) => t.fresh;
reads.push(probe(s));
String.prototype.fresh = 7;
reads.push(probe(s), probe('abc'));
Object.defineProperty(String.prototype, 'fresh', { get() { return this.length; }, configurable: true });
reads.push(probe(s), probe('abc'));
delete String.prototype.fresh;
reads.push(probe(s));
console.log('fresh', reads.join());
