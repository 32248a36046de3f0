/*
 * Tests how the calculator settles on the final number of trendknots, first on models built by
 * hand and then on whole cohorts. The first group fills a knCalcData with tables whose criteria
 * are set by hand, or scripts the sums of squares, and calls the selection step directly, so the
 * outcome follows from a few chosen numbers. The second group sets up session, calculator and
 * cohort in that order, runs SelMod and checks the filed record against reference values, a second
 * run or an unpruned search. Models are stored by ascending number of trendknots, so position and
 * number agree only where the minimum is 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CalculatorFixture.h"
#include "core/KnNullProgress.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "support/ReferenceFile.h"

namespace {

using calctest::CalculatorTest;
using Rule = knCalculator::SelectionRule;

// ---- the selection table ----------------------------------------------------

TEST(knCalculatorSelection, SessionCodesMapOntoOneTable) {
  // Each row pairs a session code with the fields SelectionMethodOf must return. The criterion is
  // the slot later read through GetBICValue: 0 for BIC, 1 for BIC3, 2 for weighted BIC, 3 for
  // modified BIC. The permutation and data-dependent rows also carry 0, so the rule has to be
  // looked at before the criterion.
  struct Case {
    knSession::ModelSelTests code;
    Rule rule;
    int criterion;
    bool weighted;
    KNSelectionMethod engine;
  };
  using E = KNSelectionMethod;
  const Case cases[] = {
      {knSession::SEL_PERMUTATION, Rule::kPermutationTest, 0, false, E::Permutation},
      {knSession::SEL_BIC, Rule::kCriterion, 0, false, E::BIC},
      {knSession::SEL_MBIC, Rule::kCriterion, 3, false, E::ModifiedBIC},
      {knSession::SEL_BIC3, Rule::kCriterion, 1, false, E::BIC3},
      {knSession::SEL_DATA_DEPENDENT, Rule::kDataDependent, 0, false, E::DataDriven},
      {knSession::SEL_WBIC_ALT, Rule::kCriterion, 0, true, E::BIC},
      {knSession::SEL_WBIC, Rule::kCriterion, 2, true, E::WeightedBIC2},
  };
  for (const Case& c : cases) {
    // Puts the session code into the failure message, since the expectations below would otherwise
    // not tell which row broke.
    SCOPED_TRACE(static_cast<int>(c.code));
    const knCalculator::SelectionMethod m = knCalculator::SelectionMethodOf(c.code);
    EXPECT_EQ(m.eRule, c.rule);
    EXPECT_EQ(m.iCriterion, c.criterion);
    EXPECT_EQ(m.bWeightedBIC, c.weighted);
    EXPECT_EQ(m.eEngineCode, c.engine);
  }
  // A code without a row, on either side of the range, must give kNone rather than fall back to a
  // neighbouring method.
  EXPECT_EQ(knCalculator::SelectionMethodOf(7).eRule, Rule::kNone);
  EXPECT_EQ(knCalculator::SelectionMethodOf(-1).eRule, Rule::kNone);
}

// ---- final-model selection on prepared models -------------------------------

// A model with k trendknots whose segment slopes are given (log scale).
knTable Model(int k, const std::vector<double>& slopes, double bic = 0.0) {
  // slopes must hold k + 1 values, one per segment, because the loops index it unchecked. With k =
  // 2 and slopes 0, 0.05, -0.05 the table gets three segments, trendknots 2000 and 2001, and slope
  // changes 0.05 and -0.10.
  knTable t;
  for (int s = 0; s <= k; ++s) {
    knLineSegment seg;
    seg.SetSlope(slopes[static_cast<size_t>(s)], 0.0, 0.0, 0.0, true);
    seg.SetIntercept(1.0, 0.0, 0.0, 0.0, true);
    t.AddLineSegment(seg);
  }
  for (int j = 0; j < k; ++j) t.AddTrendknot(2000.0 + j, 0.0, 0.0, false);
  for (int j = 0; j < k; ++j) t.AddSlopeDiff(slopes[j + 1] - slopes[j], 0.0, 0.0, 0.0, true);
  // Only slot 0 is filled here; a test that needs another criterion sets slots 1 to 3 on the
  // returned table.
  t.SetBICValue(0, bic);
  return t;
}

// Holds one record and one input that live through the whole test, so a second Select call sees
// the models, flags and settings left by the first unless the test replaces them.
class SelectionTest : public CalculatorTest {
 protected:
  knCalcData data_;
  knCalculator::FinalSelectionInput in_;
  // The two callbacks are the permuting step and the fitting step of the permutation test. FAIL()
  // returns only from the lambda, so a selection that wrongly calls one runs on, but the test is
  // marked as failed.
  knCalculator::PermutationSteps noSteps_{[](int16_t) { FAIL() << "no permutation expected"; },
                                          [](int16_t, kn::ColumnVector&) { FAIL() << "no fit expected"; }};
  void Select(const knCalculator::PermutationSteps& steps, knBackgroundProgressTrackerWithBar* tracker = nullptr,
              std::function<void()> unit = {}) {
    // An empty vector is passed for x, which is enough because the models are ready made. The
    // data-dependent test relies on it when it expects x.Nrows() to be 0 inside the rule.
    calc_->SelectFinalModel(data_, in_, steps, kn::ColumnVector(), tracker, unit);
  }
};

TEST_F(SelectionTest, CriterionTiesKeepTheSmallerNumberOfTrendknots) {
  // k = 1 and k = 2 share the minimum 4.0, so a comparison that also accepted equal values would
  // move on to 2.
  const double bics[] = {5.0, 4.0, 4.0};
  for (int k = 0; k < 3; ++k) data_.AddModel(Model(k, std::vector<double>(k + 1, 0.01), bics[k]));
  in_.iModelSelection = knSession::SEL_BIC;
  in_.wMaxK = 2;
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 1);
}

TEST_F(SelectionTest, EachMethodReadsItsCriterion) {
  // BIC favours k = 0, BIC3 k = 1, WBIC k = 2, the modified BIC k = 1.
  for (int k = 0; k < 3; ++k) {
    // Each slot gets 1.0 at the model it should favour and 2.0 elsewhere, so reading the wrong
    // slot usually shows up as a different best fit.
    knTable t = Model(k, std::vector<double>(k + 1, 0.01), k == 0 ? 1.0 : 2.0);
    t.SetBICValue(1, k == 1 ? 1.0 : 2.0);
    t.SetBICValue(2, k == 2 ? 1.0 : 2.0);
    t.SetBICValue(3, k == 1 ? 1.0 : 2.0);
    data_.AddModel(t);
  }
  in_.wMaxK = 2;
  // Pairs of session code and expected number of trendknots. Codes 1 and 5 both end at k = 0,
  // where only slot 0 is lowest, and code 6 at k = 2, where only slot 2 is. Codes 2 and 3 both end
  // at k = 1, because slots 1 and 3 are lowest at the same model.
  const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {6, 2}};
  for (auto [method, best] : cases) {
    SCOPED_TRACE(method);
    in_.iModelSelection = method;
    // Clears the result of the previous round, so that a selection which stored nothing could not
    // pass on an old value.
    data_.SetBestFit(-1);
    Select(noSteps_);
    EXPECT_EQ(data_.GetBestFit(), best);
  }
}

TEST_F(SelectionTest, MADWDWalksDownFromTheCandidateAndNeverTestsTheMinimum) {
  // Slopes 0.01 everywhere: adjoining APCs never differ by 1 point.
  for (int k = 0; k <= 3; ++k) data_.AddModel(Model(k, std::vector<double>(k + 1, 0.01), k == 3 ? 0.0 : 1.0));
  // Model 2 passes: its slopes differ by about 5 and 10 APC points.
  data_.GetModel(2) = Model(2, {0.0, 0.05, -0.05}, 1.0);
  in_.iModelSelection = knSession::SEL_BIC;
  in_.wMaxK = 3;
  in_.bMADWD = true;
  in_.dMinPPD = 1.0;
  // BIC proposes k = 3 (0.0 against 1.0), but its equal slopes fail the test. One step down, model
  // 2 has APCs of about 0, 5.13 and -4.88, so both neighbouring pairs differ by more than dMinPPD
  // = 1 and the walk stops before model 1.
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 2);
  EXPECT_FALSE(data_.GetModel(3).GetPassedMADWD());
  EXPECT_TRUE(data_.GetModel(2).GetPassedMADWD());
  // The result list is that of the last test (model 2: two comparisons).
  EXPECT_EQ(data_.GetMADWDResults().GetNumElements(), 2u);

  // No model passes: best fit minK, and model 0 keeps its default flag.
  data_.GetModel(2) = Model(2, std::vector<double>(3, 0.01), 1.0);
  // The same record is used again, now with equal slopes in model 2 as well. The candidate is
  // still 3, and the walk fails at 3, 2 and 1 before it ends at the minimum, which is accepted
  // without a test.
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 0);
  EXPECT_FALSE(data_.GetModel(1).GetPassedMADWD());
  EXPECT_TRUE(data_.GetModel(0).GetPassedMADWD());
}

TEST_F(SelectionTest, AnExactFitDecidesWithoutAnyTest) {
  for (int k = 0; k <= 3; ++k) data_.AddModel(Model(k, std::vector<double>(k + 1, 0.01)));
  in_.iModelSelection = knSession::SEL_PERMUTATION;
  in_.wMaxK = 3;
  // From k = 1 on the fit counts as exact, so the answer is 1 although wMaxK is 3. The permutation
  // method is set on purpose: noSteps_ would report a failure if a test were started in spite of
  // the exact fit.
  in_.wFirstExactFit = 1;
  in_.lNumDataSets = 1;
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 1);
  EXPECT_EQ(data_.GetNumFTests(), 0);
}

// The permutation test driven by scripted sums of squares.
TEST_F(SelectionTest, SequentialTestsWhenNoneRejects) {
  // The y values are all 0 because the fitting step below supplies the sums of squares itself.
  SetCohort(calctest::Range(30), {std::vector<double>(30, 0.0)});
  for (int k = 0; k <= 4; ++k) data_.AddModel(Model(k, std::vector<double>(k + 1, 0.01)));
  in_.iModelSelection = knSession::SEL_PERMUTATION;
  in_.wMaxK = 4;
  in_.lNumDataSets = 5;
  in_.dAlpha = 0.05;
  // The alternative fits no better than the permuted data: p = 1.
  knCalculator::PermutationSteps steps{[](int16_t) {},
                                       [](int16_t, kn::ColumnVector& sse) { sse = 10.0; }};
  // Counts the calls of the unit callback, which reports progress. Each test accounts for two of
  // them, so four tests give 8.
  int units = 0;
  Select(steps, nullptr, [&] { ++units; });
  ASSERT_EQ(data_.GetNumFTests(), 4);
  // Pairs of null and alternative. A test that does not reject lowers the alternative by one and
  // keeps the null at 0, so four tests lead from (0, 4) to (0, 1), and the null model 0 is what
  // remains.
  const int expected[4][2] = {{0, 4}, {0, 3}, {0, 2}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data_.GetFTest(i).GetNullNumKN(), expected[i][0]);
    EXPECT_EQ(data_.GetFTest(i).GetAltNumKN(), expected[i][1]);
    // The level is the overall alpha divided by the distance from the null to the maximum. The
    // null stays at 0, so it is 0.05 / 4 = 0.0125 in all four tests.
    EXPECT_DOUBLE_EQ(data_.GetFTest(i).GetAlpha(), 0.05 / 4);
  }
  EXPECT_EQ(data_.GetBestFit(), 0);
  EXPECT_EQ(units, 8);
}

TEST_F(SelectionTest, SequentialTestsWhenEveryTestRejects) {
  SetCohort(calctest::Range(30), {std::vector<double>(30, 0.0)});
  for (int k = 0; k <= 4; ++k) data_.AddModel(Model(k, std::vector<double>(k + 1, 0.01)));
  in_.iModelSelection = knSession::SEL_PERMUTATION;
  in_.wMaxK = 4;
  in_.lNumDataSets = 100;
  in_.dAlpha = 0.05;
  // The observed alternative fits far better than every permuted one:
  // p = 1/100 < every level.
  int16_t lastK0 = -1;
  // The permuting step records the null of the current test, and the fitting step compares against
  // it to tell the null fit from the alternative. This works only because permuting comes before
  // the fits of the same test.
  knCalculator::PermutationSteps steps{[&](int16_t k0) { lastK0 = k0; },
                                       [&](int16_t k, kn::ColumnVector& sse) {
                                         // Null fits keep 10 for all data sets, so the statistic
                                         // depends on the alternative alone.
                                         sse = 10.0;
                                         if (k != lastK0) {
                                           // Element 1 belongs to the observed data, the others to
                                           // the permuted sets. The drop from 10 to 1 is far
                                           // larger relative to the remaining error than the drop
                                           // from 10 to 9, so only the observed set reaches its
                                           // own statistic: 1 of 100.
                                           sse(1) = 1.0;
                                           for (int d = 2; d <= sse.Nrows(); ++d) sse(d) = 9.0;
                                         }
                                       }};
  Select(steps);
  ASSERT_EQ(data_.GetNumFTests(), 4);
  // A rejection raises the null by one and keeps the alternative at 4. The distance shrinks from 4
  // to 1, so the level grows from 0.0125 to the full 0.05.
  const double levels[4] = {0.05 / 4, 0.05 / 3, 0.05 / 2, 0.05};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(data_.GetFTest(i).GetNullNumKN(), i);
    EXPECT_EQ(data_.GetFTest(i).GetAltNumKN(), 4);
    EXPECT_DOUBLE_EQ(data_.GetFTest(i).GetAlpha(), levels[i]);
    EXPECT_DOUBLE_EQ(data_.GetFTest(i).GetPermPVal(), 0.01);
  }
  EXPECT_EQ(data_.GetBestFit(), 4);
}

TEST_F(SelectionTest, OneModelRunsNoTest) {
  data_.AddModel(Model(1, {0.01, 0.02}));
  in_.iModelSelection = knSession::SEL_PERMUTATION;
  // Minimum and maximum coincide, so there is no pair of models to test. The only model sits at
  // position 0, yet the best fit must be 1: the record stores a number of trendknots, not a
  // position.
  in_.wMinK = in_.wMaxK = 1;
  in_.lNumDataSets = 10;
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 1);
  EXPECT_EQ(data_.GetNumFTests(), 0);
}

TEST_F(SelectionTest, DataDependentSelectionStoresTheRulesFigures) {
  // minK 1: the candidate with k trendknots sits at position k - 1.
  for (int k = 1; k <= 3; ++k) {
    // Every segment of a model has the slope 0.01 * k, which makes the coefficients traceable: the
    // k = 3 model must hand 0.03 to the rule as its second coefficient. The CMSE of 0.5 * k
    // likewise shows which model it was taken from.
    knTable t = Model(k, std::vector<double>(k + 1, 0.01 * k), k == 3 ? 1.0 : 2.0);  // BIC: k = 3
    t.SetBICValue(1, k == 2 ? 1.0 : 2.0);                                           // BIC3: k = 2
    t.SetCMSE(0.5 * k);
    data_.AddModel(t);
  }
  in_.iModelSelection = knSession::SEL_DATA_DEPENDENT;
  in_.wMinK = 1;
  in_.wMaxK = 3;
  // Replaces the DeltaBIC rule with one that checks its arguments and returns fixed figures. The
  // expectations inside run while Select is working. If the rule were never called, the stored
  // figures checked after Select would not match.
  calc_->SetDeltaBICRule([](const kn::ColumnVector& x, const kn::Matrix&, const kn::ColumnVector& bB,
                              const kn::ColumnVector& b3, const kn::ColumnVector& tB, const kn::ColumnVector& t3,
                              int16_t kB, int16_t k3, double cmse) {
    EXPECT_EQ(x.Nrows(), 0);
    EXPECT_EQ(kB, 3);
    EXPECT_EQ(k3, 2);
    EXPECT_EQ(bB.Nrows(), 5);  // intercept, slope, 3 slope differences
    EXPECT_EQ(b3.Nrows(), 4);
    EXPECT_EQ(tB.Nrows(), 3);
    EXPECT_EQ(t3.Nrows(), 2);
    EXPECT_DOUBLE_EQ(bB(2), 0.03);
    EXPECT_DOUBLE_EQ(cmse, 1.5);  // the largest model's CMSE
    // The four figures are all different, so a value stored in the wrong field is noticed. They
    // need not agree with the decision, since the selection has only to pass them on.
    knCalculator::DeltaBICDecision d;
    d.wChosen = k3;
    d.bBICChosen = false;
    d.dBICDelta = 30.0;
    d.dBIC3Delta = 12.0;
    d.dThreshold = 10.0;
    d.dDValue = 200.0;
    return d;
  });
  Select(noSteps_);
  EXPECT_EQ(data_.GetBestFit(), 2);
  // 3 records that the BIC3 candidate was chosen. The next test also covers 1, which stands for
  // the BIC candidate.
  EXPECT_EQ(data_.GetSelectedModelSelTest(), 3);
  EXPECT_EQ(data_.GetSelectedModelBICBestKNNum(), 3);
  EXPECT_EQ(data_.GetSelectedModelBIC3BestKNNum(), 2);
  EXPECT_EQ(data_.GetSelectedModelBICDelta(), 30.0);
  EXPECT_EQ(data_.GetSelectedModelBIC3Delta(), 12.0);
  EXPECT_EQ(data_.GetSelectedModelThreshold(), 10.0);
  EXPECT_EQ(data_.GetSelectedModelDValue(), 200.0);

}

// The engine's DeltaBIC rule through SelectByDeltaBIC: BIC candidate k = 2
// (trendknots 2003, 2007), BIC3 candidate k = 1 (2005), on x = 2000..2011
// with S = I and the CMSE of the largest model (k = 2). The slope changes are
// scaled so that each candidate's delta is the wanted one: the delta is
// d^2 z'Rz / CMSE, so d = sqrt(target / delta at d = 1).
TEST_F(SelectionTest, DataDependentSelectionRunsTheEnginesDeltaBICRule) {
  kn::ColumnVector x(12);
  OneDimensionArray<kn::ColumnVector> xs(1);
  for (int i = 1; i <= 12; ++i) x(i) = 1999.0 + i;
  xs[0] = x;
  const kn::Matrix S = kn::Identity(12);
  const double cmse = 0.5;
  // Computes the delta of a candidate without going through a record. The coefficient vector is
  // intercept, slope and then one slope change per trendknot, hence size knots + 2 and changes
  // from index 3 on; knots and d must have equal length.
  auto unitDelta = [&](const std::vector<double>& knots, const std::vector<double>& d) {
    kn::ColumnVector b(static_cast<int32_t>(knots.size()) + 2), t(static_cast<int32_t>(knots.size()));
    b(1) = 1.0;
    b(2) = 0.1;
    for (size_t j = 0; j < knots.size(); ++j) {
      b(static_cast<int32_t>(j) + 3) = d[j];
      t(static_cast<int32_t>(j) + 1) = knots[j];
    }
    return BaseKNRegModel::calc_DeltaBIC(xs, S, b, t, cmse);
  };
  // The first trendknot of the BIC candidate carries a large change, so the
  // second one gives the smallest delta.
  const double big = 1e3;
  const double unitB = unitDelta({2003.0, 2007.0}, {big, 1.0});
  const double unit3 = unitDelta({2005.0}, {1.0});
  ASSERT_GT(unitB, 0.0);
  ASSERT_GT(unit3, 0.0);
  // Doubling the first change must leave the delta exactly as it was. That shows the value comes
  // from the second trendknot, which the scaling of that change below depends on.
  ASSERT_EQ(unitB, unitDelta({2003.0, 2007.0}, {2.0 * big, 1.0}));  // the second trendknot's

  struct Case {
    double deltaBIC, deltaBIC3;
    int bestFit, test;
  };
  // The threshold is 10 and the D value 200. Deltas of 4 and 7 lie below the threshold and BIC
  // keeps its k = 2. With 30 and 12 both lie between the two limits and BIC3 wins with k = 1. A
  // BIC delta of 250 exceeds 200 and the choice returns to BIC.
  const Case cases[] = {{4.0, 7.0, 2, 1}, {30.0, 12.0, 1, 3}, {250.0, 20.0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deltaBIC);
    // Starts from an empty record, because AddModel appends and the models of the previous case
    // would otherwise keep the first three positions.
    data_ = knCalcData();
    auto model = [&](const std::vector<double>& knots, const std::vector<double>& d) {
      knTable t;
      double slope = 0.1;
      // Segment s gets the starting slope 0.1 plus the first s changes, which keeps the segment
      // slopes consistent with the slope changes added below. The last segment has no change after
      // it, hence the guard on s.
      for (size_t s = 0; s <= knots.size(); ++s) {
        knLineSegment seg;
        seg.SetIntercept(1.0, 0.0, 0.0, 0.0, true);
        seg.SetSlope(slope, 0.0, 0.0, 0.0, true);
        t.AddLineSegment(seg);
        if (s < knots.size()) slope += d[s];
      }
      for (size_t j = 0; j < knots.size(); ++j) {
        t.AddTrendknot(knots[j], 0.0, 0.0, false);
        t.AddSlopeDiff(d[j], 0.0, 0.0, 0.0, true);
      }
      t.SetCMSE(cmse);
      return t;
    };
    data_.AddModel(model({}, {}));
    // The delta grows with the square of the change. For a target of 12 the change is sqrt(12 /
    // unit3), and squaring it times unit3 gives 12 again.
    data_.AddModel(model({2005.0}, {std::sqrt(c.deltaBIC3 / unit3)}));
    data_.AddModel(model({2003.0, 2007.0}, {big, std::sqrt(c.deltaBIC / unitB)}));
    // The models carry no criterion values, so the two candidates, k = 2 for BIC and k = 1 for
    // BIC3, come in through the call.
    calc_->SelectByDeltaBIC(data_, 0, 2, 1, 0, 2, x, S);
    EXPECT_EQ(data_.GetBestFit(), c.bestFit);
    EXPECT_EQ(data_.GetSelectedModelSelTest(), c.test);
    EXPECT_EQ(data_.GetSelectedModelBICBestKNNum(), 2);
    EXPECT_EQ(data_.GetSelectedModelBIC3BestKNNum(), 1);
    // The tolerance is relative, as the square root and the later squaring do not give the target
    // back to the last bit.
    EXPECT_NEAR(data_.GetSelectedModelBICDelta(), c.deltaBIC, 1e-9 * c.deltaBIC);
    EXPECT_NEAR(data_.GetSelectedModelBIC3Delta(), c.deltaBIC3, 1e-9 * c.deltaBIC3);
    EXPECT_EQ(data_.GetSelectedModelThreshold(), 10.0);
    EXPECT_EQ(data_.GetSelectedModelDValue(), 200.0);
  }
}

// ---- the whole cohort against the independent implementation ----------------

struct RefCohort {
  // x, y and w are the input of the fit; v holds the expected results under their keys, such as
  // "bic_k" or "wbic_slopes".
  std::string name;
  bool log = false;
  std::vector<double> x, y, w;
  std::map<std::string, std::vector<double>> v;
};

std::vector<RefCohort> LoadCohorts() {
  std::vector<RefCohort> out;
  // "cohort <name> <log> <n>", then "<key> <numbers>" lines up to "end".
  for (const tktest::RefLine& line :
       tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/selection_reference.txt")) {
    const std::string& key = line.Tag();
    if (key == "cohort") {
      out.emplace_back();
      out.back().name = line.Text(1);
      out.back().log = line.Int(2) != 0;
      continue;
    }
    // Lines before the first cohort are skipped. The "end" line carries no data, and a new
    // "cohort" line is what starts the next entry.
    if (key == "end" || out.empty()) continue;
    const std::vector<double> vals = line.Numbers(1);
    RefCohort& c = out.back();
    if (key == "x") c.x = vals;
    else if (key == "y") c.y = vals;
    else if (key == "w") c.w = vals;
    else c.v[key] = vals;
  }
  return out;
}

// Supplies the setup shared by the whole-cohort tests. Session values not set by Run stay as the
// test left them, which is how the empirical-quantile test passes in its resampling settings.
class CohortSelectionTest : public CalculatorTest {
 protected:
  // Runs SelMod on the cohort; the holder owns the record.
  knCalcData* Run(const RefCohort& c, int method, knBackgroundProgressTrackerWithBar* tracker = nullptr,
                  int ci = knSession::CI_PARAMETRIC) {
    // Zero to three trendknots are fitted, so a complete run leaves four models and GetModel(k) is
    // the model with k trendknots.
    knSession& s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 3);
    s.SetInt(knSession::NV_MODEL_SELECTION, method);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 200);
    s.SetInt(knSession::NV_PERM_SEED, 8111);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_CI_METHOD, ci);
    s.SetBool(knSession::NV_LOG_MODEL, c.log);
    s.SetBool(knSession::NV_VARYING_OBS, false);
    std::vector<double> se(c.w.size());
    // The standard error is the inverse root of the weight, so a weight of 4 becomes 0.5. The
    // weights must be positive.
    for (size_t i = 0; i < se.size(); ++i) se[i] = 1.0 / std::sqrt(c.w[i]);
    // A new calculator for each run keeps state of an earlier cohort out of the results. It has to
    // exist before SetCohort, and the cohort has to be in place before SelMod.
    calc_ = std::make_unique<knCalculator>(nullptr, handler_.get());
    SetCohort(c.x, {c.y}, c.w, se);
    auto* data = new knCalcData();
    calc_->SelMod(data, tracker, 0, 0, &holder_);
    return data;
  }
  // Gathers the records of all runs in a test, so the pointer from an earlier Run call stays
  // usable while later ones are made.
  knCalcDataHandler holder_;
};

// The permutation test of a 44-year cohort up to 7 trendknots: its searches
// of the permuted data sets are large enough to be pruned, and skipping
// placements leaves every test (p-value, statistic, permutations), every
// model's SSE and the chosen model bit for bit as the exhaustive searches.
TEST_F(CohortSelectionTest, PrunedPermutationSearchesGiveTheExhaustiveTests) {
  const int n = 44;
  std::vector<double> x(n), y(n), w(n), se(n);
  std::mt19937 rng(20261228u);
  // Adding 0.5 before dividing by 2^32 keeps the result strictly between 0 and 1, so the logarithm
  // taken of it below is finite.
  auto unit = [&] { return (static_cast<double>(rng()) + 0.5) / 4294967296.0; };
  for (int i = 0; i < n; ++i) {
    const double u = i / (n - 1.0);
    x[i] = 1975 + i;
    // On the unit scale the slope is 0.4, then -0.9 after 0.3, 0.7 after 0.6 and -0.2 after 0.8.
    // These three clear bends give the tests something to find.
    const double trend = 4.0 + 0.4 * u - 1.3 * std::max(u - 0.3, 0.0) + 1.6 * std::max(u - 0.6, 0.0) -
                         0.9 * std::max(u - 0.8, 0.0);
    se[i] = 0.02 + 0.02 * unit();
    // Box-Muller: two uniform numbers give one standard normal deviate. The standard fixes the
    // output of mt19937 but not that of std::normal_distribution, which could differ between
    // libraries.
    const double z = std::sqrt(-2.0 * std::log(unit())) * std::cos(6.283185307179586 * unit());
    y[i] = std::exp(trend + se[i] * z);
    w[i] = 1.0 / (se[i] * se[i]);
  }
  std::vector<double> results[2];
  // The first round searches exhaustively, the second with pruning. Session, seed and cohort are
  // the same in both, so the search mode is the only difference.
  for (int pruned = 0; pruned < 2; ++pruned) {
    knSession& s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 7);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
    s.SetInt(knSession::NV_PERM_SEED, 8111);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
    s.SetBool(knSession::NV_LOG_MODEL, true);
    s.SetBool(knSession::NV_VARYING_OBS, false);
    calc_ = std::make_unique<knCalculator>(nullptr, handler_.get());
    calc_->SetPruneSearch(pruned == 1);
    SetCohort(x, {y}, w, se);
    auto* data = new knCalcData();
    calc_->SelMod(data, nullptr, 0, 0, &holder_);
    // Layout: p-value, statistic and number of permutations for each test, then one SSE per model,
    // then the best fit. Both rounds must fill it in this order for the comparison to make sense.
    std::vector<double>& r = results[pruned];
    ASSERT_GT(data->GetNumFTests(), 0);
    for (int i = 0; i < data->GetNumFTests(); ++i) {
      const knFTest& f = data->GetFTest(i);
      r.insert(r.end(), {f.GetPermPVal(), f.GetFStat(), static_cast<double>(f.GetNumPerm())});
    }
    for (int m = 0; m < data->GetNumModels(); ++m) r.push_back(data->GetModel(m).GetSSE());
    r.push_back(data->GetBestFit());
  }
  // Equal length has to be established first, because memcmp reads as many bytes from the second
  // vector as the first one holds.
  ASSERT_EQ(results[0].size(), results[1].size());
  // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as different.
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), sizeof(double) * results[0].size()), 0);
}

TEST_F(CohortSelectionTest, SelectionAgreesWithTheIndependentImplementation) {
  const std::vector<RefCohort> cohorts = LoadCohorts();
  ASSERT_EQ(cohorts.size(), 4u);
  for (const RefCohort& c : cohorts) {
    const std::pair<const char*, int> methods[] = {
        {"bic", knSession::SEL_BIC}, {"wbic", knSession::SEL_WBIC}, {"perm", knSession::SEL_PERMUTATION}};
    for (auto [label, method] : methods) {
      SCOPED_TRACE(c.name + " " + label);
      const knCalcData* d = Run(c, method);
      const std::string L(label);
      const int k = static_cast<int>(c.v.at(L + "_k")[0]);
      ASSERT_EQ(d->GetNumModels(), 4);
      // Stops here if the choice differs, since the trendknots and slopes that follow describe the
      // chosen model only.
      ASSERT_EQ(d->GetBestFit(), k);
      const knTable& t = d->GetModel(k);
      const std::vector<double>& knots = c.v.at(L + "_knots");
      ASSERT_EQ(t.GetNumTrendknots(), knots.size());
      for (size_t j = 0; j < knots.size(); ++j) EXPECT_EQ(t.GetTrendknot(static_cast<uint32_t>(j)).GetValue(), knots[j]);
      const std::vector<double>& slopes = c.v.at(L + "_slopes");
      for (size_t j = 0; j < slopes.size(); ++j) {
        const knLineSegment& seg = t.GetLineSegment(static_cast<uint32_t>(j));
        // The small absolute part keeps the tolerance above zero for slopes close to 0, where a
        // purely relative one would vanish.
        EXPECT_NEAR(seg.GetSlope().GetBHat(), slopes[j], 1e-9 * std::fabs(slopes[j]) + 1e-13);
        if (c.log) {
          // A log-scale slope b corresponds to a yearly change of 100 (e^b - 1) percent, for
          // example about 2.02 for b = 0.02.
          const double apc = 100.0 * (std::exp(slopes[j]) - 1.0);
          EXPECT_NEAR(seg.GetAPC().GetValue(), apc, 1e-9 * std::fabs(apc) + 1e-11);
        }
      }
      if (method == knSession::SEL_WBIC) {
        const std::vector<double>& w = c.v.at("weights");
        // Slot 4 holds the weight used by weighted BIC. Model 0 has no trendknots, and its weight
        // must be exactly 0, so it is checked apart from the loop.
        for (int m = 1; m <= 3; ++m) EXPECT_NEAR(d->GetModel(m).GetBICValue(4), w[m], 1e-9);
        EXPECT_EQ(d->GetModel(0).GetBICValue(4), 0.0);
      }
      if (method == knSession::SEL_PERMUTATION) {
        const std::vector<double>& tests = c.v.at("tests");
        // The reference lists three numbers per test: null, alternative and the count behind the
        // p-value.
        ASSERT_EQ(static_cast<size_t>(d->GetNumFTests()) * 3, tests.size());
        for (int i = 0; i < d->GetNumFTests(); ++i) {
          const knFTest& f = d->GetFTest(i);
          EXPECT_EQ(f.GetNullNumKN(), tests[3 * i]);
          EXPECT_EQ(f.GetAltNumKN(), tests[3 * i + 1]);
          // The 200 permutations and the observed data make 201 sets, so the smallest possible
          // p-value is 1 / 201, about 0.005. Dividing the integer count here allows an exact
          // comparison.
          EXPECT_EQ(f.GetPermPVal(), tests[3 * i + 2] / 201.0);
          EXPECT_EQ(f.GetNumPerm(), 201);
        }
      } else {
        EXPECT_EQ(d->GetNumFTests(), 0);
      }
    }
  }
}

// The default session (WBIC, empirical-quantile intervals, 5001 resamples,
// second variant, constant seed 10000) against the independent replay of the
// resampling: the selected model's APC, AAPC (full range, last 10) and
// trendknot limits and p-values.
TEST_F(CohortSelectionTest, DefaultSessionEmpiricalQuantileIntervalsAgreeWithTheIndependentReplay) {
  int checked = 0;
  for (const RefCohort& c : LoadCohorts()) {
    if (!c.log) continue;
    SCOPED_TRACE(c.name);
    // Run does not touch the settings made here, so they are still in force when it calls SelMod.
    knSession& s = Session();
    s.SetInt(knSession::NV_NUM_RESAMPLES, 5001);
    s.SetInt(knSession::NV_EMPQ_METHOD, 1);
    s.SetInt(knSession::NV_EMPQ_SEED, 10000);
    s.SetInt(knSession::NV_EMPQ_SEED_TYPE, knSession::EMPQ_SEED_CONSTANT);
    s.SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, false);
    s.SetDouble(knSession::NV_AAPC_SIG_LEVEL, 0.05);
    knAAPCRanges r;
    r.SetFullRange(true);
    KnVector<int32_t> last;
    last.AddElement(10);
    r.SetLastObsVector(last);
    s.SetAAPCRanges(r);
    const knCalcData* d = Run(c, knSession::SEL_WBIC, nullptr, knSession::CI_EMPIRICAL_QUANTILE);
    const int k = static_cast<int>(c.v.at("wbic_k")[0]);
    ASSERT_EQ(d->GetBestFit(), k);
    const knTable& t = d->GetModel(k);
    auto close = [](double got, double want) { EXPECT_NEAR(got, want, 1e-8 * std::fabs(want) + 1e-12); };
    const std::vector<double>& apc = c.v.at("eq_apc");
    // Three numbers per segment: lower limit, upper limit and p-value. The AAPC list has the same
    // layout, while the trendknot list has only the two limits.
    ASSERT_EQ(apc.size(), 3u * (k + 1));
    for (int j = 0; j <= k; ++j) {
      const knEstValue& v = t.GetLineSegment(static_cast<uint32_t>(j)).GetAPC();
      EXPECT_TRUE(v.HasValidCI());
      close(v.GetLower(), apc[3 * j]);
      close(v.GetUpper(), apc[3 * j + 1]);
      EXPECT_EQ(v.GetPValue(), apc[3 * j + 2]);
    }
    const std::vector<double>& aapc = c.v.at("eq_aapc");
    ASSERT_EQ(t.GetNumAAPCs(), 2u);
    for (uint32_t a = 0; a < 2; ++a) {
      const knEstValue& v = t.GetAAPC(a).GetAAPC();
      EXPECT_TRUE(v.HasValidCI());
      close(v.GetLower(), aapc[3 * a]);
      close(v.GetUpper(), aapc[3 * a + 1]);
      EXPECT_EQ(v.GetPValue(), aapc[3 * a + 2]);
    }
    // The range of the last ten observations starts at the tenth x from the end; yearly data
    // ending in 2019 would start at 2010.
    EXPECT_EQ(t.GetAAPC(1).GetRange().GetStart(), c.x[c.x.size() - 10]);
    const std::vector<double>& tau = c.v.at("eq_tau");
    ASSERT_EQ(tau.size(), 2u * k);
    for (int j = 0; j < k; ++j) {
      const knEstValue& v = t.GetTrendknot(static_cast<uint32_t>(j));
      EXPECT_TRUE(v.HasValidCI());
      EXPECT_EQ(v.GetLower(), tau[2 * j]);
      EXPECT_EQ(v.GetUpper(), tau[2 * j + 1]);
    }
    ++checked;
  }
  // Guards against a pass without work: if no cohort were on the log scale, the loop would skip
  // them all.
  EXPECT_EQ(checked, 3);
}

TEST_F(CohortSelectionTest, RerunsGiveIdenticalResultsAndProgressEndsAt100) {
  const RefCohort c = LoadCohorts().at(1);
  std::atomic<bool> cancel{false};
  knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
  const knCalcData* a = Run(c, knSession::SEL_PERMUTATION, &tracker);
  EXPECT_EQ(tracker.GetPosition(), 100);
  EXPECT_FALSE(tracker.GetStarted());
  // The second run has no tracker, so the comparison also shows that reporting progress does not
  // change the tests.
  const knCalcData* b = Run(c, knSession::SEL_PERMUTATION);
  ASSERT_EQ(a->GetNumFTests(), b->GetNumFTests());
  for (int i = 0; i < a->GetNumFTests(); ++i) EXPECT_TRUE(a->GetFTest(i) == b->GetFTest(i));
  EXPECT_EQ(holder_.GetNumCalcData(), 2);
}

// A parent that reports a cancel once the cohort's bar reaches a position.
class CancelAtPosition : public KnNullProgress {
 public:
  // Set only after construction, because the tracker needs the parent's address first. Until then
  // the null check answers "not cancelled".
  knBackgroundProgressTrackerWithBar* tracker = nullptr;
  int32_t at = 0;
  bool GetIsCancelled() override { return tracker != nullptr && tracker->GetPosition() >= at; }
};

TEST_F(CohortSelectionTest, ACancelDuringTheTestsStillFilesTheRecord) {
  const RefCohort c = LoadCohorts().at(1);
  CancelAtPosition parent;
  knBackgroundProgressTrackerWithBar tracker(&parent, 0, 100, 0, nullptr);
  parent.tracker = &tracker;
  // T = 3 * 3 + 1 = 10 units shown over 11: the four fits end at 36, the
  // first permutation fit at 45.
  parent.at = 45;
  // Position 45 is reached after the first of the two fits of the first test. That test stays
  // incomplete and is not recorded, while the four models fitted before it are kept.
  knCalcData* d = Run(c, knSession::SEL_PERMUTATION, &tracker);
  EXPECT_EQ(holder_.GetNumCalcData(), 1);
  EXPECT_EQ(holder_.GetCalcData(0), d);
  EXPECT_EQ(d->GetNumModels(), 4);
  EXPECT_EQ(d->GetNumFTests(), 0);
  EXPECT_EQ(d->GetBestFit(), 0);
  EXPECT_EQ(std::string(tracker.GetProcessText().GetCString()), "Cancelling...");
  // The bar is still brought to its end after a cancel, just as after a complete run.
  EXPECT_EQ(tracker.GetPosition(), 100);
}

}  // namespace

namespace {

// Error model 3 borrows the record's weight matrix for the cohort's fit only:
// the calculator does not keep the pointer for the next cohort.
TEST_F(CohortSelectionTest, SuppliedVarianceMatrixIsNotKeptAfterTheCohort) {
  const RefCohort c = LoadCohorts().at(0);
  const int n = static_cast<int>(c.x.size());
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  Session().SetInt(knSession::NV_MIN_KNOTS, 0);
  Session().SetInt(knSession::NV_MAX_KNOTS, 1);
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  Session().SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  Session().SetBool(knSession::NV_LOG_MODEL, c.log);
  std::vector<double> se(c.w.size());
  for (size_t i = 0; i < se.size(); ++i) se[i] = 1.0 / std::sqrt(c.w[i]);
  calc_ = std::make_unique<knCalculator>(nullptr, handler_.get());
  SetCohort(c.x, {c.y}, c.w, se);
  knCalcData::DoubleRows V;
  // A diagonal matrix of 1 / w states the same variances as the weights, with no covariance
  // between observations.
  for (int i = 0; i < n; ++i) {
    KnVector<double> row;
    for (int j = 0; j < n; ++j) row.AddElement(i == j ? 1.0 / c.w[i] : 0.0);
    V.AddElement(row);
  }
  kn::ColumnVector y(n);
  // The column vector counts from 1 and the cohort's vector from 0, hence the shift by one.
  for (int i = 1; i <= n; ++i) y(i) = c.y[i - 1];
  auto* data = new knCalcData();
  ASSERT_TRUE(data->SetVarianceCovarianceMatrix(V, y, false));
  calc_->SelMod(data, nullptr, 0, 0, &holder_);
  EXPECT_EQ(data->GetNumModels(), 2);
  // The matrix belongs to the record, which the holder now owns. A pointer kept here would dangle
  // once that record is deleted.
  EXPECT_EQ(calc_->gpmVarCovar, nullptr);
}

}  // namespace
