#pragma once
// knCalculationHandler: runs one analysis of a session from the input data
// file to a finished output file, without any user interface. Verify checks
// the whole input and fills the error lists; ExecuteThreaded then fits every
// cohort on a WorkerThreadPool: each task takes the next cohort from the
// shared reader under the run lock (knRunLock), prepares its calculator's
// data (ProcessCohortRecords), fits it outside every lock and leaves the
// results in the ResultRegistry under "<run id>.<cohort index>"; one writer
// thread writes them to the output file in cohort order as they become
// available and frees them.
//
// Failures: a KnException passing a public member gets its call-path entry.
// A task's or the writer's exception of any type is stored (the last one
// wins) and cancels the run through the tracker; ExecuteThreaded raises it
// after the pool and the writer have ended, the input is closed and every
// result of the run left in the registry is deleted. A data problem of one
// cohort (no records, a bad value, a population <= 0 under the Poisson-rate
// model, an empty or decreasing x) does not raise: it becomes that cohort's
// error text, the cohort is filed as not analysed and the others run on.
//
// Ownership: owns its session copy, its output writer, its reader and the
// calculators of a pairwise-comparison run; borrows the tracker for the
// length of a run. The handler is used for one run only.
// Thread safety: Verify and ExecuteThreaded are called by one thread; the
// handler's own threads share the stored error and the calculator list
// under its mutex, the reader under the run lock, the registry under its
// own lock, and the tracker's atomic cancel flag.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/knAdjustVarFormat.h"

class KnProgressInterface;
class StatClass;
class knBackgroundProgressTrackerWithBar;
class knCalcData;
class knCalcDataHandler;
class knCalcHandler;
class knCalculator;
class knMultiProgressTracker;
class knReadData;
class knSession;

class knCalculationHandler {
 public:
  using ErrorList = KnVector<KnVector<KnString>>;
  // The fit of one included cohort (the default calls the calculator's
  // selection for the session); tests put a stand-in here.
  using FitFunction = std::function<void(knCalculator& calculator, knCalcData* pRecord,
                                         knBackgroundProgressTrackerWithBar* pTracker, int32_t iCohort,
                                         int32_t iTask, knCalcDataHandler* pHolder)>;

  // Takes the next run id, then Setup.
  explicit knCalculationHandler(const knSession* pSession);
  knCalculationHandler(const knCalculationHandler&) = delete;
  knCalculationHandler& operator=(const knCalculationHandler&) = delete;
  ~knCalculationHandler();

  // "Session does not exist - invalid pointer." for a null session.
  void Setup(const knSession* pSession);

  // The whole-input verification; false when a cohort has an error text.
  // Problems of the set-up raise. A progress interface (may be null) shows
  // the share of the file read and may cancel: a cancelled check returns
  // false with GetIsJobCanceled true.
  bool Verify(bool bUnused, KnProgressInterface* pProgress = nullptr);
  void GetCohortErrorList(ErrorList& list) const;
  void GetGeneralErrorList(ErrorList& list) const;
  KnString GetWarningMessage() const;
  KnString GetNAGMessage() const;
  int32_t GetNAGMsgType() const;
  int32_t GetNumCohorts() const { return numCohorts_; }
  // Records of cohorts not analysed that the last run wrote (read after
  // ExecuteThreaded or Execute has returned).
  int32_t GetNumCohortsNotAnalysed() const;
  const knSession* GetSession() const { return pSession_.get(); }
  bool GetIsJobCanceled() const { return cancelled_; }
  uint32_t GetRunId() const { return runId_; }
  // min(session core count, hardware threads); the hardware threads when
  // the session sets none; at least 1.
  int16_t GetNumThreads() const;

  // The threaded run into the output file; true when it was not cancelled.
  bool ExecuteThreaded(const KnString& outputFileName, knMultiProgressTracker* pTracker);
  // The single-threaded variant: writes the session, the combinations and
  // one unfitted record per cohort.
  bool Execute(const KnString& outputFileName, KnProgressInterface* pTracker);
  // The minimum-observations check: a level-3 notification when the
  // smallest cohort is shorter than K + (K - 1) B + 2 E.
  void CheckPoints();

  void SetFitFunction(FitFunction fit) { fit_ = std::move(fit); }

  // ---- record processing (under the run lock) ---------------------------------
  // The regression data of cohort i from the reader's records into the
  // calculator's four work matrices (X n x 2, y n x 1, w n, s n x 1, exactly
  // the rows filled) and the observation count. Data problems raise a
  // KnException; the run turns them into the cohort's error text.
  void ProcessCohortRecords(int32_t iCohort, knCalculator& calculator, bool& bZeroAdded);
  int16_t GetNumObsCurrentCohort() const { return numObs_; }
  int16_t GetNumObsThisCohort(int32_t iCohort) const;

  // Rate and standard error of every custom group for every independent
  // value from the blocks' age-group records (see the .cpp).
  struct GroupRate {
    double rate = 0.0;
    double standardError = 0.0;
  };
  static std::vector<std::vector<GroupRate>> ProcessAgeGroupCohortData(
      const std::vector<std::vector<double>>& counts, const std::vector<std::vector<double>>& populations,
      const std::vector<std::vector<double>>& stdPopulations, const KnVector<knAdjustVarFormat>& groups,
      double ratesPerN);

  // ---- clustering data path (under the run lock) -------------------------------
  // The data a clustering run hands to the calculator: the cohort's merged
  // adjustment groups, per year and merged group {group, count, population,
  // standard population}, per year and category {value, count, population,
  // standard population}, and the group-major cluster matrix (rows of {year
  // index, rate, standard error, count, population, standard population})
  // with one row name, the group index, per row.
  struct ClusterData {
    KnVector<knAdjustVarFormat> groups;
    std::vector<std::vector<std::vector<double>>> groupedRows;
    std::vector<std::vector<std::vector<double>>> rateRows;
    kn::Matrix matrix;
    std::vector<KnString> rowNames;
    int16_t years = 0;
  };
  // Compresses the age groups of one cohort's rate rows (per year, per
  // category {value, count, population, standard population}) and computes each merged group's age-adjusted rate per year
  // (group records {count, population, standard population, rate, SE}).
  // A rate that cannot be computed gives errorText.
  KnVector<knAdjustVarFormat> CompressData(const std::vector<std::vector<std::vector<double>>>& rateRows,
                                           std::vector<std::vector<std::vector<double>>>& groupResults,
                                           KnString& errorText) const;
  // The cluster matrix and row names from the group records of every year.
  static void ProcessClusterCohortData(const std::vector<std::vector<std::vector<double>>>& groupResults,
                                       int32_t groups, ClusterData& data);

 private:
  // What ReadCohortData hands back to the task.
  struct CohortRead {
    int32_t index = -1;
    bool included = false;
    bool zeroAdded = false;
    KnString errorText;
    std::vector<std::vector<GroupRate>> groupRates;  // custom groups
    std::unique_ptr<ClusterData> cluster;            // clustering run
  };

  void DoCohort(knCalculator& calculator, int32_t iTask);
  CohortRead ReadCohortData(knCalculator& calculator);
  void Fit(knCalculator& calculator, knCalcData* pRecord, knBackgroundProgressTrackerWithBar* pTracker,
           int32_t iCohort, int32_t iTask, knCalcDataHandler* pHolder,
           const CohortRead& read);
  void FitOne(knCalculator& calculator, knCalcData* pRecord, knBackgroundProgressTrackerWithBar* pTracker,
              int32_t iCohort, int32_t iTask, knCalcDataHandler* pHolder, const CohortRead& read);
  void ReadClusterData(CohortRead& read, knCalculator& calculator);
  void RunTask(bool bPairwise, int32_t iTask);
  void WriterThread();
  void StoreError(const KnException& e);
  bool HasStoredError() const;
  bool IsCancelled() const;
  int32_t NumCustomGroups() const;
  void AdjustObservationCounts();
  void RunPairwiseComparison(const KnString& outputFileName);

  std::unique_ptr<knCalcHandler> pWriter_;
  std::unique_ptr<knSession> pSession_;
  std::unique_ptr<knReadData> pReader_;
  std::unique_ptr<StatClass> pStats_;
  uint32_t runId_ = 0;
  int16_t numObs_ = 0;
  knMultiProgressTracker* pTracker_ = nullptr;
  int32_t numCohorts_ = 0;
  kn::ColumnVector bestFit_;  // row i + 1: cohort i's selected number of trendknots
  bool cancelled_ = false;
  bool clusteringRun_ = false;
  std::vector<int> clusterNumbers_;
  bool ageAdjustedRun_ = false;
  int32_t adjustmentGroups_ = 0;
  std::atomic<bool> done_{false};
  FitFunction fit_;

  mutable std::mutex mutex_;  // guards the stored error, the calculator list and bestFit_
  bool hasError_ = false;
  KnException storedError_;
  std::vector<std::unique_ptr<knCalculator>> calculators_;  // pairwise-comparison run
};
