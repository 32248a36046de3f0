#pragma once
// knTableIntervalEngine: the interval computations that knTable's APC and
// AAPC operations hand a fitted model to. The computations are the model
// engine's (its APC and AAPC method sets and the resampling behind them);
// the engine is built after this folder, so it implements this interface and
// registers one object at start-up (registerTableIntervalEngine in
// engine/regmodel/TableIntervalEngine.h). knTable gathers the model into a
// knTableIntervalRequest, calls the registered engine, and writes the rows
// back.
//
// Rows: one per segment (APC) or one (AAPC), at least ten elements: 1 start,
// 2 end, 3 slope, 4 SE, 5 percent change, 6 lower, 7 upper, 8 flag,
// 9 statistic, 10 p-value. Trendknot rows: 1 location, 2 spread, 3 lower,
// 4 upper. bValid false: the method gave no interval (an unknown method, or
// an empirical one without residual degrees of freedom).
//
// The resample store of a model (BaseKNRegModel_ModelOutput is the
// engine's record; here only pointers to arrays of it pass through): filled
// by the first empirical call of a model and reused by the later ones.
//
// Thread safety: the registered engine is read atomically and must be
// callable from any number of threads at once (each call uses only its
// arguments).

#include <cstdint>
#include <string>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "core/knResultsDump.h"
#include "records/TrendKNActionData.h"

class BaseKNRegModel_ModelOutput;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

// Everything an interval call reads about one model (scales as the engine's
// method sets take them: slopes on the model's scale, x in data units,
// levels as fractions).
struct knTableIntervalRequest {
  ClassesRandomFuns::RandomZeroToOne* pRandom = nullptr;  // borrowed
  kn::ColumnVector cvAPCInterval;   // (1, End - Start + 1 of segment 1)
  kn::ColumnVector cvAAPCInterval;  // (start, end) of the AAPC range
  int32_t lNumDiffCurve = 1;        // intercepts
  int32_t lKNNum = 0;               // K
  double dDF = 0.0;                 // UDF: df of the t distribution
  OneDimensionArray<kn::Matrix> capmBetaChPTParam;  // [0]: 2n x 4 segment intercepts and slopes
  kn::ColumnVector cvBetaChPTParam;  // 2n: slope i at 2i
  kn::ColumnVector cvMaxMinX;        // smallest and largest knot
  kn::ColumnVector cvTau;            // interior trendknots
  kn::Matrix mLimitsCI;              // empty
  kn::Matrix mHatSigma;              // the interval covariance
  double dAAPCSigLevel = 0.05, dAlpha = 0.05, dKNSigLevel = 0.05, dAPCSigLevel = 0.05, dClstSigLevel = 0.05;
  std::string strMethod;             // the method word
  TrendKNActionData cData;           // the fitting data
  kn::Matrix mSqrtW, mSqrtV, mW, mV;  // observation weights
  std::string strModelType, strLogModel, strSearchMethod;
  int32_t lJumpModel = 0;
  double dJumpPoint = 0.0;
  int32_t lNEnd = 0, lNBetwn = 0, lNMidpt = 0;
  OneDimensionArray<kn::ColumnVector> capcvPredY, capcvErrors;  // the two context arrays
  double dSeed = 0.0;
  int32_t lNumPerm = 0;              // number of resamples N
  kn::ColumnVector cvBetaDelta;      // intercept, slope, slope changes
  double dRSS = 0.0;                 // SSE
  double dDegreeFreedom = 0.0;       // DF
  int32_t lEmpiricalQuantileMethod = 1;
  int32_t lCohortNumber = 0;
  int32_t iModel = 0;
  int32_t iAAPCIndex = -1;
  bool bNewModel = true;
  std::string strSpecialTest = "NO";
  std::string strSkipRandomSeed = "NO";
  bool bDumpFlag = false;            // the model's dump flag and texts (diagnostics)
  std::string strDumpText1, strDumpText2;
  bool bTwoGroup = false;            // the comparison model of two cohorts
  kn::ColumnVector cvGroup1, cvGroup2;  // its two extra vectors
};

class knTableIntervalEngine {
 public:
  virtual ~knTableIntervalEngine() = default;
  // APC rows, one per segment; tauRows one per trendknot.
  virtual OneDimensionArray<kn::ColumnVector> CalculateAPC(const knTableIntervalRequest& request,
                                                           OneDimensionArray<kn::ColumnVector>& tauRows,
                                                           OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                           KnDump& dump, bool& bValid) = 0;
  // One AAPC row.
  virtual kn::ColumnVector CalculateAAPC(const knTableIntervalRequest& request,
                                         OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump,
                                         bool& bValid) = 0;
  // An empty resample store, owned by the caller until DeleteResamples.
  virtual OneDimensionArray<BaseKNRegModel_ModelOutput>* NewResamples() = 0;
  virtual void DeleteResamples(OneDimensionArray<BaseKNRegModel_ModelOutput>* p) = 0;
  // Whether the store holds resamples.
  virtual bool HasResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples) = 0;
};

// The registered engine (borrowed; it must outlive every call) or null.
void knSetTableIntervalEngine(knTableIntervalEngine* pEngine);
knTableIntervalEngine* knGetTableIntervalEngine();
