// The inner link of a member chain off `this` or a near name (`this.a.b`,
// `o.a.b`, `this.a.m()`) while the link's object changes between reads:
// an own entry, then a getter, a deleted key, an inherited one, a shadowing
// own key, a swapped prototype, a proxy, a primitive and undefined. Each
// loop reads the same sites, so a read taken from a site's memory must give
// what the full read gives.
var log = [];
function show(label, f) {
  try {
    console.log(label, JSON.stringify(f()));
  } catch (e) {
    console.log(label, 'threw', e.constructor.name, e.message);
  }
}

function Holder() { this.inner = { x: 1, m: function () { return 'own m ' + this.x; } }; }
Holder.prototype.readX = function () { return this.inner.x; };
Holder.prototype.callM = function () { return this.inner.m(); };
function readLocal(o) { return o.inner.x; }
function callLocal(o) { return o.inner.m(); }
function all(h) { return [h.readX(), readLocal(h), callLocal(h), h.callM()]; }

show('changes', function () {
  var h = new Holder();
  var out = [];
  for (var i = 0; i < 12; i++) {
    if (i === 2) Object.defineProperty(h, 'inner', { get: function () { log.push('get inner'); return { x: 2, m: function () { return 'getter m'; } }; }, configurable: true });
    if (i === 4) delete h.inner;
    if (i === 4) Holder.prototype.inner = { x: 5, m: function () { return 'proto m ' + this.x; } };
    if (i === 7) h.inner = { x: 7, m: function () { return 'shadow m ' + this.x; } };
    if (i === 8) { delete h.inner; Object.setPrototypeOf(h, { readX: Holder.prototype.readX, callM: Holder.prototype.callM, inner: { x: 8, m: function () { return 'swapped m'; } } }); }
    if (i === 9) h = new Proxy(new Holder(), { get: function (t, k, r) { log.push('trap ' + String(k)); return Reflect.get(t, k, r); } });
    if (i === 10) h = Object.create(new Holder());
    if (i === 11) { h = new Holder(); h.inner.x = 11; }
    out.push(all(h));
  }
  out.push(log.splice(0));
  return out;
});

// A link whose value is a primitive reads through its wrapper's prototype;
// undefined or null throws with the link's name.
show('primitive link', function () {
  var h = { inner: 'str' };
  var r = [readLocal(h)];
  h.inner = { x: 'obj' };
  r.push(readLocal(h));
  h.inner = 3;
  r.push(readLocal(h));
  return r;
});
show('undefined link', function () { var h = new Holder(); h.inner = undefined; return h.readX(); });
show('null link call', function () { var h = new Holder(); for (var i = 0; i < 3; i++) callLocal(h); h.inner = null; return callLocal(h); });
show('missing method', function () {
  var h = new Holder();
  h.inner = { x: 1 };
  try { return h.callM(); } catch (e) { return e.constructor.name; }
});

// Reads inside `with` find the object's names first.
show('with', function () {
  var o = { inner: { x: 'outer' } };
  var r = [];
  with ({ o: { inner: { x: 'with' } } }) {
    for (var i = 0; i < 3; i++) r.push(o.inner.x);
  }
  r.push(o.inner.x);
  return r;
});

// An own entry of the link's object that shadows one added later to its
// prototype, then is deleted.
show('prototype after', function () {
  var inner = Object.create({ x: 'proto' });
  var h = { inner: inner };
  var r = [];
  for (var i = 0; i < 4; i++) {
    if (i === 1) inner.x = 'own';
    if (i === 2) Object.getPrototypeOf(inner).x = 'proto again';
    if (i === 3) delete inner.x;
    r.push(readLocal(h));
  }
  return r;
});

// A method called off a link that is a call, a computed read or an
// optional one: the callee's `this` is the link's value, and a short
// circuit anywhere in the chain gives undefined.
show('callee links', function () {
  var box = { inner: { tag: 'box', who: function () { return this.tag; } } };
  function get() { log.push('get'); return box; }
  var k = 'inner';
  var none = null;
  var r = [get().inner.who(), box[k].who(), box.inner?.who(), none?.inner.who(), box.missing?.who(), box.inner.absent?.()];
  r.push(log.splice(0));
  return r;
});
show('callee link throws', function () { var box = { inner: null }; return box.inner.who(); });
