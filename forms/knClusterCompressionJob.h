#pragma once
// knClusterCompressionJob: the "Multi-Group Clustering" job of the session
// window and the compression dialog ("Processing Cohort Data..."): it runs
// a compression object over the cohorts of the session's data file (read by
// knCompressionCohortSource) on the job window's worker, or on the caller's
// thread when no window shows it, and reports through its tracker: the text
// "Processing Cohort n of T", the position, and the cancel flag that the
// window's Cancel sets.
// Ownership: borrows the session and the compression object (both outlive
// the job; the session is copied when the job starts); owns the tracker and
// the cohorts' counts that the reading kept.
// Thread safety: Run on one thread; the tracker may be read and cancelled
// from another while it runs; the results are read after Run returned.

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/knProgressTracker.h"

class knClusterCompression;
class knSession;

class knClusterCompressionJob {
 public:
  enum class Result { NotRun, Done, Cancelled, Failed };
  // Per cohort, per independent value, per initial adjustment group.
  using CohortCounts = std::vector<std::vector<std::vector<double>>>;

  knClusterCompressionJob(const knSession& session, knClusterCompression& compression);
  knClusterCompressionJob(const knClusterCompressionJob&) = delete;
  knClusterCompressionJob& operator=(const knClusterCompressionJob&) = delete;

  static const char* Caption() { return "Multi-Group Clustering"; }
  static const char* Text() { return "Processing Cohort Data..."; }

  // Runs the compression; never raises: a KnException is kept (GetError)
  // and the result is Failed; a cancel of the tracker gives Cancelled.
  Result Run();
  Result GetResult() const { return result_; }
  knProgressTracker& Tracker() { return tracker_; }
  const KnException& GetError() const { return error_; }
  // The yearly counts per initial group of each cohort read (empty for a
  // cohort with an error message).
  const CohortCounts& GetInitialCounts() const { return counts_; }

 private:
  const knSession& session_;
  knClusterCompression& compression_;
  knProgressTracker tracker_;
  Result result_ = Result::NotRun;
  KnException error_;
  CohortCounts counts_;
};
