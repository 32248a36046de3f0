/*
 * Checks how the common number of trendknots is found across a pooled fit and one fit for each
 * group. find_CommonNKN_MultipleGroupKNResults fills one slot per fit, counts the fits it makes,
 * takes the common number from the selected ones and stores each slot's SSE at that number. Slots
 * already filled by an earlier call are reused if the array has the right size. The last test goes
 * one level lower and fits several response sets at a fixed number of trendknots.
 */
#include "engine/actions/MultipleGroupKNResults.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "tests/engine/actions/MultipleGroupTestData.h"

namespace {

// cancel comes before t because t is constructed with its address.
struct Tracker {
  std::atomic<bool> cancel{false};
  knBackgroundProgressTrackerWithBar t{nullptr, 0, 100, 0, &cancel};
};

TEST(MultipleGroupKNResults, OneGroupRunsOneFitAndCopiesItIntoSlotOne) {
  const TrendKNActionData d = mgtest::Groups(1, 16, 3);
  Tracker tr;
  MultipleGroupKNResults R;
  // Starting at 5 shows that the counter is added to and not reset: one fit makes it 6.
  int32_t fits = 5;
  const int32_t k = R.find_CommonNKN_MultipleGroupKNResults(mgtest::Identities(1, 16), mgtest::Identities(1, 16),
                                                            mgtest::Identities(1, 16), mgtest::Identities(1, 16),
                                                            mgtest::Settings(d, 0, 1), &tr.t, &fits);
  EXPECT_EQ(fits, 6);
  // Even a single group has a pooled slot and a group slot; both describe the same data, so one
  // fit is enough.
  ASSERT_EQ(R.capBestKNRegModel_ModelOutput.Size.Dimension1, 2);
  const BestKNRegModel_ModelOutput& s0 = R.capBestKNRegModel_ModelOutput[0];
  const BestKNRegModel_ModelOutput& s1 = R.capBestKNRegModel_ModelOutput[1];
  EXPECT_EQ(s1.lFinalNumKN, s0.lFinalNumKN);
  EXPECT_EQ(k, s0.lFinalNumKN);
  EXPECT_EQ(R.lKM, k);
  EXPECT_EQ(R.cvRSSY0lKM(1), R.cvRSSY0lKM(2));
  // The models are indexed by number of trendknots directly because the search range starts at 0.
  EXPECT_EQ(R.cvRSSY0lKM(1), s0.capcBaseKNRegModel_ModelOutput[k].dSumSqErrors);
}

TEST(MultipleGroupKNResults, FlaggedFitsHandedInAreKeptWithoutFittingOrDrawing) {
  const TrendKNActionData d = mgtest::Groups(2, 14, 8);
  const BestKNRegModel_ModelInfo info = mgtest::Settings(d, 0, 42);
  const auto I2 = mgtest::Identities(2, 14);
  Tracker tr;
  MultipleGroupKNResults first;
  int32_t fits = 0;
  first.find_CommonNKN_MultipleGroupKNResults(I2, I2, I2, I2, info, &tr.t, &fits);
  EXPECT_EQ(fits, 3);

  // Cached: selected numbers 1, 2, 0 and SSE 10 K + r at K of slot r.
  MultipleGroupKNResults R;
  // Copying finished outputs keeps the marks that let them be reused; only the selected numbers
  // and SSEs are overwritten below, with values no real fit would give.
  R.capBestKNRegModel_ModelOutput = first.capBestKNRegModel_ModelOutput;
  const int32_t selected[] = {1, 2, 0};
  for (int32_t r = 0; r < 3; ++r) {
    BestKNRegModel_ModelOutput& s = R.capBestKNRegModel_ModelOutput[r];
    s.lFinalNumKN = selected[r];
    for (int32_t K = 0; K < 3; ++K) s.capcBaseKNRegModel_ModelOutput[K].dSumSqErrors = 10.0 * K + r;
  }
  const int32_t before = fits;
  const int32_t k = R.find_CommonNKN_MultipleGroupKNResults(I2, I2, I2, I2, info, &tr.t, &fits);
  EXPECT_EQ(fits, before);
  // The largest of the selected numbers 1, 2 and 0.
  EXPECT_EQ(k, 2);
  EXPECT_EQ(R.lKM, 2);
  // At K = 2 the planted SSEs are 20, 21 and 22, so a refit or a read at another K would show.
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(R.cvRSSY0lKM(r + 1), 20.0 + r);
  // The generator comes back as it went in.
  ClassesRandomFuns::RandomZeroToOne a = R.cRandomZeroToOne, b = info.cRandomZeroToOne;
  EXPECT_EQ(a.getRandom(), b.getRandom());

  // An array of another size is discarded and refitted.
  MultipleGroupKNResults S;
  // Two groups need three slots, so an array of two cannot be reused.
  S.capBestKNRegModel_ModelOutput.initialize(2, nullptr);
  S.find_CommonNKN_MultipleGroupKNResults(I2, I2, I2, I2, info, &tr.t, &fits);
  EXPECT_EQ(fits, before + 3);
}

TEST(MultipleGroupKNResults, SlotsFitTheirOwnRowsOfEveryResponseSet) {
  const TrendKNActionData d = mgtest::Groups(2, 12, 5);
  BestKNRegModel_ModelInfo s = mgtest::Settings(d, 0, 1);
  BaseKNRegModel_ModelInfo B = s.cBaseKNRegModel_ModelInfo;
  B.cTrendKNActionData = d;
  B.lKNNum = 1;
  // Response set 2: the data shifted by 1 (same SSE), set 3: doubled (4x SSE).
  kn::ColumnVector y;
  BaseKNRegModel::cat_columnvectors(y, d.capcvY);
  // Each set holds the responses of both groups stacked in group order; the group slots must cut
  // out their own rows from it.
  B.capcvY.initialize(3, nullptr);
  B.capcvY[0] = y;
  B.capcvY[1] = y;
  B.capcvY[1].eigen().array() += 1.0;
  B.capcvY[2] = y * 2.0;
  const auto I = mgtest::Identities(2, 12);
  OneDimensionArray<BaseKNRegModel_ModelOutput> out;
  MultipleGroupKNResults::fit_MultipleGroupKNResults_BaseKNReg(out, I, I, I, I, B);
  ASSERT_EQ(out.Size.Dimension1, 3);
  for (int32_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(out[r].cvSumSqErrors.Nrows(), 3);
    const double q = out[r].cvSumSqErrors(1);
    // The intercept absorbs a constant shift, leaving the residuals unchanged, while doubling the
    // responses doubles the residuals and so multiplies the SSE by 4.
    EXPECT_NEAR(out[r].cvSumSqErrors(2), q, 1e-9 * (1 + q));
    EXPECT_NEAR(out[r].cvSumSqErrors(3), 4 * q, 1e-9 * (1 + q));
    EXPECT_EQ(out[r].lNumObs, r == 0 ? 24 : 12);
  }
}

}  // namespace
