#pragma once
// BaseKNRegModel_MethodSetInput: everything the APC and AAPC method sets and
// the resampling read about one fitted model, in one record that the caller
// fills once per model and hands to every call (the APCs of the model and
// each of its AAPC ranges).
//
// Scales: slopes, standard errors and the fitted coefficients are on the
// model's scale (log scale for a log-linear model); x values (intervals,
// trendknots, cvMaxMinX) in the caller's x units; levels are fractions.
//
// The interfaces fill the three option numbers from the three words and set
// lFittingMethods 0, no predefined trendknots, dShiftXOutSide 0 and
// lResultsCalc 0 on their own copy; the workers read the numbers.
//
// Ownership: owns every member by value; pRandom is borrowed (the caller's
// generator, which the first empirical call of a model advances).
// Thread safety: one thread at a time.

#include <cstdint>
#include <string>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "records/TrendKNActionData.h"

namespace ClassesRandomFuns {
class RandomZeroToOne;
}

struct BaseKNRegModel_MethodSetInput {
  ClassesRandomFuns::RandomZeroToOne* pRandom = nullptr;  // generator of the resampling (borrowed)
  kn::ColumnVector cvAPCInterval;   // (start, end) copied into every APC row
  kn::ColumnVector cvAAPCInterval;  // (start, end) of the AAPC range
  int32_t lNumDiffCurve = 1;        // c, number of intercepts
  int32_t lKNNum = 0;               // K
  double dDF = 0.0;                 // degrees of freedom of the t distribution
  // Element 0: row 2s-1 intercept, row 2s slope of segment s; column 1
  // estimate, column 2 standard error.
  OneDimensionArray<kn::Matrix> capmBetaChPTParam;
  kn::ColumnVector cvBetaChPTParam;  // the same parameters as one vector (dump only)
  kn::ColumnVector cvMaxMinX;        // smallest and largest x of the data
  kn::ColumnVector cvTau;            // the K trendknots
  kn::Matrix mLimitsCI;              // 2 x K trendknot limits: row 1 upper, row 2 lower
  kn::Matrix mHatSigma;              // covariance of the segment parameters (rows as capmBetaChPTParam)
  double dAAPCSigLevel = 0.05;       // alpha of the AAPC intervals
  double dAlpha = 0.05;
  double dKNSigLevel = 0.05;         // alpha of the trendknot intervals
  double dAPCSigLevel = 0.05;        // alpha of the APC intervals
  double dClstSigLevel = 0.05;
  std::string strAPCMethod;          // "UncorrelatedVariance", "EmpCDFT", "EmpCDFZ", "EmpCDFQuantile"
  std::string strAAPCMethod;         // the same and "FirstLastT"
  TrendKNActionData cData;           // data of the fit; the resampling replaces its responses
  kn::Matrix mW, mV, mSqrtW, mSqrtV;  // error-model matrices (n x n)
  std::string strModelType;          // "Parallel" or other (identical)
  std::string strLogModel;           // "Log" or other (linear)
  std::string strSearchMethod;       // "Hudson", "CubicSpline" or other (grid search)
  int32_t lIndicatorModelType = 1;   // from strModelType
  int32_t lIndicatorLogModel = 0;    // from strLogModel
  int32_t lSearchMethod = 0;         // from strSearchMethod
  int32_t lFittingMethods = 0;
  kn::ColumnVector cvTauPredefined;
  bool bUseTauPredefined = false;
  int32_t lJumpModel = 0;
  double dJumpPoint = 0.0;
  int32_t lNEnd = 2, lNBetwn = 2, lNMidpt = 0;
  OneDimensionArray<kn::ColumnVector> capcvPredY;   // fitted values per group
  OneDimensionArray<kn::ColumnVector> capcvErrors;  // residuals per group
  double dSeed = 0.0;                // seed of the resampling (truncated to 32 bits)
  int32_t lNumPerm = 1;              // N: the observed model and N - 1 resamples
  kn::ColumnVector cvBetaDelta;      // fitted coefficients: c intercepts, first slope, K slope changes
  double dSumSqErrors = 0.0;         // weighted SSE of the fit
  double dDegreeFreedom = 0.0;       // n - number of parameters
  double dShiftXOutSide = 0.0;
  int32_t lResultsCalc = 0;
  int32_t lEmpiricalQuantileMethod = 1;
  int32_t lCohortNumber = 0;         // labels of the dump only
  int32_t iModel = 0;
  int32_t iAAPCIndex = 0;
  bool bNewModel = true;             // dump only
  std::string strSpecialTest = "NO";     // "UseZForCI", "UseZForPValue" or other
  std::string strSkipRandomSeed = "NO";  // exactly "NO": reseed from dSeed
  kn::ColumnVector cvGroup1, cvGroup2;   // two-cohort comparison: fitted values per cohort
};
