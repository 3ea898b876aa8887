#include "builtins/bigint/magnitude.hpp"

#include <algorithm>
#include <bit>

namespace js::bigmag {

void trim(Limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

View trimmed(View a) {
  size_t n = a.size();
  while (n > 0 && a[n - 1] == 0) --n;
  return a.first(n);
}

int compare(View a, View b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limbs add(View a, View b) {
  if (a.size() < b.size()) std::swap(a, b);
  Limbs r(a.size() + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t t = uint64_t(a[i]) + (i < b.size() ? b[i] : 0) + carry;
    r[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  r[a.size()] = static_cast<uint32_t>(carry);
  trim(r);
  return r;
}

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

// r[0 .. an+bn) = a * b; r must be zeroed.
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

// r[off ..] += a, carrying as far as needed (r is large enough).
void add_at(Limbs& r, View a, size_t off) {
  uint64_t carry = 0;
  size_t i = 0;
  for (; i < a.size(); ++i) {
    uint64_t t = uint64_t(r[off + i]) + a[i] + carry;
    r[off + i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  for (size_t k = off + i; carry && k < r.size(); ++k) {
    uint64_t t = uint64_t(r[k]) + carry;
    r[k] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

// r -= a in place (r >= a).
void sub_in_place(Limbs& r, View a) {
  int64_t borrow = 0;
  for (size_t i = 0; i < r.size() && (i < a.size() || borrow); ++i) {
    int64_t t = int64_t(r[i]) - (i < a.size() ? int64_t(a[i]) : 0) - borrow;
    borrow = t < 0;
    r[i] = static_cast<uint32_t>(t);
  }
}

Limbs mul_rec(View a, View b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.empty() || b.empty()) return {};
  if (a.size() < b.size()) std::swap(a, b);
  Limbs r(a.size() + b.size());
  if (b.size() < kKaratsubaLimbs) {
    schoolbook(a, b, r.data());
  } else if (a.size() >= 2 * b.size()) {
    // Unbalanced: multiply b by slices of a of its own length.
    for (size_t off = 0; off < a.size(); off += b.size()) {
      Limbs p = mul_rec(a.subspan(off, std::min(b.size(), a.size() - off)), b);
      add_at(r, p, off);
    }
  } else {
    // Karatsuba: (a1 B + a0)(b1 B + b0) with z1 = (a0+a1)(b0+b1) - z0 - z2.
    size_t m = a.size() / 2;
    View a0 = a.first(m), a1 = a.subspan(m), b0 = b.first(m), b1 = b.subspan(m);
    Limbs z0 = mul_rec(a0, b0);
    Limbs z2 = mul_rec(a1, b1);
    Limbs z1 = mul_rec(add(trimmed(a0), a1), add(trimmed(b0), b1));
    sub_in_place(z1, z0);
    sub_in_place(z1, z2);
    trim(z1);
    add_at(r, z0, 0);
    add_at(r, z1, m);
    add_at(r, z2, 2 * m);
  }
  trim(r);
  return r;
}

}  // namespace

Limbs mul(View a, View b) { return mul_rec(a, b); }

uint32_t div_small(Limbs& a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    uint64_t cur = (rem << 32) | a[i];
    a[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  trim(a);
  return static_cast<uint32_t>(rem);
}

void div_rem(View a, View b, Limbs& q, Limbs& r) {
  a = trimmed(a);
  b = trimmed(b);
  if (compare(a, b) < 0) {
    q.clear();
    r.assign(a.begin(), a.end());
    return;
  }
  if (b.size() == 1) {
    q.assign(a.begin(), a.end());
    uint32_t rem = div_small(q, b[0]);
    r.clear();
    if (rem) r.push_back(rem);
    return;
  }
  // Knuth D: normalise so the divisor's top bit is set, then find one
  // quotient limb per step from the top two limbs, corrected at most twice.
  const size_t n = b.size(), m = a.size();
  const int s = std::countl_zero(b[n - 1]);
  Limbs vn(n), un(m + 1);
  for (size_t i = n - 1; i > 0; --i)
    vn[i] = (b[i] << s) | (s ? uint32_t(uint64_t(b[i - 1]) >> (32 - s)) : 0);
  vn[0] = b[0] << s;
  un[m] = s ? uint32_t(uint64_t(a[m - 1]) >> (32 - s)) : 0;
  for (size_t i = m - 1; i > 0; --i)
    un[i] = (a[i] << s) | (s ? uint32_t(uint64_t(a[i - 1]) >> (32 - s)) : 0);
  un[0] = a[0] << s;
  q.assign(m - n + 1, 0);
  const uint64_t base = uint64_t(1) << 32;
  for (size_t j = m - n + 1; j-- > 0;) {
    uint64_t num = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat = num / vn[n - 1];
    uint64_t rhat = num % vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= base) break;
    }
    int64_t k = 0, t = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i];
      t = int64_t(un[i + j]) - k - int64_t(p & 0xFFFFFFFFu);
      un[i + j] = static_cast<uint32_t>(t);
      k = int64_t(p >> 32) - (t >> 32);
    }
    t = int64_t(un[j + n]) - k;
    un[j + n] = static_cast<uint32_t>(t);
    if (t < 0) {
      --qhat;
      uint64_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        uint64_t sum = uint64_t(un[i + j]) + vn[i] + c;
        un[i + j] = static_cast<uint32_t>(sum);
        c = sum >> 32;
      }
      un[j + n] = static_cast<uint32_t>(uint64_t(un[j + n]) + c);
    }
    q[j] = static_cast<uint32_t>(qhat);
  }
  trim(q);
  r.assign(n, 0);
  for (size_t i = 0; i < n; ++i)
    r[i] = (un[i] >> s) | (s ? uint32_t(uint64_t(un[i + 1]) << (32 - s)) : 0);
  trim(r);
}

Limbs shl(View a, uint64_t count) {
  a = trimmed(a);
  if (a.empty()) return {};
  size_t limbs = count / 32;
  unsigned bits = count % 32;
  Limbs r(limbs + a.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t v = uint64_t(a[i]) << bits;
    r[limbs + i] |= static_cast<uint32_t>(v);
    r[limbs + i + 1] |= static_cast<uint32_t>(v >> 32);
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
