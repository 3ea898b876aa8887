// A method called off a fresh literal's object (its lastIndex still
// waiting) at one call site while RegExp.prototype's entry for the name
// changes: replaced, made an accessor, removed so that Object.prototype's
// answers, and put back; and "lastIndex" itself called, which the object
// holds.
var words = ['alpha', 'Beta', 'x1', '', 'caf\u00e9'];
var test = RegExp.prototype.test;
function run(tag) {
  var row = [];
  for (var i = 0; i < 10; i++) {
    try {
      row.push(String(/^[a-z]+$/i.test(words[i % words.length])));
    } catch (e) {
      row.push(e.constructor.name);
    }
  }
  console.log(tag, row.join(' '));
}
run('built-in');
RegExp.prototype.test = function (s) { return 'own:' + this.source + ':' + s + ':' + this.lastIndex; };
run('replaced');
Object.defineProperty(RegExp.prototype, 'test', {
  get: function () { return function (s) { return 'got:' + s.length; }; },
  configurable: true
});
run('accessor');
delete RegExp.prototype.test;
run('removed');
Object.prototype.test = function (s) { return 'object:' + s; };
run('inherited');
delete Object.prototype.test;
Object.defineProperty(RegExp.prototype, 'test', { value: test, writable: true, configurable: true });
run('restored');
var calls = [];
for (var i = 0; i < 4; i++) {
  try {
    calls.push(/a/.lastIndex());
  } catch (e) {
    calls.push(e.constructor.name);
  }
  try {
    calls.push(/a/.exec('cat').index, /a/.toString(), /a/g.test('a'));
  } catch (e) {
    calls.push(e.constructor.name);
  }
}
console.log(calls.join(' '));
// test's arguments and receivers of every kind: none (the text
// "undefined"), numbers and objects converted, a non-RegExp receiver with an
// exec of its own, a receiver that is no object, and an exec that throws.
var seen = [];
seen.push(/^undefined$/.test(), /^12$/.test(12), /^null$/.test(null), /^ab$/.test({ toString: function () { return 'ab'; } }));
seen.push(/b/g.test('abc', 'extra'), RegExp.prototype.test.call({ exec: function (s) { return s === 'x' ? {} : null; } }, 'x'));
try { RegExp.prototype.test.call('str', 'x'); } catch (e) { seen.push(e.constructor.name); }
try { RegExp.prototype.test.call({}, 'x'); } catch (e) { seen.push(e.constructor.name); }
var thrower = /a/;
thrower.exec = function () { throw new RangeError('from exec'); };
try { thrower.test('a'); } catch (e) { seen.push(e.constructor.name, e.message); }
var sticky = /a/y;
seen.push(sticky.test('ba'), sticky.lastIndex, (sticky.lastIndex = 1, sticky.test('ba')), sticky.lastIndex);
console.log(seen.join(' '));
