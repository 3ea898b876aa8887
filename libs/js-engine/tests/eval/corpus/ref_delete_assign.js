console.log(delete "abc".length, delete "abc"[0], delete "abc"[5]);
var a; a ||= function(){}; var b = 0; b ??= () => 1; var c = 1; c &&= class {};
console.log(a.name, b === 0 ? "zero" : b.name, c.name);
var log = [];
try { null[(log.push("key"), "x")] = (log.push("value"), 1); } catch (e) { log.push(e.constructor.name); }
console.log(log.join(","));
(function(){ "use strict"; try { delete "abc".length; console.log("no"); } catch (e) { console.log(e.constructor.name); } })();
var log = [];
try { null.x = (log.push("v1"), 1); } catch (e) { log.push(e.message); }
try { undefined[Symbol.iterator] = (log.push("v2"), 1); } catch (e) { log.push(e.constructor.name); }
try { null[{ toString() { log.push("tostring"); return "k"; } }] = (log.push("v3"), 1); } catch (e) { log.push(e.constructor.name); }
try { null["k"] += (log.push("v4"), 1); } catch (e) { log.push(e.message); }
try { var n = null; n[0]++; } catch (e) { log.push(e.message); }
try { null["q"]; } catch (e) { log.push(e.message); }
console.log(log.join(" | "));
