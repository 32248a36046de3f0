// knCalculationHandler: set-up, verification, the threaded run with its tasks
// and writer thread, and the single-threaded variant.

#include "input/knCalculationHandler.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "core/KnCallpath.h"
#include "core/KnCurrentException.h"
#include "core/KnDebugSink.h"
#include "core/KnFormat.h"
#include "core/KnVersion.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "core/knMultiProgressTracker.h"
#include "engine/calculator/knAgeGroupValidator.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "engine/clustering/knCalculatorClustering.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "input/ResultRegistry.h"
#include "input/WorkerThreadPool.h"
#include "input/knCohortDataManager.h"
#include "input/knCohortIndex.h"
#include "input/knReadData.h"
#include "input/knRunLock.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"
#include "stats/StatClass.h"

namespace {

const char* const kClass = "knCalculationHandler";

// The check of one custom regrouping's rates, by the run's cohort data rules.
class CohortDataValidator : public knAgeGroupValidator {
 public:
  explicit CohortDataValidator(knSession* pSession) : manager_(pSession) {}
  void Reset() override { manager_.Reset(); }
  bool ValidateIndivAgeGroup(const KnVector<KnVector<KnVector<double>>>& data, uint32_t g) override {
    return manager_.ValidateIndivAgeGroup(data, g);
  }
  KnString GetMessage() const override { return manager_.GetMessage(); }

 private:
  knCohortDataManager manager_;
};

// The error text of a cohort that still counts as good: the zero-count
// notice alone.
bool IsGoodCohortText(const KnString& text) {
  // An empty text means the reader reported nothing about the cohort, which counts as good.
  if (text.GetIsEmpty()) return true;
  // The length limit tells the notice alone from the notice with further errors after it: a
  // 100-character text holding the phrase passes, one of 130 or more characters does not, even
  // though it holds the phrase.
  return text.Find("added to each zero count") >= 0 && text.GetLength() < 130;
}

}  // namespace

knCalculationHandler::knCalculationHandler(const knSession* pSession) {
  KnWithCallpath("knCalculationHandler(knSession*)", kClass, [&] {
    // The run id goes into the result keys, so several handlers can share the one ResultRegistry
    // without finding each other's cohorts.
    runId_ = knRunLock::TakeRunId();
    registerTableIntervalEngine();  // knTable's interval operations in the fits
    pStats_ = std::make_unique<StatClass>();
    Setup(pSession);
  });
}

// Stands here, where the types held by the unique_ptr members are complete, as their deletion
// needs.
knCalculationHandler::~knCalculationHandler() = default;

// Builds the writer, the handler's own session copy and the reader in that order, because the
// reader is given pointers to the other two. The flags derived at the end steer the later run:
// which read method is used, how observation counts are scaled and which fit is chosen.
void knCalculationHandler::Setup(const knSession* pSession) {
  KnWithCallpath("Setup()", kClass, [&] {
    // Checked first because the session is dereferenced for the copy below.
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    pWriter_ = std::make_unique<knCalcHandler>(pSession);
    pSession_ = std::make_unique<knSession>(*pSession);
    pReader_ = std::make_unique<knReadData>(pSession_.get(), pWriter_.get());
    ageAdjustedRun_ = pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED) &&
                      pSession_->GetInt(knSession::NV_DEPVAR_TYPE) == knSession::DV_AGE_ADJUSTED_RATE;
    adjustmentGroups_ = 0;
    if (ageAdjustedRun_) {
      const knVariable& adjust = pSession_->GetKNVar(knSession::KV_ADJUSTMENT);
      // A count of -1 marks an age-adjusted run whose adjustment variable has no format. The
      // divisions elsewhere test for a count above 0, so such a run keeps its line counts
      // undivided.
      adjustmentGroups_ = adjust.HasFormat() ? adjust.GetFormat()->GetNumLines() : -1;
    }
    clusteringRun_ = pSession_->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2;
  });
}

// Lets the reader go through the data and takes over its cohort count. ExecuteThreaded and Execute
// size bestFit_ from numCohorts_, so this has to run before either of them.
bool knCalculationHandler::Verify(bool /*bUnused*/, KnProgressInterface* pProgress) {
  return KnWithCallpath("Verify()", kClass, [&] {
    KnString message;
    const bool ok = pReader_->VerifyDelayRateCalc(message, pProgress);
    if (pReader_->GetVerifyCancelled()) cancelled_ = true;
    // Taken over even when the check failed or was cancelled, so a caller has to look at the
    // result before starting a run.
    numCohorts_ = pReader_->GetNumCohorts();
    return ok;
  });
}

void knCalculationHandler::GetCohortErrorList(ErrorList& list) const { list = pReader_->GetAllCohortErrors(); }
void knCalculationHandler::GetGeneralErrorList(ErrorList& list) const { list = pReader_->GetAllGeneralErrors(); }
KnString knCalculationHandler::GetWarningMessage() const { return pReader_->GetWarningMessage(); }
KnString knCalculationHandler::GetNAGMessage() const { return pReader_->GetNAGMessage(); }
int32_t knCalculationHandler::GetNAGMsgType() const { return pReader_->GetNAGMsgType(); }

int16_t knCalculationHandler::GetNumThreads() const {
  return WorkerThreadPool::ThreadCount(pSession_->GetNumCores(), std::thread::hardware_concurrency());
}

// Gives 0 outside a custom-group run as well as for a custom run with no groups defined, so
// callers must test for 0 before dividing by it.
int32_t knCalculationHandler::NumCustomGroups() const {
  return pSession_->GetBool(knSession::NV_CUSTOM_GROUPS) ? pSession_->GetNumAdjustmentFormats() : 0;
}

// Looks at the tracker of the threaded run, which ExecuteThreaded sets. Before that there is no
// tracker and the answer is false; Execute tests its own tracker instead.
bool knCalculationHandler::IsCancelled() const { return pTracker_ != nullptr && pTracker_->GetIsCancelled(); }

// Called from the worker threads, the writer thread and the calling thread, hence the lock. A
// later error replaces an earlier one, and ExecuteThreaded raises the one that is left once the
// threads have ended.
void knCalculationHandler::StoreError(const KnException& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  storedError_ = e;
  hasError_ = true;
}

bool knCalculationHandler::HasStoredError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasError_;
}

int16_t knCalculationHandler::GetNumObsThisCohort(int32_t iCohort) const {
  return KnWithCallpath("GetNumObsThisCohort()", kClass, [&] {
    const int32_t n = pSession_->GetNumObservationsThisCohort(knCohortIndex(*pSession_, iCohort).GetByGroup());
    // Limited to the int16_t range before the cast, which would otherwise turn a large count into
    // a wrong one: 40000 observations give 32767.
    return static_cast<int16_t>(n > 32767 ? 32767 : n);
  });
}

// Each cohort's lines hold one line per adjustment group: the writer's
// observation counts become counts of independent values.
void knCalculationHandler::AdjustObservationCounts() {
  if (!ageAdjustedRun_) return;
  int16_t largest = pWriter_->GetLargestCohortSize();
  if (adjustmentGroups_ > 0) largest = static_cast<int16_t>(largest / adjustmentGroups_);
  pWriter_->SetLargestCohortSize(largest);
  pWriter_->SetSmallestCohortSize(largest);
}

// ---- the threaded run -------------------------------------------------------------

bool knCalculationHandler::ExecuteThreaded(const KnString& outputFileName, knMultiProgressTracker* pTracker) {
  // Writes the session and combinations, then lets pool threads read and fit cohorts while one
  // writer thread puts the results into the file in cohort order. The two sides meet in
  // ResultRegistry. Errors of any thread are stored, turned into a cancellation, and raised here
  // after both sides have ended. Returns false for a cancelled run.
  return KnWithCallpath("ExecuteThreaded()", kClass, [&] {
    if (pTracker == nullptr) KnException::Generate("The run has no progress tracker.", kClass);
    pTracker_ = pTracker;
    done_ = false;
    // A steady clock measures the duration, so a change of the system time during the run does not
    // distort it; the start time written to the output is wall-clock time.
    const auto started = std::chrono::steady_clock::now();
    AdjustObservationCounts();
    pReader_->OpenInputFile(true);

    // The writer has a session object of its own, apart from pSession_, so the version text and
    // the excluded points have to be put there before WriteSession.
    knSession* pWriterSession = pWriter_->GetSession();
    // Every output names the program that wrote it.
    pWriterSession->SetString(knSession::SV_PROGRAM_VERSION, PROGRAM_VERSION);
    // Emptied first so that points the writer's session already held do not appear twice.
    pWriterSession->ClearExcludedDataPointsVector();
    for (int32_t i = 0; i < pSession_->GetExcludedDataPointsVectorSize(); ++i)
      pWriterSession->PushBackExcludedDataPoint(pSession_->GetExcludedDataPoint(i));
    pWriter_->SetOutFile(outputFileName.GetCString());
    pWriter_->SetNumericData(knCalcHandler::ND_START_TIME, static_cast<double>(std::time(nullptr)));
    pWriter_->WriteSession();
    // The number of clusters is known only after the fits, so space is reserved here and
    // WriteClusterNumbers fills it at the end.
    if (clusteringRun_) pWriter_->WriteSpaceForClusterNumbers();
    pWriter_->WriteCombos();

    const bool pairwise = pSession_->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
    int32_t C = pWriter_->GetCombos().GetNumCombinations();
    // With no combinations there is still the whole data set as one cohort, and the progress range
    // must not be empty.
    if (C < 1) C = 1;
    const int32_t P = pWriter_->GetCombos().GetNumComparisons();
    // A cohort and a comparison count 1000 steps apiece: 3 cohorts with 3 comparisons give a range
    // of 0 to 6000.
    pTracker_->SetRange(0, (C + P) * 1000);
    pTracker_->SetPosition(0);
    bestFit_.ReSize(numCohorts_);
    if (clusteringRun_) {
      // -1 stands until DoCohort stores the number of records its holder ended up with.
      clusterNumbers_.assign(static_cast<size_t>(numCohorts_), -1);
      pWriter_->SetCohortClusterNumbers(clusterNumbers_);
    }

    // One task reads one cohort of the data file. In a custom-group run numCohorts_ counts a
    // result per regrouping, so 12 results with 4 groups need 3 tasks. With no groups no task
    // starts, and WriterThread raises the error that explains it.
    int32_t tasks = numCohorts_;
    if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS)) {
      const int32_t groups = NumCustomGroups();
      tasks = groups > 0 ? numCohorts_ / groups : 0;
    }

    // The writer and the pool end before anything below can raise; the
    // results they leave behind (a cancelled or failed run) are deleted.
    std::thread writer([this] { WriterThread(); });
    try {
      WorkerThreadPool pool;
      for (int32_t i = 0; i < tasks && !IsCancelled(); ++i)
        pool.AddTask([this, pairwise, i] { RunTask(pairwise, i); });
      // Start returns once the queue is drained and every worker has ended,
      // so the pool is not polled (its 200 ms sleep would only delay the run).
      pool.Start(pSession_->GetNumCores());
      pool.Shutdown();
      // Takes over an error the pool itself caught; those of RunTask are already stored by then.
      if (pool.HasTaskError()) StoreError(pool.GetTaskError());
    } catch (...) {
      // Nothing may leave this block while the writer is running, since destroying a joinable
      // std::thread ends the program. The cancellation also ends the writer's wait for results
      // that will not come, so the join below can return.
      StoreError(KnCurrentException("knCalculationHandler::ExecuteThreaded()"));
      pTracker_->SetIsCancelled(true);
    }
    const bool cancelled = pTracker_->GetIsCancelled();
    writer.join();
    pReader_->CloseInputFile();
    // After the join, when no thread waits for or files results of this run any more.
    ResultRegistry::Instance().DeleteRun(runId_);
    done_ = true;

    {
      // The copy is taken under the lock and thrown after the file has been closed; the lock is
      // released as the exception leaves the block.
      std::lock_guard<std::mutex> lock(mutex_);
      if (hasError_) {
        KnException copy(storedError_);
        // The stored error is the reason; closing a file whose write failed
        // fails again and must not replace it.
        try {
          pWriter_->CloseOutFile();
        } catch (...) {
        }
        throw copy;
      }
    }
    // Runs on the calling thread after the pool has ended, so it has the reader and the kept
    // calculators to itself.
    if (pairwise && !cancelled) RunPairwiseComparison(outputFileName);
    if (!pTracker_->GetIsCancelled()) {
      if (clusteringRun_) {
        pWriter_->SetCohortClusterNumbers(clusterNumbers_);
        pWriter_->WriteClusterNumbers();
      }
      // Offsets, elapsed time and numeric data complete the file and are left out when the run was
      // cancelled, also during the comparison.
      pWriter_->WriteOffsets();
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
      pWriter_->SetNumericData(knCalcHandler::ND_ELAPSED_SECONDS, elapsed.count());
      pWriter_->WriteNumericData();
    }
    pWriter_->CloseOutFile();
    return !cancelled;
  });
}

// Reads the cohorts a second time, one after another, keeps a copy of each one's matrices and
// hands them together to the two-group comparison. It needs the results of the first pass in
// bestFit_ and a calculator that RunTask kept.
void knCalculationHandler::RunPairwiseComparison(const KnString& outputFileName) {
  KnWithCallpath("RunPairwiseComparison()", kClass, [&] {
    pReader_->ResetDataFile();
    // Whichever task stored its calculator first supplies it. Any of them serves, because its
    // matrices are filled anew for each cohort below; with no task run there is nothing to
    // compare.
    knCalculator* pComparison = calculators_.empty() ? nullptr : calculators_.front().get();
    if (pComparison == nullptr) return;
    int32_t C = pWriter_->GetCombos().GetNumCombinations();
    if (C < 1) C = 1;
    pTracker_->SetProcessText("Reading By-group Data For Comparison Analysis");
    pTracker_->SetPosition(C * 1000);
    // ReadDataForAllByGroup: every cohort's four work matrices, in order.
    std::vector<kn::Matrix> vX, vY, vSE;
    std::vector<kn::ColumnVector> vWgt;
    int16_t numObs = 0;
    for (int32_t j = 0; j < C && !IsCancelled(); ++j) {
      int32_t index = -1;
      if (ageAdjustedRun_) pReader_->ReadDataAndCalcRates(index);
      else pReader_->ReadData(index);
      bool zeroAdded = false;
      ProcessCohortRecords(index, *pComparison, zeroAdded);
      numObs = numObs_;
      KnString text;
      text << "Reading Data By-group " << (j + 1) << " of " << C;
      pTracker_->SetProcessText(text.GetCString());
      // Copied by value, since the next cohort replaces the calculator's matrices.
      vX.push_back(*pComparison->gpmX);
      vY.push_back(*pComparison->gpmY);
      vWgt.push_back(*pComparison->gpcvWgt);
      vSE.push_back(*pComparison->gpmSE);
    }
    if (IsCancelled()) {
      pTracker_->SetProcessText("Canceling...");
      pReader_->CloseInputFile();
      return;
    }
    knCalculatorTwoGroup(*pComparison).SetTwoGroupMatrices(C, numObs, vX, vY, vWgt, vSE);
    pTracker_->SetPosition(C * 1000);
    knCalculatorTwoGroup(*pComparison).TwoGroupComp(outputFileName, pTracker_, bestFit_, pReader_->GetIncludedFlags());
    pReader_->CloseInputFile();
  });
}

// Body of one pool task. Exceptions are stored instead of leaving the worker thread. In a pairwise
// run the calculator moves to calculators_ and outlives the task; otherwise it ends with the task.
// The raw pointer stays valid either way, as moving a unique_ptr does not move the object.
void knCalculationHandler::RunTask(bool bPairwise, int32_t iTask) {
  try {
    auto owned = std::make_unique<knCalculator>(this, pWriter_.get());
    knCalculator* pCalculator = owned.get();
    if (bPairwise) {
      std::lock_guard<std::mutex> lock(mutex_);
      calculators_.push_back(std::move(owned));
    }
    DoCohort(*pCalculator, iTask);
  } catch (...) {
    StoreError(KnCurrentException("knCalculationHandler::RunTask()"));
  }
  // DoCohort stores its errors and returns normally, so the test stands outside the catch. A
  // failed cohort files no result, and without the cancellation the writer would go on waiting for
  // its key.
  if (HasStoredError()) pTracker_->SetIsCancelled(true);
}

static void DumpGroups(const KnVector<knAdjustVarFormat>& groups);

// Reads the next cohort and takes from the shared reader what the fit needs, as values in
// CohortRead or matrices in the calculator. The run lock is held throughout, because pReader_ and
// numObs_ hold one cohort at a time. The reader sets read.index, so the cohort a task gets need
// not be its own task number.
knCalculationHandler::CohortRead knCalculationHandler::ReadCohortData(knCalculator& calculator) {
  CohortRead read;
  knRunLock lock;
  if (IsCancelled()) return read;
  // These three kinds of run start from records per adjustment group, from which the rates are
  // calculated; the others read one ready record per observation.
  if (clusteringRun_ || ageAdjustedRun_ || pSession_->GetBool(knSession::NV_CUSTOM_GROUPS))
    pReader_->ReadDataAndCalcRates(read.index);
  else
    pReader_->ReadData(read.index);
  // A data problem of this cohort stays with this cohort.
  try {
    ProcessCohortRecords(read.index, calculator, read.zeroAdded);
  } catch (const KnException& e) {
    pReader_->MarkCohortBad(read.index, KnString(e.GetErrorMessage()));
    // Empty matrices replace whatever was half filled. The pointers stay non-null, so SetMatrices
    // and the row test in DoCohort can still use them.
    calculator.gpmX = std::make_unique<kn::Matrix>(0, 2);
    calculator.gpmY = std::make_unique<kn::Matrix>(0, 1);
    calculator.gpcvWgt = std::make_unique<kn::ColumnVector>(0);
    calculator.gpmSE = std::make_unique<kn::Matrix>(0, 1);
    numObs_ = 0;
  }
  int16_t n = numObs_;
  if (pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS))
    n = static_cast<int16_t>(n + pSession_->GetExcludedDataPointsVectorSize());
  calculator.SetMatrices(n);  // the rows filled
  const int32_t K = NumCustomGroups();
  // The reader keeps inclusion per result, not per cohort read: with 4 regroupings cohort 2 has
  // results 8 to 11, and the first one is asked.
  const int32_t result = pSession_->GetBool(knSession::NV_CUSTOM_GROUPS) ? read.index * K : read.index;
  read.included = pReader_->IsCohortIncluded(result);
  read.errorText = pReader_->GetCohortError(read.index);
  if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS) && read.included) {
    const auto& records = pReader_->GetAgeGroupRecords();
    // Counts, populations and standard populations, each indexed by year and then by age group, as
    // ProcessAgeGroupCohortData takes them.
    std::vector<std::vector<double>> c, P, p;
    for (const auto& year : records) {
      c.emplace_back();
      P.emplace_back();
      p.emplace_back();
      for (const auto& g : year) {
        c.back().push_back(g.count);
        P.back().push_back(g.population);
        p.back().push_back(g.stdPopulation);
      }
    }
    read.groupRates = ProcessAgeGroupCohortData(c, P, p, pSession_->GetAllAdjFormats(),
                                                pSession_->GetInt(knSession::NV_RATES_PER_N));
  }
  // A cohort already marked bad has no cluster data read; DoCohort then files it as a bad cohort.
  if (clusteringRun_ && read.included) ReadClusterData(read, calculator);
  return read;
}

// Keeps the cohort's records twice: rateRows by original adjustment group, and groupedRows after
// CompressData has merged groups. Called with the run lock of ReadCohortData held, as it uses the
// reader's records and sets numObs_.
void knCalculationHandler::ReadClusterData(CohortRead& read, knCalculator& calculator) {
  auto data = std::make_unique<ClusterData>();
  for (const auto& year : pReader_->GetAgeGroupRecords()) {
    data->rateRows.emplace_back();
    for (const auto& g : year)
      data->rateRows.back().push_back({g.adjustValue, g.count, g.population, g.stdPopulation});
  }
  // A rate that cannot be computed stays with this cohort.
  try {
    std::vector<std::vector<std::vector<double>>> groupResults;
    KnString problem;
    data->groups = CompressData(data->rateRows, groupResults, problem);
    // A problem reported as text is raised so that it takes the same path as an exception from the
    // calculation: the cohort is marked bad and the run goes on.
    if (!problem.GetIsEmpty()) KnException::Generate(problem.TrimLeft().GetCString(), kClass);
    const int32_t G = static_cast<int32_t>(data->groups.GetNumElements());
    ProcessClusterCohortData(groupResults, G, *data);
    for (const auto& year : groupResults) {
      data->groupedRows.emplace_back();
      for (int32_t g = 0; g < G; ++g) {
        const auto& r = year[static_cast<size_t>(g)];
        // The merged group's position serves as its adjustment value: with 3 merged groups each
        // year gets rows starting with 0, 1 and 2.
        data->groupedRows.back().push_back({static_cast<double>(g), r[0], r[1], r[2]});
      }
    }
  } catch (const KnException& e) {
    pReader_->MarkCohortBad(read.index, KnString(e.GetErrorMessage()));
    // read.cluster stays empty here, so included must become false; FitOne raises an error for a
    // clustering cohort without cluster data.
    read.included = false;
    read.errorText = pReader_->GetCohortError(read.index);
    return;
  }
  numObs_ = data->years;
  std::vector<knAdjustVarFormat> groups;
  for (uint32_t g = 0; g < data->groups.GetNumElements(); ++g) groups.push_back(data->groups.GetElement(g));
  calculator.SetAdjGroups(std::move(groups));
  calculator.SetClusterMatrix(data->years, data->matrix, data->rowNames);
  // Moved last, since the calculator is given its groups and matrix from data above.
  read.cluster = std::move(data);
}

// Carries one cohort from the reader to the registry: read under the run lock, describe it in a
// record, fit it without that lock so cohorts run in parallel, then file the holder for the writer
// thread. A bad cohort is filed too, because the writer expects an entry for every index.
void knCalculationHandler::DoCohort(knCalculator& calculator, int32_t iTask) {
  try {
    const bool custom = pSession_->GetBool(knSession::NV_CUSTOM_GROUPS);
    const int32_t K = custom ? NumCustomGroups() : 0;
    CohortRead read = ReadCohortData(calculator);
    // Covers a read that found the run cancelled; nothing is filed then.
    if (read.index < 0 || IsCancelled()) return;
    calculator.LoadCalcMembers(pSession_.get(), read.index);

    auto record = std::make_unique<knCalcData>();
    auto holder = std::make_unique<knCalcDataHandler>(iTask);
    // Number of the cohort's first result, used for its label and kind: cohort 2 with 4
    // regroupings gives 8.
    const int32_t r = custom ? read.index * K : read.index;
    record->SetIsThisAGoodCohort(IsGoodCohortText(read.errorText));
    record->SetCohortBadDescription(read.errorText);
    const knCohortIndex kind(*pSession_, r);
    KnVector<KnString> label;
    {
      knRunLock lock;  // the combinations' label buffer is shared
      label = pWriter_->GetCombosToUpdate().GetCohortLabelEachLevel(r, pWriter_->GetSession());
    }
    record->SetCohortLabel(label);
    record->SetIsCohortComparison(pSession_->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1);
    record->SetCohortJumpRun(kind.IsJump());
    record->SetCohortComparabilityRun(kind.IsComparabilityRatio());
    record->SetCohortHadPointFiveAddedToZeroCount(read.zeroAdded);
    const auto& vcv = pReader_->GetVarianceCovarianceTable();
    // A cohort whose data failed has a matrix with no rows, from which no column of values can be
    // used.
    if (vcv.GetNumElements() > 0 && calculator.gpmY && calculator.gpmY->Nrows() > 0)
      record->SetVarianceCovarianceMatrix(vcv, kn::ColumnVector(calculator.gpmY->Column(1)),
                                          pSession_->GetBool(knSession::NV_LOG_MODEL));
    record->SetMADWD(pSession_->GetBool(knSession::NV_MADWD));
    record->SetMADWDValue(pSession_->GetDouble(knSession::NV_MADWD_MIN_PPD));
    record->SetClusterValue(pSession_->GetDouble(knSession::NV_CLUSTER_ETA));

    if (read.included) {
      knBackgroundProgressTrackerWithBar* pCohort = pTracker_->GetCohortProgress(read.index);
      if (pCohort != nullptr) {
        pCohort->SetPosition(1);
        pCohort->SetStarted(true);
      }
      // From here Fit is responsible for the record: it either ends up in the holder or is deleted
      // there.
      knCalcData* pRecord = record.release();  // the fit hands it to the holder
      if (read.cluster) {
        holder->SetInitialClusterCompression(read.cluster->groups);
        if (KnDebugSinkEnabled()) DumpGroups(read.cluster->groups);
      }
      Fit(calculator, pRecord, pCohort, read.index, iTask, holder.get(), read);
      if (pCohort != nullptr) pCohort->SetPosition(100);
      // The holder may have several records after a custom-group or clustering fit; bestFit_ takes
      // that of the first. Its elements count from 1, so cohort 0 goes to bestFit_(1).
      const knCalcData* pFitted = holder->GetCalcData(0);
      std::lock_guard<std::mutex> lock(mutex_);
      if (read.index + 1 <= bestFit_.Nrows() && pFitted != nullptr)
        bestFit_(read.index + 1) = pFitted->GetBestFit();
    } else if (custom) {
      record->SetIsThisAGoodCohort(false);
      const KnVector<knAdjustVarFormat> groups = pSession_->GetAllAdjFormats();
      for (uint32_t g = 0; g < groups.GetNumElements(); ++g) {
        // A bad cohort still gives one record per regrouping, each with the group's label added to
        // the last label part: "Female" and a group "0-49" give "Female 0-49". Without any label
        // parts the group's label stands alone.
        auto copy = std::make_unique<knCalcData>(*record);
        KnVector<KnString> parts = label;
        if (parts.GetNumElements() == 0) {
          parts.AddElement(groups[g].label);
        } else {
          KnString& last = parts[parts.GetNumElements() - 1];
          last << " " << groups[g].label;
        }
        copy->SetCohortLabel(parts);
        calculator.AddBadCohort(copy.release(), holder.get());
      }
    } else {
      calculator.AddBadCohort(record.release(), holder.get());
    }
    // Read before the holder is filed, because the writer thread may write and delete it as soon
    // as it is in the registry.
    if (clusteringRun_ && read.index >= 0 && static_cast<size_t>(read.index) < clusterNumbers_.size()) {
      std::lock_guard<std::mutex> lock(mutex_);
      clusterNumbers_[static_cast<size_t>(read.index)] = holder->GetNumCalcData();
    }

    if (!IsCancelled()) {
      const KnString key = ResultRegistry::MakeKey(runId_, read.index);
      if (ResultRegistry::Instance().Insert(key, holder.get())) {
        // The registry holds the pointer now and the writer thread takes it over. When Insert
        // refuses, the unique_ptr still owns the holder and deletes it as the exception passes.
        holder.release();
      } else {
        KnString text;
        text << "The results of cohort " << read.index << " were filed twice under the key " << key << ".";
        KnException::Generate(text.GetCString(), kClass);
      }
      // A custom-group cohort moves the bar by all its regroupings at once, 4000 steps for 4 of
      // them.
      pTracker_->StepBy(1000 * (custom ? K : 1));
    } else {
      pTracker_->SetProcessText("Canceling...");
    }
  } catch (...) {
    StoreError(KnCurrentException("knCalculationHandler::DoCohort()"));
  }
  // In a pairwise run the calculators live on until the handler ends, so the matrices are freed
  // here rather than piling up for every cohort.
  calculator.gpmX.reset();
  calculator.gpmY.reset();
  calculator.gpcvWgt.reset();
  calculator.gpmSE.reset();
}

// The merged groups of a clustering cohort, for the debugger.
static void DumpGroups(const KnVector<knAdjustVarFormat>& groups) {
  KnString text;
  for (uint32_t g = 0; g < groups.GetNumElements(); ++g) {
    const knAdjustVarFormat& group = groups.GetElement(g);
    text << "Group " << static_cast<int32_t>(g) << "\n" << "-------------------------------------------------\n";
    text << "   sLabel = " << group.label << "\n   sFirstLabel = " << group.startLabel
         << "\n   sLastLabel = " << group.endLabel << "\n";
    char count[64];
    // Fixed six decimals, so 3 prints as 3.000000; snprintf cuts a number too long for the buffer.
    std::snprintf(count, sizeof count, "   dMinCount = %f\n", group.minCount);
    text << count;
  }
  text << "   \n   \n";
  KnDebugSinkWrite(text.GetCString());
}

// Wraps FitOne to settle who owns pRecord. After a normal return or an exception the holder is
// searched, and a record it does not have is deleted, so the caller must not use pRecord
// afterwards.
void knCalculationHandler::Fit(knCalculator& calculator, knCalcData* pRecord,
                               knBackgroundProgressTrackerWithBar* pTracker, int32_t iCohort, int32_t iTask,
                               knCalcDataHandler* pHolder, const CohortRead& read) {
  // The fit hands the record to the holder; one that fails before doing so
  // leaves it here to delete.
  auto held = [&] {
    // Custom-group and clustering fits put several records into the holder, so all of them are
    // compared.
    for (int32_t i = 0; i < pHolder->GetNumCalcData(); ++i)
      if (pHolder->GetCalcData(i) == pRecord) return true;
    return false;
  };
  try {
    FitOne(calculator, pRecord, pTracker, iCohort, iTask, pHolder, read);
  } catch (...) {
    if (!held()) delete pRecord;
    throw;
  }
  if (!held()) delete pRecord;
}

// Picks the fit for the run. A function in fit_ takes precedence over everything, then clustering,
// then custom groups; the session's fit method decides only among the remaining runs.
void knCalculationHandler::FitOne(knCalculator& calculator, knCalcData* pRecord,
                                  knBackgroundProgressTrackerWithBar* pTracker, int32_t iCohort, int32_t iTask,
                                  knCalcDataHandler* pHolder, const CohortRead& read) {
  const std::vector<std::vector<GroupRate>>& groupRates = read.groupRates;
  if (fit_) {
    fit_(calculator, pRecord, pTracker, iCohort, iTask, pHolder);
    return;
  }
  if (clusteringRun_) {
    if (!read.cluster) KnException::Generate("The cohort's cluster data were not read.", kClass);
    // The calculator's record: its own copy of the cohort's, which the fit
    // copies for every cluster.
    knCalculatorClustering(calculator).ExampleMultipleGroupClustering2(pRecord, pTracker, pHolder, iCohort, iTask, read.cluster->groupedRows,
                                               read.cluster->rateRows);
    return;
  }
  if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS)) {
    // The fitter takes data[g][i] = {rate, standard error} of group g.
    KnVector<KnVector<KnVector<double>>> data;
    // groupRates is ordered by year and then group, and the loops turn that round: 10 years of 4
    // groups become 4 lists of 10 pairs. The first year sets the number of groups, so the other
    // years must have at least as many.
    const size_t groups = groupRates.empty() ? 0 : groupRates.front().size();
    for (size_t g = 0; g < groups; ++g) {
      KnVector<KnVector<double>> rows;
      for (const auto& year : groupRates) {
        KnVector<double> pair;
        pair.AddElement(year[g].rate);
        pair.AddElement(year[g].standardError);
        rows.AddElement(pair);
      }
      data.AddElement(rows);
    }
    // A validator per cohort keeps the state and message of its check apart from those of cohorts
    // fitted on other threads.
    CohortDataValidator validator(pSession_.get());
    calculator.ProcessAgeRegroupings(pRecord, pTracker, pHolder, iCohort, iCohort, data, validator);
    return;
  }
  if (pSession_->GetInt(knSession::NV_FIT_METHOD) == 1) {
    calculator.SelModESR(pRecord, pTracker, iCohort, iTask, pHolder);
    return;
  }
  calculator.SelMod(pRecord, pTracker, iCohort, iTask, pHolder);
}

// ---- the writer thread --------------------------------------------------------------

int32_t knCalculationHandler::GetNumCohortsNotAnalysed() const {
  return pWriter_ != nullptr ? pWriter_->GetNumBadRecordsWritten() : 0;
}

// Writes the results in ascending cohort order whatever order the fits finish in, by waiting for
// key 0, then 1 and so on. Its errors are stored and cancel the run, which stops the pool from
// fitting cohorts that could not be written.
void knCalculationHandler::WriterThread() {
  try {
    int32_t N = pReader_->GetNumCohorts();
    if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS)) {
      const int32_t groups = NumCustomGroups();
      if (groups == 0) KnException::Generate("Custom Age Group run, but no age groups defined.", "knCalculator");
      if (N == 0) KnException::Generate("Custom Age Group run, but no cohorts read.", "knCalculator");
      // Results are filed one holder per cohort read, not per regrouping, so the count is reduced
      // as in ExecuteThreaded.
      N /= groups;
    }
    ResultRegistry& registry = ResultRegistry::Instance();
    for (int32_t i = 0; i < N; ++i) {
      if (IsCancelled()) return;
      const KnString key = ResultRegistry::MakeKey(runId_, i);
      knCalcDataHandler* pFound = registry.WaitFor(key, [this] { return IsCancelled(); });
      // The wait ended through cancellation; what is still in the registry is removed by
      // DeleteRun.
      if (pFound == nullptr) return;
      // The entry goes before the holder is deleted at the end of the loop step, so DeleteRun does
      // not meet a pointer to a deleted holder.
      registry.Erase(key);
      std::unique_ptr<knCalcDataHandler> holder(pFound);
      pWriter_->WriteCohortCalcData(holder.get());
    }
  } catch (...) {
    StoreError(KnCurrentException("knCalculationHandler::WriterThread()"));
    pTracker_->SetIsCancelled(true);
  }
}

// ---- the single-threaded variant --------------------------------------------------------

bool knCalculationHandler::Execute(const KnString& outputFileName, KnProgressInterface* pTracker) {
  return KnWithCallpath("Execute()", kClass, [&] {
    AdjustObservationCounts();
    pReader_->OpenInputFile(true);
    pWriter_->SetOutFile(outputFileName.GetCString());
    pWriter_->WriteSession();
    pWriter_->WriteCombos();
    int32_t C = pWriter_->GetCombos().GetNumCombinations();
    if (C < 1) C = 1;
    const int32_t P = pWriter_->GetCombos().GetNumComparisons();
    // The tracker is optional here, unlike in ExecuteThreaded, so each use tests for null.
    auto cancelled = [&] { return pTracker != nullptr && pTracker->GetIsCancelled(); };
    if (pTracker != nullptr) pTracker->SetRange(0, (C + P) * 1000);
    knCalculator calculator(this, pWriter_.get());
    bestFit_.ReSize(numCohorts_);
    if (numCohorts_ > 0) calculator.LoadCalcMembers(pSession_.get(), 0);
    for (int32_t i = 0; i < pReader_->GetNumCohorts() && !cancelled(); ++i) {
      int32_t index = -1;
      if (ageAdjustedRun_) pReader_->ReadDataAndCalcRates(index);
      else pReader_->ReadData(index);
      bool zeroAdded = false;
      ProcessCohortRecords(index, calculator, zeroAdded);
      KnString text;
      text << "Processing By-group " << (i + 1) << " of " << C;
      if (pTracker != nullptr) pTracker->SetProcessText(text.GetCString());
      calculator.SetMatrices(GetNumObsThisCohort(i));
      // A reference to the writer's current record, which WriteCohortCalcData without an argument
      // writes. It is reset first so that nothing of the previous cohort remains in it.
      knCalcData& record = pWriter_->GetCurrentCalcData();
      record = knCalcData();
      record.SetCohortBadDescription(pReader_->GetCohortError(i));
      record.SetCohortLabel(pWriter_->GetCombosToUpdate().GetCohortLabelEachLevel(i, pWriter_->GetSession()));
      if (!cancelled()) {
        pWriter_->WriteCohortCalcData();
        if (pTracker != nullptr) pTracker->SetPosition((i + 1) * 1000);
      } else if (pTracker != nullptr) {
        pTracker->SetProcessText("Canceling...");
      }
      bestFit_(i + 1) = record.GetBestFit();
    }
    pReader_->CloseInputFile();
    if (!cancelled()) {
      pWriter_->WriteOffsets();
      pWriter_->WriteNumericData();
    }
    pWriter_->CloseOutFile();
    return !cancelled();
  });
}

// Raises a notification when the smallest cohort has fewer observations than the session's knot
// settings need; an equal number passes. It divides the writer's line count itself, so it belongs
// before a run: after AdjustObservationCounts the count would be divided twice.
void knCalculationHandler::CheckPoints() {
  KnWithCallpath("CheckPoints()", kClass, [&] {
    const int64_t minimum = ObservationsForTrendknots(pSession_->GetInt(knSession::NV_MAX_KNOTS),
                                                      pSession_->GetInt(knSession::NV_MIN_OBS_END),
                                                      pSession_->GetInt(knSession::NV_MIN_OBS_BETWEEN));
    int16_t smallest = pWriter_->GetSmallestCohortSize();
    // With 19 adjustment groups, 57 lines are 3 observations.
    if (ageAdjustedRun_ && adjustmentGroups_ > 0) smallest = static_cast<int16_t>(smallest / adjustmentGroups_);
    // Runs with varying observation counts are exempt unless the rates are age-adjusted.
    if (minimum > smallest && (ageAdjustedRun_ || !pSession_->GetBool(knSession::NV_VARYING_OBS))) {
      KnString message = GetErrorMessage(TOO_FEW_OBSERVATIONS);
      KnString number;
      number << minimum;
      message.Replace("$$", number.GetCString());
      // The help link comes first among the values; the format skips it.
      KnException::GenerateNotificationWithHelpf("%.0d%s", "knCalculator", 0, message.GetCString());
    }
  });
}
