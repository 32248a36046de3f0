#include "engine/calculator/knGridSearchKernel.h"

#include <gtest/gtest.h>

#include <Eigen/QR>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "engine/calculator/CalculatorFixture.h"
#include "input/WorkerThreadPool.h"
#include "stats/RandomZeroToOne.h"
#include "support/RunInPool.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// The kernel's profile (g1, G grid points by k trendknots) against the plain
// enumeration's (g2): the 1e50 marks exactly, the rest within 1e-7.
void ExpectProfilesAgree(const kn::Matrix& g1, const kn::Matrix& g2, int G, int k) {
  for (int g = 1; g <= G; ++g)
    for (int j = 1; j <= k; ++j) {
      if (g2(g, j) == 1e50) {
        EXPECT_EQ(g1(g, j), 1e50);
      } else {
        EXPECT_REL_NEAR(g1(g, j), g2(g, j), 1e-7) << "profile " << g << "," << j;
      }
    }
}

// Brute-force count of the placements the enumeration visits.
int64_t Count(const std::vector<int32_t>& next, int32_t G, int32_t k, int32_t level = 0, int32_t first = 1) {
  if (level == k) return 1;
  int64_t total = 0;
  for (int32_t g = first; g <= G; ++g) total += Count(next, G, k, level + 1, next[g - 1]);
  return total;
}

TEST(knGridSearchKernel, CountsTheVisitedPlacements) {
  // nEnd 2, nBetween 2, nMid 0 on 30 observations: next(g) = g + 3.
  std::vector<int32_t> next(26);
  for (int g = 1; g <= 26; ++g) next[g - 1] = g + 3;
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(knGridSearchKernel::CountPlacements(next.data(), 26, k), Count(next, 26, k));
  }
  EXPECT_EQ(knGridSearchKernel::CountPlacements(next.data(), 26, 1), 26);
}

// Smallest SSE per response over every placement, each solved by a
// rank-revealing QR of the weighted design S X (W = S'S): the accurate
// reference. The plain enumeration forms an explicit inverse, whose SSE
// carries about cond(X'WX) times more rounding.
std::vector<double> MinSSEByQR(const knCalculator& c, int32_t k, int32_t m, int16_t G) {
  const kn::EigenRowMatrix& X0 = c.gpmX0->eigen();
  const kn::EigenRowMatrix& S = c.gmSqrtW.eigen();
  const int32_t n = static_cast<int32_t>(X0.rows());
  std::vector<double> best(m, 1e50);
  std::vector<int32_t> cols = {0, 1};
  std::function<void(int32_t, int32_t)> visit = [&](int32_t level, int32_t first) {
    if (level == k) {
      Eigen::MatrixXd X(n, k + 2);
      for (int32_t j = 0; j < k + 2; ++j) X.col(j) = X0.col(cols[j]);
      const Eigen::MatrixXd SX = S * X;
      Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(SX);
      qr.setThreshold(1e-10);
      for (int32_t j = 0; j < m; ++j) {
        const Eigen::VectorXd sy = S * c.gpmY->eigen().col(j);
        const Eigen::VectorXd r = sy - SX * qr.solve(sy);
        best[j] = std::min(best[j], r.squaredNorm());
      }
      return;
    }
    for (int32_t g = first; g <= G; ++g) {
      cols.push_back(g + 1);
      visit(level + 1, static_cast<int32_t>((*c.gpcvNextGrid)(g)));
      cols.pop_back();
    }
  };
  visit(0, 1);
  return best;
}

struct KernelCase {
  int32_t n, k, m, nMid, errorModel;
  double phi;
};

class KernelAgainstOracle : public CalculatorTest, public testing::WithParamInterface<KernelCase> {};

// The shared-factorisation search gives the placements, minima, profiles and
// coefficients of the one-solve-per-placement enumeration.
TEST_P(KernelAgainstOracle, SameResultsAsThePlainEnumeration) {
  const KernelCase c = GetParam();
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
  Session().SetInt(knSession::NV_AUTOCORRELATION, c.errorModel);
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(1234 + c.k * 7 + c.m);
  std::vector<double> x = Range(c.n, 1990.0), w(c.n);
  std::vector<std::vector<double>> ys(c.m, std::vector<double>(c.n));
  for (int i = 0; i < c.n; ++i) {
    w[i] = 0.5 + rng.getRandom();
    for (int j = 0; j < c.m; ++j)
      ys[j][i] = 2.0 + 0.1 * i - 0.3 * std::max(0.0, i - c.n / 3.0) + 0.5 * std::max(0.0, i - 2.0 * c.n / 3.0) +
                 0.4 * (rng.getRandom() - 0.5);
  }
  SetCohort(x, ys, w);
  calc_->RescaleX();
  const int16_t G = Prepare(c.phi);

  kn::ColumnVector k1, p1, s1(c.m), k2, p2, s2(c.m);
  kn::Matrix g1, g2;
  calc_->GridSearch(c.m, static_cast<int16_t>(c.k), k1, p1, s1, G, g1, nullptr);
  const kn::SymmetricMatrix best1 = calc_->gsmBestXWX;
  calc_->GridSearchReference(c.m, static_cast<int16_t>(c.k), k2, p2, s2, G, g2, nullptr);
  const std::vector<double> accurate = MinSSEByQR(*calc_, c.k, c.m, G);
  for (int j = 1; j <= c.m; ++j) {
    EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-10) << "column " << j;
    EXPECT_REL_NEAR(s1(j), s2(j), 1e-7) << "column " << j;
  }
  if (c.m > 1) return;
  ASSERT_EQ(k1.Nrows(), c.k);
  for (int j = 1; j <= c.k; ++j) EXPECT_EQ(k1(j), k2(j)) << "trendknot " << j;
  ASSERT_EQ(p1.Nrows(), p2.Nrows());
  for (int j = 1; j <= p1.Nrows(); ++j) EXPECT_EQ(p1(j), p2(j)) << "coefficient " << j;
  EXPECT_TRUE(best1 == calc_->gsmBestXWX);
  ASSERT_EQ(g1.Nrows(), G);
  ExpectProfilesAgree(g1, g2, G, c.k);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelAgainstOracle,
    testing::Values(KernelCase{30, 1, 1, 0, 0, 0.0}, KernelCase{30, 2, 1, 0, 0, 0.0}, KernelCase{30, 3, 1, 0, 0, 0.0},
                    KernelCase{30, 4, 1, 0, 0, 0.0}, KernelCase{24, 2, 1, 1, 2, 0.4}, KernelCase{30, 3, 1, 0, 2, -0.3},
                    KernelCase{30, 2, 7, 0, 0, 0.0}, KernelCase{30, 4, 9, 0, 2, 0.5}, KernelCase{22, 3, 6, 1, 0, 0.0},
                    KernelCase{30, 0, 5, 0, 0, 0.0}),
    [](const testing::TestParamInfo<KernelCase>& i) {
      return "n" + std::to_string(i.param.n) + "_k" + std::to_string(i.param.k) + "_m" + std::to_string(i.param.m) +
             "_mid" + std::to_string(i.param.nMid) + "_err" + std::to_string(i.param.errorModel);
    });

// Collinear columns (no spacing between trendknots and midpoints: the same
// grid point twice) are dropped alike by both searches.
TEST_F(CalculatorTest, CollinearPlacementsAreDroppedAlike) {
  Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, 1);
  std::vector<double> y(15);
  for (int i = 0; i < 15; ++i) y[i] = 1.0 + 0.2 * i + 0.6 * std::max(0.0, i - 7.0) + 0.02 * std::cos(4.0 * i);
  SetCohort(Range(15), {y, y});
  const int16_t G = Prepare();
  kn::ColumnVector k1, p1, s1(2), k2, p2, s2(2);
  kn::Matrix g1, g2;
  calc_->GridSearch(2, 2, k1, p1, s1, G, g1, nullptr);
  calc_->GridSearchReference(2, 2, k2, p2, s2, G, g2, nullptr);
  const std::vector<double> accurate = MinSSEByQR(*calc_, 2, 2, G);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-10);
    EXPECT_REL_NEAR(s1(j), s2(j), 1e-7);
  }
}


// Adversarial cohorts, each searched with one and with several response
// columns by both searches: grid points between the last two observations
// (hinge columns proportional to each other), weights twelve orders of
// magnitude apart, strongly autocorrelated errors, and as many trendknots as
// grid points (a single placement). Where several placements span the same
// columns (grid points between the first two or the last two observations)
// their SSEs tie up to rounding, and the two searches may keep different ones
// of them: there only the minima and profiles are compared.
struct AdversarialCase {
  const char* name;
  int32_t n, k, nEnd, nBetween, nMid, errorModel;
  double phi;
  bool unequalWeights, tiedSpans;
};

class AdversarialAgainstOracle : public CalculatorTest, public testing::WithParamInterface<AdversarialCase> {};

TEST_P(AdversarialAgainstOracle, SameResultsAsThePlainEnumeration) {
  const AdversarialCase c = GetParam();
  Session().SetInt(knSession::NV_MIN_OBS_END, c.nEnd);
  Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, c.nBetween);
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
  Session().SetInt(knSession::NV_AUTOCORRELATION, c.errorModel);
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(777 + c.k);
  const int32_t m = 4;
  std::vector<double> w(c.n);
  std::vector<std::vector<double>> ys(m, std::vector<double>(c.n));
  for (int i = 0; i < c.n; ++i) {
    w[i] = c.unequalWeights ? (i % 3 == 0 ? 1e6 : 1e-6 * (1 + i)) : 1.0;
    for (int j = 0; j < m; ++j)
      ys[j][i] = 1.0 + 0.05 * i + 0.2 * std::max(0.0, i - c.n / 2.0) + 0.3 * (rng.getRandom() - 0.5);
  }
  SetCohort(Range(c.n, 2000.0), ys, w);
  calc_->RescaleX();
  const int16_t G = Prepare(c.phi);
  if (c.k == 6) {
    ASSERT_EQ(G, 6);
  }
  for (int32_t cols : {1, m}) {
    SCOPED_TRACE(cols);
    kn::ColumnVector k1, p1, s1(cols), k2, p2, s2(cols);
    kn::Matrix g1, g2;
    calc_->GridSearch(cols, static_cast<int16_t>(c.k), k1, p1, s1, G, g1, nullptr);
    const kn::SymmetricMatrix best1 = calc_->gsmBestXWX;
    calc_->GridSearchReference(cols, static_cast<int16_t>(c.k), k2, p2, s2, G, g2, nullptr);
    const std::vector<double> accurate = MinSSEByQR(*calc_, c.k, cols, G);
    for (int j = 1; j <= cols; ++j) {
      EXPECT_REL_NEAR(s1(j), s2(j), 1e-7) << "column " << j;
      EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-8) << "column " << j;
    }
    if (cols > 1) continue;
    ASSERT_EQ(k1.Nrows(), c.k);
    if (!c.tiedSpans) {
      for (int j = 1; j <= c.k; ++j) EXPECT_EQ(k1(j), k2(j)) << "trendknot " << j;
      for (int j = 1; j <= p1.Nrows(); ++j) EXPECT_EQ(p1(j), p2(j)) << "coefficient " << j;
      EXPECT_TRUE(best1 == calc_->gsmBestXWX);
    }
    ExpectProfilesAgree(g1, g2, G, c.k);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdversarialAgainstOracle,
    testing::Values(AdversarialCase{"hingesNearTheEnds", 14, 2, 1, 1, 2, 0, 0.0, false, true},
                    AdversarialCase{"unequalWeights", 20, 2, 2, 2, 0, 0, 0.0, true, false},
                    AdversarialCase{"ar1Strong", 22, 3, 2, 1, 0, 2, 0.9, false, false},
                    AdversarialCase{"kEqualsG", 10, 6, 2, 0, 0, 0, 0.0, false, false},
                    AdversarialCase{"kEqualsGar1", 10, 6, 2, 0, 0, 1, -0.6, false, false}),
    [](const testing::TestParamInfo<AdversarialCase>& i) { return std::string(i.param.name); });

// ---- Chunked sweeps on a worker pool ----------------------------------------

// The cancel query of a search in a pool. Its first query on the posting
// thread waits until another thread (a pool thread running a chunk) has
// queried, so the chunks are shared for sure; the posting thread cancels
// from its query n on (counted from 0; never when n < 0); a query on another
// thread goes on, cancels or raises.
class PoolProgress : public KnNullProgress {
 public:
  enum class OnHelper { kGoOn, kCancel, kRaise };
  explicit PoolProgress(OnHelper what, int posterCancelFrom = -1) : what_(what), cancelFrom_(posterCancelFrom) {}
  // Called on the thread that runs the search, before it.
  void SetPoster() { poster_.store(std::this_thread::get_id()); }
  // Another thread made a query (ran a chunk).
  bool Shared() {
    std::lock_guard<std::mutex> lock(mutex_);
    return helperQueried_;
  }
  bool GetIsCancelled() override {
    if (std::this_thread::get_id() == poster_.load()) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!waited_) {
        // Bounded, so that a search that is not shared fails instead of hanging.
        helped_.wait_for(lock, std::chrono::seconds(60), [this] { return helperQueried_; });
        waited_ = true;
      }
      return cancelFrom_ >= 0 && posterQueries_++ >= cancelFrom_;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      helperQueried_ = true;
    }
    helped_.notify_all();
    if (what_ == OnHelper::kRaise) KnException::Generate("A shared chunk failed.", "knGridSearchKernelTest");
    return what_ == OnHelper::kCancel;
  }

 private:
  const OnHelper what_;
  const int cancelFrom_;
  int posterQueries_ = 0;
  std::atomic<std::thread::id> poster_{};
  std::mutex mutex_;
  std::condition_variable helped_;
  bool helperQueried_ = false;
  bool waited_ = false;
};

using tktest::RunInPool;

// One cohort of 30 observations with a trendknot in the middle; column 0 is
// the observed response, the others permutations of it (the permutation
// test's columns). The kernel inputs are built as knCalculator::GridSearch
// builds them.
class knGridSearchKernelThreads : public CalculatorTest {
 protected:
  struct Results {
    std::vector<double> ssMin, profile;
    knGridSearchOutput out;
  };

  void SetUp() override {
    CalculatorTest::SetUp();
    // A pool of one worker has nobody to share with.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  }

  void MakeInputs(int32_t m, int32_t k, bool trackBest) {
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(4711);
    const int32_t n = 30;
    std::vector<double> y(n), w(n);
    for (int32_t i = 0; i < n; ++i) {
      y[i] = 1.0 + 0.05 * i - 0.08 * std::max(0.0, i - 15.0) + 0.1 * (rng.getRandom() - 0.5);
      w[i] = 0.5 + rng.getRandom();
    }
    std::vector<std::vector<double>> ys(m, y);
    for (int32_t j = 1; j < m; ++j)
      for (int32_t i = n - 1; i > 0; --i) std::swap(ys[j][i], ys[j][static_cast<int32_t>(rng.getRandom() * (i + 1))]);
    SetCohort(Range(n, 1990.0), ys, w);
    calc_->RescaleX();
    G_ = Prepare();
    FillInputs(m, k, trackBest);
  }

  // The kernel inputs from the calculator's cross products.
  void FillInputs(int32_t m, int32_t k, bool trackBest) {
    const int32_t nc = 2 + G_;
    kn::ColumnVector ones(calc_->gpmY->Nrows());
    ones = 1.0;
    calc_->PreCalcXWY(m, ones, xwy_, ywy_);
    xwx_.resize(static_cast<size_t>(nc) * nc);
    for (int32_t r = 0; r < nc; ++r)
      for (int32_t c = 0; c < nc; ++c) xwx_[static_cast<size_t>(r) * nc + c] = calc_->gpsmXWX0->element(r, c);
    next_.resize(G_);
    for (int32_t g = 0; g < G_; ++g) next_[g] = static_cast<int32_t>(calc_->gpcvNextGrid->element(g));
    in_ = knGridSearchInput();
    in_.lNumGrid = G_;
    in_.lNumKN = k;
    in_.lNumY = m;
    in_.pXWX = xwx_.data();
    in_.pXWY = xwy_.data();
    in_.pYWY = ywy_.data();
    in_.pNext = next_.data();
    in_.bTrackBest = trackBest;
  }

  // Run (or the one sweep of all the columns) on the given kernel.
  Results Search(knGridSearchKernel& kernel, bool unsplit, KnProgressInterface* progress = nullptr) const {
    Results r;
    r.ssMin.assign(in_.lNumY, knCalculator::kNoFitSSE);
    r.profile.assign(static_cast<size_t>(G_) * in_.lNumKN, knCalculator::kNoFitSSE);
    r.out.pSSMin = r.ssMin.data();
    r.out.pProfile = in_.bTrackBest ? r.profile.data() : nullptr;
    knGridSearchInput in = in_;
    in.pProgress = progress;
    if (unsplit) {
      kernel.RunUnsplit(in, r.out);
    } else {
      kernel.Run(in, r.out);
    }
    return r;
  }
  Results Unsplit(KnProgressInterface* progress = nullptr) const {
    knGridSearchKernel kernel;
    return Search(kernel, true, progress);
  }

  // Bit for bit: the minima of the columns [0, columns), the profile, the
  // best placement and the count.
  static void ExpectSame(const Results& a, const Results& b, size_t columns) {
    ASSERT_GE(a.ssMin.size(), columns);
    ASSERT_GE(b.ssMin.size(), columns);
    for (size_t j = 0; j < columns; ++j)
      if (std::memcmp(&a.ssMin[j], &b.ssMin[j], sizeof(double)) != 0) {
        ADD_FAILURE() << "column " << j << ": " << a.ssMin[j] << " vs " << b.ssMin[j];
        break;
      }
    ASSERT_EQ(a.profile.size(), b.profile.size());
    EXPECT_TRUE(a.profile.empty() ||
                std::memcmp(a.profile.data(), b.profile.data(), sizeof(double) * a.profile.size()) == 0);
    EXPECT_EQ(a.out.bFound, b.out.bFound);
    EXPECT_EQ(a.out.viBest, b.out.viBest);
    EXPECT_EQ(a.out.lNumPlacements, b.out.lNumPlacements);
  }

  int16_t G_ = 0;
  std::vector<double> xwx_;
  kn::Matrix xwy_;
  kn::ColumnVector ywy_;
  std::vector<int32_t> next_;
  knGridSearchInput in_;
};

// A 1,000-column search in a pool whose idle workers take its chunks gives
// bit for bit the results of the search on one thread without a board and
// of the one sweep (column 0's best placement and profile included), and so
// does a second search on the same kernels.
TEST_F(knGridSearchKernelThreads, PoolSearchOfManyColumnsGivesTheOneThreadResults) {
  const int32_t m = 1000;
  MakeInputs(m, 3, true);
  knGridSearchKernel alone;
  const Results whole = Unsplit(), oneThread = Search(alone, false);
  ExpectSame(oneThread, whole, m);
  EXPECT_EQ(whole.out.lNumPlacements, knGridSearchKernel::CountPlacements(next_.data(), G_, 3));
  Results shared[2];
  bool wasShared[2] = {false, false};
  RunInPool([&] {
    knGridSearchKernel kernel;
    for (int i = 0; i < 2; ++i) {
      PoolProgress progress(PoolProgress::OnHelper::kGoOn);
      progress.SetPoster();
      shared[i] = Search(kernel, false, &progress);
      wasShared[i] = progress.Shared();
    }
  });
  EXPECT_TRUE(wasShared[0] && wasShared[1]);
  for (const Results& r : shared) {
    ExpectSame(r, whole, m);
    EXPECT_FALSE(r.out.bCancelled);
  }
}

// Around the chunk boundaries (a last chunk of one column takes the
// one-column path), with and without column 0's best placement and profile,
// on one kernel whose buffers grow and shrink between the searches.
TEST_F(knGridSearchKernelThreads, ChunkBoundariesGiveTheUnsplitResults) {
  constexpr int32_t kChunk = knGridSearchKernel::kChunkColumns;
  struct Case {
    int32_t m, k;
    bool trackBest;
  } cases[] = {{1, 2, true},          {kChunk, 3, true},         {kChunk + 1, 2, true},
               {kChunk + 1, 0, true}, {2 * kChunk + 1, 1, false}, {3 * kChunk - 5, 4, false}};
  knGridSearchKernel kernel;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << " k " << c.k);
    MakeInputs(c.m, c.k, c.trackBest);
    const Results whole = Unsplit();
    Results shared;
    RunInPool([&] { shared = Search(kernel, false); });
    ExpectSame(shared, whole, c.m);
    EXPECT_FALSE(shared.out.bCancelled);
    if (c.trackBest) {
      EXPECT_TRUE(shared.out.bFound);
    }
    for (int32_t j = 0; j < c.m; ++j) ASSERT_LT(shared.ssMin[j], knCalculator::kNoFitSSE) << "column " << j;
  }
}

// Cancelled on the posting thread (which runs the first chunk), the search
// leaves for the first chunk's columns what the one sweep cancelled at the
// same query leaves.
TEST_F(knGridSearchKernelThreads, CancelLeavesTheFirstChunkAsTheUnsplitSearch) {
  constexpr int32_t kChunk = knGridSearchKernel::kChunkColumns;
  MakeInputs(2 * kChunk + 10, 2, true);
  for (int queries : {0, 1, 7, 40}) {
    SCOPED_TRACE(queries);
    // The reference: one thread, cancelled from the same query on.
    struct CancelAfter : KnNullProgress {
      int left;
      bool GetIsCancelled() override { return left-- <= 0; }
    } once;
    once.left = queries;
    const Results whole = Unsplit(&once);
    ASSERT_TRUE(whole.out.bCancelled);
    Results shared;
    bool wasShared = false;
    RunInPool([&] {
      PoolProgress progress(PoolProgress::OnHelper::kGoOn, queries);
      progress.SetPoster();
      knGridSearchKernel kernel;
      shared = Search(kernel, false, &progress);
      wasShared = progress.Shared();
    });
    EXPECT_TRUE(wasShared);
    EXPECT_TRUE(shared.out.bCancelled);
    ExpectSame(shared, whole, kChunk);
  }
}

// A cancel seen only by a shared chunk cancels the search; the first chunk,
// which never saw it, holds the complete results of its columns.
TEST_F(knGridSearchKernelThreads, CancelSeenByASharedChunkCancelsTheSearch) {
  constexpr int32_t kChunk = knGridSearchKernel::kChunkColumns;
  const int32_t m = 4 * kChunk;
  MakeInputs(m, 2, true);
  const Results whole = Unsplit();
  Results shared;
  bool wasShared = false;
  RunInPool([&] {
    PoolProgress progress(PoolProgress::OnHelper::kCancel);
    progress.SetPoster();
    knGridSearchKernel kernel;
    shared = Search(kernel, false, &progress);
    wasShared = progress.Shared();
  });
  EXPECT_TRUE(wasShared);
  EXPECT_TRUE(shared.out.bCancelled);
  ExpectSame(shared, whole, kChunk);
  bool someLeft = false;
  for (int32_t j = kChunk; j < m; ++j) someLeft = someLeft || shared.ssMin[j] == knCalculator::kNoFitSSE;
  EXPECT_TRUE(someLeft);
}

// An exception raised in a chunk on another thread reaches the thread that
// posted the search; the kernels then search again as before.
TEST_F(knGridSearchKernelThreads, ExceptionInASharedChunkReachesThePoster) {
  const int32_t m = 3 * knGridSearchKernel::kChunkColumns;
  MakeInputs(m, 2, true);
  const Results whole = Unsplit();
  std::string message, source;
  bool raised = false;
  Results again;
  RunInPool([&] {
    knGridSearchKernel kernel;
    PoolProgress failing(PoolProgress::OnHelper::kRaise);
    failing.SetPoster();
    try {
      Search(kernel, false, &failing);
    } catch (const KnException& e) {
      raised = true;
      message = e.GetErrorMessage();
      source = e.GetSource();
    }
    PoolProgress goOn(PoolProgress::OnHelper::kGoOn);
    goOn.SetPoster();
    again = Search(kernel, false, &goOn);
  });
  EXPECT_TRUE(raised);
  EXPECT_EQ(message, "A shared chunk failed.");
  EXPECT_EQ(source, "knGridSearchKernelTest");
  ExpectSame(again, whole, m);
}

// ---- Pieces of placements ---------------------------------------------------

// Runs task as the one task of a pool of up to 8 workers once every other
// worker waits on the pool's assist board.
void RunInFullPool(const std::function<void()>& task) {
  const int32_t workers = WorkerThreadPool::ThreadCount(8, std::thread::hardware_concurrency());
  WorkerThreadPool pool;
  pool.AddTask([&] {
    KnAssistBoard* board = KnAssistBoard::Current();
    while (board->IdleHelpers() < workers - 1) std::this_thread::yield();
    task();
  });
  pool.Start(static_cast<int16_t>(workers));
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

// Equal bits, or equal to 1e-7 relative (1e-12 absolute for exact fits).
bool Near(double a, double b) {
  if (std::memcmp(&a, &b, sizeof(double)) == 0) return true;
  if (!std::isfinite(a) || !std::isfinite(b) || a == knCalculator::kNoFitSSE || b == knCalculator::kNoFitSSE)
    return false;
  return std::fabs(a - b) <= std::max(1e-7 * std::max(std::fabs(a), std::fabs(b)), 1e-12);
}

// What knCalculator::GridSearch (or its reference) reports.
struct CalcResults {
  std::vector<double> ssMin, knots, param, profile, bestXWX;
  std::string error;
};

enum class Response { kNoisy, kConstant, kLine, kNaN, kInf };

struct PieceCase {
  const char* name;
  int32_t n, k, nBetween, nMid, m;
  Response response;    // of column 0 when m is 1, else of column 1
  bool indefinite;      // X'WX made indefinite at one grid column
  bool tiesByRounding;  // SSEs tie up to rounding: the reference may keep another placement
  bool shared;          // large enough to be shared in pieces
};

class PieceSearchThreads : public knGridSearchKernelThreads, public testing::WithParamInterface<PieceCase> {
 protected:
  void MakeCase(const PieceCase& c) {
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, c.nBetween);
    Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(99 + c.k);
    std::vector<double> y(c.n), w(c.n);
    for (int32_t i = 0; i < c.n; ++i) {
      y[i] = 1.0 + 0.05 * i - 0.08 * std::max(0.0, i - c.n / 2.0) + 0.1 * (rng.getRandom() - 0.5);
      w[i] = 0.5 + rng.getRandom();
    }
    std::vector<std::vector<double>> ys(c.m, y);
    for (int32_t j = 1; j < c.m; ++j)
      for (int32_t i = c.n - 1; i > 0; --i) std::swap(ys[j][i], ys[j][static_cast<int32_t>(rng.getRandom() * (i + 1))]);
    std::vector<double>& t = ys[c.m == 1 ? 0 : 1];
    for (int32_t i = 0; i < c.n; ++i) {
      if (c.response == Response::kConstant) t[i] = 2.5;
      if (c.response == Response::kLine) t[i] = 1.0 + 0.05 * i;
    }
    if (c.response == Response::kNaN) t[c.n / 2] = std::nan("");
    if (c.response == Response::kInf) t[c.n / 2] = std::numeric_limits<double>::infinity();
    SetCohort(Range(c.n, 1990.0), ys, w);
    calc_->RescaleX();
    G_ = Prepare();
    if (c.indefinite) calc_->gpsmXWX0->element(5, 5) *= 0.3;
    FillInputs(c.m, c.k, c.m == 1);
  }

  CalcResults Calc(bool reference, KnProgressInterface* progress) {
    const PieceCase& c = GetParam();
    CalcResults r;
    kn::ColumnVector knots, param, ssMin(c.m);
    kn::Matrix profile;
    try {
      if (reference) {
        calc_->GridSearchReference(c.m, static_cast<int16_t>(c.k), knots, param, ssMin, G_, profile, progress);
      } else {
        calc_->GridSearch(c.m, static_cast<int16_t>(c.k), knots, param, ssMin, G_, profile, progress);
      }
    } catch (const KnException& e) {
      r.error = e.GetErrorMessage();
    }
    r.ssMin.assign(ssMin.data(), ssMin.data() + c.m);
    r.knots.assign(knots.data(), knots.data() + knots.Nrows());
    r.param.assign(param.data(), param.data() + param.Nrows());
    if (c.m == 1) r.profile.assign(profile.data(), profile.data() + profile.Storage());
    const kn::SymmetricMatrix& A = calc_->gsmBestXWX;
    for (int32_t i = 0; i < A.Nrows(); ++i)
      for (int32_t j = 0; j <= i; ++j) r.bestXWX.push_back(A.element(i, j));
    return r;
  }
};

// Searches of one or a few response columns, large enough to be shared in
// pieces of placements on a pool of idle workers, give bit for bit the
// kernel's one sweep (minima, profile, first best placement, count), which
// gives those of the sweep without factor-row tables, and
// the calculator's results off the pool; the plain enumeration gives the
// same placements and, to rounding, the same minima and profile.
TEST_P(PieceSearchThreads, SharedSearchGivesTheOneSweepAndTheReference) {
  const PieceCase c = GetParam();
  MakeCase(c);
  const int64_t total = knGridSearchKernel::CountPlacements(next_.data(), G_, c.k);
  const bool pieces = c.k >= 1 && total >= knGridSearchKernel::kSharePlacements;
  ASSERT_EQ(pieces, c.shared) << total << " placements";
  const Results whole = Unsplit();
  // The factor-row tables give the bits of the plain factorisation of each
  // placement.
  knGridSearchKernel plain;
  plain.UseColumnTables(false);
  ExpectSame(whole, Search(plain, true), c.m);
  if (c.indefinite) {
    EXPECT_LT(whole.out.lNumPlacements, total);
  } else {
    EXPECT_EQ(whole.out.lNumPlacements, total);
  }
  Results shared;
  CalcResults onPool;
  bool wasShared[2] = {false, false};
  RunInFullPool([&] {
    // The progress makes sure a helper took a piece.
    PoolProgress p0(PoolProgress::OnHelper::kGoOn), p1(PoolProgress::OnHelper::kGoOn);
    p0.SetPoster();
    p1.SetPoster();
    knGridSearchKernel kernel;
    shared = Search(kernel, false, pieces ? &p0 : nullptr);
    onPool = Calc(false, pieces ? &p1 : nullptr);
    wasShared[0] = p0.Shared();
    wasShared[1] = p1.Shared();
  });
  EXPECT_EQ(wasShared[0], pieces);
  EXPECT_EQ(wasShared[1], pieces);
  EXPECT_FALSE(shared.out.bCancelled);
  ExpectSame(shared, whole, c.m);

  const CalcResults alone = Calc(false, nullptr), reference = Calc(true, nullptr);
  EXPECT_EQ(onPool.error, alone.error);
  EXPECT_TRUE(SameBits(onPool.ssMin, alone.ssMin));
  EXPECT_TRUE(SameBits(onPool.knots, alone.knots));
  EXPECT_TRUE(SameBits(onPool.param, alone.param));
  EXPECT_TRUE(SameBits(onPool.profile, alone.profile));
  EXPECT_TRUE(SameBits(onPool.bestXWX, alone.bestXWX));

  EXPECT_EQ(alone.error, reference.error);
  for (int32_t j = 0; j < c.m; ++j)
    EXPECT_TRUE(Near(alone.ssMin[j], reference.ssMin[j])) << "column " << j << ": " << alone.ssMin[j] << " vs "
                                                          << reference.ssMin[j];
  ASSERT_EQ(alone.profile.size(), reference.profile.size());
  for (size_t i = 0; i < alone.profile.size(); ++i)
    EXPECT_TRUE(Near(alone.profile[i], reference.profile[i])) << "profile cell " << i;
  if (!c.tiesByRounding) {
    EXPECT_TRUE(SameBits(alone.knots, reference.knots));
    EXPECT_TRUE(SameBits(alone.param, reference.param));
    EXPECT_TRUE(SameBits(alone.bestXWX, reference.bestXWX));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceSearchThreads,
    testing::Values(PieceCase{"k0", 30, 0, 2, 0, 1, Response::kNoisy, false, false, false},
                    PieceCase{"k1", 30, 1, 2, 0, 1, Response::kNoisy, false, false, false},
                    PieceCase{"k2", 30, 2, 2, 0, 1, Response::kNoisy, false, false, false},
                    PieceCase{"k3", 30, 3, 2, 0, 1, Response::kNoisy, false, false, false},
                    PieceCase{"k4", 30, 4, 2, 0, 1, Response::kNoisy, false, false, true},
                    PieceCase{"k5", 30, 5, 2, 0, 1, Response::kNoisy, false, false, true},
                    PieceCase{"k2mid1", 56, 2, 2, 1, 1, Response::kNoisy, false, false, true},
                    PieceCase{"k3mid1", 24, 3, 2, 1, 1, Response::kNoisy, false, false, true},
                    PieceCase{"k4threeColumns", 30, 4, 2, 0, 3, Response::kNoisy, false, false, true},
                    PieceCase{"k4twoChunks", 30, 4, 2, 0, knGridSearchKernel::kChunkColumns + 44, Response::kNoisy,
                              false, false, true},
                    PieceCase{"constantTiesExactly", 30, 4, 2, 0, 1, Response::kConstant, false, false, true},
                    PieceCase{"lineTiesByRounding", 30, 4, 2, 0, 1, Response::kLine, false, true, true},
                    PieceCase{"nanColumn0", 30, 4, 2, 0, 1, Response::kNaN, false, false, true},
                    PieceCase{"infColumn0", 30, 4, 2, 0, 1, Response::kInf, false, false, true},
                    PieceCase{"nanColumn1", 30, 4, 2, 0, 3, Response::kNaN, false, false, true},
                    PieceCase{"droppedColumns", 20, 3, 0, 1, 1, Response::kNoisy, false, false, true},
                    PieceCase{"indefinite", 30, 4, 2, 0, 1, Response::kNoisy, true, false, true}),
    [](const testing::TestParamInfo<PieceCase>& i) { return std::string(i.param.name); });

// A next-index table that steps back (next(g) below g, which the
// calculator never makes) starts a level's loop before the loop above it:
// the factor-row tables are extended down and still give the bits of the
// plain factorisation, on one column and on several, on one kernel reused.
TEST_F(knGridSearchKernelThreads, FactorTablesFollowANextIndexThatStepsBack) {
  knGridSearchKernel kernel, plain;
  plain.UseColumnTables(false);
  for (int32_t k : {2, 3, 4})
    for (int32_t m : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "k " << k << ", m " << m);
      MakeInputs(m, k, m == 1);
      for (int32_t g = 1; g <= G_; ++g) next_[g - 1] = std::max(1, g - 2 - g % 3);
      const Results tables = Search(kernel, true), reference = Search(plain, true);
      ExpectSame(tables, reference, m);
      EXPECT_EQ(tables.out.lNumPlacements, knGridSearchKernel::CountPlacements(next_.data(), G_, k));
    }
}

// Cancelled while shared in pieces (on a helper's piece only, or on the
// posting thread), the search says so and leaves what the one sweep leaves
// when cancelled at some query: the results of a leading run of the
// placements, never the finished search's. The calculator then reports no
// placement.
TEST_F(knGridSearchKernelThreads, CancelledPiecesLeaveALeadingRunOfTheOneSweep) {
  MakeInputs(1, 4, true);
  const int64_t total = knGridSearchKernel::CountPlacements(next_.data(), G_, 4);
  ASSERT_GE(total, knGridSearchKernel::kSharePlacements);
  struct CancelAfter : KnNullProgress {
    int64_t left = 0;
    bool GetIsCancelled() override { return left-- <= 0; }
  };
  struct Case {
    PoolProgress::OnHelper helper;
    int posterFrom;
  } cases[] = {{PoolProgress::OnHelper::kCancel, -1}, {PoolProgress::OnHelper::kGoOn, 0},
               {PoolProgress::OnHelper::kGoOn, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posterFrom);
    Results shared;
    kn::ColumnVector knots;
    RunInFullPool([&] {
      PoolProgress progress(c.helper, c.posterFrom);
      progress.SetPoster();
      knGridSearchKernel kernel;
      shared = Search(kernel, false, &progress);
      if (c.helper == PoolProgress::OnHelper::kCancel) {
        PoolProgress again(c.helper, c.posterFrom);
        again.SetPoster();
        kn::ColumnVector param, ssMin(1);
        kn::Matrix profile;
        calc_->GridSearch(1, 4, knots, param, ssMin, G_, profile, &again);
      }
    });
    EXPECT_TRUE(shared.out.bCancelled);
    EXPECT_LT(shared.out.lNumPlacements, total);
    // The counts of the one sweep grow with the query it is cancelled at:
    // the first query whose count reaches the shared search's.
    int64_t lo = 0, hi = 4 * total;
    while (lo < hi) {
      const int64_t mid = (lo + hi) / 2;
      CancelAfter once;
      once.left = mid;
      if (Unsplit(&once).out.lNumPlacements < shared.out.lNumPlacements) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    CancelAfter once;
    once.left = lo;
    const Results whole = Unsplit(&once);
    EXPECT_TRUE(whole.out.bCancelled);
    ExpectSame(shared, whole, 1);
    if (c.helper == PoolProgress::OnHelper::kCancel) {
      ASSERT_EQ(knots.Nrows(), 4);
      for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(knots(j), 0.0) << "trendknot " << j;
    }
  }
}

// ---- Pruned search of the minimum-only columns -------------------------------

enum class Columns { kNoisy, kFlat, kTies, kExact, kLargeOffset, kNaN, kWideWeights };

struct PruneCase {
  const char* name;
  int32_t n, k, nMid, m;
  Columns columns;
  bool weighted, trackBest;
};

// Column 0 is the observed response (a trend with three changes and noise),
// the others permuted data sets as the permutation test builds them (the
// trend plus permuted residuals), or the case's special columns.
class PrunedSearchThreads : public knGridSearchKernelThreads, public testing::WithParamInterface<PruneCase> {
 protected:
  void MakeCase(const PruneCase& c) {
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
    Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(51 + c.n + c.k);
    const double offset = c.columns == Columns::kLargeOffset ? 1e6 : 0.0;
    const double noise = c.columns == Columns::kLargeOffset ? 1e-3 : 0.15;
    std::vector<double> trend(c.n), y(c.n), w(c.n, 1.0);
    for (int32_t i = 0; i < c.n; ++i) {
      const double t = i;
      trend[i] = offset + 2.0 + 0.06 * t - 0.15 * std::max(0.0, t - c.n / 4.0) + 0.2 * std::max(0.0, t - c.n / 2.0) -
                 0.1 * std::max(0.0, t - 3.0 * c.n / 4.0);
      y[i] = trend[i] + noise * (rng.getRandom() - 0.5);
      if (c.weighted) w[i] = 0.2 + 2.0 * rng.getRandom();
      if (c.columns == Columns::kWideWeights) w[i] = std::pow(10.0, -4.0 + 8.0 * rng.getRandom());
    }
    std::vector<std::vector<double>> ys(c.m, y);
    for (int32_t j = 1; j < c.m; ++j) {
      std::vector<double> e(c.n);
      for (int32_t i = 0; i < c.n; ++i) e[i] = y[i] - trend[i];
      for (int32_t i = c.n - 1; i > 0; --i) std::swap(e[i], e[static_cast<int32_t>(rng.getRandom() * (i + 1))]);
      for (int32_t i = 0; i < c.n; ++i) {
        double& v = ys[j][i];
        v = trend[i] + e[i];
        if (c.columns == Columns::kFlat) v = 4.0;
        if (c.columns == Columns::kTies) v = (i + j) % 3 == 0 ? 1.0 : 2.0;
        if (c.columns == Columns::kExact) v = trend[i];
      }
      if (c.columns == Columns::kNaN && j % 3 == 1) ys[j][(j * 7) % c.n] = std::nan("");
    }
    SetCohort(Range(c.n, 1990.0), ys, w);
    calc_->RescaleX();
    G_ = Prepare();
    FillInputs(c.m, c.k, c.trackBest);
    const int32_t n = c.n;
    x_.resize(n);
    w_.resize(n);
    for (int32_t i = 0; i < n; ++i) {
      x_[i] = calc_->gpmX0->element(i, 1);
      w_[i] = calc_->gpmWgt->element(i, i);
    }
    grid_.assign(calc_->gpcvGrid->data(), calc_->gpcvGrid->data() + G_);
    in_.lNumObs = n;
    in_.pX = x_.data();
    in_.pW = w_.data();
    in_.pGrid = grid_.data();
    in_.pY = calc_->gpmY->data() + 1;
    in_.lYRowStride = c.m;
    in_.lYColStride = 1;
  }

  Results Exhaustive() {
    knGridSearchInput in = in_;
    in.bPrune = false;
    std::swap(in, in_);
    Results r = Unsplit();
    std::swap(in, in_);
    return r;
  }

  std::vector<double> x_, w_, grid_;
};

// The pruned search gives every column's minimum bit for bit, and column
// 0's best placement, profile and count, as the exhaustive sweep, off a
// pool and on a pool of idle workers, and visits fewer placements where
// the data have a trend to find.
TEST_P(PrunedSearchThreads, MinimaAreTheExhaustiveSweepsBitForBit) {
  const PruneCase c = GetParam();
  MakeCase(c);
  const Results whole = Exhaustive();
  knGridSearchKernel kernel;
  kernel.PruneSmallSearches(true);
  const Results alone = Search(kernel, false);
  ExpectSame(alone, whole, c.m);
  const int64_t placements = knGridSearchKernel::CountPlacements(next_.data(), G_, c.k);
  const int64_t pairs = placements * (c.m - 1);
  // By default a search too small to repay the programmes is swept whole.
  knGridSearchKernel byDefault;
  const Results plain = Search(byDefault, false);
  ExpectSame(plain, whole, c.m);
  if (placements < knGridSearchKernel::kPrunePlacementsPerCell * c.k * int64_t{G_} * G_) {
    EXPECT_EQ(plain.out.lNumPruned, 0);
  }
  EXPECT_LE(alone.out.lNumPruned, pairs);
  // (Leaves are always evaluated: one trendknot is never pruned.)
  if ((c.columns == Columns::kNoisy || c.columns == Columns::kWideWeights) && c.k >= 2) {
    ASSERT_GT(pairs, 0);
    EXPECT_LT(alone.out.lNumPruned, pairs) << "the bound never bites";
  }
  Results pooled;
  RunInFullPool([&] {
    knGridSearchKernel k2;
    k2.PruneSmallSearches(true);
    pooled = Search(k2, false);
  });
  ExpectSame(pooled, whole, c.m);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrunedSearchThreads,
    testing::Values(PruneCase{"n20_k1", 20, 1, 0, 40, Columns::kNoisy, false, true},
                    PruneCase{"n20_k2_weighted", 20, 2, 0, 40, Columns::kNoisy, true, false},
                    PruneCase{"n30_k3_between", 30, 3, 1, 24, Columns::kNoisy, true, false},
                    PruneCase{"n30_k5", 30, 5, 0, 24, Columns::kNoisy, false, false},
                    PruneCase{"n30_k7", 30, 7, 0, 12, Columns::kNoisy, false, false},
                    PruneCase{"n40_k4_weighted", 40, 4, 0, 20, Columns::kNoisy, true, true},
                    PruneCase{"n54_k3", 54, 3, 0, 40, Columns::kNoisy, false, false},
                    PruneCase{"n60_k2", 60, 2, 0, 70, Columns::kNoisy, true, false},
                    PruneCase{"n30_k4_flat", 30, 4, 0, 20, Columns::kFlat, false, false},
                    PruneCase{"n30_k4_ties", 30, 4, 0, 20, Columns::kTies, false, false},
                    PruneCase{"n30_k3_exact", 30, 3, 0, 20, Columns::kExact, true, false},
                    PruneCase{"n30_k3_offset", 30, 3, 0, 20, Columns::kLargeOffset, false, false},
                    PruneCase{"n30_k3_nan", 30, 3, 0, 20, Columns::kNaN, true, false},
                    PruneCase{"n20_k5", 20, 5, 0, 40, Columns::kNoisy, false, false},
                    PruneCase{"n30_k5_between", 30, 5, 1, 12, Columns::kNoisy, true, false},
                    PruneCase{"n54_k6", 54, 6, 0, 12, Columns::kNoisy, false, true},
                    PruneCase{"n60_k4_wide_weights", 60, 4, 0, 20, Columns::kWideWeights, false, false},
                    PruneCase{"n30_k5_exact", 30, 5, 1, 20, Columns::kExact, false, false},
                    PruneCase{"n40_k5_offset", 40, 5, 0, 20, Columns::kLargeOffset, true, false}),
    [](const testing::TestParamInfo<PruneCase>& i) { return std::string(i.param.name); });

}  // namespace
