// String building and conversions to text and number.
console.log('a' + 1 + 2, 1 + 2 + 'a', '' + null + undefined + true + false);
console.log(`t${1 + 1}e${'x'}`, 'x' + 1.5e300, '' + -0.0000001);
console.log(+' 42 ', +'', +'0x1F', +'0b101', +'0o17', +'1e3', +'.5', +'5.', +'abc', +'Infinity', +'-Infinity');
console.log(+'0x100000000000000000000000000000000', +'1_000', +'-0x10', +' \n12\t');
var t = '';
for (var k = 0; k < 5; k++) t += k;
console.log(t, '10' < '9', '10' < 9, 'b' > 'a', 'abc' < 'abd');
console.log(typeof t, typeof 1, typeof undefined, typeof null, typeof undeclaredName, typeof {});
