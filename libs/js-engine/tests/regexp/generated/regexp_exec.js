// Writes the regular-expression differential: 6,000 generated (pattern,
// flags, subject) cases from a fixed seed, in scripts of 500 literals each.
// Every case prints the exec result (matched text, captures, index, named
// groups) and, for global and sticky patterns, lastIndex and a second exec.
// Patterns node refuses are left out, so each script must also compile under
// js-run. Subjects stay in the Basic Multilingual Plane, where positions in
// code points and in UTF-16 units agree.
// Usage: node regexp_exec.js OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const out = process.argv[2];
const kCases = 6000, kPerScript = 500;

let seed = 0x2545f491;
function rnd(n) {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed % n;
}
function pick(a) { return a[rnd(a.length)]; }

const chars = ['a', 'b', 'c', 'A', 'B', '0', '1', ' ', '_', '-', 'é', 'É', 'k', 'K', 's', 'S', 'x', 'y'];
const subjectChars = chars.concat(['\n', '\r', '\u2028', '\u017f', '\u212a', 'ß', '\u00a0', '\ufeff', '\u0085', '.', '5']);
const escapes = ['\\d', '\\D', '\\w', '\\W', '\\s', '\\S', '\\x61', '\\u0062', '\\t', '\\n', '\\.', '\\-'];
const legacy = ['\\8', '\\9', '\\c1', '\\cA', '\\xZ1', '\\u12', '\\u{2}', '\\0', '\\01', '\\101', ']', '{', '}', 'a{,3}', '\\k', '\\_'];
const classes = ['[abc]', '[^ab]', '[a-c]', '[A-Z]', '[\\dA]', '[\\w-]', '[^\\s]', '[é-ê]', '[\\b]', '[]', '[^]',
                 '[a-zA-Z0-9]', '[\\u0061-\\u0063]', '[-a]', '[\\c1]', '[\\1]', '[\\d-z]', '[\\p{L}]', '[\\p{Lu}]'];
const vclasses = ['[\\q{abc|ab}]', '[\\w--\\d]', '[[a-z]&&[^aeiou]]', '[\\q{}a]', '[\\p{L}--[a-z]]'];
const props = ['\\p{L}', '\\p{Lu}', '\\P{Ll}', '\\p{Script=Latin}', '\\p{ASCII}', '\\p{Nd}', '\\p{White_Space}'];

let groupNo = 0, names = 0;
function atom(depth, flags) {
  const r = rnd(100);
  if (r < 30) return pick(chars);
  if (r < 36) return '.';
  if (r < 44) return pick(escapes);
  if (r < 52) return pick(classes);
  if (r < 55) return flags.includes('v') ? pick(vclasses) : pick(classes);
  if (r < 59) return flags.match(/[uv]/) ? pick(props) : pick(legacy);
  if (r < 63) return pick(legacy);
  if (r < 66) return '\\' + (1 + rnd(3));
  if (depth > 2) return pick(chars);
  const body = disjunction(depth + 1, flags);
  if (r < 76) { groupNo++; return '(' + body + ')'; }
  if (r < 81) return '(?:' + body + ')';
  if (r < 84) { groupNo++; return '(?<n' + (names++) + '>' + body + ')'; }
  if (r < 88) return '(?=' + body + ')';
  if (r < 91) return '(?!' + body + ')';
  if (r < 95) return '(?<=' + body + ')';
  return '(?<!' + body + ')';
}
function term(depth, flags, quantified) {
  const r = rnd(100);
  if (r < 5) return '^';
  if (r < 10) return '$';
  if (r < 13) return '\\b';
  if (r < 15) return '\\B';
  let a = atom(depth, flags);
  const q = rnd(100);
  if (q < 50 || quantified > 1) return a;
  const quant = pick(['*', '+', '?', '{2}', '{1,}', '{0,2}', '{1,3}']);
  return a + quant + (rnd(4) === 0 ? '?' : '');
}
function alternative(depth, flags) {
  let n = 1 + rnd(depth === 0 ? 4 : 3), s = '';
  for (let i = 0; i < n; i++) s += term(depth, flags, depth);
  return s;
}
function disjunction(depth, flags) {
  let s = alternative(depth, flags);
  while (rnd(5) === 0) s += '|' + alternative(depth, flags);
  return s;
}
// Half the subjects are drawn from the characters the pattern names.
function subject(src) {
  const own = src.split('').filter((c) => /[a-zA-Z0-9 _\-éÉ]/.test(c));
  const from = own.length > 0 && rnd(2) === 0 ? own.concat(['a', '\n']) : subjectChars;
  let n = rnd(11), s = '';
  for (let i = 0; i < n; i++) s += pick(from);
  return s;
}
const flagSets = ['', '', 'i', 'g', 'm', 's', 'u', 'iu', 'y', 'gi', 'v', 'iv', 'ms', 'gu', 'is'];

function literal(src) {
  // The pattern between slashes: a slash or a line break would end it.
  return src.replace(/\//g, '\\/');
}
function quote(s) { return JSON.stringify(s); }

const cases = [];
while (cases.length < kCases) {
  const flags = pick(flagSets);
  groupNo = 0; names = 0;
  const src = disjunction(0, flags);
  let ok = true;
  try { new RegExp(src, flags); eval('/' + literal(src) + '/' + flags); } catch (e) { ok = false; }
  // node 20 quantifies a v-mode [^] as if it matched at most once.
  if (!ok || (flags.includes('v') && src.includes('[^]'))) continue;
  cases.push({ src: literal(src), flags, subject: subject(src) });
}

fs.mkdirSync(out, { recursive: true });
const prelude = `'use strict';
function show(r, s) {
  var m = r.exec(s);
  if (m === null) return 'null';
  var parts = [];
  for (var i = 0; i < m.length; i++) parts.push(m[i] === undefined ? '<u>' : m[i]);
  var g = '';
  if (m.groups !== undefined) {
    var keys = Object.keys(m.groups);
    for (var k = 0; k < keys.length; k++) g += keys[k] + '=' + (m.groups[keys[k]] === undefined ? '<u>' : m.groups[keys[k]]) + ';';
  }
  return JSON.stringify(parts) + '@' + m.index + (m.groups === undefined ? '' : ' {' + g + '}');
}
function t(n, r, s, again) {
  var line = n + ' ' + show(r, s);
  if (again) line += ' last=' + r.lastIndex + ' then ' + show(r, s) + ' last=' + r.lastIndex;
  console.log(line);
}
`;
for (let f = 0; f * kPerScript < cases.length; f++) {
  let text = prelude;
  for (let i = f * kPerScript; i < Math.min(cases.length, (f + 1) * kPerScript); i++) {
    const c = cases[i];
    text += `t(${i}, /${c.src}/${c.flags}, ${quote(c.subject)}${/[gy]/.test(c.flags) ? ', true' : ''});\n`;
  }
  fs.writeFileSync(path.join(out, `regexp_exec_${String(f).padStart(2, '0')}.js`), text);
}
