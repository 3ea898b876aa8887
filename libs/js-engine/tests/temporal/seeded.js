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
  // A duration bag as JSON: one to three of `names`, all of one sign
  // (negative with chance `negative`), up to `small` each (`large` when
  // `big`).
  function bag(names, big, { negative = 0.3, small = 60, large = 100000 } = {}) {
    const sign = rand() < negative ? -1 : 1;
    const o = {};
    const n = int(1, 3);
    for (let i = 0; i < n; ++i) o[pick(names)] = sign * int(0, big ? large : small);
    return JSON.stringify(o);
  }
  return { rand, int, pick, bag };
};
