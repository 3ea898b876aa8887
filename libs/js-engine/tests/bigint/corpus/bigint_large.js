// Long BigInts: products, quotients and remainders, and texts in every
// radix, across sizes from one limb to tens of thousands of bits, both
// signs, and limb patterns that make long division correct its estimates
// (all ones, lone top bits, runs of zeros). Long texts are printed as
// their length, ends and a hash.
function hash(s) {
  var h = 0;
  for (var i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) | 0;
  return s.length + ':' + s.slice(0, 12) + '..' + s.slice(-12) + ':' + h;
}
// A reproducible value of about `bits` bits from a seed.
function noise(bits, seed) {
  var x = 0n, s = seed >>> 0;
  for (var i = 0; i < bits; i += 30) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    x = (x << 30n) | BigInt(s >>> 2);
  }
  return x >> BigInt(Math.max(0, Math.ceil(bits / 30) * 30 - bits));
}
var one = 1n;
var values = [
  ['noise 31', noise(31, 1)], ['noise 64', noise(64, 2)], ['noise 65', noise(65, 3)],
  ['noise 200', noise(200, 4)], ['noise 1600', noise(1600, 5)], ['noise 3100', noise(3100, 6)],
  ['noise 9000', noise(9000, 7)], ['noise 40000', noise(40000, 8)],
  ['ones 64', (one << 64n) - 1n], ['ones 1536', (one << 1536n) - 1n], ['ones 6400', (one << 6400n) - 1n],
  ['top bit 2047', one << 2047n], ['top bit 8191', one << 8191n],
  ['sparse 5000', (one << 5000n) + (one << 2500n) + 1n],
  ['ones times 2^k+1', ((one << 3000n) - 1n) * ((one << 1900n) + 1n)],
  ['10^19k', 10n ** 190n], ['10^19k - 1', 10n ** 1900n - 1n], ['10^19k + 1', 10n ** 3800n + 1n],
];
var divisors = [
  ['3', 3n], ['2^32-1', 0xffffffffn], ['2^64-1', (one << 64n) - 1n], ['2^64+1', (one << 64n) + 1n],
  ['noise 100', noise(100, 9)], ['noise 700', noise(700, 10)], ['noise 2900', noise(2900, 11)],
  ['ones 1000', (one << 1000n) - 1n], ['top bit 999', one << 999n],
  ['top bit and ones', (one << 1023n) + (one << 512n) - 1n], ['2^128 - 2^64', (one << 128n) - (one << 64n)],
  ['10^19', 10n ** 19n], ['noise 20000', noise(20000, 12)],
];
values.forEach(function (v) {
  var a = v[1];
  console.log(v[0], 'bits', a.toString(2).length, 'text', hash(a.toString()), hash((-a).toString()));
  console.log(v[0], 'square', hash(String(a * a)), 'by -3', hash(String(a * -3n)));
  divisors.forEach(function (d) {
    var b = d[1];
    [[a, b], [-a, b], [a, -b], [-a, -b]].forEach(function (p, i) {
      var q = p[0] / p[1], r = p[0] % p[1];
      var ok = q * p[1] + r === p[0] && (r === 0n || (r < 0n) === (p[0] < 0n));
      console.log(v[0], '/', d[0], i, hash(String(q)), hash(String(r)), ok);
    });
    console.log(v[0], '*', d[0], hash(String(a * b)), hash(String(-b * a)));
  });
});
// Every radix, on values short and long enough for the divided texts.
[noise(150, 13), -noise(2000, 14), noise(12000, 15), (one << 4000n) - 1n].forEach(function (a, k) {
  for (var radix = 2; radix <= 36; radix++) {
    var s = a.toString(radix);
    var back = radix !== 16 ? a : a < 0n ? -BigInt('0x' + s.slice(1)) : BigInt('0x' + s);
    console.log('radix', k, radix, hash(s), back === a);
  }
});
// Texts read back in radix 10, 16, 8 and 2.
values.forEach(function (v) {
  var a = v[1];
  console.log(v[0], 'read', BigInt(a.toString()) === a, BigInt('0x' + a.toString(16)) === a,
              BigInt('0o' + a.toString(8)) === a, BigInt('0b' + a.toString(2)) === a,
              BigInt('-' + a.toString()) === -a);
});
// Powers and their texts: exponent ladders cross the product sizes.
[3n, 7n, 10n, 12345678901234567890n, -99999999999n].forEach(function (b) {
  [5n, 33n, 200n, 1001n].forEach(function (e) {
    var p = b ** e;
    console.log('pow', String(b), String(e), hash(String(p)), hash(p.toString(36)));
  });
});
