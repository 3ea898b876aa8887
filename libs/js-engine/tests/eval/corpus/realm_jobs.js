// Jobs run after the script, first in first out; jobs queued by jobs run
// after every job queued before them.
var order = [];
queueMicrotask(function () { order.push('a'); queueMicrotask(function () { order.push('d'); console.log(order.join('')); }); });
queueMicrotask(function () { order.push('b'); });
queueMicrotask(function () { order.push('c'); });
console.log('script ends', order.length);
try { queueMicrotask(5); } catch (e) { console.log(e.constructor === TypeError); }
