/*
 * Checks the records of one cohort before rates are calculated from them. Setup caches the
 * session's column positions and number rules; VerifyCohortData then chooses a validator by the
 * type of the dependent variable and lends it the records through pRows_. Bad data is noted in
 * message_ and clears result_, which also stops the row loops, while an unusable set-up, such as
 * an unassigned column, raises a KnException. The total standard population is kept from one
 * cohort to the next until ResetAll or Setup discards it.
 */
#include "input/knCohortDataManager.h"

#include <cmath>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

const char* const kClass = "knCohortDataManager";

// The texts start with two spaces because several of them may be strung together in message_.
const char* const kCountMissing = "  There was one or more missing count values.";
const char* const kPopMissing = "  There was one or more missing population values.";
const char* const kCountNegative = "  There was one or more count values less than zero.";
const char* const kLogZeroBlock =
    "  Trendknot cannot process records with dependent variable = 0.  Trendknot will not analyze by-groups that have "
    "this error.";
const char* const kAgeAdjZero =
    "  The calculated age-adjusted rate is zero.  Trendknot cannot process records with dependent variable = 0.  "
    "Trendknot will not analyze by-groups that have this error.";

// The heteroscedasticity options under which ValidateCrudeRates accepts a count of zero; with any
// other value a zero count fails the cohort.
bool IsPoissonOrConstant(int32_t h) { return h == 0 || h == 1 || h == 4; }

}  // namespace

knCohortDataManager::knCohortDataManager(knSession* pSession) {
  KnWithCallpath("knCohortDataManager(knSession*)", kClass, [&] { Setup(pSession); });
}

// Takes a snapshot of the session's columns, missing-value text and field rules, so a later change
// of these in the session needs another Setup. The type of the dependent variable and the model
// options are read again at each check. The session is borrowed and must outlive the manager's use
// of it.
void knCohortDataManager::Setup(knSession* pSession) {
  KnWithCallpath("Setup()", kClass, [&] {
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", "knCalculationHandler");
    pSession_ = pSession;
    pSession->GetMissingString(missing_);
    rules_ = knInputFieldRules(*pSession);
    // Column positions are one-based; a position below 1 counts as not assigned.
    indepCol_ = pSession->GetKNVarPosition(knSession::KV_INDEPENDENT);
    countCol_ = pSession->GetKNVarPosition(knSession::KV_COUNT);
    popCol_ = pSession->GetKNVarPosition(knSession::KV_POPULATION);
    rateCol_ = pSession->GetKNVarPosition(knSession::KV_RATE);
    seCol_ = pSession->GetKNVarPosition(knSession::KV_STANDARD_ERROR);
    adjustCol_ = pSession->GetKNVarPosition(knSession::KV_ADJUSTMENT);
    stdPopCol_ = pSession->GetKNVarPosition(knSession::KV_STANDARD_POPULATION);
    // A session not yet saved has no file version: it is of this version.
    double version = pSession->GetFileVersionAsDouble();
    if (version == 0.0) version = 5.4;
    // The delay columns count only in a delay run. Otherwise they are 0, and ValidateDependentVar,
    // when asked to check such a column, skips each row and finds nothing wrong.
    const bool delayRun = version >= 4.2 && pSession->GetInt(knSession::NV_DELAY_DATA) != 0 &&
                          pSession->GetInt(knSession::NV_DELAY_MODE) == 2;
    delayCountCol_ = delayRun ? pSession->GetKNVarPosition(knSession::KV_DELAY_COUNT) : 0;
    delayCol_ = delayRun ? pSession->GetKNVarPosition(knSession::KV_DELAY) : 0;
    delaySECol_ = delayRun ? pSession->GetKNVarPosition(knSession::KV_DELAY_SE) : 0;
    result_ = true;
    message_.Clear();
    // A negative total means not read yet. A real total cannot be negative, since negative
    // standard populations are refused before they are added.
    totalStdPop_ = -1.0;
  });
}

// Prepares for the next check but keeps the standard population, which is meant to serve several
// cohorts.
void knCohortDataManager::Reset() {
  result_ = true;
  message_.Clear();
}

// Also forgets the standard population, so the next age-adjusted check reads it again from its own
// first block. Call this instead of Reset when the standard population may have changed.
void knCohortDataManager::ResetAll() {
  Reset();
  unused_ = -1;
  totalStdPop_ = -1.0;
  stdPops_.RemoveAllElements();
}

// Turns a one-based column into an index. A column outside the row yields the missing-value text,
// so a row shorter than the first one is reported as having a missing value instead of being read
// past its end.
KnString knCohortDataManager::Field(const knInputRecord& row, int32_t column) const {
  if (column < 1 || static_cast<uint32_t>(column) > row.GetNumElements()) return missing_;
  return row[static_cast<uint32_t>(column - 1)];
}

// The column is printed zero-based and the row as given: row 7 with column 3 becomes "(Row = 7,
// Col = 2)". Clearing result_ here is what makes the callers' loops stop, so a note that should
// not fail the cohort must not go through this method.
void knCohortDataManager::AddRowMessage(const char* text, int32_t row, int32_t column, bool separatorForm) {
  message_ << text << " (Row = " << row << ", Col = " << (column - 1) << (separatorForm ? ")\n" : ")  ");
  result_ = false;
}

// Returns true when the cohort passed. The text is appended to message, so a caller can gather the
// findings of several cohorts in one string. cohortNumber is one-based and serves the row numbers
// in the messages. A calculated variable of a type not named below passes unchecked.
bool knCohortDataManager::VerifyCohortData(const knInputRecords& rows, int32_t numAdjustGroups, KnString& message,
                                           int32_t cohortNumber, bool checkDelayColumn) {
  return KnWithCallpath("VerifyCohortData()", kClass, [&] {
    Reset();
    // Borrowed for the validators, which read the rows through this pointer and must therefore be
    // called between here and the reset below.
    pRows_ = &rows;
    const bool calculated = pSession_->GetBool(knSession::NV_DEPVAR_CALCULATED);
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    if (!calculated) {
      if (type == knSession::DV_COUNT) {
        // A dependent variable read directly from the file has just one column to check;
        // checkDelayColumn swaps in its delay-adjusted counterpart and has no effect on calculated
        // variables.
        ValidateDependentVar(checkDelayColumn ? delayCountCol_ : countCol_, cohortNumber);
      } else {
        ValidateDependentVar(checkDelayColumn ? delayCol_ : rateCol_, cohortNumber);
      }
    } else if (type == knSession::DV_CRUDE_RATE) {
      ValidateCrudeRates(cohortNumber);
    } else if (type == knSession::DV_AGE_ADJUSTED_RATE) {
      if (pSession_->GetBool(knSession::NV_CUSTOM_GROUPS)) {
        ValidateCrudeOrAgeAdjRate(true, numAdjustGroups, cohortNumber, true);
      } else {
        ValidateCrudeOrAgeAdjRate(true, numAdjustGroups, cohortNumber, false);
      }
    } else if (type == knSession::DV_PROPORTION || type == knSession::DV_PERCENT) {
      ValidateProportionPercent(cohortNumber);
    }
    pRows_ = nullptr;
    message << message_;
    return result_;
  });
}

// Looks at the first value of each row in one group and fails the group at the first zero under
// the log-linear model, where the logarithm of zero does not exist. Other models pass. The group
// index is not tested here, so it must be below the number of groups.
bool knCohortDataManager::ValidateIndivAgeGroup(const KnVector<KnVector<KnVector<double>>>& groups, uint32_t group) {
  return KnWithCallpath("ValidateIndivAgeGroup()", kClass, [&] {
    // Only the flag is reset: messages of groups checked earlier stay until Reset, so GetMessage
    // can cover several groups.
    result_ = true;
    const bool logModel = pSession_->GetBool(knSession::NV_LOG_MODEL);
    for (const KnVector<double>& row : groups[group]) {
      if (!result_) break;
      if (logModel && row.GetNumElements() > 0 && row[0] == 0.0) {
        message_ << kAgeAdjZero;
        result_ = false;
      }
    }
    return result_;
  });
}

// Each row stands for one crude rate, count / population. Columns that are unassigned or beyond
// the first row's fields raise an exception, as no row could then be checked; bad values only fail
// the cohort. The loop ends after the first bad row, but that row may yield several messages.
void knCohortDataManager::ValidateCrudeRates(int32_t cohortNumber) {
  KnWithCallpath("ValidateCrudeRates()", kClass, [&] {
    const char* source = "ValidateCrudeRates";
    const knInputRecords& rows = *pRows_;
    if (rows.GetNumElements() == 0) KnException::Generate("Cohort Data Vector Empty.", source);
    if (countCol_ < 1 || popCol_ < 1)
      KnException::Generate("Count or Population variable offset is zero or less.", source);
    const knInputRecord& first = rows[0];
    if (first.GetNumElements() == 0) {
      KnString text;
      text << "Cohort row vector is empty.  This most likely means that there is one or more blank lines in the data "
              "file.  "
           << "Trendknot should automatically skip blank lines but somehow an empty/blank line is getting through.  "
              "Please remove all "
           << "blank lines from your data file and try it again.  If this does not resolve the problem, please "
              "contact Technical Support.";
      KnException::Generate(text.GetCString(), source);
    }
    const int32_t fields = static_cast<int32_t>(first.GetNumElements());
    // Does not return, because Generate raises. The text passed as which opens the parenthesis
    // that is closed after the column.
    auto tooShort = [&](const char* which, int32_t column) {
      KnString text;
      text << "Cohort Row Vector does not contain enough elements for rate calculations.  Trendknot is trying to "
              "access the "
           << which << column << "), but the cohort row vector only has " << fields << " fields. Zero-based index.";
      KnException::Generate(text.GetCString(), source);
    };
    // The position is one-based, so a row of 3 fields still holds column 3 and lacks column 4.
    if (fields < countCol_) tooShort("count variable (field position ", countCol_);
    if (fields < popCol_) tooShort("population variable (field position ", popCol_);

    const int32_t h = pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY);
    const bool logModel = pSession_->GetBool(knSession::NV_LOG_MODEL);
    const int32_t n = static_cast<int32_t>(rows.GetNumElements());
    for (int32_t i = 0; i < n && result_; ++i) {
      const knInputRecord& row = rows[static_cast<uint32_t>(i)];
      // Numbers the rows on through the cohorts, zero-based, taking n rows for each earlier one:
      // cohort 3 with 10 rows and i = 4 gives 2 x 10 + 4 = 24.
      const int32_t r = (cohortNumber - 1) * n + i;
      const KnString countText = Field(row, countCol_);
      const KnString popText = Field(row, popCol_);
      double count = 0.0;
      double pop = 0.0;
      // The missing-value text is recognised before the number test, so that it is not reported a
      // second time as not numeric.
      const bool countMissing = countText == missing_;
      const bool popMissing = popText == missing_;
      const bool countNumber = !countMissing && rules_.IsNumber(countText, count);
      const bool popNumber = !popMissing && rules_.IsNumber(popText, pop);
      if (countMissing) AddRowMessage(kCountMissing, r, countCol_);
      else if (!countNumber) AddRowMessage("  One or more count values were not numeric.", r, countCol_);
      if (popMissing) AddRowMessage(kPopMissing, r, popCol_);
      else if (!popNumber) AddRowMessage("  One or more population values were not numeric.", r, popCol_);
      // Both numbers are needed from here on. The message already added has cleared result_, so
      // this also ends the loop.
      if (!countNumber || !popNumber) continue;

      // Keeps a zero population from being reported on top of a negative count in the same row.
      bool signProblem = false;
      if (count < 0.0) {
        AddRowMessage(kCountNegative, r, countCol_);
        signProblem = true;
      }
      if (pop < 0.0) {
        AddRowMessage("  There was one or more population values that was less than zero.", r, popCol_);
        signProblem = true;
      }
      // Tested before the division, which a zero population would make meaningless.
      if (pop == 0.0) {
        if (!signProblem)
          AddRowMessage(
              "  There was one or more records where the population was zero.  No Crude Rate is calculated when this "
              "occurs.",
              r, popCol_);
      } else {
        const double rate = count / pop;
        // A count of 0 with a population of 1000 passes under option 1, but fails under option 2.
        if (count == 0.0 && !IsPoissonOrConstant(h))
          AddRowMessage(
              "  The standard error cannot be computed when the count is zero.  This cohort will be bypassed because "
              "of this.",
              r, countCol_);
        if (result_ && rate < 0.0) AddRowMessage("  There was one or more crude rates less than zero.", r, countCol_);
      }
      // Under the log-linear model this adds a second message to a row that has already failed for
      // its zero. A zero count with a non-zero population is let through for the options of
      // IsPoissonOrConstant, in the log model too.
      if (logModel && (pop == 0.0 || (count == 0.0 && !IsPoissonOrConstant(h))))
        AddRowMessage(
            "  The calculated crude rate is zero.  Trendknot cannot process records with dependent variable = 0.  "
            "Trendknot will not analyze by-groups that have this error.",
            r, countCol_);
    }
  });
}

// Works on blocks of numGroups consecutive rows, one row per adjustment group, each block giving
// one rate. The rows must therefore be sorted so that the groups repeat in the same order.
// Structural problems raise exceptions; bad values and zero rates are reported through message_
// and result_.
void knCohortDataManager::ValidateCrudeOrAgeAdjRate(bool ageAdjusted, int32_t numGroups, int32_t cohortNumber,
                                                    bool requireStdPop) {
  KnWithCallpath("ValidateCrudeOrAgeAdjRate()", kClass, [&] {
    const char* source = "ValidateCrudeOrAgeAdjRate";
    const knInputRecords& rows = *pRows_;
    // Age adjustment needs the standard population as weights in any case; requireStdPop asks for
    // its checks without the adjustment.
    const bool useStdPop = ageAdjusted || requireStdPop;
    if (rows.GetNumElements() == 0) KnException::Generate("Cohort Data Vector Empty.", source);
    if (countCol_ < 1) KnException::Generate("Count variable offset is zero or less.", source);
    if (popCol_ < 1) KnException::Generate("Pop variable offset is zero or less.", source);
    if (useStdPop && stdPopCol_ < 1) KnException::Generate("Stnd Pop variable offset is zero or less.", source);
    const knInputRecord& first = rows[0];
    if (first.GetNumElements() == 0) KnException::Generate("Cohort row vector is empty.", source);
    const int32_t fields = static_cast<int32_t>(first.GetNumElements());
    const char* which = nullptr;
    int32_t column = 0;
    // Only the first column found to be out of reach is named, in the order count, population,
    // standard population.
    if (fields < countCol_) {
      which = "count variable (field position ";
      column = countCol_;
    } else if (fields < popCol_) {
      which = "population variable (field position ";
      column = popCol_;
    } else if (useStdPop && fields < stdPopCol_) {
      which = "standard population variable (field position ";
      column = stdPopCol_;
    }
    if (which != nullptr) {
      KnString text;
      text << "Cohort Row Vector does not contain enough elements for rate calculations.  Trendknot is trying to "
              "access the "
           << which << column << "), but the cohort row vector only has " << fields << " fields.";
      KnException::Generate(text.GetCString(), source);
    }

    const int32_t n = static_cast<int32_t>(rows.GetNumElements());
    if (ageAdjusted) {
      if (numGroups < 2)
        KnException::Generate(
            "Adjustment variable has less than 2 groups.  This is invalid for age-adjustment calculations.", source);
      // An incomplete block would shift the groups against their weights: 50 records with 19
      // groups leave 12 over. This is a matter of the data, so the cohort fails without an
      // exception.
      if (n % numGroups != 0) {
        message_ << "  The total number of records for the cohort is not evenly divisible by the number of adjustment "
                    "variable groups.  "
                 << "  Cohort records (all independent variable categories):  " << n
                 << "  Adjustment variable categories:  " << numGroups;
        result_ = false;
      }
    }
    // At least 1, because the row number is taken modulo g below.
    const int32_t g = numGroups < 1 ? 1 : numGroups;
    const char systemThousands[2] = {GetSystemThousandsSeparator(), '\0'};

    // The total standard population, from the first block, once.
    if (useStdPop && totalStdPop_ < 0.0 && result_) {
      double total = 0.0;
      KnVector<double> values;
      // The first g rows hold one standard population for each group, so they suffice: 100 and 300
      // in a block of two give a total of 400. The test against n guards cohorts shorter than a
      // block.
      for (int32_t i = 0; i < g && i < n && result_; ++i) {
        const int32_t r = (cohortNumber - 1) * n + i;
        KnString text = Field(rows[static_cast<uint32_t>(i)], stdPopCol_);
        if (text == missing_) {
          AddRowMessage(
              "  The standard population value read from the data line is missing.  Trendknot cannot calculate "
              "age-adjusted rates for this cohort.",
              r, stdPopCol_);
          break;
        }
        // The system's thousands separators are taken out before the text is tested as a number.
        text.Replace(systemThousands, "", true);
        double value = 0.0;
        if (!rules_.IsNumber(text, value)) {
          AddRowMessage(
              "  One or more standard population values were not numeric or did not match the Thousands and Decimal "
              "separator settings defined in your session.",
              r, stdPopCol_, true);
          break;
        }
        if (value < 0.0) {
          AddRowMessage(
              "  The standard population value read from the data line is negative.  Trendknot cannot calculate "
              "age-adjusted rates for this cohort.",
              r, stdPopCol_);
          break;
        }
        total += value;
        values.AddElement(value);
      }
      // Total and list are stored together and only after a complete read. After a failure the
      // total stays negative, and the next cohort tries again.
      if (result_) {
        totalStdPop_ = total;
        stdPops_ = values;
      }
    }

    const double perN = pSession_->GetInt(knSession::NV_RATES_PER_N);
    const bool logModel = pSession_->GetBool(knSession::NV_LOG_MODEL);
    // The first three sums cover one block and are cleared at its end; totalPop runs over the
    // whole cohort for the test after the loop.
    double countSum = 0.0;
    double popSum = 0.0;
    double blockRate = 0.0;
    double totalPop = 0.0;
    for (int32_t i = 0; i < n && result_; ++i) {
      const knInputRecord& row = rows[static_cast<uint32_t>(i)];
      const int32_t r = (cohortNumber - 1) * n + i;
      const KnString countText = Field(row, countCol_);
      const KnString popText = Field(row, popCol_);
      double count = 0.0;
      double pop = 0.0;
      double stdPop = 0.0;
      // Count, population and standard population are tested independently, so one row can report
      // a problem in each of them before the loop stops.
      if (countText == missing_) {
        AddRowMessage(kCountMissing, r, countCol_);
      } else if (!rules_.IsNumber(countText, count)) {
        AddRowMessage(
            "  One or more count values were not numeric or did not match the Thousands and Decimal separator "
            "settings defined in your session.",
            r, countCol_, true);
      } else if (count < 0.0) {
        AddRowMessage(kCountNegative, r, countCol_);
      }
      if (popText == missing_) {
        AddRowMessage(kPopMissing, r, popCol_);
      } else if (!rules_.IsNumber(popText, pop)) {
        AddRowMessage(
            "  One or more population values were not numeric or did not match the Thousands and Decimal separator "
            "settings defined in your session.",
            r, popCol_, true);
      } else if (pop < 0.0) {
        AddRowMessage("  There was one or more population values less than zero.", r, popCol_);
      }
      if (useStdPop) {
        const KnString stdText = Field(row, stdPopCol_);
        // IsNumber also fills stdPop, which the block rate below uses as the weight of this row,
        // so this test is needed even where no message results.
        if (stdText != missing_ && rules_.IsNumber(stdText, stdPop) && stdPop < 0.0)
          AddRowMessage("  There was one or more standard population value less than zero.", r, stdPopCol_);
      }
      // Leaves before the sums, so that values which failed a test do not enter a rate.
      if (!result_) break;

      // rate of a block = sum over its rows of c / P x R x p / S.
      countSum += count;
      popSum += pop;
      totalPop += pop;
      // With R = 1000 and S = 400, the rows 5 / 1000 with p = 100 and 6 / 2000 with p = 300 add
      // 1.25 and 2.25, a block rate of 3.5. A row without population adds nothing, and neither it
      // nor a zero total is divided by.
      if (ageAdjusted && pop != 0.0 && totalStdPop_ != 0.0) blockRate += count / pop * perN * stdPop / totalStdPop_;
      // True at the last row of a block: for g = 3 at i = 2, 5, 8 and so on.
      if ((i + 1) % g == 0) {
        if (logModel) {
          // Only the rate of the whole block matters here. Single groups may have a count of zero
          // as long as another group of the block contributes to the rate.
          if (ageAdjusted && blockRate == 0.0) {
            message_ << kAgeAdjZero << " (Row = " << i << ")  ";
            result_ = false;
          } else if (!ageAdjusted && (countSum == 0.0 || popSum == 0.0)) {
            // Without adjustment the rate comes from the sums of the block, so a zero in either
            // sum leaves no rate whose logarithm could be taken.
            message_ << kLogZeroBlock << " (Row = " << i << ")  ";
            result_ = false;
          }
        }
        // Without this the next block would inherit the sums, and a zero rate in it would go
        // unnoticed.
        countSum = popSum = blockRate = 0.0;
      }
    }
    // Matters without the log-linear model, where a block with a zero rate is accepted: some
    // blocks may lack a population, but not all of them. Under the log model the first such block
    // has already failed the cohort.
    if (ageAdjusted && result_ && totalPop == 0.0) {
      message_ << "  The total population for this cohort is zero.  Trendknot cannot compute age-adjusted rates when "
                  "this occurs.";
      result_ = false;
    }
  });
}

// The count column holds the numerator and the population column the denominator. As for crude
// rates, a column that cannot be used raises an exception, and the first bad row ends the loop.
void knCohortDataManager::ValidateProportionPercent(int32_t cohortNumber) {
  KnWithCallpath("ValidateProportionPercent()", kClass, [&] {
    const char* source = "ValidateProportionPercent";
    const knInputRecords& rows = *pRows_;
    if (rows.GetNumElements() == 0) KnException::Generate("Cohort Data Vector Empty.", source);
    if (countCol_ < 1 || popCol_ < 1)
      KnException::Generate("Numerator or Denominator variable offset is zero or less.", source);
    const knInputRecord& first = rows[0];
    if (first.GetNumElements() == 0) KnException::Generate("Cohort row vector is empty.", source);
    const int32_t fields = static_cast<int32_t>(first.GetNumElements());
    if (fields < countCol_ || fields < popCol_)
      KnException::Generate("Cohort Row Vector does not contain enough elements for percent or proportion calculations.",
                            source);
    const bool percent = pSession_->GetInt(knSession::NV_DEPVAR_TYPE) == knSession::DV_PERCENT;
    const int32_t h = pSession_->GetInt(knSession::NV_HETEROSCEDASTICITY);
    const int32_t n = static_cast<int32_t>(rows.GetNumElements());
    for (int32_t i = 0; i < n && result_; ++i) {
      const knInputRecord& row = rows[static_cast<uint32_t>(i)];
      const int32_t r = (cohortNumber - 1) * n + i;
      const KnString numText = Field(row, countCol_);
      const KnString denText = Field(row, popCol_);
      double num = 0.0;
      double den = 0.0;
      const bool numMissing = numText == missing_;
      const bool denMissing = denText == missing_;
      const bool numNumber = !numMissing && rules_.IsNumber(numText, num);
      const bool denNumber = !denMissing && rules_.IsNumber(denText, den);
      if (numMissing) AddRowMessage("  There was one or more missing numerator values.", r, countCol_);
      else if (!numNumber) AddRowMessage("  One or more numerator values were not numeric.", r, countCol_);
      if (denMissing) AddRowMessage("  There was one or more missing denominator values.", r, popCol_);
      else if (!denNumber) AddRowMessage("  One or more denominator values were not numeric.", r, popCol_);
      if (!numNumber || !denNumber) continue;
      // The order of the tests matters: zero is excluded before the division, then negative
      // values, then a numerator above the denominator. For example, 12 / 10 gets past the first
      // two and stops at the third, while 10 / 10 is accepted.
      if (den == 0.0) {
        AddRowMessage(
            "  There was one or more records where the denominator was zero.  A Proportion or Percentage will NOT be "
            "computed when this happens.",
            r, popCol_);
      } else if (num < 0.0 || den < 0.0) {
        AddRowMessage(
            "  There was one or more records where the numerator or denominator was negative.  A Proportion or "
            "Percentage will NOT be computed when this happens.",
            r, countCol_);
      } else if (num > den) {
        AddRowMessage(
            "  There was one or more records where the numerator was greater than the denominator.  A Proportion or "
            "Percentage will NOT be computed when this happens.",
            r, countCol_);
      } else {
        const double p = num / den;
        // Only option 0 accepts a numerator of zero here, a narrower rule than the one for crude
        // rates.
        if (num == 0.0 && h != 0)
          AddRowMessage(
              "  The standard error cannot be computed when the numerator is zero.  This cohort will be bypassed "
              "because of this.",
              r, countCol_);
        if (p < 0.0) {
          AddRowMessage(percent ? "  There was one or more percentages less than zero."
                                : "  There was one or more proportions less than zero.",
                        r, countCol_);
        } else if (!percent && p > 1.0) {
          AddRowMessage("  There was one or more proportions greater than 1.0 (numerator greater than denominator).",
                        r, countCol_);
        }
      }
    }
  });
}

// Checks a dependent variable that was read instead of calculated. All types are tested for
// missing values; only proportions and percentages are also tested for being numeric, so a count
// or rate that is not a number passes this method.
void knCohortDataManager::ValidateDependentVar(int32_t column, int32_t cohortNumber) {
  KnWithCallpath("ValidateDependentVar()", kClass, [&] {
    const knInputRecords& rows = *pRows_;
    const int32_t type = pSession_->GetInt(knSession::NV_DEPVAR_TYPE);
    const int32_t n = static_cast<int32_t>(rows.GetNumElements());
    for (int32_t i = 0; i < n && result_; ++i) {
      const knInputRecord& row = rows[static_cast<uint32_t>(i)];
      // A column that is not assigned or that this row lacks is passed over silently, unlike in
      // Field, where it would count as missing.
      if (column < 1 || static_cast<uint32_t>(column) > row.GetNumElements()) continue;
      const int32_t r = (cohortNumber - 1) * n + i;
      const KnString& value = row[static_cast<uint32_t>(column - 1)];
      const bool missing = value == missing_;
      if (missing) AddRowMessage("  One or more dependent variable values are missing.", r, column);
      // The other types are done after the test for missing values.
      if (type != knSession::DV_PROPORTION && type != knSession::DV_PERCENT) continue;
      const bool proportion = type == knSession::DV_PROPORTION;
      KnString deblanked = value;
      // Without its blanks, a text made up of blanks alone becomes empty and can be recognised
      // below.
      deblanked.Compress(' ');
      double number = 0.0;
      // A missing proportion or percentage thus gets two messages, the general one above and this
      // one naming the type.
      if (missing) {
        AddRowMessage(proportion ? "  One or more proportion values are missing."
                                 : "  One or more percentage values are missing.",
                      r, column);
      } else if (!rules_.IsNumber(value, number)) {
        AddRowMessage(proportion ? "  One or more proportion values were not numeric."
                                 : "  One or more percentage values were not numeric.",
                      r, column);
      } else if (deblanked.GetIsEmpty()) {
        // Reached only for a text that IsNumber has accepted; a blank text that it refuses is
        // reported as not numeric instead.
        AddRowMessage(proportion ? "  One or more proportion values are blank."
                                 : "  One or more percentage values are blank.",
                      r, column);
      }
    }
  });
}
