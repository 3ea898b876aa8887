// Magnitude arithmetic on bare little-endian 32-bit limb arrays, shared by
// the BigInt operations and the radix conversions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace js::bigmag {

using Limbs = std::vector<uint32_t>;
using View = std::span<const uint32_t>;

// Below this many limbs multiplication is schoolbook, above it Karatsuba.
inline constexpr size_t kKaratsubaLimbs = 40;

void trim(Limbs& a);
View trimmed(View a);
int compare(View a, View b);
Limbs add(View a, View b);
// a - b for a >= b.
Limbs sub(View a, View b);
Limbs mul(View a, View b);
// Quotient and remainder of a by a non-zero b (Knuth's algorithm D).
void div_rem(View a, View b, Limbs& q, Limbs& r);
// Divides a in place by a single non-zero limb; gives the remainder.
uint32_t div_small(Limbs& a, uint32_t d);
Limbs shl(View a, uint64_t count);
Limbs shr(View a, uint64_t count);

}  // namespace js::bigmag
