/*
 * Turns a delimited data file into cohorts, each a run of adjacent lines with the same by-variable
 * values, and checks them. ReadAllCohorts fills the cohort list and passes the observation counts
 * to the session. VerifyCohorts then tests the key order and the independent variable and, if
 * every cohort passes, groups the cohorts by observation count. GetMaxNumObs and GetMinNumObs read
 * those groups, so they need a successful VerifyCohorts first, while GetMinMaxObs works from the
 * cohorts directly. Separators and column positions are read from the session at each use, so the
 * session must outlive this object.
 */
#include "input/knCohortManager.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFormat.h"
#include "input/knFormatLookup.h"
#include "input/knInputFields.h"
#include "input/knInputLineReader.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

const char* const kClass = "knCohortManager";

KnString Trimmed(const std::string& text) {
  KnString copy(text);
  copy.TrimLeft();
  copy.TrimRight();
  return copy;
}

// The next line that is not blank after trimming, trimmed; false at the end.
bool NextLine(knInputLineReader& input, KnString& line) {
  std::string text;
  while (input.ReadLine(text)) {
    line = Trimmed(text);
    if (!line.GetIsEmpty()) return true;
  }
  line.Clear();
  return false;
}

// The column is 1-based: column 2 reads fields[1]. A column below 1 or past the last field gives
// an empty string, so a short line yields missing values here, not an error; VerifyCohorts later
// rejects a missing independent value.
KnString FieldAt(const std::vector<std::string>& fields, int32_t column) {
  if (column < 1 || static_cast<size_t>(column) > fields.size()) return KnString();
  return Trimmed(fields[static_cast<size_t>(column - 1)]);
}

}  // namespace

knCohortManager::knCohortManager(knSession* pSession, const KnString& dataFileName, const KnString& delimiter,
                                 bool hasColumnHeaders)
    : hasColumnHeaders_(hasColumnHeaders), delimiter_(delimiter), dataFileName_(dataFileName), pSession_(pSession) {
  KnWithCallpath("knCohortManager()", kClass, [&] {
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    // Read once, after the null test above, and kept: a later change of this setting in the
    // session does not reach this object.
    trendLines_ = pSession->GetInt(knSession::NV_NUM_TREND_LINES);
    endOfFile_ = false;
  });
}

bool knCohortManager::IsNumber(const KnString& text, double& value) const {
  const char thousands = pSession_->GetInt(knSession::NV_THOUSANDS_SEPARATOR) != 0 ? ',' : '.';
  const char decimal = pSession_->GetInt(knSession::NV_DECIMAL_SEPARATOR) == 1 ? ',' : '.';
  return IsANumber(value, text, thousands, decimal, true);
}

// Builds two texts from one line: the key, from the raw field texts, decides which cohort the line
// belongs to; fullFormat has labels in place of formatted values. With fields 1 and 03 and the
// label Male for 1, the key is 1/03 and fullFormat is Male/03. Keys compare as text, so 1 and 01
// belong to different cohorts.
void knCohortManager::BuildCohort(const KnString& line, KnString& key, KnString& fullFormat) const {
  std::vector<std::string> fields;
  knSplitFields(line.GetCString(), delimiter_.GetIsEmpty() ? ',' : delimiter_[0], true, fields);
  key.Clear();
  fullFormat.Clear();
  const int32_t count = pSession_->GetNumByVars();
  for (int32_t i = 0; i < count; ++i) {
    const knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
    const KnString field = FieldAt(fields, variable.GetPosition());
    key << field;
    KnString part = field;
    double number = 0.0;
    // GetLabel takes an integer, so a field is looked up only when it is non-empty and parses as a
    // number; otherwise its text stands.
    if (variable.HasFormat() && variable.GetFormat()->GetDataType() != 'A' && !field.GetIsEmpty() &&
        IsNumber(field, number)) {
      try {
        KnString label;
        variable.GetLabel(static_cast<int32_t>(std::strtol(field.GetCString(), nullptr, 10)), label);
        part = label;
      } catch (KnException&) {
        part = field;  // a value the format does not hold keeps its text
      }
    }
    fullFormat << part;
    if (i + 1 < count) {
      key << "/";
      fullFormat << "/";
    }
  }
}

// The observation and the rate are handed over even when empty, which lets VerifyCohorts find
// lines without an independent value.
void knCohortManager::AppendLine(knCohort& cohort, const KnString& line, int32_t lineNumber) const {
  std::vector<std::string> fields;
  knSplitFields(line.GetCString(), delimiter_.GetIsEmpty() ? ',' : delimiter_[0], true, fields);
  cohort.AddObservation(FieldAt(fields, pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT)));
  cohort.AddRate(FieldAt(fields, pSession_->GetKNVarPosition(knSession::KV_RATE)));
  const int32_t seColumn = pSession_->GetKNVarPosition(knSession::KV_STANDARD_ERROR);
  if (seColumn > 1) cohort.AddStandardError(FieldAt(fields, seColumn));
  cohort.AddDataLineNumber(lineNumber);
}

void knCohortManager::ReadAllCohorts() {
  KnWithCallpath("ReadAllCohorts()", kClass, [&] {
    // Cohorts and session counts are both emptied first, so a second read replaces the earlier
    // results instead of adding to them.
    cohorts_.RemoveAllElements();
    pSession_->ClearCohortNumObservations();
    knInputLineReader input;
    input.Open(dataFileName_.GetCString(), KnFileName(dataFileName_.GetCString()).HasExtension("gz"));
    KnString line;
    if (hasColumnHeaders_) NextLine(input, line);
    bool haveLine = false;
    // Runs trendLines_ + 1 times: with 2, two lines are dropped and the third stays in line as the
    // first data line; with 0, the single pass fetches that line.
    for (int32_t k = 0; k <= trendLines_; ++k) {
      haveLine = NextLine(input, line);
      if (!haveLine) break;  // the file ends before the lines to skip
    }
    endOfFile_ = !haveLine;
    if (haveLine) {
      knCohort current;
      KnString key;
      KnString format;
      BuildCohort(line, key, format);
      current.SetCohortKey(key);
      current.SetFullCohortFormat(format);
      int32_t counter = 1;
      AppendLine(current, line, counter);
      while (NextLine(input, line)) {
        ++counter;
        const KnString previousKey = current.GetCohortKey();
        BuildCohort(line, key, format);
        // Only the current cohort is compared, so keys A, A, B, A give three cohorts;
        // VerifyCohorts reports the repeated A.
        if (key == previousKey) {
          AppendLine(current, line, counter);
          continue;
        }
        cohorts_.AddElement(current);
        // The new cohort's first lines are skipped; the last one read
        // replaces the line.
        bool more = true;
        // One read fewer than at the start of the file, because the line in hand is already the
        // new cohort's first. With 2, that line and the next are dropped and the third is kept.
        for (int32_t k = 0; k < trendLines_ && more; ++k) more = NextLine(input, line);
        // Must come before the break: if the file ends while lines are being skipped, the empty
        // cohort fails the test after the loop and the previous cohort is not added twice.
        current = knCohort();
        if (!more) break;
        BuildCohort(line, key, format);
        current.SetCohortKey(key);
        current.SetFullCohortFormat(format);
        AppendLine(current, line, counter);
      }
      if (current.GetNumObservations() > 0) cohorts_.AddElement(current);
      endOfFile_ = true;
    }
    // Counts go to the session in cohort order, before VerifyCohorts can merge repeated
    // observations.
    for (const knCohort& cohort : cohorts_) pSession_->AddCohortNumObservations(cohort.GetNumObservations());
    input.Close();
  });
}

// Reduces each run of equal neighbouring observations to one, so 1990, 1990, 1991 becomes 1990,
// 1991. Rates and standard errors are cleared because they were added per line and would no longer
// match the shortened list.
void knCohortManager::ConvertAARCohortList() {
  KnWithCallpath("ConvertAARCohortList()", kClass, [&] {
    for (knCohort& cohort : cohorts_) {
      const KnVector<KnString> all = cohort.GetObservationsVector();
      KnVector<KnString> kept;
      for (uint32_t j = 0; j < all.GetNumElements(); ++j)
        if (j + 1 == all.GetNumElements() || all[j] != all[j + 1]) kept.AddElement(all[j]);
      cohort.SetObservations(kept);
      cohort.ClearRatesAndStandardErrors();
    }
  });
}

bool knCohortManager::VerifyCohorts(bool convertAAR) {
  return KnWithCallpath("VerifyCohorts(bool)", kClass, [&] {
    bool result = true;
    bool sortMessageGiven = false;
    std::set<std::string> keys;
    // Must precede the checks, since repeated values would fail the strictly ascending test below.
    if (convertAAR) ConvertAARCohortList();
    for (uint32_t i = 0; i < cohorts_.GetNumElements(); ++i) {
      knCohort& cohort = cohorts_[i];
      const int32_t number = static_cast<int32_t>(i + 1);
      bool hasError = false;
      // ReadAllCohorts has already joined adjacent lines with equal keys, so a key seen before
      // means its lines are scattered through the file.
      if (!keys.insert(cohort.GetCohortKey().GetCString()).second) {
        KnString message;
        message << "Cohort not properly sorted.  Data must be sorted first by the by-variables and then by the "
                   "independent variable."
                << "\nCohort: " << number << " (" << cohort.GetCohortKey() << ")";
        // Only the first such cohort carries the text; later ones get an empty message but still
        // count as errors.
        if (sortMessageGiven) message.Clear();
        cohort.AddErrorMessage(message);
        sortMessageGiven = true;
        hasError = true;
        result = false;
      }
      if (!hasError) {
        for (const KnString& x : cohort.GetObservationsVector()) {
          if (!x.GetIsEmpty()) continue;
          // Kept, not dropped: the cohort indexes stay those of the run.
          KnString message;
          message << "There is a problem with your Independent variable. One or more records of this cohort have no "
                     "independent variable value."
                  << "\nCohort: " << number << " (" << cohort.GetCohortKey() << ")";
          cohort.AddErrorMessage(message);
          hasError = true;
          result = false;
          break;
        }
      }
      // Compares neighbours and stops at the first problem, so a cohort receives at most one
      // message from all the checks together.
      for (int32_t j = 1; j < cohort.GetNumObservations() && !hasError; ++j) {
        const KnString& earlier = cohort.GetObservations(j - 1);
        const KnString& later = cohort.GetObservations(j);
        double a = 0.0;
        double b = 0.0;
        if (IsNumber(earlier, a) && IsNumber(later, b)) {
          if (!(a < b)) {
            KnString message;
            message << "The Independent variable values are not properly sorted.  Values must be in ascending order "
                       "with no duplicates within the cohort.  This error can also occur if you did not specifiy "
                       "your by-variables properly."
                    << "\nCohort: " << number << " (" << cohort.GetCohortKey() << ")";
            cohort.AddErrorMessage(message);
            hasError = true;
          }
        } else {
          KnString message;
          message << "There is a problem with your Independent variable. Either it is not formatted according to the "
                     "selected Thousands and Decimal separators or it contains a non-numeric value."
                  << "  Observation #" << j << " (" << later << ")";
          cohort.AddErrorMessage(message);
          hasError = true;
        }
        if (hasError) result = false;
      }
      if (hasError) cohortsWithErrors_.AddElement(cohort);
    }
    // The groups are built only when every cohort passed, after any merging, so they use the final
    // observation counts.
    if (result) CreateObservationsVector();
    return result;
  });
}

void knCohortManager::CreateObservationsVector() {
  KnWithCallpath("CreateObservationsVector()", kClass, [&] {
    if (cohorts_.GetNumElements() == 0) return;
    observationGroups_.RemoveAllElements();
    const int32_t maxKnots = pSession_->GetInt(knSession::NV_MAX_KNOTS);
    for (uint32_t i = 0; i < cohorts_.GetNumElements(); ++i) {
      const int32_t n = cohorts_[i].GetNumObservations();
      bool found = false;
      for (NumOfObs& group : observationGroups_) {
        if (group.numObs != n) continue;
        group.numCohorts += 1;
        // Zero-based position in the cohort list, unlike the cohort number in the messages, which
        // starts at 1.
        group.cohortIndexes.AddElement(static_cast<int32_t>(i));
        found = true;
        break;
      }
      if (found) continue;
      NumOfObs group;
      group.numObs = n;
      group.numCohorts = 1;
      group.cohortIndexes.AddElement(static_cast<int32_t>(i));
      const int32_t estimated = EstimatedMaxTrendknots(n);
      // The smaller of the session's limit and the estimate for n observations, so short cohorts
      // can lower the limit but long ones cannot raise it.
      group.estimatedMaxKNs = maxKnots < estimated ? maxKnots : estimated;
      observationGroups_.AddElement(group);
    }
  });
}

// Gives -1 when there are no groups.
int32_t knCohortManager::GetMaxNumObs() const {
  int32_t maximum = -1;
  for (const NumOfObs& group : observationGroups_)
    if (group.numObs > maximum) maximum = group.numObs;
  return maximum;
}

// Gives 9999999 when there are no groups, so callers must not take that value for a real count.
int32_t knCohortManager::GetMinNumObs() const {
  int32_t minimum = 9999999;
  for (const NumOfObs& group : observationGroups_)
    if (group.numObs < minimum) minimum = group.numObs;
  return minimum;
}

// Finds the range shared by all non-empty cohorts: the largest first value and the smallest last
// value, relying on ascending order within each cohort. Ranges 1975 to 2000 and 1980 to 1995 give
// 1980 and 1995. Ranges that do not overlap give a minimum above the maximum; with no observations
// the results stay -1 and 9999999.
void knCohortManager::GetMinMaxObs(double& minimum, double& maximum) const {
  minimum = -1.0;
  maximum = 9999999.0;
  const int32_t column = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
  const knVariable* pIndep = column >= 1 ? &pSession_->GetKNVar(knSession::KV_INDEPENDENT) : nullptr;
  auto value = [pIndep](const KnString& text) {
    double v = std::strtod(text.GetCString(), nullptr);
    if (pIndep != nullptr && pIndep->HasFormat()) {
      const int32_t index = knFindFormatLineByValue(*pIndep->GetFormat(), text);
      // A formatted value counts by its label: code 5 labelled 1995 gives 1995. A code the format
      // does not hold keeps its own number.
      if (index >= 0) v = std::strtol(pIndep->GetFormat()->GetLabel(index).GetCString(), nullptr, 10);
    }
    return v;
  };
  for (const knCohort& cohort : cohorts_) {
    if (cohort.GetNumObservations() == 0) continue;
    const double first = value(cohort.GetObservations(0));
    const double last = value(cohort.GetObservations(cohort.GetNumObservations() - 1));
    if (first > minimum) minimum = first;
    if (last < maximum) maximum = last;
  }
}

void knCohortManager::Reset() {
  cohorts_.RemoveAllElements();
  cohortsWithErrors_.RemoveAllElements();
}
