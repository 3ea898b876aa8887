// JSON.parse: which texts are accepted and what they give; a rejected text
// prints only its error's name (the messages are the engine's own).
function show(text) {
  try {
    console.log(JSON.stringify(text), '->', JSON.stringify(JSON.parse(text)));
  } catch (e) {
    console.log(JSON.stringify(text), '->', e.name);
  }
}
var accepted = [
  '0', '-0', '1', '-1', '10', '1.5', '-1.5', '0.0001', '1e3', '1E3', '1e+3', '1e-3', '-1.25E-2', '123456789012345678901234567890',
  '1e308', '1e309', '-1e309', '5e-324', '2e-324', '1e-400', '0.1', '9007199254740993', '4.35', '1.7976931348623157e308',
  'true', 'false', 'null', '""', '"a"', '"\\"\\\\\\/\\b\\f\\n\\r\\t"', '"\\u0041\\u00e9\\u20ac"', '"\\uD83D\\uDE00"',
  '"\\ud83d\\ude00x"', '"é😀"', '"\u2028\u2029\u007f"', '[]', '[ ]', '[1]', '[1,2,3]', '[[[]]]', '{}', '{ }',
  '{"a":1}', '{"a":{"b":[1,{"c":null}]}}', ' \t\r\n 1 \t\r\n ', '{"":0}', '{"a":1,"a":2}', '{"1":1,"0":0,"b":2,"a":3}',
  '[true,false,null,"x",0.5,-0,{}]', '{"__proto__":[]}',
];
var rejected = [
  '', ' ', '+1', '.5', '-.5', '1.', '1.e3', '01', '007', '-', '--1', '1e', '1e+', '1E-', '0x10', 'Infinity', 'NaN',
  '-Infinity', 'undefined', 'tru', 'True', 'nul', 'fals', 'truex', '[truex]', 'nullnull', '"abc', '"\\x"', '"\\u12"',
  '"\\u12g4"', '"\\', "'a'", '"a\nb"', '"\t"', '"\u0000"', '[1,]', '[,1]', '[1 2]', '[1;2]', '[', ']', '{', '}',
  '{"a":1,}', '{,}', '{a:1}', '{"a" 1}', '{"a":1 "b":2}', '{"a"}', '{1:1}', '\u00a01', '1\u00a0', '\f1', '1\f',
  '\u20281', '[1]]', '{}{}', '1 2', '"a" "b"', '//c\n1', '/*c*/1',
];
accepted.forEach(show);
rejected.forEach(show);
// ToString of the argument.
show({toString: function () { return '[7]'; }});
[undefined, null, true, 12, {}, [], [1, 2]].forEach(function (v) {
  try { console.log(JSON.stringify(JSON.parse(v))); } catch (e) { console.log(e.name); }
});
// Keys: own data properties in the object's order; __proto__ is an own key.
var o = JSON.parse('{"b":1,"2":2,"a":3,"1":4,"__proto__":5}');
console.log(Object.keys(o).join(), Object.getPrototypeOf(o) === Object.prototype, o.__proto__);
console.log(Array.isArray(JSON.parse('[[],{}]')[0]), Object.getPrototypeOf(JSON.parse('[]')) === Array.prototype);
// A second argument that is not a function is ignored.
console.log(JSON.parse('[1]', {}).length, JSON.parse('2', 'x'));
