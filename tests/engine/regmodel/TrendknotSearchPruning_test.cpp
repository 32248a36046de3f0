// The pruned trendknot search against the exhaustive one: every result bit
// for bit, with a lower bound computed here by brute force (line fits of
// every run of observations and the best split of every suffix).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"
#include "engine/regmodel/RegModelTestData.h"
#include "engine/regmodel/TrendknotSearchKernel.h"

using regtest::Values;
using Kernel = TrendknotSearchKernel;

namespace {

// Weighted SSE of one straight line through the observations [b, e).
double lineSumSq(const Values& x, const Values& y, const Values& w, int32_t b, int32_t e) {
  // Two passes: the first gives the weighted means, the second sums squares about them. Centring
  // first keeps large x or y values from cancelling badly in syy - sxy * sxy / sxx.
  long double sw = 0, sx = 0, sy = 0;
  for (int32_t r = b; r < e; ++r) {
    sw += w[r];
    sx += w[r] * x[r];
    sy += w[r] * y[r];
  }
  // An empty run (b == e) has no weight and costs nothing. The test must come before the divisions
  // by sw, and its negated form also catches a NaN weight sum.
  if (!(sw > 0)) return 0.0;
  const long double mx = sx / sw, my = sy / sw;
  long double sxx = 0, sxy = 0, syy = 0;
  for (int32_t r = b; r < e; ++r) {
    const long double dx = x[r] - mx, dy = y[r] - my;
    sxx += w[r] * dx * dx;
    sxy += w[r] * dx * dy;
    syy += w[r] * dy * dy;
  }
  // A run with a single x value has sxx = 0 and no slope to fit, so its cost is the spread about
  // the mean. With unit weights, x = 1, 2, 3 and y = 1, 2, 4 give sxx = 2, sxy = 3, syy = 4.667
  // and a cost of 4.667 - 4.5 = 0.167.
  const long double q = sxx > 0 ? syy - sxy * sxy / sxx : syy;
  // Rounding can push a perfect fit just below zero, which is raised to 0. A NaN fails the
  // comparison and is returned as it is, so a run holding a NaN observation costs NaN.
  return static_cast<double>(q < 0 ? 0 : q);
}

// The bound's tables of one response: seg(a, b) the line through the
// observations right of grid point a (all for a = 0) and not right of b;
// tail(t, m) the best split of the observations right of t into m pieces.
struct BruteBound {
  // Borrowed and dereferenced on each call: it must be set, and the data must stay alive, before
  // the bound is used.
  const BaseKNRegModel_FittingData* fd = nullptr;
  int32_t K = 0;
  std::vector<Values> ys;  // per response

  double operator()(int32_t g, double* seg, double* tail, int32_t* start, double*) const {
    start[0] = 0;
    const kn::Matrix& X0 = fd->mX0;
    const int32_t n = X0.Nrows();
    const int32_t p0 = fd->lMBETA;
    const int32_t nGrid = fd->cvGridIndex.Nrows();
    Values x(static_cast<size_t>(n)), w(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
      // The matrix counts from 1 and the vectors from 0. Column 2 of X0 holds x, and column p0 +
      // t, read below, belongs to grid point t.
      x[r] = X0(r + 1, 2);
      w[r] = fd->mW(r + 1, r + 1);
    }
    const Values& y = ys[static_cast<size_t>(g)];
    // first[t]: the first observation right of grid point t (first[0] = 0).
    std::vector<int32_t> first(static_cast<size_t>(nGrid) + 1, 0);
    // Column p0 + t turns positive at the first observation right of grid point t. If no row is
    // positive, first[t] ends at n and the runs starting there are empty.
    for (int32_t t = 1; t <= nGrid; ++t) {
      int32_t r = 0;
      while (r < n && !(X0(r + 1, p0 + t) > 0.0)) ++r;
      first[t] = r;
    }
    // Runs are half-open, so seg(a, b) and seg(b, c) share no observation. Two grid points with no
    // observation between them give an empty run of cost 0.
    for (int32_t b = 1; b <= nGrid; ++b)
      for (int32_t a = 0; a < b; ++a) seg[Kernel::SegIndex(a, b)] = lineSumSq(x, y, w, first[a], first[b]);
    // h[m][i]: observations i..n-1 in at most m pieces.
    std::vector<Values> h(static_cast<size_t>(K) + 1, Values(static_cast<size_t>(n) + 1, 0.0));
    // h[m][n] keeps its initial 0.0, the cost of having no observations left.
    for (int32_t i = 0; i < n; ++i) h[1][i] = lineSumSq(x, y, w, i, n);
    for (int32_t m = 2; m <= K; ++m)
      for (int32_t i = 0; i < n; ++i) {
        // Starting from the result for m - 1 pieces is what makes h "at most m pieces", so it
        // cannot grow with m.
        double v = h[m - 1][i];
        // The first piece takes i..e-1 and the best split into m - 1 pieces takes the rest. With n
        // = 5, i = 2 and m = 2, the candidates are no split, 2 | 3 4 and 2 3 | 4. A NaN
        // observation at or after i falls into one side of every split, so all candidates are NaN
        // and fmin cannot hide it.
        for (int32_t e = i + 1; e < n; ++e) v = std::fmin(v, lineSumSq(x, y, w, i, e) + h[m - 1][e]);
        h[m][i] = v;
      }
    // Rows start at t = 1; no tail is written for t = 0.
    for (int32_t t = 1; t <= nGrid; ++t)
      for (int32_t m = 1; m <= K; ++m) tail[Kernel::TailIndex(t, m, K)] = h[m][first[t]];
    return 0.0;
  }
};

// Flat is a constant 3 without noise, Steep adds a slope of 2 per year, Loud has ten times the
// usual noise, and NaNs spoils two responses.
enum class Data { Noisy, Flat, Steep, NaNs, Loud };

// A cohort of n years with response 0 and G - 1 further responses around
// the same trend (fresh noise), diagonal weights.
void makeCohort(BaseKNRegModel_FittingData& fd, std::vector<Values>& ys, int32_t n, int32_t G, Data data,
                bool weighted, int32_t lNEnd, int32_t lNBetwn) {
  // One generator with a fixed seed serves all responses in turn, so response 0 depends on n and
  // the data kind but not on G.
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(20261228 + n);
  const Values x = regtest::range(1.0, n);
  const double sd = data == Data::Loud ? 0.3 : data == Data::Flat ? 0.0 : 0.03;
  auto response = [&]() {
    const Values e = regtest::normals(gen, static_cast<size_t>(n), sd);
    Values y;
    for (int32_t i = 0; i < n; ++i) {
      const double xi = x[static_cast<size_t>(i)];
      double m = 3.0;
      if (data != Data::Flat) {
        // The slope is 0.02 up to 0.4 n, -0.03 up to 0.7 n and 0.03 after that. For n = 30 the
        // bends lie at years 12 and 21, with means 3.24 and 2.97.
        m += 0.02 * xi - 0.05 * std::max(xi - 0.4 * n, 0.0) + 0.06 * std::max(xi - 0.7 * n, 0.0);
        if (data == Data::Steep) m += 2.0 * xi;
      }
      y.push_back(m + e[static_cast<size_t>(i)]);
    }
    return y;
  };
  ys.clear();
  for (int32_t g = 0; g < G; ++g) ys.push_back(response());
  if (data == Data::NaNs) {
    // Needs at least four responses and six years. Response 0 stays finite, since it is also
    // passed to prepare as the observed one.
    ys[3][5] = std::numeric_limits<double>::quiet_NaN();
    ys[static_cast<size_t>(G) - 1][0] = std::numeric_limits<double>::quiet_NaN();
  }
  Values w;
  // Weights fall with the year: 2500 for i = 0 and about 164 for i = 29.
  for (int32_t i = 0; i < n; ++i) w.push_back(weighted ? 1.0 / std::pow(0.02 + 0.002 * i, 2) : 1.0);
  regtest::setDiagonalWeights(fd, w);
  regtest::prepare(fd, x, ys[0], G > 1 ? ys : std::vector<Values>{}, lNEnd, lNBetwn, 0);
}

// The problem points into fd, which must outlive each run made from it. No bound is set here, so a
// run of the plain result serves as the exhaustive reference.
Kernel::Problem problemOf(const BaseKNRegModel_FittingData& fd, int32_t K, bool resampling) {
  Kernel::Problem p;
  p.K = K;
  p.lMBETA = fd.lMBETA;
  p.bResampling = resampling;
  p.cvGridIndex = &fd.cvGridIndex;
  p.mX0 = &fd.mX0;
  p.mX0WX0 = &fd.mX0WX0;
  p.mX0WY = &fd.mX0WY;
  p.mW = &fd.mW;
  p.cvY1 = &fd.capcvY[0];
  p.capdYWY = &fd.capdYWY;
  p.G = fd.capcvY.Size.Dimension1;
  return p;
}

// Comparing bytes lets a NaN equal the same NaN, which == would not, and tells 0.0 from -0.0. The
// empty case is settled first because data() may then be null.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// lPairs and bPruned are left out on purpose: they describe the work done, which pruning changes,
// and not the result.
void expectSame(const Kernel& got, const Kernel& want) {
  EXPECT_TRUE(sameBits(got.sumSq, want.sumSq));
  EXPECT_EQ(got.improvedG, want.improvedG);
  EXPECT_EQ(got.bestIdxPerResponse, want.bestIdxPerResponse);
  EXPECT_TRUE(sameBits(got.profile, want.profile));
  EXPECT_TRUE(sameBits(got.bestBeta, want.bestBeta));
  EXPECT_EQ(got.bestIdx, want.bestIdx);
  EXPECT_EQ(got.lCandidates, want.lCandidates);
  EXPECT_TRUE(sameBits({got.dBestSumSq}, {want.dBestSumSq}));
}

// Paths refused by Available are dropped, so how many paths a run covers depends on the machine.
std::vector<Kernel::VectorPath> availablePaths() {
  std::vector<Kernel::VectorPath> out;
  for (Kernel::VectorPath p : {Kernel::VectorPath::Sse2, Kernel::VectorPath::Avx2, Kernel::VectorPath::Avx512})
    if (Kernel::Available(p)) out.push_back(p);
  return out;
}

struct Case {
  const char* name;
  int32_t n, G, K;
  Data data;
  bool weighted;
  int32_t lNEnd, lNBetwn;
};

const Case kCases[] = {{"k 2, 20 years", 20, 300, 2, Data::Noisy, true, 2, 2},
                       {"k 3, 30 years, unit weights", 30, 300, 3, Data::Noisy, false, 2, 2},
                       {"k 4, 30 years", 30, 261, 4, Data::Noisy, true, 2, 2},
                       {"k 5, 30 years, loud", 30, 150, 5, Data::Loud, true, 2, 2},
                       {"k 6, 24 years", 24, 70, 6, Data::Noisy, true, 1, 1},
                       {"k 7, 22 years", 22, 40, 7, Data::Noisy, false, 1, 1},
                       {"k 3, 60 years", 60, 120, 3, Data::Noisy, true, 2, 2},
                       {"k 4, 40 years, steep", 40, 90, 4, Data::Steep, true, 2, 2},
                       {"k 3, flat (every placement ties)", 24, 100, 3, Data::Flat, true, 2, 2},
                       {"k 3, NaN responses", 26, 100, 3, Data::NaNs, true, 2, 2}};

TEST(TrendknotSearchPruning, EveryResponseGetsTheExhaustiveResultsBitForBit) {
  for (const Case& c : kCases) {
    BaseKNRegModel_FittingData fd;
    BruteBound bound;
    makeCohort(fd, bound.ys, c.n, c.G, c.data, c.weighted, c.lNEnd, c.lNBetwn);
    bound.fd = &fd;
    bound.K = c.K;
    // Taken only after fd and K are set, as BruteBound reads both when called.
    const Kernel::BoundTables brute = bound;
    // The responses side by side for the search's own bound.
    std::vector<double> y;
    // Response g occupies elements g * n to g * n + n - 1.
    for (const Values& v : bound.ys) y.insert(y.end(), v.begin(), v.end());
    const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, c.K, false, false, y.data(),
                                 c.n, 1);
    ASSERT_NE(line.Tables(), nullptr);
    EXPECT_TRUE(line.Moments());
    for (bool resampling : {true, false}) {
      Kernel exhaustive;
      Kernel::Problem p = problemOf(fd, c.K, resampling);
      exhaustive.Run(p);
      const std::vector<int32_t> observed = exhaustive.bestIdx;
      const std::vector<int32_t> late(observed.size(), static_cast<int32_t>(fd.cvGridIndex.Nrows()) + 1);
      for (Kernel::VectorPath path : availablePaths()) {
        // The short blocks of 7 steps show that the results do not depend on where a block ends.
        for (int32_t planSteps : {Kernel::kPlanSteps, 7}) {
          // Starts 0 to 2 use the brute-force bound with the observed winner, no start, and an
          // off-grid start. Starts 3 and 4 use the search's own bound, with and without the
          // moments.
          for (int start = 0; start < 5; ++start) {
            SCOPED_TRACE(std::string(c.name) + (resampling ? ", resampling" : "") + ", path " +
                         std::to_string(static_cast<int>(path)) + ", blocks of " + std::to_string(planSteps) +
                         ", start " + std::to_string(start));
            Kernel::Problem q = p;
            q.path = path;
            q.planSteps = planSteps;
            // Brute force, then the search's bound (with each response's
            // own start placement), with and without the continuous
            // prefixes.
            q.bound = start < 3 ? &brute : line.Tables();
            q.boundMoments = start == 3 && line.Moments();
            // The observed winner, none, and a placement off the grid
            // (ignored).
            q.startIdx = start == 0 ? observed.data() : start == 2 ? late.data() : nullptr;
            Kernel pruned;
            pruned.Run(q);
            EXPECT_TRUE(pruned.bPruned);
            expectSame(pruned, exhaustive);
            EXPECT_LE(pruned.lPairs, exhaustive.lPairs);
            // A strict saving is asked only where a usable start placement exists. Starts 1 and 2
            // have none, and in flat data all placements tie, so nothing need be ruled out.
            if (c.data != Data::Flat && start != 1 && start != 2) {
              EXPECT_LT(pruned.lPairs, exhaustive.lPairs);
            }
          }
        }
      }
    }
  }
}

TEST(TrendknotSearchPruning, TheExhaustiveFlagAndOneTrendknotSweepEverything) {
  BaseKNRegModel_FittingData fd;
  BruteBound bound;
  makeCohort(fd, bound.ys, 20, 40, Data::Noisy, true, 2, 2);
  bound.fd = &fd;
  for (int32_t K : {1, 3}) {
    bound.K = K;
    const Kernel::BoundTables tables = bound;
    Kernel::Problem p = problemOf(fd, K, true);
    p.bound = &tables;
    // Each K has a different reason not to prune although a bound is given: for K = 3 the flag is
    // off, for K = 1 pruning is allowed but there is a single trendknot.
    p.bPrune = K == 3 ? false : true;
    Kernel k;
    k.Run(p);
    EXPECT_FALSE(k.bPruned);
    // Of the 40 responses, the 39 besides the observed one are each paired with every candidate.
    EXPECT_EQ(k.lPairs, k.lCandidates * 39);
  }
}

TEST(TrendknotSearchPruningThreads, SharedChunksGiveTheOneThreadResults) {
  struct ThreadCase {
    int32_t n, G, K, planSteps;
  };
  // The first case leaves a last chunk of 17 responses, the second fills its chunks exactly and
  // uses short blocks.
  for (const ThreadCase& c : {ThreadCase{30, 3 * Kernel::kChunkResponses + 17, 4, Kernel::kPlanSteps},
                              ThreadCase{24, 2 * Kernel::kChunkResponses, 3, 11}}) {
    SCOPED_TRACE(c.K);
    BaseKNRegModel_FittingData fd;
    BruteBound bound;
    makeCohort(fd, bound.ys, c.n, c.G, Data::Noisy, true, 2, 2);
    bound.fd = &fd;
    bound.K = c.K;
    std::vector<double> y;
    for (const Values& v : bound.ys) y.insert(y.end(), v.begin(), v.end());
    const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, c.K, false, false, y.data(),
                                 c.n, 1);
    // The reference runs before the board exists and without a bound, so it is both unshared and
    // exhaustive.
    Kernel alone;
    alone.Run(problemOf(fd, c.K, true));

    KnAssistBoard board;
    std::vector<std::thread> helpers;
    // The loop after this waits until all seven helpers are idle, so that they are ready before
    // the search starts.
    for (int i = 0; i < 7; ++i) helpers.emplace_back([&board] { board.Help(); });
    while (board.IdleHelpers() < 7) std::this_thread::yield();
    {
      KnAssistBoard::Scope scope(&board);
      Kernel::Problem p = problemOf(fd, c.K, true);
      p.shareCells = 0.0;
      p.planSteps = c.planSteps;
      p.bound = line.Tables();
      p.boundMoments = true;
      p.startIdx = alone.bestIdx.data();
      Kernel shared;
      shared.Run(p);
      EXPECT_TRUE(shared.bPruned);
      expectSame(shared, alone);
    }
    board.Close();
    // Each thread must be joined before the vector goes: destroying a joinable std::thread ends
    // the program, and the lambdas refer to board.
    for (std::thread& t : helpers) t.join();
  }
}

}  // namespace
