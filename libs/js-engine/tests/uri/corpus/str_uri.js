// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent.
// Labels show "%" as "pct": node's console reads "%c" in a first argument as a format.
const show = (label, f) => {
  label = label.split('%').join('pct');
  try { console.log(label, '[' + f() + ']'); } catch (e) { console.log(label, e.name + ': ' + e.message); }
};
let ascii = '';
for (let c = 0; c < 128; c++) ascii += String.fromCharCode(c);
show('encodeURI ascii', () => encodeURI(ascii));
show('encodeURIComponent ascii', () => encodeURIComponent(ascii));
for (const s of ['h\u00e9llo w\u00f6rld', '\u0416', '\u20ac', '\ud83d\ude00', '\u{10ffff}', '\u0000', '\ufffd', 'a b+c&d=e#f?g/h']) {
  show(`encodeURI ${s}`, () => encodeURI(s));
  show(`encodeURIComponent ${s}`, () => encodeURIComponent(s));
  show(`round trip ${s}`, () => decodeURIComponent(encodeURIComponent(s)) === s && decodeURI(encodeURI(s)) === s);
}
for (const s of ['%41%42', '%3B%2F%3F%3A%40%26%3D%2B%24%2C%23', '%3b%2f', '%25', '%C3%A9', '%c3%a9', '%E2%82%AC', '%F0%9F%98%80', '%F4%8F%BF%BF',
                 'plain', '%', '%4', '%4G', '%G4', 'a%', '%C3', '%C3%', '%C3%2', '%C3A9', '%C3%41', '%C0%80', '%C1%BF', '%E0%80%80', '%E0%9F%BF',
                 '%ED%A0%80', '%ED%9F%BF', '%F0%80%80%80', '%F4%90%80%80', '%F5%80%80%80', '%FF', '%80', '%BF', '%E2%82', '%F0%9F%98', '%F0%9F%98%2A',
                 '%00', '%7F', '%25%32%35']) {
  show(`decodeURI ${s}`, () => decodeURI(s));
  show(`decodeURIComponent ${s}`, () => decodeURIComponent(s));
}
show('ToString', () => encodeURIComponent({ toString: () => '\u00e9 ' }) + decodeURI(12) + encodeURI() + decodeURIComponent(null));
show('symbol', () => encodeURI(Symbol()));
show('lengths', () => [encodeURI.length, encodeURIComponent.length, decodeURI.length, decodeURIComponent.length].join());
show('names', () => [encodeURI.name, decodeURIComponent.name].join());
show('not constructors', () => { try { new encodeURI(''); } catch (e) { return e.name; } });
