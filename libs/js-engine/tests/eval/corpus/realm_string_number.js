// Text to number: white space, prefixes, signs, exponents and what is not a number.
var texts = ['', ' ', '  12  ', '\n\t12\u00a0', '\ufeff5', '\u2028 5 \u2029', '\u3000 7', '0x1f', '0X1F', '0o17',
  '0O17', '0b101', '0B101', '0x', '0b', '0o', '0xg', '0b2', '0o8', '-0x1', '+0x1', '1e1000', '-1e1000',
  'Infinity', '+Infinity', '-Infinity', 'infinity', 'INFINITY', 'Infinityx', '1.', '.1', '.', '-.5', '+.5',
  'e5', '1e', '1e+', '1e+5', '1E-5', '1e-5', '0.0000001', '00012', '-0', '+0', '1__', '1_0', '1,000', '12abc',
  '0x100000000000000000000000000000000', '0x1fffffffffffff', '0x20000000000000001',
  '9007199254740993', '1.7976931348623157e308', '1.7976931348623159e308', '2.4703282292062328e-324',
  '2.4703282292062327e-324', '4.9e-324', '123456789012345678901234567890', '0.1e1', '1e-400', '--1', '+-1',
  ' - 1', '0.', '0e0', '5e-1', 'NaN', '-NaN', 'null', 'true'];
for (var i = 0; i < texts.length; i++) {
  var n = +texts[i];
  console.log(i, '' + n, 1 / n === -Infinity ? 'minus zero' : 'ok', texts[i] == n, n === n);
}
console.log(+[], +[5], +[1, 2], +{}, +null, +undefined, +true, +false, +[' 9 '], +[[[3]]]);
console.log('5' * '2', '5' - 2, '5' + 2, '10' / '4', '7' % '4', '2' ** '10', 1 / -'', 1 / -' ', ~'7', '3' | 0, '0x10' >> 1);
console.log(1 < 2 < 3, 3 > 2 > 1, '2' > '12', 2 > '12', '10' == 10.0, '1e1' == 10, '' == 0, ' \n' == 0, '0x' == 0);
console.log(null == 0, null >= 0, undefined == null, NaN != NaN, [] == '', [0] == false, [1] == true, [[]] == 0);
