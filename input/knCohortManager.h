#pragma once
// knCohortManager: the editor-side reader of the input data file. It reads
// the file once (plain or gzip-compressed delimited text), groups
// consecutive lines with equal by-variable texts into knCohort records,
// checks the sort order and the independent-variable values, and sums up the
// observation counts into NumOfObs groups for the pre-run checks.
//
// It differs from the run-side reader: the file name and delimiter come from
// the caller; cohorts are grouped by the trimmed by-variable texts as
// written; only the by-variable, independent, rate and standard-error
// columns are read; the first NV_NUM_TREND_LINES lines of every cohort are
// skipped. A cohort with a line whose independent field is empty is kept
// with an error message (VerifyCohorts), so cohort indexes and the
// session's per-cohort observation counts stay those of the run.
//
// Problems in the data become messages on the cohorts, never exceptions;
// file failures pass through with the call-path entry of the operation.
// Ownership: borrows the session, which must outlive it. One thread.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "input/knCohort.h"
#include "session/NumOfObs.h"

class knSession;

class knCohortManager {
 public:
  knCohortManager(knSession* pSession, const KnString& dataFileName, const KnString& delimiter,
                  bool hasColumnHeaders);

  void ReadAllCohorts();
  // True when no problem was found; then the observation groups are built
  // anew. With convertAAR the lists are first reduced to one observation
  // per independent value (ConvertAARCohortList).
  bool VerifyCohorts(bool convertAAR);
  void ConvertAARCohortList();

  int32_t GetNumCohorts() const { return static_cast<int32_t>(cohorts_.GetNumElements()); }
  const knCohort& GetCohort(int32_t i) const { return cohorts_[static_cast<uint32_t>(i)]; }
  KnString GetCohortFormat(int32_t i) const { return GetCohort(i).GetFullCohortFormat(); }
  KnVector<knCohort> GetCohortsWithErrorsVector() const { return cohortsWithErrors_; }
  KnVector<NumOfObs> GetObservationsVector() const { return observationGroups_; }
  // Largest number of observations over the groups; -1 when there are none.
  int32_t GetMaxNumObs() const;
  int32_t GetMinNumObs() const;
  bool GetIsVaryingObs() const { return observationGroups_.GetNumElements() > 1; }
  // The largest first and the smallest last independent value over all
  // cohorts (through the independent variable's format when it has one).
  void GetMinMaxObs(double& minimum, double& maximum) const;
  void Reset();
  bool GetCreationSuccessful() const { return creationSuccessful_; }
  void SetCreationSuccessful(bool ok) { creationSuccessful_ = ok; }

 private:
  void BuildCohort(const KnString& line, KnString& key, KnString& fullFormat) const;
  void AppendLine(knCohort& cohort, const KnString& line, int32_t lineNumber) const;
  void CreateObservationsVector();
  bool IsNumber(const KnString& text, double& value) const;

  bool creationSuccessful_ = false;
  bool endOfFile_ = false;
  bool hasColumnHeaders_ = false;
  int32_t trendLines_ = 0;
  KnString delimiter_;
  KnString dataFileName_;
  KnVector<knCohort> cohorts_;
  KnVector<knCohort> cohortsWithErrors_;
  KnVector<NumOfObs> observationGroups_;
  knSession* pSession_ = nullptr;
};
