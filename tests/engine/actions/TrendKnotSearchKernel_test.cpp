/*
 * Compares the fast trendknot search with a reference that solves each placement separately. Each
 * test builds a problem, sometimes rewrites its grid, weights or responses, runs both searches on
 * the same input and compares placement counts, best placement, SSEs and profile. After an edit of
 * grid, weights or responses, FinishProblem runs before Input() is taken. The remaining tests
 * cover ties, NaN, cancellation, searches with no admissible placement and refused input.
 */
#include "engine/actions/TrendKnotSearchKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SearchProblems.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MakeProblem;
using tktest::SearchProblem;

// samePlacement = false where several placements span the same columns, so
// that their SSEs are equal up to rounding.
void ExpectSameOutcome(const TrendKnotSearchOutcome& fast, const TrendKnotSearchOutcome& ref, double tol,
                       bool samePlacement = true) {
  EXPECT_EQ(fast.bAnyPlacement, ref.bAnyPlacement);
  EXPECT_EQ(fast.lNumPlacements, ref.lNumPlacements);
  if (samePlacement) {
    EXPECT_EQ(fast.viBestT, ref.viBestT);
  }
  // The loop below indexes both vectors, so unequal sizes must stop here. A failed ASSERT leaves
  // only this helper, not the calling test.
  ASSERT_EQ(fast.vdSSE.size(), ref.vdSSE.size());
  for (size_t i = 0; i < ref.vdSSE.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_REL_NEAR(fast.vdSSE[i], ref.vdSSE[i], tol);
  }
  ASSERT_EQ(fast.vdProfile.size(), ref.vdProfile.size());
  for (size_t i = 0; i < ref.vdProfile.size(); ++i) {
    SCOPED_TRACE(i);
    // A profile entry that no usable SSE has lowered stays at exactly 1e50, so both sides must
    // hold that very value.
    if (ref.vdProfile[i] == 1e50)
      EXPECT_EQ(fast.vdProfile[i], 1e50);
    else
      EXPECT_REL_NEAR(fast.vdProfile[i], ref.vdProfile[i], tol);
  }
}

// One row of the table below; the fields after name are passed to MakeProblem in this order.
struct Case {
  const char* name;
  int32_t n, e, b, R, k;
  bool autoCorr, jump;
};

class TrendKnotSearchKernelCases : public ::testing::TestWithParam<Case> {};

TEST_P(TrendKnotSearchKernelCases, SharedFactorisationAgreesWithThePerPlacementSolve) {
  const Case& c = GetParam();
  // Adding k to the seed gives cases with different k different data.
  SearchProblem s = MakeProblem(c.n, c.e, c.b, c.R, c.k, c.autoCorr, c.jump, 1234u + c.k);
  TrendKnotSearchOutcome fast, ref;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  TrendKnotSearchKernel::SearchReference(s.Input(), ref);
  ExpectSameOutcome(fast, ref, 1e-10);
  // The count is derived from the successor table alone, so it checks the enumeration without any
  // fitting.
  EXPECT_EQ(fast.lNumPlacements, TrendKnotSearchKernel::CountPlacements(s.next.data(), s.G, c.k));
  // The same kernel object serves a second, different search.
  SearchProblem s2 = MakeProblem(c.n - 2, c.e, c.b, c.R, c.k, !c.autoCorr, c.jump, 99u);
  // This problem has two observations fewer and the opposite correlation setting, so sizes or
  // factors left over from the first search would spoil the result.
  kernel.Search(s2.Input(), fast);
  TrendKnotSearchKernel::SearchReference(s2.Input(), ref);
  ExpectSameOutcome(fast, ref, 1e-10);
}

// The lambda turns name into part of the test name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TrendKnotSearchKernelCases,
    ::testing::Values(Case{"k0", 20, 2, 2, 5, 0, false, false}, Case{"k1diag", 20, 2, 2, 7, 1, false, false},
                      Case{"k2ar1", 24, 2, 2, 7, 2, true, false}, Case{"k3diag", 26, 2, 1, 9, 3, false, false},
                      Case{"k4ar1", 30, 2, 2, 6, 4, true, false}, Case{"k5diag", 30, 2, 1, 3, 5, false, false},
                      Case{"k2jump", 24, 2, 2, 5, 2, false, true}, Case{"k3jumpar1", 26, 3, 1, 4, 3, true, true},
                      Case{"k2oneResponse", 20, 2, 2, 1, 2, false, false},
                      Case{"k3adjacent", 16, 1, 0, 4, 3, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Several grid points inside one interval make placements whose hinge
// columns are linearly dependent: both kernels drop the dependent column and
// agree on the SSEs (placements spanning the same columns tie up to rounding).
TEST(TrendKnotSearchKernel, DependentHingeColumnsAreDroppedAlike) {
  // Hinges with knots inside one interval between observations are all combinations of two
  // columns: x and a constant, both zero before the interval. Three knots in the same interval are
  // therefore dependent, which k = 3 with three grid points per interval provokes.
  SearchProblem s = MakeProblem(12, 2, 0, 4, 3, false, false, 7u);
  s.grid.clear();
  s.next.clear();
  for (int32_t i = 2; i <= 9; ++i)
    for (int32_t j = 0; j < 3; ++j) s.grid.push_back(s.x[i] + j * 0.25);
  s.G = static_cast<int32_t>(s.grid.size());
  for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
  tktest::FinishProblem(s);
  TrendKnotSearchOutcome fast, ref;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  TrendKnotSearchKernel::SearchReference(s.Input(), ref);
  // Placements that tie up to rounding may be won by either one, so only the SSEs and the profile
  // are compared.
  ExpectSameOutcome(fast, ref, 1e-9, false);
}

// A grid point given twice gives two placements with the same columns and
// the same SSE: the first in lexicographic order stays.
TEST(TrendKnotSearchKernel, EqualSSEsKeepTheFirstPlacement) {
  SearchProblem s = MakeProblem(20, 2, 2, 3, 1, false, false, 11u);
  TrendKnotSearchOutcome fast, ref;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  // The first search serves only to find a knot that wins. viBestT counts grid points from 1,
  // hence the - 1.
  const double knot = s.grid[fast.viBestT[0] - 1];
  s.grid.clear();
  s.next.clear();
  for (int32_t i = 2; i < 18; ++i) {
    s.grid.push_back(s.x[i]);
    // Doubling the winning knot makes the tie fall on the best SSE, where the rule for equal
    // values decides the outcome.
    if (s.x[i] == knot) s.grid.push_back(s.x[i]);
  }
  s.G = static_cast<int32_t>(s.grid.size());
  for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
  tktest::FinishProblem(s);
  kernel.Search(s.Input(), fast);
  TrendKnotSearchKernel::SearchReference(s.Input(), ref);
  // Indices count from 1, so 0 can match no placement if the knot is not found in the new grid.
  int32_t first = 0;
  for (int32_t g = 0; g < s.G; ++g)
    if (s.grid[g] == knot) {
      first = g + 1;
      break;
    }
  ASSERT_EQ(ref.viBestT.size(), 1u);
  EXPECT_EQ(ref.viBestT[0], first);
  EXPECT_EQ(fast.viBestT[0], first);
  // The twin follows directly after the first copy. Their columns are identical, so the profile
  // values must agree to the last bit.
  EXPECT_EQ(fast.vdProfile[first - 1], fast.vdProfile[first]);
}

TEST(TrendKnotSearchKernel, NotANumberNeverWins) {
  SearchProblem s = MakeProblem(16, 2, 1, 3, 2, false, false, 5u);
  // Response r starts at r * n in Y, so this fills the second response only; the first and third
  // stay finite.
  for (int32_t i = 0; i < s.n; ++i) s.Y[static_cast<size_t>(1) * s.n + i] = std::nan("");
  tktest::FinishProblem(s);
  TrendKnotSearchOutcome fast, ref;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  TrendKnotSearchKernel::SearchReference(s.Input(), ref);
  // A comparison with NaN is false, so the starting value of +inf is never replaced. The third
  // response shows that the NaN does not spread.
  EXPECT_EQ(fast.vdSSE[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(ref.vdSSE[1], std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(fast.vdSSE[2]));

  // An observed response of NaN: no placement improves on +inf.
  for (int32_t i = 0; i < s.n; ++i) s.Y[i] = std::nan("");
  tktest::FinishProblem(s);
  kernel.Search(s.Input(), fast);
  // The placement is chosen on the first response, so with NaN there nothing counts as an
  // improvement.
  EXPECT_FALSE(fast.bImproved);
  EXPECT_EQ(fast.vdSSE[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(fast.vdProfile[0], 1e50);
}

class CancelAfter : public KnNullProgress {
 public:
  explicit CancelAfter(int32_t n) : left_(n) {}
  // The count drops before the test: with n = 5 the first four polls leave 4, 3, 2 and 1 and
  // return false, the fifth reaches 0 and returns true.
  bool GetIsCancelled() override { return --left_ <= 0; }

 private:
  int32_t left_;
};

TEST(TrendKnotSearchKernel, CancellationStopsAfterTheCurrentPlacement) {
  SearchProblem s = MakeProblem(20, 2, 1, 3, 2, false, false, 3u);
  // Polling changes the counter, so each search needs its own object to stop at the same point.
  CancelAfter stopFast(5), stopRef(5);
  TrendKnotSearchOutcome fast, ref;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(&stopFast), fast);
  TrendKnotSearchKernel::SearchReference(s.Input(&stopRef), ref);
  EXPECT_TRUE(fast.bCancelled);
  // The fifth placement is evaluated and counted before the stop takes effect. Equal partial
  // outcomes also show that both searches visit placements in the same order.
  EXPECT_EQ(fast.lNumPlacements, 5);
  ExpectSameOutcome(fast, ref, 1e-10);
}

TEST(TrendKnotSearchKernel, NoAdmissiblePlacementIsReported) {
  // Starting at grid point 1, the next knot can be 6 at the earliest and a third would need 11, so
  // two knots fit but three do not.
  SearchProblem s = MakeProblem(10, 2, 4, 2, 3, false, false, 1u);  // 6 grid points, spacing 5
  TrendKnotSearchOutcome out;
  TrendKnotSearchKernel kernel;
  kernel.Search(s.Input(), out);
  EXPECT_FALSE(out.bAnyPlacement);
  EXPECT_EQ(out.lNumPlacements, 0);
  EXPECT_EQ(TrendKnotSearchKernel::CountPlacements(s.next.data(), s.G, 3), 0);
  // More knots than grid points must give the same empty result, not a read past the successor
  // table.
  s.k = s.G + 1;
  kernel.Search(s.Input(), out);
  EXPECT_FALSE(out.bAnyPlacement);
}

TEST(TrendKnotSearchKernel, RefusesInconsistentInput) {
  SearchProblem s = MakeProblem(10, 2, 1, 2, 1, false, false, 1u);
  TrendKnotSearchInput in = s.Input();
  in.lNumResponses = 0;
  TrendKnotSearchOutcome out;
  TrendKnotSearchKernel kernel;
  EXPECT_THROW(kernel.Search(in, out), KnException);
  in = s.Input();
  // The input was rebuilt just before, so the null pointer is the only thing wrong with it.
  in.pXtWY = nullptr;
  EXPECT_THROW(kernel.Search(in, out), KnException);
}


// Adversarial cases against the per-placement solve: weights six orders of
// magnitude apart, strongly autocorrelated dense weights, as many trendknots
// as grid points (one placement), and grid points at and past the last
// observations (hinge columns that are zero or proportional to each other).
TEST(TrendKnotSearchKernel, AdversarialCasesAgreeWithThePerPlacementSolve) {
  TrendKnotSearchKernel kernel;
  TrendKnotSearchOutcome fast, ref;
  {
    SCOPED_TRACE("unequal weights");
    SearchProblem s = MakeProblem(18, 2, 1, 4, 2, false, false, 21u);
    // W is a full n by n matrix and this index walks its diagonal. The weights run 1e6, 2e-6,
    // 3e-6, 1e6 and so on, which strains the elimination; the tolerance is wider here for that
    // reason.
    for (int32_t i = 0; i < s.n; ++i) s.W[static_cast<size_t>(i) * s.n + i] = (i % 3 == 0) ? 1e6 : 1e-6 * (1 + i);
    tktest::FinishProblem(s);
    kernel.Search(s.Input(), fast);
    TrendKnotSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-8);
  }
  {
    SCOPED_TRACE("AR(1) 0.95");
    SearchProblem s = MakeProblem(22, 2, 1, 5, 3, true, false, 22u, 0.95);
    kernel.Search(s.Input(), fast);
    TrendKnotSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-8);
  }
  for (bool jump : {false, true}) {
    SCOPED_TRACE(jump ? "k = G, jump" : "k = G");
    SearchProblem s = MakeProblem(12, 3, 0, 3, 6, false, jump, 23u);
    // The loop and the expected placement below rely on six grid points for six knots.
    ASSERT_EQ(s.G, 6);
    // Letting every grid point be followed by its neighbour leaves exactly one way to place six
    // knots: 1 to 6.
    s.next.assign(s.next.size(), 0.0);
    for (int32_t g = 1; g <= s.G; ++g) s.next[g - 1] = g + 1;
    kernel.Search(s.Input(), fast);
    TrendKnotSearchKernel::SearchReference(s.Input(), ref);
    EXPECT_EQ(fast.lNumPlacements, 1);
    ExpectSameOutcome(fast, ref, 1e-9);
    EXPECT_EQ(fast.viBestT, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  }
  {
    SCOPED_TRACE("hinges at and past the last observations");
    SearchProblem s = MakeProblem(14, 2, 0, 4, 2, false, false, 24u);
    s.grid.clear();
    s.next.clear();
    // The last x is included; a hinge starting there is already zero at all observations.
    for (int32_t i = 3; i < s.n; ++i) s.grid.push_back(s.x[i]);
    // Only the last observation is nonzero here, as with the hinge at x[n - 2], so the two columns
    // are proportional.
    s.grid.push_back(s.x[s.n - 2] + 0.5);  // only the last observation beyond it
    s.grid.push_back(s.x[s.n - 1] + 1.0);  // nothing beyond it: a zero column
    s.G = static_cast<int32_t>(s.grid.size());
    for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
    tktest::FinishProblem(s);
    kernel.Search(s.Input(), fast);
    TrendKnotSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-9, false);
    // The first response is held to a tighter bound than the 1e-9 used for the whole outcome.
    EXPECT_NEAR(fast.vdSSE[0], ref.vdSSE[0], 1e-12 * ref.vdSSE[0]);
  }
}

}  // namespace
