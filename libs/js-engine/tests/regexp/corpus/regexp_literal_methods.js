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
