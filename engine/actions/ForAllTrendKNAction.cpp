/*
 * Finds where the slope of a piecewise linear trend changes and turns the winning placement into
 * estimates, limits and tests. calculateX0AllXAllY stacks the groups into one design;
 * findTheBestTau takes such a design with its cross-products, lets the search kernel choose the
 * placement, refits the chosen columns and has findLimitsCI read the profile.
 * calculateVarTStatPValueParam works on a finished fit together with actionData and actionOptions,
 * and fills paramResults and the jump entries of the fit. Rows keep the group order throughout,
 * because stacked vectors are split back by counting.
 */
#include "engine/actions/ForAllTrendKNAction.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/TrendknotBandwidth.h"
#include "stats/DistributionWrappers.h"
#include "stats/StatClass.h"

namespace {

constexpr const char* kClass = "ForAllTrendKNAction";
// Has to equal the value the search kernel leaves in profile cells without a placement:
// findLimitsCI compares with it exactly.
constexpr double kNotExamined = 1e50;
constexpr double kNotComputed = -1e30;  // statistic or p-value of a test that is not computed
const double kInf = std::numeric_limits<double>::infinity();

// Operations that convert only matrix errors: a KnException of the matrix
// layer gets the source "ForAllTrendKNAction::<function>()"; no call path.
template <class F>
decltype(auto) RunMatrixOnly(const char* function, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    // Errors from another source, such as those raised below with a full function name, keep the
    // source they have.
    if (e.GetSource() != nullptr && std::strcmp(e.GetSource(), "KnMatrix") == 0)
      e.SetSource((std::string(kClass) + "::" + function + "()").c_str());
    // The exception was caught by reference, so rethrowing it carries the new source along.
    throw;
  }
}

// The criterion's value for an SSE that allows no logarithm: -inf for an
// exact fit (SSE <= 0), +inf for not-a-number. Returns false when SSE is
// usable.
bool SpecialSSE(double sse, double& value) {
  // NaN compares false with 0, so without this test it would pass as a usable SSE.
  if (std::isnan(sse)) {
    value = kInf;
    return true;
  }
  if (sse <= 0.0) {
    value = -kInf;
    return true;
  }
  return false;
}

// ln|det m|, -inf for a singular m (a value, not an error).
double LogAbsDeterminant(const kn::Matrix& m) {
  // An empty matrix has determinant 1 and so gives 0; a matrix that is not square gives NaN.
  if (m.Nrows() != m.Ncols() || m.Nrows() == 0) return m.Nrows() == 0 && m.Ncols() == 0 ? 0.0 : std::nan("");
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(Eigen::MatrixXd(m.eigen()));
  const Eigen::MatrixXd& f = lu.matrixLU();
  double s = 0.0;
  // The determinant is the product of the pivots up to the sign of the row swaps, which the
  // absolute value removes. Summing logarithms avoids overflow of that product: pivots 2 and 8
  // give ln 2 + ln 8 = ln 16.
  for (Eigen::Index i = 0; i < f.rows(); ++i) s += std::log(std::fabs(f(i, i)));
  return s;
}

// The nine-entry test of one estimate: 1 estimate, 2 se, 3 (estimate -
// null)/se, 4 two-sided p-value, 5, 6 limits estimate -/+ c se (c the
// 1 - alpha/2 quantile), 7 1 when null lies outside the limits, 8 df,
// 9 alpha; Student t with df degrees of freedom unless normal. A standard
// error of 0 (or not finite) or df <= 0 under t allows no test: entries 3 to
// 6 hold -1e30 and the flag 0.
kn::ColumnVector TestEstimate(double estimate, double se, double df, double alpha, double nullValue, bool normal) {
  kn::ColumnVector r(9);
  r(1) = estimate;
  r(2) = se;
  r(8) = df;
  r(9) = alpha;
  // Written as a negated comparison so that a NaN standard error or NaN df also ends here.
  if (!(se > 0.0) || !std::isfinite(se) || (!normal && !(df > 0.0))) {
    r(3) = r(4) = r(5) = r(6) = kNotComputed;
    r(7) = 0.0;
    return r;
  }
  // Example under the normal law: estimate 1.2, se 0.1, null 1 and alpha 0.05 give t = 2, p =
  // 0.0455 and the limits 1.004 and 1.396. The null value lies below the lower limit, so the flag
  // is 1.
  const double t = (estimate - nullValue) / se;
  const double tail = normal ? getNormalCDF(std::fabs(t), 0.0, 1.0) : getTCDF(std::fabs(t), df);
  const double c = normal ? getNormalQuantile(1.0 - alpha / 2.0, 0.0, 1.0) : getTQuantile(1.0 - alpha / 2.0, df);
  r(3) = t;
  // The distribution functions report failure by a special value, which must not enter the
  // arithmetic. The p-value and the limits are checked separately, so one can be present without
  // the other.
  r(4) = tail == kDistributionFailure ? kNotComputed : 2.0 * (1.0 - tail);
  if (c == kDistributionFailure) {
    r(5) = r(6) = kNotComputed;
    r(7) = 0.0;
  } else {
    r(5) = estimate - c * se;
    r(6) = estimate + c * se;
    r(7) = (nullValue < r(5) || nullValue > r(6)) ? 1.0 : 0.0;
  }
  return r;
}

// Estimate, SE, t and p of one parameter into row `row` of m; variance v.
// A zero variance (a dropped or fixed parameter) or df <= 0 is not estimable.
void FillTestRow(kn::Matrix& m, int32_t row, double estimate, double v, double df) {
  // The absolute value keeps a variance that rounding has pushed slightly below 0 from turning
  // into NaN.
  const double se = std::sqrt(std::fabs(v));
  m(row, 1) = estimate;
  m(row, 2) = se;
  // The estimate and its SE are already stored at this point, so a row without a test still shows
  // them.
  if (!(se > 0.0) || !(df > 0.0) || !std::isfinite(se)) {
    m(row, 3) = kNotComputed;
    m(row, 4) = kNotComputed;
    return;
  }
  const double t = estimate / se;
  const double cdf = getTCDF(std::fabs(t), df);
  m(row, 3) = t;
  m(row, 4) = cdf == kDistributionFailure ? kNotComputed : 2.0 * (1.0 - cdf);
}

// Segment of x for the trendknots tau(1..k): 1 when x <= tau(1), j when
// tau(j-1) < x <= tau(j), k + 1 when x > tau(k).
int32_t SegmentOf(double x, const kn::ColumnVector& tau, int32_t k) {
  // Needs ascending trendknots. With tau = (5, 9), x = 5 belongs to segment 1, x = 6 and x = 9 to
  // segment 2 and x = 10 to segment 3; without trendknots everything is segment 1.
  for (int32_t j = 1; j <= k; ++j)
    if (x <= tau(j)) return j;
  return k + 1;
}

}  // namespace

// ---- Life cycle ----------------------------------------------------------

ForAllTrendKNAction::ForAllTrendKNAction() { _initToDefault(); }

ForAllTrendKNAction::ForAllTrendKNAction(const ForAllTrendKNAction& other) {
  // Assignment does not start from raw members: it releases the storage of the target first, so
  // the object is put into its default state before.
  _initToDefault();
  *this = other;
}

ForAllTrendKNAction::~ForAllTrendKNAction() { _delete_Pointer(); }

// Resets scalars alone; the data, options and result arrays are emptied by _delete_Pointer.
void ForAllTrendKNAction::_initToDefault() {
  lSelectedKN = -1;
  bWriteDebugLog = false;
}

// Empties the object for reuse. lSelectedKN and bWriteDebugLog keep their values, so a full reset
// also needs _initToDefault.
void ForAllTrendKNAction::_delete_Pointer() {
  RunEngineMember(kClass, "_delete_Pointer", [&] {
    matScratch.CleanUp();
    actionData._delete_Pointer();
    actionData._initToDefault();
    actionOptions._delete_Pointer();
    actionOptions._initToDefault();
    capResults._release_AllocatedStorage();
    capPermResults._release_AllocatedStorage();
    // The inner vectors are emptied while the outer array still exists, since its release ends the
    // access to them.
    for (int32_t s = 0; s < capcapcvMultipleY.Size.Dimension1; ++s) {
      OneDimensionArray<kn::ColumnVector>& inner = capcapcvMultipleY[s];
      for (int32_t g = 0; g < inner.Size.Dimension1; ++g) inner[g].CleanUp();
    }
    capcapcvMultipleY._release_AllocatedStorage();
    capcapResultsMultipleY._release_AllocatedStorage();
    caplSelectedKNMultipleY._release_AllocatedStorage();
    capcapPermResultsMultipleY._release_AllocatedStorage();
    paramResults._delete_Pointer();
  });
}

ForAllTrendKNAction& ForAllTrendKNAction::operator=(const ForAllTrendKNAction& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> ForAllTrendKNAction& {
    // Essential here: the response sets of the target are released before those of the source are
    // copied, so self-assignment would lose them.
    if (this == &other) return *this;
    matScratch = other.matScratch;
    actionData = other.actionData;
    actionOptions = other.actionOptions;
    capResults = other.capResults;
    lSelectedKN = other.lSelectedKN;
    capPermResults = other.capPermResults;
    capcapcvMultipleY._release_AllocatedStorage();
    // The outer array takes the size of the source first, then each data set is assigned as an
    // array of its own.
    capcapcvMultipleY._allocate_Storage_To_Pointer(other.capcapcvMultipleY.Size);
    for (int32_t s = 0; s < other.capcapcvMultipleY.Size.Dimension1; ++s)
      capcapcvMultipleY[s] = other.capcapcvMultipleY[s];
    capcapResultsMultipleY = other.capcapResultsMultipleY;
    caplSelectedKNMultipleY = other.caplSelectedKNMultipleY;
    capcapPermResultsMultipleY = other.capcapPermResultsMultipleY;
    bWriteDebugLog = other.bWriteDebugLog;
    bPruneSearch = other.bPruneSearch;
    paramResults = other.paramResults;
    return *this;
  });
}

// ---- Information criteria ------------------------------------------------

double ForAllTrendKNAction::getBIC(const BasicTrendKNResults& fit, int32_t n) {
  double v;
  if (SpecialSSE(fit.dRSS, v)) return v;
  const double dn = static_cast<double>(n);
  // Fit term plus ln(n)/n per parameter; smaller is better. With RSS = 5, n = 20 and 4 parameters:
  // ln 0.25 + 4 * 2.996 / 20 = -1.386 + 0.599 = -0.787.
  return std::log(fit.dRSS / dn) + static_cast<double>(fit.lNumParam) * std::log(dn) / dn;
}

// Like getBIC, but each trendknot costs one parameter more: the example there with one trendknot
// has a penalty for 5 parameters, 0.749, and the value -0.637.
double ForAllTrendKNAction::getBIC3(const BasicTrendKNResults& fit, int32_t n) {
  double v;
  if (SpecialSSE(fit.dRSS, v)) return v;
  const double dn = static_cast<double>(n);
  return std::log(fit.dRSS / dn) + static_cast<double>(fit.lNumParam + fit.lKNNum) * std::log(dn) / dn;
}

// The penalty counts (2 + w) k + 2 parameters and ignores lNumParam. For k = 2, w = 0 gives 6 and
// w = 1 gives 8, so a larger w favours fewer trendknots.
double ForAllTrendKNAction::getWBIC1(const BasicTrendKNResults& fit, int32_t n, double w) {
  double v;
  if (SpecialSSE(fit.dRSS, v)) return v;
  const double dn = static_cast<double>(n);
  return std::log(fit.dRSS / dn) + ((2.0 + w) * static_cast<double>(fit.lKNNum) + 2.0) * std::log(dn) / dn;
}

// Same formula as getWBIC1; two values for one fit differ only through the weight passed in.
double ForAllTrendKNAction::getWBIC2(const BasicTrendKNResults& fit, int32_t n, double w) {
  return getWBIC1(fit, n, w);
}

// Also weighs the determinant of the fit's X'WX, so fit.mXtWX must belong to the same placement as
// dRSS; findTheBestTau stores both for response 0.
double ForAllTrendKNAction::getModifiedBIC(const BasicTrendKNResults& fit, int32_t n) {
  return RunMatrixOnly("getModifiedBIC", [&] {
    const int32_t k = fit.lKNNum;
    const double S = fit.dRSS;
    // Argument of the log-gamma term; it is positive only when n > k + 3. The variable is not
    // const because its address is passed on.
    double a = static_cast<double>(n - k - 3) / 2.0;
    double v;
    if (SpecialSSE(S, v)) return v;
    const double D = LogAbsDeterminant(fit.mXtWX);
    const double g = StatClass::alngam(&a);
    const double dn = static_cast<double>(n);
    return std::log(S / dn) + 2.0 * static_cast<double>(k) * std::log(dn) / dn + D / dn - 2.0 * g / dn -
           static_cast<double>(k + 3) * std::log(S) / dn;
  });
}

// Counts m = 2k + 1 parameters whatever lNumParam says, and needs n > m for the first logarithm.
// With k = 2 and n = 20, m is 5 and the penalty 0.299 * 5 * 2.996^2.1 / 20 is about 0.75.
double ForAllTrendKNAction::getMIC(const BasicTrendKNResults& fit, int32_t n) {
  double v;
  if (SpecialSSE(fit.dRSS, v)) return v;
  const int32_t m = 2 * fit.lKNNum + 1;
  const double dn = static_cast<double>(n);
  return std::log(fit.dRSS / static_cast<double>(n - m)) +
         0.299 * static_cast<double>(m) * std::pow(std::log(dn), 2.1) / dn;
}

// ---- Enumeration -----------------------------------------------------------

bool ForAllTrendKNAction::findFirstT(kn::ColumnVector& T, kn::ColumnVector& next) {
  // Builds the lexicographically first placement by putting each trendknot at the lowest position
  // its predecessor allows. With G = 6 and next = (3, 4, 5, 6, 7, 7), three trendknots start at
  // (1, 3, 5).
  const int32_t K = T.Nrows();
  const int32_t G = next.Nrows();
  // No trendknots still means one placement, the empty one.
  if (K == 0) return true;
  T(1) = 1;
  if (G < 1) {
    for (int32_t i = 1; i <= K; ++i) T(i) = G;
    return false;
  }
  bool ok = true;
  for (int32_t i = 2; i <= K; ++i) {
    const double a = next(static_cast<int32_t>(T(i - 1)));
    const double b = T(i - 1) + 1;
    T(i) = a > b ? a : b;
    if (T(i) > G) {
      // Clipping keeps T usable as an index into next for the following step; the false result
      // tells that this T is no admissible placement. In the example above with G = 4, the third
      // trendknot would need 5 and is clipped to 4.
      T(i) = G;
      ok = false;
    }
  }
  return ok;
}

// Steps to the lexicographic successor by advancing the last trendknot that still has room. T must
// be a placement made by findFirstT or by an earlier call.
bool ForAllTrendKNAction::findNextT(kn::ColumnVector& T, kn::ColumnVector& next) {
  const int32_t K = T.Nrows();
  const int32_t G = next.Nrows();
  for (int32_t i = K; i >= 1; --i) {
    // Highest position level i can take when each of the K - i later trendknots needs at least one
    // point. With G = 5 and K = 2, (2, 5) has its last level at the limit 5, while level 1 is
    // below its limit 4 and is advanced.
    const double m = static_cast<double>(G - K + i);
    if (T(i) < m) return findNextTGivenLD(T, next, i);
    if (T(i) > m) return false;
  }
  return false;
}

// Advances level d, resets the later levels to their lowest positions and, if these run off the
// grid, retries one level lower. Each retry lowers d by one, so the recursion ends at d = 0, where
// the placements are exhausted and T no longer holds a valid one.
bool ForAllTrendKNAction::findNextTGivenLD(kn::ColumnVector& T, kn::ColumnVector& next, int32_t d) {
  if (d == 0) return false;
  const int32_t K = T.Nrows();
  const int32_t G = next.Nrows();
  if (d > 1) {
    const double a = next(static_cast<int32_t>(T(d - 1)));
    const double b = T(d) + 1;
    T(d) = a > b ? a : b;
  } else {
    T(1) = T(1) + 1;
  }
  bool failed = false;
  // With G = 5 and next = (3, 4, 5, 6, 6), advancing level 1 of (2, 5) gives 3 and then
  // max(next(3), 4) = 5, so (3, 5). From there level 1 would become 4, whose follower 6 is off the
  // grid, and the search ends.
  for (int32_t i = d + 1; i <= K; ++i) {
    // The position serves as an index into next just below, so it is pulled back onto the grid and
    // the failure is remembered instead of being returned at once.
    if (T(i - 1) > G) {
      T(i - 1) = G;
      failed = true;
    }
    const double a = next(static_cast<int32_t>(T(i - 1)));
    const double b = T(i - 1) + 1;
    T(i) = a > b ? a : b;
  }
  if (T(K) > G) {
    T(K) = G;
    return findNextTGivenLD(T, next, d - 1);
  }
  // The last level may fit again after an earlier one was clipped, so the remembered failure still
  // has to reject the placement.
  return failed ? findNextTGivenLD(T, next, d - 1) : true;
}

// ---- Generalised inverse ---------------------------------------------------

bool ForAllTrendKNAction::Invert(int16_t n, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv,
                                 int16_t& pivots) {
  // Symmetric elimination into L D L', followed by a recursion that builds the inverse in the same
  // array. pivots counts the retained columns, the rank that callers subtract as used degrees of
  // freedom.
  pivots = 0;
  const int32_t N = n;
  // M: diagonal 1/d_i, strict lower the multipliers, strict upper d_r times
  // the multipliers while decomposing; row-major N x N.
  std::vector<double> M(static_cast<size_t>(N) * N, 0.0);
  auto at = [&](int32_t i, int32_t j) -> double& { return M[static_cast<size_t>(i - 1) * N + (j - 1)]; };
  for (int32_t i = 1; i <= N; ++i) {
    // What remains of the diagonal after the earlier columns are taken out. For A = (4, 2; 2, 3)
    // the first pivot is 4 with multiplier 0.5, and the second is 3 - 0.5 * 2 = 2.
    double d = A(i, i);
    for (int32_t r = 1; r < i; ++r) d -= at(i, r) * at(r, i);
    // The comparison is relative to the column's own diagonal, so its units do not matter. Of two
    // equal columns the later one is dropped, which makes column order part of the result.
    if (1e-8 * A(i, i) > std::fabs(d) || A(i, i) == 0.0) {
      // Dependent on the earlier columns: the parameter is dropped.
      for (int32_t j = 1; j <= N; ++j) at(i, j) = at(j, i) = 0.0;
      // With its row and column zeroed, the dropped parameter adds nothing to later pivots and has
      // zeros throughout the inverse, hence a zero estimate and a zero variance.
      continue;
    }
    if (d < 0.0) {
      // Sized but not filled: callers can index Ainv after a failure, but must test the result
      // before they rely on the numbers.
      Ainv.ReSize(N);
      return false;
    }
    ++pivots;
    at(i, i) = 1.0 / d;
    for (int32_t j = i + 1; j <= N; ++j) {
      double v = A(i, j);
      for (int32_t r = 1; r < i; ++r) v -= at(j, r) * at(r, i);
      at(i, j) = v;
      at(j, i) = v / d;
    }
  }
  // The upper triangle held scaled multipliers; the recursion below needs it zero because it
  // accumulates the inverse there while the multipliers stay in the lower one.
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t j = i + 1; j <= N; ++j) at(i, j) = 0.0;
  // Runs from the last column backwards, since each entry needs inverse entries with larger
  // indices. s takes them from the current column, s2 from finished ones through symmetry. The
  // example above yields 0.5, then -0.25, then 0.25 + 0.125 = 0.375, which is the inverse (0.375,
  // -0.25; -0.25, 0.5).
  for (int32_t c = N; c >= 1; --c) {
    for (int32_t i = c; i >= 1; --i) {
      double s = 0.0;
      for (int32_t r = i + 1; r <= c; ++r) s += at(r, c) * at(r, i);
      double s2 = 0.0;
      for (int32_t r = c + 1; r <= N; ++r) s2 += at(c, r) * at(r, i);
      at(i, c) -= s + s2;
    }
  }
  Ainv.ReSize(N);
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t j = i; j <= N; ++j) Ainv(i, j) = at(i, j);
  return true;
}

// ---- Search ----------------------------------------------------------------

void ForAllTrendKNAction::findTheBestTau(OneDimensionArray<kn::ColumnVector>& x,
                                         OneDimensionArray<kn::ColumnVector>& responses, GridPoints& grid,
                                         TrendKNActionOptions options, int32_t k, int32_t p, kn::Matrix& G0,
                                         kn::Matrix& X, kn::Matrix& C, OneDimensionArray<double>& q,
                                         OneDimensionArray<BasicTrendKNResults>& results, kn::Matrix& W,
                                         KnProgressInterface* progress) {
  // Response 0 receives the complete fit, and the other responses only their smallest SSE. The
  // shape checks come before the kernel runs because it works on plain pointers.
  RunMatrixOnly("findTheBestTau", [&] {
    const int32_t R = responses.Size.Dimension1;
    if (R == 0) return;
    const int32_t n = responses[0].Nrows();
    const int32_t G = grid.cvGrid.Nrows();
    if (k < 0) k = 0;
    const bool jump = options.lJumpModel != 0;
    const int32_t nc = p + G + (jump ? 1 : 0);
    const int32_t qcols = p + k + (jump ? 1 : 0);
    results._allocate_Storage_To_Pointer(OneDimensionSize(R));
    // Each trendknot needs a grid point of its own, so more trendknots than points can be refused
    // before any search.
    if (k > G)
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.",
                             "ForAllTrendKNAction::findTheBestTau()", static_cast<int>(k), static_cast<int>(G));
    if (X.Nrows() != n || X.Ncols() != nc || G0.Nrows() != nc || G0.Ncols() != nc || C.Nrows() != nc ||
        C.Ncols() != R || q.Size.Dimension1 != R || W.Nrows() != n || W.Ncols() != n ||
        grid.cvGridIndex.Nrows() < G || p < 0)
      KnException::Generatef(
          "The search data do not conform: n = %d, p = %d, G = %d, R = %d, X %d x %d, X'WX %d x %d, X'WY %d x %d, "
          "%d sums of squares, W %d x %d.",
          "ForAllTrendKNAction::findTheBestTau()", static_cast<int>(n), static_cast<int>(p),
          static_cast<int>(G), static_cast<int>(R), static_cast<int>(X.Nrows()), static_cast<int>(X.Ncols()),
          static_cast<int>(G0.Nrows()), static_cast<int>(G0.Ncols()), static_cast<int>(C.Nrows()),
          static_cast<int>(C.Ncols()), static_cast<int>(q.Size.Dimension1), static_cast<int>(W.Nrows()),
          static_cast<int>(W.Ncols()));
    for (int32_t i = 0; i < R; ++i) {
      // Infinity remains in results[0] when no placement improves on it or the final inversion
      // fails.
      results[i].dRSS = kInf;
      results[i].lKNNum = k;
      results[i].lMBETA = p;
    }
    BasicTrendKNResults& best = results[0];
    best.mXtWX.ReSize(qcols, qcols);

    // The kernel reads the sums of squares as one contiguous array.
    std::vector<double> sums(static_cast<size_t>(R));
    for (int32_t i = 0; i < R; ++i) sums[i] = q[i];
    BestLocationSearchInput in;
    in.lNumObs = n;
    in.lNumResponses = R;
    in.lNumFixed = p;
    in.lNumGrid = G;
    in.bJump = jump;
    in.lKNNum = k;
    // The kernel borrows these buffers for the call; the local vectors behind some of them
    // therefore have to outlive Search.
    in.pX = X.data();
    in.pXtWX = G0.data();
    in.pXtWY = C.data();
    in.pYtWY = sums.data();
    in.pY0 = responses[0].data();
    in.pW = W.data();
    in.pNext = grid.cvGridIndex.data();
    in.pProgress = progress;
    in.bPrune = bPruneSearch;
    // What the bound of the other responses needs (the kernel checks the design).
    std::vector<const double*> yPointers(static_cast<size_t>(R));
    // A response of another length is marked by a null pointer, which below turns off the bound
    // for the whole search.
    for (int32_t i = 0; i < R; ++i) yPointers[i] = responses[i].Nrows() == n ? responses[i].data() : nullptr;
    std::vector<double> abscissa;
    // Stacks x in group order, the row order calculateX0AllXAllY gives the design.
    for (int32_t g = 0; g < x.Size.Dimension1; ++g)
      for (int32_t i = 1; i <= x[g].Nrows(); ++i) abscissa.push_back(x[g](i));
    // The bound serves responses after the first, so a single response does not need it. When
    // something is missing the pointers stay null and every placement is visited; the minima are
    // the same.
    if (R > 1 && static_cast<int32_t>(abscissa.size()) == n &&
        std::find(yPointers.begin(), yPointers.end(), nullptr) == yPointers.end()) {
      in.ppY = yPointers.data();
      in.pAbscissa = abscissa.data();
      in.pGrid = grid.cvGrid.data();
    }
    BestLocationSearchOutcome out;
    BestLocationSearchKernel kernel;
    kernel.Search(in, out);
    // Passing k <= G is not enough, because next can demand gaps: with G = 4 and next = (3, 4, 5,
    // 5), three trendknots would need positions 1, 3 and 5.
    if (!out.bAnyPlacement)
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.",
                             "ForAllTrendKNAction::findTheBestTau()", static_cast<int>(k), static_cast<int>(G));
    // Starts at 1 because the SSE of response 0 is formed again below from the refitted
    // coefficients.
    for (int32_t i = 1; i < R; ++i) results[i].dRSS = out.vdSSE[i];

    // The profile of response 0.
    best.mProfileSSE.ReSize(G, k);
    // The kernel stores the profile by rows from 0, k values per grid point, whereas the matrix
    // counts from 1.
    for (int32_t g = 0; g < G; ++g)
      for (int32_t j = 0; j < k; ++j) best.mProfileSSE(g + 1, j + 1) = out.vdProfile[static_cast<size_t>(g) * k + j];

    // The full fit of the best placement: columns 1..p, p + T(j), jump.
    std::vector<int32_t> cols(static_cast<size_t>(qcols));
    // Maps the reduced design to 0-based columns of the full one. With p = 2 and best positions
    // (3, 7) the map is 0, 1, 4, 8; the jump column, if present, comes last.
    for (int32_t c = 0; c < p; ++c) cols[c] = c;
    for (int32_t j = 0; j < k; ++j) cols[p + j] = p + out.viBestT[j] - 1;
    if (jump) cols[qcols - 1] = p + G;
    kn::SymmetricMatrix Bt(qcols), Ainv;
    for (int32_t a = 0; a < qcols; ++a)
      for (int32_t b = 0; b < qcols; ++b) {
        best.mXtWX(a + 1, b + 1) = G0(cols[a] + 1, cols[b] + 1);
        // The symmetric matrix needs one triangle only, while the plain copy above is filled
        // completely.
        if (b <= a) Bt(a + 1, b + 1) = G0(cols[a] + 1, cols[b] + 1);
      }
    int16_t pivots = 0;
    const bool ok = Invert(static_cast<int16_t>(qcols), Bt, Ainv, pivots);
    best.cvBetaDelta.ReSize(qcols);
    for (int32_t a = 0; a < qcols; ++a) {
      double s = 0.0;
      // Coefficients as inverse times X'WY. A column dropped by Invert has a zero row there and so
      // gets the coefficient 0.
      for (int32_t b = 0; b < qcols; ++b) s += Ainv(a + 1, b + 1) * C(cols[b] + 1, 1);
      best.cvBetaDelta(a + 1) = s;
    }
    kn::ColumnVector fitted(n), errors(n);
    const kn::ColumnVector& y0 = responses[0];
    for (int32_t t = 1; t <= n; ++t) {
      double f = 0.0;
      for (int32_t a = 0; a < qcols; ++a) f += X(t, cols[a] + 1) * best.cvBetaDelta(a + 1);
      fitted(t) = f;
      errors(t) = y0(t) - f;
    }
    // A failed inversion leaves no coefficients to measure, so dRSS then stays at infinity.
    if (out.bImproved && ok) {
      double s = 0.0;
      for (int32_t i = 1; i <= n; ++i) {
        double r = 0.0;
        // The full quadratic form is needed because W has entries beside the diagonal when the
        // errors are autocorrelated.
        for (int32_t j = 1; j <= n; ++j) r += W(i, j) * errors(j);
        s += errors(i) * r;
      }
      best.dRSS = s;
    }
    const kn::Matrix& second = options.mSpare1;
    // An optional second cross-product matrix over the same columns; when its shape matches, the
    // entries of the chosen columns are taken from it in the same way.
    if (second.Nrows() == nc && second.Ncols() == nc) {
      best.mXtWX2.ReSize(qcols, qcols);
      for (int32_t a = 0; a < qcols; ++a)
        for (int32_t b = 0; b < qcols; ++b) best.mXtWX2(a + 1, b + 1) = second(cols[a] + 1, cols[b] + 1);
    }
    best.cvTau.ReSize(k);
    for (int32_t j = 1; j <= k; ++j) best.cvTau(j) = grid.cvGrid(out.viBestT[j - 1]);

    // Fitted values and errors split by group.
    const int32_t groups = x.Size.Dimension1;
    best.capcvPredY._allocate_Storage_To_Pointer(OneDimensionSize(groups));
    best.capcvErrors._allocate_Storage_To_Pointer(OneDimensionSize(groups));
    int32_t row = 1;
    // Undoes the stacking by counting rows, so x must list the groups in the order used for the
    // responses.
    for (int32_t g = 0; g < groups; ++g) {
      const int32_t m = x[g].Nrows();
      // Checked before writing, so that row cannot run past the fitted values.
      if (row - 1 + m > n)
        KnException::Generatef("The x values of the groups hold more than the %d observations of the responses.",
                               "ForAllTrendKNAction::findTheBestTau()", static_cast<int>(n));
      best.capcvPredY[g].ReSize(m);
      best.capcvErrors[g].ReSize(m);
      for (int32_t i = 1; i <= m; ++i, ++row) {
        best.capcvPredY[g](i) = fitted(row);
        best.capcvErrors[g](i) = errors(row);
      }
    }

    // findLimitsCI reads the level, the SSE, the profile and the counts from the fit, so it has to
    // come after all of them are set.
    best.dKNSigLevel = options.dKNSigLevel;
    findLimitsCI(best, n, grid.cvGrid);
    if (jump) {
      best.cvJumpGammaInfo.ReSize(9);
      // Only the estimate is known here; calculateVarTStatPValueParam fills the remaining entries.
      best.cvJumpGammaInfo(1) = best.cvBetaDelta(qcols);
    }
  });
}

// Collects, separately for each trendknot, the grid points whose profile SSE stays under an
// F-based threshold. Gaps inside the region are ignored, because just its first and last point are
// kept.
void ForAllTrendKNAction::findLimitsCI(BasicTrendKNResults& fit, int32_t n, const kn::ColumnVector& grid) {
  RunMatrixOnly("findLimitsCI", [&] {
    const int32_t k = fit.lKNNum;
    const int32_t p = fit.lMBETA;
    const int32_t G = grid.Nrows();
    const double sse = fit.dRSS;
    fit.mLimitsCI.ReSize(2, k);
    // Each trendknot uses two parameters, its position and its slope change: n = 30, p = 2 and k =
    // 2 leave 24.
    const int32_t df = n - (p + 2 * k);
    const double mse = df > 0 ? sse / df : 0.0;
    const double F = getFQuantile(1.0 - fit.dKNSigLevel, k, df);
    // Grid points whose profile SSE is within t of the best form the region.
    const double t = sse + k * mse * F;
    const kn::Matrix& prof = fit.mProfileSSE;
    for (int32_t j = 1; j <= k; ++j) {
      int32_t L = 0, U = 0;
      for (int32_t g = 1; g <= G; ++g)
        if (prof(g, j) <= t) {
          if (L == 0) L = g;
          U = g;
        }
      // When no grid point qualifies the limits span the whole grid.
      if (L == 0) L = 1;
      if (U == 0) U = G;
      // Each end moves out by one grid point if a placement was examined there, so qualifying
      // points 4 to 6 can give limits at 3 and 7. A point that was not examined offers no support
      // for widening.
      if (L > 1 && prof(L - 1, j) != kNotExamined) L = L - 1;
      if (U < G && prof(U + 1, j) != kNotExamined) U = U + 1;
      // The upper limit is stored in row 1 and the lower one in row 2.
      fit.mLimitsCI(1, j) = grid(U);
      fit.mLimitsCI(2, j) = grid(L);
    }
  });
}

// ---- Error model -----------------------------------------------------------

void ForAllTrendKNAction::getSqrtWSqrtVW(kn::Matrix& sqrtW, kn::Matrix& sqrtV, kn::Matrix& W, kn::Matrix& V,
                                         const kn::ColumnVector& v, double phi, int32_t type) {
  // Builds the covariance V of the errors, its inverse W and a factor of each, with W = sqrtW'
  // sqrtW and V = sqrtV sqrtV'. The variances in v must be positive, and the zeros not written
  // here must come from ReSize.
  RunMatrixOnly("getSqrtWSqrtVW", [&] {
    const int32_t n = v.Nrows();
    // Independent errors: all four matrices are diagonal and phi is not used.
    if (type == 0) {
      sqrtW.ReSize(n, n);
      sqrtV.ReSize(n, n);
      W.ReSize(n, n);
      V.ReSize(n, n);
      for (int32_t i = 1; i <= n; ++i) {
        W(i, i) = 1.0 / v(i);
        V(i, i) = v(i);
        sqrtW(i, i) = 1.0 / std::sqrt(v(i));
        sqrtV(i, i) = std::sqrt(v(i));
      }
      return;
    }
    // For other types the four matrices are left as they were passed in.
    if (type != 1 && type != 2) return;
    // 1 - phi^2 <= 0 would make every weight infinite or not a number.
    if (!(std::fabs(phi) < 1.0))
      KnException::Generatef("The autocorrelation coefficient %g is not inside (-1, 1).",
                             "ForAllTrendKNAction::getSqrtWSqrtVW()", phi);
    if (n < 2)
      KnException::Generatef("Autocorrelated errors need at least two observations, not %d.",
                             "ForAllTrendKNAction::getSqrtWSqrtVW()", static_cast<int>(n));
    sqrtW.ReSize(n, n);
    sqrtV.ReSize(n, n);
    W.ReSize(n, n);
    V.ReSize(n, n);
    const double c2 = 1.0 - phi * phi;
    const double c = std::sqrt(c2);
    kn::ColumnVector s(n);
    for (int32_t i = 1; i <= n; ++i) s(i) = std::sqrt(v(i));
    // The inverse of a first-order autoregressive covariance has just three diagonals. For unit
    // variances, n = 2 and phi = 0.5 it has 1 / 0.75 = 1.333 on the diagonal and -0.5 / 0.75 =
    // -0.667 beside it.
    W(1, 1) = 1.0 / (s(1) * s(1) * c2);
    W(n, n) = 1.0 / (s(n) * s(n) * c2);
    // Inner observations have two neighbours, which adds phi^2 to the numerator; the first and
    // last have one and are set apart above.
    for (int32_t i = 2; i < n; ++i) W(i, i) = (1.0 + phi * phi) / (s(i) * s(i) * c2);
    for (int32_t i = 1; i < n; ++i) {
      W(i, i + 1) = -phi / (s(i) * s(i + 1) * c2);
      W(i + 1, i) = W(i, i + 1);
    }
    for (int32_t i = 1; i < n; ++i) {
      sqrtW(i, i) = 1.0 / (c * s(i));
      sqrtW(i, i + 1) = -phi / (c * s(i + 1));
    }
    // The last row has no successor and therefore no factor c. In W(n, n) the part from the row
    // above completes it: 1 + phi^2 / c2 = 1 / c2.
    sqrtW(n, n) = 1.0 / s(n);
    for (int32_t i = 1; i <= n; ++i) {
      // Inverse of the bidiagonal sqrtW, so upper triangular too; its last column lacks the factor
      // c for the same reason as the last row there.
      for (int32_t j = i; j < n; ++j) sqrtV(i, j) = std::pow(phi, j - i) * s(i) * c;
      sqrtV(i, n) = std::pow(phi, n - i) * s(i);
    }
    // The correlation falls as phi to the distance in row numbers, so neighbouring rows count as
    // one step apart whatever their x values.
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) V(i, j) = s(i) * s(j) * std::pow(phi, std::abs(i - j));
  });
}

void ForAllTrendKNAction::get_JumpCompRatio(const kn::ColumnVector& jump, kn::ColumnVector& ratio, int32_t logModel) {
  RunMatrixOnly("get_JumpCompRatio", [&] {
    ratio = jump;
    // Without a log model the jump is already on the scale of the data and the ratio vector stays
    // a plain copy.
    if (logModel != 1) return;
    ratio(1) = std::exp(jump(1));
    // Delta method: the derivative of e^g is e^g. A jump of 0.05 with SE 0.02 gives the ratio
    // 1.0513 with SE 0.0210.
    ratio(2) = std::exp(jump(1)) * jump(2);
    // The ratio is tested against 1, which means no jump. Entries 8 and 9, df and level, come from
    // the jump vector and are already in the copy.
    const kn::ColumnVector t = TestEstimate(ratio(1), ratio(2), jump(8), jump(9), 1.0, false);
    for (int32_t i = 3; i <= 7; ++i) ratio(i) = t(i);
  });
}

double ForAllTrendKNAction::findMin(const OneDimensionArray<kn::ColumnVector>& a) {
  // Returned when there are no values at all. Together with findMax, an empty set thus spans the
  // whole real line.
  double m = -kInf;
  bool first = true;
  for (int32_t s = 0; s < a.Size.Dimension1; ++s) {
    const kn::ColumnVector& v = a[s];
    for (int32_t i = 1; i <= v.Nrows(); ++i) {
      if (first) {
        // The first value is taken without a comparison, so the starting infinity cannot win
        // against data.
        m = v(i);
        first = false;
      } else if (v(i) < m) {
        m = v(i);
      }
    }
  }
  return m;
}

double ForAllTrendKNAction::findMax(const OneDimensionArray<kn::ColumnVector>& a) {
  // Positive infinity for an empty set, the counterpart of findMin.
  double m = kInf;
  bool first = true;
  for (int32_t s = 0; s < a.Size.Dimension1; ++s) {
    const kn::ColumnVector& v = a[s];
    for (int32_t i = 1; i <= v.Nrows(); ++i) {
      if (first) {
        m = v(i);
        first = false;
      } else if (v(i) > m) {
        m = v(i);
      }
    }
  }
  return m;
}

// ---- Parameter variances and tests -------------------------------------------

void ForAllTrendKNAction::calculateVarTStatPValueParam(BasicTrendKNResults& fit) {
  // Estimates come from the fitted coefficients, their variances from a second, weighted
  // regression in which each segment has its own free line. Both use the same parameter order, so
  // one index serves theta and the covariance.
  RunMatrixOnly("calculateVarTStatPValueParam", [&] {
    const int32_t k = fit.lKNNum;
    const int32_t p = fit.lMBETA;
    // beta holds one intercept per curve, then the common slope and the slope changes, so p - 1 is
    // the number of curves.
    const int32_t curves = p - 1;
    const int32_t groups = actionData.capcvX.Size.Dimension1;
    const bool jumpModel = actionOptions.lJumpModel != 0;
    const double jumpPoint = actionOptions.dJumpPoint;
    const kn::ColumnVector& beta = fit.cvBetaDelta;
    const kn::ColumnVector& tau = fit.cvTau;
    const double jumpEstimate = jumpModel && fit.cvJumpGammaInfo.Nrows() >= 1 ? fit.cvJumpGammaInfo(1) : 0.0;

    // theta: curve offsets, then intercept and slope of every segment.
    paramResults._delete_Pointer();
    paramResults.lKNNum = k;
    paramResults.lNumGroups = groups;
    paramResults.lMBETA = p;
    paramResults.capmGeneralPara._allocate_Storage_To_Pointer(OneDimensionSize(curves));
    paramResults.capmStandardPara._allocate_Storage_To_Pointer(OneDimensionSize(curves));
    for (int32_t c = 0; c < curves; ++c) {
      paramResults.capmGeneralPara[c].ReSize(2 * k + 2, 4);
      paramResults.capmStandardPara[c].ReSize(k + 2, 4);
    }
    const int32_t nTheta = 2 * k + p;
    kn::ColumnVector& theta = paramResults.cvGeneralPara;
    theta.ReSize(nTheta);
    paramResults.cvStandardPara = beta;
    // Curve 1 is the baseline; the other curves are stored as offsets from its intercept.
    for (int32_t c = 2; c <= p - 1; ++c) theta(c - 1) = beta(c) - beta(1);
    theta(p - 1) = beta(1);
    theta(p) = beta(p);
    for (int32_t j = 1; j <= k; ++j) {
      // The two lines have to meet at the trendknot. Intercept 10, slope 1 and a change of -0.4 at
      // tau = 5 give intercept 12 and slope 0.6 for the next segment; both lines are 15 there.
      theta(p + 2 * j - 1) = theta(p + 2 * j - 3) - tau(j) * beta(p + j);
      if (jumpModel && tau(j) >= jumpPoint) theta(p + 2 * j - 1) += jumpEstimate;
      theta(p + 2 * j) = theta(p + 2 * j - 2) + beta(p + j);
    }
    const int32_t nOffsets = curves > 1 ? p - 2 : 0;
    // Column of a segment's intercept, equal to its index in theta. With p = 3 there is one offset
    // column, segment 1 uses columns 2 and 3 and segment 2 uses 4 and 5.
    auto interceptCol = [&](int32_t j) { return nOffsets + 2 * j - 1; };
    auto slopeCol = [&](int32_t j) { return nOffsets + 2 * j; };

    // Observations stacked in group order.
    int32_t n = 0;
    for (int32_t g = 0; g < groups; ++g) n += actionData.capcvX[g].Nrows();
    kn::ColumnVector xs(n), ys(n), vs(n);
    kn::ColumnVector groupOf(n);
    {
      int32_t r = 1;
      for (int32_t g = 0; g < groups; ++g) {
        const auto& xg = actionData.capcvX[g];
        const auto& yg = actionData.capcvY[g];
        for (int32_t i = 1; i <= xg.Nrows(); ++i, ++r) {
          xs(r) = xg(i);
          ys(r) = yg(i);
          groupOf(r) = g + 1;
        }
      }
      // The observation variances are the diagonal of smV, which must follow the same stacked
      // order.
      for (int32_t i = 1; i <= n; ++i) vs(i) = actionData.smV(i, i);
    }

    // Down-weighting near the trendknots (TrendknotSEBandwidth).
    const double h = TrendknotSEBandwidth(n);
    kn::ColumnVector s(n);
    for (int32_t i = 1; i <= n; ++i) {
      s(i) = 1.0;
      for (int32_t j = 1; j <= k; ++j) {
        const double u = std::fabs(xs(i) - tau(j)) / h;
        if (u < 1.0) s(i) = u;
      }
    }

    // 2-3. Design: offsets, two columns per segment, maybe the jump column.
    const int32_t baseCols = nOffsets + 2 * (k + 1);
    int32_t jStar = 0;
    bool withJump = false;
    kn::ColumnVector jumpCol(n);
    if (jumpModel) {
      // The jump affects the intercept of the segment that contains the jump point, so its column
      // is limited to that segment.
      jStar = SegmentOf(jumpPoint, tau, k);
      bool any = false, differs = false;
      for (int32_t i = 1; i <= n; ++i) {
        const bool inSeg = SegmentOf(xs(i), tau, k) == jStar;
        jumpCol(i) = (inSeg && xs(i) >= jumpPoint) ? 1.0 : 0.0;
        if (jumpCol(i) != 0.0) any = true;
        // Rows of weight 0 cannot tell two columns apart, so they do not count as a difference.
        if (jumpCol(i) != (inSeg ? 1.0 : 0.0) && s(i) != 0.0) differs = true;
      }
      // A jump column that is empty, or equal to the segment's intercept column wherever the
      // weight counts, cannot be estimated and is left out.
      withJump = any && differs;
    }
    const int32_t m = baseCols + (withJump ? 1 : 0);
    kn::Matrix D(n, m);
    for (int32_t i = 1; i <= n; ++i) {
      if (nOffsets > 0) {
        const int32_t g = static_cast<int32_t>(groupOf(i));
        // Group 1 is the baseline and has no offset column.
        if (g >= 2 && g <= p - 1) D(i, g - 1) = 1.0;
      }
      const int32_t seg = SegmentOf(xs(i), tau, k);
      // Each row fills the columns of its own segment only, so the lines of this regression need
      // not meet at the trendknots.
      D(i, interceptCol(seg)) = 1.0;
      D(i, slopeCol(seg)) = xs(i);
      if (withJump) D(i, m) = jumpCol(i);
    }

    // Estimation weights.
    kn::Matrix sqrtW, sqrtV, W, V;
    getSqrtWSqrtVW(sqrtW, sqrtV, W, V, vs, fit.dPhi, actionOptions.lIndicatorAutoCorr);
    kn::Matrix Dw(n, n);
    if (actionOptions.lIndicatorAutoCorr == 0) {
      // With a diagonal sqrtW the matrix product of the other branch reduces to s^2 W, so the full
      // multiplication is not needed.
      for (int32_t i = 1; i <= n; ++i) Dw(i, i) = s(i) * s(i) * W(i, i);
    } else {
      // sqrtW' S sqrtW S
      kn::Matrix Sm(n, n);
      for (int32_t i = 1; i <= n; ++i) Sm(i, i) = s(i);
      Dw = sqrtW.t() * Sm * sqrtW * Sm;
    }

    // Weighted refit: B = X'DX, beta = B^- X'D y, RSS = e'De,
    //    df = sum s - r, Sigma = B^- RSS / df.
    const kn::Matrix XtD = D.t() * Dw;
    const kn::Matrix B = XtD * D;
    kn::SymmetricMatrix Bs = kn::SymmetricMatrix::FromLower(B), Binv;
    int16_t r = 0;
    // r receives the number of parameters that could be estimated; columns without enough weighted
    // data are dropped and get zero variances.
    Invert(static_cast<int16_t>(m), Bs, Binv, r);
    const kn::Matrix Bm = Binv.ToMatrix();
    // These coefficients serve for the residuals only; the reported estimates stay those in theta.
    const kn::ColumnVector bhat = Bm * (XtD * ys);
    const kn::ColumnVector e = ys - D * bhat;
    const kn::Matrix rssm = e.t() * Dw * e;
    const double rss = rssm(1, 1);
    double sumS = 0.0;
    for (int32_t i = 1; i <= n; ++i) sumS += s(i);
    // Each observation counts by its weight, so df need not be whole: 20 observations, two of them
    // with weight 0.5, and 4 retained columns give 19 - 4 = 15.
    const double df = sumS - r;
    paramResults.dDegreeFreedom = df;
    // No degrees of freedom left: the covariance is unknown (NaN), no test.
    paramResults.mCovariance = df > 0.0 ? Bm * (rss / df) : Bm * std::nan("");
    const kn::Matrix& Sigma = paramResults.mCovariance;

    // General tests per curve and segment.
    for (int32_t c = 1; c <= curves; ++c) {
      kn::Matrix& gen = paramResults.capmGeneralPara[c - 1];
      for (int32_t j = 1; j <= k + 1; ++j) {
        const int32_t ic = interceptCol(j), sc = slopeCol(j);
        double est = theta(p + 2 * j - 3);
        double var = Sigma(ic, ic);
        if (c > 1) {
          est += theta(c - 1);
          // The intercept of a later curve is baseline plus offset, so its variance includes twice
          // their covariance.
          var = Sigma(ic, ic) + Sigma(c - 1, c - 1) + 2.0 * Sigma(ic, c - 1);
        }
        FillTestRow(gen, 2 * j - 1, est, var, df);
        // All curves share the slopes, so this row is the same for each of them.
        FillTestRow(gen, 2 * j, theta(p + 2 * j - 2), Sigma(sc, sc), df);
      }
      // Standard tests: first intercept and slope, then slope changes.
      kn::Matrix& stdp = paramResults.capmStandardPara[c - 1];
      for (int32_t col = 1; col <= 4; ++col) {
        stdp(1, col) = gen(1, col);
        stdp(2, col) = gen(2, col);
      }
      for (int32_t j = 1; j <= k; ++j) {
        const int32_t a = slopeCol(j + 1), b = slopeCol(j);
        const double est = theta(p + 2 * j) - theta(p + 2 * j - 2);
        // If either slope was dropped from the regression its variance is 0 and the change cannot
        // be tested; v = 0 makes FillTestRow mark it as not computed.
        const double v = (Sigma(a, a) != 0.0 && Sigma(b, b) != 0.0)
                             ? Sigma(a, a) + Sigma(b, b) - 2.0 * Sigma(a, b)
                             : 0.0;
        FillTestRow(stdp, 2 + j, est, v, df);
      }
    }

    // Jump, intercept at the jump point and comparability ratio.
    if (jumpModel) {
      // Extends a short vector to nine entries and keeps the estimate that the search stored
      // first.
      if (fit.cvJumpGammaInfo.Nrows() < 9) {
        kn::ColumnVector j9(9);
        for (int32_t i = 1; i <= fit.cvJumpGammaInfo.Nrows(); ++i) j9(i) = fit.cvJumpGammaInfo(i);
        fit.cvJumpGammaInfo = j9;
      }
      fit.cvJumpInterceptInfo.ReSize(fit.cvJumpGammaInfo.Nrows());
      const double gamma = fit.cvJumpGammaInfo(1);
      const double a = theta(p + 2 * jStar - 3);
      // Level of the line after the jump, so the variance below needs both terms and their
      // covariance.
      const double interceptEst = gamma + a;
      double seJump = 0.0, seIntercept = 0.0;
      if (withJump) {
        const int32_t ic = interceptCol(jStar);
        seJump = std::sqrt(Sigma(m, m));
        seIntercept = std::sqrt(Sigma(ic, ic) + 2.0 * Sigma(ic, m) + Sigma(m, m));
      }
      // A zero SE means that the inversion dropped the jump column, which is treated like a column
      // that was left out.
      if (!withJump || seJump == 0.0) {
        // The fit's own covariance: (X'WX)^- dRSS / dDegreeFreedom, with the
        // intercept of segment j* = beta(1) - sum_{i < j*} tau(i) beta(p+i).
        const int32_t qc = fit.mXtWX.Nrows();
        kn::SymmetricMatrix xs2 = kn::SymmetricMatrix::FromLower(fit.mXtWX), xinv;
        int16_t piv = 0;
        Invert(static_cast<int16_t>(qc), xs2, xinv, piv);
        const double scale = fit.dRSS / fit.dDegreeFreedom;
        kn::ColumnVector cvec(qc);
        cvec(1) = 1.0;
        for (int32_t i = 1; i < jStar && p + i <= qc; ++i) cvec(p + i) = -tau(i);
        // The jump is the last coefficient and belongs to the combination because interceptEst
        // contains it.
        cvec(qc) += 1.0;
        double vInt = 0.0;
        for (int32_t a1 = 1; a1 <= qc; ++a1)
          for (int32_t b1 = 1; b1 <= qc; ++b1) vInt += cvec(a1) * xinv(a1, b1) * cvec(b1);
        seJump = std::sqrt(std::fabs(xinv(qc, qc) * scale));
        seIntercept = std::sqrt(std::fabs(vInt * scale));
      }
      // The level comes from the options stored in the fit, unlike the model settings above, which
      // come from this action's own options.
      const double level = fit.actionOptions.dJumpCompSigLevel;
      const kn::ColumnVector tj = TestEstimate(gamma, seJump, df, level, 0.0, false);
      const kn::ColumnVector ti = TestEstimate(interceptEst, seIntercept, df, level, 0.0, false);
      fit.cvJumpGammaInfo(2) = seJump;
      for (int32_t i = 3; i <= 9; ++i) fit.cvJumpGammaInfo(i) = tj(i);
      fit.cvJumpInterceptInfo(1) = interceptEst;
      fit.cvJumpInterceptInfo(2) = seIntercept;
      for (int32_t i = 3; i <= 9; ++i) fit.cvJumpInterceptInfo(i) = ti(i);
      // Has to be last: the ratio is derived from the estimate, SE, df and level just written to
      // the jump vector.
      get_JumpCompRatio(fit.cvJumpGammaInfo, fit.cvJumpCompRatio, actionOptions.lIndicatorLogModel);
    }
  });
}

// ---- MADWD and the stacked design ---------------------------------------------

bool ForAllTrendKNAction::ComputeMADWDValues(const kn::Matrix& B, kn::ColumnVector& pass, double threshold,
                                             MADWDList* list) {
  return RunMatrixOnly("ComputeMADWDValues", [&] {
    const int32_t rows = B.Nrows();
    // Each column of B holds intercept, slope and slope changes, so two rows or fewer mean no
    // trendknot to check; pass is then left alone.
    if (rows <= 2) return true;
    const int32_t k = rows - 2;
    if (pass.Nrows() != B.Ncols()) pass.ReSize(B.Ncols());
    bool all = true;
    for (int32_t c = 1; c <= B.Ncols(); ++c) {
      // b(s) = first slope + the slope changes at trendknots 1 .. s-1.
      auto slope = [&](int32_t seg) {
        double b = B(2, c);
        for (int32_t i = 3; i <= seg + 1; ++i) b += B(i, c);
        return b;
      };
      bool ok = true;
      // Goes through all trendknots even after one has failed, so that the list receives a row for
      // each.
      for (int32_t m = k; m >= 1; --m) {
        const double a = slope(m + 1), d0 = slope(m);
        // Difference of the annual percent changes on both sides of a trendknot: slopes 0.02 and
        // 0.01 give 100 * (1.0202 - 1.0101), about 1.01, which meets a threshold of 1.
        const double d = 100.0 * std::fabs(std::exp(a) - std::exp(d0));
        const bool meets = d >= threshold;  // NaN fails
        if (!meets) ok = false;
        if (list) list->push_back({static_cast<double>(k), static_cast<double>(m + 1), static_cast<double>(m), d,
                                   meets ? 1.0 : 0.0, 0.0});
      }
      pass(c) = ok ? 1.0 : 0.0;
      all = all && ok;
    }
    return all;
  });
}

void ForAllTrendKNAction::calculateX0AllXAllY(int32_t p, const OneDimensionArray<kn::ColumnVector>& x,
                                              const OneDimensionArray<kn::ColumnVector>& y,
                                              TrendKNActionOptions& options, const kn::ColumnVector& grid,
                                              kn::Matrix& X0, kn::ColumnVector& allX, kn::ColumnVector& allY) {
  // Writes one row per observation, group after group, with the intercepts, x, a hinge per grid
  // point and maybe the jump. Mismatched groups are refused before the outputs are sized.
  RunMatrixOnly("calculateX0AllXAllY", [&] {
    const int32_t groups = x.Size.Dimension1;
    const bool identical = options.lIndicatorModelType == 1;
    // Only separate intercepts tie the number of columns to the number of groups; with identical
    // models the groups share theirs.
    if (!identical && p - 1 != groups)
      KnException::Generatef("A design with %d intercepts needs as many data groups, not %d.",
                             "ForAllTrendKNAction::calculateX0AllXAllY()", static_cast<int>(p - 1),
                             static_cast<int>(groups));
    if (y.Size.Dimension1 != groups)
      KnException::Generatef("%d groups of x values but %d groups of responses.",
                             "ForAllTrendKNAction::calculateX0AllXAllY()", static_cast<int>(groups),
                             static_cast<int>(y.Size.Dimension1));
    int32_t n = 0;
    for (int32_t g = 0; g < groups; ++g) {
      if (x[g].Nrows() != y[g].Nrows())
        KnException::Generatef("Group %d has %d x values and %d responses.",
                               "ForAllTrendKNAction::calculateX0AllXAllY()", static_cast<int>(g + 1),
                               static_cast<int>(x[g].Nrows()), static_cast<int>(y[g].Nrows()));
      n += x[g].Nrows();
    }
    const int32_t G = grid.Nrows();
    const bool jump = options.lJumpModel != 0;
    const int32_t nc = p + G + (jump ? 1 : 0);
    allX.ReSize(n);
    allY.ReSize(n);
    X0.ReSize(n, nc);
    int32_t r = 1;
    for (int32_t g = 0; g < groups; ++g) {
      for (int32_t i = 1; i <= x[g].Nrows(); ++i, ++r) {
        const double xv = x[g](i);
        allX(r) = xv;
        allY(r) = y[g](i);
        for (int32_t c = 1; c <= p - 1; ++c) X0(r, c) = identical ? 1.0 : (c == g + 1 ? 1.0 : 0.0);
        X0(r, p) = xv;
        for (int32_t h = 1; h <= G; ++h) {
          // The hinge is 0 up to and including its grid point: x = 7 on the grid (5, 6, 8) gives
          // 2, 1 and 0.
          const double d = xv - grid(h);
          X0(r, p + h) = d > 0.0 ? d : 0.0;
        }
        // An observation exactly at the jump point already belongs to the part after the jump.
        if (jump) X0(r, nc) = xv - options.dJumpPoint >= 0.0 ? 1.0 : 0.0;
      }
    }
    options.mSpare2 = X0;
    // Second copy of the design with x moved by dShiftX. The hinge columns stay as they are, since
    // moving x and the grid together does not change their differences.
    for (int32_t i = 1; i <= n; ++i) options.mSpare2(i, p) = X0(i, p) + options.dShiftX;
  });
}
