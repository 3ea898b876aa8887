#include "builtins/bigint/magnitude.hpp"

#include <algorithm>
#include <bit>

namespace js::bigmag {

namespace {

using u128 = unsigned __int128;

// The helpers both limb widths share; D is the double-width type of a limb.
template <typename L>
void trim_limbs(std::vector<L>& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

template <typename L>
std::span<const L> trimmed_limbs(std::span<const L> a) {
  size_t n = a.size();
  while (n > 0 && a[n - 1] == 0) --n;
  return a.first(n);
}

template <typename L>
int compare_limbs(std::span<const L> a, std::span<const L> b) {
  a = trimmed_limbs(a);
  b = trimmed_limbs(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

template <typename L, typename D>
std::vector<L> add_limbs(std::span<const L> a, std::span<const L> b) {
  if (a.size() < b.size()) std::swap(a, b);
  std::vector<L> r(a.size() + 1);
  L carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    D t = D(a[i]) + (i < b.size() ? b[i] : 0) + carry;
    r[i] = static_cast<L>(t);
    carry = static_cast<L>(t >> (8 * sizeof(L)));
  }
  r[a.size()] = carry;
  trim_limbs(r);
  return r;
}

}  // namespace

void trim(Limbs& a) { trim_limbs(a); }
View trimmed(View a) { return trimmed_limbs(a); }
int compare(View a, View b) { return compare_limbs(a, b); }
Limbs add(View a, View b) { return add_limbs<uint32_t, uint64_t>(a, b); }

Limbs sub(View a, View b) {
  Limbs r(a.begin(), a.end());
  int64_t borrow = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    int64_t t = int64_t(r[i]) - (i < b.size() ? int64_t(b[i]) : 0) - borrow;
    borrow = t < 0;
    r[i] = static_cast<uint32_t>(t);
  }
  trim(r);
  return r;
}

namespace {

// Below this many 64-bit limbs a product is schoolbook, above it Karatsuba.
constexpr size_t kWideKaratsubaLimbs = 24;

// r[0 .. an+bn) = a * b for 32-bit limbs; r must be zeroed. Only for
// operands too short to be worth packing.
void schoolbook(View a, View b, uint32_t* r) {
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0, ai = a[i];
    if (ai == 0) continue;
    for (size_t j = 0; j < b.size(); ++j) {
      uint64_t t = ai * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
}

// r[0 .. an+bn) = a * b; r must be zeroed.
void wide_schoolbook(WideView a, WideView b, uint64_t* r) {
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t ai = a[i];
    if (ai == 0) continue;
    uint64_t carry = 0;
    uint64_t* row = r + i;
    for (size_t j = 0; j < b.size(); ++j) {
      u128 t = u128(ai) * b[j] + row[j] + carry;
      row[j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    row[b.size()] = carry;
  }
}

// r[off ..] += a, carrying as far as needed (r is large enough).
void wide_add_at(Wide& r, WideView a, size_t off) {
  uint64_t carry = 0;
  size_t i = 0;
  for (; i < a.size(); ++i) {
    u128 t = u128(r[off + i]) + a[i] + carry;
    r[off + i] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  for (size_t k = off + i; carry && k < r.size(); ++k) carry = ++r[k] == 0;
}

// r -= a in place (r >= a).
void wide_sub_in_place(Wide& r, WideView a) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < r.size() && (i < a.size() || borrow); ++i) {
    uint64_t x = r[i], y = i < a.size() ? a[i] : 0;
    uint64_t d = x - y;
    uint64_t lost = x < y;
    r[i] = d - borrow;
    borrow = lost | (d < borrow);
  }
}

Wide wide_mul_rec(WideView a, WideView b) {
  a = trimmed_limbs(a);
  b = trimmed_limbs(b);
  if (a.empty() || b.empty()) return {};
  if (a.size() < b.size()) std::swap(a, b);
  Wide r(a.size() + b.size());
  if (b.size() < kWideKaratsubaLimbs) {
    wide_schoolbook(a, b, r.data());
  } else if (a.size() >= 2 * b.size()) {
    // Unbalanced: multiply b by slices of a of its own length.
    for (size_t off = 0; off < a.size(); off += b.size()) {
      Wide p = wide_mul_rec(a.subspan(off, std::min(b.size(), a.size() - off)), b);
      wide_add_at(r, p, off);
    }
  } else {
    // Karatsuba: (a1 B + a0)(b1 B + b0) with z1 = (a0+a1)(b0+b1) - z0 - z2.
    size_t m = a.size() / 2;
    WideView a0 = a.first(m), a1 = a.subspan(m), b0 = b.first(m), b1 = b.subspan(m);
    Wide z0 = wide_mul_rec(a0, b0);
    Wide z2 = wide_mul_rec(a1, b1);
    Wide z1 = wide_mul_rec(add_limbs<uint64_t, u128>(trimmed_limbs(a0), a1),
                           add_limbs<uint64_t, u128>(trimmed_limbs(b0), b1));
    wide_sub_in_place(z1, z0);
    wide_sub_in_place(z1, z2);
    trim(z1);
    wide_add_at(r, z0, 0);
    wide_add_at(r, z1, m);
    wide_add_at(r, z2, 2 * m);
  }
  trim(r);
  return r;
}

// a 2^s (s < 64) in a.size() + extra limbs, the top ones taking what
// shifts out of a.
Wide shifted_left(WideView a, unsigned s, size_t extra) {
  Wide r(a.size() + extra);
  for (size_t i = 0; i < a.size(); ++i) {
    r[i] |= a[i] << s;
    if (s && i + 1 < r.size()) r[i + 1] = a[i] >> (64 - s);
  }
  return r;
}

// floor((2^128 - 1) / d) - 2^64 for a d with its top bit set.
uint64_t reciprocal(uint64_t d) { return static_cast<uint64_t>(~u128(0) / d); }

// (u1 2^64 + u0) / d for a d with its top bit set and u1 < d, by the
// reciprocal v (Moller and Granlund's division by invariant integers).
[[gnu::always_inline]] inline uint64_t div_2by1(uint64_t u1, uint64_t u0, uint64_t d, uint64_t v, uint64_t& r) {
  u128 q = u128(v) * u1 + ((u128(u1) << 64) | u0);
  uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1, q0 = static_cast<uint64_t>(q);
  uint64_t rem = u0 - q1 * d;
  if (rem > q0) {
    --q1;
    rem += d;
  }
  if (rem >= d) {
    ++q1;
    rem -= d;
  }
  r = rem;
  return q1;
}

}  // namespace

Limbs mul(View a, View b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.empty() || b.empty()) return {};
  if (std::min(a.size(), b.size()) <= 2) {
    Limbs r(a.size() + b.size());
    schoolbook(a, b, r.data());
    trim(r);
    return r;
  }
  return narrow(mul(widen(a), widen(b)));
}

void div_rem(View a, View b, Limbs& q, Limbs& r) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() <= 2 && b.size() <= 2) {
    // Both fit in 64 bits.
    auto value = [](View v) { return (v.size() > 0 ? uint64_t(v[0]) : 0) | (v.size() > 1 ? uint64_t(v[1]) << 32 : 0); };
    auto limbs = [](uint64_t v) {
      Limbs l{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
      trim(l);
      return l;
    };
    const uint64_t x = value(a), y = value(b);
    q = limbs(x / y);
    r = limbs(x % y);
    return;
  }
  Wide wq, wr;
  div_rem(widen(a), widen(b), wq, wr);
  q = narrow(wq);
  r = narrow(wr);
}

Wide widen(View a) {
  a = trimmed(a);
  Wide w((a.size() + 1) / 2);
  for (size_t i = 0; i < a.size(); ++i) w[i / 2] |= uint64_t(a[i]) << (32 * (i & 1));
  return w;
}

Limbs narrow(WideView a) {
  Limbs r(2 * a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    r[2 * i] = static_cast<uint32_t>(a[i]);
    r[2 * i + 1] = static_cast<uint32_t>(a[i] >> 32);
  }
  trim(r);
  return r;
}

void trim(Wide& a) { trim_limbs(a); }
int compare(WideView a, WideView b) { return compare_limbs(a, b); }

Wide mul(WideView a, WideView b) { return wide_mul_rec(a, b); }

LimbDivisor::LimbDivisor(uint64_t d)
    : d_(d), norm_(d << std::countl_zero(d)), inverse_(reciprocal(norm_)), shift_(std::countl_zero(d)) {}

uint64_t LimbDivisor::divide(Wide& a) const {
  // a 2^s divided by d 2^s has the same quotient, and the remainder 2^s times.
  const size_t n = a.size();
  if (n == 0) return 0;
  uint64_t rem = shift_ ? a[n - 1] >> (64 - shift_) : 0;
  for (size_t i = n; i-- > 0;) {
    uint64_t limb = shift_ ? (a[i] << shift_) | (i ? a[i - 1] >> (64 - shift_) : 0) : a[i];
    a[i] = div_2by1(rem, limb, norm_, inverse_, rem);
  }
  trim(a);
  return rem >> shift_;
}

void div_rem(WideView a, WideView b, Wide& q, Wide& r) {
  a = trimmed_limbs(a);
  b = trimmed_limbs(b);
  if (compare(a, b) < 0) {
    q.clear();
    r.assign(a.begin(), a.end());
    return;
  }
  if (b.size() == 1) {
    q.assign(a.begin(), a.end());
    uint64_t rem = LimbDivisor(b[0]).divide(q);
    r.clear();
    if (rem) r.push_back(rem);
    return;
  }
  // Knuth D: normalise so the divisor's top bit is set, then find one
  // quotient limb per step from the top limbs, corrected at most twice.
  const size_t n = b.size(), m = a.size();
  const unsigned s = std::countl_zero(b[n - 1]);
  const Wide vn = shifted_left(b, s, 0);
  Wide un = shifted_left(a, s, 1);
  q.assign(m - n + 1, 0);
  const uint64_t d1 = vn[n - 1], d0 = vn[n - 2], v = reciprocal(d1);
  for (size_t j = m - n + 1; j-- > 0;) {
    const uint64_t u2 = un[j + n], u1 = un[j + n - 1], u0 = un[j + n - 2];
    // The partial remainder is below the divisor, so u2 <= d1.
    uint64_t qhat, rhat;
    bool rhat_over = false;  // rhat passed 2^64: the estimate is right
    if (u2 >= d1) {
      qhat = ~uint64_t(0);
      u128 t = u128(u1) + d1;
      rhat = static_cast<uint64_t>(t);
      rhat_over = (t >> 64) != 0;
    } else {
      qhat = div_2by1(u2, u1, d1, v, rhat);
    }
    while (!rhat_over && u128(qhat) * d0 > ((u128(rhat) << 64) | u0)) {
      --qhat;
      u128 t = u128(rhat) + d1;
      rhat = static_cast<uint64_t>(t);
      rhat_over = (t >> 64) != 0;
    }
    uint64_t k = 0;
    uint64_t* row = un.data() + j;
    for (size_t i = 0; i < n; ++i) {
      u128 p = u128(qhat) * vn[i] + k;
      uint64_t low = static_cast<uint64_t>(p), x = row[i];
      row[i] = x - low;
      k = static_cast<uint64_t>(p >> 64) + (x < low);
    }
    uint64_t top = row[n];
    row[n] = top - k;
    if (top < k) {
      --qhat;
      uint64_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        u128 sum = u128(row[i]) + vn[i] + c;
        row[i] = static_cast<uint64_t>(sum);
        c = static_cast<uint64_t>(sum >> 64);
      }
      row[n] += c;
    }
    q[j] = qhat;
  }
  trim(q);
  r.assign(n, 0);
  for (size_t i = 0; i < n; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
  trim(r);
}

Limbs shl(View a, uint64_t count) {
  a = trimmed(a);
  if (a.empty()) return {};
  size_t limbs = count / 32;
  unsigned bits = count % 32;
  Limbs r(limbs + a.size() + 1, 0);
  uint32_t* out = r.data() + limbs;
  if (bits == 0) {
    std::copy(a.begin(), a.end(), out);
  } else {
    out[0] = a[0] << bits;
    for (size_t i = 1; i < a.size(); ++i) out[i] = (a[i] << bits) | (a[i - 1] >> (32 - bits));
    out[a.size()] = a.back() >> (32 - bits);
  }
  trim(r);
  return r;
}

Limbs shr(View a, uint64_t count) {
  a = trimmed(a);
  uint64_t limbs = count / 32;
  unsigned bits = count % 32;
  if (limbs >= a.size()) return {};
  Limbs r(a.size() - limbs);
  for (size_t i = 0; i < r.size(); ++i) {
    uint64_t lo = a[i + limbs];
    uint64_t hi = i + limbs + 1 < a.size() ? a[i + limbs + 1] : 0;
    r[i] = static_cast<uint32_t>(((hi << 32) | lo) >> bits);
  }
  trim(r);
  return r;
}

}  // namespace js::bigmag
