#pragma once
// knCompressionCohortSource: the cohorts of a session's data file for the
// adjustment-group compression (knClusterCompression::VerifyRateCalc). The
// file is read and checked as a clustering run reads it: the whole-input
// verification first (knReadData::VerifyDelayRateCalc), then each by-group
// with its age-group records (knReadData::ReadDataAndCalcRates). A cohort
// that the run would leave out hands over its error text instead of its
// records.
//
// Each cohort's records come per independent value, one record per
// adjustment group in file order (the position is the initial group). The
// source also keeps every cohort's yearly counts per initial group, which
// the compression dialog needs to recount groups that the user merges.
//
// Ownership: works on its own copy of the session (read as a clustering run
// of one cohort per by-group), and owns its reader and output writer.
// Thread safety: one thread at a time (the compression job's worker).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/clustering/knClusterCompression.h"

class KnProgressInterface;
class knCalcHandler;
class knReadData;
class knSession;

class knCompressionCohortSource : public knClusterCompression::CohortSource {
 public:
  // Per independent value, per initial group: the count (kMissing when the
  // count is missing or not a number).
  using YearCounts = std::vector<std::vector<double>>;

  // Raises when the session does not calculate age-adjusted rates from
  // counts with an adjustment variable that has a format.
  explicit knCompressionCohortSource(const knSession& session);
  ~knCompressionCohortSource() override;
  knCompressionCohortSource(const knCompressionCohortSource&) = delete;
  knCompressionCohortSource& operator=(const knCompressionCohortSource&) = delete;

  // The whole-file check before the first cohort shows its progress here
  // and stops at its cancel (no cohorts then). May be null; borrowed.
  void SetProgress(KnProgressInterface* progress) { progress_ = progress; }
  // Verifies the input on the first call; the number of by-groups.
  int32_t ComputeNumberOfCohorts() override;
  bool ReadInNextCohort(knClusterCompression::CohortRecords& records, KnString& failText) override;

  // The counts of every cohort handed over, in order (empty for a cohort
  // handed over with an error text).
  const std::vector<YearCounts>& GetInitialCountsByCohort() const { return counts_; }
  std::vector<YearCounts> TakeInitialCountsByCohort() { return std::move(counts_); }

 private:
  void Verify();

  std::unique_ptr<knSession> session_;
  std::unique_ptr<knCalcHandler> writer_;
  std::unique_ptr<knReadData> reader_;
  KnProgressInterface* progress_ = nullptr;
  bool verified_ = false;
  int32_t byGroups_ = 0;
  int32_t stride_ = 1;  // cohort indexes per by-group (analysis types x delay kinds)
  int32_t next_ = 0;    // the next by-group
  std::vector<YearCounts> counts_;
};
