#include <gtest/gtest.h>

#include <cstdint>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// The tenth thousandth output of a 64-bit Mersenne Twister seeded with 5489
// is fixed by the C++ standard; Uniform keeps its top 53 bits.
TEST(random, known_seed_gives_known_sequence) {
  headless::reset();
  SeedRandom(5489);
  for (int k = 1; k < 10000; ++k) Uniform();
  EXPECT_EQ(Uniform(), static_cast<double>(9981545732273789042ull >> 11) * 0x1.0p-53);

  // Negative seeds are taken as their 32-bit pattern, the same on every run.
  SeedRandom(-1);
  double a = Uniform();
  int b = RandomInt(0, 3);
  SeedRandom(-1);
  EXPECT_EQ(Uniform(), a);
  EXPECT_EQ(RandomInt(0, 3), b);
}

TEST(random, uniform_stays_below_one_and_randomint_reaches_both_ends) {
  headless::reset();
  SeedRandom(7);
  double lo = 1, hi = 0;
  int seen01[2] = {}, seen03[4] = {};
  for (int k = 0; k < 100000; ++k) {
    double u = Uniform();
    lo = u < lo ? u : lo;
    hi = u > hi ? u : hi;
    ++seen01[RandomInt(0, 1)];
    ++seen03[RandomInt(0, 3)];
  }
  EXPECT_GE(lo, 0.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_GT(hi, 0.9999);
  for (int n : seen01) EXPECT_GT(n, 49000);
  for (int n : seen03) EXPECT_GT(n, 24000);
}

}  // namespace
