// Magnitude arithmetic on bare little-endian 32-bit limb arrays, shared by
// the BigInt operations and the radix conversions. The quadratic work
// (products, quotients, base conversion) runs on 64-bit limbs with 128-bit
// products: a quarter of the limb operations of 32-bit limbs. Values are
// packed two limbs to one on the way in and split on the way out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace js::bigmag {

using Limbs = std::vector<uint32_t>;
using View = std::span<const uint32_t>;
using Wide = std::vector<uint64_t>;
using WideView = std::span<const uint64_t>;

// The work estimates count a product of operands below this many 32-bit
// limbs as schoolbook, above it as Karatsuba.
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
Limbs shl(View a, uint64_t count);
Limbs shr(View a, uint64_t count);

Wide widen(View a);
Limbs narrow(WideView a);
void trim(Wide& a);
int compare(WideView a, WideView b);
Wide mul(WideView a, WideView b);
// Quotient and remainder of a by a non-zero b; both trimmed.
void div_rem(WideView a, WideView b, Wide& q, Wide& r);

// A fixed divisor of one 64-bit limb with its reciprocal, so that each
// limb of a long division costs two products instead of a division.
class LimbDivisor {
 public:
  explicit LimbDivisor(uint64_t d);
  uint64_t value() const { return d_; }
  // Divides a in place (trimming it) and gives the remainder.
  uint64_t divide(Wide& a) const;

 private:
  uint64_t d_, norm_, inverse_;
  unsigned shift_;
};

}  // namespace js::bigmag
