/*
 * Covers the parts of knCalculator around the fit itself: construction and destruction, sizing of
 * the work storage, cached session options, preparation of x and the observation count, and the
 * record filed for a bad cohort. Tests on the fixture change the session first and then load a
 * cohort, because loading sizes the storage from the options in force at that moment. The
 * calculator borrows its handler and the covariance matrix, and the last test checks that
 * destroying it leaves both intact.
 */
#include "engine/calculator/knCalculator.h"

#include <gtest/gtest.h>

#include "engine/calculator/CalculatorFixture.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knTable.h"
#include "stats/MTRandomState.h"

namespace {

using calctest::CalculatorTest;

TEST(knCalculator, SessionFormRefusesANullSession) {
  try {
    // The cast selects the constructor that takes a session pointer.
    knCalculator c(static_cast<const knSession*>(nullptr));
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Session does not exist - invalid pointer.");
    EXPECT_STREQ(e.GetSource(), "knCalculator");
    EXPECT_NE(std::string(e.GetCallpath()).find("knCalculator() of knCalculator"), std::string::npos);
  }
}

TEST(knCalculator, InitLeavesAnUnseededStateAndNoData) {
  knCalculator c(nullptr, nullptr);
  ASSERT_TRUE(c.gpMTState);
  ASSERT_TRUE(c.gpStatClass);
  EXPECT_FALSE(c.gpmX0);
  EXPECT_FALSE(c.gpmX);
  EXPECT_EQ(c.gwNObs, 0);
  EXPECT_EQ(c.Pair().glCompPermState, 1);
  EXPECT_FALSE(c.GetUnitTestOutput());
  // An unseeded state seeds 4357 at its first draw.
  MTRandomState seeded;
  seeded.SetSeed(4357);
  // Both states must be fresh at this point, since the comparison uses up the first draw of each.
  EXPECT_EQ(c.gpMTState->GetRandom(), seeded.GetRandom());
}

TEST(knCalculator, GridMaxSize) {
  EXPECT_EQ(knCalculator::GridMaxSize(0, 10), 10);
  // The size is (points between + 1) * (observations - 1) + 1, here 4 * 9 + 1 = 37. The next case
  // gives exactly 32767, the largest value a signed 16-bit integer holds.
  EXPECT_EQ(knCalculator::GridMaxSize(3, 10), 37);
  EXPECT_EQ(knCalculator::GridMaxSize(0, 32767), 32767);
}

TEST(knCalculator, GridMaxSizeBeyond16BitsIsRefused) {
  // (99 + 1)(400 - 1) + 1 = 39901 would wrap to a negative short.
  EXPECT_THROW(knCalculator::GridMaxSize(99, 400), KnException);
}

TEST_F(CalculatorTest, AnalysisIndexMapsToItsCohort) {
  Session().ClearCohortNumObservations();
  // Cohort i gets 10 + i observations, so an expected count minus 10 names the cohort that was
  // found.
  for (int i = 0; i < 6; ++i) Session().AddCohortNumObservations(10 + i);
  struct Case {
    // The index is divided by the number of analyses per cohort, rounding down. Model 6 has 3 of
    // them and delay mode 2 doubles that to 6, so index 5 still belongs to cohort 0 with count 10,
    // and index 6 to cohort 1 with count 11.
    int32_t model, delay, index, count;
  } cases[] = {
      {0, 0, 4, 14}, {6, 0, 0, 10}, {6, 0, 2, 10}, {6, 0, 3, 11}, {6, 2, 5, 10}, {6, 2, 6, 11},
      {3, 0, 3, 11}, {5, 0, 5, 12}, {4, 2, 3, 10}, {4, 2, 4, 11}, {0, 2, 5, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " delay " << c.delay << " index " << c.index);
    Session().SetInt(knSession::NV_JUMP_CR_MODEL, c.model);
    Session().SetInt(knSession::NV_DELAY_MODE, c.delay);
    EXPECT_EQ(knCalculator::GetNumObsForAnalysis(&Session(), c.index), c.count);
  }
}

// The options are kept between calls and read again after any change of the
// session's numeric options (a setter or a whole copy), never stale.
TEST_F(CalculatorTest, SettingsFollowEveryChangeOfTheSessionsOptions) {
  EXPECT_EQ(calc_->Settings().iErrorModel, 0);
  const knFitSettings& kept = calc_->Settings();
  // With no change in between, both calls return the same object.
  EXPECT_EQ(&kept, &calc_->Settings());
  Session().SetInt(knSession::NV_AUTOCORRELATION, 2);
  EXPECT_EQ(calc_->Settings().iErrorModel, 2);
  Session().SetDouble(knSession::NV_AUTOCORR_PHI, 0.25);
  EXPECT_EQ(calc_->Settings().dPhi, 0.25);
  Session().SetBool(knSession::NV_LOG_MODEL, true);
  EXPECT_TRUE(calc_->Settings().bLogModel);
  knSession other(Session());
  other.SetInt(knSession::NV_MIN_OBS_END, 5);
  // Sessions with different options must not share a revision, because the assignment below
  // replaces all options without calling a setter on this session.
  EXPECT_NE(other.NumericOptionsRevision(), Session().NumericOptionsRevision());
  Session() = other;
  EXPECT_EQ(calc_->Settings().wMinObsEnd, 5);
  // The value 2 was set before the copy was made, so it comes back with the assignment.
  EXPECT_EQ(calc_->Settings().iErrorModel, 2);
}

TEST_F(CalculatorTest, LoadCalcMembersSizesTheWorkStorage) {
  // This has to precede SetCohort, which sizes the grids: 3 points between 10 observations need 37
  // places.
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, 3);
  SetCohort(calctest::Range(10), {calctest::Range(10)});
  EXPECT_EQ(calc_->gpcvGrid->Nrows(), 37);
  EXPECT_EQ(calc_->gpcvNextGrid->Nrows(), 37);
  EXPECT_EQ(calc_->gpmWgt->Nrows(), 10);
  EXPECT_EQ(calc_->gpmWgt->Ncols(), 10);
  EXPECT_TRUE(calc_->gpmX0->IsEmpty());
}

TEST_F(CalculatorTest, SetMatricesSubtractsExcludedPointsOnlyWhenSwitchedOn) {
  SetCohort(calctest::Range(20), {calctest::Range(20)});
  for (const char* x : {"2001", "2002", "2003"}) Session().PushBackExcludedDataPoint(x);
  Session().SetBool(knSession::NV_HAS_EXCLUDED_POINTS, false);
  calc_->SetMatrices(20);
  EXPECT_EQ(calc_->gwNObs, 20);
  Session().SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  // The argument is the full count again, not the result of the previous call; the three excluded
  // points are taken off it, 20 - 3 = 17.
  calc_->SetMatrices(20);
  EXPECT_EQ(calc_->gwNObs, 17);
}

TEST_F(CalculatorTest, RescaleXSubtractsTheWholePartOfTheMinimum) {
  // Subtracting -2 moves -2.5 to -0.5 and 0.5 to 2.5. Rounding down to -3 would give 0.5 and 3.5
  // instead, so the negative minimum tells the two apart.
  SetCohort({-2.5, -1.0, 0.5}, {{1, 2, 3}});
  calc_->RescaleX();
  // trunc(-2.5) = -2 (toward zero).
  EXPECT_DOUBLE_EQ((*calc_->gpmX)(1, 2), -0.5);
  EXPECT_DOUBLE_EQ((*calc_->gpmX)(3, 2), 2.5);
}

TEST_F(CalculatorTest, BadCohortFilesOneDefaultModelWithItsData) {
  SetCohort({2000, 2001, 2002}, {{5, 6, 7}}, {}, {0.1, 0.2, 0.3});
  // The test never deletes this object: AddBadCohort files it in holder, and the raw pointer is
  // used only while holder is alive.
  auto* data = new knCalcData();
  knCalcDataHandler holder(0);
  calc_->AddBadCohort(data, &holder);
  ASSERT_EQ(holder.GetNumCalcData(), 1);
  ASSERT_EQ(data->GetNumModels(), 1);
  const knTable& t = data->GetModel(0);
  EXPECT_EQ(t.GetNObs(), 3);
  EXPECT_EQ(t.GetSSE(), 0.0);
  EXPECT_EQ(t.GetNumLineSegments(), 0u);
  const kn::Matrix g = t.GetGraphMatrix();
  ASSERT_EQ(g.Nrows(), 3);
  ASSERT_EQ(g.Ncols(), 4);
  // Each row pairs the cohort's x and y with a constant third column and the last argument of
  // SetCohort; row 1 is 2000, 5, -1e30, 0.1.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(g(i, 1), 1999.0 + i);
    EXPECT_EQ(g(i, 2), 4.0 + i);
    EXPECT_EQ(g(i, 3), -1e30);
    EXPECT_DOUBLE_EQ(g(i, 4), 0.1 * i);
  }
}

// A calculator that never sized its work storage frees only what exists, and
// never what it does not own: the run's handler and the cohort's covariance
// matrix (freeing the matrix on this stack would abort the process, freeing
// the handler would free it twice when the fixture ends).
TEST_F(CalculatorTest, DestroysWithoutWorkStorageAndKeepsWhatItDoesNotOwn) {
  auto c = std::make_unique<knCalculator>(nullptr, handler_.get());
  EXPECT_FALSE(c->gpmX0);
  EXPECT_FALSE(c->gpmWgt);
  EXPECT_FALSE(c->gpcvGrid);
  EXPECT_FALSE(c->gpcvNextGrid);
  EXPECT_FALSE(c->gpsmXWX0);
  EXPECT_FALSE(c->GetClusterData());
  EXPECT_FALSE(c->Pair().gpcvComp1);
  EXPECT_FALSE(c->Pair().gpmComp4);
  EXPECT_TRUE(c->Pair().gppmGroupX.empty());
  EXPECT_TRUE(c->Pair().gppmGroupSE.empty());
  // One owned matrix is added by hand, so the destructor meets a mix of allocated and null
  // members.
  c->gpmX = std::make_unique<kn::Matrix>(3, 2);
  kn::Matrix covariance(2, 2);
  covariance.Fill({1, 2, 3, 4});
  c->gpmVarCovar = &covariance;
  c.reset();
  // Fill goes row by row, so element (2, 1) is 3. Reading it and the session after the reset shows
  // that both outlived the calculator.
  EXPECT_EQ(covariance(2, 1), 3.0);
  EXPECT_EQ(Session().GetInt(knSession::NV_MIN_OBS_END), 2);
}

}  // namespace
