// The error constructors, Error.isError, Error.prototype.toString, `stack`,
// and how uncaught errors are shown to the host.
#include "../script_table.hpp"

namespace js::test {
namespace {

TEST(StdErrors, ConstructorsCallsAndSubclasses) {
  check_scripts({
      {"var e = Error('x'); [e.message, Object.keys(e).length, e instanceof Error].join()", "x,0,true"},
      {"var e = new TypeError(); [e.hasOwnProperty('message'), e.message === ''].join()", "false,true"},
      {"new RangeError({toString() { return 'm' }}).message", "m"},
      {"try { new Error(Symbol()) } catch (e) { e.message }", "Cannot convert a Symbol value to a string"},
      {"class M extends TypeError {}; var m = new M('y'); [m instanceof M, m instanceof TypeError, String(m)].join()",
       "true,true,TypeError: y"},
      {"class A extends AggregateError {}; var a = new A([1, 2], 'm'); [a instanceof A, a.errors.join(), a.message].join()",
       "true,1,2,m"},
      {"var a = [1]; new AggregateError(a).errors !== a", "true"},
      {"Object.getOwnPropertyNames(new AggregateError([], 'm', {cause: 1})).join()", "message,cause,errors"},
      {"var log = []; new AggregateError({[Symbol.iterator]() { log.push('errors'); return [][Symbol.iterator](); }},"
       " {toString() { log.push('message'); return 'm'; }}, {get cause() { log.push('cause'); }}); log.join()",
       "message,cause,errors"},
      {"try { AggregateError() } catch (e) { e instanceof TypeError }", "true"},
      {"var s = new SuppressedError(1, 2, 'm', {cause: 3}); Object.getOwnPropertyNames(s).join() + ' ' + s.error + s.suppressed",
       "message,error,suppressed 12"},
      {"Object.getPrototypeOf(TypeError) === Error", "true"},
  });
}

TEST(StdErrors, Cause) {
  check_scripts({
      {"Error('a', {cause: 0}).cause", "0"},
      {"Error('a', {}).hasOwnProperty('cause')", "false"},
      {"Error('a', Object.create({cause: 'inherited'})).cause", "inherited"},
      {"Error('a', new Proxy({cause: 1}, {})).cause", "1"},
      {"Error('a', Object.assign(function () {}, {cause: 2})).cause", "2"},
      {"Error('a', 5).hasOwnProperty('cause')", "false"},
  });
}

TEST(StdErrors, IsErrorToStringAndStack) {
  check_scripts({
      {"[Error.isError(new TypeError()), Error.isError(Object.create(Error.prototype)),"
       " Error.isError(new Proxy(new Error(), {}))].join()",
       "true,false,false"},
      {"var t = Error.prototype.toString; [t.call({name: '', message: 'm'}), t.call({name: 'N', message: ''}), t.call({})].join()",
       "m,N,Error"},
      {"try { Error.prototype.toString.call(1) } catch (e) { e.message }", "Error.prototype.toString called on a non-object"},
      {"var e = new Error('x'); [e.stack === '', Error.prototype.stack === undefined].join()", "true,true"},
      {"var e = new Error('x'); e.stack = 's'; [e.stack, Object.getOwnPropertyDescriptor(e, 'stack').value].join()", "s,s"},
      {"try { new Error().stack = 5 } catch (e) { e.message }", "Error.prototype 'stack' setter requires a String value"},
  });
}

TEST(StdErrors, UncaughtErrorObjectsShowNameAndMessage) {
  check_scripts({
      {"throw new TypeError('x')", "Uncaught TypeError: x"},
      {"try { null.x } catch (e) { throw e }", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
      {"throw new Error()", "Uncaught Error"},
      {"class E extends Error {}; E.prototype.name = 'E'; throw new E('m')", "Uncaught E: m"},
      {"var e = new Error('m'); Object.defineProperty(e, 'name', {get() { throw 1 }}); throw e", "Uncaught Error: m"},
      {"throw {name: 'N', message: 'm'}", "Uncaught [object Object]"},
  });
}

TEST(StdErrors, ConstructionReadsTheNewTargetsPrototypeAsGetDoes) {
  // A built-in constructor as its own new target reads its `prototype`
  // straight from its table; a fresh script function's table waits to be
  // made, so its read takes the general steps. Same steps either way, and
  // the prototype is the new target's. (The function's table, made by the
  // read, is storage its run holds and pays for besides.)
  const char* ctors[] = {"Error", "TypeError", "RangeError", "AggregateError", "Map", "Set", "Array",
                         "Date", "RegExp", "Uint8Array", "ArrayBuffer", "Boolean"};
  for (const char* c : ctors) {
    auto steps_with = [&](const char* target) {
      // (A Map or Set given no entries reads no adder from the prototype.)
      std::string args = std::string(c) == "Map" || std::string(c) == "Set" ? "[]" : "[[]]";
      std::string src = std::string("function F() {} var o = Reflect.construct(") + c + ", " + args + ", " + target +
                        "); Object.getPrototypeOf(o) === " + target + ".prototype";
      ScriptResult r = run_script(src);
      EXPECT_EQ(r.outcome, "true") << c << " " << target;
      return r.work_steps();
    };
    EXPECT_EQ(steps_with(c), steps_with("F")) << c;
  }
}

}  // namespace
}  // namespace js::test
