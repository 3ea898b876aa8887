// The fixed-seed generator the table writers draw their inputs from
// (xorshift32, values in [0, 1)), so that each table they write is stable.
'use strict';
module.exports = function seeded(start) {
  let seed = start;
  function rand() {
    seed ^= seed << 13; seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5; seed >>>= 0;
    return seed / 4294967296;
  }
  const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));
  const pick = (xs) => xs[int(0, xs.length - 1)];
  return { rand, int, pick };
};
