#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "input/WorkerThreadPool.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knFTest.h"
#include "stats/MTRandomState.h"
#include "support/RunInPool.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// A cohort tracker that keeps every bar position and raises the cancel flag
// after a given number of them (0: never).
class RecordingTracker : public knBackgroundProgressTrackerWithBar {
 public:
  explicit RecordingTracker(int32_t cancelAfter)
      : knBackgroundProgressTrackerWithBar(nullptr, 0, 100, 0, &cancel_), cancelAfter_(cancelAfter) {}
  void SetPosition(int32_t iPosition) override {
    knBackgroundProgressTrackerWithBar::SetPosition(iPosition);
    positions.push_back(iPosition);
    if (cancelAfter_ > 0 && static_cast<int32_t>(positions.size()) == cancelAfter_) cancel_.store(true);
  }
  std::vector<int32_t> positions;

 private:
  std::atomic<bool> cancel_{false};
  int32_t cancelAfter_;
};

struct Case {
  const char* name;
  int n;
  int minK, maxK;
  int pvalueMethod;  // 0 B-value rule, 1 curtailed, 2 every permutation
  int perms;
  bool log;
  bool weights;      // unequal weights and standard errors
  bool suppliedVar;  // a supplied variance-covariance matrix (non-diagonal T)
  double bend, noise;
  int cancelAfter;  // bar positions before a cancel (0: none)
};

// Everything a run leaves that the blocks must reproduce.
struct Outcome {
  std::vector<double> tests;  // every number of every F test record
  int bestFit = -1;
  int64_t configurations = 0;
  std::vector<double> y;       // gpmY after the run (observed, last data set)
  std::vector<double> bestXWX; // gsmBestXWX after the run
  std::vector<double> draws;   // the generator's next draws
  std::vector<int32_t> positions;
};

class PermutationBatch : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    knSession& s = Session();
    s.SetInt(knSession::NV_FIT_METHOD, 1);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_PERM_SEED, 0);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  }

  Outcome Run(const Case& c, bool blocked) {
    knSession& s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, c.minK);
    s.SetInt(knSession::NV_MAX_KNOTS, c.maxK);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, c.perms);
    s.SetInt(knSession::NV_PERM_PVALUE_METHOD, c.pvalueMethod);
    s.SetBool(knSession::NV_LOG_MODEL, c.log);
    s.SetInt(knSession::NV_AUTOCORRELATION, c.suppliedVar ? 3 : 0);
    std::vector<double> x = Range(c.n, 1990.0), y(c.n), w(c.n), se(c.n);
    for (int i = 0; i < c.n; ++i) {
      const double mean = 3.0 + 0.05 * i - (0.05 + c.bend) * std::max(0.0, i - 0.45 * c.n);
      y[i] = (c.log ? std::log(20.0) : 0.0) + mean + c.noise * std::sin(2.7 * i + 0.3 * i * i);
      se[i] = c.weights ? 0.4 + 0.3 * std::fabs(std::cos(1.3 * i)) : 1.0;
      w[i] = 1.0 / (se[i] * se[i]);
    }
    SetCohort(x, {y}, w, se);
    calc_->SetBatchPermutations(blocked);
    calc_->SetPruneSearch(prune_);
    calc_->ResetHudsonConfigurations();
    auto holder = std::make_unique<knCalcDataHandler>(0);
    auto* data = new knCalcData();
    holder->AddCalcData(data);
    if (c.suppliedVar) {
      knCalcData::DoubleRows V;
      for (int i = 0; i < c.n; ++i) {
        KnVector<double> row;
        for (int j = 0; j < c.n; ++j)
          row.AddElement(i == j ? se[i] * se[i] : (std::abs(i - j) == 1 ? 0.3 * se[i] * se[j] : 0.0));
        V.AddElement(row);
      }
      kn::ColumnVector yv(c.n);
      for (int i = 1; i <= c.n; ++i) yv(i) = y[i - 1];
      EXPECT_TRUE(data->SetVarianceCovarianceMatrix(V, yv, false));
    }
    RecordingTracker tracker(c.cancelAfter);
    calc_->SelModESR(data, &tracker, 0, 0, nullptr);

    Outcome o;
    for (int t = 0; t < data->GetNumFTests(); ++t) {
      const knFTest& f = data->GetFTest(t);
      o.tests.insert(o.tests.end(),
                     {static_cast<double>(f.GetNullNumKN()), static_cast<double>(f.GetAltNumKN()), f.GetFStat(),
                      f.GetFPVal(), f.GetPermPVal(), static_cast<double>(f.GetNumPerm()), f.GetAlpha(),
                      static_cast<double>(f.GetDegFdmDenom()), static_cast<double>(f.GetStandardDegFdmNum(0)),
                      static_cast<double>(f.GetStandardDegFdmNum(1)), f.GetAltFStat(), f.GetAltFPVal(),
                      f.GetHasAltDegFdm() ? 1.0 : 0.0});
    }
    o.bestFit = data->GetBestFit();
    o.configurations = calc_->GetHudsonConfigurations();
    const kn::Matrix& Y = *calc_->gpmY;
    o.y.push_back(Y.Ncols());
    for (int i = 0; i < Y.Nrows(); ++i)
      for (int j = 0; j < Y.Ncols(); ++j) o.y.push_back(Y.element(i, j));
    const kn::SymmetricMatrix& B = calc_->gsmBestXWX;
    for (int i = 0; i < B.Nrows(); ++i)
      for (int j = 0; j <= i; ++j) o.bestXWX.push_back(B.element(i, j));
    // 2000 draws cover more than the 624 words and a regeneration: equal
    // draws mean equal states.
    for (int i = 0; i < 2000; ++i) o.draws.push_back(calc_->gpMTState->GetRandom());
    o.positions = tracker.positions;
    return o;
  }

  bool prune_ = false;  // the blocks' searches pruned
};

// Every part of two outcomes agrees.
void ExpectSameOutcome(const Outcome& got, const Outcome& ref) {
  EXPECT_EQ(got.tests, ref.tests);
  EXPECT_EQ(got.bestFit, ref.bestFit);
  EXPECT_EQ(got.configurations, ref.configurations);
  EXPECT_EQ(got.y, ref.y);
  EXPECT_EQ(got.bestXWX, ref.bestXWX);
  EXPECT_EQ(got.draws, ref.draws);
  EXPECT_EQ(got.positions, ref.positions);
}

// Block boundaries: data sets 2..17, 18..49, 50..113, ... (16 doubling).
bool EndsABlock(int trials) {
  for (int last = 1, b = 16; last < trials; b = b * 2 > 1024 ? 1024 : b * 2) {
    last += b;
    if (last == trials) return true;
  }
  return false;
}

// The blocked tests give the one-by-one results bit for bit: every F test
// record (p-values, statistics, counts), the selected model, Hudson's work,
// the data left in gpmY, the generator's state after the tests and every
// progress step, with and without early stopping, on a table of cohorts.
TEST_F(PermutationBatch, BlocksReproduceOneByOneBitForBit) {
  const Case cases[] = {
      {"B-value rule, 0-2, linear", 16, 0, 2, 0, 499, false, false, false, 0.15, 0.6, 0},
      {"B-value rule, null holds", 16, 0, 1, 0, 1499, false, false, false, -0.05, 1.5, 0},
      {"curtailed rule, 0-3, log, weights", 20, 0, 3, 1, 999, true, true, false, 0.2, 0.08, 0},
      {"curtailed rule, 1-3, linear, weights", 22, 1, 3, 1, 1499, false, true, false, 0.3, 0.4, 0},
      {"every permutation, 0-2, log", 18, 0, 2, 2, 299, true, false, false, 0.1, 0.05, 0},
      {"every permutation, 0-1, weights", 15, 0, 1, 2, 1200, false, true, false, 0.2, 0.5, 0},
      {"B-value rule, supplied variances", 14, 0, 2, 0, 399, false, true, true, 0.25, 0.3, 0},
      {"every permutation, supplied variances", 14, 0, 1, 2, 99, true, true, true, 0.1, 0.05, 0},
      {"cancel inside the second test", 16, 0, 2, 2, 199, false, false, false, 0.15, 0.6, 260},
      {"cancel inside a block", 16, 0, 2, 0, 499, false, true, false, 0.15, 0.6, 7},
  };
  int insideBlock = 0, stopped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome ref = Run(c, false);
    const Outcome got = Run(c, true);
    ASSERT_FALSE(ref.positions.empty());
    ExpectSameOutcome(got, ref);
    for (size_t t = 5; t < ref.tests.size(); t += 13) {
      const int trials = static_cast<int>(ref.tests[t]);
      if (trials > c.perms) continue;
      ++stopped;
      if (!EndsABlock(trials)) ++insideBlock;
    }
    if (c.cancelAfter > 0) {
      EXPECT_EQ(static_cast<int32_t>(ref.positions.size()), c.cancelAfter + 1);
    }
  }
  // The table exercises stops inside a block (the rewound generator).
  EXPECT_GE(stopped, 4);
  EXPECT_GE(insideBlock, 3);
}

// With the pruned block searches, the same (their minima are the
// exhaustive ones bit for bit), stops, cancels and supplied variances (no
// bound: every placement) included.
TEST_F(PermutationBatch, PrunedBlocksReproduceOneByOneBitForBit) {
  const Case cases[] = {
      {"every permutation, 0-3, log, weights", 24, 0, 3, 2, 299, true, true, false, 0.2, 0.08, 0},
      {"B-value rule, 0-4, linear", 26, 0, 4, 0, 499, false, false, false, 0.15, 0.6, 0},
      {"curtailed rule, 1-3, linear, weights", 22, 1, 3, 1, 1499, false, true, false, 0.3, 0.4, 0},
      {"every permutation, supplied variances", 14, 0, 1, 2, 99, true, true, true, 0.1, 0.05, 0},
      {"cancel inside a block", 16, 0, 2, 0, 499, false, true, false, 0.15, 0.6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome ref = Run(c, false);
    prune_ = true;
    const Outcome got = Run(c, true);
    prune_ = false;
    ExpectSameOutcome(got, ref);
  }
}

class PermutationBatchThreads : public PermutationBatch {
 protected:
  void SetUp() override {
    PermutationBatch::SetUp();
    // A pool of one worker has nobody to share with.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  }
  // Runs c in pieces on a pool's idle workers (RunInPool) and one data set at
  // a time; the results agree (with Hudson's refinement: its work count and
  // best fit's X'WX too).
  void ExpectPoolGivesOneByOne(const Case& c, bool refinement);
};

using tktest::RunInPool;

void PermutationBatchThreads::ExpectPoolGivesOneByOne(const Case& c, bool refinement) {
  const Outcome ref = Run(c, false);
  Outcome got;
  RunInPool([&] { got = Run(c, true); });
  EXPECT_EQ(got.tests, ref.tests);
  EXPECT_EQ(got.bestFit, ref.bestFit);
  EXPECT_EQ(got.y, ref.y);
  EXPECT_EQ(got.draws, ref.draws);
  EXPECT_EQ(got.positions, ref.positions);
  if (refinement) {
    EXPECT_EQ(got.configurations, ref.configurations);
    EXPECT_EQ(got.bestXWX, ref.bestXWX);
  }
}

// Blocks of 512 and 1024 data sets are searched in pieces by the pool's idle
// workers: the results are still those of one data set at a time on one
// thread.
TEST_F(PermutationBatchThreads, BlocksSharedWithIdleWorkersGiveTheOneByOneResults) {
  const Case c = {"every permutation, 2000 data sets", 16, 0, 2, 2, 1999, false, true, false, 0.15, 0.6, 0};
  ExpectPoolGivesOneByOne(c, false);
}

// The pruned block searches shared with the idle workers: the same.
TEST_F(PermutationBatchThreads, PrunedBlocksSharedWithIdleWorkersGiveTheOneByOneResults) {
  const Case c = {"every permutation, 1200 data sets", 24, 0, 3, 2, 1199, true, true, false, 0.2, 0.3, 0};
  prune_ = true;
  ExpectPoolGivesOneByOne(c, true);
}

// Hudson's refinement of a block runs in pieces on the idle workers too:
// stops and cancels inside a block, Hudson's work count and the generator
// still come out as one data set at a time on one thread.
TEST_F(PermutationBatchThreads, RefinementSharedWithIdleWorkersStopsAndCancelsAsOneByOne) {
  const Case cases[] = {
      {"B-value rule, 0-3, weights", 20, 0, 3, 0, 1999, false, true, false, 0.2, 0.3, 0},
      {"curtailed rule, 1-3, log", 22, 1, 3, 1, 1499, true, false, false, 0.3, 0.08, 0},
      {"cancel inside a large block", 16, 0, 2, 2, 1999, false, true, false, 0.15, 0.6, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPoolGivesOneByOne(c, true);
  }
}

}  // namespace
