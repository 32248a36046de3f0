#include "stats/RandomZeroToOne.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/MersenneTwister.h"

using ClassesRandomFuns::mtTemper;
using ClassesRandomFuns::mtToUnit;
using ClassesRandomFuns::RandomZeroToOne;

namespace {

// Draws at 0-based positions 0, 1, 2, 623, 624, 625, 1248 and 1249 of a
// stream: the first three, the last word of the first block and the first
// words after the first and second regenerations. Reference: numpy 1.24
// RandomState (its own MT19937 recurrence and tempering) loaded with the
// words of the 69069 seeding rule, computed in Python, index 624; each raw
// 32-bit output times 2^-32.
struct SeedCase {
  const char* name;
  bool seeded;
  uint32_t seed;
  double draws[8];
};

const int kPositions[8] = {0, 1, 2, 623, 624, 625, 1248, 1249};

const SeedCase kSeedCases[] = {
    {"unseeded", false, 0,
     {0.6675764776300639, 0.36908387253060937, 0.7248306947294623, 0.13723130570724607,
      0.24323186953552067, 0.45757685136049986, 0.960501017048955, 0.05799322365783155}},
    {"seed4357", true, 4357,
     {0.6675764776300639, 0.36908387253060937, 0.7248306947294623, 0.13723130570724607,
      0.24323186953552067, 0.45757685136049986, 0.960501017048955, 0.05799322365783155}},
    {"seed7160", true, 7160,
     {0.2425760633777827, 0.4064166680909693, 0.3589663228485733, 0.6263822924811393,
      0.436192128341645, 0.8686683888081461, 0.5290634944103658, 0.03837039042264223}},
    {"seed0", true, 0,
     {0.11117218644358218, 0.8538557153660804, 0.5190775331575423, 0.20951407379470766,
      0.3155318726785481, 0.19444991881027818, 0.10507323150523007, 0.5687505342066288}},
    {"seedMax", true, 0xFFFFFFFFu,
     {0.29229478910565376, 0.2969186424743384, 0.4695536617655307, 0.6902046103496104,
      0.9741500348318368, 0.38949024421162903, 0.965236168121919, 0.5493386203888804}},
};

std::vector<double> drawN(RandomZeroToOne& g, int n) {
  std::vector<double> v(n);
  for (double& d : v) d = g.getRandom();
  return v;
}

}  // namespace

TEST(RandomZeroToOne, StreamsMatchTheReferenceGeneratorAcrossRegenerations) {
  for (const SeedCase& c : kSeedCases) {
    SCOPED_TRACE(c.name);
    RandomZeroToOne g;
    if (c.seeded) g.setSeed(c.seed);
    std::vector<double> v = drawN(g, 1250);
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(kPositions[k]);
      EXPECT_EQ(v[kPositions[k]], c.draws[k]);  // exact: same bits
    }
  }
}

// fillRandom, and fillWords with the words converted afterwards, are the
// stream of getRandom in chunks of any size: from an unseeded and a seeded
// generator, chunks that end on, before and after a regeneration, and an
// empty one.
TEST(RandomZeroToOne, FillingInChunksGivesTheSameStream) {
  for (bool words : {false, true}) {
    for (bool seeded : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "words " << words << " seeded " << seeded);
      RandomZeroToOne a, b;
      if (seeded) {
        a.setSeed(7160);
        b.setSeed(7160);
      }
      const std::vector<double> want = drawN(a, 3000);
      std::vector<double> got(3000);
      std::vector<uint32_t> raw(3000);
      auto fill = [&](int64_t at, int64_t n) {
        if (!words) {
          b.fillRandom(got.data() + at, n);
          return;
        }
        b.fillWords(raw.data() + at, n);
        for (int64_t i = at; i < at + n; ++i) got[i] = mtToUnit(mtTemper(raw[i]));
      };
      int64_t k = 0;
      for (int64_t chunk : {1, 0, 622, 1, 1, 624, 700, 51}) {
        fill(k, chunk);
        k += chunk;
      }
      fill(k, 3000 - k);
      EXPECT_EQ(got, want);
      EXPECT_EQ(a.getRandom(), b.getRandom());
    }
  }
}

TEST(RandomZeroToOne, DrawsStayInsideTheHalfOpenUnitInterval) {
  RandomZeroToOne g;
  g.setSeed(12345);
  for (int i = 0; i < 200000; ++i) {
    const double u = g.getRandom();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(RandomZeroToOne, RestoringASavedStateReplaysTheFollowingDraws) {
  RandomZeroToOne g;
  g.setSeed(7160);
  drawN(g, 700);  // past one regeneration
  std::vector<uint32_t> words(624);
  int32_t index = -7;
  g.getState(words.data(), index);
  EXPECT_EQ(index, 700 - 624);
  const std::vector<double> after = drawN(g, 1000);

  g.setState(words.data(), index);
  EXPECT_EQ(drawN(g, 1000), after);

  // The free-standing form, into another generator.
  RandomZeroToOne other;
  ClassesRandomFuns::setState(other, words.data(), index);
  EXPECT_EQ(drawN(other, 1000), after);
}

TEST(RandomZeroToOne, CopiesAreIndependentAndGiveTheSameFollowingDraws) {
  RandomZeroToOne src;
  src.setSeed(99);
  drawN(src, 10);

  RandomZeroToOne assigned;
  assigned.setSeed(1);
  assigned = src;
  RandomZeroToOne constructed(src);

  const std::vector<double> fromAssigned = drawN(assigned, 50);
  const std::vector<double> fromSource = drawN(src, 50);  // not moved by the copy's draws
  EXPECT_EQ(fromAssigned, fromSource);
  EXPECT_EQ(drawN(constructed, 50), fromSource);
}

TEST(RandomZeroToOne, SelfAssignmentKeepsContents) {
  RandomZeroToOne g;
  g.setSeed(5);
  RandomZeroToOne ref(g);
  RandomZeroToOne& alias = g;
  g = alias;
  EXPECT_EQ(drawN(g, 700), drawN(ref, 700));
}

TEST(RandomZeroToOne, LoadedIndexDecidesBetweenRegeneratingAndDefaultSeeding) {
  RandomZeroToOne seeded;
  seeded.setSeed(7160);
  std::vector<uint32_t> seededWords(624);
  int32_t index = 0;
  seeded.getState(seededWords.data(), index);
  ASSERT_EQ(index, 624);

  // Index 624: the next draw regenerates from the loaded words, which is the
  // same as seeding with 7160.
  RandomZeroToOne viaState;
  viaState.setState(seededWords.data(), 624);
  EXPECT_EQ(viaState.getRandom(), 0.2425760633777827);
  RandomZeroToOne viaArray;
  viaArray.setSeedArray(seededWords.data());
  EXPECT_EQ(viaArray.getRandom(), 0.2425760633777827);

  // Index 625: the loaded words are discarded and 4357 is used.
  RandomZeroToOne unseeded;
  unseeded.setState(seededWords.data(), 625);
  EXPECT_EQ(unseeded.getRandom(), 0.6675764776300639);
}

TEST(RandomZeroToOne, NegativeLoadedIndexRegeneratesInsteadOfReadingOutsideTheState) {
  RandomZeroToOne seeded;
  seeded.setSeed(7160);
  std::vector<uint32_t> words(624);
  int32_t index = 0;
  seeded.getState(words.data(), index);
  RandomZeroToOne g;
  g.setState(words.data(), -3);
  EXPECT_EQ(g.getRandom(), 0.2425760633777827);
}

TEST(RandomZeroToOne, ResetThroughDeleteAndInitGivesAnUnseededGenerator) {
  RandomZeroToOne g;
  g.setSeed(7160);
  g.getRandom();
  g._delete_Pointer();
  g._delete_Pointer();  // a second release does nothing
  g._initToDefault();
  EXPECT_EQ(g.getRandom(), 0.6675764776300639);
}
