// JSON.parse building objects of every size around the plain-list limit of
// their tables (duplicate keys, index-like keys, "__proto__"), arrays read
// and then grown, and JSON.stringify checking for toJSON while prototypes
// gain one, change or are proxies mid-run; numbers at their edges. (Lone
// surrogates are left out: this engine's strings hold code points.)
function show(label, f) {
  try {
    console.log(label, f());
  } catch (e) {
    console.log(label, e.name, e.message);
  }
}

function objectText(n, extra) {
  var parts = [];
  for (var i = 0; i < n; i++) parts.push('"k' + i + '":' + i);
  return '{' + parts.concat(extra || []).join(',') + '}';
}

// Each size from empty to past the list limit, alone and nested in a row.
for (var n = 0; n <= 11; n++) {
  show('size ' + n, function () {
    var o = JSON.parse(objectText(n));
    o.added = 'x';
    delete o.k0;
    return Object.keys(o).join() + ' ' + JSON.stringify(o);
  });
}
show('rows of mixed sizes', function () {
  var rows = [];
  for (var i = 0; i < 12; i++) rows.push(objectText(i % 11, ['"inner":' + objectText((i * 5) % 12)]));
  var back = JSON.parse('[' + rows.join(',') + ']');
  return back.map(function (r) { return Object.keys(r).length + '/' + Object.keys(r.inner).length; }).join();
});

// Rows whose keys change place, text or escaping from one row to the next.
show('keys changing place', function () {
  var text = '[{"a":1,"b":2},{"b":3,"a":4},{"a":5,"\\u0062":6},{"a":7,"c":8,"b":9},{"ab":1,"a":2},{"a":3},' +
    '{"a":{"a":1,"b":2},"b":{"b":3,"a":4}},{"x":1,"a":2,"a":3,"b":4}]';
  return JSON.parse(text).map(function (o) { return Object.keys(o).join('') + '=' + JSON.stringify(o); }).join(' ');
});

// Duplicate keys: the last value in the first key's place, below and past
// the limit, and a duplicate arriving just as the limit is passed.
[
  '{"a":1,"b":2,"a":3}',
  '{"a":1,"a":2,"a":3,"a":4,"a":5,"a":6,"a":7,"a":8,"a":9,"a":10}',
  objectText(8, ['"k3":"again"', '"k8":8', '"k0":"last"']),
  objectText(9, ['"k8":"dup"']),
  objectText(12, ['"k1":"one"', '"k11":"eleven"']),
].forEach(function (text, i) {
  show('duplicates ' + i, function () {
    var o = JSON.parse(text);
    return Object.keys(o).join() + ' ' + JSON.stringify(o);
  });
});

// Index-like keys list first, in numeric order, at every size.
[
  '{"b":1,"2":2,"a":3,"1":4}',
  '{"x":0,"10":1,"y":2,"9":3,"z":4,"0":5,"w":6,"4294967294":7,"4294967295":8,"v":9}',
  '{"1":"a","1":"b","01":"c","-1":"d"}',
].forEach(function (text, i) {
  show('index keys ' + i, function () {
    var o = JSON.parse(text);
    return Object.keys(o).join() + ' ' + JSON.stringify(o);
  });
});

show('__proto__ is an own key', function () {
  var o = JSON.parse('{"__proto__":{"p":1},"a":2,"__proto__":[3]}');
  return Object.getPrototypeOf(o) === Object.prototype && Object.keys(o).join() + ' ' + JSON.stringify(o);
});
show('escaped and non-ASCII keys', function () {
  var o = JSON.parse('{"\\u0061":1,"a":2,"\\ud83d\\ude00":3,"\u00e9":4,"\\"q\\"":6,"":7,"\\n":8,"k":9,"\\u00e9":10}');
  return Object.keys(o).length + ' ' + JSON.stringify(o);
});

// Arrays read at their count, then grown, cut and filled.
show('arrays grown after parse', function () {
  var out = [];
  for (var n = 0; n <= 9; n++) {
    var a = JSON.parse('[' + objectText(n).slice(1, -1).replace(/"k\d+":/g, '') + ']');
    a.push('p');
    a.unshift('u');
    a.length = a.length + 2;
    a[a.length + 1] = 'far';
    out.push(a.length + ':' + JSON.stringify(a));
  }
  return out.join(' ');
});

// A reviver deleting and adding keys in objects of many sizes.
show('reviver over tables', function () {
  var text = '[' + [1, 4, 8, 9, 12].map(function (n) { return objectText(n); }).join(',') + ']';
  var seen = [];
  var back = JSON.parse(text, function (k, v) {
    if (k === 'k2') return undefined;
    if (k === 'k3') this.late = 'new';
    if (typeof v === 'number') seen.push(k);
    return v;
  });
  return seen.length + ' ' + JSON.stringify(back);
});

// toJSON appearing on Object.prototype from a getter, a toJSON and a
// replacer part-way through a run of plain objects and arrays.
function rowsOf(n) {
  var rows = [];
  for (var i = 0; i < n; i++) rows.push({ id: i, tags: ['t' + i], nested: { a: i } });
  return rows;
}
show('toJSON added by a getter', function () {
  var rows = rowsOf(4);
  Object.defineProperty(rows[1], 'id', {
    get: function () { Object.prototype.toJSON = function (k) { return 'O' + k; }; return 1; },
    enumerable: true,
  });
  try { return JSON.stringify(rows); } finally { delete Object.prototype.toJSON; }
});
show('toJSON added to Array.prototype by a toJSON', function () {
  var rows = rowsOf(3);
  rows[0].nested = { toJSON: function () { Array.prototype.toJSON = function (k) { return 'A' + k; }; return 'n'; } };
  try { return JSON.stringify(rows); } finally { delete Array.prototype.toJSON; }
});
show('toJSON added and removed by a replacer', function () {
  var calls = 0;
  var s = JSON.stringify(rowsOf(3), function (k, v) {
    calls++;
    if (k === 'tags') Object.prototype.toJSON = function () { return 'T'; };
    if (k === 'nested') delete Object.prototype.toJSON;
    return v;
  });
  delete Object.prototype.toJSON;
  return calls + ' ' + s;
});
show('prototype swapped by a getter', function () {
  var proto = { toJSON: function (k) { return 'P' + k; } };
  var rows = rowsOf(3);
  Object.defineProperty(rows[0], 'id', {
    get: function () { Object.setPrototypeOf(rows[2].nested, proto); Object.setPrototypeOf(rows[1], proto); return 0; },
    enumerable: true,
  });
  return JSON.stringify(rows);
});
show('a proxy in the chain', function () {
  var log = [];
  var p = new Proxy({}, { get: function (t, k, r) { log.push(String(k)); return undefined; } });
  var rows = rowsOf(2);
  Object.setPrototypeOf(rows[1].nested, p);
  var s = JSON.stringify(rows);
  return s + ' ' + log.join();
});
show('a proxy as a value', function () {
  var log = [];
  var target = { a: 1, b: [2] };
  var p = new Proxy(target, {
    get: function (t, k, r) { log.push('get ' + String(k)); return Reflect.get(t, k, r); },
    ownKeys: function (t) { log.push('keys'); return Reflect.ownKeys(t); },
  });
  return JSON.stringify([{ x: 1 }, p, { y: 2 }]) + ' ' + log.join();
});
show('long and null-prototype chains', function () {
  var deep = {};
  for (var i = 0; i < 12; i++) deep = Object.create(deep);
  var bare = Object.create(null);
  bare.z = 1;
  Object.getPrototypeOf(Object.getPrototypeOf(deep)).toJSON = function () { return 'deep'; };
  return JSON.stringify([deep, { a: 1 }, bare, [deep], { b: bare }]);
});
show('toJSON on every link kind', function () {
  Number.prototype.toJSON = function (k) { return 'N' + k; };
  try {
    return JSON.stringify([1, new Number(2), { n: 3 }, [4]]);
  } finally { delete Number.prototype.toJSON; }
});

// Numbers: whole, fractional and at their edges.
show('numbers', function () {
  return JSON.stringify([0, -0, 1, -1, 42, -42, 1e21, 1e20, -1e21, 123456789012345680000, 5e-324, -5e-324,
    2 ** 53, 2 ** 53 - 1, -(2 ** 53) + 1, 2 ** 53 + 2, 1.25, -0.5, 0.1 + 0.2, 1 / 3, 1e-7, 1e-6, 123e-20,
    1.7976931348623157e308, NaN, Infinity, -Infinity, 4294967295, 4294967296, 0.000001, 100, 1e15, 1e16]);
});
show('numbers read back', function () {
  var text = '[0,-0,1E21,1e-7,5e-324,-5e-324,9007199254740993,1.5e300,123.456e2,-0.0,1e400,-1e400,0.1e1]';
  var back = JSON.parse(text);
  return back.map(function (x) { return Object.is(x, -0) ? '-0' : String(x); }).join() + ' ' + JSON.stringify(back);
});
show('strings and escapes', function () {
  var s = ['plain', 'tab\there', '"quoted"', '\\', '\u0001\u001f', '\ud83d\ude00', 'é', '\u2028'];
  var text = JSON.stringify(s);
  return text + ' ' + (JSON.stringify(JSON.parse(text)) === text);
});
show('deep nesting', function () {
  var text = '';
  for (var i = 0; i < 200; i++) text += i % 2 ? '{"k":' : '[';
  text += '1';
  for (var j = 199; j >= 0; j--) text += j % 2 ? '}' : ']';
  var back = JSON.parse(text);
  return JSON.stringify(back) === text;
});
