/*
 * Generates resampled responses around a fitted trendknot model, refits them, and checks the
 * stored slopes and trendknots and the intervals built from them. makeFixture fits the stored
 * cohort and copies the results into a method-set input; the resample functions fill a store from
 * it, and the handle_resampleresults functions and method sets read that store. A store comes
 * either as one element per data set or in a compact form with matrices in element 0, and in both
 * the first position is reserved for the observed data. The resample functions advance the
 * generator behind pRandom and overwrite the data in their input, so the tests start each run from
 * a fresh copy of the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"
#include "engine/regmodel/RegModelTestData.h"

namespace {

using ClassesRandomFuns::RandomZeroToOne;
using regtest::Values;
using regtest::vec;
using regtest::diag;
using Resamples = OneDimensionArray<BaseKNRegModel_ModelOutput>;

// The stored 30-year cohort fitted with one trendknot, as the method sets
// receive it.
struct Fixture {
  // The input's pRandom points at this member, so the fixture must stay in place while its input,
  // or a copy of it, is in use.
  RandomZeroToOne gen;
  BaseKNRegModel_MethodSetInput in;
  BaseKNRegModel_ModelOutput fit;
};

// Fills an existing fixture by reference, which keeps the generator's address valid and, with a
// void return, allows ASSERT in the row loop.
void makeFixture(Fixture& f, int32_t N, int32_t K = 1) {
  Values x, y, v;
  // Rows: year, response, variance.
  for (const Values& row : tktest::ReadNumberRows(std::string(TK_TEST_DATA_DIR) + "/fit_reference_data.txt")) {
    ASSERT_EQ(row.size(), 3u);
    x.push_back(row[0]);
    y.push_back(row[1]);
    v.push_back(row[2]);
  }
  BaseKNRegModel_ModelInfo info;
  info.cTrendKNActionData.capstrGroupID.initialize(1, nullptr);
  info.cTrendKNActionData.capcvX.initialize(1, nullptr);
  info.cTrendKNActionData.capcvY.initialize(1, nullptr);
  info.cTrendKNActionData.capcvX[0] = vec(x);
  info.cTrendKNActionData.capcvY[0] = vec(y);
  info.cTrendKNActionData.smV = kn::SymmetricMatrix::FromLower(diag(v));
  Values w, sw, sv;
  for (double e : v) {
    w.push_back(1.0 / e);
    sw.push_back(1.0 / std::sqrt(e));
    sv.push_back(std::sqrt(e));
  }
  info.mW = diag(w);
  info.mV = diag(v);
  info.mSqrtW = diag(sw);
  info.mSqrtV = diag(sv);
  info.lIndicatorModelType = 1;
  info.lKNNum = K;
  info.lNEnd = 2;
  info.lNBetwn = 2;
  info.lIndicatorLogModel = 1;
  info.dAlpha = info.dKNSigLevel = info.dAPCSigLevel = info.dAAPCSigLevel = info.dClstSigLevel = 0.05;
  // A full fit rather than a search-only one, because the input below needs the general
  // parameters, their covariance and the trendknot limits.
  BaseKNRegModel().fit_BaseKNRegModel(f.fit, info, 0, "NO", nullptr);

  BaseKNRegModel_MethodSetInput& in = f.in;
  in.pRandom = &f.gen;
  in.lNumDiffCurve = 1;
  in.lKNNum = K;
  in.cvTau = f.fit.cvTau;
  in.cData = info.cTrendKNActionData;
  in.mW = info.mW;
  in.mV = info.mV;
  in.mSqrtW = info.mSqrtW;
  in.mSqrtV = info.mSqrtV;
  in.lIndicatorLogModel = 1;
  in.strModelType = "Identical";
  in.strLogModel = "Log";
  in.strSearchMethod = "GridSearch";
  in.lNEnd = 2;
  in.lNBetwn = 2;
  // Fitted values and residuals of the observed fit are the material from which new responses are
  // generated.
  in.capcvPredY = f.fit.capcvPredY;
  in.capcvErrors = f.fit.capcvErrors;
  in.dSeed = 12345.9;
  // The count includes the position kept for the observed data, so N = 41 yields 40 generated
  // responses.
  in.lNumPerm = N;
  in.cvBetaDelta = f.fit.cvBetaDelta;
  in.dSumSqErrors = f.fit.dSumSqErrors;
  in.dDegreeFreedom = f.fit.dDegreeFreedom;
  // The degrees of freedom that go with the parameter covariance, held apart from the residual
  // ones in dDegreeFreedom.
  in.dDF = f.fit.cKNMParameterResults.dDegreeFreedom;
  in.capmBetaChPTParam = f.fit.cKNMParameterResults.capmGeneralPara;
  in.cvBetaChPTParam = f.fit.cKNMParameterResults.cvGeneralPara;
  in.mHatSigma = f.fit.cKNMParameterResults.mCovariance;
  in.mLimitsCI = f.fit.mTauLimits;
  // The smallest year comes first, which relies on the rows of the data file being in ascending
  // order.
  in.cvMaxMinX = vec({x.front(), x.back()});
  in.cvAPCInterval = vec({x.front(), x.back()});
  in.cvAAPCInterval = vec({x.front(), x.back()});
}

// Compares with exact equality, so a difference in the last bit of one slope or trendknot counts.
// Element 0 is compared too and is default on both sides.
bool sameResamples(const Resamples& a, const Resamples& b) {
  if (a.Size.Dimension1 != b.Size.Dimension1) return false;
  for (int32_t i = 0; i < a.Size.Dimension1; ++i)
    if (!(a[i].cvBeta == b[i].cvBeta) || !(a[i].cvTau == b[i].cvTau)) return false;
  return true;
}

TEST(BaseKNRegModelResampling, SameSeedWithNoGivesBitIdenticalResamplesAndYesContinuesTheStream) {
  Fixture f;
  makeFixture(f, 41);
  Resamples r1, r2, r3, r4;
  BaseKNRegModel model;
  // Work on a copy, because the call replaces the observed response in its input. Without the
  // reset before the second call, the two runs would start from different data.
  BaseKNRegModel_MethodSetInput in = f.in;
  model.resample_new(r1, in, 0.05, 0);
  in = f.in;
  model.resample_new(r2, in, 0.05, 0);
  EXPECT_TRUE(sameResamples(r1, r2));
  ASSERT_EQ(r1.Size.Dimension1, 41);
  EXPECT_EQ(r1[0].cvBeta.Nrows(), 0);  // element 0 stays default
  // One trendknot gives two segments, so each refit stores two slopes.
  EXPECT_EQ(r1[40].cvBeta.Nrows(), 2);

  // "YES" continues from the generator's state: equal to a copy of the
  // state continued the same way, different from the reseeded stream.
  RandomZeroToOne copy = f.gen;
  in = f.in;
  in.strSkipRandomSeed = "YES";
  model.resample_new(r3, in, 0.05, 0);
  in = f.in;
  in.strSkipRandomSeed = "";
  // The copy was taken before the previous call advanced the fixture's generator, so both runs
  // continue from the same state.
  in.pRandom = &copy;
  model.resample_new(r4, in, 0.05, 0);
  EXPECT_TRUE(sameResamples(r3, r4));
  EXPECT_FALSE(sameResamples(r1, r3));
}

// The compact store against resample_new (the oracle): the same slopes,
// trendknots and x values of every data set, the same data handed back and
// the generator left in the same state; for both error-draw variants, for
// K = 0..2, with a diagonal SqrtV (exact) and with a full one (one matrix
// product for all responses instead of one per response: 1e-12).
TEST(BaseKNRegModelResampling, TheCompactStoreHoldsTheSameResamplesAsTheOracle) {
  struct Case {
    int32_t K, lEmpQ;
    bool fullSqrtV;
    const char* skip;
  };
  const Case cases[] = {{1, 1, false, "NO"}, {2, 2, false, "NO"}, {0, 2, false, "NO"},
                        {1, 2, true, "NO"},  {1, 1, false, "YES"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.K) + " " + std::to_string(c.lEmpQ) + (c.fullSqrtV ? " full" : " diagonal") +
                 " " + c.skip);
    Fixture f;
    makeFixture(f, 301, c.K);
    f.in.lEmpiricalQuantileMethod = c.lEmpQ;
    f.in.strSkipRandomSeed = c.skip;
    if (c.fullSqrtV) {
      // AR(1)-like factor: upper bidiagonal, so every response mixes errors.
      for (int32_t i = 1; i < 30; ++i) f.in.mSqrtV(i, i + 1) = 0.3 * f.in.mSqrtV(i, i);
    }
    // One state is copied into two generators so that each store starts from the same point. This
    // matters most for the "YES" case, which continues the stream without reseeding.
    f.gen.setSeed(99);
    RandomZeroToOne g1 = f.gen, g2 = f.gen;
    Resamples plain, compact;
    BaseKNRegModel model;
    BaseKNRegModel_MethodSetInput a = f.in, b = f.in;
    // Both inputs were copied with a pointer to the fixture's generator. Left that way, the second
    // run would continue where the first one stopped.
    a.pRandom = &g1;
    b.pRandom = &g2;
    model.resample_new(plain, a, 0.05, 0);
    model.resample_new_compact(compact, b, 0.05, 0);
    ASSERT_TRUE(BaseKNRegModel::is_CompactResamples(compact));
    ASSERT_FALSE(BaseKNRegModel::is_CompactResamples(plain));
    const kn::Matrix& S = compact[0].mResampleSlopes;
    const kn::Matrix& T = compact[0].mResampleTau;
    // One row for each data set, including the reserved first row, and one column for each
    // segment.
    ASSERT_EQ(S.Nrows(), 301);
    ASSERT_EQ(S.Ncols(), c.K + 1);
    ASSERT_EQ(T.Ncols(), c.K);
    // A tolerance of 0 selects exact comparison. Only the full factor allows rounding differences,
    // since its products are summed in a different order.
    const double tol = c.fullSqrtV ? 1e-12 : 0.0;
    // Row i of the matrices belongs to element i - 1 of the plain store, and row 1 is skipped
    // because it stands for the observed data.
    for (int32_t i = 2; i <= 301; ++i) {
      for (int32_t s = 1; s <= c.K + 1; ++s) {
        if (tol == 0.0)
          ASSERT_EQ(S(i, s), plain[i - 1].cvBeta(s)) << i;
        else
          ASSERT_NEAR(S(i, s), plain[i - 1].cvBeta(s), tol) << i;
      }
      // Trendknots are compared exactly even with the full factor: tiny rounding differences in
      // the response must not move the chosen placement.
      for (int32_t j = 1; j <= c.K; ++j) ASSERT_EQ(T(i, j), plain[i - 1].cvTau(j)) << i;
    }
    // The compact store keeps the distinct x values once, in element 0, while the plain store has
    // them in its refitted elements.
    EXPECT_TRUE(compact[0].cvDistinctX == plain[300].cvDistinctX);
    EXPECT_TRUE(a.cData.capcvY[0] == b.cData.capcvY[0] || tol > 0.0);
    // Equal next draws show that both routes used up the same amount of the random stream.
    EXPECT_EQ(g1.getRandom(), g2.getRandom());

    // The handlers read both stores alike.
    const kn::ColumnVector range = vec({1995, 2015});
    kn::ColumnVector ap, ac;
    double sp = 0, sc = 0;
    BaseKNRegModel::handle_resampleresults(ap, &sp, plain, range, 1, c.K, 301, 0.01);
    BaseKNRegModel::handle_resampleresults(ac, &sc, compact, range, 1, c.K, 301, 0.01);
    if (tol == 0.0) {
      EXPECT_TRUE(ap == ac);
      EXPECT_EQ(sp, sc);
    }
    OneDimensionArray<kn::ColumnVector> bp, bc;
    std::vector<double> sdp, sdc, tsp, tsc;
    std::vector<std::vector<double> > tp, tc;
    // The observed slope of every segment, which the handler places ahead of the resampled ones.
    const std::vector<double> obs(static_cast<size_t>(c.K) + 1, 0.02);
    BaseKNRegModel::handle_resampleresults_APC(bp, sdp, plain, 1, c.K, 301, obs, f.in.cvTau, tp, tsp);
    BaseKNRegModel::handle_resampleresults_APC(bc, sdc, compact, 1, c.K, 301, obs, f.in.cvTau, tc, tsc);
    EXPECT_EQ(tp, tc);
    EXPECT_EQ(tsp, tsc);
    if (tol == 0.0) {
      for (int32_t s = 0; s <= c.K; ++s) EXPECT_TRUE(bp[s] == bc[s]);
      EXPECT_EQ(sdp, sdc);
    }
  }
}

// Both method sets give the same rows from a store of either form.
TEST(BaseKNRegModelResampling, MethodSetsGiveTheSameIntervalsFromEitherStore) {
  Fixture f;
  makeFixture(f, 501, 2);
  for (const char* method : {"EmpCDFQuantile", "EmpCDFT", "EmpCDFZ"}) {
    SCOPED_TRACE(method);
    Resamples plain, compact;
    BaseKNRegModel model;
    BaseKNRegModel_MethodSetInput a = f.in, b = f.in;
    // Both runs use the fixture's generator one after the other. They still agree because the
    // default input reseeds at the start of each run.
    model.resample_new(plain, a, 0.05, 0);
    model.resample_new_compact(compact, b, 0.05, 0);
    // Taken from the untouched fixture, since a and b now hold generated data in place of the
    // observed response.
    BaseKNRegModel_MethodSetInput w = f.in;
    w.strAPCMethod = w.strAAPCMethod = method;
    // A range inside the data, so that the segments must be weighted over part of the years only.
    w.cvAAPCInterval = vec({2000, 2014});
    KnDump dump;
    bool vp = false, vc = false;
    OneDimensionArray<kn::ColumnVector> tp, tc;
    const OneDimensionArray<kn::ColumnVector> rp = model.calc_APC_MethodSet_Interface(w, tp, plain, dump, vp);
    const OneDimensionArray<kn::ColumnVector> rc = model.calc_APC_MethodSet_Interface(w, tc, compact, dump, vc);
    ASSERT_TRUE(vp && vc);
    // Two trendknots give three segment rows here and two trendknot rows below.
    for (int32_t s = 0; s < 3; ++s) EXPECT_TRUE(rp[s] == rc[s]) << s;
    for (int32_t j = 0; j < 2; ++j) EXPECT_TRUE(tp[j] == tc[j]) << j;
    const kn::ColumnVector ap = model.calc_AAPC_MethodSet_Interface(w, plain, dump, vp);
    const kn::ColumnVector ac = model.calc_AAPC_MethodSet_Interface(w, compact, dump, vc);
    EXPECT_TRUE(ap == ac);
  }
}

// The resampled searches with the placements that cannot win skipped give
// the resamples and intervals of the exhaustive searches, bit for bit.
TEST(BaseKNRegModelResampling, PruningTheResampledSearchesChangesNoResultBit) {
  // The pruning level is a variable outside the model, so its value is kept for restoring after
  // the comparison.
  const int32_t saved = lPruneResampledSearch;
  for (int32_t K : {2, 3, 4}) {
    SCOPED_TRACE(K);
    Fixture f;
    makeFixture(f, 401, K);
    BaseKNRegModel model;
    Resamples store[2];
    OneDimensionArray<kn::ColumnVector> rows[2];
    kn::ColumnVector aapc[2];
    for (int32_t pass = 0; pass < 2; ++pass) {
      // The first pass searches every placement and the second prunes; everything else in the two
      // passes is the same.
      lPruneResampledSearch = pass == 0 ? 0 : 2;
      // Each pass gets its own copy of the generator, so the draws of the first pass cannot affect
      // the second.
      RandomZeroToOne gen = f.gen;
      BaseKNRegModel_MethodSetInput in = f.in;
      in.pRandom = &gen;
      model.resample_new_compact(store[pass], in, 0.05, 0);
      // The comparisons below read the matrices in element 0, which are filled only in the compact
      // form.
      ASSERT_TRUE(BaseKNRegModel::is_CompactResamples(store[pass]));
      BaseKNRegModel_MethodSetInput w = f.in;
      w.strAPCMethod = w.strAAPCMethod = "EmpCDFQuantile";
      KnDump dump;
      bool valid = false;
      OneDimensionArray<kn::ColumnVector> taus;
      rows[pass] = model.calc_APC_MethodSet_Interface(w, taus, store[pass], dump, valid);
      ASSERT_TRUE(valid);
      aapc[pass] = model.calc_AAPC_MethodSet_Interface(w, store[pass], dump, valid);
    }
    lPruneResampledSearch = saved;
    // Exact equality: a skipped placement may save work but must not change which placement wins
    // or how its slopes are computed.
    EXPECT_TRUE(store[0][0].mResampleSlopes == store[1][0].mResampleSlopes);
    EXPECT_TRUE(store[0][0].mResampleTau == store[1][0].mResampleTau);
    for (int32_t s = 0; s <= K; ++s) EXPECT_TRUE(rows[0][s] == rows[1][s]) << s;
    EXPECT_TRUE(aapc[0] == aapc[1]);
  }
  lPruneResampledSearch = saved;
}

TEST(BaseKNRegModelResampling, TheDataComeBackWithTheFirstGeneratedResponse) {
  Fixture f;
  makeFixture(f, 5);
  Resamples r;
  BaseKNRegModel_MethodSetInput in = f.in;
  BaseKNRegModel().resample_new(r, in, 0.05, 0);
  ASSERT_EQ(in.cData.capcvY[0].Nrows(), 30);
  // The caller's input is changed by the call: the observed response has been replaced by a
  // generated one.
  EXPECT_FALSE(in.cData.capcvY[0] == f.in.cData.capcvY[0]);
  // Generated around the fitted line: close to the observed data.
  for (int32_t i = 1; i <= 30; ++i) EXPECT_NEAR(in.cData.capcvY[0](i), f.in.cData.capcvY[0](i), 1.0);
}

TEST(BaseKNRegModelResampling, OneMultiResponseFitEqualsOneFitPerResponse) {
  Fixture f;
  makeFixture(f, 31);
  Resamples batched, separate;
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = f.in;
  model.resample_new(batched, in, 0.05, 0);
  in = f.in;
  // This form refits each response on its own, where resample_new fits them together. The reset
  // input gives both the same seed and data.
  model.resample(separate, in, 0.05);
  ASSERT_EQ(separate.Size.Dimension1, 31);
  for (int32_t i = 1; i < 31; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(batched[i].cvTau(1), separate[i].cvTau(1));
    // The earlier form keeps whole fits: slopes from the general parameters.
    kn::ColumnVector s;
    // Picks the segment slopes out of the general parameters, which alternate intercept and slope.
    BaseKNRegModel::prepare_BetaOfLineSegs(s, separate[i].cKNMParameterResults.cvGeneralPara, 1, 1);
    // The two routes do their arithmetic in a different order, so the slopes agree to a relative
    // 1e-9 and not bit for bit, while the trendknots are equal.
    EXPECT_REL_NEAR(batched[i].cvBeta(1), s(1), 1e-9);
    EXPECT_REL_NEAR(batched[i].cvBeta(2), s(2), 1e-9);
  }
  // The handlers read both forms alike.
  kn::ColumnVector a, b;
  double sa = 0, sb = 0;
  const kn::ColumnVector range = vec({1995, 2015});
  BaseKNRegModel::handle_resampleresults(a, &sa, batched, range, 1, 1, 31, 0.01);
  BaseKNRegModel::handle_resampleresults(b, &sb, separate, range, 1, 1, 31, 0.01);
  // The first entry is the observed value passed in as the last argument, not something computed
  // from the store.
  EXPECT_EQ(a(1), 0.01);
  EXPECT_REL_NEAR(sa, sb, 1e-8);
  EXPECT_GT(sa, 0.0);
}

TEST(BaseKNRegModelResampling, OneDataSetGivesOnlyTheObservedValueWithZeroSD) {
  Fixture f;
  // With a count of 1 only the reserved position exists and nothing is generated.
  makeFixture(f, 1);
  Resamples r;
  BaseKNRegModel_MethodSetInput in = f.in;
  BaseKNRegModel().resample_new(r, in, 0.05, 0);
  ASSERT_EQ(r.Size.Dimension1, 1);
  OneDimensionArray<kn::ColumnVector> slopes;
  std::vector<double> sd, tauSD;
  std::vector<std::vector<double> > table;
  BaseKNRegModel::handle_resampleresults_APC(slopes, sd, r, 1, 1, 1, {0.1, 0.2}, vec({2006}), table, tauSD);
  ASSERT_EQ(slopes.Size.Dimension1, 2);
  EXPECT_EQ(slopes[1].Nrows(), 1);
  EXPECT_EQ(slopes[1](1), 0.2);
  // No resampled value means no spread, so each standard deviation is 0 rather than the result of
  // a division by zero.
  EXPECT_EQ(sd, (std::vector<double>{0.0, 0.0}));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0][0], 2006.0);
  EXPECT_EQ(tauSD, std::vector<double>{0.0});
  kn::ColumnVector aapc;
  // Starts at -1 so that the 0 expected below must have been written by the handler.
  double s = -1;
  BaseKNRegModel::handle_resampleresults(aapc, &s, r, vec({1990, 2019}), 1, 1, 1, 0.03);
  EXPECT_EQ(aapc.Nrows(), 1);
  EXPECT_EQ(aapc(1), 0.03);
  EXPECT_EQ(s, 0.0);
}

TEST(BaseKNRegModelResampling, HandlersTakeTheSlopesAndTrendknotsOfEveryResample) {
  // A store built by hand: element 0 stays default, and elements 1 to 3 carry simple multiples of
  // i.
  Resamples r(4);
  for (int32_t i = 1; i < 4; ++i) {
    r[i].cvBeta = vec({0.01 * i, -0.02 * i});
    r[i].cvTau = vec({2000.0 + i});
    r[i].cvDistinctX = vec({1990, 2010});
  }
  OneDimensionArray<kn::ColumnVector> slopes;
  std::vector<double> sd, tauSD;
  std::vector<std::vector<double> > table;
  BaseKNRegModel::handle_resampleresults_APC(slopes, sd, r, 1, 1, 4, {0.5, 0.6}, vec({1999}), table, tauSD);
  EXPECT_EQ(slopes[0](1), 0.5);
  // Entry 1 is the observed slope, so entry 3 comes from element 2: 0.01 * 2 = 0.02.
  EXPECT_EQ(slopes[0](3), 0.02);
  EXPECT_EQ(slopes[1](4), -0.06);
  EXPECT_NEAR(sd[0], 0.01, 1e-15);  // SD of 0.01, 0.02, 0.03
  // The deviation of -0.02, -0.04 and -0.06 with divisor n - 1. The observed 0.6 is left out;
  // including it would give a far larger value.
  EXPECT_NEAR(sd[1], 0.02, 1e-15);
  EXPECT_EQ(table[0][0], 1999.0);
  // One table row for each data set and one column for each trendknot, with the observed trendknot
  // in row 0 and 2000 + 3 in row 3.
  EXPECT_EQ(table[3][0], 2003.0);
  EXPECT_NEAR(tauSD[0], 1.0, 1e-12);
  // AAPC over (1990, 2010) with the trendknot at 2000 + i: weights
  // (10 + i, 10 - i) / 20.
  kn::ColumnVector a;
  double s = 0;
  BaseKNRegModel::handle_resampleresults(a, &s, r, vec({1990, 2010}), 1, 1, 4, 0.0);
  for (int32_t i = 1; i < 4; ++i) {
    // For i = 1 the trendknot is 2001, so the weights are 0.55 and 0.45 and the average slope is
    // 0.55 * 0.01 - 0.45 * 0.02 = -0.0035.
    const double wa = (10.0 + i) / 20.0, wb = (10.0 - i) / 20.0;
    EXPECT_NEAR(a(i + 1), wa * 0.01 * i + wb * (-0.02 * i), 1e-15);
  }
}

TEST(BaseKNRegModelResampling, TwoCohortResamplesCarryTheDrawnErrors) {
  // Two cohorts on the same 15 years, one comparison line; each generated
  // response is the two simulated cohorts stacked, so the resampled slopes
  // vary (the generator's fitted values alone would repeat the fit).
  Fixture f;
  makeFixture(f, 21);
  BaseKNRegModel_MethodSetInput in = f.in;
  TrendKNActionData two;
  two.capstrGroupID.initialize(2, nullptr);
  two.capcvX.initialize(2, nullptr);
  two.capcvY.initialize(2, nullptr);
  kn::ColumnVector x(15), y1(15), y2(15);
  // Both cohorts take rows 11 to 25 of the stored data for the years 2000 to 2014. The second adds
  // a repeating offset of 0, 0.01 and -0.01, so the two are close but not equal.
  for (int32_t i = 1; i <= 15; ++i) {
    x(i) = 1999.0 + i;
    y1(i) = f.in.cData.capcvY[0](i + 10);
    y2(i) = f.in.cData.capcvY[0](i + 10) + 0.01 * ((i % 3) - 1);
  }
  two.capcvX[0] = x;
  two.capcvX[1] = x;
  two.capcvY[0] = y1;
  two.capcvY[1] = y2;
  in.cData = two;
  // Thirty entries, because the error model covers both cohorts stacked, 15 observations each. The
  // four vectors all describe the same variance of 0.001.
  Values d(30, 1e-3), sd(30, std::sqrt(1e-3)), w(30, 1e3), sw(30, 1.0 / std::sqrt(1e-3));
  in.mW = diag(w);
  in.mV = diag(d);
  in.mSqrtW = diag(sw);
  in.mSqrtV = diag(sd);
  // The fixture was fitted with one trendknot, so the count, the trendknot vector and the
  // coefficients are all cut down together to a plain line.
  in.lKNNum = 0;
  in.cvTau = kn::ColumnVector();
  in.cvBetaDelta = vec({f.in.cvBetaDelta(1), 0.01});
  in.capcvErrors.initialize(2, nullptr);
  in.capcvErrors[0] = vec({0.01, -0.02, 0.03, 0.0, -0.01, 0.02, -0.03, 0.01, 0.0, 0.02, -0.01, 0.0, 0.01, -0.02, 0.0});
  in.capcvErrors[1] = in.capcvErrors[0];
  in.cvGroup1 = y1;
  in.cvGroup2 = y2;
  Resamples r;
  BaseKNRegModel().resample_new_TwoGroup(r, in, 0.05, 0);
  ASSERT_EQ(r.Size.Dimension1, 21);
  kn::ColumnVector aapc;
  double s = 0;
  BaseKNRegModel::handle_resampleresults(aapc, &s, r, vec({2000, 2014}), 1, 0, 21, 0.01);
  // A positive spread is possible only if the resampled slopes differ from each other.
  EXPECT_GT(s, 0.0);
  // The stacked response is split again before it is handed back, with 15 values for each cohort.
  ASSERT_EQ(in.cData.capcvY.Size.Dimension1, 2);
  EXPECT_EQ(in.cData.capcvY[1].Nrows(), 15);
}

TEST(BaseKNRegModelResampling, NoResidualDegreesOfFreedomIsRefused) {
  Fixture f;
  makeFixture(f, 11);
  Resamples r;
  BaseKNRegModel_MethodSetInput in = f.in;
  // Zero residual degrees of freedom leave no estimate of the error variance. The call throws
  // before it sizes the store, so r stays empty.
  in.dDegreeFreedom = 0.0;
  EXPECT_THROW(BaseKNRegModel().resample_new(r, in, 0.05, 0), KnException);
  EXPECT_EQ(r.Size.Dimension1, 0);
}

TEST(BaseKNRegModelResampling, SpecialMultiplicationUsesTheDiagonalForTypeZero) {
  BaseKNRegModel model;
  kn::Matrix A(2, 2), B(2, 2);
  A.Fill({1, 2, 3, 4});
  B.Fill({10, 1, 1, 100});
  kn::Matrix& p = model.SpecialMatrixMultiplication(A, B, 0);
  // The result is a reference to the model's own work matrix, not a fresh one, so read it before a
  // later call can overwrite it.
  EXPECT_EQ(&p, &model.mWork);
  // Only the diagonal of B counts: 2 * 100 = 200, where the full product would give 1 * 1 + 2 *
  // 100 = 201.
  EXPECT_EQ(p(1, 2), 200.0);
  EXPECT_EQ(p(2, 1), 30.0);
  // With type 1 the whole of B is used: 1 * 10 + 2 * 1 = 12.
  EXPECT_EQ(model.SpecialMatrixMultiplication(A, B, 1)(1, 1), 12.0);
}

}  // namespace
