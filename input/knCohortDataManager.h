#pragma once
// knCohortDataManager: checks the data rows of one cohort for the values its
// dependent variable needs: count and population for crude rates; counts,
// populations and standard populations for age-adjusted rates; numerator and
// denominator for proportions and percents; the dependent value itself when
// the file provides it. Problems become one message text and a false result;
// only call errors (no rows, a column not set, rows too short) raise a
// KnException of level 0.
//
// Row messages end with " (Row = r, Col = c)  ", r = (cohort number - 1) x
// (rows in the cohort) + row index from 0, c = the 0-based column the
// message is about. Rows are visited while no problem is found, so only the
// first row with a problem is reported (with every message it gives).
// Numbers are read with the session's thousands and decimal separators.
//
// Ownership: borrows the session (which must outlive it) and, during one
// call, the caller's rows. The total standard population is computed by the
// first age-adjusted check and kept for every later cohort until Reset.
// Thread safety: one thread at a time.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "input/knInputFields.h"

class knSession;

class knCohortDataManager {
 public:
  explicit knCohortDataManager(knSession* pSession);

  void Setup(knSession* pSession);
  // Checks the rows for the session's dependent variable; the message of the
  // check is appended to message. True when no problem was found.
  bool VerifyCohortData(const knInputRecords& rows, int32_t numAdjustGroups, KnString& message, int32_t cohortNumber,
                        bool checkDelayColumn);
  // groups[g][row][0] is the row's age-adjusted rate; false (with a message)
  // when a log-linear model meets a rate of 0.
  bool ValidateIndivAgeGroup(const KnVector<KnVector<KnVector<double>>>& groups, uint32_t group);
  void Reset();
  // The reset kept for callers that also want the standard population
  // recomputed.
  void ResetAll();

  const KnString& GetMessage() const { return message_; }
  bool GetResult() const { return result_; }
  double GetTotalStandardPopulation() const { return totalStdPop_; }

 private:
  void ValidateCrudeRates(int32_t cohortNumber);
  void ValidateCrudeOrAgeAdjRate(bool ageAdjusted, int32_t numGroups, int32_t cohortNumber, bool requireStdPop);
  void ValidateProportionPercent(int32_t cohortNumber);
  void ValidateDependentVar(int32_t column, int32_t cohortNumber);

  void AddRowMessage(const char* text, int32_t row, int32_t column, bool separatorForm = false);
  // The field at a 1-based column; the marker when the row is too short.
  KnString Field(const knInputRecord& row, int32_t column) const;

  knSession* pSession_ = nullptr;
  const knInputRecords* pRows_ = nullptr;
  bool result_ = true;
  KnString message_;
  KnString missing_;
  knInputFieldRules rules_;
  KnVector<double> stdPops_;  // standard populations of the first block
  int32_t indepCol_ = 0;
  int32_t countCol_ = 0;
  int32_t popCol_ = 0;
  int32_t rateCol_ = 0;
  int32_t seCol_ = 0;
  int32_t adjustCol_ = 0;
  int32_t stdPopCol_ = 0;
  int32_t delayCountCol_ = 0;
  int32_t delayCol_ = 0;
  int32_t delaySECol_ = 0;
  int32_t unused_ = -1;
  double totalStdPop_ = -1.0;  // -1: not yet computed
};
