#pragma once
// knTable: the results of one fitted model (one number of trendknots of one
// cohort): 23 fit statistics, 4 counts, the trendknot estimates, the line
// segments with their APCs, the parallel segments of a two-group comparison,
// the AAPCs, the slope changes at the trendknots, the covariance matrix of
// the estimates and the graph matrix (one row per observation in increasing
// x: 1 x, 2 observed, 3 fitted, 4 SE of the observed value when present;
// -9999.0 marks a cell without a value).
//
// The model fitter fills it; the interval code adds APC intervals and
// AAPCs; Write / Read store the saved members inside a cohort's result
// record. The interval-calculation context (dump flag and texts, interval
// covariance, autocorrelation, fitting data, model words, grid counts,
// context arrays, number of resamples, AAPC method name) and the four
// empirical-quantile matrices are copied with the model but never stored.
//
// Statistic ids: 0 BIC, 1 CMSE, 2 SSE, 3 UDF, 4 jump value, 5 jump SE,
// 6 jump location, 7 jump statistic, 8 jump p-value, 9/10 jump limits,
// 11 comparability ratio, 12 its SE, 13 statistic, 14 p-value, 15/16 limits,
// 17 comparability significant (1.0/0.0), 18 jump significant (1.0/0.0),
// 19 BIC3, 20 WBIC, 21 modified BIC, 22 weighted WBIC ("WBIC~").
// Count ids: 0 DF, 1 GInv, 2 NObs, 3 NParm.
// BICType (GetBICValue / SetBICValue): 0 BIC, 1 BIC3, 2 WBIC, 3 modified
// BIC, 4 weighted WBIC.
//
// Ownership: owns every member; copies are deep.
// Thread safety: none; one thread at a time, concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "core/OneDimensionArray.h"
#include "core/knResultsDump.h"
#include "records/TrendKNActionData.h"
#include "results/knAAPCValue.h"
#include "results/knBetaCoefficient.h"
#include "results/knEstValue.h"
#include "results/knLineSegment.h"

class BaseKNRegModel_ModelOutput;
class KnIO_File;
class knRange;
class knSession;

class knTable {
 public:
  // The BIC variants by number; the enumerators have no names of their own.
  using BICType = int;

  static constexpr int kNumStats = 23;
  static constexpr int kNumCounts = 4;

  knTable();
  knTable(const knTable& other);
  knTable& operator=(const knTable& other);
  ~knTable();

  // Empty matrices and lists, 23 statistics 0.0, 4 counts 0, PassedMADWD
  // true, the other flags false, empty texts, the context at its defaults.
  void Init();

  // Statistics (bounds-tested reads, unchecked writes).
  double GetBIC() const { return Stat(0); }
  double GetCMSE() const { return Stat(1); }
  double GetSSE() const { return Stat(2); }
  double GetUDF() const { return Stat(3); }
  double GetJumpValue() const { return Stat(4); }
  double GetJumpSE() const { return Stat(5); }
  double GetJumpLocation() const { return Stat(6); }
  double GetJumpStat() const { return Stat(7); }
  double GetJumpPValue() const { return Stat(8); }
  double GetJumpLowerCI() const { return Stat(9); }
  double GetJumpUpperCI() const { return Stat(10); }
  double GetComparabilityRatio() const { return Stat(11); }
  double GetComparabilitySE() const { return Stat(12); }
  double GetComparabilityStat() const { return Stat(13); }
  double GetComparabilityPValue() const { return Stat(14); }
  double GetComparabilityLowerCI() const { return Stat(15); }
  double GetComparabilityUpperCI() const { return Stat(16); }
  // True exactly when the statistic equals 1.0.
  bool GetComparabilityIsSig() const { return Stat(17) == 1.0; }
  bool GetJumpIsSig() const { return Stat(18) == 1.0; }
  double GetBIC3() const { return Stat(19); }

  void SetBIC(double d) { SetStat(0, d); }
  void SetCMSE(double d) { SetStat(1, d); }
  void SetSSE(double d) { SetStat(2, d); }
  void SetUDF(double d) { SetStat(3, d); }
  void SetJumpValue(double d) { SetStat(4, d); }
  void SetJumpSE(double d) { SetStat(5, d); }
  void SetJumpLocation(double d) { SetStat(6, d); }
  void SetJumpStat(double d) { SetStat(7, d); }
  void SetJumpPValue(double d) { SetStat(8, d); }
  void SetJumpLowerCI(double d) { SetStat(9, d); }
  void SetJumpUpperCI(double d) { SetStat(10, d); }
  void SetComparabilityRatio(double d) { SetStat(11, d); }
  void SetComparabilitySE(double d) { SetStat(12, d); }
  void SetComparabilityStat(double d) { SetStat(13, d); }
  void SetComparabilityPValue(double d) { SetStat(14, d); }
  void SetComparabilityLowerCI(double d) { SetStat(15, d); }
  void SetComparabilityUpperCI(double d) { SetStat(16, d); }
  void SetComparabilityIsSig(double d) { SetStat(17, d); }
  void SetJumpIsSig(double d) { SetStat(18, d); }
  void SetBIC3(double d) { SetStat(19, d); }

  // Type outside 0-4: "BIC type sent to GetBICValue() function not in the
  // list." / "... SetBICValue() ..." (source "knTable").
  double GetBICValue(BICType eType) const;
  void SetBICValue(BICType eType, double dNewBICValue);

  // Counts.
  int16_t GetDF() const { return Count(0); }
  int16_t GetGInv() const { return Count(1); }
  int16_t GetNObs() const { return Count(2); }
  int16_t GetNParm() const { return Count(3); }
  void SetDF(int16_t n) { SetCount(0, n); }
  void SetGInv(int16_t n) { SetCount(1, n); }
  void SetNObs(int16_t n) { SetCount(2, n); }
  void SetNParm(int16_t n) { SetCount(3, n); }

  // The whole vectors (a stored record may hold more than 23 / 4 entries).
  const KnVector<double>& GetStats() const { return m_vStats; }
  const KnVector<int16_t>& GetCounts() const { return m_vCounts; }

  // Lists. Indexed access raises the KnVector index error when i >= count.
  uint32_t GetNumTrendknots() const { return m_vTrendknots.GetNumElements(); }
  uint32_t GetNumLineSegments() const { return m_vLineSegments.GetNumElements(); }
  uint32_t GetNumParallelLineSegments() const { return m_vParallelLineSegments.GetNumElements(); }
  uint32_t GetNumSlopeDiffs() const { return m_vSlopeDiffs.GetNumElements(); }
  uint32_t GetNumAAPCs() const { return m_vAAPCs.GetNumElements(); }

  const knEstValue& GetTrendknot(uint32_t i) const { return m_vTrendknots.GetElement(i); }
  knEstValue& GetTrendknot(uint32_t i) { return m_vTrendknots.GetElement(i); }
  // Unchecked: callers pass i below the count.
  knEstValue& GetTrendknotToChange(uint32_t i);
  const knLineSegment& GetLineSegment(uint32_t i) const { return m_vLineSegments.GetElement(i); }
  knLineSegment& GetLineSegment(uint32_t i) { return m_vLineSegments.GetElement(i); }
  const knLineSegment& GetParallelLineSegment(uint32_t i) const { return m_vParallelLineSegments.GetElement(i); }
  knLineSegment& GetParallelLineSegment(uint32_t i) { return m_vParallelLineSegments.GetElement(i); }
  const knBetaCoefficient& GetSlopeDiff(uint32_t i) const { return m_vSlopeDiffs.GetElement(i); }
  knBetaCoefficient& GetSlopeDiff(uint32_t i) { return m_vSlopeDiffs.GetElement(i); }

  // 0 <= i < count, else "Invalid AAPC range requested." (source
  // "knTable::GetAAPC(int iIndex)", call-path entry "GetAAPC()").
  knAAPCValue& GetAAPC(int iIndex);
  const knAAPCValue& GetAAPC(int iIndex) const;
  KnVector<knAAPCValue> GetAAPCs() const { return m_vAAPCs; }
  // Empties the AAPC list.
  void Clear_AAPC_CIs();

  // Matrices (modifiable: the fitter writes through them).
  kn::Matrix& GetCovarMatrix() { return m_mCovarMatrix; }
  const kn::Matrix& GetCovarMatrix() const { return m_mCovarMatrix; }
  kn::Matrix& GetGraphMatrix() { return m_mGraphMatrix; }
  const kn::Matrix& GetGraphMatrix() const { return m_mGraphMatrix; }
  void SetGraphMatrix(const kn::Matrix& m);
  void SetCovarMatrix(const kn::Matrix& m);
  // out(i, j) = C(i, j) / sqrt(C(j, j) * C(i, i)), C the covariance matrix;
  // a negative product gives NaN, a zero diagonal inf or NaN.
  void GetCorrMatrix(kn::Matrix& out) const;
  // Copies the four empirical-quantile matrices of a two-group comparison.
  void SetTwoGroupEmpQMatrices(const kn::Matrix& m1, const kn::Matrix& m2, const kn::Matrix& m3,
                               const kn::Matrix& m4);
  // The four empirical-quantile matrices, index 0..3 in the order given.
  const kn::Matrix& GetTwoGroupEmpQMatrix(int iIndex) const;

  bool GetPassedMADWD() const { return m_bPassedMADWD; }
  // The model fitter records whether the model passed the MADWD test.
  void SetPassedMADWD(bool b) { m_bPassedMADWD = b; }
  bool GetReservedFlag() const { return m_bReservedFlag; }

  // Appends a trendknot estimate; its p-value and statistic are 9999.0.
  void AddTrendknot(double dValue, double dLower, double dUpper, bool bHasValidCI);
  // Appends a copy; returns the stored segment.
  knLineSegment& AddLineSegment(const knLineSegment& segment);
  // knBetaCoefficient::Set order.
  void AddSlopeDiff(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE);
  // Appends a fresh AAPC, then SetRange(start, end) and SetAAPC(...) on it.
  void AddAAPC(double dRangeStart, double dRangeEnd, double dValue, double dLower, double dUpper, bool bHasValidCI,
               double dTestStat, double dPValue);
  // Append a copy of each element, in order (nothing is removed first).
  void SetLineSegments(const KnVector<knLineSegment>& segments);
  void SetParallelLineSegments(const KnVector<knLineSegment>& segments);

  // Interval-calculation context (copied, never stored).
  bool GetDumpFlag() const { return m_bDumpFlag; }
  void SetDumpFlag(bool b) { m_bDumpFlag = b; }
  // Index 0 or 1.
  KnString& GetDumpText(int iIndex);
  const KnString& GetDumpText(int iIndex) const;
  kn::Matrix& GetIntervalCovariance() { return m_mIntervalCovariance; }
  const kn::Matrix& GetIntervalCovariance() const { return m_mIntervalCovariance; }
  double GetAutocorrValue() const { return m_dAutocorrValue; }
  int32_t GetAutocorrType() const { return m_iAutocorrType; }
  void SetAutocorr(double dValue, int32_t iType) {
    m_dAutocorrValue = dValue;
    m_iAutocorrType = iType;
  }
  const KnString& GetAAPCMethodName() const { return m_strAAPCMethodName; }
  void SetAAPCMethodName(const KnString& name) { m_strAAPCMethodName = name; }
  TrendKNActionData& GetFitData() { return m_cFitData; }
  const TrendKNActionData& GetFitData() const { return m_cFitData; }
  // Index 0 model type, 1 scale, 2 search method.
  KnString& GetModelWord(int iIndex);
  const KnString& GetModelWord(int iIndex) const;
  // Index 0 ends, 1 between, 2 midpoints.
  int32_t GetGridCount(int iIndex) const;
  void SetGridCounts(int32_t iNEnd, int32_t iNBetwn, int32_t iNMidpt);
  // Index 0 or 1 (handed to the interval code as predicted values and
  // errors).
  OneDimensionArray<kn::ColumnVector>& GetContextArray(int iIndex);
  const OneDimensionArray<kn::ColumnVector>& GetContextArray(int iIndex) const;
  int32_t GetNumResamples() const { return m_iNumResamples; }
  void SetNumResamples(int32_t n) { m_iNumResamples = n; }

  // ---- APC intervals and AAPCs -------------------------------------------
  // Computed by the interval engine registered with knSetTableIntervalEngine
  // (knTableIntervalEngine.h); none registered raises a KnException.
  // Levels are fractions: AAPC, alpha, trendknot, APC, fifth (in the order
  // of NV_AAPC_SIG_LEVEL, NV_PERM_OVERALL_ALPHA, NV_KNOT_SIG_LEVEL,
  // NV_APC_SIG_LEVEL, NV_JUMP_CR_SIG_LEVEL). CI method override >= 0 replaces
  // NV_CI_METHOD (0 "UncorrelatedVariance", 1 "FirstLastT", 2 "EmpCDFT",
  // 3 "EmpCDFQuantile", 4 "EmpCDFZ"). pResamples: the model's resample
  // store, shared by its APC and AAPC calls (filled by the first empirical
  // call, released by the caller after the model); null uses a fresh one.
  // Every call reseeds from the session's seeds, so repeated calls give the
  // same limits. A store filled by this model with another empirical-
  // quantile method, seed or count is not reused for this call.

  // The engine's method word of an NV_CI_METHOD code; null for any other.
  static const char* CIMethodWord(int32_t iCIMethod);

  // The APC of every line segment (and, for method 3, the trendknot
  // limits); NumResamples := NV_NUM_RESAMPLES. "FirstLastT" (an AAPC
  // method) gives each segment its own t interval, which is what the
  // first-to-last line over one segment reduces to.
  void CalculateAPC_CIs(double dAAPCSigLevel, double dAlpha, double dKNSigLevel, double dAPCSigLevel,
                        double dClstSigLevel, const knSession* pSession, int iCohortNumber, int iModelIndex,
                        int iCIMethodOverride, OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                        KnDump& dump);
  // The same for the comparison model of two cohorts (seed of cohort 0, the
  // four empirical-quantile matrices as observation weights).
  void CalculateAPC_CIs_TwoGroupComp(double dAAPCSigLevel, double dAlpha, double dKNSigLevel, double dAPCSigLevel,
                                     double dClstSigLevel, const knSession* pSession, int iCohortNumber,
                                     int iModelIndex, int iCIMethodOverride,
                                     OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                                     const kn::ColumnVector& cvGroup1, const kn::ColumnVector& cvGroup2,
                                     KnDump& dump);
  // AAPC slot iIndex over its range. A range outside the segments or of
  // width 0 sets HasValidRange false and leaves the estimate; a slope
  // without a valid SE in the range gives the point estimate with no
  // interval and the p-value -1e30 (not computed). dAlpha is not used.
  void CalculateAAPC(int iIndex, double dAAPCSigLevel, double dAlpha, double dKNSigLevel, double dAPCSigLevel,
                     double dClstSigLevel, const knSession* pSession, int iCohortNumber, int iModelIndex,
                     int iCIMethodOverride, OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                     KnDump& dump);
  // (Re)computes slot iIndex for range; iIndex equal to the count appends.
  void RunAAPCCalc(int iIndex, const knRange& range, double dAAPCSigLevel, double dAlpha, double dKNSigLevel,
                   double dAPCSigLevel, double dClstSigLevel, int iCIMethodOverride, const knSession* pSession);
  // Appends and computes one slot per range the session asks for: full
  // range, the last-N ranges (0 < N <= number of x values), custom ranges.
  // The x values are the graph matrix's from row NV_FIRST_INCLUDED_INDEX + 1
  // (row 1 when the index is not set) to the last row, or with excluded
  // points to row NV_LAST_INCLUDED_INDEX + 1 (+ 2 with bJump; the last row
  // when not set). The ranges share one resample store. The caller empties
  // the list first.
  void RunAAPCCalc(const knSession* pSession, int iCIMethodOverride, bool bJump);

  // Stored record: counted statistics, counts and lists, both matrices
  // (columns, then rows, then the values row by row), the AAPCs and the two
  // flags. Null file: "Invalid KnIO_File." (source "knTable").
  void Write(KnIO_File* pIO) const;
  // Reads a record of file version dFileVersion (3.0 to the current one).
  // A damaged record (impossible count, count beyond the bytes left, short
  // read) raises a KnException; the model is then partly overwritten.
  void Read(KnIO_File* pIO, double dFileVersion);

 private:
  double Stat(uint32_t id) const { return m_vStats.GetElement(id); }
  void SetStat(uint32_t id, double d);
  int16_t Count(uint32_t id) const { return m_vCounts.GetElement(id); }
  void SetCount(uint32_t id, int16_t n);
  void CopyFrom(const knTable& other);
  void CalculateAPC_CIsImpl(bool bTwoGroup, double dAAPCSigLevel, double dAlpha, double dKNSigLevel,
                            double dAPCSigLevel, double dClstSigLevel, const knSession* pSession, int iCohortNumber,
                            int iModelIndex, int iCIMethodOverride,
                            OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                            const kn::ColumnVector* pGroup1, const kn::ColumnVector* pGroup2, KnDump& dump);
  void CalculateAAPCImpl(int iIndex, double dAAPCSigLevel, double dKNSigLevel, double dAPCSigLevel,
                         double dClstSigLevel, const knSession* pSession, int iCohortNumber, int iModelIndex,
                         int iCIMethodOverride, OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples,
                         KnDump& dump);

  // Saved members.
  kn::Matrix m_mCovarMatrix;
  kn::Matrix m_mGraphMatrix;
  KnVector<double> m_vStats;
  KnVector<int16_t> m_vCounts;
  KnVector<knBetaCoefficient> m_vSlopeDiffs;
  KnVector<knEstValue> m_vTrendknots;
  KnVector<knLineSegment> m_vLineSegments;
  KnVector<knLineSegment> m_vParallelLineSegments;
  KnVector<knAAPCValue> m_vAAPCs;
  // Not saved: empirical-quantile matrices of a two-group comparison.
  kn::Matrix m_mEmpQ[4];
  // Saved flags.
  bool m_bReservedFlag;
  bool m_bPassedMADWD;
  // Interval-calculation context (not saved).
  bool m_bDumpFlag;
  KnString m_strDumpTexts[2];
  kn::Matrix m_mIntervalCovariance;
  double m_dAutocorrValue;
  int32_t m_iAutocorrType;
  KnString m_strAAPCMethodName;
  TrendKNActionData m_cFitData;
  KnString m_strModelWords[3];
  int32_t m_iGridCounts[3];
  OneDimensionArray<kn::ColumnVector> m_capcvContextArrays[2];
  int32_t m_iNumResamples;
  // The resample store this model last filled and what it was filled with
  // (not copied, not stored): a store filled under another empirical-quantile
  // setting (NV_EMPQ_METHOD, not the variant drawn), seed or count is not
  // reused.
  const void* m_pFilledResamples = nullptr;
  int32_t m_iFilledEmpQMethod = 0;
  int32_t m_iFilledNumResamples = 0;
  double m_dFilledSeed = 0.0;
};
