// Classes: constructors, accessors, statics, fields, private names, super.
class Point {
  #x; #y;
  static count = 0;
  static { Point.origin = 'made'; }
  constructor(x, y) { this.#x = x; this.#y = y; Point.count++; }
  get x() { return this.#x; }
  set x(v) { this.#x = v; }
  #norm() { return this.#x * this.#x + this.#y * this.#y; }
  norm() { return this.#norm(); }
  static isPoint(o) { return #x in o ? 'yes' : 'no'; }
  toString() { return '(' + this.#x + ', ' + this.#y + ')'; }
}
const p = new Point(3, 4);
console.log(p.norm(), p.x, Point.count, Point.origin);
p.x = 6;
console.log('' + p, Point.isPoint(p), Point.isPoint({}));

class Animal {
  constructor(name) { this.name = name; }
  speak() { return this.name + ' makes a sound'; }
  static kind() { return 'animal'; }
}
class Dog extends Animal {
  tricks = [];
  constructor(name) { super(name); this.tricks.push('sit'); }
  speak() { return super.speak() + ' (woof)'; }
  static kind() { return 'dog, an ' + super.kind(); }
}
class Puppy extends Dog {}
const d = new Puppy('Rex');
console.log(d.speak(), Puppy.kind(), d.tricks.length, d.name);
console.log(d instanceof Animal ? 'animal' : 'not', Puppy.name, Dog.length);

class Counter {
  static #instances = 0;
  value = 0;
  inc = () => ++this.value;
  constructor() { Counter.#instances++; }
  static instances() { return Counter.#instances; }
}
const c = new Counter();
const inc = c.inc;
inc(); inc();
new Counter();
console.log(c.value, Counter.instances());

const key = 'dyn';
class Keys {
  [key + 'amic']() { return 'computed'; }
  [Symbol.iterator]() { return 'iter'; }
  static ['s' + 1] = 'static computed';
}
console.log(new Keys().dynamic(), new Keys()[Symbol.iterator](), Keys.s1);

try { Point(1, 2); } catch (e) { console.log(e.constructor === TypeError ? 'TypeError' : 'other'); }
try { class B extends Animal { constructor() { this.x = 1; } } new B(); } catch (e) { console.log(e.constructor === ReferenceError ? 'ReferenceError' : 'other'); }
try { Point.isPoint(5); } catch (e) { console.log('private in on a primitive throws'); }

const Anon = class {};
const holder = { Named: class {} };
console.log(Anon.name, holder.Named.name);
class Base { constructor() { this.where = new.target.name; } }
class Derived extends Base {}
console.log(new Derived().where, new Base().where);
