/*
 * Edits a variable's name and format as a table of rows, one per format line, together with the
 * list of excluded calculation values. The constructor loads the rows and marks the excluded ones,
 * and the other methods change only this working state. Ok validates the rows first and then
 * writes the format, the excluded list and the name, so a failed check leaves the variable as it
 * was. Rows keep their format order throughout, and both the ascending check and the matching of
 * excluded values depend on it.
 */
#include "forms/dlgVariableDefine.h"

#include "core/KnFormat.h"
#include "core/KnText.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace T = frmSessionText;

dlgVariableDefine::dlgVariableDefine(knPrompter& prompter, knVariable& variable, bool useDisplayLabels,
                                     std::vector<std::string> columnNames, std::string inputFile, char delimiter,
                                     bool hasHeaders, char thousandsSeparator, char decimalSeparator, bool excluding,
                                     std::vector<std::string>& excludedValues)
    : prompter_(prompter),
      variable_(variable),
      excluded_(excludedValues),
      name_(variable.GetName()),
      position_("Column " + std::to_string(variable.GetPosition())),
      inputFile_(std::move(inputFile)),
      delimiter_(delimiter),
      hasHeaders_(hasHeaders),
      thousands_(thousandsSeparator),
      decimal_(decimalSeparator),
      excluding_(excluding),
      useDisplayLabels_(useDisplayLabels) {
  // Entry 0 is the manual choice, which shifts the columns by one: source 1 means the first field
  // of a data line.
  labelSources_.push_back("Enter Manually");
  for (std::string& name : columnNames) labelSources_.push_back(std::move(name));
  if (variable.HasFormat()) {
    const KnFormat* format = variable.GetFormat();
    for (int32_t i = 0; i < format->GetNumLines(); ++i) {
      Row row;
      row.dataValue = format->GetValue(i).GetCString();
      row.calcValue = format->GetLabel(i).GetCString();
      row.displayLabel = format->GetDisplayLabel(i).GetCString();
      row.trendLine = row.calcValue.find(knSession::DELETE_LINE_FLAG) != std::string::npos;
      rows_.push_back(row);
    }
  }
  // The excluded values are walked in step with the rows.
  size_t next = 0;
  // One pass is enough only because excluded_ is in row order. Rows 1, 2, 3, 4 with excluded
  // values 2, 4 switch off the second and fourth rows. A value that matches no remaining row would
  // stall the walk and leave the later ones included. The comparison is on text, so 2 and 2.0
  // differ.
  for (Row& row : rows_) {
    if (next < excluded_.size() && row.calcValue == excluded_[next]) {
      row.include = false;
      ++next;
    }
  }
  // The caption is also the state that ToggleSelectAll reads, so one excluded row is enough to
  // make the next toggle select everything.
  for (const Row& row : rows_) {
    if (!row.include) selectCaption_ = "Select &All";
  }
}

bool dlgVariableDefine::SetUseDisplayLabels(bool use, bool visible) {
  // A refusal leaves the current setting unchanged. It needs all three conditions, so switching
  // the labels off always succeeds.
  if (use && excluding_ && visible) {
    prompter_.Message("Custom X Labels cannot be used when excluding data points.", "Custom Labels Unavailable!",
                      knButtons::Ok, knIcon::Warning);
    return false;
  }
  useDisplayLabels_ = use;
  return true;
}

void dlgVariableDefine::ChooseLabelSource(int32_t source) {
  if (source <= 0 || source >= static_cast<int32_t>(labelSources_.size())) return;
  const std::vector<std::string> lines = T::ReadDataLines(inputFile_, static_cast<int32_t>(rows_.size()), hasHeaders_);
  // Data line i belongs to row i. Rows beyond the last line read keep their labels, while a line
  // too short to hold the chosen column gives its row an empty label.
  for (size_t i = 0; i < rows_.size() && i < lines.size(); ++i) {
    const std::vector<std::string> fields = T::SplitFields(lines[i], delimiter_);
    const size_t column = static_cast<size_t>(source - 1);
    rows_[i].displayLabel = column < fields.size() ? KnTrim(fields[column]) : std::string();
  }
}

void dlgVariableDefine::SetRowIncluded(int32_t row, bool include) {
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) return;
  rows_[static_cast<size_t>(row)].include = include;
  // Including a row never changes the caption, even when that row was the last one excluded.
  if (!include) selectCaption_ = "Select &All";
}

void dlgVariableDefine::ToggleSelectAll() {
  const bool select = selectCaption_ == "Select &All";
  for (Row& row : rows_) row.include = select;
  selectCaption_ = select ? "Deselect &All" : "Select &All";
}

bool dlgVariableDefine::Ok() {
  auto error = [&](const std::string& text) {
    prompter_.Message(text, "Error", knButtons::Ok, knIcon::Error);
    return false;
  };
  // Compares neighbours only, which is enough for a run of ascending values. A pair that touches a
  // trend-line row is skipped, because that row's calculation value carries the delete flag.
  // Numbers in the messages count from 1, so b is i + 2: for 1990, 1992, 1991 the second pair
  // fails and value #3 is reported.
  for (size_t i = 0; i + 1 < rows_.size(); ++i) {
    const Row& a = rows_[i];
    const Row& b = rows_[i + 1];
    if (a.trendLine || b.trendLine) continue;
    double x = 0.0, y = 0.0;
    if (!T::IsValidNumber(a.calcValue, thousands_, decimal_, &x)) {
      return error("Calculation value #" + std::to_string(i + 1) + " (" + a.calcValue +
                   ") is not a valid numeric value.");
    }
    const std::string n = std::to_string(i + 2);
    if (!T::IsValidNumber(b.calcValue, thousands_, decimal_, &y)) {
      return error("Calculation value #" + n + " (" + b.calcValue + ") is not a valid numeric value.");
    }
    if (y == x) {
      return error("Calculation value #" + n + " (" + b.calcValue +
                   ") is equal to the previous values.  All calculation values must be unique and in ascending order.");
    }
    if (y < x) {
      return error("Calculation value #" + n + " (" + b.calcValue +
                   ") is less than the previous values.  All calculation values must be unique and in ascending "
                   "order.");
    }
  }
  // Empty labels count as equal to each other, so at most one row may be left blank while display
  // labels are in use.
  if (useDisplayLabels_) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      for (size_t j = i + 1; j < rows_.size(); ++j) {
        if (rows_[i].displayLabel == rows_[j].displayLabel) return error("\nAll Display values must be unique.");
      }
    }
  }
  int32_t included = 0;
  for (const Row& row : rows_) included += row.include ? 1 : 0;
  if (included < 2) return error("You must include at least " + std::to_string(2) + " data points.");

  KnFormat format;
  format.SetDataType('N');
  // Excluded rows are written to the format as well; only excluded_ tells them apart. With display
  // labels off, empty text is stored in their place, so labels held in the rows are not saved.
  for (const Row& row : rows_) {
    format.AddLine(row.dataValue.c_str(), row.calcValue.c_str(), useDisplayLabels_ ? row.displayLabel.c_str() : "",
                   -1);
  }
  // Filling the list in row order is what lets the constructor match it in a single pass when the
  // dialog is opened again.
  excluded_.clear();
  for (const Row& row : rows_) {
    if (!row.include) excluded_.push_back(row.calcValue);
  }
  variable_.SetName(KnString(name_.c_str()));
  variable_.SetFormat(&format);
  // This is only a notice: the changes are already written and Ok still returns true. Exactly 30
  // rows do not trigger it.
  if (useDisplayLabels_ && rows_.size() > 30) {
    prompter_.Message("When using custom display labels for data sets with more than 30 observations you may need to "
                      "maximize the Trendknot Output window in order to properly view the custom labels",
                      "Warning", knButtons::Ok, knIcon::Warning);
  }
  return true;
}

// The result is a zero-based row position that counts excluded and trend-line rows too, or -1 when
// no row is included.
int32_t dlgVariableDefine::GetFirstIncludedPointIndex() const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].include) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t dlgVariableDefine::GetLastIncludedPointIndex() const {
  // i stays one above the row it tests, because an unsigned index counting down to 0 could never
  // become negative to end the loop. With three rows it tests 2, 1, 0.
  for (size_t i = rows_.size(); i > 0; --i) {
    if (rows_[i - 1].include) return static_cast<int32_t>(i - 1);
  }
  return -1;
}
