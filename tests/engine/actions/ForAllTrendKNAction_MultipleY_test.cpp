/*
 * Tests the search and the selection for several response sets that share one x, one weighting and
 * one grid. Search prepares the shared matrices for direct calls of findTheBestTau, whose
 * several-set form is compared with the one-set form and then checked for separate placements and
 * early exits. The other tests fill capcapcvMultipleY, call findBestFitTrendknotsMultipleY and
 * read the fits, tests and selections stored for each set. Their yardstick is either the basic
 * procedure run on one set alone or a second run with the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/GridPoints.h"
#include "ProcedureProblems.h"
#include "stats/RandomZeroToOne.h"

namespace {

using tkproc::BrokenLine;
using tkproc::SetOneGroup;
using tkproc::SetOptions;
using tkproc::Vec;

// One group at x = 1..n, grid x(e+1) .. x(n-e), next(g) = g + b + 1,
// diagonal weights w(i) = 1 + i/n; R responses of BrokenLine.
struct Search {
  OneDimensionArray<kn::ColumnVector> x;
  GridPoints grid;
  TrendKNActionOptions options;
  kn::Matrix X, W, G0;
  std::vector<kn::ColumnVector> y;
  // The steps build on each other: the grid goes into the design matrix X, and X and W must both
  // exist before G0 and the cross products can be formed.
  Search(int32_t n, int32_t e, int32_t b, int32_t R) : x(1) {
    x[0].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) x[0](i) = i;
    // Leaving out e points at each end gives, for n = 18 and e = 2, G = 14 grid points with the
    // values 3 to 16.
    const int32_t G = n - 2 * e;
    grid.cvGrid.ReSize(G);
    grid.cvGridIndex.ReSize(G);
    for (int32_t g = 1; g <= G; ++g) {
      grid.cvGrid(g) = e + g;
      // With b = 1, grid point 1 (x = 3) is followed at the earliest by grid point 3 (x = 5). The
      // last entries run past G, such as 16 for g = 14, where no grid point is left to follow.
      grid.cvGridIndex(g) = g + b + 1;
    }
    options.lIndicatorModelType = 1;
    OneDimensionArray<kn::ColumnVector> ys(1);
    // The call needs responses, but only X is used afterwards, so x itself serves as a filler and
    // allX and allY are dropped.
    ys[0] = x[0];
    kn::ColumnVector allX, allY;
    ForAllTrendKNAction::calculateX0AllXAllY(2, x, ys, options, grid.cvGrid, X, allX, allY);
    W.ReSize(n, n);
    // Only the diagonal is written, so W is a diagonal weight matrix only if ReSize leaves the
    // other cells at zero.
    for (int32_t i = 1; i <= n; ++i) W(i, i) = 1.0 + static_cast<double>(i) / n;
    // This product does not involve the responses, so one copy serves every response set.
    G0 = X.t() * W * X;
    // The responses differ in both break position and seed: r = 0 breaks at n / 2 with seed 40, r
    // = 1 one unit later with seed 41.
    for (int32_t r = 0; r < R; ++r) y.push_back(Vec(BrokenLine(n, n / 2.0 + r, -0.06, 0.05, 40u + r)));
  }
  // Returns X'WY for count responses starting at the 0-based index from; column j holds y[from + j
  // - 1]. The caller must keep from + count within y.size().
  kn::Matrix CrossProducts(int32_t from, int32_t count) const {
    kn::Matrix Y(X.Nrows(), count);
    for (int32_t j = 1; j <= count; ++j)
      for (int32_t i = 1; i <= X.Nrows(); ++i) Y(i, j) = y[from + j - 1](i);
    return X.t() * W * Y;
  }
  // The product y'Wy is a 1 by 1 matrix, hence the (1, 1). Together with G0 and the cross products
  // it is enough to get a residual sum of squares without going back to the observations.
  double Sum(int32_t r) const { return (y[r].t() * W * y[r])(1, 1); }
};

TEST(ForAllTrendKNActionSeveralSets, OneSetEqualsTheOneSetSearch) {
  for (int32_t k : {0, 1, 2}) {
    SCOPED_TRACE(k);
    Search s(18, 2, 1, 4);
    ForAllTrendKNAction action;
    // One-set search of the action.
    OneDimensionArray<kn::ColumnVector> resp(4);
    OneDimensionArray<double> q(4);
    // The comma joins two assignments, so each pass sets both the response and its weighted sum of
    // squares. Entry r here has to belong to column r + 1 of C.
    for (int32_t r = 0; r < 4; ++r) resp[r] = s.y[r], q[r] = s.Sum(r);
    kn::Matrix C = s.CrossProducts(0, 4);
    OneDimensionArray<BasicTrendKNResults> one;
    KnNullProgress none;
    action.findTheBestTau(s.x, resp, s.grid, s.options, k, 2, s.G0, s.X, C, q, one, s.W, &none);
    // The several-set search with M = 1.
    OneDimensionArray<OneDimensionArray<kn::ColumnVector> > sets(1);
    // The several-set form takes the same inputs with one more array level around responses, cross
    // products and sums; that nesting also selects the overload.
    sets[0] = resp;
    OneDimensionArray<kn::Matrix> Cs(1);
    Cs[0] = C;
    OneDimensionArray<OneDimensionArray<double> > qs(1);
    qs[0] = q;
    OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > many;
    action.findTheBestTau(s.x, sets, s.grid, s.options, k, 2, s.G0, s.X, Cs, qs, many);
    ASSERT_EQ(many.Size.Dimension1, 1);
    ASSERT_EQ(many[0].Size.Dimension1, 4);
    // All four vectors are compared by dRSS, but locations, coefficients, predictions, profiles
    // and limits only for the first.
    const BasicTrendKNResults& a = one[0];
    const BasicTrendKNResults& b = many[0][0];
    for (int32_t r = 0; r < 4; ++r) EXPECT_NEAR(many[0][r].dRSS, one[r].dRSS, 1e-9);
    ASSERT_EQ(b.cvTau.Nrows(), k);
    for (int32_t j = 1; j <= k; ++j) EXPECT_EQ(b.cvTau(j), a.cvTau(j));
    for (int32_t i = 1; i <= a.cvBetaDelta.Nrows(); ++i) EXPECT_NEAR(b.cvBetaDelta(i), a.cvBetaDelta(i), 1e-9);
    for (int32_t i = 1; i <= 18; ++i) EXPECT_NEAR(b.capcvPredY[0](i), a.capcvPredY[0](i), 1e-9);
    // The profile has its rows along the grid and one column per change point, so at k = 0 the
    // inner loop below compares nothing.
    ASSERT_EQ(b.mProfileSSE.Nrows(), a.mProfileSSE.Nrows());
    for (int32_t g = 1; g <= a.mProfileSSE.Nrows(); ++g)
      for (int32_t j = 1; j <= k; ++j) EXPECT_NEAR(b.mProfileSSE(g, j), a.mProfileSSE(g, j), 1e-9);
    for (int32_t j = 1; j <= k; ++j) {
      EXPECT_EQ(b.mLimitsCI(1, j), a.mLimitsCI(1, j));
      EXPECT_EQ(b.mLimitsCI(2, j), a.mLimitsCI(2, j));
    }
  }
}

TEST(ForAllTrendKNActionSeveralSets, EachSetKeepsItsOwnPlacementAndEarlyReturnsLeaveResults) {
  Search s(18, 2, 1, 2);
  // This must come before the loop below, because CrossProducts and Sum read y when they are
  // called.
  s.y[1] = Vec(BrokenLine(18, 5.0, 0.2, 0.01, 7u));  // a break near the start
  ForAllTrendKNAction action;
  OneDimensionArray<OneDimensionArray<kn::ColumnVector> > sets(2);
  OneDimensionArray<kn::Matrix> Cs(2);
  OneDimensionArray<OneDimensionArray<double> > qs(2);
  for (int32_t m = 0; m < 2; ++m) {
    sets[m] = OneDimensionArray<kn::ColumnVector>(1);
    sets[m][0] = s.y[m];
    // Set m holds the single response y[m], so its matrix has one column, taken from index m.
    Cs[m] = s.CrossProducts(m, 1);
    qs[m] = OneDimensionArray<double>(1);
    qs[m][0] = s.Sum(m);
  }
  OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > out;
  action.findTheBestTau(s.x, sets, s.grid, s.options, 1, 2, s.G0, s.X, Cs, qs, out);
  EXPECT_NE(out[0][0].cvTau(1), out[1][0].cvTau(1));
  // As x is 1 to 18, the location 5.0 is the fifth observation, and it is also one of the grid
  // values 3 to 16.
  EXPECT_EQ(out[1][0].cvTau(1), 5.0);
  // k larger than the grid, or no vectors: nothing is touched.
  action.findTheBestTau(s.x, sets, s.grid, s.options, 15, 2, s.G0, s.X, Cs, qs, out);
  // The call asked for 15 change points on 14 grid points, so out still holds the placement from
  // the k = 1 search.
  EXPECT_EQ(out[1][0].cvTau(1), 5.0);
  // A set with fewer vectors than the first raises.
  sets[1] = OneDimensionArray<kn::ColumnVector>(0);
  // The first set has one vector and the second now has none, while Cs and qs still describe one
  // for each.
  EXPECT_THROW(action.findTheBestTau(s.x, sets, s.grid, s.options, 1, 2, s.G0, s.X, Cs, qs, out), KnException);
}

// Several response sets fitted at once give, set by set, the fits and the
// criterion selection of the one-set procedure on that set's data.
TEST(ForAllTrendKNActionSeveralSets, CriterionFitsEqualTheBasicProcedurePerSet) {
  const std::vector<std::vector<double> > ys = {BrokenLine(20, 10.0, -0.1, 0.04, 1u),
                                                BrokenLine(20, 6.0, 0.08, 0.04, 2u),
                                                BrokenLine(20, 14.0, 0.0, 0.04, 3u)};
  ForAllTrendKNAction multi;
  // The constant responses are filler that gives the action its x values and variances; the
  // responses to be fitted come from capcapcvMultipleY. The variance 0.0016 is 0.04 squared,
  // matching the 0.04 passed to BrokenLine.
  SetOneGroup(multi.actionData, 1999.0, std::vector<double>(20, 1.0), 0.0016);
  SetOptions(multi.actionOptions, 0, 2, 1);
  multi.actionOptions.bBICOption = true;
  multi.actionOptions.lKNBICMethod = ForAllTrendKNAction::KN_BIC_BIC3;
  // The outer index is the response set and the inner one the group, of which there is one here.
  multi.capcapcvMultipleY = OneDimensionArray<OneDimensionArray<kn::ColumnVector> >(3);
  for (int32_t y = 0; y < 3; ++y) {
    multi.capcapcvMultipleY[y] = OneDimensionArray<kn::ColumnVector>(1);
    multi.capcapcvMultipleY[y][0] = Vec(ys[y]);
  }
  ClassesRandomFuns::RandomZeroToOne rng;
  multi.findBestFitTrendknotsMultipleY(&rng);
  ASSERT_EQ(multi.capcapResultsMultipleY.Size.Dimension1, 3);
  for (int32_t y = 0; y < 3; ++y) {
    SCOPED_TRACE(y);
    ForAllTrendKNAction single;
    SetOneGroup(single.actionData, 1999.0, ys[y], 0.0016);
    // Copying the options gives both procedures the same range of k and the same criterion.
    single.actionOptions = multi.actionOptions;
    single.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
    EXPECT_EQ(multi.caplSelectedKNMultipleY[y], single.lSelectedKN);
    // Selection by criterion needs no permutation tests, so none are stored for the set.
    EXPECT_EQ(multi.capcapPermResultsMultipleY[y].Size.Dimension1, 0);
    for (int32_t k = 0; k <= 2; ++k) {
      const BasicTrendKNResults& a = single.capResults[k];
      const BasicTrendKNResults& b = multi.capcapResultsMultipleY[y][k];
      EXPECT_NEAR(b.dRSS, a.dRSS, 1e-9);
      EXPECT_NEAR(b.dBIC, a.dBIC, 1e-9);
      for (int32_t j = 1; j <= k; ++j) EXPECT_EQ(b.cvTau(j), a.cvTau(j));
      // Parameters and APCs come from the set's own responses.
      ASSERT_EQ(b.paramResults.cvGeneralPara.Nrows(), a.paramResults.cvGeneralPara.Nrows());
      for (int32_t i = 1; i <= a.paramResults.cvGeneralPara.Nrows(); ++i)
        EXPECT_NEAR(b.paramResults.cvGeneralPara(i), a.paramResults.cvGeneralPara(i), 1e-7);
      // k change points cut the line into k + 1 segments, with one row for each.
      ASSERT_EQ(b.mAPC.Nrows(), k + 1);
      for (int32_t s = 1; s <= k + 1; ++s) EXPECT_NEAR(b.mAPC(s, 5), a.mAPC(s, 5), 1e-7);
    }
  }
}

TEST(ForAllTrendKNActionSeveralSets, TestsRunOnlyForSetsWithoutExactFitAndAreReproducible) {
  // Fills the given action and runs it. Only the permutation count and the seed vary between
  // calls, so two runs with equal arguments must agree.
  auto run = [](int32_t perms, uint32_t seed, ForAllTrendKNAction& a) {
    SetOneGroup(a.actionData, 0.0, std::vector<double>(20, 1.0), 0.0025);
    SetOptions(a.actionOptions, 0, 2, perms);
    a.capcapcvMultipleY = OneDimensionArray<OneDimensionArray<kn::ColumnVector> >(3);
    // The all-zero set stands between two noisy ones, which shows that skipping its tests does not
    // shift or stop the results of the set after it.
    const std::vector<std::vector<double> > ys = {BrokenLine(20, 10.0, -0.15, 0.04, 8u),
                                                  std::vector<double>(20, 0.0),
                                                  BrokenLine(20, 10.0, 0.0, 0.04, 9u)};
    for (int32_t y = 0; y < 3; ++y) {
      a.capcapcvMultipleY[y] = OneDimensionArray<kn::ColumnVector>(1);
      a.capcapcvMultipleY[y][0] = Vec(ys[y]);
    }
    // A new generator for each call makes every run start at the beginning of its seed's stream.
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(seed);
    a.findBestFitTrendknotsMultipleY(&rng);
  };
  ForAllTrendKNAction a, b, c;
  run(60, 17u, a);
  run(60, 17u, b);
  // The all-zero set fits exactly at every k: no tests, the largest k.
  EXPECT_EQ(a.capcapPermResultsMultipleY[1].Size.Dimension1, 0);
  EXPECT_EQ(a.caplSelectedKNMultipleY[1], 2);
  for (int32_t y : {0, 2}) {
    // Going from 0 to 2 change points takes two tests, one for each step.
    ASSERT_EQ(a.capcapPermResultsMultipleY[y].Size.Dimension1, 2);
    EXPECT_EQ(a.caplSelectedKNMultipleY[y], b.caplSelectedKNMultipleY[y]);
    for (int32_t t = 0; t < 2; ++t)
      EXPECT_EQ(a.capcapPermResultsMultipleY[y][t].dPValue, b.capcapPermResultsMultipleY[y][t].dPValue);
  }
  EXPECT_GE(a.caplSelectedKNMultipleY[0], 1);  // a strong break is found
  // One permutation: every test keeps its null model.
  run(1, 17u, c);
  // The p value is 1.0 with a single permutation, so no null model can be rejected. Even set 0,
  // where 60 permutations found at least one change point, stays at the minimum of 0.
  for (int32_t y : {0, 2}) {
    EXPECT_EQ(c.caplSelectedKNMultipleY[y], 0);
    EXPECT_DOUBLE_EQ(c.capcapPermResultsMultipleY[y][0].dPValue, 1.0);
  }
}

}  // namespace
