let top = 1;
function outer(a, b = a) {
  var c = a;
  {
    let d = c;
    const inner = () => a + d + arguments;
  }
  with (b) { c; }
  for (let i = 0; i < c; i++) top;
  try { c(); } catch (e) { e; }
  return function named() { return named; };
}
class K { m() { return K; } static s = K; }
