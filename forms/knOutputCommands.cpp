/*
 * Works out which output commands apply, why printing is refused, what the properties text says
 * and which model slot is in view. Apart from knOutputPropertiesText, which reads a calculation
 * handler, the functions depend on their arguments alone. The print checks return an empty
 * optional when there is nothing to object to, and otherwise the message to show.
 */
#include "forms/knOutputCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/KnFileName.h"
#include "core/KnString.h"
#include "results/knCalcHandler.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

knOutputCommandState knOutputCommandStates(bool anyModelChecked, bool multipleModelView, bool logLinear,
                                           int32_t numByVars) {
  // The values are matched to the struct's fields by position, so reordering those fields means
  // reordering this list.
  return knOutputCommandState{anyModelChecked, !multipleModelView, logLinear, numByVars > 0};
}

std::optional<knOptionMessage> knPrintBlockedMessage(bool multipleModelView) {
  if (!multipleModelView) return std::nullopt;
  return knOptionMessage{"Print options not available when viewing multiple models.", "Note!"};
}

// The two checks never apply together: a checked model matters only when not all cohorts are
// printed, and the limit only when they are. A count equal to kMaxPrintResults is still accepted.
std::optional<knOptionMessage> knPrintChoiceMessage(bool allCohorts, bool anyModelChecked, int32_t numResults) {
  if (!allCohorts && !anyModelChecked)
    return knOptionMessage{"There is no currently selected Cohort for printing.", "Warning!"};
  if (allCohorts && numResults > kMaxPrintResults)
    return knOptionMessage{"When printing information from all cohorts, the total number of results cannot exceed " +
                               std::to_string(kMaxPrintResults) + ".  Your current output contains " +
                               std::to_string(numResults) + " results.",
                           "Warning!"};
  return std::nullopt;
}

bool knOutputHasStandardErrors(int32_t heteroscedasticity, double fileVersion) {
  return (heteroscedasticity == 2 || heteroscedasticity == 3) && fileVersion >= kOutputSEIntroduced;
}

std::string knOutputPropertiesFileText(const std::string& path) {
  const KnFileName name(path.c_str());
  // A temporary name gives an empty text instead of its path. Of the others, "a.kno" is shown as
  // it is and "a.txt" becomes "a.txt (unsaved file)".
  if (name.HasExtension("tmp")) return std::string();
  return name.HasExtension("kno") ? path : path + " (unsaved file)";
}

std::string knOutputPropertiesText(const knCalcHandler& handler) {
  KnString path;
  handler.GetFileName(path);
  const std::string file = knOutputPropertiesFileText(path.GetCString());
  // Arrives as a double; llround below takes the nearest whole number, where a plain cast would
  // cut off the fraction.
  const double start = handler.GetNumericData(knCalcHandler::ND_START_TIME);
  const double elapsed = handler.GetNumericData(knCalcHandler::ND_ELAPSED_SECONDS);
  const int32_t precision = handler.GetOutputDisplayOptions().GetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC);
  return handler.GetSession()
      ->GetSessionParametersAsText("\n", file.c_str(), static_cast<int64_t>(std::llround(start)), elapsed, precision)
      .GetCString();
}

// Works in two passes, because the padding depends on the longest name and that is known only
// after every line is split. For "Name\tA" and "Longer\tB" the width is 6, so "Name" gets four
// blanks and "Longer" two, and both values start in the same column.
std::string knAlignTabbedColumns(const std::string& text) {
  struct Line {
    std::string name, value;
    bool tabbed = false;
  };
  std::vector<Line> lines;
  size_t width = 0;
  // The <= lets a text that ends in a line feed yield a last empty line, so the line feed survives
  // the joining below.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    Line l;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      l.name = line;
    } else {
      l.tabbed = true;
      l.name = line.substr(0, tab);
      l.name.erase(l.name.find_last_not_of(' ') + 1);  // all blanks: npos + 1 is 0
      // A run of tabs and blanks counts as one separator; tabs further on stay in the value.
      const size_t value = line.find_first_not_of("\t ", tab);
      l.value = value == std::string::npos ? std::string() : line.substr(value);
      // Only tabbed lines are measured, so a long heading does not push the values to the right.
      width = std::max(width, l.name.size());
    }
    lines.push_back(std::move(l));
    at = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (i > 0) out += '\n';
    out += l.name;
    // No tabbed name is longer than width, so the subtraction cannot wrap around and at least two
    // blanks are written.
    if (l.tabbed) out += std::string(width + 2 - l.name.size(), ' ') + l.value;
  }
  return out;
}

int32_t knModelInViewSlot(const std::vector<int32_t>& checkedSlots, bool delayWithoutJCR) {
  if (checkedSlots.empty()) return -1;
  // In this case the result is 1 if slot 1 is checked and otherwise 0, even when 0 is not in the
  // list: {2, 5} gives 0 here, but 2 by the lowest-slot rule below.
  if (delayWithoutJCR)
    return std::find(checkedSlots.begin(), checkedSlots.end(), 1) != checkedSlots.end() ? 1 : 0;
  return *std::min_element(checkedSlots.begin(), checkedSlots.end());
}
