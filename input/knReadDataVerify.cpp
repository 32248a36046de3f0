// knReadData: the whole-input verification (VerifyDelayRateCalc) with its
// record checks and cohort error entries.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "core/KnFormat.h"
#include "input/knCohortDataManager.h"
#include "input/knFormatLookup.h"
#include "input/knInputFields.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/ExcludedDataPointValue.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

const char* const kClass = "knReadData";
const char* const kSource = "VerifyDelayRateCalc()";
constexpr double kNoPrevious = -9999.0;  // the "none" marker of the previous x
// Stands for a rate or standard error that could not be read as a number;
// VerifyCalculatedStandardErrors compares against it exactly, so it must be assigned as is and
// never computed.
constexpr double kMissing = -1e30;       // a value that cannot be computed

const char* const kZeroCountNotice =
    "  There are records with a value of zero for count.  0.5 will be added to each zero count value.";

void AppendRowCol(KnString& text, int32_t row, int32_t column) {
  text << " (Row = " << row << ", Col = " << column << ")  ";
}

// True when combinations a and b have the same values in every by-variable
// but the last.
bool SameOuterValues(const knCombos& combos, int32_t a, int32_t b) {
  // Writing the bound as j + 1 < size keeps an empty combination from wrapping the unsigned count.
  // With a single by-variable the loop has no turn at all, so any two combinations count as equal
  // and the whole list forms one block.
  const KnVector<int32_t> first = combos.GetCombination(a);
  const KnVector<int32_t> other = combos.GetCombination(b);
  for (uint32_t j = 0; j + 1 < first.GetNumElements(); ++j) {
    if (other[j] != first[j]) return false;
  }
  return true;
}

// The pairs of a comparison run are taken within blocks of L consecutive
// combinations. A block of another length would pair cohorts of different
// outer values (one block's last cohort with the next block's first), so
// every block must be as long as the first.
void CheckComparisonBlocks(const knCombos& combos, int32_t L) {
  // Walks the list block by block: end starts one past start and moves on while the outer values
  // match, so each turn advances by at least one and the loop ends. With L = 3 and the
  // combinations (0,0) (0,1) (0,2) (1,0) (1,1), the second block has length 2 and is reported as
  // beginning with cohort 4.
  const int32_t C = combos.GetNumCombinations();
  for (int32_t start = 0; start < C;) {
    int32_t end = start + 1;
    while (end < C && SameOuterValues(combos, start, end)) ++end;
    if (end - start != L) {
      KnString text;
      text << "You cannot test for pairwise differences when the inner-most by variable does not have the same "
              "categories for every combination of the other by variables: the first combination has "
           << L << " categories, the one beginning with cohort " << (start + 1) << " has " << (end - start) << ".";
      KnException::GenerateNotificationf("%s", kSource, text.GetCString());
    }
    start = end;
  }
}

}  // namespace

// What one verification carries from by-group to by-group.
struct knReadData::VerifyState {
  int32_t blankLines = 0;
  // Largest step between neighbouring x values over the whole input. It is kept across by-groups
  // because the shift value is compared with it once, after the last by-group.
  double largestInterval = 0.0;
  // Highest precision met among the x values of the whole input; at the end it competes with the
  // precision of the shift value.
  int32_t precision = 0;
  knInputRecords records;     // the records of the current by-group
  // These records stay in the records list, so whoever needs the number of observations has to
  // subtract this count.
  int32_t excludedInGroup = 0;  // records of the by-group that are excluded points
  bool haveExcluded = false;
};

// The once-per-cohort flags of the record checks and the cohort's running
// values.
struct knReadData::CohortChecks {
  // Turned off by every error, also by a repeated one whose message is no longer written. The
  // zero-count notice leaves it on.
  bool included = true;
  bool missingResponse = false;
  bool zeroNotice = false;
  bool zeroLog = false;
  bool negativeCount = false;
  bool negativeLog = false;
  // Missing and equal x values share this flag, so a cohort that was told about the one is not
  // told about the other.
  bool indepMissingOrEqual = false;
  bool indepNonNumeric = false;
  bool indepFormatNonNumeric = false;
  bool indepDecreasing = false;
  bool seMissing = false;
  bool seNonNumeric = false;
  bool seNotPositive = false;
  // Adds up the responses as they were read, before a zero is replaced by 0.5. A cohort whose
  // counts are all zero therefore still sums to exactly 0.
  double responseSum = 0.0;
  // Whether there is a previous x is told by havePrevious, not by this marker, so a real x of
  // -9999 is compared like any other.
  double previousX = kNoPrevious;
  KnString previousText;
  bool havePrevious = false;
};

// Rewrites the text in place even when it returns false, so a caller that needs the original must
// pass a copy. Examples: "1.5e3" is valid and becomes "1500"; "1.2.3" is invalid and becomes
// "1.23"; "1e5" is invalid and becomes "100000". An empty text is read as 0 and reported valid, so
// blanks have to be caught before the call.
bool knReadData::ValidFloat(KnString& text) {
  // Characters other than "-+0123456789eE." (and the backspace, kept) are
  // removed, as is every "." after the first; each makes the text invalid.
  bool valid = true;
  // The fixed buffer serves texts of up to 127 characters, which leaves room for the terminating
  // zero; longer ones go to the string. Both receive the same characters, and n counts them in
  // either case.
  char kept[128];
  std::string longKept;
  const bool isLong = text.GetLength() >= sizeof kept;
  size_t n = 0;
  bool point = false;
  size_t firstPoint = std::string::npos;
  size_t firstExponent = std::string::npos;
  int exponents = 0;
  const char* s = text.GetCString();
  for (size_t i = 0; i < text.GetLength(); ++i) {
    const char c = s[i];
    // The zero character needs its own test because strchr also finds the terminator of the list
    // and would accept it.
    const bool allowed = c == '\b' || (c != '\0' && std::strchr("-+0123456789eE.", c) != nullptr);
    if (!allowed) {
      valid = false;
      continue;
    }
    if (c == '.') {
      if (point) {
        valid = false;
        continue;
      }
      point = true;
      // Both positions are indexes into the kept characters, not into the input, so removed
      // characters do not disturb the comparison of point and exponent below.
      firstPoint = n;
    }
    if (c == 'e' || c == 'E') {
      ++exponents;
      if (firstExponent == std::string::npos) firstExponent = n;
    }
    if (isLong) longKept.push_back(c);
    else kept[n] = c;
    ++n;
  }
  // One exponent letter at most, and only after the decimal point: "1e5"
  // (no point) is invalid.
  if (exponents > 1) valid = false;
  if (exponents == 1 && (firstPoint == std::string::npos || firstExponent < firstPoint)) valid = false;
  if (!isLong) kept[n] = '\0';
  const double value = std::strtod(isLong ? longKept.c_str() : kept, nullptr);
  // The value with 10 significant digits (as "%.10g").
  char buffer[64];
  // to_chars writes no terminating zero, hence the one byte held back for it. Ten significant
  // digits with sign, point and exponent fit easily into the buffer. Trailing zeros disappear
  // here, so "1990.0" and "1990" end up as the same text.
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, 10);
  *written.ptr = '\0';
  text = buffer;
  return valid;
}

// Raises a notification, which ends the verification, when a record has fewer fields than the
// writer requires. Without a writer the requirement is 0 and every record passes.
void knReadData::ProcessDataRecord(const knInputRecord& fields) {
  KnWithCallpath("ProcessDataRecord()", kClass, [&] {
    const int32_t required = pWriter_ != nullptr ? pWriter_->GetRequiredColumnCount() : 0;
    if (static_cast<int32_t>(fields.GetNumElements()) < required)
      KnException::GenerateNotification("Too few data columns in Input Data File.", kSource);
  });
}

// Collects the lines up to the next change of the by-codes. It returns false at the end of the
// input and also when the user cancels in the middle of a by-group; in that second case the
// records are incomplete and must not be used. Equal codes count as one by-group only while they
// are adjacent, so a code that returns later opens a new one.
bool knReadData::ReadInNextCohort(VerifyState& state, KnVector<int32_t>& codes, int32_t& lineCount, int64_t& start) {
  return KnWithCallpath("ReadInNextCohort()", kClass, [&] {
    state.records.RemoveAllElements();
    state.excludedInGroup = 0;
    lineCount = 0;
    std::string line;
    knInputRecord fields;
    int64_t position = 0;
    // The first line of the by-group.
    for (;;) {
      if (!input_.ReadLine(line, &position)) return false;
      if (rules_.SplitLine(line, true, fields)) break;
      ++state.blankLines;
    }
    // The start is the first line with data. Blank lines ahead of it are counted as skipped but
    // belong neither to the start position nor to the line count of this by-group.
    start = position;
    codes = GetByCodes(fields);
    const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    const bool hasExcludedPoints = pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    auto take = [&](const knInputRecord& record) {
      // Every line of the by-group is counted, also one that is then filtered out, because start
      // position and line count together describe a stretch of the file. Three records, a blank
      // line and two records give 6.
      ++lineCount;
      // The column count is checked before the filter, so a record that would be left out must be
      // complete as well.
      ProcessDataRecord(record);
      if (!LineShouldBeIncluded(record)) return;
      knInputRecord kept = record;
      for (KnString& field : kept) {
        const uint32_t length = field.GetLength();
        // The length test comes first because an empty field has no last character to look at. The
        // casts keep bytes above 127 from turning negative where char is signed and so passing for
        // padding.
        const bool padded = length == 0 || static_cast<unsigned char>(field.GetCString()[0]) <= 32 ||
                            static_cast<unsigned char>(field.GetCString()[length - 1]) <= 32;
        if (!padded) continue;
        field = knTrimmed(field);
        // A blank field is stored as one space, the form by which the response and standard error
        // checks recognise a missing value.
        if (field.GetIsEmpty()) field = " ";
      }
      if (hasExcludedPoints && indepColumn >= 1 && static_cast<uint32_t>(indepColumn) <= kept.GetNumElements()) {
        // Excluded points are matched by the text of the field after trimming. The session list
        // receives each x once, however many by-groups contain it.
        const KnString& x = kept[static_cast<uint32_t>(indepColumn - 1)];
        if (pSession_->GetPointIsExcluded(x)) {
          ++state.excludedInGroup;
          bool known = false;
          for (int32_t i = 0; i < pSession_->GetExcludedDataPointsVectorSize() && !known; ++i)
            known = pSession_->GetExcludedDataPoint(i) == x;
          if (!known) pSession_->PushBackExcludedDataPoint(x);
        }
      }
      state.records.AddElement(kept);
    };
    take(fields);
    uint32_t sinceCheck = 0;
    while (input_.ReadLine(line)) {
      // Asking once in 4096 lines keeps a very large by-group cancellable without calling the
      // progress object for every line.
      if (++sinceCheck == 4096) {
        sinceCheck = 0;
        if (VerifyStopRequested()) return false;
      }
      if (!rules_.SplitLine(line, true, fields)) {
        // A blank line inside a by-group, or between it and the next one, is added to the line
        // count of the by-group being read.
        ++lineCount;
        ++state.blankLines;
        continue;
      }
      const KnVector<int32_t> lineCodes = GetByCodes(fields);
      bool same = lineCodes.GetNumElements() == codes.GetNumElements();
      for (uint32_t i = 0; same && i < codes.GetNumElements(); ++i) same = lineCodes[i] == codes[i];
      if (!same) {
        // This line already belongs to the next by-group. It has to be handed back, otherwise the
        // next call would start one record too late.
        input_.PushBack();
        break;
      }
      take(fields);
    }
    return true;
  });
}

// Checks one response in the order missing, not a number, zero, negative, and returns at the first
// that applies. Most problems write their message once per cohort while each occurrence leaves the
// cohort out. The value is a reference into the stored records, so a replaced zero is what later
// checks see.
void knReadData::VerifyResponseVariable(VerifyState&, CohortChecks& checks, KnString& value, int32_t row,
                                        int32_t column, KnString& text) {
  KnWithCallpath("VerifyResponseVariable()", kClass, [&] {
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    const bool calculated = pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED);
    const int32_t h = pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY);
    const bool logModel = pSession_->GetBool(knSession::NV_LOG_MODEL);
    auto once = [&](bool& given, const char* message) {
      checks.included = false;
      if (given) return;
      given = true;
      text << message;
      AppendRowCol(text, row, column);
    };
    // The missing test has to precede the number test, since a blank or the missing marker would
    // otherwise risk being reported as a wrong number format.
    if (value == " " || value == rules_.GetMissing().c_str()) {
      once(checks.missingResponse,
           "  Trendknot cannot process records with missing dependent variable values.  Trendknot will not analyze "
           "by-groups that have this error.");
      return;
    }
    double y = 0.0;
    if (!rules_.IsNumber(value, y)) {
      // Given for every record with the problem.
      text << "  Trendknot encountered a dependent variable value that does not match the expected format defined by "
              "the Thousands and Decimal separators.  Trendknot will not analyze by-groups that have this error."
           << " (Row = " << row << ", Col = " << column << ")  \n";
      checks.included = false;
      return;
    }
    // Must stay ahead of the zero branch, which overwrites the text but not y; the all-zero test
    // of VerifyCohortFieldValues depends on the value as read.
    checks.responseSum += y;
    if (y == 0.0) {
      const bool countLike = type == knSession::DV_COUNT || (type == knSession::DV_CRUDE_RATE && calculated);
      // Decides between repair and rejection. A count of 0 with h equal to 4 becomes 0.5 and the
      // cohort stays in; the same 0 with h equal to 2 in a log model falls to the branch below and
      // leaves the cohort out. In a model that is not logarithmic a zero of that second sort is
      // accepted silently.
      if (countLike && (h == 1 || h == 4 || (h == 0 && logModel))) {
        // A notice only: the cohort stays included (the run adds 0.5).
        if (!checks.zeroNotice) text << kZeroCountNotice;
        checks.zeroNotice = true;
        value = "0.5";
      } else if (logModel) {
        once(checks.zeroLog,
             "  Trendknot cannot process records with dependent variable = 0.  Trendknot will not analyze by-groups "
             "that have this error.");
      }
      return;
    }
    if (y < 0.0) {
      if (type == knSession::DV_COUNT) {
        once(checks.negativeCount,
             "  Trendknot cannot process records where the dependent variable is a COUNT and is negative.  Trendknot "
             "will not analyze by-groups that have this error.");
      } else if ((type == knSession::DV_CRUDE_RATE || type == knSession::DV_AGE_ADJUSTED_RATE) && !calculated) {
        once(checks.negativeCount,
             "  Trendknot cannot process records where the dependent variable is a Crude or Age-Adjusted rate and is "
             "negative.  Trendknot will not analyze by-groups that have this error.");
      } else if (logModel) {
        once(checks.negativeLog,
             "  Trendknot cannot process records when the dependent variable is less than 0 for Log Linear analyses."
             "  Trendknot will not analyze by-groups that have this error.");
      }
    }
  });
}

// Turns one x into a number, directly or through its format label, and compares it with the
// previous x of the same cohort. A value that cannot be used returns early and does not become the
// previous one, so the next record is compared with the last usable x.
void knReadData::VerifyIndependentVariable(VerifyState& state, CohortChecks& checks, const KnString& value,
                                           int32_t row, int32_t column, KnString& text) {
  KnWithCallpath("VerifyIndependentVariable()", kClass, [&] {
    auto once = [&](bool& given, const KnString& message, bool withRow) {
      checks.included = false;
      if (given) return;
      given = true;
      text << message;
      if (withRow) AppendRowCol(text, row, column);
    };
    KnString x = knTrimmed(value);
    if (x.GetIsEmpty()) {
      once(checks.indepMissingOrEqual,
           "  Trendknot cannot process records with no independent variable.  Trendknot will not analyze by-groups "
           "that have this error.",
           true);
      return;
    }
    const knVariable& variable = pSession_->GetKNVar(knSession::KV_INDEPENDENT);
    // A value with a decimal point is taken as a number even if the variable has a format; others
    // are looked up, and the number is read from the label found. A value without a format line
    // ends the run with a notification instead of leaving out one cohort.
    const bool throughFormat = variable.HasFormat() && x.Find(".") < 0;
    // Decimal commas are written as points before the text is validated.
    KnString checked = rules_.NormaliseNumber(x);
    double number = 0.0;
    if (!throughFormat) {
      if (!ValidFloat(checked)) {
        once(checks.indepNonNumeric, "  Trendknot cannot process records with independent variable values that are "
                                     "non-numeric.", true);
        return;
      }
      number = std::strtod(checked.GetCString(), nullptr);
    } else {
      const KnFormat* format = variable.GetFormat();
      const int32_t index = knFindFormatLineByValue(*format, x);
      if (index < 0)
        KnException::GenerateNotificationf("\"%s\" is not a valid value for the independent variable.", "knCalculator",
                                           x.GetCString());
      KnString label = rules_.NormaliseNumber(knTrimmed(format->GetLabel(index)));
      // A label with this phrase is let through without being numeric. The && then also skips
      // ValidFloat, so such a label is not rewritten and its number is whatever strtod reads at
      // its beginning.
      if (label.Find("not used in calculations") < 0 && !ValidFloat(label)) {
        once(checks.indepFormatNonNumeric,
             "  Trendknot cannot process by-groups where independent variable values are non-numeric.", true);
        return;
      }
      number = std::strtod(label.GetCString(), nullptr);
      checked = label;
    }
    // The first x of a cohort has no predecessor, so steps between two by-groups are not measured.
    // The values 1990, 1991 and 1995 give a largest interval of 4.
    if (checks.havePrevious) {
      const double interval = number - checks.previousX;
      if (interval > state.largestInterval) state.largestInterval = interval;
    }
    // Taken from the rewritten text, so trailing zeros in the data do not raise the precision:
    // "1990.50" is measured as "1990.5".
    const int32_t precision = GetPrecision(checked);
    if (precision > state.precision) state.precision = precision;
    if (checks.havePrevious) {
      // The comparison of texts works because both went through the same rewriting to ten digits.
      // Age-adjusted runs are exempt since they repeat each x once per adjustment group.
      if (!ageAdjustedRun_ && !checks.indepMissingOrEqual && checked == checks.previousText) {
        KnString message;
        message << "  Trendknot cannot process by-groups where two or more independent variable values are equal."
                << "  Current Value: " << checked << "  Previous Value: " << checks.previousText;
        once(checks.indepMissingOrEqual, message, true);
      } else if (number < checks.previousX && !checks.indepDecreasing) {
        // A decreasing value would stop the whole run later; here it only
        // leaves this cohort out.
        KnString message;
        message << "  Trendknot cannot process by-groups where the independent variable values are not in ascending "
                   "order.  Trendknot will not analyze by-groups that have this error."
                << "  Current Value: " << checked << "  Previous Value: " << checks.previousText;
        once(checks.indepDecreasing, message, true);
      }
    }
    checks.previousX = number;
    checks.previousText = checked;
    checks.havePrevious = true;
  });
}

// Rejects a standard error that is missing, not numeric, or not above 0; zero fails as well. Used
// both for standard errors read from the data and for those computed by
// VerifyCalculatedStandardErrors.
void knReadData::VerifyStandardError(CohortChecks& checks, const KnString& value, int32_t row, int32_t position,
                                     KnString& text) {
  KnWithCallpath("VerifyStandardError()", kClass, [&] {
    auto once = [&](bool& given, const char* message, int32_t r, int32_t c) {
      checks.included = false;
      if (given) return;
      given = true;
      text << message;
      AppendRowCol(text, r, c);
    };
    KnString se = knTrimmed(value);
    const char thousands[2] = {rules_.GetThousands(), '\0'};
    // Thousands separators have to go before ValidFloat, which would drop them too but declare the
    // text invalid.
    if (se.Find(thousands) >= 0) se.Replace(thousands, "", true);
    // The space is looked for in the untrimmed value because trimming has already made the copy
    // empty.
    if (se == rules_.GetMissing().c_str() || value == " ") {
      once(checks.seMissing,
           "  Trendknot cannot process records with missing standard error values.  Trendknot will not analyze "
           "by-groups that have this error.",
           row + 1, position);
      return;
    }
    KnString checked = rules_.NormaliseNumber(se);
    if (!ValidFloat(checked)) {
      once(checks.seNonNumeric,
           "  Trendknot cannot process records when the standard error value is not numeric.  Trendknot will not "
           "analyze by-groups that have this error.",
           row + 1, position);
      return;
    }
    if (std::strtod(checked.GetCString(), nullptr) <= 0.0)
      once(checks.seNotPositive,
           "  Trendknot cannot process records with weight variable <= 0.  Trendknot will not analyze by-groups that "
           "have this error.",
           row, position - 1);
  });
}

// Runs the field checks over all records of one by-group and returns whether the cohort may be
// analysed. The text can be filled although the result is true, namely with the zero-count notice.
// Columns are counted from 1; a response column of 0 means that there is none to check, as with
// calculated age-adjusted rates.
bool knReadData::VerifyCohortFieldValues(VerifyState& state, int32_t cohortNumber, int32_t responseColumn,
                                         int32_t seColumn, KnString& text) {
  return KnWithCallpath("VerifyCohortFieldValues()", kClass, [&] {
    CohortChecks checks;
    const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    // Calculated rates carry no standard-error column: their standard errors
    // are checked once computed (VerifyCalculatedStandardErrors).
    const bool checkSE = pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY) == knSession::HETER_STANDARD_ERROR &&
                         !pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED);
    const bool hasExcluded = pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int32_t count = static_cast<int32_t>(state.records.GetNumElements());
    // A column beyond the record is a fault of the setup rather than of one cohort, so it raises
    // an exception instead of adding to the text.
    auto beyond = [](const char* what, int32_t position, int32_t length) {
      KnString message;
      message << what << position << " ) is beyond the end of the vvCohortRecord row length ( " << length << " ).";
      KnException::Generate(message.GetCString(), "knCalculationHandler");
    };
    for (int32_t i = 0; i < count; ++i) {
      knInputRecord& record = state.records[static_cast<uint32_t>(i)];
      const int32_t length = static_cast<int32_t>(record.GetNumElements());
      if (responseColumn > length) beyond("The response variable location ( ", responseColumn, length);
      if (indepColumn < 1 || indepColumn > length) beyond("The independent variable location ( ", indepColumn, length);
      if (checkSE && (seColumn < 1 || seColumn > length)) beyond("The standard error variable location ( ", seColumn, length);
      const KnString& x = record[static_cast<uint32_t>(indepColumn - 1)];
      // Excluded points are passed over completely: their values may be missing or invalid, and
      // they neither enter the response sum nor serve as the previous x.
      if (hasExcluded && pSession_->GetPointIsExcluded(x)) continue;
      // Row numbers count records of earlier cohorts as if all had this size.
      const int32_t row = count * (cohortNumber - 1) + i;
      if (responseColumn >= 1)
        VerifyResponseVariable(state, checks, record[static_cast<uint32_t>(responseColumn - 1)], row,
                               responseColumn - 1, text);
      VerifyIndependentVariable(state, checks, x, row, indepColumn - 1, text);
      if (checkSE) VerifyStandardError(checks, record[static_cast<uint32_t>(seColumn - 1)], row, seColumn, text);
    }
    // The notice flag shows that at least one count was zero, and the sum that no other value made
    // up for it. The message replaces the text, because the promise to add 0.5 no longer holds for
    // this cohort.
    if (checks.zeroNotice && checks.responseSum == 0.0) {
      text = "  Trendknot cannot process cohorts where all of the counts are zero.  Trendknot will not analyze cohorts "
             "that have this error.";
      checks.included = false;
    }
    return checks.included;
  });
}

// Computes the rates again from the stored records and passes their standard errors to
// VerifyStandardError. It returns true at once when the rates are not calculated or no standard
// errors are used. The loop ends at the first bad one, so the text holds one message at most.
bool knReadData::VerifyCalculatedStandardErrors(const VerifyState& state, int32_t cohortNumber, KnString& text) {
  return KnWithCallpath("VerifyCalculatedStandardErrors()", kClass, [&] {
    if (!pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED) ||
        pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY) != knSession::HETER_STANDARD_ERROR)
      return true;
    const bool logModel = pSession_->GetBool(knSession::NV_LOG_MODEL);
    const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
    const bool hasExcluded = pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
    const int32_t count = static_cast<int32_t>(state.records.GetNumElements());
    CohortChecks checks;
    // A rate that cannot be computed, or a zero rate of a log-linear model,
    // has its own message from the count and population checks.
    auto check = [&](double rate, double se, int32_t row, int32_t position) {
      if (rate == kMissing || (logModel && rate <= 0.0)) return;
      VerifyStandardError(checks, knRateText(se, rules_.GetMissing()), row, position, text);
    };
    knInputRecords block;
    for (int32_t i = 0; i < count && checks.included; ++i) {
      const knInputRecord& record = state.records[static_cast<uint32_t>(i)];
      if (hasExcluded && indepColumn >= 1 && static_cast<uint32_t>(indepColumn) <= record.GetNumElements() &&
          pSession_->GetPointIsExcluded(record[static_cast<uint32_t>(indepColumn - 1)]))
        continue;
      // The computed standard error is the last field of the record built
      // from this one.
      const int32_t position = static_cast<int32_t>(record.GetNumElements()) + 2;
      const int32_t row = count * (cohortNumber - 1) + i;
      // An age-adjusted rate needs one record per adjustment group, so records are gathered until
      // a block is full. With 6 groups and 60 records that makes 10 rates. A group number below 1
      // means no block is ever complete and nothing is computed.
      if (ageAdjustedRun_) {
        block.AddElement(record);
        if (numAdjustGroups_ < 1 || static_cast<int32_t>(block.GetNumElements()) < numAdjustGroups_) continue;
        const AgeAdjustedRate rate = ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(block);
        block.RemoveAllElements();
        check(rate.rate, rate.standardError, row, position);
      } else {
        // Works on a copy, since the appended rate fields must not reach the stored records, whose
        // length and columns other checks rely on.
        knInputRecord withRate = record;
        AppendCalculatedRate(withRate);
        // The rate and its standard error are read as the last two fields, in that order; a change
        // to what AppendCalculatedRate appends must be followed here.
        const uint32_t n = withRate.GetNumElements();
        double rate = kMissing;
        double se = kMissing;
        if (!rules_.IsNumber(withRate[n - 2], rate)) rate = kMissing;
        if (!rules_.IsNumber(withRate[n - 1], se)) se = kMissing;
        check(rate, se, row, position);
      }
    }
    return checks.included;
  });
}

// Files the text under the label of the by-group, extended by the kind and the model type where
// the run has several. A typeIndex of -1 adds no model type; VerifyDelayRateCalc passes it for the
// delay kind.
void knReadData::ProcessCohortError(const KnVector<int32_t>& codes, const KnString& text, bool delay,
                                    int32_t typeIndex) {
  KnWithCallpath("ProcessCohortError()", kClass, [&] {
    KnString label = GetCohortLabel_Test(codes);
    if (pSession_->GetInt(knSession::NV_DELAY_MODE) == 2) label << (delay ? " Delay" : " Non-Delay");
    const int32_t t = pSession_->GetInt(knSession::NV_JUMP_CR_MODEL);
    if (t != 0) {
      // The name depends on both numbers. With t equal to 4, index 0 gives Jump and index 1 gives
      // Standard; with t equal to 5, index 0 gives Comparability Ratio and index 1 again Standard.
      if (typeIndex == 0) {
        if (t == 1 || t == 3 || t == 4 || t == 6) label << " Jump";
        else if (t == 2 || t == 5) label << " Comparability Ratio";
      } else if (typeIndex == 1) {
        if (t == 3 || t == 6) label << " Comparability Ratio";
        else if (t == 4 || t == 5) label << " Standard";
      } else if (typeIndex == 2) {
        label << " Standard";
      }
    }
    auto file = [&](const KnString& entryLabel) {
      ErrorEntry entry;
      entry.AddElement(entryLabel);
      entry.AddElement(text);
      cohortErrors_.AddElement(entry);
    };
    // With custom groups each group is a cohort of its own, so the same text is filed once for
    // every group; with an empty group list nothing is filed.
    if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS)) {
      for (const knAdjustVarFormat& group : pSession_->GetAllAdjFormats()) {
        KnString groupLabel = label;
        groupLabel << " // " << group.label;
        file(groupLabel);
      }
    } else {
      file(label);
    }
  });
}

// Reports the position in the input and asks for cancellation. The flag stays set until the next
// verification begins, so after one yes every later call says yes too. Without a progress object
// the answer is always no.
bool knReadData::VerifyStopRequested() {
  if (verifyProgress_ == nullptr) return false;
  verifyProgress_->SetPosition(input_.GetPercentRead());
  if (verifyProgress_->GetIsCancelled()) verifyCancelled_ = true;
  return verifyCancelled_;
}

// Reads the whole input once, by-group by by-group, and builds the parallel cohort lists, the
// error entries and the list of combinations, then hands them to the session and the writer. False
// means that some text was produced or the user cancelled, not that no cohort can be run. Problems
// of the whole input raise an exception instead.
bool knReadData::VerifyDelayRateCalc(KnString& message, KnProgressInterface* pProgress) {
  verifyProgress_ = pProgress;
  verifyCancelled_ = false;
  // Drops the caller's progress pointer on every way out, also when an exception passes through,
  // so that it is not used after this call.
  struct Forget {
    KnProgressInterface*& progress;
    ~Forget() { progress = nullptr; }
  } forget{verifyProgress_};
  if (pProgress != nullptr) {
    pProgress->SetRange(0, 100);
    pProgress->SetPosition(0);
  }
  return KnWithCallpath("VerifyDelayRateCalc()", kClass, [&] {
    included_.RemoveAllElements();
    cohortErrorTexts_.RemoveAllElements();
    linesPerCohort_.RemoveAllElements();
    startPositions_.RemoveAllElements();
    generalErrors_.RemoveAllElements();
    cohortErrors_.RemoveAllElements();
    warning_.Clear();
    message.Clear();
    numCohortsFound_ = 0;
    pDataManager_ = std::make_unique<knCohortDataManager>(pSession_);

    const int32_t d = pSession_->GetInt(knSession::NV_DELAY_MODE);
    if (d < 0 || d > 2)
      KnException::Generate("Invalid run type encountered.  Not a standard run, nor one of the delay-adjusted run "
                            "types.",
                            kSource);
    // Without its ratio a comparability-ratio run would fail every cohort.
    const int32_t analysis = pSession_->GetInt(knSession::NV_JUMP_CR_MODEL);
    if ((analysis == knSession::JC_CR || analysis == knSession::JC_JUMP_CR || analysis == knSession::JC_CR_STANDARD ||
         analysis == knSession::JC_JUMP_CR_STANDARD) &&
        !(pSession_->GetDouble(knSession::NV_COMPARABILITY_RATIO) > 0.0))
      KnException::GenerateNotification(
          "The comparability-ratio analysis has no comparability ratio: give its value, a number greater than 0 "
          "(\"comparability ratio value\" in the [Session Options] of an INI dictionary).",
          kSource);
    const bool calculated = pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED);
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    int32_t responseA = 0;
    int32_t seA = 0;
    int32_t responseB = 0;
    int32_t seB = 0;
    if (!calculated) {
      // In delay mode 1 the delay columns are the response of the only pass. The second pair of
      // columns is used in mode 2, where both kinds are checked.
      if (d == 1) {
        responseA = pSession_->GetKNVarPosition(knSession::KV_DELAY);
        seA = pSession_->GetKNVarPosition(knSession::KV_DELAY_SE);
      } else {
        responseA = pSession_->GetKNVarPosition(knSession::KV_DEPENDENT);
        seA = pSession_->GetKNVarPosition(knSession::KV_STANDARD_ERROR);
      }
      responseB = pSession_->GetKNVarPosition(knSession::KV_DELAY);
      seB = pSession_->GetKNVarPosition(knSession::KV_DELAY_SE);
    } else {
      if (type == knSession::DV_CRUDE_RATE) responseA = responseB = pSession_->GetKNVarPosition(knSession::KV_COUNT);
    }
    numAdjustGroups_ = 0;
    if (calculated && type == knSession::DV_AGE_ADJUSTED_RATE) {
      // -1 means not yet known. A format of the adjustment variable settles the number here;
      // otherwise the first by-group with records does so in the loop below.
      numAdjustGroups_ = -1;
      const int32_t adjustPosition = pSession_->GetKNVarPosition(knSession::KV_ADJUSTMENT);
      if (adjustPosition >= 1) {
        const knVariable& adjust = pSession_->GetKNVar(knSession::KV_ADJUSTMENT);
        if (adjust.HasFormat()) numAdjustGroups_ = adjust.GetFormat()->GetNumLines();
      }
    }

    const int32_t types = TypesPerGroup();
    const int32_t kinds = KindsPerGroup();
    const int32_t t = pSession_->GetInt(knSession::NV_JUMP_CR_MODEL);
    const bool typeByVar = t >= 3 && t <= 6;
    const bool delayByVar = d == 2;
    const bool customGroups = pSession_->GetBool(knSession::NV_CUSTOM_GROUPS);
    const int32_t groupsPerCohort = customGroups ? pSession_->GetNumAdjustmentFormats() : 1;
    const int32_t K0 = pSession_->GetInt(knSession::NV_MAX_KNOTS);
    const int32_t E = pSession_->GetInt(knSession::NV_MIN_OBS_END);
    const int32_t B = pSession_->GetInt(knSession::NV_MIN_OBS_BETWEEN);
    const bool varyingObs = pSession_->GetBool(knSession::NV_VARYING_OBS);

    knCombos combos(pSession_->GetNumByVars());
    if (pWriter_ != nullptr) {
      pWriter_->SetLargestCohortSize(0);
      // Starts at the top of the range so that the first by-group with fewer observations replaces
      // it.
      pWriter_->SetSmallestCohortSize(std::numeric_limits<int16_t>::max());
    }

    // Excluded points given only as x values (an INI dictionary's list): the
    // verification gives each by-group its points with their responses.
    bool excludedShown = pSession_->GetBool(knSession::NV_HAS_EXCLUDED_POINTS) && !calculated;
    {
      const KnVector<KnVector<ExcludedDataPointValue>> given = pSession_->GetEntireExcludedDataPointValueVector();
      excludedShown = excludedShown && given.GetNumElements() > 0;
      // A single point that already has a response turns the rebuilding off, which keeps lists
      // that came with their own responses from being overwritten.
      for (const KnVector<ExcludedDataPointValue>& group : given)
        for (const ExcludedDataPointValue& point : group) excludedShown = excludedShown && point.yValue.GetIsEmpty();
    }
    KnVector<KnVector<ExcludedDataPointValue>> excludedGroups;
    OpenInputFile(true);
    bool result = true;
    int64_t cohortCount = 0;
    VerifyState state;
    KnVector<int32_t> codes;
    int32_t lineCount = 0;
    int64_t start = 0;
    int32_t n = 1;
    while (!VerifyStopRequested() && ReadInNextCohort(state, codes, lineCount, start)) {
      // Each by-group adds one entry per kind, type and custom group, here as well as to the
      // included flags and texts below. These lists are read by the same index, so the two loops
      // must add equally many: 2 kinds, 3 types and no custom groups give 6.
      for (int32_t k = 0; k < kinds * types * groupsPerCohort; ++k) {
        startPositions_.AddElement(start);
        linesPerCohort_.AddElement(lineCount);
      }
      const int32_t observations = static_cast<int32_t>(state.records.GetNumElements()) - state.excludedInGroup;
      if (pWriter_ != nullptr) {
        // Limited before the cast, since the writer keeps 16-bit sizes: 40000 observations are
        // stored as 32767 instead of a wrapped number.
        const int16_t o = static_cast<int16_t>(observations > 32767 ? 32767 : observations);
        if (o > pWriter_->GetLargestCohortSize()) pWriter_->SetLargestCohortSize(o);
        if (o < pWriter_->GetSmallestCohortSize()) pWriter_->SetSmallestCohortSize(o);
      }
      if (numAdjustGroups_ < 0 && state.records.GetNumElements() > 0)
        numAdjustGroups_ = DetermineNumGroupVarCats(state.records);

      // The by-group's excluded points with their responses, as the results
      // show them beside the fit (responses given in the data).
      if (excludedShown) {
        KnVector<ExcludedDataPointValue> group;
        const int32_t indep = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
        auto field = [](const knInputRecord& r, int32_t column) {
          return column >= 1 && static_cast<uint32_t>(column) <= r.GetNumElements()
                     ? knTrimmed(r[static_cast<uint32_t>(column - 1)])
                     : KnString();
        };
        for (const knInputRecord& record : state.records) {
          ExcludedDataPointValue point;
          point.xValue = field(record, indep);
          if (!pSession_->GetPointIsExcluded(point.xValue)) continue;
          point.yValue = field(record, responseA);
          point.thirdValue = field(record, seA);
          group.AddElement(point);
        }
        // Added even if the by-group has no excluded point, so that the position in the list stays
        // the number of the by-group.
        excludedGroups.AddElement(group);
      }
      KnString textA;
      KnString textB;
      bool includedA = VerifyCohortFieldValues(state, n, responseA, seA, textA);
      bool includedB = true;
      if (d == 2) includedB = VerifyCohortFieldValues(state, n, responseB, seB, textB);

      // The observation test uses the number of trendknots this cohort is allowed, which may be
      // lower than the general maximum. The lowered value is local and applies to this test alone.
      int32_t K = K0;
      int32_t compared = observations;
      if (ageAdjustedRun_) {
        // An age-adjusted fit has one observation per adjustment block: 60 records with 6 groups
        // count as 10.
        if (numAdjustGroups_ > 0) compared = observations / numAdjustGroups_;
      } else {
        while (varyingObs && K > pSession_->GetMaxNumberOfTrendknotsForCohort(n - 1)) --K;
      }
      const int64_t required = ObservationsForTrendknots(K, E, B);
      if (required > compared) {
        KnString requiredText;
        requiredText << required;
        // Replaces what the field checks wrote, so the entry gives the lack of observations as the
        // reason.
        textA = GetErrorMessage(TOO_FEW_OBSERVATIONS);
        textA.Replace("$$", requiredText.GetCString(), true);
        includedA = false;
        // The delay kind has the same observations: it is left out too, with
        // the same reason.
        if (d == 2) {
          textB = textA;
          includedB = false;
        }
      }
      if (!textA.GetIsEmpty() || !textB.GetIsEmpty()) result = false;

      // The session looks up its settings by cohort number. An exception from these lookups is
      // reported as a problem of the by-variables, with the number of the cohort where it
      // appeared.
      try {
        if (!pSession_->GetUserSelectedUseCohort(n - 1)) {
          textA << "User Selected to Exclude This Cohort.";
          if (d == 2) textB << "User Selected to Exclude This Cohort.";
          includedA = includedB = false;
        } else if (pSession_->GetInt(knSession::NV_UNEVEN_OBS_ACTION) == 2 && varyingObs &&
                   n - 1 < pSession_->GetExecuteVaryingObsVectorSize() && !pSession_->GetExecuteVaryingObs(n - 1)) {
          textA << "Cohort Not Executed Due To Not Enough Observations.";
          if (d == 2) textB << "Cohort Not Executed Due To Not Enough Observations.";
          includedA = includedB = false;
        }
      } catch (KnException&) {
        KnString text;
        text << "There seems to be a problem with one of your By Variables, possibly due to a non-numeric value or "
                "due to the values being sorted incorrectly (Cohort = "
             << n << ").  Trendknot cannot run with the selected By Variables.";
        KnException::GenerateNotificationf("%s", kSource, text.GetCString());
      }

      // Runs only without any text so far; even the zero-count notice, which leaves the cohort
      // included, skips this check and the next.
      if (textA.GetIsEmpty()) includedA = pDataManager_->VerifyCohortData(state.records, numAdjustGroups_, textA, n,
                                                                          false);
      if (textA.GetIsEmpty() && includedA) includedA = VerifyCalculatedStandardErrors(state, n, textA);
      // The call stands to the left of &&, so the data of the delay kind are checked, and its text
      // may be filled, even if the kind is already left out.
      if (d == 2)
        includedB = pDataManager_->VerifyCohortData(state.records, numAdjustGroups_, textB, n, true) && includedB;

      // Any text is filed and makes the result false, also the zero-count notice of a cohort that
      // stays included.
      if (!textA.GetIsEmpty()) {
        ProcessCohortError(codes, textA, false, 0);
        result = false;
      }
      if (!textB.GetIsEmpty()) {
        ProcessCohortError(codes, textB, true, -1);
        result = false;
      }

      for (int32_t kind = 0; kind < kinds; ++kind) {
        // When both kinds are run, kind 0 is the delay kind, so its entries come before the
        // others. Readers of the lists depend on this order.
        const bool delayKind = d == 2 && kind == 0;
        for (int32_t ty = 0; ty < types; ++ty) {
          for (int32_t g = 0; g < groupsPerCohort; ++g) {
            included_.AddElement(delayKind ? includedB : includedA);
            cohortErrorTexts_.AddElement(delayKind ? textB : textA);
          }
          // The type and then the kind act as extra by-variables behind the real ones. Custom
          // groups add no combination of their own, and one whose length differs from the number
          // of by-variables is not added.
          KnVector<int32_t> combination = codes;
          if (typeByVar) combination.AddElement(ty);
          if (delayByVar) combination.AddElement(kind);
          if (static_cast<int32_t>(combination.GetNumElements()) == combos.GetNumByVars())
            combos.AddCombination(combination);
        }
      }
      // Summed in 64 bits so that the limit can be tested before the number is narrowed to 32 bits
      // after the loop.
      cohortCount += static_cast<int64_t>(kinds) * types * groupsPerCohort;
      if (cohortCount > 2147483647) {
        KnString text;
        text << "There are too many by-group combinations in the input file.\n The number of combinations exceeds "
             << static_cast<int32_t>(2147483647) << ".";
        KnException::Generate(text.GetCString(), kSource);
      }
      ++n;
    }
    numCohortsFound_ = static_cast<int32_t>(cohortCount);
    // Leaves before the excluded points, the precision and the cohort lists are passed on; the
    // members then hold just the by-groups read so far.
    if (verifyCancelled_) {
      CloseInputFile();
      return false;
    }
    if (excludedShown) {
      // The run's and the results' sessions: the fits read the writer's.
      for (knSession* session : {pSession_, pWriter_ != nullptr ? pWriter_->GetSession() : nullptr}) {
        if (session == nullptr) continue;
        // Clearing inside the loop also covers the case that both pointers name the same session:
        // it is filled twice but ends with one set.
        session->ClearAllExcludedDataPointValuesVector();
        for (const KnVector<ExcludedDataPointValue>& group : excludedGroups) session->AddExcludedDataPointValueVector(group);
      }
    }
    if (verifyProgress_ != nullptr) verifyProgress_->SetPosition(100);

    if (pSession_->GetNumSelectedCohorts() > 100) {
      notice_.Clear();
      notice_ << "The number of cohorts found in your data file is " << numCohortsFound_
              << ".  Trendknot will be able to analyze your data, but the analysis could take a while.  Do you wish "
                 "to continue?";
      noticeType_ = 4;
    }
    // Only possible after the whole input was read. With x values one unit apart a shift of 0.5
    // passes and one of 1.5 stops the run.
    if (pSession_->GetDouble(knSession::NV_SHIFT_DATA_POINTS) > state.largestInterval)
      KnException::GenerateNotificationf("%s", kSource,
                                         "Error with shift value: The shift value cannot be larger than the largest "
                                         "independent variable interval.");
    KnString shiftText;
    shiftText << pSession_->GetDouble(knSession::NV_SHIFT_DATA_POINTS);
    const int32_t shiftPrecision = GetPrecision(shiftText);
    // The finer of the two is stored, because shifted x values need the digits of the shift as
    // well: precision 0 in the data and 1 in the shift give 1.
    pSession_->SetInt(knSession::NV_INDEP_VAR_PRECISION,
                      state.precision > shiftPrecision ? state.precision : shiftPrecision);

    // Pairwise comparison: the cohorts are paired within blocks of the
    // combinations that share every by-variable value but the last; the
    // block length is the last by-variable's category count.
    int32_t lastCategories = 0;
    if (pSession_->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1) {
      // Also guarantees that combination 0 exists for the line below.
      if (combos.GetNumCombinations() < 2)
        KnException::GenerateNotificationf("%s", kSource,
                                           "Only one cohort in data file.  You can not compare a cohort to itself.");
      const KnVector<int32_t> first = combos.GetCombination(0);
      int32_t sharing = 0;
      // Counts the combinations that agree with the first in all but the last by-variable, itself
      // included. With (0,0) (0,1) (0,2) (1,0) (1,1) (1,2) that is 3. The count does not require
      // them to be adjacent; CheckComparisonBlocks then tests the blocks one after the other.
      for (int32_t i = 0; i < combos.GetNumCombinations(); ++i) {
        const KnVector<int32_t> other = combos.GetCombination(i);
        bool same = true;
        for (uint32_t j = 0; j + 1 < first.GetNumElements() && same; ++j) same = other[j] == first[j];
        if (same) ++sharing;
      }
      if (sharing < 2)
        KnException::GenerateNotificationf(
            "%s", kSource,
            "You cannot test for pairwise differences when the inner-most by variable only has one category.");
      lastCategories = sharing;
      CheckComparisonBlocks(combos, lastCategories);
    }
    if (pWriter_ != nullptr) {
      pWriter_->SetValidCohorts(included_, cohortErrorTexts_);
      // The comparison pairs and the cohort index, before the combinations
      // go to the writer (the run's comparison phase walks these pairs).
      pWriter_->BuildCohortIndex(lastCategories, &combos, true);
      pWriter_->SetCombos(combos);
    }
    // An input without any by-group is counted as one, times the types and kinds of the run. This
    // comes after the writer was served, so its lists stay empty.
    if (numCohortsFound_ == 0) {
      if (t == 6) numCohortsFound_ = d == 2 ? 6 : 3;
      else if (t >= 3 && t <= 5) numCohortsFound_ = d == 2 ? 4 : 2;
      else numCohortsFound_ = d == 2 ? 2 : 1;
    }
    CloseInputFile();
    // Blank lines are reported as a general entry and do not change the result.
    if (state.blankLines > 0) {
      ErrorEntry entry;
      entry.AddElement(KnString("Blank Lines"));
      KnString text;
      text << state.blankLines << " blank lines were skipped";
      entry.AddElement(text);
      generalErrors_.AddElement(entry);
    }
    return result;
  });
}
