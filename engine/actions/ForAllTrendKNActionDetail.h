#pragma once
// Helpers shared by the source files of the fitting action's stand-alone
// procedures: the error rule of the action's operations, copies between
// the data record's vectors and the matrix layer's, and the steps of the
// sequential permutation tests, and the last step of a fit.
//
// Thread safety: stateless.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/PermutationResults.h"
#include "stats/DistributionWrappers.h"

namespace tk_action_detail {

// The options the stand-alone procedures refuse: a trendknot range not from 0
// up, an unknown criterion code with the BIC switch on, fewer than one
// permutation (KnExceptions with the given source).
inline void CheckProcedureOptions(const TrendKNActionOptions& opt, const char* source) {
  const int32_t kmin = opt.lMinNumKN, kmax = opt.lMaxNumKN;
  if (kmin < 0 || kmax - kmin + 1 < 1)
    KnException::Generatef("The numbers of trendknots %d to %d are not a range from 0 up.", source,
                           static_cast<int>(kmin), static_cast<int>(kmax));
  if (opt.bBICOption &&
      (opt.lKNBICMethod < ForAllTrendKNAction::KN_BIC_MODIFIED || opt.lKNBICMethod > ForAllTrendKNAction::KN_BIC_BIC3))
    KnException::Generatef(
        "The criterion code lKNBICMethod = %d is not one of 1 (modified BIC), 2 (BIC), 3 (MIC), 4 (BIC3).", source,
        static_cast<int>(opt.lKNBICMethod));
  if (opt.lNumPerm < 1)
    KnException::Generatef("The number of permutations %d is below 1.", source, static_cast<int>(opt.lNumPerm));
}

// A matrix error (a KnException of the matrix layer) gets the source
// "<className>::<function>()"; every other exception passes unchanged.
template <class F>
decltype(auto) RunConvertingMatrixErrors(const char* className, const char* function, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    if (e.GetSource() != nullptr && std::strcmp(e.GetSource(), "KnMatrix") == 0)
      e.SetSource((std::string(className) + "::" + function + "()").c_str());
    throw;
  }
}

template <class F>
decltype(auto) RunAction(const char* function, F&& f) {
  return RunConvertingMatrixErrors("ForAllTrendKNAction", function, std::forward<F>(f));
}

// A copy of any 1-based vector (Nrows, operator()) as a matrix-layer vector.
template <class V>
kn::ColumnVector ToKn(const V& v) {
  kn::ColumnVector out(v.Nrows());
  for (int32_t i = 1; i <= v.Nrows(); ++i) out(i) = v(i);
  return out;
}

template <class V>
OneDimensionArray<kn::ColumnVector> ToKnArray(const OneDimensionArray<V>& a) {
  OneDimensionArray<kn::ColumnVector> out(a.Size.Dimension1);
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) out[g] = ToKn(a[g]);
  return out;
}

// The vectors of a one below the other.
inline kn::ColumnVector Stack(const OneDimensionArray<kn::ColumnVector>& a) {
  int32_t n = 0;
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) n += a[g].Nrows();
  kn::ColumnVector out(n);
  int32_t r = 1;
  for (int32_t g = 0; g < a.Size.Dimension1; ++g)
    for (int32_t i = 1; i <= a[g].Nrows(); ++i) out(r++) = a[g](i);
  return out;
}

// y' M y for an n x n M (M diagonal when diagonal is true: only its
// diagonal is read).
inline double QuadraticForm(const kn::ColumnVector& y, const kn::Matrix& M, bool diagonal) {
  const int32_t n = y.Nrows();
  double s = 0.0;
  if (diagonal) {
    for (int32_t i = 1; i <= n; ++i) s += y(i) * M(i, i) * y(i);
    return s;
  }
  for (int32_t i = 1; i <= n; ++i) {
    double r = 0.0;
    for (int32_t j = 1; j <= n; ++j) r += M(i, j) * y(j);
    s += y(i) * r;
  }
  return s;
}

// m permuted response sets of a null fit: y(i) = fitted + V^(1/2) shuffle(W^(1/2) errors),
// the shuffles compounding. Set i goes to Yp[i-1], its y'Wy to qp[i-1] and
// its rows to column i of M. mult(a, b) is the action's a * b under its
// error model; shuffle(v) shuffles v in place.
template <class Mult, class ShuffleFn>
void MakePermutedSets(const kn::ColumnVector& fitted, const kn::ColumnVector& errors, const kn::Matrix& sqrtWt,
                      const kn::Matrix& sqrtVt, const kn::Matrix& W, bool diagonalW, int32_t m, Mult&& mult,
                      ShuffleFn&& shuffle, OneDimensionArray<kn::ColumnVector>& Yp, OneDimensionArray<double>& qp,
                      kn::Matrix& M) {
  kn::ColumnVector u = mult(errors.t(), sqrtWt).t();
  const int32_t n = M.Nrows();
  for (int32_t i = 1; i <= m; ++i) {
    shuffle(u);
    const kn::ColumnVector vu = mult(u.t(), sqrtVt).t();
    kn::ColumnVector& y = Yp[i - 1];
    y = fitted + vu;
    qp[i - 1] = QuadraticForm(y, W, diagonalW);
    for (int32_t r = 1; r <= n; ++r) M(r, i) = y(r);
  }
}

// The fixed fields of the test of k0 against k1 trendknots on n
// observations (extra: parameters beyond the segments' and the groups').
inline void StartPermutationTest(PermutationResults& test, int32_t k0, int32_t k1, int32_t n, int32_t modelType,
                                 int32_t groups, int32_t extra, int32_t P, double alpha) {
  test.lK0 = k0;
  test.lK1 = k1;
  test.lNumeratorDF = 2 * (k1 - k0);
  if (modelType == 1) test.lDenominatorDF = n - (2 * k1 + 2) - extra;
  if (modelType == 2) test.lDenominatorDF = n - 2 * k1 - groups - 1 - extra;
  test.lNumAllPerm = P;
  test.dAlpha = alpha;
}

// F, its distribution's p and the permutation p: the share of the P ratios
// r(i) = SSE(k0) / SSE(k1) at or above the data's r(0).
inline void ScorePermutationTest(PermutationResults& test, const std::vector<double>& ratio, int32_t P) {
  test.dF = (ratio[0] - 1.0) * test.lDenominatorDF / test.lNumeratorDF;
  test.dPFromDistrib = getFUpperTailProb(test.dF, test.lNumeratorDF, test.lDenominatorDF);
  int32_t count = 0;
  for (int32_t i = 0; i < P; ++i)
    if (ratio[i] >= ratio[0]) ++count;
  test.dPValue = static_cast<double>(count) / P;
}

// The scores and the step: rejected at p <= alpha moves k0 up, otherwise
// k1 down.
inline void FinishPermutationTest(PermutationResults& test, const std::vector<double>& ratio, int32_t P, double alpha,
                                  int32_t& k0, int32_t& k1) {
  ScorePermutationTest(test, ratio, P);
  if (test.dPValue <= alpha) {
    ++k0;
    test.lFinalSelectedModel = k1;
    test.bAcceptH0 = false;
  } else {
    --k1;
    test.lFinalSelectedModel = k0;
    test.bAcceptH0 = true;
  }
}

// A procedure's fit r finished with the options: when placed (the number of
// trendknots has an admissible placement), moved from the shifted x values
// xs back by shift, with its parameter results on data, its APCs and AAPCs;
// always with the options' levels and the observed x values obsX.
inline void FinishProcedureFit(BasicTrendKNResults& r, bool placed, const OneDimensionArray<kn::ColumnVector>& xs,
                               double shift, const TrendKNActionData& data, const TrendKNActionOptions& options,
                               const kn::ColumnVector& obsX) {
  r.actionOptions = options;
  if (placed) {
    OneDimensionArray<kn::ColumnVector> shifted = xs;
    r.scaleBackXValues(shifted, r, shift);
    r.calculateKNMParaResults(data, options, r);
  }
  r.dAlpha = options.dAlpha;
  r.dKNSigLevel = options.dKNSigLevel;
  r.dAPCSigLevel = options.dAPCSigLevel;
  r.dAAPCSigLevel = options.dAAPCSigLevel;
  r.cvObsX = obsX;
  if (placed) r.calculateAPCAAPC();
}

// A number of trendknots k without an admissible placement: never selected.
inline void MarkUnplaced(BasicTrendKNResults& r, int32_t k, int32_t p, double phi) {
  r.lKNNum = k;
  r.lMBETA = p;
  r.dRSS = std::numeric_limits<double>::infinity();
  r.dPhi = phi;
}

// The counts of the fit r of k trendknots with nParam parameters on n
// observations, taken into the choice: an exact fit is selected (the last
// one found); with a criterion (bic), the first smallest value of
// criterion(r) is selected after it.
template <class Criterion>
void TakeFit(BasicTrendKNResults& r, int32_t k, int32_t nParam, int32_t n, bool bic, Criterion&& criterion,
             bool& exact, bool& first, double& best, int32_t& selected) {
  r.lNumParam = nParam;
  r.dDegreeFreedom = static_cast<double>(n - nParam);
  if (r.dDegreeFreedom > 0.0) r.dMSE = r.dRSS / r.dDegreeFreedom;
  if (r.dRSS == 0.0) {
    r.bPerfectFit = true;
    exact = true;
    selected = k;
  }
  if (bic) {
    const double v = criterion(r);
    r.dBIC = v;
    if (first || v < best) {
      best = v;
      selected = k;
    }
  }
  first = false;
}

}  // namespace tk_action_detail
