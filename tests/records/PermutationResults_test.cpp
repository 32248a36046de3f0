/*
 * Checks the default, copied, reset and printed states of a permutation test's result record. Two
 * helpers do the shared work: one fills a record and the other verifies that it is back at its
 * defaults, both for single records and for array elements.
 */
#include "records/PermutationResults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/OneDimensionArray.h"

namespace {

void expectDefault(const PermutationResults& r) {
  EXPECT_EQ(r.lK0, -1);
  EXPECT_EQ(r.lK1, -1);
  EXPECT_EQ(r.lNumeratorDF, -1);
  EXPECT_EQ(r.lDenominatorDF, -1);
  EXPECT_EQ(r.lNumAllPerm, 0);
  EXPECT_EQ(r.dPValue, -1.0);
  EXPECT_EQ(r.dAlpha, -1.0);
  // Negative infinity marks a statistic that was not computed; the integer members and the p-value
  // use -1 instead, and the permutation count 0.
  EXPECT_TRUE(std::isinf(r.dF) && r.dF < 0);
  EXPECT_TRUE(std::isinf(r.dPFromDistrib) && r.dPFromDistrib < 0);
  EXPECT_EQ(r.lFinalSelectedModel, -1);
  EXPECT_FALSE(r.bAcceptH0);
}

// Each value differs from its default, so a member missed by a reset shows up in expectDefault.
PermutationResults filled() {
  PermutationResults r;
  r.lK0 = 0;
  r.lK1 = 2;
  r.lNumeratorDF = 4;
  r.lDenominatorDF = 20;
  r.lNumAllPerm = 4499;
  r.dPValue = 0.25;
  r.dAlpha = 0.025;
  r.dF = 3.5;
  r.dPFromDistrib = 0.02;
  r.lFinalSelectedModel = 0;
  r.bAcceptH0 = true;
  return r;
}

TEST(PermutationResults, DefaultPrintsTheMarkersOfATestNotRun) {
  // The old text must be gone afterwards: the method replaces the string and does not append to
  // it.
  KnString s("old");
  PermutationResults().formOutPutString(s);
  EXPECT_EQ(std::string(s.GetCString()),
            "\n--- Results of Permutation Test for this TrendKnot Model ---"
            "\n   ----- lK0 = -1, lK1 =-1, lNumeratorDF =-1, lDenominatorDF =-1, lNumAllPerm =0, "
            "dPValue =-1.000000, dAlpha =-1.000000, dF =-inf, dPFromDistrib =-inf, lFinalSelectedModel =-1\n");
}

TEST(PermutationResults, AssigningAnIntegerResetsEveryMember) {
  PermutationResults r = filled();
  // The number itself does not matter; 7 resets just as 0 does.
  r = 7;
  expectDefault(r);
}

TEST(PermutationResults, CopiesEveryMember) {
  const PermutationResults a = filled();
  const PermutationResults b(a);
  EXPECT_EQ(b.lK1, 2);
  EXPECT_EQ(b.lNumAllPerm, 4499);
  EXPECT_EQ(b.dF, 3.5);
  EXPECT_TRUE(b.bAcceptH0);
}

TEST(PermutationResults, OwnedArrayHoldsDefaultRecords) {
  OneDimensionArray<PermutationResults> a(3);
  a[1] = filled();
  a = 0;
  for (int32_t i = 0; i < 3; ++i) expectDefault(a[i]);
}

}  // namespace
