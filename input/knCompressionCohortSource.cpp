/*
 * Hands the by-groups of a data file one after another to the adjustment-group compression, with a
 * run-side reader working on a changed session copy. The constructor refuses unsuitable sessions
 * and fixes stride_, which turns by-group numbers into the reader's cohort indexes. The first
 * request for a count or a cohort triggers one verification pass; after it, each delivered
 * by-group takes exactly stride_ reader steps, which keeps next_ and the reader aligned.
 */
#include "input/knCompressionCohortSource.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "input/knCohortIndex.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace {

constexpr const char* kClass = "knCompressionCohortSource";

}  // namespace

knCompressionCohortSource::knCompressionCohortSource(const knSession& session) {
  KnWithCallpath("knCompressionCohortSource(knSession&)", kClass, [&] {
    using S = knSession;
    if (!session.GetBool(S::NV_DEPVAR_CALCULATED) || session.GetInt(S::NV_DEPVAR_TYPE) != S::DV_AGE_ADJUSTED_RATE)
      KnException::Generate("The adjustment groups can only be compressed for age-adjusted rates calculated from "
                            "counts and populations.",
                            kClass);
    // The tests run in this order because GetFormat() is dereferenced only after HasFormat() has
    // held.
    if (session.GetKNVarPosition(S::KV_ADJUSTMENT) <= 0 || !session.GetKNVar(S::KV_ADJUSTMENT).HasFormat() ||
        session.GetKNVar(S::KV_ADJUSTMENT).GetFormat()->GetNumLines() == 0)
      KnException::Generate("The Adjustment variable has not been defined or there was a problem with its variable "
                            "format.",
                            kClass);
    session_ = std::make_unique<knSession>(session);
    // Read as a clustering run reads: one cohort per by-group (no custom
    // groups), the age-group records of every block kept.
    session_->SetInt(S::NV_ADVANCED_ANALYSIS, 2);
    session_->SetBool(S::NV_CUSTOM_GROUPS, false);
    // Built after both settings above, so that stride_ matches the session the reader works with.
    const knCohortIndex kind(*session_, 0);
    stride_ = kind.GetTypesPerGroup() * kind.GetKindsPerGroup();
    writer_ = std::make_unique<knCalcHandler>(session_.get());
    reader_ = std::make_unique<knReadData>(session_.get(), writer_.get());
  });
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
knCompressionCohortSource::~knCompressionCohortSource() = default;

void knCompressionCohortSource::Verify() {
  if (verified_) return;
  KnString message;
  reader_->VerifyDelayRateCalc(message, progress_);
  reader_->ResetDataFile();
  // Twelve cohort indexes with a stride of 4 make 3 by-groups. After a cancel the 0 makes the
  // first ReadInNextCohort return false.
  byGroups_ = reader_->GetVerifyCancelled() ? 0 : reader_->GetNumCohorts() / stride_;
  // Set last: when the verification raises, the next call verifies again.
  verified_ = true;
}

int32_t knCompressionCohortSource::ComputeNumberOfCohorts() {
  return KnWithCallpath("ComputeNumberOfCohorts()", kClass, [&] {
    Verify();
    return byGroups_;
  });
}

bool knCompressionCohortSource::ReadInNextCohort(knClusterCompression::CohortRecords& records, KnString& failText) {
  return KnWithCallpath("ReadInNextCohort()", kClass, [&] {
    Verify();
    records.clear();
    failText = "";
    if (next_ >= byGroups_) {
      reader_->CloseInputFile();
      return false;
    }
    int32_t index = next_ * stride_;
    ++next_;
    // The reader steps one cohort index at a time; the other analysis types
    // and delay kinds of a by-group share its lines.
    reader_->ReadDataAndCalcRates(index);
    YearCounts counts;
    if (reader_->IsCohortIncluded(index)) {
      for (const auto& block : reader_->GetAgeGroupRecords()) {
        std::vector<knClusterCompression::Counts>& year = records.emplace_back();
        std::vector<double>& yearCounts = counts.emplace_back();
        for (const knReadData::AgeGroupRecord& g : block) {
          year.push_back({g.count, g.population, g.stdPopulation});
          yearCounts.push_back(g.count);
        }
      }
    }
    if (!reader_->IsCohortIncluded(index) || records.empty()) {
      failText = reader_->GetCohortError(index);
      failText.TrimLeft();
      if (failText.GetIsEmpty()) failText = "The cohort has no data to compress.";
      // The emptied entry still goes into counts_, whose entries match the by-groups by position.
      counts.clear();
      // A cohort with a message still counts as a cohort of the file.
      records.assign(1, {});
    }
    // With a stride of 4 three more reads follow, after a failed cohort too; without them the
    // reader would lag behind next_.
    for (int32_t skip = 1; skip < stride_; ++skip) {
      int32_t unused = 0;
      reader_->ReadDataAndCalcRates(unused);
    }
    counts_.push_back(std::move(counts));
    return true;
  });
}
