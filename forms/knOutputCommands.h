#pragma once
// knOutputCommands: the rules behind the output window's commands that need
// no widget: which commands are available, the checks before printing (the
// print limit counts results records, cohorts plus comparisons, and says
// so), and the text of the output properties dialog.
// Thread safety: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forms/knDisplayOptionRules.h"

class knCalcHandler;

// Print when all cohorts are chosen: at most this many results records.
inline constexpr int32_t kMaxPrintResults = 100;
// Output files before this version store no standard errors.
inline constexpr double kOutputSEIntroduced = 4.03;

struct knOutputCommandState {
  bool options = false;        // "&Options...": a model node is checked
  bool exportAndPrint = false;  // "&Export" and "Print...": not several models at once
  bool specifyAAPC = false;     // log-linear models only
  bool redefineByVars = false;  // the session has by-variables
};

knOutputCommandState knOutputCommandStates(bool anyModelChecked, bool multipleModelView, bool logLinear,
                                           int32_t numByVars);

// Printing stops with this message: several models viewed at once (before
// the print options are asked), or after them, "current cohort" with no
// checked model or "all cohorts" with more than kMaxPrintResults records.
std::optional<knOptionMessage> knPrintBlockedMessage(bool multipleModelView);
std::optional<knOptionMessage> knPrintChoiceMessage(bool allCohorts, bool anyModelChecked, int32_t numResults);

// Standard errors are stored: heteroscedasticity 2 or 3 and a file of
// version 4.03 or later.
bool knOutputHasStandardErrors(int32_t heteroscedasticity, double fileVersion);

// The file line of the properties: empty for a ".tmp" file, else the path,
// with " (unsaved file)" unless it ends in ".kno" (any case).
std::string knOutputPropertiesFileText(const std::string& path);
// The whole properties text: the session's parameters with the file line,
// the start time and elapsed seconds of the output.
std::string knOutputPropertiesText(const knCalcHandler& handler);
// The record slot of the model the display options are opened for, of the
// checked slots of the current cohort: in a delay run without jump or
// comparability-ratio models the non-delay slot (1) when it is checked,
// else the delay slot (0); otherwise the lowest checked slot (sub-models in
// order). -1 when none is checked.
int32_t knModelInViewSlot(const std::vector<int32_t>& checkedSlots, bool delayWithoutJCR);

// The text with its values in one column, for a fixed-width font: on each
// line the name (up to its first tab, blanks after it dropped) is padded
// with blanks to the longest name plus two, and the value follows without
// its leading tabs and blanks. Lines without a tab stay as they are.
std::string knAlignTabbedColumns(const std::string& text);
