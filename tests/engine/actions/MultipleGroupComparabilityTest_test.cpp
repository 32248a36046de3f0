/*
 * Runs the comparability test end to end on small generated groups and on stored reference
 * numbers, then checks the degrees of freedom, F, the permutation p-value and the record left when
 * no test is possible. Info builds the whole input and the fit fills an output with two linked
 * parts: the selected models with their SSEs at the common number of trendknots, and the test
 * record computed from those SSEs. Slot 0 is the pooled fit and the later slots are the single
 * groups throughout. One case calls the F step directly with hand-made SSEs.
 */
#include "engine/actions/MultipleGroupComparabilityTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"
#include "tests/engine/actions/MultipleGroupTestData.h"

namespace {

constexpr int kN = 16;

// The data seed is fixed at 11, so the responses depend only on q and offset, while seed only
// reaches the generator in the model settings. With the default offset of 0 the groups share one
// true line and differ by noise alone.
MultipleGroupComparabilityTest_ModelInfo Info(int q, int nPerm, uint32_t seed, double offset = 0.0) {
  MultipleGroupComparabilityTest_ModelInfo info;
  info.cTrendKNActionData = mgtest::Groups(q, kN, 11, 0.02, offset);
  // An identity matrix is its own inverse and square root, so one value can serve as weights,
  // variances and both roots. Its size must equal the total number of observations, q * kN.
  info.mW = info.mV = info.mSqrtW = info.mSqrtV = kn::Identity(q * kN);
  info.capmW = info.capmV = info.capmSqrtW = info.capmSqrtV = mgtest::Identities(q, kN);
  info.cBestKNRegModel_ModelInfo = mgtest::Settings(info.cTrendKNActionData, nPerm, seed);
  info.dAlpha = 0.05;
  return info;
}

// The tracker is given the address of cancel, so cancel must be declared first: members are
// initialised in declaration order.
struct Tracker {
  std::atomic<bool> cancel{false};
  knBackgroundProgressTrackerWithBar t{nullptr, 0, 100, 0, &cancel};
};

TEST(MultipleGroupComparabilityTest, TwoGroupsWithOneTrendknotHaveTheDesignedDegreesOfFreedom) {
  Tracker tr;
  MultipleGroupComparabilityTest test;
  MultipleGroupComparabilityTest_ModelOutput out;
  int32_t fits = 0;
  MultipleGroupComparabilityTest_ModelInfo info = Info(2, 60, 1);
  info.cBestKNRegModel_ModelInfo.lMaxNumKN = 1;
  test.fit_MultipleGroupComparabilityTest(out, info, &fits, nullptr, &tr.t);
  const ComparabilityTestResults& r = out.cComparabilityTestResults;
  ASSERT_EQ(out.cMultipleGroupKNResults.lKM, 1);
  // One pooled fit plus one for each of the two groups.
  EXPECT_EQ(fits, 3);
  EXPECT_EQ(r.lK, 1);
  // With k = 1 this is 8 - 2 - 2 = 4, and the next line gives 32 - 8 = 24; both numbers return in
  // the F check below.
  EXPECT_EQ(r.lNumeratorDF, 4);               // 2 (2k + 2) - c - 2k with c = 2
  EXPECT_EQ(r.lDenominatorDF, kN + kN - 8);   // N - q (2k + 2)
  EXPECT_EQ(r.lNumAllPerm, 60);
  EXPECT_TRUE(r.bComputable);
  // The observed data set counts as one of the 60, so the p-value cannot fall below 1/60.
  EXPECT_GE(r.dPValue, 1.0 / 60);
  EXPECT_EQ(r.bRejected, r.dPValue <= 0.05);
  // F of the observed data from the stored SSEs.
  const kn::ColumnVector& S = out.cMultipleGroupKNResults.cvRSSY0lKM;
  // S(1) is the pooled SSE and D the sum over the separate group fits, so S(1) - D is what one
  // common line costs.
  const double D = S(2) + S(3);
  EXPECT_NEAR(r.dF, ((S(1) - D) / 4) / (D / 24), 1e-12 * (1 + std::fabs(r.dF)));
  // Rows are slots and columns are data sets, with the observed data in column 1.
  EXPECT_EQ(test.mSSE.Nrows(), 3);
  EXPECT_EQ(test.mSSE.Ncols(), 60);
  EXPECT_EQ(test.capcapcvPermutedY.Size.Dimension1, 3);
  // Slot 2 holds the second group only, hence 16 rows and not the 32 of the pooled slot.
  EXPECT_EQ(test.capcapcvPermutedY[2][0].Nrows(), kN);
}

TEST(MultipleGroupComparabilityTest, RunsFromDifferentGeneratorStatesGiveTheSamePValue) {
  Tracker tr;
  double p[2];
  for (int i = 0; i < 2; ++i) {
    MultipleGroupComparabilityTest test;
    MultipleGroupComparabilityTest_ModelOutput out;
    int32_t fits = 0;
    // The two seeds are unrelated, so equal p-values mean that the shuffles do not depend on the
    // generator state handed in.
    test.fit_MultipleGroupComparabilityTest(out, Info(2, 40, i == 0 ? 17u : 90210u), &fits, nullptr, &tr.t);
    p[i] = out.cComparabilityTestResults.dPValue;
    EXPECT_TRUE(out.cComparabilityTestResults.bComputable);
  }
  EXPECT_EQ(p[0], p[1]);
}

TEST(MultipleGroupComparabilityTest, TheShiftSwitchIsRestoredAfterTheTest) {
  Tracker tr;
  // The switch is a global that outlives a test, so it gets a known value here before the fit.
  bKeepXUnshifted = false;
  MultipleGroupComparabilityTest test;
  test.bTestOnPermutationOperation = true;
  MultipleGroupComparabilityTest_ModelOutput out;
  int32_t fits = 0;
  test.fit_MultipleGroupComparabilityTest(out, Info(2, 10, 3), &fits, nullptr, &tr.t);
  EXPECT_FALSE(bKeepXUnshifted);
}

TEST(MultipleGroupComparabilityTest, CancelGivesTheDesignedRecord) {
  Tracker tr;
  // Set before the call, so that no fit is started and the counter below stays at 0.
  tr.cancel = true;
  MultipleGroupComparabilityTest test;
  MultipleGroupComparabilityTest_ModelOutput out;
  int32_t fits = 0;
  test.fit_MultipleGroupComparabilityTest(out, Info(2, 10, 3), &fits, nullptr, &tr.t);
  const ComparabilityTestResults& r = out.cComparabilityTestResults;
  EXPECT_EQ(r.lK, -1);
  EXPECT_EQ(r.dPValue, -1.0);
  EXPECT_EQ(r.dF, -std::numeric_limits<double>::infinity());
  // bRejected is true although nothing was tested. A caller has to look at bComputable or at the
  // p-value of -1 before reading it as a finding.
  EXPECT_TRUE(r.bRejected);
  EXPECT_EQ(fits, 0);
  EXPECT_EQ(tr.t.GetProcessText(), KnString("Job Cancelled."));
}

TEST(MultipleGroupComparabilityTest, FewerThanTwoDataSetsMakeTheTestNotComputable) {
  // Regression (issue 15): one data set raised the plain-text array error.
  Tracker tr;
  MultipleGroupComparabilityTest test;
  MultipleGroupComparabilityTest_ModelOutput out;
  int32_t fits = 0;
  test.fit_MultipleGroupComparabilityTest(out, Info(2, 1, 3), &fits, nullptr, &tr.t);
  const ComparabilityTestResults& r = out.cComparabilityTestResults;
  EXPECT_FALSE(r.bComputable);
  EXPECT_TRUE(r.bRejected);
  EXPECT_EQ(r.dPValue, -1.0);
  // The model selection still ran, so the record names its number of trendknots even though no F
  // exists.
  EXPECT_EQ(r.lK, out.cMultipleGroupKNResults.lKM);
}

TEST(MultipleGroupComparabilityTest, NoDenominatorDegreesOfFreedomOrExactSeparateFitsAreNotComputable) {
  // Regression (issue 15): df <= 0 flipped the sign of F or made it
  // infinite, and D = 0 made it undefined.
  MultipleGroupComparabilityTest test;
  const MultipleGroupComparabilityTest_ModelInfo info = Info(2, 20, 3);
  BestKNRegModel_ModelInfo mi = info.cBestKNRegModel_ModelInfo;
  kn::ColumnVector pred, err;
  BaseKNRegModel::cat_columnvectors(pred, mi.cTrendKNActionData.capcvY);
  err.ReSize(pred.Nrows());
  err.eigen().setConstant(0.01);
  // Predictions are the responses less 0.01 and all errors are 0.01, so prediction plus error
  // gives back the data exactly.
  pred.eigen().array() -= 0.01;
  {
    ComparabilityTestResults r;
    // SSEs of 0 for both groups make D = 0, the divisor of F, while the degrees of freedom are
    // still positive (32 - 8 = 24).
    test.do_HypoOnSameModel(r, mi, 1, info.capmW, info.capmV, info.capmSqrtW, info.capmSqrtV, pred, err,
                            kn::ColumnVector::FromList({1.0, 0.0, 0.0}), nullptr);
    EXPECT_FALSE(r.bComputable);
    EXPECT_TRUE(r.bRejected);
    EXPECT_EQ(r.dF, -std::numeric_limits<double>::infinity());
  }
  {
    // k+ = 2 with 16 points a group leaves 32 - 12 = 20 df; with 6 points a
    // group N - q (2k + 2) = 12 - 12 = 0.
    ComparabilityTestResults r;
    test.do_HypoOnSameModel(r, mi, 2, info.capmW, info.capmV, info.capmSqrtW, info.capmSqrtV, pred, err,
                            kn::ColumnVector::FromList({1.0, 0.3, 0.4}), nullptr);
    EXPECT_TRUE(r.bComputable);
    // From here each input that depends on the number of observations has to shrink from 32 to 12
    // together: data, slot matrices, full matrices, predictions and errors.
    mi.cTrendKNActionData = mgtest::Groups(2, 6, 4);
    OneDimensionArray<kn::Matrix> I = mgtest::Identities(2, 6);
    mi.mW = mi.mV = mi.mSqrtW = mi.mSqrtV = kn::Identity(12);
    BaseKNRegModel::cat_columnvectors(pred, mi.cTrendKNActionData.capcvY);
    err.ReSize(12);
    err.eigen().setConstant(0.01);
    // Six points a group leave less room for two trendknots than 16, so the end and between
    // settings are lowered as well.
    mi.cBaseKNRegModel_ModelInfo.lNEnd = 1;
    mi.cBaseKNRegModel_ModelInfo.lNBetwn = 0;
    ComparabilityTestResults z;
    test.do_HypoOnSameModel(z, mi, 2, I, I, I, I, pred, err, kn::ColumnVector::FromList({1.0, 0.3, 0.4}),
                            nullptr);
    EXPECT_EQ(z.lDenominatorDF, 12 - 12);
    EXPECT_FALSE(z.bComputable);
    EXPECT_TRUE(z.bRejected);
    EXPECT_EQ(z.dPValue, -1.0);
  }
}

// Key value lines of multiple_group_reference.txt; "perm" lines keyed by j.
std::map<std::string, std::vector<double>> ReadReference() {
  std::map<std::string, std::vector<double>> ref;
  for (const tktest::RefLine& line :
       tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/multiple_group_reference.txt")) {
    const bool perm = line.Tag() == "perm";
    const std::string key = perm ? "perm" + std::to_string(line.Int(1)) : line.Tag();
    // emplace keeps the first entry of a repeated key, so a duplicate is reported as a failure
    // instead of silently replacing numbers.
    if (!ref.emplace(key, line.Numbers(perm ? 2 : 1)).second) ADD_FAILURE() << line.Where() << ": " << key << " again";
  }
  return ref;
}

TEST(MultipleGroupComparabilityTest, SelectionsStatisticAndPermutationsAgreeWithAnIndependentComputation) {
  // numpy/scipy outside the project: brute-force fits of every slot, the
  // within-group shuffles from seed 7160, F of every data set and its count.
  auto ref = ReadReference();
  // Indexing the map with an absent tag yields an empty vector; this check stops the test before
  // the loop reads 16 values from it.
  ASSERT_EQ(ref["y1"].size(), 16u);
  const int NP = static_cast<int>(ref["nperm"][0]);
  MultipleGroupComparabilityTest_ModelInfo info = Info(2, NP, 12345);
  for (int i = 1; i <= 16; ++i) {
    info.cTrendKNActionData.capcvY[0](i) = ref["y1"][i - 1];
    info.cTrendKNActionData.capcvY[1](i) = ref["y2"][i - 1];
  }
  // The data are held twice in the input. This copy must follow the loop above, or the model
  // settings would keep the generated responses.
  info.cBestKNRegModel_ModelInfo.cTrendKNActionData = info.cTrendKNActionData;
  Tracker tr;
  MultipleGroupComparabilityTest test;
  MultipleGroupComparabilityTest_ModelOutput out;
  int32_t fits = 0;
  test.fit_MultipleGroupComparabilityTest(out, info, &fits, nullptr, &tr.t);
  const MultipleGroupKNResults& R = out.cMultipleGroupKNResults;
  const ComparabilityTestResults& r = out.cComparabilityTestResults;
  for (int s = 0; s < 3; ++s)
    EXPECT_EQ(R.capBestKNRegModel_ModelOutput[s].lFinalNumKN, static_cast<int32_t>(ref["selected"][s])) << s;
  EXPECT_EQ(r.lK, static_cast<int32_t>(ref["kplus"][0]));
  EXPECT_EQ(r.lNumeratorDF, static_cast<int32_t>(ref["df"][0]));
  EXPECT_EQ(r.lDenominatorDF, static_cast<int32_t>(ref["df"][1]));
  for (int s = 0; s < 3; ++s) {
    EXPECT_REL_NEAR(R.cvRSSY0lKM(s + 1), ref["sse"][s], 1e-9) << s;
    EXPECT_REL_NEAR(test.mSSE(s + 1, 1), ref["sse"][s], 1e-9) << s;
  }
  // Starts at 2 because data set 1 is the observed one, compared just above.
  for (int j = 2; j <= NP; ++j)
    for (int s = 0; s < 3; ++s)
      EXPECT_REL_NEAR(test.mSSE(s + 1, j), ref["perm" + std::to_string(j)][s], 1e-9) << j << "," << s;
  EXPECT_TRUE(r.bComputable);
  EXPECT_REL_NEAR(r.dF, ref["f"][0], 1e-9);
  EXPECT_NEAR(r.dPFromDistrib, ref["pf"][0], 1e-9);
  // The p-value comes from a count of data sets, not from an iterative calculation, so it is
  // compared without a tolerance.
  EXPECT_EQ(r.dPValue, ref["p"][0]);
  EXPECT_EQ(r.bRejected, ref["p"][0] <= 0.05);
}

// The text is compared in full, so spacing such as "lNumeratorDF =-1" is part of the contract.
// bComputable does not appear in it.
TEST(ComparabilityTestResults, ADefaultRecordRendersItsDefaults) {
  ComparabilityTestResults r;
  KnString s;
  r.formOutPutString(s);
  EXPECT_EQ(s, KnString("\n--- Results of Comparability Test ---\n   ----- lK = -1, lNumeratorDF =-1, "
                        "lDenominatorDF =-1, lNumAllPerm =0, dPValue =-1.000000, dAlpha =-1.000000, dF =-inf, "
                        "dPFromDistrib =-inf, bRejected =true\n"));
}

}  // namespace
