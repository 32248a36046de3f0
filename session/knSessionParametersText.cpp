// knSession: the session set-up rendered as readable text (the run summary
// of an output) and the older short list of run parameters.

#include <cstdint>
#include <ctime>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

// Turns the session's options into readable text in two forms. The long summary is assembled in
// memory by GetSessionParametersAsText, which passes one TextBuilder through its sections and to
// the helpers for variable names and AAPC ranges; WriteParametersTextNew then puts the finished
// text into a file. WriteParametersText builds no summary and writes its shorter list straight to
// the file, line by line. Both forms only read the session, and several option codes are
// translated to names separately in each, so a new code needs its name in both places.
constexpr const char* kClass = "knSession";
constexpr const char* kIndentUnit = "    ";

// Builds the summary one line at a time: indent (0, 1 or 2 units of four
// spaces), label, value, line end.
class TextBuilder {
 public:
  // The line end is kept as a copy, so the builder does not depend on the caller's string staying
  // alive.
  explicit TextBuilder(const KnString& lineEnd) : lineEnd_(lineEnd) {}

  // No column padding is computed: the tabs and spaces at the end of each label do the aligning,
  // so changing a label's length can mean changing its tabs. An empty value leaves the label and
  // its trailing tabs on the line.
  void Line(int32_t indent, const char* label, const KnString& value) {
    Begin(indent, label);
    text_ << value << lineEnd_;
  }
  void Line(int32_t indent, const char* label) { Line(indent, label, KnString()); }
  void Line(int32_t indent, const char* label, int32_t value) {
    KnString number;
    number << value;
    Line(indent, label, number);
  }
  // Indent and label without the line end (for lines whose value follows).
  void Begin(int32_t indent, const char* label) {
    // An indent of zero adds nothing. The line stays open after this call, so whatever is added
    // next continues on it until End, Line or Blank supplies the line end.
    for (int32_t i = 0; i < indent; ++i) text_ << kIndentUnit;
    text_ << label;
  }
  void Append(const KnString& value) { text_ << value; }
  void End() { text_ << lineEnd_; }
  // Writes line ends only. After a finished line, Blank(2) gives two empty lines; after an open
  // Begin, the first of them would merely close that line.
  void Blank(int32_t count = 1) {
    for (int32_t i = 0; i < count; ++i) text_ << lineEnd_;
  }
  // Refers to the builder's own string, so it is valid only while the builder lives; the summary
  // returns a KnString by value, which copies it out in time.
  const KnString& Text() const { return text_; }

 private:
  KnString lineEnd_;
  KnString text_;
};

// A double in C fixed-point notation with the given number of decimals.
KnString Fixed(double value, int32_t decimals) {
  // The asterisk takes the number of decimals from the argument list, where printf expects a plain
  // int, hence the cast. Fixed(0.05, 4) gives "0.0500".
  KnString text;
  text.printf("%.*f", static_cast<int>(decimals), value);
  return text;
}

// Wraps the getter that fills an out parameter, so an option can be used directly as an argument
// of Line.
KnString StringOption(const knSession& session, int32_t id) {
  KnString value;
  session.GetString(id, value);
  return value;
}

// Code 5 keeps its name although the method is retired, so a stored session that asks for it can
// still be described. A code outside 0 to 6 gives an empty text, and the summary line then shows
// its label alone. WriteParametersText has its own switch over the same codes.
const char* ModelSelectionName(int32_t method) {
  switch (method) {
    case 0:
      return "Permutation Test";
    case 1:
      return "Bayesian Information Criterion (BIC)";
    case 2:
      return "Modified Bayesian Information Criterion (MBIC)";
    case 3:
      return "Bayesian Information Criterion 3 (BIC3)";
    case 4:
      return "Data Dependent Selection";
    case 5:
      return "Weighted Bayesian Information Criterion Alternative (WBIC-Alt)";
    case 6:
      return "Weighted Bayesian Information Criterion(WBIC)";
    default:
      return "";
  }
}

// Code 0 has no entry because the caller prints "None" for it before coming here. Other unlisted
// codes give an empty text.
const char* JumpModelName(int32_t model) {
  switch (model) {
    case 1:
      return "Jump Model";
    case 2:
      return "Comparability Ratio";
    case 3:
      return "Jump Model & Comparability Ratio";
    case 4:
      return "Jump Model & Standard Analysis";
    case 5:
      return "Comparability Ratio & Standard Analysis";
    case 6:
      return "Jump Model, Comparability Ratio, and Standard Analysis";
    default:
      return "";
  }
}

// The dependent-variable name lines of the "Dependent Variable" block.
void AppendVariableNames(const knSession& s, TextBuilder& out) {
  using S = knSession;
  // The type code t selects the label, while the run type selects which group of labels applies. A
  // combination without a branch adds no line at all.
  const int32_t t = s.GetInt(S::NV_DEPVAR_TYPE);
  const bool calculated = s.GetBool(S::NV_DEPVAR_CALCULATED);
  // Calculated takes precedence: when both flags are set, the session is described as calculated.
  // The "Run Type" line of the summary tests the flags in the same order, and the two must stay in
  // step.
  const bool delaySession = s.GetInt(S::NV_DELAY_DATA) == 1 && !calculated;
  // A calculated variable has no column of its own, so the columns it is computed from are listed.
  // Types 2 and 3 reuse the count and population options under the labels numerator and
  // denominator; type 4 adds the adjustment and standard population variables.
  if (calculated) {
    if (t == 1) {
      out.Line(2, "Count Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
      out.Line(2, "Population Variable Name\t\t\t", StringOption(s, S::SV_POP_VAR));
    } else if (t == 2 || t == 3) {
      out.Line(2, "Numerator Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
      out.Line(2, "Denominator Variable Name\t\t\t", StringOption(s, S::SV_POP_VAR));
    } else if (t == 4) {
      out.Line(2, "Adjustment Variable Name\t\t\t", StringOption(s, S::SV_ADJUST_VAR));
      out.Line(2, "Count Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
      out.Line(2, "Population Variable Name\t\t\t", StringOption(s, S::SV_POP_VAR));
      out.Line(2, "Standard Population Variable Name\t\t", StringOption(s, S::SV_STDPOP_VAR));
    }
  } else if (delaySession) {
    out.Line(2, "Delay Variable Name\t\t\t\t", StringOption(s, S::SV_DELAY_VAR));
    // Mode 2 runs delay and non-delay data together, so the non-delay column is named as well. In
    // other modes the delay variable is the only line.
    if (s.GetInt(S::NV_DELAY_MODE) == 2) {
      if (t == 0) {
        out.Line(2, "Count Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
      } else if (t == 1) {
        out.Line(2, "Crude Rate Variable Name\t\t\t", StringOption(s, S::SV_RATE_VAR));
      } else if (t == 4) {
        out.Line(2, "Age-Adjusted Rate Variable Name\t\t", StringOption(s, S::SV_RATE_VAR));
      }
    }
  } else {
    // For provided data, types 0 and 5 take the column name from the count option, and types 1 to
    // 4 from the rate option.
    switch (t) {
      case 0:
        out.Line(2, "Count Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
        break;
      case 1:
        out.Line(2, "Crude Rate Variable Name\t\t\t", StringOption(s, S::SV_RATE_VAR));
        break;
      case 2:
        out.Line(2, "Proportion Variable Name\t\t\t", StringOption(s, S::SV_RATE_VAR));
        break;
      case 3:
        out.Line(2, "Percent Variable Name\t\t\t", StringOption(s, S::SV_RATE_VAR));
        break;
      case 4:
        out.Line(2, "Age-Adjusted Rate Variable Name\t\t", StringOption(s, S::SV_RATE_VAR));
        break;
      case 5:
        out.Line(2, "Other Variable Name\t\t\t", StringOption(s, S::SV_COUNT_VAR));
        break;
      default:
        break;
    }
  }
}

// The AAPC range lines (indent 2) over the independent variable's value
// texts w1 .. wn.
void AppendAAPCRanges(const knSession& s, int32_t precision, TextBuilder& out) {
  KnVector<KnString> values;
  s.GetAAPCRangeValues(&values);
  const int32_t n = static_cast<int32_t>(values.GetNumElements());
  // Besides printing the notice, this return protects the lookup of the last value below: with n =
  // 0 the index n - 1 would turn into 4294967295 when cast to unsigned.
  if (n == 0) {
    out.Line(2, "No AAPC Ranges Set");
    return;
  }
  const knAAPCRanges ranges = s.GetAAPCRanges();
  const KnVector<int32_t> lastObs = ranges.GetLastObsVector();
  // Starts and ends are parallel lists: entry k of each forms one custom range. The loop below is
  // bounded by the starts alone, so there must be at least as many ends.
  const KnVector<double> starts = ranges.GetStartRangeVector();
  const KnVector<double> ends = ranges.GetEndRangeVector();
  // A reference into values, which therefore must not be changed while the ranges are being
  // listed.
  const KnString& last = values.GetElement(static_cast<uint32_t>(n - 1));

  if (ranges.GetFullRange()) {
    KnString value(values.GetElement(0));
    value << " - " << last;
    out.Line(2, "Full Range\t\t\t\t\t", value);
  }
  // Only the first two last-N entries are listed. An N that does not fit
  // the values (below 1 or above n) has no range: the AAPC calculation skips
  // it too, so the summary leaves its line out instead of failing.
  const uint32_t listed = lastObs.GetNumElements() < 2 ? lastObs.GetNumElements() : 2;
  // The limit of two applies to the entries looked at, not to the lines printed. With entries 0, 5
  // and 3, the 0 is skipped, the 5 is listed and the 3 is never reached.
  for (uint32_t i = 0; i < listed; ++i) {
    const int32_t lastN = lastObs.GetElement(i);
    if (lastN < 1 || lastN > n) continue;
    KnString label("The Last ");
    label << lastN << " Observations\t\t\t";
    // The range starts lastN values before the end of the list. With the ten values 2001 to 2010
    // and lastN = 5, the index is 10 - 5 = 5, which holds 2006, giving "2006 - 2010". lastN = n
    // gives index 0, the whole list.
    KnString value(values.GetElement(static_cast<uint32_t>(n - lastN)));
    value << " - " << last;
    out.Line(2, label.GetCString(), value);
  }
  // Custom ranges are stored as numbers, not as positions in the value list, so they are formatted
  // here with the caller's precision: with precision 0, 2000.0 and 2005.0 give "2000 - 2005".
  // Numbering starts at 1.
  for (uint32_t k = 0; k < starts.GetNumElements(); ++k) {
    KnString label("Custom Range ");
    label << static_cast<int32_t>(k + 1) << "\t\t\t\t";
    KnString value = Fixed(starts.GetElement(k), precision);
    value << " - " << Fixed(ends.GetElement(k), precision);
    out.Line(2, label.GetCString(), value);
  }
}

}  // namespace

// The sections follow the tabs named in their headings. Selection, interval method and jump model
// are each read once in their own section and used again under Session Preferences, so those
// locals must stay in scope to the end.
KnString knSession::GetSessionParametersAsText(const KnString& lineEnd, const KnString& outputFileName,
                                               int64_t creationTime, double executionSeconds,
                                               int32_t rangePrecision) const {
  return KnWithCallpath("GetSessionParametersAsText()", kClass, [&]() -> KnString {
    TextBuilder out(lineEnd);
    // Scratch buffer for the name getters and for number formatting. Each result is wrapped in a
    // new KnString before the buffer is used again.
    KnString value;

    // Header.
    out.Line(0, "Trendknot Regression Program Version                          \t", StringOption(*this, SV_PROGRAM_VERSION));
    out.Line(1, "Trendknot Output (KNO) File Name                              \t", outputFileName);
    {
      // Shown in the local time zone. If the time cannot be converted, the stamp stays empty and
      // the line is still printed. With a four-digit year the format needs 19 characters and the
      // NUL.
      const std::time_t created = static_cast<std::time_t>(creationTime);
      std::tm local{};
      char stamp[64] = "";
      if (localtime_r(&created, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &local);
      out.Line(1, "KNO Created                                                   \t\t", KnString(stamp));
    }
    // Whole seconds; a negative or unusable time shows as none.
    const int32_t seconds = (executionSeconds > 0.0 && executionSeconds < 2147483647.0)
                                ? static_cast<int32_t>(executionSeconds)
                                : 0;
    // A run of less than a second reads "0 seconds", not an empty time.
    const bool measured = executionSeconds >= 0.0 && executionSeconds < 2147483647.0;
    // Fractions are cut off: 59.9 counts as 59 seconds. A time of 0.4 gives seconds = 0 with
    // measured true, hence "0 seconds"; a time of -1 also gives 0, but measured is false, so
    // GetElapsedTimeText(0) supplies the text. NaN fails both range tests and goes the same way as
    // -1. The upper bound keeps the cast within int32_t.
    out.Line(1, "KNO Execution Time                                          \t\t",
             measured && seconds == 0 ? KnString("0 seconds") : GetElapsedTimeText(seconds));
    out.Blank(2);

    // Input File Tab.
    out.Line(0, "Input File Tab");
    out.Line(1, "Data File                                                     \t\t", StringOption(*this, SV_INPUT_FILE));
    out.Line(1, "File Has Column Headers\t\t\t\t", KnString(GetBool(NV_HAS_COLUMN_HEADERS) ? "Yes" : "No"));
    out.Line(1, "Field Delimiter\t\t\t\t\t", KnString(GetFieldDelimiterName(value, GetInt(NV_FIELD_DELIMITER))));
    out.Line(1, "Missing Character\t\t\t\t", KnString(GetMissingStringName(value)));
    out.Line(1, "Thousands Separator\t\t\t\t", KnString(GetInt(NV_THOUSANDS_SEPARATOR) != 0 ? "Comma" : "Period"));
    out.Line(1, "Decimal Separator\t\t\t\t", KnString(GetInt(NV_DECIMAL_SEPARATOR) == 1 ? "Comma" : "Period"));
    out.Blank();
    out.Line(1, "Independent Variable");
    out.Line(2, "Variable Name\t\t\t\t", KnString(GetKNVar(KV_INDEPENDENT).GetName()));
    out.Line(2, "Interval Type\t\t\t\t\t", StringOption(*this, SV_INTERVAL_NAME));
    KnString excluded;
    // The flag decides, not the list: with the flag off the line reads "None" even if points are
    // stored.
    if (GetBool(NV_HAS_EXCLUDED_POINTS)) {
      for (int32_t i = 0; i < GetExcludedDataPointsVectorSize(); ++i) {
        if (i > 0) excluded << ", ";
        excluded << GetExcludedDataPoint(i);
      }
    } else {
      excluded = "None";
    }
    out.Line(2, "Excluded Data Point(s)\t\t\t\t", excluded);
    // The buffer still holds the text of an earlier name getter, and << appends, so it must be
    // emptied first.
    value.Clear();
    value << GetDouble(NV_SHIFT_DATA_POINTS);
    out.Line(2, "Shift Data Points By\t\t\t\t", value);
    out.Blank();

    out.Line(1, "Dependent Variable");
    const bool calculated = GetBool(NV_DEPVAR_CALCULATED);
    if (calculated) {
      out.Line(2, "Run Type\t\t\t\t\t", KnString("Calculated"));
    } else if (GetInt(NV_DELAY_DATA) == 1) {
      // Only modes 1 and 2 have a name. For another mode the line is left open, and the "Dependent
      // Variable Type" line that follows continues on the same row.
      const int32_t mode = GetInt(NV_DELAY_MODE);
      if (mode == 1) {
        out.Line(2, "Run Type\t\t\t\t\t", KnString("Delay Adjusted Data"));
      } else if (mode == 2) {
        out.Line(2, "Run Type\t\t\t\t\t", KnString("Delay and Non-Delay Data"));
      } else {
        out.Begin(2, "Run Type\t\t\t\t\t");  // no value and no line end, as the summary has always shown it
      }
    } else {
      out.Line(2, "Run Type\t\t\t\t\t", KnString("Provided"));
    }
    out.Line(2, "Dependent Variable Type\t\t\t", KnString(GetDepVarTypeName(value)));
    // Sessions saved before 5.032 do not hold the variable names.
    if (GetProgramVersAsDouble() >= 5.032) AppendVariableNames(*this, out);
    out.Blank();

    out.Line(1, "By-Variables");
    out.Line(2, "Number of Variables\t\t\t\t", GetNumByVars());
    // k counts from 1 for the label, while GetByVar counts from 0, hence k - 1.
    for (int32_t k = 1; k <= GetNumByVars(); ++k) {
      KnString label("Variable #");
      label << k << "\t\t\t\t\t";
      out.Line(2, label.GetCString(), KnString(GetByVar(static_cast<int16_t>(k - 1)).GetName()));
    }
    out.Line(2, "Number of Cohorts\t\t\t\t", GetUserSelectedUseCohortSize());
    out.Line(2, "Number of Excluded Cohorts\t\t\t", GetNumExcludedCohorts());
    out.Blank();

    out.Line(1, "Heteroscedastic/Correlated Errors Option");
    out.Line(2, "Selected Option\t\t\t\t", KnString(GetHeterName(value, calculated)));
    const int32_t heter = GetInt(NV_HETEROSCEDASTICITY);
    // The second line depends on the option: a variance-covariance matrix shows its file name, the
    // two Poisson options show nothing more, and the rest show the errors model.
    if (heter == HETER_VCV_MATRIX) {
      out.Line(2, "Variance-Covariance Matrix Filename\t\t", StringOption(*this, SV_VCV_FILE));
    } else if (heter != HETER_POISSON && heter != HETER_POISSON_CRUDE_RATE) {
      out.Line(2, "Errors Model To Fit\t\t\t\t", KnString(GetAutoCorrName(value)));
    }
    out.Blank();
    out.Line(1, "Log Transformation\t\t\t\t", KnString(GetBool(NV_LOG_MODEL) ? "Yes {ln(y) = xb}" : "No {y = xb}"));
    out.Blank(2);

    // Method and Parameters Tab.
    out.Line(0, "Method and Parameters Tab");
    out.Line(1, "Method");
    out.Line(2, "Selected Method\t\t\t\t", KnString(GetInt(NV_FIT_METHOD) != 0 ? "Hudson's" : "Grid Search"));
    out.Line(2, "Min. Obs. From Trendknot to End of Data\t\t", GetInt(NV_MIN_OBS_END));
    out.Line(2, "Min. Obs. Between Two Trendknots\t\t", GetInt(NV_MIN_OBS_BETWEEN));
    out.Line(2, "Points Between Adjacent Observed X Values\t", GetInt(NV_GRID_POINTS_BETWEEN));
    // With the option off, "NA" is printed in place of the threshold, so a stored but unused
    // number is not mistaken for an active one.
    out.Line(2, "Min. % Points Diff. Between APC Segments\t",
             GetBool(NV_MADWD) ? Fixed(GetDouble(NV_MADWD_MIN_PPD), 4) : KnString("NA"));
    out.Blank();
    out.Line(1, "Number of Trendknots");
    out.Line(2, "Minimum\t\t\t\t\t", GetInt(NV_MIN_KNOTS));
    out.Line(2, "Maximum\t\t\t\t\t", GetInt(NV_MAX_KNOTS));
    out.Blank();
    out.Line(1, "AAPC Segment Ranges");
    AppendAAPCRanges(*this, rangePrecision, out);
    out.Blank();

    out.Line(1, "Model Selection Method");
    const int32_t selection = GetInt(NV_MODEL_SELECTION);
    out.Line(2, "Selected Method\t\t\t\t", KnString(ModelSelectionName(selection)));
    // The significance level and permutation count matter only to the permutation test, so other
    // methods leave them out. The seed further down follows the same condition.
    if (selection == SEL_PERMUTATION) {
      out.Line(2, "Overall Significance Level of Permutation Tests\t", Fixed(GetDouble(NV_PERM_OVERALL_ALPHA), 4));
      out.Line(2, "Number of Permutations for Each Test\t\t", GetInt(NV_NUM_PERMUTATIONS));
    }
    out.Blank();
    out.Line(1, "APC/AAPC/Tau Confidence Intervals");
    const int32_t ciMethod = GetInt(NV_CI_METHOD);
    // An interval method other than these two gives an empty name.
    KnString method(ciMethod == CI_PARAMETRIC ? "Parametric" : ciMethod == CI_EMPIRICAL_QUANTILE ? "Empirical Quantile" : "");
    if (GetBool(NV_EMPQ_FINAL_MODEL_ONLY)) method << " Final Selected Model Only";
    out.Line(2, "Method\t\t\t\t\t", method);
    KnString notice;
    GetString(SV_RUN_NOTICE, notice);
    if (!notice.GetIsEmpty()) out.Line(2, "Notice\t\t\t\t\t", notice);
    if (ciMethod == CI_EMPIRICAL_QUANTILE) out.Line(2, "Number of Resamples\t\t\t\t", GetInt(NV_NUM_RESAMPLES));
    out.Blank(2);

    // Advanced Analysis Tools Tab.
    out.Line(0, "Advanced Analysis Tools Tab");
    // The line is left open because its value depends on the branch taken. Each branch must append
    // its value and call End before it adds lines of its own.
    out.Begin(1, "Selected Advanced Analysis\t\t\t");
    const int32_t jumpModel = GetInt(NV_JUMP_CR_MODEL);
    // Pairwise comparison is tested first, so it is the analysis named here whatever the jump
    // model code is.
    if (GetInt(NV_ADVANCED_ANALYSIS) == 1) {
      out.Append(KnString("Pairwise Comparison"));
      out.End();
      out.Line(1, "Comparison Type\t\t\t\t", KnString(GetInt(NV_COMPARISON_TYPE) == 0 ? "Parallel" : "Coincident"));
      out.Line(1, "Significance Level of Permutation Tests\t\t", Fixed(GetDouble(NV_PAIRWISE_ALPHA), 4));
      out.Line(1, "Permutations to Perform for Each Test\t\t", GetInt(NV_PAIRWISE_PERMUTATIONS));
    } else if (jumpModel == 0) {
      out.Append(KnString("None"));
      out.End();
    } else {
      out.Append(KnString(JumpModelName(jumpModel)));
      out.End();
      out.Line(1, "Jump Location\t\t\t\t\t", Fixed(GetDouble(NV_JUMP_LOCATION), 2));
      // Model 1 shows the jump location alone. The ratio and its variance get nine decimals
      // because a variance can be tiny: 0.000012345 would read "0.0000" with the four decimals
      // used for significance levels.
      if (jumpModel >= 2 && jumpModel <= 6) {
        out.Line(1, "Comparability Ratio\t\t\t\t", Fixed(GetDouble(NV_COMPARABILITY_RATIO), 9));
        out.Line(1, "Variance of CR\t\t\t\t\t", Fixed(GetDouble(NV_CR_VARIANCE), 9));
      }
    }
    out.Blank(2);

    // Session Preferences.
    out.Line(0, "Session Preferences");
    out.Line(1, "Trendknot Significance Level\t\t\t", Fixed(GetDouble(NV_KNOT_SIG_LEVEL), 4));
    out.Line(1, "APC Significance Level\t\t\t\t", Fixed(GetDouble(NV_APC_SIG_LEVEL), 4));
    out.Line(1, "AAPC Significance Level\t\t\t\t", Fixed(GetDouble(NV_AAPC_SIG_LEVEL), 4));
    // Depends on the jump model code alone, not on which analysis was named above.
    if (jumpModel != 0) {
      out.Line(1, "Jump Value and CR Significance Level\t\t", Fixed(GetDouble(NV_JUMP_CR_SIG_LEVEL), 4));
    }
    if (selection == SEL_PERMUTATION) out.Line(1, "Seed for Randomly Permuting Data\t\t", GetInt(NV_PERM_SEED));
    if (ciMethod == CI_EMPIRICAL_QUANTILE) {
      // The seed value is listed only for the varying type; a constant seed is described by its
      // type alone.
      if (GetInt(NV_EMPQ_SEED_TYPE) == EMPQ_SEED_CONSTANT) {
        out.Line(1, "Empirical Quantile Seed Type\t\t\t", KnString("Constant Seed"));
      } else {
        out.Line(1, "Empirical Quantile Seed Type\t\t\t", KnString("Varying Seed"));
        out.Line(1, "Seed Value\t\t\t", GetInt(NV_EMPQ_SEED));
      }
    }
    return out.Text();
  });
}

void knSession::WriteParametersTextNew(const char* fileName, const KnString& lineEnd, double executionSeconds,
                                       int64_t creationTime, const KnString& outputFileName,
                                       int32_t rangePrecision) const {
  KnWithCallpath("WriteParametersTextNew()", kClass, [&] {
    // The text is complete before the file is opened, so an exception while building it leaves the
    // file untouched.
    const KnString text =
        GetSessionParametersAsText(lineEnd, outputFileName, creationTime, executionSeconds, rangePrecision);
    // Binary mode keeps the caller's line end exactly as passed in, with no newline translation by
    // the platform. Append mode puts the text after what the file already holds.
    KnIO_File file(fileName, KnIO_File::ModeWrite | KnIO_File::ModeBinary | KnIO_File::ModeAppend);
    file.WriteString(text.GetCString());  // the text and one NUL byte
    file.Close();
  });
}

// Unlike the long summary, this takes no line end from the caller: the file is opened in text mode
// and WriteLine ends each line.
void knSession::WriteParametersText(const char* fileName) const {
  KnWithCallpath("WriteParametersText", kClass, [&] {
    KnIO_File file(fileName, KnIO_File::ModeWrite | KnIO_File::ModeText | KnIO_File::ModeAppend);
    // One buffer serves all lines: the assignment starts a new text and << extends it, so each
    // line must begin with an assignment.
    KnString line;
    auto write = [&file](const KnString& text) { file.WriteLine(text.GetCString()); };

    // The leading newline leaves an empty line between this list and earlier content of the file.
    line = "\nMinimum Number of TrendKnots = ";
    line << GetInt(NV_MIN_KNOTS);
    write(line);
    line = "Maximum Number of TrendKnots = ";
    line << GetInt(NV_MAX_KNOTS);
    write(line);
    write(KnString(GetInt(NV_FIT_METHOD) == 1 ? "Method = Hudson's" : "Method = Grid Search"));

    const int32_t selection = GetInt(NV_MODEL_SELECTION);
    if (selection == SEL_PERMUTATION) {
      write(KnString("Model Selection Method = Permutation Test"));
      line = "Permutation Option = ";
      // Only the permutation test has this extra line. An unlisted code is reported as "Unknown
      // Value", whereas an unlisted selection method below leaves its name empty.
      switch (GetInt(NV_PERM_PVALUE_METHOD)) {
        case 0:
          line << "B_VALUE";
          break;
        case 1:
          line << "CURTAILED";
          break;
        case 2:
          line << "FIXED";
          break;
        default:
          line << "Unknown Value";
          break;
      }
      write(line);
    } else {
      line = "Model Selection Method = ";
      switch (selection) {
        case 1:
          line << "Bayesian Information Criterion (BIC)";
          break;
        case 2:
          line << "Modified Bayesian Information Criterion (MBIC)";
          break;
        case 3:
          line << "Bayesian Information Criterion 3 (BIC3)";
          break;
        case 4:
          line << "Data Dependent Selection";
          break;
        case 5:
          line << "Weighted Bayesian Information Criterion Alternative (WBIC-Alt)";
          break;
        case 6:
          line << "Weighted Bayesian Information Criterion (WBIC)";
          break;
        default:
          break;
      }
      write(line);
    }
    // Written for every selection method, as is the seed at the end; the long summary shows both
    // only for the permutation test.
    line = "Number of Permutations = ";
    line << GetInt(NV_NUM_PERMUTATIONS);
    write(line);
    line = "Number of Cores Used = ";
    line << GetNumCores();
    write(line);
    line = "Trendknot Alpha Level = ";
    // The levels go through the stream operator of KnString, not through Fixed, so they need not
    // match the four-decimal form of the long summary.
    line << GetDouble(NV_KNOT_SIG_LEVEL);
    write(line);
    line = "APC Alpha Level = ";
    line << GetDouble(NV_APC_SIG_LEVEL);
    write(line);
    line = "AAPC Alpha Level = ";
    line << GetDouble(NV_AAPC_SIG_LEVEL);
    write(line);
    // Code 0 means no jump or comparability ratio model, so there is no level to report.
    if (GetInt(NV_JUMP_CR_MODEL) != 0) {
      line = "Jump/Comparability Ratio Model Alpha Level = ";
      line << GetDouble(NV_JUMP_CR_SIG_LEVEL);
      write(line);
    }
    line = "\nRandom Number Generation Seed = ";
    line << GetInt(NV_PERM_SEED);
    write(line);
    file.Close();
  });
}
