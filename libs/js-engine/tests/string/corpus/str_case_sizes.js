// Case mapping of ASCII text of every length around the sizes where the
// result's buffer grows: the result is exactly as long as the text.
const rows = [];
let text = '';
for (let n = 0; n <= 70; n++) {
  const u = text.toUpperCase(), l = text.toLowerCase();
  rows.push(n + ':' + u.length + ',' + l.length + ',' + text.toLocaleUpperCase().length + ',' + u + ',' + l);
  text += n % 3 === 0 ? 'a' : n % 3 === 1 ? 'Q' : '%';
}
console.log(rows.join('\n'));
console.log(encodeURIComponent(String.fromCharCode(0xe9, 0x20ac)).toLowerCase());
