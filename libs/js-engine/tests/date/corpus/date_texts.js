// Date.parse over the Date Time String Format (accepted and refused forms),
// the texts toString and toUTCString write read back, new Date of a string
// and of objects, the setters, toJSON and Symbol.toPrimitive.
var accepted = ['1970', '2020-01-01', '2020-01-01T00:00:00.000+01:00', '2020T10:00Z', '2020-06', '2020-01-01T24:00',
  '+275760-09-13T00:00:00.000Z', '-271821-04-20T00:00:00.000Z', '+002020-01-01T00:00Z', '-000001-01-01T00:00:00Z',
  '2020-02-29T12:34:56.789Z', '2020-01-01T10:00-05:30', '2020-01-01T10:00:30', '0000-01-01', '9999-12-31T23:59:59.999Z'];
// (node's own fallback parser reads some more texts, such as '2021-02-29',
// '2020-01-01Z' or lower-case letters, which this engine refuses; they are
// in the engine's own tests.)
var refused = ['', '+275760-09-13T00:00:00.001Z', '-271821-04-19T23:59:59.999Z', '2020-13-01',
  '2020-01-00', '2020-01-01T10', '2020-01-01T10:00+24:00', '2020-01-01T24:00:01', '-000000-01-01T00:00:00Z', '20-01-01',
  '2020-01-01T10:00:00.Z', '2020-01-01T25:00', '2020-01-01T10:60', '2020-01-01T10:00:60', '2020-00', '2020-01-32'];
accepted.concat(refused).forEach(function (s) { console.log(JSON.stringify(s), Date.parse(s), new Date(s).getTime()); });
// Read back: what toString and toUTCString write for years 0 to 275760.
[0, 1e12, 8.64e15, 253402300800000, 1582934400999, -2208988800000].forEach(function (v) {
  var d = new Date(v);
  console.log(v, Date.parse(d.toString()), Date.parse(d.toUTCString()), Date.parse(d.toISOString()));
});
console.log(Date.parse(), Date.parse(null), Date.parse({ toString: function () { return '2020'; } }));
// new Date of objects: a Date's own value; a ToPrimitive string is parsed.
console.log(new Date(new Date(5)).getTime(), new Date(new String('2020-01-01')).getTime(), new Date(true).getTime(),
  new Date({ valueOf: function () { return 7; } }).getTime(), new Date({ toString: function () { return '1970'; },
    valueOf: undefined }).getTime(), new Date('junk').getTime(), new Date(-0).getTime(), 1 / new Date(-0).getTime(),
  new Date(null).getTime(), new Date(undefined).getTime(), new Date(1.9).getTime(), new Date(-1.9).getTime());
// Setters.
function show(f) {
  var d = new Date(Date.UTC(2020, 5, 15, 10, 20, 30, 400));
  var r;
  try { r = f(d); } catch (e) { r = e.name + ': ' + e.message; }
  console.log(String(r), d.getTime());
}
show(function (d) { return d.setMilliseconds(5); });
show(function (d) { return d.setUTCSeconds(70, 1500); });
show(function (d) { return d.setMinutes(5, undefined); });
show(function (d) { return d.setHours(); });
show(function (d) { return d.setUTCHours(25, -1, 0, 0); });
show(function (d) { return d.setDate(0); });
show(function (d) { return d.setMonth(13, 31); });
show(function (d) { return d.setFullYear(2021, 1, 29); });
show(function (d) { return d.setUTCFullYear(275760, 8, 14); });
show(function (d) { return d.setTime(8.64e15); });
show(function (d) { return d.setTime(); });
show(function (d) { return d.setTime('12'); });
show(function (d) { d.setTime(NaN); return d.setMonth(1) + ' ' + d.setFullYear(2020) + ' ' + d.toISOString(); });
show(function (d) { d.setTime(NaN); return d.setUTCFullYear(2020, 5) + ' ' + d.getUTCDate(); });
show(function (d) { return d.setMinutes(1, { valueOf: function () { throw new RangeError('inner'); } }); });
// Receiver checks.
[function () { return Date.prototype.getTime(); }, function () { return Date.prototype.toString.call({}); },
  function () { return Date.prototype.setTime.call({}, { valueOf: function () { throw 1; } }); },
  function () { return new Date(NaN).toISOString(); }, function () { return Date.prototype.valueOf.call(5); }
].forEach(function (f) { try { console.log(f()); } catch (e) { console.log(typeof e === 'object' ? e.name : e); } });
// toJSON and Symbol.toPrimitive.
console.log(new Date(NaN).toJSON(), new Date(0).toJSON(), Date.prototype.toJSON.call({ toISOString: function () { return 'x'; } }),
  JSON.stringify([new Date(1), new Date(NaN)]));
try { Date.prototype.toJSON.call({ toISOString: 1 }); } catch (e) { console.log(e.name); }
var tp = Date.prototype[Symbol.toPrimitive];
var d0 = new Date(0);
console.log(tp.call(d0, 'default'), tp.call(d0, 'number'), tp.call(d0, 'string'), d0 + 1, d0 - 1, `${d0}`, d0 == d0.toString());
['NUMBER', undefined, 1].forEach(function (h) { try { tp.call(d0, h); } catch (e) { console.log(e.name); } });
try { tp.call(1, 'number'); } catch (e) { console.log(e.name); }
console.log(tp.call({ valueOf: function () { return 3; }, toString: function () { return 's'; } }, 'number'),
  tp.call({ valueOf: function () { return 3; }, toString: function () { return 's'; } }, 'default'));
try { tp.call({ valueOf: function () { return {}; }, toString: function () { return {}; } }, 'number'); } catch (e) { console.log(e.name); }
// Shapes of the built-ins.
console.log(Date.length, Date.name, Date.now.length, Date.parse.length, Date.UTC.length, tp.length, tp.name,
  typeof Date(), typeof Date(2020, 1), typeof new Date().getTime(), typeof Date.now(),
  Object.prototype.toString.call(new Date(0)),
  Date.prototype.toLocaleString === Date.prototype.toString, Date.prototype.constructor === Date);
var desc = Object.getOwnPropertyDescriptor(Date.prototype, Symbol.toPrimitive);
console.log(desc.writable, desc.enumerable, desc.configurable, Object.getOwnPropertyDescriptor(Date, 'prototype').writable);
class D extends Date { constructor() { super(0); } hi() { return this.getTime(); } }
console.log(new D().hi(), new D() instanceof Date, Reflect.construct(Date, [3], Object).getTime === undefined);
