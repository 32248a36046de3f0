#pragma once
// knCohortAgeGroupValidator: the check of the calculator's age regroupings
// done by the cohort data manager of the session (a zero age-adjusted rate
// under the log-linear model makes a regrouping bad). The run driver makes
// one per task and hands it to knCalculator::ProcessAgeRegroupings.
//
// Ownership: owns its manager; borrows the session, which must outlive it.
// Thread safety: one task at a time.

#include "engine/calculator/knAgeGroupValidator.h"
#include "input/knCohortDataManager.h"

class knSession;

class knCohortAgeGroupValidator : public knAgeGroupValidator {
 public:
  explicit knCohortAgeGroupValidator(knSession* pSession) : manager_(pSession) {}

  void Reset() override { manager_.Reset(); }
  bool ValidateIndivAgeGroup(const KnVector<KnVector<KnVector<double>>>& data, uint32_t g) override {
    return manager_.ValidateIndivAgeGroup(data, g);
  }
  KnString GetMessage() const override { return manager_.GetMessage(); }

 private:
  knCohortDataManager manager_;
};
