// Date components: the time values at the edges of the range, around the
// epoch and the leap days, read back through every getter and every
// non-locale text form (local time is UTC).
var values = [0, -1, 1, 8.64e15, -8.64e15, 8.64e15 + 1, -8.64e15 - 1, NaN, 86399999, -86400000,
  951782400000, 951868800000, 1582934400000, -62198755200000, -62167219200000, 253402300799999,
  253402300800000, -2208988800000, 1e12 + 0.9, -1e12 - 0.9, 123456789012345, -123456789012345];
var getters = ['getTime', 'getFullYear', 'getMonth', 'getDate', 'getDay', 'getHours', 'getMinutes', 'getSeconds',
  'getMilliseconds', 'getUTCFullYear', 'getUTCMonth', 'getUTCDate', 'getUTCDay', 'getUTCHours', 'getUTCMinutes',
  'getUTCSeconds', 'getUTCMilliseconds', 'getTimezoneOffset'];
var texts = ['toString', 'toDateString', 'toTimeString', 'toUTCString'];
values.forEach(function (v) {
  var d = new Date(v);
  console.log(String(v), getters.map(function (g) { return d[g](); }).join(' '));
  texts.forEach(function (t) { console.log('  ' + t, d[t]()); });
  var iso;
  try { iso = d.toISOString(); } catch (e) { iso = e.name + ': ' + e.message; }
  console.log('  toISOString', iso, JSON.stringify(d));
});
// Component builders: overflow, underflow, two-digit years and the clip.
var parts = [[2020], [2020, 1, 29], [99, 0], [99.9, 0], [100, 0], [-1, 0], [0, 0], [2020, -1], [2020, 12],
  [2020, 0, 0], [2020, 0, 1, 24], [2000, 7e25], [275760, 8, 13], [275760, 8, 13, 0, 0, 0, 1],
  [-271821, 3, 20], [-271821, 3, 19, 23, 59, 59, 999], [1970, 0, 1, -1], [1970, 0, 1, 0, 0, 0, -0.5],
  [2020, 5, 15, 10, 20, 30, 400.7], [1e10, 0], [NaN, 0], [2020, Infinity], [1900, 1, 29], [2000, 1, 29]];
parts.forEach(function (p) {
  var u = Date.UTC.apply(null, p);
  var d = new (Function.prototype.bind.apply(Date, [null].concat(p.length > 1 ? p : p.concat([0]))))();
  console.log(JSON.stringify(p), u, d.getTime(), isNaN(u) ? 'invalid' : new Date(u).toISOString());
});
console.log(Date.UTC(), Date.UTC(2020), new Date(2020, 0).getTime());
