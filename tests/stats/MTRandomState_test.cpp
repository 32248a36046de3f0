/*
 * Compares the generator draw by draw with RandomZeroToOne, pins its first values for two starting
 * states, and checks that loading a saved word array continues as the seed behind it would.
 * Equality is exact, because a stream has to be reproducible to the last bit.
 */
#include "stats/MTRandomState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/RandomZeroToOne.h"

using ClassesRandomFuns::RandomZeroToOne;

TEST(MTRandomState, GivesTheSameStreamAsRandomZeroToOne) {
  struct Case {
    bool seeded;
    uint32_t seed;
  };
  const Case cases[] = {{false, 0}, {true, 4357}, {true, 7160}, {true, 0}, {true, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    MTRandomState mt;
    RandomZeroToOne ref;
    if (c.seeded) {
      mt.SetSeed(c.seed);
      ref.setSeed(c.seed);
    }
    // A state block has 624 words, so 2000 draws pass three regenerations, at draws 624, 1248 and
    // 1872.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt.GetRandom(), ref.getRandom()) << "draw " << i;
  }
}

TEST(MTRandomState, FirstDrawsOfKnownSeeds) {
  // Reference values: numpy RandomState loaded with the 69069-seeded words.
  MTRandomState unseeded;
  EXPECT_EQ(unseeded.GetRandom(), 0.6675764776300639);
  EXPECT_EQ(unseeded.GetRandom(), 0.36908387253060937);
  EXPECT_EQ(unseeded.GetRandom(), 0.7248306947294623);
  MTRandomState s;
  s.SetSeed(7160);
  EXPECT_EQ(s.GetRandom(), 0.2425760633777827);
  EXPECT_EQ(s.GetRandom(), 0.4064166680909693);
}

TEST(MTRandomState, SeedArrayRegeneratesFromTheLoadedWords) {
  RandomZeroToOne ref;
  ref.setSeed(7160);
  std::vector<uint32_t> words(624);
  int32_t index = 0;
  ref.getState(words.data(), index);
  MTRandomState s;
  s.GetRandom();  // a state already in use is replaced
  s.SetSeedArray(words.data());
  EXPECT_EQ(s.GetRandom(), 0.2425760633777827);
}
