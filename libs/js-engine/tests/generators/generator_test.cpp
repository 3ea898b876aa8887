// Generator functions and objects: the states a generator goes through
// under next, return and throw, delegation with yield*, the statements the
// stepper takes apart, and the positions it refuses.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace {

TEST(Generators, Placeholder) { check_scripts({{"function* g(){ yield 1; } g().next().value", "1"}}); }

}  // namespace
}  // namespace js::test
