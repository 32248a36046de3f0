#pragma once
// knCalcData: the complete result of one cohort (one combination of
// by-variable values) or of one two-cohort comparison: every fitted model
// (one knTable per number of trendknots tried, index = position in the order
// tried), the F / permutation tests between numbers of trendknots, the
// number of trendknots of the final selected model, the cohort's label parts, validity and the
// reason it was not analysed, the model-selection details, the user's
// variance-covariance matrix, the MADWD results and, for clustering runs, the
// clustering results. The run driver and the model fitter fill it; the output
// file writer stores it with Write and the reader restores it with Read.
//
// Ownership: the record owns everything it holds, the weight matrix, the
// best-fit model of each cluster and the cluster MADWD results included (all
// held by value or by a unique owner, so copies never share storage).
// The copy constructor copies every member except the weight matrix, the
// best-fit models and the cluster MADWD results (the copy starts without
// them); assignment copies every member.
//
// Label getters build their text in the record's label buffer: the pointer
// they return stays valid until the next label call on the same record, and
// two threads must not call them on one record at the same time. Otherwise
// concurrent const use is safe; one thread at a time may change it.

#include <cstdint>
#include <memory>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "core/OneDimensionArray.h"
#include "records/MDWDInfo.h"
#include "records/PartitionInfo.h"
#include "records/TrendKNActionData.h"
#include "results/knClusterMADWD.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knAdjustVarFormat.h"

class KnIO_File;
class knRecordReadScope;

class knCalcData {
 public:
  using DoubleRows = KnVector<KnVector<double>>;

  knCalcData();
  knCalcData(const knCalcData& other);
  knCalcData(knCalcData&& other);
  knCalcData& operator=(const knCalcData& other);
  knCalcData& operator=(knCalcData&& other);
  ~knCalcData();

  // Every member to its default: BestFit -1, GoodCohort true, CohortNumber
  // -1, ClusterInt1/2 -1, selection fields -1 / 0.0, every list empty, no
  // weight matrix and no cluster MADWD results.
  void Init();
  // Empties Models, FTests and ClusterGroupLabels and reruns Init.
  void Reset();
  // Releases the cluster MADWD results and the weight matrix.
  void Release();

  // ---- models and tests ---------------------------------------------------
  // i outside the models: "Requested model number:  <i> is not a valid model
  // number for this cohort.  The number of models for the cohort is:  <n>".
  const knTable& GetModel(int iIndex) const;
  knTable& GetModel(int iIndex);
  int32_t GetNumModels() const { return static_cast<int32_t>(m_vModels.GetNumElements()); }
  // Appends a copy.
  void AddModel(const knTable& model) { m_vModels.AddElement(model); }
  // The number of trendknots of the final selected model (as the fitter
  // stores it), -1 when none was selected. It is not a model position: the
  // models start at the run's minimum number of trendknots.
  int16_t GetBestFit() const { return m_iBestFit; }
  void SetBestFit(int16_t iBestFit) { m_iBestFit = iBestFit; }
  // The position among the models of the final selected model: the first
  // model with GetBestFit() trendknots; -1 when none was selected or no
  // model has that many.
  int32_t GetBestFitModelIndex() const;
  // The best-fit model of each cluster (copies owned by this record).
  const KnVector<knTable>& GetBestFitModels() const { return m_vBestFitModels; }
  void SetBestFitModels(const KnVector<knTable>& models) { m_vBestFitModels = models; }

  // Appends a copy.
  void AddFTest(const knFTest& test) { m_vFTests.AddElement(test); }
  // i outside the tests: "Requested FTest index  (<i> is beyond the number
  // of F Tests:  <n>".
  const knFTest& GetFTest(int iIndex) const;
  knFTest& GetFTest(int iIndex);
  int32_t GetNumFTests() const { return static_cast<int32_t>(m_vFTests.GetNumElements()); }
  // False for a bad cohort; else true when the last test's PermPVal is
  // greater than its Alpha (the parallel model was kept). Without tests it
  // raises GetFTest's index error.
  bool IsComparisonParallel() const;

  // ---- flags and labels -------------------------------------------------------
  bool IsCohortComparison() const { return m_bIsCohortComparison; }
  void SetIsCohortComparison(bool b) { m_bIsCohortComparison = b; }
  bool IsCohortJumpRun() const { return m_bJumpRun; }
  void SetCohortJumpRun(bool b) { m_bJumpRun = b; }
  bool IsCohortComparabilityRun() const { return m_bComparabilityRun; }
  void SetCohortComparabilityRun(bool b) { m_bComparabilityRun = b; }
  bool GetIsThisAGoodCohort() const { return m_bGoodCohort; }
  void SetIsThisAGoodCohort(bool b) { m_bGoodCohort = b; }
  bool IsCohortHadPointFiveAddedToZeroCount() const { return m_bPointFiveAdded; }
  void SetCohortHadPointFiveAddedToZeroCount(bool b) { m_bPointFiveAdded = b; }
  double GetPHI() const { return m_dPHI; }
  void SetPHI(double d) { m_dPHI = d; }
  int32_t GetCohortNumber() const { return m_iCohortNumber; }
  void SetCohortNumber(int32_t n) { m_iCohortNumber = n; }

  // BadDescription = text; the shown text is "** " + text.
  void SetCohortBadDescription(const KnString& text);
  // The shown text ("** " + the reason).
  const char* GetCohortBadDescription() const { return m_sBadDescriptionShown.GetCString(); }
  // The reason as passed in.
  const KnString& GetCohortBadDescriptionRaw() const { return m_sBadDescription; }

  void SetCohortLabel(const KnVector<KnString>& parts);
  KnVector<KnString> GetCohortLabel() const { return m_vCohortLabel; }
  // All parts joined with " \ ".
  const char* GetCohortLabelFull() const;
  // The same without the last part.
  const char* GetCohortLabelAllButLastByVar() const;
  // Part iLevel (a level below the number of parts), the last part for a
  // negative level; empty without parts.
  const char* GetCohortLabelLastVar(int iLevel) const;

  // ---- model selection ----------------------------------------------------------
  int32_t GetSelectedModelSelTest() const { return m_iSelectedModelSelTest; }
  void SetSelectedModelSelTest(int32_t n) { m_iSelectedModelSelTest = n; }
  int16_t GetSelectedModelBICBestKNNum() const { return m_iSelectedModelBICBestKNNum; }
  void SetSelectedModelBICBestKNNum(int16_t n) { m_iSelectedModelBICBestKNNum = n; }
  int16_t GetSelectedModelBIC3BestKNNum() const { return m_iSelectedModelBIC3BestKNNum; }
  void SetSelectedModelBIC3BestKNNum(int16_t n) { m_iSelectedModelBIC3BestKNNum = n; }
  double GetSelectedModelBICDelta() const { return m_dSelectedModelBICDelta; }
  void SetSelectedModelBICDelta(double d) { m_dSelectedModelBICDelta = d; }
  double GetSelectedModelBIC3Delta() const { return m_dSelectedModelBIC3Delta; }
  void SetSelectedModelBIC3Delta(double d) { m_dSelectedModelBIC3Delta = d; }
  double GetSelectedModelThreshold() const { return m_dSelectedModelThreshold; }
  void SetSelectedModelThreshold(double d) { m_dSelectedModelThreshold = d; }
  double GetSelectedModelDValue() const { return m_dSelectedModelDValue; }
  void SetSelectedModelDValue(double d) { m_dSelectedModelDValue = d; }

  // ---- variance-covariance matrix -------------------------------------------------
  // Stores the user's matrix V (n rows of n values, n = number of responses)
  // and derives the weight matrix W = M^-1:
  //   linear scale: M(i, j) = V(i, j);
  //   log scale (y holds log responses, s(i) = exp(y(i))): M(i, i) =
  //   V(i, i) / s(i)^2 and, for i < j, M(i, j) = M(j, i) = V(i, j) / (s(j) s(i))
  //   (0.0 where V(i, j) is 0.0; only the upper triangle of V is used).
  // M must be square with n = y's length and positive definite (full rank
  // in the symmetric inversion): otherwise no weight matrix is kept and the
  // cohort is marked bad with a message naming the problem, since weights
  // from a singular or indefinite matrix would be meaningless. Returns
  // whether a weight matrix was derived.
  bool SetVarianceCovarianceMatrix(const DoubleRows& rows, const kn::ColumnVector& y, bool bLogScale);
  bool GetHasVarCovar() const { return m_bHasVarCovar; }
  const DoubleRows& GetVarCovarMatrix() const { return m_vVarCovar; }
  // The derived weight matrix; null when there is none.
  const kn::Matrix* GetWeightMatrix() const { return m_pWeightMatrix.get(); }
  kn::Matrix& GetWorkMatrix() { return m_mWorkMatrix; }
  const kn::Matrix& GetWorkMatrix() const { return m_mWorkMatrix; }

  // ---- excluded points in the graphs -------------------------------------------------
  // Inserts the excluded point (x, observed, fourth) into the graph matrix of
  // every model: after the row i with x(i) < x < x(i+1), else after the last
  // row when x is greater than the last x, else before the first row; the
  // fitted value x * Slope.BHat + Intercept.BHat (exp of it when bIsLog)
  // comes from the segment with Start <= x < End (the last segment when x is
  // at or past its End, else the first; -9999.0 when the model has no
  // segments). NObs becomes the new number of rows.
  void InsertGraphPoint(bool bIsLog, double dX, double dObserved, double dFourth);
  // The same for a comparison record, whose graph matrices hold the rows of
  // both cohorts one block after the other: the insertion row is sought
  // among the first iCount rows (first cohort) or the last iCount rows
  // (bInSecond).
  void InsertComparisonGraphPoint(bool bIsLog, bool bInSecond, int iCount, double dX, double dObserved,
                                  double dFourth);

  // ---- MADWD ----------------------------------------------------------------------
  bool GetMADWD() const { return m_bMADWD; }
  void SetMADWD(bool b) { m_bMADWD = b; }
  double GetMADWDValue() const { return m_dMADWDValue; }
  void SetMADWDValue(double d) { m_dMADWDValue = d; }
  const DoubleRows& GetMADWDResults() const { return m_vMADWDResults; }
  void SetMADWDResults(const DoubleRows& rows) { m_vMADWDResults = rows; }
  void AddMADWDResult(const KnVector<double>& row) { m_vMADWDResults.AddElement(row); }

  // ---- clustering -------------------------------------------------------------------
  double GetClusterValue() const { return m_dClusterValue; }
  void SetClusterValue(double d) { m_dClusterValue = d; }
  bool GetClusterFlag() const { return m_bClusterFlag; }
  void SetClusterFlag(bool b) { m_bClusterFlag = b; }
  int32_t GetBestNumClusters() const { return m_iBestNumClusters; }
  void SetBestNumClusters(int32_t n) { m_iBestNumClusters = n; }
  // One 2-element pair per cluster; Write needs BestNumClusters of them.
  const KnVector<KnVector<int32_t>>& GetClusterPairs() const { return m_vClusterPairs; }
  void SetClusterPairs(const KnVector<KnVector<int32_t>>& pairs) { m_vClusterPairs = pairs; }
  void AddClusterPair(int32_t iFirst, int32_t iSecond);
  KnVector<double>& GetClusterDoubles() { return m_vClusterDoubles; }
  const KnVector<double>& GetClusterDoubles() const { return m_vClusterDoubles; }
  KnVector<KnString>& GetClusterTexts() { return m_vClusterTexts; }
  const KnVector<KnString>& GetClusterTexts() const { return m_vClusterTexts; }
  const KnString& GetClusterLabel() const { return m_sClusterLabel; }
  void SetClusterLabel(const KnString& label) { m_sClusterLabel = label; }
  int32_t GetClusterInt1() const { return m_iClusterInt1; }
  void SetClusterInt1(int32_t n) { m_iClusterInt1 = n; }
  int32_t GetClusterInt2() const { return m_iClusterInt2; }
  void SetClusterInt2(int32_t n) { m_iClusterInt2 = n; }
  double GetClusterQValue() const { return m_dClusterQValue; }
  void SetClusterQValue(double d) { m_dClusterQValue = d; }
  // Lists 0 and 1 are working lists; list 2 is the initial cluster
  // compression. Another index raises a KnException.
  KnVector<knAdjustVarFormat>& GetClusterCompression(int iIndex);
  const KnVector<knAdjustVarFormat>& GetInitialClusterCompression() const { return m_vClusterCompressions[2]; }
  void SetInitialClusterCompression(const KnVector<knAdjustVarFormat>& formats) {
    m_vClusterCompressions[2] = formats;
  }
  OneDimensionArray<PartitionInfo>& GetPartitions() { return m_capPartitions; }
  const OneDimensionArray<PartitionInfo>& GetPartitions() const { return m_capPartitions; }
  TrendKNActionData& GetClusterFitData() { return m_cClusterFitData; }
  const TrendKNActionData& GetClusterFitData() const { return m_cClusterFitData; }
  MDWDInfo& GetClusterMDWDInfo() { return m_cClusterMDWD; }
  const MDWDInfo& GetClusterMDWDInfo() const { return m_cClusterMDWD; }
  const KnVector<KnVector<KnString>>& GetAllClusterAgeGroupLabels() const { return m_vAllClusterAgeGroupLabels; }
  void SetAllClusterAgeGroupLabels(const KnVector<KnVector<KnString>>& labels) {
    m_vAllClusterAgeGroupLabels = labels;
  }
  // A copy of *p replaces the current results; null changes nothing.
  void SetClusterMDWD(const knClusterMADWD* p);
  // Null when there are none.
  const knClusterMADWD* GetClusterMADWDResults() const { return m_pClusterMADWD.get(); }
  const KnVector<KnString>& GetOriginalNumClustersGrpLabels() const { return m_vClusterGroupLabels; }
  int32_t GetOriginalNumClusters() const { return static_cast<int32_t>(m_vClusterGroupLabels.GetNumElements()); }
  void SetOriginalNumClustersGrpLabels(const KnVector<KnString>& labels) { m_vClusterGroupLabels = labels; }

  // ---- record -------------------------------------------------------------------------
  // Writes the current layout and flushes. Lists longer than their stored
  // count can hold, or a number of cluster pairs other than
  // BestNumClusters, raise a KnException before anything is written, since
  // the record would not read back.
  void Write(KnIO_File* pIO) const;
  // Reads a record of file version dFileVersion written by program version
  // dProgramVersion into this record (call it on a fresh or Reset record).
  // A damaged record (impossible count, short read) raises a KnException
  // and leaves the record partly overwritten.
  void Read(KnIO_File* pIO, double dFileVersion, double dProgramVersion);

 private:
  // Field groups of the record, in record order; Read calls those the file
  // version holds. Counts are bounded by what is left in the file.
  void ReadModelsAndTests(KnIO_File* pIO, knRecordReadScope& scope, double fileVersion, double programVersion);
  void ReadCohortDescription(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadRunFlagsAndSelection(KnIO_File* pIO, double fileVersion);
  void ReadVarCovar(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadMADWD(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadClusterSummary(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadClusterCompression(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadClusterAgeGroupLabels(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadBestFitModels(KnIO_File* pIO, knRecordReadScope& scope, double fileVersion);
  void ReadClusterGroupLabels(KnIO_File* pIO, knRecordReadScope& scope);
  void ReadClusterMADWD(KnIO_File* pIO);

  void InitScalars();
  void CopyFrom(const knCalcData& other, bool bWithOwned);
  void ValidateForWrite() const;
  void InsertPoint(knTable& model, bool bIsLog, int iFirstRow, int iLastRow, double dX, double dObserved,
                   double dFourth);

  kn::Matrix m_mWorkMatrix;                     // carried by copies; not saved
  std::unique_ptr<kn::Matrix> m_pWeightMatrix;  // M^-1 of SetVarianceCovarianceMatrix; not saved
  int16_t m_iBestFit;                           // trendknots of the final model, -1 none
  KnVector<knTable> m_vModels;
  KnVector<knFTest> m_vFTests;
  bool m_bIsCohortComparison;
  bool m_bJumpRun;
  bool m_bComparabilityRun;
  bool m_bGoodCohort;
  bool m_bHasVarCovar;  // not saved
  KnString m_sBadDescription;
  KnString m_sBadDescriptionShown;  // "** " + m_sBadDescription
  mutable KnString m_sLabelBuffer;  // text of the last label getter; not saved
  KnVector<KnString> m_vCohortLabel;
  double m_dPHI;  // autocorrelation parameter
  int32_t m_iSelectedModelSelTest;
  int16_t m_iSelectedModelBICBestKNNum;
  int16_t m_iSelectedModelBIC3BestKNNum;
  double m_dSelectedModelBICDelta;
  double m_dSelectedModelBIC3Delta;
  double m_dSelectedModelThreshold;
  double m_dSelectedModelDValue;
  DoubleRows m_vVarCovar;  // the user's matrix, one row per observation
  bool m_bPointFiveAdded;
  bool m_bMADWD;
  double m_dMADWDValue;
  DoubleRows m_vMADWDResults;
  double m_dClusterValue;
  KnVector<knAdjustVarFormat> m_vClusterCompressions[3];  // [2] saved
  bool m_bClusterFlag;
  int32_t m_iBestNumClusters;
  KnVector<KnVector<int32_t>> m_vClusterPairs;
  KnVector<double> m_vClusterDoubles;  // not saved
  KnVector<KnString> m_vClusterTexts;  // not saved
  KnString m_sClusterLabel;
  int32_t m_iClusterInt1;
  int32_t m_iClusterInt2;
  double m_dClusterQValue;
  OneDimensionArray<PartitionInfo> m_capPartitions;  // not saved
  TrendKNActionData m_cClusterFitData;               // not saved
  MDWDInfo m_cClusterMDWD;                           // not saved
  KnVector<knTable> m_vBestFitModels;
  int32_t m_iCohortNumber;
  KnVector<KnVector<KnString>> m_vAllClusterAgeGroupLabels;
  std::unique_ptr<knClusterMADWD> m_pClusterMADWD;
  KnVector<KnString> m_vClusterGroupLabels;
};
