// JSON.parse with its reviver and source texts, JSON.stringify, raw JSON,
// and hostile input against the nesting, string and step ceilings.
#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

// The script's text for "try { EXPR } catch (e) { name: message }".
std::string caught(const std::string& expr) {
  return "try { " + expr + " } catch (e) { e.name + ': ' + e.message }";
}

TEST(JsonParse, AcceptsTheGrammarAndNamesEachFault) {
  struct Case {
    const char* text;  // a JSON.parse argument, as script source
    const char* outcome;
  } cases[] = {
      {"'[1, 2.5e3, -0, 1E+2, 0.5, true, false, null]'", "[1,2500,0,100,0.5,true,false,null]"},
      {"' \\t\\r\\n{\"a\" : [ ] , \"b\":{}} '", "{\"a\":[],\"b\":{}}"},
      {"'\"\\\\\" \\\\\\\\ \\\\/ \\\\b\\\\f\\\\n\\\\r\\\\t \\\\u0041\\\\u00e9\"'", "\"\\\" \\\\ / \\b\\f\\n\\r\\t Aé\""},
      // An escaped pair is one code point; a lone escaped half is U+FFFD.
      {"'\"\\\\ud83d\\\\ude00\"'", "\"😀\""},
      {"'\"\\\\ud83d|\\\\ude00\"'", "\"\uFFFD|\uFFFD\""},
      {"'{\"\\\\ud800\":\"x\\\\udc00\", \"\\\\u0061\":1, \"a\":2}'", "{\"\uFFFD\":\"x\uFFFD\",\"a\":2}"},
      // Short numbers are made from their digits, long ones and exponents
      // the general way; all are the nearest double.
      {"'[-0, -0.0, 0.1, 1.25, 999999999999999, 0.333333333333333, 1234567890123456, 9007199254740993, 1.5e1]'",
       "[0,0,0.1,1.25,999999999999999,0.333333333333333,1234567890123456,9007199254740992,15]"},
      {"'\"\\u2028\\u007f\"'", "\"\u2028\u007f\""},
      {"'1e400'", "null"},
      {"'-1e-400'", "0"},
      {"''", "SyntaxError: Unexpected token in JSON"},
      {"' '", "SyntaxError: Unexpected token in JSON"},
      {"undefined", "SyntaxError: Unexpected token in JSON"},
      {"'[1,]'", "SyntaxError: Unexpected token in JSON"},
      {"'+1'", "SyntaxError: Unexpected token in JSON"},
      {"'\\u00a01'", "SyntaxError: Unexpected token in JSON"},
      {"'1\\f'", "SyntaxError: Unexpected non-whitespace character after JSON in JSON"},
      {"'truex'", "SyntaxError: Unexpected non-whitespace character after JSON in JSON"},
      {"'[truex]'", "SyntaxError: Expected ',' or ']' after array element in JSON"},
      {"'[1 2]'", "SyntaxError: Expected ',' or ']' after array element in JSON"},
      {"'tru'", "SyntaxError: Invalid literal in JSON"},
      {"'nul'", "SyntaxError: Invalid literal in JSON"},
      {"'007'", "SyntaxError: Invalid number in JSON"},
      {"'1.'", "SyntaxError: Invalid number in JSON"},
      {"'-.5'", "SyntaxError: Invalid number in JSON"},
      {"'1.e3'", "SyntaxError: Invalid number in JSON"},
      {"'-'", "SyntaxError: Invalid number in JSON"},
      {"'1e+'", "SyntaxError: Invalid number in JSON"},
      {"'{\"a\":1,}'", "SyntaxError: Expected string in JSON"},
      {"'{a:1}'", "SyntaxError: Expected string in JSON"},
      {"'\"abc'", "SyntaxError: Unterminated string in JSON"},
      {"'\"\\\\x\"'", "SyntaxError: Bad escape in JSON"},
      {"'\"\\\\'", "SyntaxError: Bad escape in JSON"},
      {"'\"\\\\u12g4\"'", "SyntaxError: Bad unicode escape in JSON"},
      {"'\"\\\\u12'", "SyntaxError: Bad unicode escape in JSON"},
      {"'\"a\\nb\"'", "SyntaxError: Bad control character in string literal in JSON"},
      {"'{\"a\" 1}'", "SyntaxError: Expected ':' after object key in JSON"},
      {"'{\"a\":1 \"b\":2}'", "SyntaxError: Expected ',' or '}' after object member in JSON"},
      // ToString of the argument.
      {"{toString() { return '[7]' }}", "[7]"},
      {"{}", "SyntaxError: Unexpected token in JSON"},
  };
  for (const Case& c : cases) {
    ScriptResult r = run_script(caught("JSON.stringify(JSON.parse(" + std::string(c.text) + "))"));
    EXPECT_EQ(r.outcome, c.outcome) << c.text;
  }
}

TEST(JsonParse, ObjectsArraysAndKeys) {
  check_scripts({
      {"var o = JSON.parse('{\"a\":1,\"b\":2,\"a\":3}'); Object.keys(o).join() + o.a", "a,b3"},
      {"var o = JSON.parse('{\"__proto__\":1}'); [Object.getPrototypeOf(o) === Object.prototype,"
       " Object.keys(o).join()].join()",
       "true,__proto__"},
      {"Array.isArray(JSON.parse('[[]]')[0]) && Object.getPrototypeOf(JSON.parse('[]')) === Array.prototype", "true"},
      {"Object.keys(JSON.parse('{\"2\":0,\"b\":0,\"1\":0}')).join()", "1,2,b"},
      {"JSON.parse('\"x\"', 1) + JSON.parse('2', {})", "x2"},
  });
}

TEST(JsonParse, ReviverWalksBottomUpWithSources) {
  check_scripts({
      {"var log = []; JSON.parse('{\"a\":[1,{\"b\":\"q\"}],\"c\":2.50}', function (k, v, c) {"
       " log.push(k + '=' + c.source); return v; }); log.join(' ')",
       "0=1 b=\"q\" 1=undefined a=undefined c=2.50 =undefined"},
      {"JSON.stringify(JSON.parse('{\"a\":1,\"b\":[1,2]}', (k, v) => typeof v === 'number' ? v * 10 : v))",
       "{\"a\":10,\"b\":[10,20]}"},
      {"JSON.stringify(JSON.parse('[1,2,3]', (k, v) => k === '1' ? undefined : v))", "[1,null,3]"},
      {"JSON.parse('1', () => undefined)", "undefined"},
      // The last of equal keys holds the value, so its source is reported.
      {"var s; JSON.parse('{\"a\":1,\"a\":2}', function (k, v, c) { if (k) s = c.source; return v; }); s", "2"},
      // A value replaced before it is visited has no source.
      {"var log = []; JSON.parse('[1,2]', function (k, v, c) { if (k === '0') this[1] = 42;"
       " log.push(k + ':' + v + ':' + c.source); return v; }); log.join()",
       "0:1:1,1:42:undefined,:1,42:undefined"},
      {"var log = []; JSON.parse('{\"p\":1,\"q\":{}}', function (k, v, c) { if (v === 1) this.q.x = 'y';"
       " log.push(k + ':' + c.source); return this[k]; }); log.join()",
       "p:1,x:undefined,q:undefined,:undefined"},
      {"var c; JSON.parse('[0]', function (k, v, ctx) { if (k) c = ctx; return v; });"
       " [Object.getPrototypeOf(c) === Object.prototype, Object.keys(c).join()].join()",
       "true,source"},
      // A refused store is ignored; the reviver's own errors pass through.
      {"JSON.parse('{\"a\":1,\"b\":2}', function (k, v) { if (k === 'a') Object.defineProperty(this, 'b',"
       " {configurable: false}); return k === 'b' ? 22 : v; }).b",
       "2"},
      {caught("JSON.parse('[1]', () => { throw new RangeError('r') })").c_str(), "RangeError: r"},
      // Proxies are walked through their traps.
      {"var log = []; var p = new Proxy({a: 1}, {ownKeys(t) { log.push('keys'); return Reflect.ownKeys(t) },"
       " deleteProperty(t, k) { log.push('del ' + k); return delete t[k] }});"
       " JSON.parse('{\"x\":0,\"y\":0}', function (k, v) { if (k === 'x') this.y = p; if (k === 'a') return undefined;"
       " return v; }); log.join()",
       "keys,del a"},
  });
}

TEST(JsonStringify, ValuesIndentReplacersAndHooks) {
  check_scripts({
      {"[JSON.stringify(), JSON.stringify(undefined), JSON.stringify(() => 1), JSON.stringify(Symbol())].join('|')",
       "|||"},
      {"JSON.stringify([NaN, Infinity, -Infinity, -0, 1e21, 0.1, 'a', true, null])",
       "[null,null,null,0,1e+21,0.1,\"a\",true,null]"},
      {"JSON.stringify([undefined, function () {}, Symbol()]) + JSON.stringify({a: undefined, b: () => 1, c: 1})",
       "[null,null,null]{\"c\":1}"},
      {"JSON.stringify({a: 1, b: [1, 2], c: {}, d: []}, null, 2)",
       "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": []\n}"},
      {"[JSON.stringify([1], null, 20), JSON.stringify([1], null, -1), JSON.stringify([1], null, NaN),"
       " JSON.stringify([1], null, 'abcdefghijkl'), JSON.stringify([1], null, new Number(1))].join('|')",
       "[\n          1\n]|[1]|[1]|[\nabcdefghij1\n]|[\n 1\n]"},
      {"JSON.stringify({a: 1, b: 2, c: {a: 5, d: 6}, 1: 0}, ['a', 'c', 'a', 1, {}, true, new Number(1)])",
       "{\"a\":1,\"c\":{\"a\":5},\"1\":0}"},
      {"JSON.stringify({a: 1, b: [1, {c: 2}]}, [])", "{}"},
      {"JSON.stringify([{a: 1, b: 2}], new Proxy(['b'], {}))", "[{\"b\":2}]"},
      {"var log = []; JSON.stringify({a: [1]}, function (k, v) { log.push(JSON.stringify(k) + (this === h ? 'h' : ''));"
       " if (k === '') h = v; return v; }); var h; log.join()",
       "\"\",\"a\"h,\"0\""},
      {"JSON.stringify({a: 1, b: 'x'}, (k, v) => typeof v === 'number' ? v + 1 : v)", "{\"a\":2,\"b\":\"x\"}"},
      {"JSON.stringify({d: {toJSON(k) { return 'at ' + k }}, f: Object.assign(function () {}, {toJSON() { return 1 }})})",
       "{\"d\":\"at d\",\"f\":1}"},
      {"BigInt.prototype.toJSON = function () { return this.toString() + 'n' }; JSON.stringify([1n])", "[\"1n\"]"},
      {caught("JSON.stringify({a: 1n})").c_str(), "TypeError: Do not know how to serialize a BigInt"},
      {caught("JSON.stringify(Object(1n))").c_str(), "TypeError: Do not know how to serialize a BigInt"},
      {"JSON.stringify([new Number(3), new Boolean(false), Object(Symbol())])", "[3,false,{}]"},
      {"var n = new Number(3); n.valueOf = () => 4; JSON.stringify(n)", "4"},
      // A lone surrogate in a key or a value is U+FFFD in this engine's text.
      {"JSON.stringify(['\\ud800', {'\\udc00': 'x\\ud800y'}])", "[\"\uFFFD\",{\"\uFFFD\":\"x\uFFFDy\"}]"},
      {"JSON.stringify('\\u001b\\u001f\\u2028\\u007f\"\\\\/\\b\\f\\n\\r\\t\u00e9\U0001F600')",
       "\"\\u001b\\u001f\u2028\u007f\\\"\\\\/\\b\\f\\n\\r\\t\u00e9\U0001F600\""},
      // Proxies are read through their traps; arrays through proxies too.
      {"JSON.stringify([new Proxy({a: 1}, {}), new Proxy([1, 2], {})])", "[{\"a\":1},[1,2]]"},
      {"var log = []; JSON.stringify(new Proxy({a: 1}, {get(t, k) { log.push(String(k)); return t[k] }})); log.join()",
       "toJSON,a"},
      {caught("var r = Proxy.revocable([], {}); r.revoke(); JSON.stringify({}, r.proxy)").c_str(),
       "TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
      {"var x = {}; JSON.stringify([x, x, {y: x}])", "[{},{},{\"y\":{}}]"},
      {caught("var a = []; a[0] = a; JSON.stringify(a)").c_str(), "TypeError: Converting circular structure to JSON"},
      {caught("var o = {}; o.x = {y: [o]}; JSON.stringify(o)").c_str(),
       "TypeError: Converting circular structure to JSON"},
      {caught("var o = {toJSON() { return [o] }}; JSON.stringify(o)").c_str(),
       "RangeError: JSON.stringify exceeded maximum nesting depth"},
      {caught("JSON.stringify({get a() { throw new EvalError('g') }})").c_str(), "EvalError: g"},
  });
}

// An object whose keys all sit in its own table is listed and read from
// the table, a present element of an array with plain elements read from
// its slot, and a chain of plain objects searched for toJSON in place; the
// same values held so that the general internal methods answer (a table
// that once had an index key, an array with an index descriptor, a chain
// through a Map object) cost what they cost, step for step.
TEST(JsonStringify, TableAndGeneralReadsChargeAlike) {
  struct Case {
    const char* setup_table;    // a script leaving `v` for the table reads
    const char* setup_general;  // the same value read the general way
    const char* text;           // what JSON.stringify(v, ...args) gives for both
    const char* args = "";      // the replacer and the gap, after a comma
  } cases[] = {
      {"var v = {a: 1, b: 'x', c: {d: [1, 2], e: null}, f: true}",
       "var v = {a: 1, b: 'x', c: {d: [1, 2], e: null}, f: true}; v[0] = 0; delete v[0]",
       R"({"a":1,"b":"x","c":{"d":[1,2],"e":null},"f":true})"},
      {"var v = {a: 1}; Object.defineProperty(v, 'g', {get() { return 'got' }, enumerable: true});"
       " Object.defineProperty(v, 'h', {value: 2}); v[Symbol()] = 3",
       "var v = {a: 1}; Object.defineProperty(v, 'g', {get() { return 'got' }, enumerable: true});"
       " Object.defineProperty(v, 'h', {value: 2}); v[Symbol()] = 3; v[5] = 0; delete v[5]",
       R"({"a":1,"g":"got"})"},
      {"var v = [1, 'x', , {b: 2}, [3]]",
       "var v = [1, 'x', , {b: 2}, [3]]; Object.defineProperty(v, 0, {value: 1, writable: false, enumerable: true,"
       " configurable: true})",
       R"([1,"x",null,{"b":2},[3]])"},
      {"var v = [Object.create({x: 1}), {y: 2}]", "var v = [Object.create(new Map()), {y: 2}]", R"([{},{"y":2}])"},
      // Seven links are searched in place, the eighth takes the walk.
      {"var p = {}; for (var i = 0; i < 5; i++) p = Object.create(p); var v = [p]",
       "var p = {}; for (var i = 0; i < 6; i++) p = Object.create(p); var v = [p]", "[{}]"},
      // A getter that deletes a later key sends that key's read on the walk,
      // which is handed the key's string.
      {"var v = {a: 1, get b() { delete this.c; return 2 }, c: 3, d: 'é'}",
       "var v = {a: 1, get b() { delete this.c; return 2 }, c: 3, d: 'é'}; v[0] = 0; delete v[0]",
       R"({"a":1,"b":2,"d":"é"})"},
      // toJSON on a prototype, handed each member's key.
      {"var P = {toJSON(k) { return k + k.length }}; var v = {ab: Object.create(P), 'é': [Object.create(P)]}",
       "var P = {toJSON(k) { return k + k.length }}; var v = {ab: Object.create(P), 'é': [Object.create(P)]};"
       " v[0] = 0; delete v[0]",
       R"({"ab":"ab2","é":["01"]})"},
      // A replacer function and a replacer array, with indentation.
      {"var v = {a: 1, b: {c: 'x', d: [2]}}; var r = (k, v) => typeof v === 'number' ? k + v : v",
       "var v = {a: 1, b: {c: 'x', d: [2]}}; var r = (k, v) => typeof v === 'number' ? k + v : v; v[0] = 0; delete v[0]",
       R"({"a":"a1","b":{"c":"x","d":["02"]}})", ", r"},
      {"var v = {a: 1, b: {a: 'x', c: 2}}", "var v = {a: 1, b: {a: 'x', c: 2}}; v[0] = 0; delete v[0]",
       "{\n \"b\": {\n  \"a\": \"x\"\n },\n \"a\": 1\n}", ", ['b', 'a'], 1"},
      {"var v = {'q\"': [1, {}], z: {y: -0}}", "var v = {'q\"': [1, {}], z: {y: -0}}; v[0] = 0; delete v[0]",
       "{\n\t\"q\\\"\": [\n\t\t1,\n\t\t{}\n\t],\n\t\"z\": {\n\t\t\"y\": 0\n\t}\n}", ", null, '\\t'"},
  };
  for (const Case& c : cases) {
    auto cost = [&](const char* setup) {
      ScriptResult before = run_script(setup);
      ScriptResult after = run_script(std::string(setup) + "; JSON.stringify(v" + c.args + ")");
      EXPECT_EQ(after.outcome, c.text) << setup;
      return after.work_steps() - before.work_steps();
    };
    EXPECT_EQ(cost(c.setup_table), cost(c.setup_general)) << c.setup_table;
  }
}

TEST(JsonRaw, RawTextIsWrittenAsItIs) {
  check_scripts({
      {"JSON.stringify({a: JSON.rawJSON('1e1000'), b: [JSON.rawJSON('\"\\\\u0041\"'), JSON.rawJSON('null')]})",
       "{\"a\":1e1000,\"b\":[\"\\u0041\",null]}"},
      {"var r = JSON.rawJSON(12); [Object.getPrototypeOf(r) === null, Object.isFrozen(r), r.rawJSON, Object.keys(r).join(),"
       " JSON.isRawJSON(r), JSON.isRawJSON({rawJSON: '1'}), JSON.isRawJSON(), JSON.isRawJSON(1)].join()",
       "true,true,12,rawJSON,true,false,false,false"},
      {"'use strict'; var r = JSON.rawJSON('1'); try { r.rawJSON = 2 } catch (e) { e.name + r.rawJSON }", "TypeError1"},
      {caught("JSON.rawJSON('[]')").c_str(),
       "SyntaxError: JSON.rawJSON: the outermost value must not be an object or array"},
      {caught("JSON.rawJSON('{}')").c_str(),
       "SyntaxError: JSON.rawJSON: the outermost value must not be an object or array"},
      {caught("JSON.rawJSON('')").c_str(), "SyntaxError: JSON.rawJSON: empty or whitespace-padded raw JSON text"},
      {caught("JSON.rawJSON('1\\n')").c_str(), "SyntaxError: JSON.rawJSON: empty or whitespace-padded raw JSON text"},
      {caught("JSON.rawJSON('007')").c_str(), "SyntaxError: Invalid number in JSON"},
      {caught("JSON.rawJSON(Symbol())").c_str(), "TypeError: Cannot convert a Symbol value to a string"},
      {"[JSON.stringify.length, JSON.parse.length, JSON.rawJSON.length, JSON.isRawJSON.length,"
       " Object.getOwnPropertyNames(JSON).join()].join()",
       "3,2,1,1,stringify,parse,rawJSON,isRawJSON"},
  });
}

// Text of `n` copies of `unit`, by doubling.
std::string times(const std::string& unit, const std::string& n) {
  return "(function () { var s = " + unit + ", r = ''; for (var n = " + n +
         "; n > 0; n >>= 1) { if (n & 1) r += s; s += s; } return r; })()";
}

TEST(JsonHostile, NestingNumbersAndLongTextsEndCleanly) {
  const std::string deep = "SyntaxError: maximum nesting depth exceeded in JSON";
  struct Case {
    std::string source;
    std::string outcome;
  } cases[] = {
      {"JSON.parse(" + times("'['", "512") + " + " + times("']'", "512") + ").length", "1"},
      {caught("JSON.parse(" + times("'['", "513") + " + " + times("']'", "513") + ")"), deep},
      {"JSON.parse(" + times("'['", "511") + " + 1 + " + times("']'", "511") + ").length", "1"},
      {caught("JSON.parse(" + times("'['", "512") + " + 1 + " + times("']'", "512") + ")"), deep},
      {caught("JSON.parse(" + times("'['", "1000000") + ")"), deep},
      {caught("JSON.parse(" + times("'{\"a\":'", "1000000") + ")"), deep},
      {caught("JSON.parse(" + times("'[{\"a\":'", "1000000") + ", () => 1)"), deep},
      {"JSON.parse(" + times("'['", "512") + " + " + times("']'", "512") + ", (k, v) => v).length", "1"},
      // Huge and tiny numbers, long digit runs.
      {"JSON.parse(" + times("'9'", "100000") + ")", "Infinity"},
      {"JSON.parse('0.' + " + times("'0'", "400") + " + '1')", "0"},
      {"JSON.parse('-' + " + times("'0'", "1") + " + '.' + " + times("'0'", "100000") + " + '1e100000')", "-0.1"},
      // Long strings and the array ceiling.
      {"JSON.parse('\"' + " + times("'ab'", "4000000") + " + '\"').length", "8000000"},
      {caught("JSON.parse('[' + " + times("'1,'", "1048576") + " + '1]')"), "RangeError: Invalid array length"},
      // The output stops at the string length limit.
      {"JSON.stringify(" + times("'x'", "16777214") + ").length", "16777216"},
      {caught("JSON.stringify(" + times("'x'", "16777215") + ")"), "RangeError: Invalid string length"},
      {caught("JSON.stringify(" + times("'\\u0001'", "3000000") + ")"), "RangeError: Invalid string length"},
      {caught("var s = " + times("'x'", "1048576") + "; var a = []; for (var i = 0; i < 17; i++) a.push(s);"
              " JSON.stringify(a)"),
       "RangeError: Invalid string length"},
      // 512 nested containers serialize, 513 do not.
      {"var o = []; for (var i = 1; i < 512; i++) o = [o]; JSON.stringify(o).length", "1024"},
      {caught("var o = []; for (var i = 0; i < 512; i++) o = [o]; JSON.stringify(o)"),
       "RangeError: JSON.stringify exceeded maximum nesting depth"},
      {caught("var o = {}; for (var i = 0; i < 100000; i++) o = {a: o}; JSON.stringify(o)"),
       "RangeError: JSON.stringify exceeded maximum nesting depth"},
      // Re-entry through toJSON or the reviver counts toward the call depth.
      {caught("function f(n) { return {toJSON() { return JSON.parse(JSON.stringify(f(n + 1))) }} } JSON.stringify(f(0))"),
       "RangeError: Maximum call stack size exceeded"},
      {caught("JSON.parse('[[1]]', function r(k, v) { return k === '0' ? JSON.parse('[[1]]', r) : v })"),
       "RangeError: Maximum call stack size exceeded"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_script(c.source).outcome, c.outcome) << c.source.substr(0, 200);
}

TEST(JsonHostile, WorkIsChargedAgainstTheCeilings) {
  const std::string step_abort =
      "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
  // Many keys visited many times produce little text: every visit costs a step.
  std::string many_visits =
      "var o = {}; for (var i = 0; i < 200; i++) o['k' + i] = undefined; var a = []; for (var i = 0; i < 1000; i++)"
      " a.push(o); JSON.stringify(a).length";
  EXPECT_EQ(run_script(many_visits, 150'000).outcome, step_abort);
  EXPECT_EQ(run_script(many_visits).outcome, "3001");
  // A replacer list read from an array-like proxy of a huge length.
  EXPECT_EQ(run_script("JSON.stringify({}, new Proxy([], {get(t, k) { return k === 'length' ? 2 ** 53 : 'a' }}))",
                       1'000'000)
                .outcome,
            step_abort);
  // Parsing a long text costs steps in proportion to it.
  EXPECT_EQ(run_script("JSON.parse('[' + " + times("'1,'", "400000") + " + '1]').length", 300'000).outcome,
            step_abort);
  // Each level of a nested toJSON chain holds its own output: the storage
  // ceiling sees them all.
  auto program = parse_program("var s = " + times("'x'", "1000000") +
                               "; function f(n) { return {s: s, t: {toJSON() { return n ? JSON.stringify(f(n - 1)) : 0 }}} }"
                               " JSON.stringify(f(100)).length");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  interp.max_storage_bytes = 64ull << 20;
  Completion done = run_program(interp, *program);
  ASSERT_FALSE(done);
  EXPECT_EQ(display_outcome(done.error()),
            "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)");
}

}  // namespace
}  // namespace js::test
