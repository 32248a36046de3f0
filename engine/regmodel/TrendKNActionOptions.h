#pragma once
// TrendKNActionOptions: the settings through which every fit of the model
// engine receives its trendknot range, significance levels, search method,
// model type and scale, jump model, grid spacing (lNEnd, lNBetwn, lNMidpt),
// autocorrelation, predefined trendknot locations, resampling and quantile
// settings, clustering settings and MADWD settings. The fitter builds one per
// search and leaves the fields it does not need at their defaults.
//
// Record protocol of the model records (see core/OneDimensionArray.h): the
// default constructor builds empty members and calls _initToDefault; copies
// are deep.
// Ownership: owns every member by value. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>
#include <string>

#include "core/KnMatrix.h"
#include "core/KnString.h"

class TrendKNActionOptions {
 public:
  TrendKNActionOptions();
  TrendKNActionOptions(const TrendKNActionOptions& other);
  ~TrendKNActionOptions();
  // Deep copy of every member in declaration order; r = r keeps r.
  TrendKNActionOptions& operator=(const TrendKNActionOptions& other);

  // Every member to its default; cvTauPredefined emptied and both spare
  // matrices 0 x 0. cvSpare keeps what it holds.
  void _initToDefault();
  // Empties the four strings, both spare matrices, cvTauPredefined and
  // cvSpare, and resets bTestingAfterParallelCal, lKNBICMethod and dShiftX;
  // the other scalars keep their values.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Diagnostic text of the options into out (its old content is replaced).
  void formOutPutString(KnString& out) const;

  int32_t lIndicatorKNAction;   // kind of fitting action; 0 in every fit of the system
  int32_t lNumClusters;         // number of clusters
  int32_t lNumPerm;             // permutations of a permutation test (the observed data included)
  double dAlpha;                // overall level of the permutation tests (fraction)
  double dKNSigLevel;           // level of the trendknot locations (fraction)
  double dAPCSigLevel;          // level of the APC intervals and tests (fraction)
  double dAAPCSigLevel;         // level of the AAPC intervals and tests (fraction)
  double dClstSigLevel;         // level of the clustering tests (fraction)
  double dJumpCompSigLevel;     // level of the jump value and comparability ratio (fraction)
  int32_t lIndicatorModelType;  // several groups: 1 identical, 2 parallel; 0 single group
  int32_t lIndicatorLogModel;   // 1 log-linear (response on the log scale), else linear
  int32_t lJumpModel;           // jump (comparability-ratio) model; 0 none
  double dJumpPoint;            // x of the jump; -1.0 not set
  int32_t lSearchMethod;        // 0 grid search, 1 Hudson's method, 2 cubic spline
  bool bBICOption;              // BIC option
  double dRandomSeed;           // random seed
  int32_t lNEnd;                // min distinct x strictly before the first / after the last trendknot
  int32_t lNBetwn;              // min distinct x strictly between two trendknots
  int32_t lNMidpt;              // grid points between two adjacent distinct x values
  KnString strLogFilePath;      // debug log file (name and path)
  int32_t lMaxNumKN;            // largest number of trendknots
  int32_t lMinNumKN;            // smallest number of trendknots
  int32_t lIndicatorAutoCorr;   // error model: 0 uncorrelated
  double dPhi;                  // first-order autocorrelation coefficient
  kn::ColumnVector cvTauPredefined;  // predefined trendknot locations (x scale)
  bool bUseTauPredefined;            // true: the candidate grid is cvTauPredefined itself
  std::string strResamplingMethod;   // resampling method of the interval estimates
  std::string strQuantileType;       // quantile type of the interval estimates ("ZValue", "TValue")
  KnString mystrOmegaType;           // group order in clustering: "ordered" or "unordered"
  int32_t lTrueNumClusters;          // true number of clusters; -1 not given
  bool bTestingAfterParallelCal;     // run the tests after the parallel calculation
  int32_t lKNBICMethod;              // criterion used to select the number of trendknots
  double dShiftX;                    // shift of the x values
  kn::Matrix mSpare1;                // carried and copied; the search reads it only when not empty
  kn::Matrix mSpare2;                // carried and copied
  double dSpare;                     // carried and copied
  double dSpareLow;                  // carried and copied
  double dSpareHigh;                 // carried and copied
  kn::ColumnVector cvSpare;          // carried and copied
  bool bMADWD;                       // the MADWD test is in use
  double dMinPPD;                    // MADWD minimum difference (percentage points)
};
