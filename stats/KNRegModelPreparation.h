#pragma once
// KNRegModelPreparation: the stateless preparation steps of the model fits:
// the error-model matrices of generalised least squares (V, W = V^-1 and
// their square-root factors), the first-order autocorrelation coefficient
// phi, per group and for the combined data of a clustering, and the split of
// a flat table of grouped observations into the data of a fit.
//
// Error models (the session's error-correlation choice): 0 uncorrelated;
// 1 first-order autocorrelation with phi estimated from the residuals of a
// preliminary fit; 2 first-order autocorrelation with a given phi. Any other
// value builds no matrices and estimates no phi.
//
// The preliminary fit of error model 1 is the single-model fit of the model
// engine, which this library cannot call. The engine registers it once at
// start-up with setPreliminaryFitResiduals; get_Phi raises a KnException for
// error model 1 while none is registered.
//
// The class has no data; every operation is static. Thread safety: the
// operations share nothing and may run on any number of threads; the
// registered preliminary fit is read atomically.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "records/TrendKNActionData.h"

class GroupDataFromFile;

// The caller's single-model settings, passed unchanged into the model
// information of the preliminary fit of error model 1.
struct PhiFitSettings {
  kn::ColumnVector cvTauPredefined;  // predefined trendknot locations
  bool bUseTauPredefined = false;        // the grid is cvTauPredefined
  int32_t lIndicatorModelType = 2;       // 1 identical, 2 parallel
  int32_t lKNNum = 0;                    // number of trendknots of the fit
  int32_t lSearchMethod = 0;             // 0 grid search, 1 Hudson, 2 cubic spline
  int32_t lJumpModel = 0;                // nonzero: level shift at dJumpPoint
  int32_t lNEnd = 2;                     // distinct x before the first / after the last trendknot
  int32_t lNBetwn = 2;                   // distinct x between trendknots
  int32_t lNMidpt = 0;                   // grid points between adjacent distinct x
  int32_t lIndicatorLogModel = 0;        // log-linear model flag
  double dJumpPoint = -1.0;              // x of the jump
  double dAlpha = 0.05;                  // overall significance level
};

class KNRegModelPreparation {
 public:
  // Residuals (observed minus fitted, one vector per group in group order)
  // of a fit of `data` with uncorrelated errors of equal variance. `data`
  // arrives with the identity as its variance matrix; the fit uses the
  // identity for its four error-model matrices. Failures are thrown.
  using PreliminaryFitResiduals = void (*)(const TrendKNActionData& data, const PhiFitSettings& settings,
                                           OneDimensionArray<kn::ColumnVector>& residuals);

  // Registers (or, with nullptr, removes) the preliminary fit of error model 1.
  static void setPreliminaryFitResiduals(PreliminaryFitResiduals fit);
  static PreliminaryFitResiduals getPreliminaryFitResiduals();

  // Builds the four n x n error-model matrices from the variances v
  // (n = v.Nrows()); every entry is zeroed first. Error model 0: diagonal
  // W = 1/v, V = v, SqrtW = sqrt(W), SqrtV = 1/SqrtW. Error models 1 and 2,
  // with c = 1 - phi^2, r = sqrt(c), s_i = sqrt(v_i):
  //   V(i,j)  = phi^|i-j| s_i s_j                      (full)
  //   W       = V^-1, tridiagonal: W(1,1) = 1/(s_1^2 c), W(n,n) = 1/(s_n^2 c),
  //             W(i,i) = (1+phi^2)/(s_i^2 c), W(i,i+1) = -phi/(s_i s_i+1 c)
  //   SqrtW   upper bidiagonal, SqrtW' SqrtW = W: 1/(r s_i), last 1/s_n;
  //             superdiagonal -phi/(r s_i+1)
  //   SqrtV   = SqrtW^-1, upper triangular, SqrtV SqrtV' = V.
  // |phi| >= 1 (or NaN) under error models 1 and 2 raises a KnException:
  // 1 - phi^2 <= 0 makes the matrices infinite or not a number. A single
  // observation under error model 1 or 2 raises the matrix index error (KnException).
  static void getSqrtWSqrtVW(kn::Matrix& SqrtW, kn::Matrix& SqrtV, kn::Matrix& W, kn::Matrix& V,
                             const kn::ColumnVector& v, double phi, int32_t errorModel);
  // The same from the diagonal of a covariance matrix.
  static void getSqrtWSqrtVW_fromCovariance(kn::Matrix& SqrtW, kn::Matrix& SqrtV, kn::Matrix& W,
                                            kn::Matrix& V, const kn::SymmetricMatrix& covariance,
                                            double phi, int32_t errorModel);

  // Four arrays of q + 1 matrices: slot 0 for all groups together (groups in
  // order), slot g for group g. groups[g-1] holds the 1-based positions of
  // group g's observations in `variances`; phi(s + 1) is slot s's phi.
  static void prepare_SqrtWSqrtVW_MultipleGroups(OneDimensionArray<kn::Matrix>& capSqrtW,
                                                 OneDimensionArray<kn::Matrix>& capSqrtV,
                                                 OneDimensionArray<kn::Matrix>& capW,
                                                 OneDimensionArray<kn::Matrix>& capV,
                                                 const OneDimensionArray<OneDimensionArray<int32_t> >& groups,
                                                 const kn::ColumnVector& variances,
                                                 const kn::ColumnVector& phi, int32_t errorModel);

  // q + 1 values of phi (element s + 1 for slot s: slot 0 all q groups of
  // data, slot g group g alone).
  static kn::ColumnVector prepare_Phi_MultipleGroups(const TrendKNActionData& data, int32_t errorModel,
                                                     double givenPhi, const PhiFitSettings& settings);

  // phi of one data set: 0.0 for error model 0 (and any model but 1 and 2),
  // givenPhi for 2, for 1 the estimate from the residuals of the registered
  // preliminary fit.
  static double get_Phi(int32_t errorModel, const TrendKNActionData& data, double givenPhi,
                        const PhiFitSettings& settings);

  // With e the residuals joined in group order: S = sum_{i<n} e_i^2,
  // P = sum_{i<n} e_i e_i+1; phi = P / S when S > 0, else 0.0; then
  // min(phi, 1.0). There is no lower limit.
  static double calc_Phi_FromResiduals(const OneDimensionArray<kn::ColumnVector>& residuals);

  // Splits the rows by label (groups numbered by first appearance, rows in
  // order; labels compared byte for byte) into per-group x and y, and the
  // diagonal variance matrix of all observations in grouped order.
  // logScale == 1: y = ln y, variance = se^2 / y^2. useStandardErrors == 0:
  // every variance is 1.
  static TrendKNActionData prepare_TrendKNActionData_MultipleGroups(const GroupDataFromFile& input,
                                                                    int32_t logScale,
                                                                    int32_t useStandardErrors);
};
