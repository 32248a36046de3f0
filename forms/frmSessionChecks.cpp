// The session window's checks before a run, a verification or a save.
#include "forms/frmSessionChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/KnFormat.h"
#include "core/KnText.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "input/knCohortManager.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// Upper limits used by the checks below; the messages print them from here, so text and test stay
// in step.
constexpr int32_t kMaxKnotsAllowed = 9;
constexpr int32_t kMaxPermutations = 10000;
constexpr const char* kMethod = "Method and Parameters Tab:  ";
// Column name that marks a header cell with no text; CheckParameters searches the column list for
// exactly this string.
constexpr const char* kMissingHeader = "<MISSING HEADER>";

// Real numbers as the string class writes them: six decimals.
std::string Real(double value) {
  // Large enough for the limits and locations printed here; snprintf cuts a longer result instead
  // of overrunning the buffer. 0.01 comes out as 0.010000.
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// Blanks alone count as empty, so a box holding only spaces is reported as missing rather than as
// a bad number.
bool IsEmpty(const std::string& text) { return KnTrim(text).empty(); }

// An integer box: digits with an optional leading minus and the page's
// thousands separator between digits.
bool ReadInteger(const std::string& box, char thousands, long& value) {
  // Separators are dropped before the digits are tested, so "1,000" reads as 1000. A lone "-" and
  // an empty box are refused, and value is left untouched on failure.
  std::string text = KnTrim(box);
  if (thousands != 0) text.erase(std::remove(text.begin(), text.end(), thousands), text.end());
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i >= text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  // strtol clamps a run of digits too long for a long to the type's limits, so it still reads as a
  // very large number and meets the callers' upper bounds.
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// A number box with commas read as full stops; false when it is no number.
bool ReadPointNumber(const std::string& box, double& value) {
  std::string text = KnTrim(box);
  // The comma is always a decimal sign here, whatever the page's separators: "0,05" reads as 0.05,
  // and "1,000" as 1.
  std::replace(text.begin(), text.end(), ',', '.');
  if (text.empty()) return false;
  char* end = nullptr;
  // Value is written before trailing characters are tested, so after a false result it may hold
  // the part that did parse. Callers must test the result first.
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

// A number box read with the page's separators (then with a full stop).
bool ReadNumber(const std::string& box, char thousands, char decimal, double& value) {
  // The order matters for text valid in both readings: the page's separators win, and the point
  // reading is only a fallback.
  return T::IsValidNumber(KnTrim(box), thousands, decimal, &value) || ReadPointNumber(box, value);
}

// What the partial checks share for one pass. The controls and facts are held by reference, so a
// Context must not outlive the call that built it.
struct Context {
  const frmSessionControls& c;
  const frmPreRunFacts& f;
  int32_t runType;
  char thousands;
  char decimal;
  std::string adv;  // "<caption>:"
};

// A list the user cannot see or use makes no demand and occupies no column.
bool Shown(const frmList& list) { return list.visible && list.enabled; }

// Adds at most one message for each custom range, testing in the order empty, not a number or
// outside the data, start not before end. It writes to its own block so that the caller can put
// one heading above all of them.
void CheckCustomRanges(const Context& x, std::string& block) {
  const frmSessionControls& c = x.c;
  const auto& values = x.f.independentValues;
  // Both indexes must lie inside the value list before they are used. Without a valid range the
  // bounds test is skipped, while the empty, number and order tests still apply.
  const bool haveRange = x.f.firstIncluded >= 0 && x.f.lastIncluded >= 0 &&
                         x.f.lastIncluded < static_cast<int32_t>(values.size()) &&
                         x.f.firstIncluded < static_cast<int32_t>(values.size());
  const std::string firstText = haveRange ? values[static_cast<size_t>(x.f.firstIncluded)] : std::string();
  const std::string lastText = haveRange ? values[static_cast<size_t>(x.f.lastIncluded)] : std::string();
  double first = 0.0, last = 0.0;
  if (haveRange) {
    ReadNumber(firstText, x.thousands, x.decimal, first);
    ReadNumber(lastText, x.thousands, x.decimal, last);
  }
  // The smaller of the two counts keeps the index inside the array even if the form's row count is
  // larger.
  const int32_t rows = std::min<int32_t>(c.numCustomRanges, static_cast<int32_t>(c.customRanges.size()));
  for (int32_t i = 0; i < rows; ++i) {
    const frmAAPCRow& row = c.customRanges[static_cast<size_t>(i)];
    // A row with either box disabled is not in use and is passed over.
    if (!row.start.enabled || !row.end.enabled) continue;
    const std::string n = std::to_string(i + 1);
    if (IsEmpty(row.start.text) || IsEmpty(row.end.text)) {
      block += "Custom AAPC Range " + n + " Start and End points cannot be empty.\n";
      continue;
    }
    double start = 0.0, end = 0.0;
    const bool numbers = ReadNumber(row.start.text, x.thousands, x.decimal, start) &&
                         ReadNumber(row.end.text, x.thousands, x.decimal, end);
    // The bounds are inclusive: with included data 1980 to 2010, a range 1980-2010 passes and one
    // starting at 1979 is refused.
    if (!numbers || (haveRange && (start < first || start > last || end < first || end > last))) {
      block += "Custom AAPC Range " + n + " Start and End points must be set to points within your data range: " +
               firstText + "-" + lastText + ".\n";
      continue;
    }
    // Equal points are refused too, since a range from 1990 to 1990 has no length.
    if (start >= end) block += "Custome AAPC Range " + n + " Start point must be less than End point.\n";
  }
}

// Checks the jump model and comparability ratio in stages, each return ending the stages that no
// longer apply. The first two tests depend on the jump analysis being chosen; those after them
// depend on the two option boxes alone, whichever analysis is selected.
void CheckJump(const Context& x, std::string& text) {
  const frmSessionControls& c = x.c;
  const frmPreRunFacts& f = x.f;
  const bool jumpOrRatio = c.jumpModel.checked || c.compRatio.checked;
  const auto& values = f.independentValues;
  // 38, 39.
  if (c.advJump.checked && !values.empty() && !c.jumpModel.checked && !c.compRatio.checked)
    text += x.adv + "  You must select either the Jump Model or Comparability Ratio options.\n";
  if (c.advJump.checked && !c.lastObsOldCoding.HasSelection())
    text += x.adv + "  The Last Observation of Old Coding must be set.\n";
  if (!jumpOrRatio) return;
  // 40.
  if (c.hudson.checked)
    text += std::string(kMethod) + "Hudson's Method cannot be run with the Jump Model or Comparabilty Ratio.\n";
  // 41 .. 44.
  const int32_t n = static_cast<int32_t>(values.size());
  // Excluded points do not count towards the minimum: 12 values with 3 excluded leave 9. The
  // message still gives the full count and says so.
  const int32_t included = n - static_cast<int32_t>(f.excludedValues.size());
  if (f.varyingObservations) {
    text += x.adv +
            "  Data files with varying number of observations cannot be used with the Jump Model or Comparability "
            "Ratio options.\n";
  } else if (included < MIN_OBS_FOR_JUMP) {
    text += x.adv + "  The data file only contains " + std::to_string(n) +
            " observations (including excluded observations) per cohort.  At least " +
            std::to_string(MIN_OBS_FOR_JUMP) + " observations are required to " +
            "run the Jump Model or Comparability Ratio model.\n";
  } else {
    // The entry is found by comparing text, and the last match wins. With no match it stays -1 and
    // the test on included observations is skipped.
    int32_t entry = -1;
    const std::string lastOld = c.lastObsOldCoding.Text();
    for (int32_t i = 0; i < n; ++i) {
      if (values[static_cast<size_t>(i)] == lastOld) entry = i;
    }
    double location = 0.0, second = 0.0, secondLast = 0.0;
    const bool haveLocation = ReadNumber(c.jumpLocation.text, x.thousands, x.decimal, location);
    // Index 1 and index n - 2 rely on the branch above: n is never less than included, which has
    // reached MIN_OBS_FOR_JUMP here.
    ReadNumber(values[1], x.thousands, x.decimal, second);
    ReadNumber(values[static_cast<size_t>(n - 2)], x.thousands, x.decimal, secondLast);
    if (entry >= 0 && (f.firstIncluded > entry || f.lastIncluded <= entry + 3)) {
      text += "There must be at least two included observations before and after the Last Observation of Old "
              "Coding!\n";
    } else if (haveLocation && (location < second || location > secondLast)) {
      text += x.adv + "  The Jump Location (" + Real(location) +
              ") must be at least 4 observations from the beginning (" + values.front() + ") and end (" +
              values.back() + ") of the data.\n\n Valid range: " + values[1] + " - " +
              values[static_cast<size_t>(n - 2)] + ".\n";
    }
  }
  // 45.
  if (c.logNo.checked)
    text += "Input File Tab:  Log Transformation cannot be set to " + Quoted("No") +
            " when using either Jump or Comparability Model options.\n";
  // What follows concerns the ratio and its variance, which the jump model does not use.
  if (!c.compRatio.checked) return;
  // 46 .. 50.
  const std::string ratio = KnTrim(c.crBox.text);
  if (ratio.empty()) {
    text += x.adv + "  The Comparability Ratio must be set.\n";
  } else if (ratio == ".") {
    // A single point gets its own message because it has no digit and would otherwise be reported
    // as out of range.
    text += x.adv + "  The Comparability Ratio must be a valid number.\n";
  } else if (!frmSessionChecks::IsValidNumber(ratio)) {
    text += x.adv + "  The Comparability Ratio must be a valid number between " + Real(0.01) + " and " +
            std::to_string(100) + ".\n";
  } else {
    // The ratio may run from 0.01 to 100, both included, so 0.01 itself passes and 0 is refused.
    double value = 0.0;
    ReadNumber(ratio, x.thousands, x.decimal, value);
    if (value < 0.01)
      text += x.adv + "  The Comparability Ratio must be greater than or equal to " + Real(0.01) + ".\n";
    else if (value > 100.0)
      text += x.adv + "  The Comparability Ratio must be less than or equal to " + std::to_string(100) + ".\n";
  }
  // 51 .. 56.
  const std::string variance = KnTrim(c.crVariance.text);
  // The marker that OnJumpModelChecked writes under constant variance; there is no number to test.
  if (variance == "N/A") return;
  if (variance.empty()) {
    text += x.adv + "  The Variance of the Comparability Ratio must be set.\n";
  } else if (variance == ".") {
    text += x.adv + "  The Variance of the Comparability Ratio must be a valid number.\n";
  } else if (!frmSessionChecks::IsValidNumber(variance)) {
    text += x.adv + "  The Variance of the Comparability Ratio must be a valid number between " +
            std::to_string(0) + " and " + std::to_string(100) + ".\n";
  } else {
    double value = 0.0;
    ReadNumber(variance, x.thousands, x.decimal, value);
    // Covers a number left in the box although the error model is constant variance; zero is
    // accepted there.
    if (value > 0.0 && c.errorModel.selected == 0)
      text += x.adv +
              "  The Variance of the Comparability Ratio must be zero when using Constant Variance "
              "(Homoscedasticity).\n";
    if (value < 0.0)
      text += x.adv + " The Variance of the Comparability Ratio must be greater than or equal to " +
              std::to_string(0) + ".\n";
    if (value > 100.0)
      text += x.adv + " The Variance of the Comparability Ratio must be less than or equal to " +
              std::to_string(100) + ".\n";
  }
}

// Does nothing unless pairwise comparison is chosen. The significance level, the permutation count
// and the selection method are tested separately, so one pass can report all three.
void CheckPairwise(const Context& x, std::string& text) {
  const frmSessionControls& c = x.c;
  if (!c.advPairwise.checked) return;
  double level = 0.0;
  // Both ends are excluded, so 0 and 1 are refused. The level is read with a comma as the decimal
  // sign, not with the page's separators.
  if (!ReadPointNumber(c.pairwiseAlpha.text, level) || level <= 0.0 || level >= 1.0)
    text += x.adv + "  Pairwise Comparison Overall Significance Level must fall between 0 and 1.\n";
  long perms = 0;
  // One chain gives at most one message for the count. Accepted values run from 1000 to 10000,
  // both included, which is a lower bound the main permutation count does not have.
  if (IsEmpty(c.pairwisePermutations.text))
    text += x.adv + "  Pairwise Comparison Number of Permutations cannot be empty.\n";
  else if (!ReadInteger(c.pairwisePermutations.text, x.thousands, perms))
    text += x.adv + "  Pairwise Comparison Number of Permutations must be a valid integer.\n";
  else if (perms > kMaxPermutations)
    text += x.adv + "  Pairwise Comparison Number of Permutations must be less than or equal to " +
            std::to_string(kMaxPermutations) + ".\n";
  else if (perms < 1000)
    text += x.adv + "  Pairwise Comparison Number of Permutations must be greater than or equal to " +
            std::to_string(1000) + ".\n";
  if (c.selDataDependent.checked)
    text += x.adv + "  Pairwise Comparison cannot be run with the Data Dependent Selection Method.\n";
}

// Takes the knot counts already parsed by CheckParameters; knotsRead says whether they mean
// anything. When it is false the two knot tests are passed over and the chain goes on to the other
// conflicts.
void CheckMadwd(const Context& x, long minKnots, long maxKnots, bool knotsRead, std::string& text) {
  const frmSessionControls& c = x.c;
  if (!c.madwd.checked) return;
  if (x.runType == frmSession::RT_DELAY_NON_DELAY)
    text += std::string(kMethod) + "MADWD cannot be used in a Delay & Non-Delay session.\n";
  // The chain reports the first conflict only. The Delay & Non-Delay test stands outside it, so
  // that message can appear together with one from here.
  if (knotsRead && minKnots == 0 && maxKnots == 0)
    text += std::string(kMethod) + "MADWD cannot be used if the Minimum and Maximum Number of Trendknots is zero.\n";
  else if (knotsRead && minKnots > 0)
    text += std::string(kMethod) +
            "MADWD cannot be used if the Minimum Number of Trendknots is greater than zero.\n";
  else if (c.logNo.checked)
    text += std::string(kMethod) + "MADWD cannot be used in a session with Log Transformation set to " +
            Quoted("No") + ".\n";
  else if (c.advPairwise.checked)
    text += x.adv + "  Pairwise Comparison cannot be run with MADWD selected.\n";
  else if (c.advJump.checked)
    text += x.adv + "  Jump Model\\Comparability Ratio cannot be run with MADWD selected.\n";
  // Text holds everything found by the earlier parameter checks, not only the messages above. The
  // Psi box is therefore examined only when nothing else is wrong, and this call has to stay
  // behind the checks it waits for.
  if (!text.empty()) return;
  const std::string psi = KnTrim(c.minPpd.text);
  double value = 0.0;
  if (psi.empty())
    text += std::string(kMethod) + "The Psi value must be set.\n";
  else if (psi == "." || !ReadNumber(psi, x.thousands, x.decimal, value))
    text += std::string(kMethod) + "The Psi value must be a valid number.\n";
  else if (value <= 0.0 || value > 10.0)
    text += std::string(kMethod) + "The Psi value must be greater than 0.0 and less than or equal to 10.0.\n";
}

}  // namespace

namespace frmSessionChecks {

// Takes an optional leading minus, at most one full stop and at least one digit: "-.5" passes
// while "." and "5-" do not. It judges the form only; the callers read the value and test its
// range.
bool IsValidNumber(const std::string& text) {
  int32_t minus = 0, points = 0, digits = 0;
  size_t pointAt = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '-') {
      ++minus;
      // Leaves at once on a minus behind the first character, so the count of points and digits no
      // longer matters.
      if (i != 0) return false;
    } else if (ch == '.') {
      ++points;
      if (pointAt == std::string::npos) pointAt = i;
    } else if (ch >= '0' && ch <= '9') {
      ++digits;
    }
  }
  if (minus > 1 || points > 1 || digits == 0) return false;
  // A "-" is only ever first, so a "." cannot stand before it.
  return true;
}

// Two passes over the column choices: first every required variable must have a column, then no
// two may share one. Both can add a message, and the result is false if either did.
bool CheckPositions(const frmSessionControls& c, const frmPreRunFacts& facts, std::string& text) {
  std::string lines;
  if (Shown(c.independent) && !c.independent.HasSelection()) lines += "Independent Variable\n";
  // The list's caption is the name shown to the user, so each missing one adds its own line under
  // the common heading.
  for (const frmList* list : {&c.count, &c.population, &c.rate, &c.standardError, &c.adjustment, &c.stdPop,
                              &c.delay, &c.delaySE}) {
    if (Shown(*list) && !list->HasSelection()) lines += list->caption + "\n";
  }
  for (size_t b = 0; b < facts.byVarNames.size(); ++b) {
    // A by-variable without a matching entry in the column list is treated as column 0, that is,
    // as not placed.
    const int32_t column = b < facts.byVarColumns.size() ? facts.byVarColumns[b] : 0;
    if (column <= 0) lines += facts.byVarNames[b] + "\n";
  }
  bool ok = true;
  if (!lines.empty()) {
    text += "Input File Tab:  You must enter a valid position for the following variables: \n\n" + lines + "\n";
    ok = false;
  }
  std::vector<int32_t> used;
  // List selections count from 0 and by-variable columns from 1, hence the + 1. Selection 2
  // becomes column 3 and clashes with a by-variable in column 3.
  for (const frmList* list : {&c.independent, &c.count, &c.population, &c.rate, &c.standardError, &c.adjustment,
                              &c.stdPop}) {
    if (Shown(*list) && list->HasSelection()) used.push_back(list->selected + 1);
  }
  for (int32_t column : facts.byVarColumns) {
    // Unplaced by-variables are left out; two of them at 0 would otherwise look like a shared
    // column.
    if (column > 0) used.push_back(column);
  }
  // Sorting brings equal columns together, which adjacent_find needs in order to see every
  // duplicate.
  std::sort(used.begin(), used.end());
  if (std::adjacent_find(used.begin(), used.end()) != used.end()) {
    text += std::string("Input File Tab:  All Variable Positions Must Be Unique.  Please verify that you ") +
            "have not used a variable in two different places (e.g. used the same variable as " +
            "a by-variable and as the independent variable).\n";
    ok = false;
  }
  return ok;
}

// Unlike CheckPositions it ignores whether the list is shown, so a hidden list with no selection
// still fails here.
bool CheckIndVar(const frmSessionControls& c, std::string& text) {
  if (c.independent.HasSelection()) return true;
  text += "Input File Tab: An Independent Variable must be selected.\n";
  return false;
}

// Runs the numbered rules in order and collects their messages in a local text, so the caller's
// text is extended only on failure and CheckMadwd sees parameter messages alone. Some rules also
// queue a dialog. Returns true when no rule added anything.
bool CheckParameters(const frmSessionControls& c, const frmPreRunFacts& f, int32_t runType, std::string& out,
                     std::vector<frmCheckDialog>& dialogs) {
  // Each separator follows one check box and falls back to comma for thousands and full stop for
  // decimals when that box is off.
  const Context x{c, f, runType, c.thousandsPeriod.checked ? '.' : ',', c.decimalComma.checked ? ',' : '.',
                  f.advancedCaption + ":"};
  std::string text;
  const std::string method = kMethod;
  const bool excluded = !f.excludedValues.empty();
  // 1 .. 4.
  if (excluded && runType == frmSession::RT_CALCULATE)
    text += "Input File Tab:  The Exclude Data Point Option cannot be used with Run Type set to " +
            Quoted("Calculated") + ".\n";
  // The observations on both sides of the jump must take part in the model. The comparison is on
  // text, so an excluded value matches only when written exactly like the box.
  if (excluded && c.advJump.checked) {
    for (const std::string& v : f.excludedValues) {
      if (c.lastObsOldCoding.HasSelection() && v == c.lastObsOldCoding.Text())
        text += "Advanced Analysis Tab:  Last Observation of Old Coding value cannot be excluded from modeling (" + v +
                ")\n";
    }
    for (const std::string& v : f.excludedValues) {
      if (!IsEmpty(c.firstObsNewCoding.text) && v == KnTrim(c.firstObsNewCoding.text))
        text += "Advanced Analysis Tab:  First Observation of New Coding value cannot be excluded from modeling (" +
                v + ")\n";
    }
  }
  if (excluded && f.customXLabels)
    text += "Independent Variable Define:  You cannot use Custom X Labels when Excluding Data Point(s).\n";
  // 5, 6.
  if (std::find(f.columns.begin(), f.columns.end(), kMissingHeader) != f.columns.end())
    text += "Data File:  There appears to be a problem with your data file.  This is likely caused by a missing "
            "header row column.\n";
  // Compares each cohort's size with the number of flagged format lines: 3 observations against 3
  // such lines leave nothing to model. The break keeps the message from repeating for further
  // cohorts.
  if (f.numTrendLines > 0) {
    for (int32_t n : f.cohortObsCounts) {
      if (n <= f.numTrendLines) {
        text += "Data File:  All of your observations appear to be trends (ranges) and cannot be executed.\n";
        break;
      }
    }
  }
  // 7.
  const std::string type = c.typeOfVariable.Text();
  // Two combinations are accepted: a calculated crude rate or a provided count. A provided crude
  // rate, for example, is refused.
  if (c.errorModel.Text() == "Poisson Variance" &&
      !((runType == frmSession::RT_CALCULATE && type == "Crude Rate") ||
        (runType == frmSession::RT_PROVIDED && type == "Count")))
    text += "Input File Tab:  Poisson Variance can only be run when Calculating Crude Rates or providing a Count.\n";
  // 8.
  if (c.missingSpace.checked && c.delimSpace.checked)
    text += "Input File Tab:  The field delimiter and missing character cannot both be " + Quoted("space") + ".\n";
  // 9 .. 11.
  if (c.errorModel.Text() == VARIANCE_COVARIANCE_MATRIX_NAME) {
    // The file is looked for only when a name was given; an empty box gets its own message.
    if (IsEmpty(c.matrixFile.text))
      text += std::string("Input File Tab:  You must select a ") + VARIANCE_COVARIANCE_MATRIX_NAME + " file.";
    else if (!f.matrixFileExists)
      text += std::string("Input File Tab:  ") + VARIANCE_COVARIANCE_MATRIX_NAME + " File '" + c.matrixFile.text +
              "' does not exist.";
  }
  if (c.intervalType.selected == 3 && IsEmpty(c.intervalName.text))
    text += std::string("Input File Tab:  ") + "You must provide a name for your Other Interval Type.";
  // 12 .. 14.
  if (!c.selDataDependent.checked && !c.selBIC.checked && !c.selBIC3.checked && !c.selWBIC.checked &&
      !c.selModifiedBIC.checked && !c.selPermutation.checked)
    text += method + "You must select a Model Selection Method before you can execute the session.";
  // Refused only when all three boxes hold exactly 1, 0 and 0; changing one of them lifts it.
  if (c.selWBIC.checked && KnTrim(c.minObsEnd.text) == "1" && KnTrim(c.minObsBetween.text) == "0" &&
      KnTrim(c.gridPoints.text) == "0") {
    text += method + "Weighted BIC cannot be run with the selected Grid Search settings.";
    // The dialog takes a copy of the text gathered so far, so it shows earlier messages too but
    // none of the later ones.
    dialogs.push_back({7, text});
  }
  // Hudson's method is always refused at this point. The later rules still run, so their messages
  // join the result.
  if (c.hudson.checked) {
    text += method +
            "Hudson's Method has been disabled.  On the Method and Parameters Tab, change your Method option to Grid "
            "Search.";
    dialogs.push_back({1, text});
  }
  // 15 .. 20.
  long minKnots = 0, maxKnots = 0;
  // Becomes true only when both boxes hold integers. The limits are compared only then, and
  // CheckMadwd relies on the same flag.
  bool knotsRead = false;
  if (IsEmpty(c.minKnots.text) || IsEmpty(c.maxKnots.text)) {
    text += method + "You must set minimum and maximum number of trendknots.\n";
  } else {
    const bool minOk = ReadInteger(c.minKnots.text, x.thousands, minKnots);
    const bool maxOk = ReadInteger(c.maxKnots.text, x.thousands, maxKnots);
    if (minOk && maxOk) {
      knotsRead = true;
      if (maxKnots > kMaxKnotsAllowed)
        text += method + "The maximum number of trendknots must be " + std::to_string(kMaxKnotsAllowed) +
                " or less.\n";
      // Equal counts are accepted, so 2 and 2 passes and 3 and 2 is refused.
      if (minKnots > maxKnots) text += method + "The minimum number of trendknots must be less than the maximum.\n";
      if (maxKnots > 4 && c.hudson.checked)
        text += method + "The maximum number of trendknots must be 4 or less when running Hudson's Method.\n";
    }
    if (!minOk) text += method + "The minimum number of trendknots must be a vaild integer.\n";
    if (!maxOk) text += method + "The maximum number of trendknots must be a vaild integer.\n";
  }
  // 21 .. 23.
  if (IsEmpty(c.minObsEnd.text) || IsEmpty(c.minObsBetween.text) || IsEmpty(c.gridPoints.text)) {
    text += method + "You must set all parameters on the Method and Parameters tab.\n";
  } else {
    long ends = 0, between = 0;
    if (ReadInteger(c.minObsEnd.text, x.thousands, ends) && ends < 1)
      text += method +
              "The minimum number of observations from a trendknot to either end of the data must be greater than "
              "or equal to 1.\n";
    if (ReadInteger(c.minObsBetween.text, x.thousands, between) && between < 0)
      text += method + "The minimum number of observations between trendknots must be greater than or equal to 0.\n";
  }
  // 24 .. 26.
  if (c.autoGiven.checked) {
    std::string phi = KnTrim(c.correlation.text);
    // The comma becomes a full stop before the text is judged, so "0,3" is read as 0.3 on any page
    // setting.
    std::replace(phi.begin(), phi.end(), ',', '.');
    double value = 0.0;
    if (phi.empty())
      text += method + "You have selected auto-correlated errors model but did not specify the parameter.\n";
    else if (!IsValidNumber(phi) || !ReadPointNumber(phi, value))
      text += method + "Auto-correlation parameter must be a valid number between -1 and 1.\n";
    else if (value <= -1.0 || value >= 1.0)
      text += method + "Auto-correlation parameter must be > -1 and < 1.\n";
  }
  // 27, 28.
  double level = 0.0;
  // A visible list without a selection is reported first, and the number box is read only if that
  // test passes.
  if (c.levelList.visible && !c.levelList.HasSelection())
    text += method + "You must select an Overall Significance Level.\n";
  else if (!ReadPointNumber(c.levelBox.text, level) || level <= 0.0 || level >= 1.0)
    text += method + "Overall Significance Level Must Fall Between 0 and 1.\n";
  // 29 .. 31.
  long perms = 0;
  if (IsEmpty(c.permutations.text))
    text += method + "Number of permutations cannot be empty.\n";
  else if (!ReadInteger(c.permutations.text, x.thousands, perms))
    text += method + "Number of permutations must be a valid integer.\n";
  else if (perms > kMaxPermutations)
    text += method + "Number of permutations must be less than " + std::to_string(kMaxPermutations) + ".\n";
  // 32 .. 34.
  if (c.resamples.enabled) {
    // Read only while the box is enabled, so a leftover number in a disabled box cannot block a
    // run. Both limits are themselves accepted.
    long resamples = 0;
    if (IsEmpty(c.resamples.text))
      text += method + "Number of Resamples cannot be empty.\n";
    else if (!ReadInteger(c.resamples.text, x.thousands, resamples))
      text += method + "Number of Resamples must be a valid integer.\n";
    else if (resamples < MIN_RESAMPLES || resamples > MAX_RESAMPLES)
      text += method + "Number of Resamples must be between " + std::to_string(MIN_RESAMPLES) + " and " +
              std::to_string(MAX_RESAMPLES) + ".\n";
  }
  // 35, 36, 37: the ranges count only where AAPCs are calculated (with Log
  // Transformation No the group is disabled and its boxes hidden).
  const bool aapcs = c.aapcGroup.enabled;
  if (aapcs && c.last1.checked && !c.last1List.HasSelection())
    text += method +
            "The 1st Last N Observations has been checked, but no value has been specified.  Please uncheck the box "
            "or select the number of observations.\n";
  if (aapcs && c.last2.checked && !c.last2List.HasSelection())
    text += method +
            "The 2nd Last N Observations has been checked, but no value has been specified.  Please uncheck the box "
            "or select the number of observations.\n";
  std::string ranges;
  // The rows are gathered separately so that the heading is written once, and only if at least one
  // row has a problem.
  if (aapcs) CheckCustomRanges(x, ranges);
  if (!ranges.empty()) text += method + "Custom AAPC Range Issue(s)\n" + ranges;
  // 38 .. 56.
  CheckJump(x, text);
  // 57 .. 62.
  CheckPairwise(x, text);
  // 63 .. 71.
  CheckMadwd(x, minKnots, maxKnots, knotsRead, text);
  // 72, 73.
  if (c.advClustering.checked) {
    // ReadInteger is tested first, so clusters is compared only after a successful read; 1 and 10
    // are both accepted.
    long clusters = 0;
    if (!ReadInteger(c.numClusters.text, x.thousands, clusters) || clusters < 1 || clusters > 10)
      text += x.adv + "  The Number of Clusters must be be a valid integer between 1 and 10.\n";
    double eta = 0.0;
    // Eta matters only with its check box on; 0 is refused and 5 accepted.
    if (c.clusterMadwd.checked && (!ReadNumber(c.eta.text, x.thousands, x.decimal, eta) || eta <= 0.0 || eta > 5.0))
      text += x.adv +
              "  The Minimum Difference Worth Detecting must be be a valid integer greater than 0 and less than or "
              "equal to 5.\n";
  }
  // 74.
  if ((c.decimalComma.checked && c.thousandsComma.checked) || (c.decimalPeriod.checked && c.thousandsPeriod.checked))
    text += "Input File Tab:  The Decimal and Thousands separators cannot be the same.\n";
  if (text.empty()) return true;
  out += text + "\n";
  return false;
}

// The full check before a run. All three parts run even when an earlier one failed, so the user
// sees every problem in one text; each keeps its own flag. The order of the calls is the order of
// the messages.
frmCheckResult CheckControls(const frmSessionControls& c, const frmPreRunFacts& facts, int32_t runType) {
  frmCheckResult r;
  r.positionsOk = CheckPositions(c, facts, r.text);
  r.parametersOk = CheckParameters(c, facts, runType, r.text, r.dialogs);
  r.indVarOk = CheckIndVar(c, r.text);
  return r;
}

// The check before a save puts parameter messages ahead of positions and leaves out CheckIndVar,
// so that flag keeps its initial value.
frmCheckResult CheckForSave(const frmSessionControls& c, const frmPreRunFacts& facts, int32_t runType) {
  frmCheckResult r;
  r.parametersOk = CheckParameters(c, facts, runType, r.text, r.dialogs);
  r.positionsOk = CheckPositions(c, facts, r.text);
  return r;
}

// Collects what the checks need beyond the controls, from the session, the input page, the cohort
// manager and the disk. The checks themselves then work from this snapshot without touching the
// form, and it has to be gathered anew after a change.
frmPreRunFacts GatherFacts(const frmSession& form) {
  frmPreRunFacts f;
  const knSession& s = form.GetSession();
  f.columns = form.InputFilePage().GetColumns();
  for (int16_t b = 0; b < s.GetNumByVars(); ++b) {
    // Names and columns are added in pairs, which lets CheckPositions match them by index.
    f.byVarNames.push_back(s.GetByVar(b).GetName());
    f.byVarColumns.push_back(s.GetByVar(b).GetPosition());
  }
  f.independentValues = form.InputFilePage().GetIndependentValues();
  f.excludedValues = form.InputFilePage().GetExcludedValues();
  f.firstIncluded = form.InputFilePage().GetFirstIncludedPointIndex();
  f.lastIncluded = form.InputFilePage().GetLastIncludedPointIndex();
  for (int32_t i = 0; i < s.GetNumObservationCohorts(); ++i) f.cohortObsCounts.push_back(s.GetNumObservationsThisCohort(i));
  // The position is tested first, so the variable's format is asked for only when an independent
  // variable has been placed.
  if (s.GetKNVarPosition(S::KV_INDEPENDENT) > 0 && s.GetKNVar(S::KV_INDEPENDENT).HasFormat()) {
    const KnFormat* format = s.GetKNVar(S::KV_INDEPENDENT).GetFormat();
    for (int32_t i = 0; i < format->GetNumLines(); ++i) {
      // Find gives the place of the flag or a negative number; place 0 is a match too, hence >= 0.
      if (format->GetLabel(i).Find(S::DELETE_LINE_FLAG) >= 0) ++f.numTrendLines;
    }
  }
  // Without a cohort manager the observations count as not varying; the null test has to stand
  // first.
  f.varyingObservations = form.GetCohortManager() != nullptr && form.GetCohortManager()->GetIsVaryingObs();
  f.customXLabels = s.GetBool(S::NV_CUSTOM_X_LABELS);
  f.matrixFileExists = T::FileExists(KnTrim(form.Controls().matrixFile.text));
  return f;
}

}  // namespace frmSessionChecks

// ---- frmSessionVerifier --------------------------------------------------------

frmSessionVerifier::frmSessionVerifier(frmSession& form, knPrompter& prompter) : form_(form), prompter_(prompter) {}

// Queued dialogs take precedence. The complete text is shown only when the check failed without
// queuing one, so the user does not get the same messages twice.
void frmSessionVerifier::ShowDialogs(const frmCheckResult& result) {
  for (const frmCheckDialog& d : result.dialogs) {
    // A warning handler, if one is set, gets the text and the kind; otherwise the prompter shows
    // the text and the kind is not used.
    if (showWarning_) showWarning_(d.text, d.kind);
    else prompter_.Message(d.text, "Warning!", knButtons::Ok, knIcon::Warning);
  }
  if (!result.Ok() && result.dialogs.empty())
    prompter_.Message(result.text, kInvalidSettingsCaption, knButtons::Ok, knIcon::Error);
}

// Settles the input file, runs the checks, shows the outcome and finally asks about undefined
// custom groups. False means the run must not go on; the last result stays in last_.
bool frmSessionVerifier::VerifyControls(bool checkInputFile) {
  frmSessionControls& c = form_.Controls();
  // If the user supplies no file the box keeps its old name and the checks still run.
  if (checkInputFile && !T::FileExists(KnTrim(c.inputFile.text))) {
    std::string file = c.inputFile.text;
    if (form_.DemandValidDataFileFromUser(file)) c.inputFile.text = file;
  }
  // The facts are gathered after the file question, so they are read with the box already updated.
  last_ = frmSessionChecks::CheckControls(c, frmSessionChecks::GatherFacts(form_), form_.InputFilePage().GetRunType());
  // When both are set to space the user has to change one of them, so both groups are made
  // available before the message appears.
  if (c.missingSpace.checked && c.delimSpace.checked) c.delimiterGroup.enabled = c.missingGroup.enabled = true;
  ShowDialogs(last_);
  if (!last_.Ok()) return false;
  knSession& s = form_.GetSession();
  // Asked only once the checks have passed. Cancel returns false with the box still checked; OK
  // unchecks it and goes on with the values from the data file.
  if (c.customGroups.checked && !s.GetBool(S::NV_CUSTOM_OVERALL_GROUPS)) {
    const knAnswer answer = prompter_.Message(
        "The Use Custom Groups checkbox has been checked but no Custom Groups were defined.  Click 'OK' if you want "
        "Trendknot to use the Adjustment Variable values found in the data file to calculate rates.  Click 'Cancel' "
        "to return to the Trendknot Session.",
        "Custom Groups Not Defined!", knButtons::OkCancel, knIcon::Question);
    if (answer != knAnswer::Ok) return false;
    c.customGroups.checked = false;
    s.SetBool(S::NV_OPT39, false);
  }
  return true;
}

// The lighter form for saving: it neither asks for a missing input file nor raises the custom
// groups question, but it shows problems in the same way.
bool frmSessionVerifier::VerifyForSave() {
  frmSessionControls& c = form_.Controls();
  last_ = frmSessionChecks::CheckForSave(c, frmSessionChecks::GatherFacts(form_), form_.InputFilePage().GetRunType());
  ShowDialogs(last_);
  return last_.Ok();
}
