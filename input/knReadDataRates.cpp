// knReadData: the cohorts of an age-adjusted rate run, whose input holds one
// line per independent value and adjustment group; each independent value's
// block becomes one record carrying the age-adjusted rate.

#include <cmath>
#include <cstdio>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "input/knCohortIndex.h"
#include "input/knInputFields.h"
#include "input/knReadData.h"
#include "session/knSession.h"

namespace {

// Cohorts are read one after another, and every run of numAdjustGroups_ kept lines is reduced to a
// single record in records_. ReadDataAndCalcRates collects such a block, has the rate computed
// from it and appends the result row, whose last two fields are the rate and its standard error.
// Later steps find those two by counting from the end of the record, so nothing may be appended
// after them. The cohort positions and line counts must be set before the first call.
const char* const kClass = "knReadData";
// Stands for an unusable value in ageGroupRecords_. It cannot be confused with a real one, because
// negative numbers are refused there.
constexpr double kMissing = -1e30;

}  // namespace

// Weights each group's rate by its share of the standard population. The totals are filled in even
// when no rate can be computed; rate and standardError then keep their initial values.
knReadData::AgeAdjustedRate knReadData::ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(
    const knInputRecords& block) const {
  return KnWithCallpath("ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort()", kClass, [&] {
    AgeAdjustedRate out;
    double perN = pSession_->GetInt(knSession::NV_RATES_PER_N);
    const int32_t countColumn = pSession_->GetKNVarPosition(knSession::KV_COUNT);
    const int32_t popColumn = pSession_->GetKNVarPosition(knSession::KV_POPULATION);
    const int32_t stdColumn = pSession_->GetKNVarPosition(knSession::KV_STANDARD_POPULATION);
    bool valid = true;
    // A bad field returns 0 and clears valid for the whole block: the totals continue without it,
    // but one such field is enough to leave the block without a rate.
    auto number = [&](const knInputRecord& record, int32_t column) {
      double value = 0.0;
      if (column < 1 || static_cast<uint32_t>(column) > record.GetNumElements()) {
        valid = false;
        return 0.0;
      }
      const KnString text = knTrimmed(record[static_cast<uint32_t>(column - 1)]);
      // The missing text is compared first, so it is refused even if it would read as a number.
      if (text == rules_.GetMissing().c_str() || !rules_.IsNumber(text, value) || !std::isfinite(value) ||
          value < 0.0) {
        valid = false;
        return 0.0;
      }
      return value;
    };
    const uint32_t n = block.GetNumElements();
    std::vector<double> c(n), P(n), p(n);
    double S = 0.0;
    // S must be complete before any weight p[i] / S can be formed, hence two passes.
    for (uint32_t i = 0; i < n; ++i) {
      c[i] = number(block[i], countColumn);
      P[i] = number(block[i], popColumn);
      p[i] = number(block[i], stdColumn);
      S += p[i];
      out.totalCount += c[i];
      out.totalPopulation += P[i];
      // A count without a population has no rate; taking the count as the
      // population would make it R per R and distort the adjusted rate.
      if (P[i] == 0.0 && c[i] > 0.0) out.zeroPopulationWithCount = true;
    }
    if (!valid || S == 0.0 || out.zeroPopulationWithCount || n == 0) return out;
    // rate = sum_i (c_i / P_i R) (p_i / S); var = sum_i (p_i / S)^2 c_i / P_i^2
    double rate = 0.0;
    double variance = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
      // The group's p_i is still part of S, so it counts as a group with rate 0 and the other
      // weights do not grow.
      if (P[i] == 0.0) continue;  // c_i = P_i = 0: rate 0, no variance
      const double weight = p[i] / S;
      // With perN 100000, counts 10 and 20, populations 1000 and 4000 and standard populations 1
      // and 3, the weights are 0.25 and 0.75 and the rate is 250 + 375 = 625.
      rate += c[i] / P[i] * perN * weight;
      variance += weight * weight * c[i] / (P[i] * P[i]);
    }
    out.rate = rate;
    // The variance was summed without perN, so the factor is applied once, after the root. The
    // example above gives 100000 * sqrt(1.328125e-6), about 115.24.
    out.standardError = perN * std::sqrt(variance);
    return out;
  });
}

void knReadData::ReadDataAndCalcRates_BuildResultRow(const knInputRecords& block, const AgeAdjustedRate& rate,
                                                     uint32_t templateFields) {
  // The block must not be empty, or the index would wrap around. Columns other than count and
  // population keep the values of the block's last line. Short rows are padded so that the two
  // appended fields land in the same columns: with templateFields 8, a row of 5 fields gets one
  // more and ends with 8.
  knInputRecord row = block[block.GetNumElements() - 1];
  while (row.GetNumElements() + 2 < templateFields) row.AddElement(KnString(rules_.GetMissing()));
  const int32_t countColumn = pSession_->GetKNVarPosition(knSession::KV_COUNT);
  const int32_t popColumn = pSession_->GetKNVarPosition(knSession::KV_POPULATION);
  char buffer[64];
  auto put = [&](int32_t column, double value) {
    if (column < 1 || static_cast<uint32_t>(column) > row.GetNumElements()) return;
    // 17 significant digits let a double be read back from the text without change.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    row[static_cast<uint32_t>(column - 1)] = KnString(buffer);
  };
  put(countColumn, rate.totalCount);
  put(popColumn, rate.totalPopulation);
  row.AddElement(knRateText(rate.rate, rules_.GetMissing()));
  row.AddElement(knRateText(rate.standardError, rules_.GetMissing()));
  records_.AddElement(row);
}

// Each call takes the next cohort and returns its number in cohortIndex. Past the last cohort it
// returns with records_ and ageGroupRecords_ empty.
void knReadData::ReadDataAndCalcRates(int32_t& cohortIndex) {
  KnWithCallpath("ReadDataAndCalcRates(int&)", kClass, [&] {
    cohortIndex = nextCohortIndex_++;
    records_.RemoveAllElements();
    ageGroupRecords_.clear();
    if (cohortIndex < 0 || static_cast<uint32_t>(cohortIndex) >= startPositions_.GetNumElements()) return;
    const knCohortIndex kind(*pSession_, cohortIndex);
    const int32_t groups = numAdjustGroups_;
    if (groups < 1)
      KnException::Generate("The age-adjusted rates cannot be computed: the adjustment variable has no groups.",
                            kClass);
    const int64_t start = startPositions_[static_cast<uint32_t>(cohortIndex)];
    // Cohorts that follow each other in the file are read on without a seek.
    if (input_.Tell() != start) input_.Seek(start);
    const int32_t lines = linesPerCohort_[static_cast<uint32_t>(cohortIndex)];
    const bool hasExcluded = pSession_->GetExcludedDataPointsVectorSize() > 0 ||
                             pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    const int32_t adjustColumn = pSession_->GetKNVarPosition(knSession::KV_ADJUSTMENT);
    const int32_t countColumn = pSession_->GetKNVarPosition(knSession::KV_COUNT);
    const int32_t popColumn = pSession_->GetKNVarPosition(knSession::KV_POPULATION);
    const int32_t stdColumn = pSession_->GetKNVarPosition(knSession::KV_STANDARD_POPULATION);
    const bool keepGroups = pSession_->GetBool(knSession::NV_CUSTOM_GROUPS) ||
                            pSession_->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2;
    auto value = [&](const knInputRecord& record, int32_t column) {
      double v = kMissing;
      if (column < 1 || static_cast<uint32_t>(column) > record.GetNumElements()) return kMissing;
      const KnString text = knTrimmed(record[static_cast<uint32_t>(column - 1)]);
      if (!rules_.IsNumber(text, v) || v < 0.0) return kMissing;
      return v;
    };

    std::string line;
    knInputRecord record;
    knInputRecords block;
    uint32_t templateFields = 0;
    double countTotal = 0.0;
    bool zeroPopulation = false;
    // k counts every line read, including those skipped below, so reading stops at the cohort's
    // own end.
    for (int32_t k = 0; k < lines && input_.ReadLine(line); ++k) {
      if (!rules_.SplitLine(line, false, record)) continue;
      // Excluded lines are dropped before they enter a block, so the lines of an excluded
      // independent value do not shift the blocks after it.
      if (hasExcluded && indepColumn >= 1 && static_cast<uint32_t>(indepColumn) <= record.GetNumElements() &&
          pSession_->GetPointIsExcluded(knTrimmed(record[static_cast<uint32_t>(indepColumn - 1)])))
        continue;
      if (templateFields == 0) templateFields = record.GetNumElements() + 2;
      block.AddElement(record);
      // Blocks are cut by count alone and the independent value is not compared. This relies on
      // each value having exactly groups consecutive lines; with 3 groups, 12 kept lines give 4
      // records.
      if (static_cast<int32_t>(block.GetNumElements()) < groups) continue;
      const AgeAdjustedRate rate = ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(block);
      countTotal += rate.totalCount;
      zeroPopulation = zeroPopulation || rate.zeroPopulationWithCount;
      // One entry is added per result row and in the same order, so ageGroupRecords_[i] belongs to
      // records_[i].
      if (keepGroups) {
        std::vector<AgeGroupRecord> kept;
        for (uint32_t i = 0; i < block.GetNumElements(); ++i)
          kept.push_back({value(block[i], adjustColumn), value(block[i], countColumn), value(block[i], popColumn),
                          value(block[i], stdColumn)});
        ageGroupRecords_.push_back(std::move(kept));
      }
      ReadDataAndCalcRates_BuildResultRow(block, rate, templateFields);
      block.RemoveAllElements();
    }
    // A cohort without a single case shows missing rates instead of the zeros computed for its
    // blocks. The total covers the whole cohort, so this can only be decided after the loop.
    if (countTotal == 0.0) {
      for (uint32_t i = 0; i < records_.GetNumElements(); ++i) {
        knInputRecord& r = records_[i];
        const uint32_t n = r.GetNumElements();
        if (n >= 2) {
          r[n - 2] = KnString(rules_.GetMissing());
          r[n - 1] = KnString(rules_.GetMissing());
        }
      }
    }
    // Marking comes before the IsCohortIncluded test below, because MarkCohortBad also clears the
    // cohort's included_ entry.
    if (zeroPopulation)
      MarkCohortBad(cohortIndex, KnString("The age-adjusted rate is missing where a population is 0 and its count "
                                          "is not: a rate cannot be computed without a population."));
    if (kind.IsComparabilityRatio() && IsCohortIncluded(cohortIndex)) {
      if (records_.GetNumElements() == 0)
        KnException::Generate("Empty cohort vector found.", "knCalculationHandler::ComparabilityRatioAdjustment()");
      for (uint32_t i = 0; i < records_.GetNumElements(); ++i) {
        if (records_[i].GetNumElements() < 2)
          KnException::Generate(
              "Invalid iRatePos or iSEPos in the ComparabilityRatioAdjustment function. One or both are negative.",
              "knCalculationHandler::ComparabilityRatioAdjustment()");
        AdjustComparabilityRatio(records_[i], kind.IsDelayKind());
      }
    }
  });
}

// Reasons accumulate: a second call for the same cohort appends its text to the first. A negative
// index is ignored.
void knReadData::MarkCohortBad(int32_t index, const KnString& text) {
  if (index < 0) return;
  // The list grows on demand with empty texts: index 3 on a list of 1 adds three, so entry 3
  // exists. included_ is not extended, which is why its size is tested before the write.
  const uint32_t i = static_cast<uint32_t>(index);
  while (cohortErrorTexts_.GetNumElements() <= i) cohortErrorTexts_.AddElement(KnString());
  KnString& error = cohortErrorTexts_[i];
  error << "  " << text;
  if (i < included_.GetNumElements()) included_[i] = false;
}
