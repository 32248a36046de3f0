// frmSession: the Input File page: column names, preview, role lists and
// their header row, values read from the data, by-variables.
#include <algorithm>
#include <cstdlib>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnText.h"
#include "forms/dlgAddByVariable.h"
#include "forms/dlgSelectCohorts.h"
#include "forms/dlgVariableDefine.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmSession.h"
#include "input/knCohortManager.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// Keeps the column names, preview, role lists and header row in step with the data file, and
// collects the values of its variables. The names in columns_ come first; the preview may lengthen
// them, the role lists copy them, and the header row then marks the columns in use, so a change of
// layout has to run these steps in that order. Column numbers count from 1 with 0 for no choice,
// while columns_ and the header arrays count from 0. Changing by-variables or their formats also
// drops the cohort manager, which is created again when cohorts are to be excluded.
const char kMissingHeader[] = "<MISSING HEADER>";
// Doubles as a marker: OnHeaderClick compares the header text with it to tell whether a column has
// an error to show.
const char kInvalid[] = "Invalid Selection";

}  // namespace

// Tab is the answer when none of the three other boxes is checked, so it needs no test of its own.
char frmSession::GetDelimiterChar() const {
  if (c_.delimSpace.checked) return ' ';
  if (c_.delimComma.checked) return ',';
  if (c_.delimSemicolon.checked) return ';';
  return '\t';
}

// A single blank stands for a missing value when neither the period nor NA is checked.
std::string frmSession::GetMissingValue() const {
  if (c_.missingPeriod.checked) return ".";
  if (c_.missingNA.checked) return "NA";
  return " ";
}

char frmSession::GetDecimalCharFromForm() const { return c_.decimalComma.checked ? ',' : '.'; }

char frmSession::GetThousandsCharFromForm() const { return c_.thousandsPeriod.checked ? '.' : ','; }

std::vector<std::string> frmSession::ReadDataLines(int32_t maxLines) const {
  return T::ReadDataLines(dataFileName_, maxLines, c_.columnHeaders.checked);
}

// ---- column names and preview ----------------------------------------------------

void frmSession::ReloadPreviewDisplay(int32_t source) {
  // A source other than 0 takes the names from the session and leaves the data file unread.
  if (source != 0) {
    LoadColumnsFromSession();
    return;
  }
  // Cleared before the file is read, so an unreadable or empty file leaves no columns rather than
  // those of the previous layout.
  columns_.clear();
  std::vector<std::string> lines;
  try {
    // Passes false whatever the header box says, because the header line itself is needed for the
    // names below.
    lines = T::ReadDataLines(dataFileName_, 50, false);
  } catch (KnException&) {
    return;
  }
  if (lines.empty()) return;
  const char delimiter = GetDelimiterChar();
  std::string line = lines.front();
  // The first line with more than one field decides the columns, which passes over a title line.
  // With commas, "My data" followed by "Year,Count" gives Year and Count. If no line splits, the
  // first line stands.
  for (const std::string& l : lines) {
    if (T::SplitFields(l, delimiter).size() > 1) {
      line = l;
      break;
    }
  }
  const std::vector<std::string> fields = T::SplitFields(line, delimiter);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (c_.columnHeaders.checked) {
      columns_.push_back(T::Unquote(KnTrim(fields[i])));
    } else if ((fileType_ == FT_SESSION || fileType_ == FT_TEMPLATE) && static_cast<int32_t>(i) < session_->GetNumVars()) {
      columns_.push_back(session_->GetVar(static_cast<int16_t>(i)).GetName());
    } else {
      columns_.push_back("Column " + std::to_string(i + 1));
    }
  }
}

const std::vector<int32_t>& frmSession::PreviewLineChoices() {
  static const std::vector<int32_t> choices = {5, 10, 20, 50, 100};
  return choices;
}

void frmSession::SetPreviewLines(int32_t lines) {
  const std::vector<int32_t>& choices = PreviewLineChoices();
  // A number outside the offered choices, or the one already set, is ignored without redrawing.
  if (std::find(choices.begin(), choices.end(), lines) == choices.end() || lines == c_.previewLines) return;
  c_.previewLines = lines;
  DrawPreview();
}

// Fills the preview rows and blanks the header row, so RefreshVariableHeader has to run afterwards
// for the roles to show again.
void frmSession::DrawPreview() {
  KnString missing;
  session_->GetMissingString(missing);
  const KnString delimiter(GetDelimiterChar());
  c_.preview.clear();
  std::vector<std::string> lines;
  try {
    lines = ReadDataLines(c_.previewLines);
  } catch (KnException&) {
    // An unreadable file gives an empty preview, not an error.
    lines.clear();
  }
  bool added = false;
  for (const std::string& text : lines) {
    KnString line(text.c_str());
    RemoveUnnecessaryQuotes(line, delimiter, missing);
    std::vector<std::string> fields = T::SplitFields(line.GetCString(), GetDelimiterChar());
    // A row longer than the name list adds placeholder names: three names and a row of five fields
    // add two. Later rows of five fields then add none.
    while (fields.size() > columns_.size()) {
      columns_.push_back(kMissingHeader);
      added = true;
    }
    c_.preview.push_back(std::move(fields));
  }
  for (const std::string& name : columns_) {
    if (name == kMissingHeader) dataFileProblem_ = true;
  }
  // The role lists hold copies of columns_, so added names appear there only after a refill.
  if (added) LoadVariableDropDownLists();
  // These three arrays keep one element per column; RefreshVariableHeader and OnHeaderClick index
  // them by column.
  c_.headerRow.assign(columns_.size(), std::string());
  c_.headerRecords.assign(columns_.size(), dataHeaderRowVariables{});
  variableColumnSelected_.assign(columns_.size(), false);
}

void frmSession::LoadVariableDropDownLists() {
  for (frmList* list : {&c_.independent, &c_.count, &c_.population, &c_.rate, &c_.standardError, &c_.adjustment,
                        &c_.stdPop, &c_.delay, &c_.delaySE}) {
    // The choice is kept by position, not by name, and is dropped when the position no longer
    // exists: index 4 with three columns left becomes -1.
    const int32_t keep = list->selected;
    list->entries = columns_;
    list->selected = keep >= 0 && keep < static_cast<int32_t>(columns_.size()) ? keep : -1;
  }
}

// Rebuilds the header row from the role lists and the session's by-variables. A column with one
// role shows that role; a second role turns it into an invalid selection with an error text that
// OnHeaderClick displays.
void frmSession::RefreshVariableHeader() {
  c_.headerRow.assign(columns_.size(), std::string());
  c_.headerRecords.assign(columns_.size(), dataHeaderRowVariables{});
  variableColumnSelected_.assign(columns_.size(), false);
  auto mark = [&](int32_t column, const std::string& role) {
    // ColumnOf gives 0 for a list without a choice, which ends here, so the calls below need no
    // test of their own.
    if (column < 1 || column > static_cast<int32_t>(columns_.size())) return;
    dataHeaderRowVariables& record = c_.headerRecords[static_cast<size_t>(column - 1)];
    if (!record.bSelected) {
      c_.headerRow[static_cast<size_t>(column - 1)] = role;
      record.sText = role;
      record.bSelected = true;
      variableColumnSelected_[static_cast<size_t>(column - 1)] = true;
    } else {
      // If column 3 is both count and population, its error reads "This column was selected for
      // Count Variable and Population Variable". Both names are then joined in sText, so that a
      // third role would be reported against the two of them.
      c_.headerRow[static_cast<size_t>(column - 1)] = kInvalid;
      record.sError = "This column was selected for " + record.sText + " and " + role;
      record.sText += ", " + role;
    }
  };
  mark(ColumnOf(c_.independent), "Independent Variable");
  // A hidden list counts as having no choice, so a selection left in it neither marks a column nor
  // causes a conflict.
  auto shownColumn = [&](const frmList& list) { return list.visible ? ColumnOf(list) : 0; };
  if (GetRunType() != RT_CALCULATE) {
    // The rate column stands for the dependent variable when one is chosen; the count column takes
    // that part only without it.
    if (shownColumn(c_.rate) > 0) mark(shownColumn(c_.rate), c_.typeOfVariable.Text() + " Variable");
    else if (shownColumn(c_.count) > 0) mark(shownColumn(c_.count), c_.typeOfVariable.Text() + " Variable");
    mark(shownColumn(c_.standardError), "Standard Error Variable");
    mark(shownColumn(c_.delay), "Delay Variable");
    mark(shownColumn(c_.delaySE), "Delay SE Variable");
  } else {
    mark(shownColumn(c_.adjustment), "Adjustment Variable");
    mark(shownColumn(c_.count), "Count Variable");
    mark(shownColumn(c_.population), "Population Variable");
    mark(shownColumn(c_.stdPop), "Standard Population Variable");
  }
  // By-variables have no role list of their own, so their columns come from the session.
  for (int16_t b = 0; b < session_->GetNumByVars(); ++b) mark(session_->GetByVar(b).GetPosition(), "By-Variable");
}

void frmSession::OnHeaderClick(int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(c_.headerRow.size())) return;
  if (c_.headerRow[static_cast<size_t>(column)] != kInvalid) return;
  prompter_.Message(c_.headerRecords[static_cast<size_t>(column)].sError, "Invalid Selection!", knButtons::Ok,
                    knIcon::Error);
}

void frmSession::OnDelimiterChange() {
  ReloadPreviewDisplay(0);
  DrawPreview();
  // DrawPreview refills the lists only when it had to add columns, so they are filled here in
  // either case.
  LoadVariableDropDownLists();
  RefreshVariableHeader();
  SomethingChanged();
}

void frmSession::OnColumnHeadersChange() {
  ReloadPreviewDisplay(0);
  DrawPreview();
  LoadVariableDropDownLists();
  // The by-variable entries show names from columns_, which the header box has just changed.
  LoadByControls();
  RefreshVariableHeader();
  SomethingChanged();
}

// ---- values read from the data ----------------------------------------------------------

void frmSession::ReadIndependentValues() {
  int32_t column = ColumnOf(c_.independent);
  // Without a choice in the list, the position stored in the session is used.
  if (column == 0) column = session_->GetKNVarPosition(S::KV_INDEPENDENT);
  std::vector<std::string> values;
  if (column > 0) {
    const std::vector<std::string> lines = ReadDataLines(-1);
    const char delimiter = GetDelimiterChar();
    std::string previous;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = T::SplitFields(lines[i], delimiter);
      // A row too short to reach the column counts as an empty value.
      const std::string value =
          static_cast<int32_t>(fields.size()) >= column ? KnTrim(fields[static_cast<size_t>(column - 1)]) : "";
      // The first value is stored without comparison: if it is empty it would equal the initial
      // previous and be lost.
      if (i == 0) {
        values.push_back(value);
      } else if (value != previous) {
        // The return of the first value marks the next block of the data, where reading stops. The
        // rows 2000, 2000, 2001, 2002, 2000 give 2000, 2001, 2002, since a run of equal values is
        // stored once.
        if (value == values.front()) break;
        values.push_back(value);
      }
      previous = value;
    }
  }
  // Assigned only after reading has succeeded, so an exception leaves the earlier values in place.
  independentValues_ = values;
}

// Takes the values from the variable's format instead of the data, with each label unchanged.
// Without a position or a format the list ends up empty.
void frmSession::ReadIndependentFormats() {
  independentValues_.clear();
  if (session_->GetKNVarPosition(S::KV_INDEPENDENT) <= 0) return;
  const knVariable& variable = session_->GetKNVar(S::KV_INDEPENDENT);
  if (!variable.HasFormat()) return;
  const KnFormat* format = variable.GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) independentValues_.push_back(format->GetLabel(i).GetCString());
}

// Returns the distinct trimmed values in order of first appearance and keeps a copy in
// byVarValues_. The full text of values that had to be shortened goes to formatsTrimmed_, once
// each.
std::vector<std::string> frmSession::ReadByVarValues(int32_t column) {
  std::vector<std::string> values;
  formatsTrimmed_.clear();
  if (column < 1) return values;
  const char delimiter = GetDelimiterChar();
  for (const std::string& line : ReadDataLines(-1)) {
    const std::vector<std::string> fields = T::SplitFields(line, delimiter);
    // Rows without this column are skipped here, whereas the independent and adjustment readers
    // take them as empty values.
    if (static_cast<int32_t>(fields.size()) < column) continue;
    std::string value = KnTrim(fields[static_cast<size_t>(column - 1)]);
    // Up to 32 characters stay as they are; a longer value becomes its first 28 plus three dots,
    // 31 in all.
    if (value.size() > 32) {
      if (std::find(formatsTrimmed_.begin(), formatsTrimmed_.end(), value) == formatsTrimmed_.end()) {
        formatsTrimmed_.push_back(value);
      }
      value = value.substr(0, 28) + "...";
    }
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  }
  byVarValues_ = values;
  return values;
}

std::vector<std::string> frmSession::ReadAdjustVarValues() {
  std::vector<std::string> values;
  const int32_t column = ColumnOf(c_.adjustment);
  if (column < 1) return values;
  const char delimiter = GetDelimiterChar();
  for (const std::string& line : ReadDataLines(-1)) {
    const std::vector<std::string> fields = T::SplitFields(line, delimiter);
    const std::string value =
        static_cast<int32_t>(fields.size()) >= column ? KnTrim(fields[static_cast<size_t>(column - 1)]) : "";
    // Reading stops at the first value seen before, which takes the groups to be listed in full
    // before any repeats: 0-4, 5-9, 10-14, 0-4 gives three groups. Unlike in
    // ReadIndependentValues, two equal neighbouring rows also end it.
    if (std::find(values.begin(), values.end(), value) != values.end()) break;
    values.push_back(value);
  }
  adjustVarValues_ = values;
  return values;
}

// Sorts in place by character codes, not by number, so "10" comes before "9".
void frmSession::SortByVarValues(std::vector<std::string>& values) {
  // Written as i + 1 < size because size - 1 would wrap around for an empty list. Each pass moves
  // the largest remaining value to the end, so the inner loop shortens by i.
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    for (size_t j = 0; j + 1 < values.size() - i; ++j) {
      if (values[j].compare(values[j + 1]) > 0) std::swap(values[j], values[j + 1]);
    }
  }
}

void frmSession::OnIndependentVariableChange() {
  const int32_t column = ColumnOf(c_.independent);
  if (column < 1 || column > session_->GetNumVars()) return;
  // Kept for the handler below, since the list may be emptied or replaced before something throws.
  const std::vector<std::string> before = independentValues_;
  try {
    session_->SetKNVarPosition(S::KV_INDEPENDENT, column);
    knVariable& variable = session_->GetKNVar(S::KV_INDEPENDENT);
    // A variable without a format gets one built from its data, with each value as its own label.
    // An existing format is left alone and supplies the values instead.
    if (!variable.HasFormat()) {
      ReadIndependentValues();
      KnFormat format;
      format.SetDataType('N');
      for (const std::string& v : independentValues_) format.AddLine(v.c_str(), v.c_str(), -1);
      variable.SetFormat(&format);
    } else {
      independentValues_.clear();
      const KnFormat* format = variable.GetFormat();
      for (int32_t i = 0; i < format->GetNumLines(); ++i) {
        std::string label = format->GetLabel(i).GetCString();
        // A hyphen after the first character marks a range, which is no single value: "2000-2004"
        // is skipped, while "-5" stays as a negative number.
        if (label.find('-') != std::string::npos && label.find('-') != 0) continue;
        // Equal signs are dropped from the label, so "=2000" is listed as "2000".
        label.erase(std::remove(label.begin(), label.end(), '='), label.end());
        independentValues_.push_back(label);
      }
    }
  } catch (KnException&) {
    independentValues_ = before;
    return;
  }
  // The included range and the exclusions belong to one column. Choosing another resets them;
  // choosing the same one again keeps them.
  if (column != previousIndependentColumn_) {
    firstIncluded_ = lastIncluded_ = -9999;
    excludedValues_.clear();
    previousIndependentColumn_ = column;
  }
  c_.defineIndependent.enabled = true;
  const int32_t n = IndependentValueCount();
  // Turns the reset value, or an index past the end, into the full range: with 20 values, -9999
  // becomes 19 for the last and 0 for the first. Indexes still in range are kept.
  if (lastIncluded_ < 0 || lastIncluded_ >= n) lastIncluded_ = n - 1;
  if (firstIncluded_ < 0 || firstIncluded_ >= n) firstIncluded_ = 0;
  aapcPage_.LoadAAPCControls();
  advancedPage_.SetComparisonControls();
  RefreshVariableHeader();
  SomethingChanged();
}

// Lowers the maximum number of trendknots when exclusions leave too few observations for it.
// Returns true when the user was shown a message, whether about the new maximum or about too
// little data.
bool frmSession::CheckAndAdjustMaxKN() {
  const int32_t e = std::atoi(c_.minObsEnd.text.c_str());
  const int32_t b = std::atoi(c_.minObsBetween.text.c_str());
  const int32_t minimum = std::atoi(c_.minKnots.text.c_str());
  const int32_t oldMaximum = std::atoi(c_.maxKnots.text.c_str());
  const int32_t n = IndependentValueCount() - static_cast<int32_t>(excludedValues_.size());
  auto needed = [&](int32_t k) { return ObservationsForTrendknots(k, e, b); };
  const int32_t start = oldMaximum - minimum;
  // The maximum never goes below the minimum.
  const int32_t k = LargestTrendknotsThatFit(n, start, 0, e, b);
  bool reported = false;
  if (k < start) {
    // Takes off as many as did not fit: with a minimum of 0, a maximum of 5 and k of 3, the new
    // maximum is 5 - (5 - 3) = 3.
    const int32_t newMaximum = oldMaximum - (start - k);
    c_.maxKnots.text = std::to_string(newMaximum);
    prompter_.Message("Due to Excluded Data Points there are no longer enough observations to analyze this data with "
                      "a maximum number of Trendknots set to " +
                          std::to_string(oldMaximum) + ".  Maximum number of Trendknots set to " +
                          std::to_string(newMaximum),
                      "Maximum Trendknot Adjustment", knButtons::Ok, knIcon::Information);
    reported = true;
  }
  // Lowering the maximum cannot help when even zero trendknots need more than n observations, so
  // the required number is put in place of "$$" in the message. This can follow the message above
  // in the same call.
  if (k <= 0 && needed(0) > n) {
    KnString text = GetErrorMessage(TOO_FEW_OBSERVATIONS);
    text.Replace("$$", std::to_string(std::max<int64_t>(needed(0), 0)).c_str());
    prompter_.Message(text.GetCString(), "Maximum Trendknot Adjustment", knButtons::Ok, knIcon::Warning);
    reported = true;
  }
  return reported;
}

// ---- by-variables ------------------------------------------------------------------------

void frmSession::LoadByControls() {
  // Entries are added in the session's order, so an entry's index is also its by-variable index;
  // RemoveByVariable and DefineByVariable rely on that.
  c_.byVars.entries.clear();
  for (int16_t b = 0; b < session_->GetNumByVars(); ++b) {
    const int32_t position = session_->GetByVar(b).GetPosition();
    c_.byVars.entries.push_back(position >= 1 && position <= static_cast<int32_t>(columns_.size())
                                    ? columns_[static_cast<size_t>(position - 1)]
                                    : std::string(session_->GetByVar(b).GetName()));
  }
  // The custom-groups entry comes after the by-variables, so its index matches none of theirs:
  // with two by-variables it is 2. The value -1 means there is no such entry.
  customAdjIndex_ = -1;
  const int32_t adjustment = session_->GetKNVarPosition(S::KV_ADJUSTMENT);
  if (session_->GetBool(S::NV_CUSTOM_OVERALL_GROUPS) && adjustment >= 1 &&
      adjustment <= static_cast<int32_t>(columns_.size())) {
    c_.byVars.entries.push_back(columns_[static_cast<size_t>(adjustment - 1)]);
    customAdjIndex_ = static_cast<int32_t>(c_.byVars.entries.size()) - 1;
  }
  if (c_.byVars.selected >= static_cast<int32_t>(c_.byVars.entries.size())) c_.byVars.selected = -1;
  const bool any = session_->GetNumByVars() > 0;
  c_.byRemove.enabled = c_.byDefine.enabled = c_.advPairwise.enabled = any;
  // The cohorts button and label are there only with by-variables.
  c_.excludeCohorts.enabled = c_.excludeCohorts.visible = c_.cohortsSelected.visible = any;
}

void frmSession::RemoveByVariable() {
  if (!c_.byVars.HasSelection()) {
    prompter_.Message("Please Select the By Variable to be Deleted", "Warning", knButtons::Ok, knIcon::Warning);
    return;
  }
  const int16_t index = static_cast<int16_t>(c_.byVars.selected);
  // Cannot match when there is no custom-groups entry, as customAdjIndex_ is then -1 and a
  // selection exists at this point.
  if (index == customAdjIndex_) {
    // The custom-groups entry: the groups go, the by-variables stay.
    session_->ClearAdjustmentFormats();
    if (clusterCompression_ != nullptr) clusterCompression_->ClearComprAgeDefinitions();
    // Has to be cleared before LoadByControls, which adds the entry again as long as the flag is
    // set.
    session_->SetBool(S::NV_CUSTOM_OVERALL_GROUPS, false);
    c_.customGroups.checked = false;
    OnCustomGroupsClick();
    c_.byVars.selected = -1;
    LoadByControls();
    SetHasChanged(true);
    return;
  }
  // The format is cleared first, while the index still refers to this variable.
  session_->GetByVar(index).ClearFormat();
  session_->DeleteByVar(index);
  c_.byVars.selected = -1;
  LoadByControls();
  DropCohortManager();
  RefreshVariableHeader();
  SetHasChanged(true);
}

// ---- buttons that open dialogs ---------------------------------------------------------------

void frmSession::DefineIndependentVariable(const std::function<bool(dlgVariableDefine&)>& show) {
  const int32_t column = ColumnOf(c_.independent);
  if (column < 1 || column > session_->GetNumVars()) return;
  session_->SetKNVarPosition(S::KV_INDEPENDENT, column);
  knVariable& variable = session_->GetKNVar(S::KV_INDEPENDENT);
  // The dialog needs a format to work on, so a missing one is built from the data values. If
  // reading them fails, the dialog does not open.
  if (!variable.HasFormat()) {
    try {
      ReadIndependentValues();
      KnFormat format;
      format.SetDataType('N');
      for (const std::string& v : independentValues_) format.AddLine(v.c_str(), v.c_str(), v.c_str(), -1);
      variable.SetFormat(&format);
    } catch (KnException&) {
      prompter_.Message("Trendknot encountered a problem reading your independent variable values.  Does your file "
                        "contain column headers?  If so, please check the \"File contains column headers\" box and "
                        "try again.",
                        "Error with Independent Variable", knButtons::Ok, knIcon::Error);
      return;
    }
  }
  // The dialog works on the variable itself, so it is given the column's current name here, and
  // the name is copied back to columns_ after OK.
  variable.SetName(KnString(columns_[static_cast<size_t>(column - 1)].c_str()));
  dlgVariableDefine dialog(prompter_, variable, session_->GetBool(S::NV_CUSTOM_X_LABELS), columns_, dataFileName_,
                           GetDelimiterChar(), c_.columnHeaders.checked, GetThousandsCharFromForm(),
                           GetDecimalCharFromForm(), !excludedValues_.empty(), excludedValues_);
  // Cancel skips the updates below, but a format built above and the name just set stay with the
  // variable.
  if (!show(dialog)) return;
  session_->SetBool(S::NV_CUSTOM_X_LABELS, dialog.GetUseDisplayLabels());
  columns_[static_cast<size_t>(column - 1)] = variable.GetName();
  firstIncluded_ = dialog.GetFirstIncludedPointIndex();
  lastIncluded_ = dialog.GetLastIncludedPointIndex();
  // The dialog may have changed the format, so the value list is taken from it again before the
  // pages and the maximum are updated.
  ReadIndependentFormats();
  LoadByControls();
  LoadVariableDropDownLists();
  aapcPage_.LoadAAPCControls();
  CheckAndAdjustMaxKN();
  SetHasChanged(true);
}

void frmSession::AddByVariable(const std::function<bool(dlgAddByVariable&)>& show) {
  if (!c_.independent.HasSelection()) {
    prompter_.Message("Before you can add By-Variables, please select your Independent Variable.", "Notice!",
                      knButtons::Ok, knIcon::Information);
    return;
  }
  dlgAddByVariable dialog(prompter_, session_.get(), columns_);
  if (show(dialog)) {
    LoadByControls();
    // Estimated anew from the data now that the by-variables have changed; this replaces the
    // maximum entered before.
    c_.maxKnots.text = std::to_string(session_->GetEstimatedMaxKNsFromData());
    SetHasChanged(true);
    DropCohortManager();
  }
  // Runs after Cancel too, so the header row matches the session either way.
  RefreshVariableHeader();
}

void frmSession::DefineByVariable(const std::function<bool(frmFormatEditor&)>& show) {
  if (!c_.byVars.HasSelection()) {
    prompter_.Message("Please Select the By Variable to be Modified", "Warning", knButtons::Ok, knIcon::Warning);
    return;
  }
  const int32_t index = c_.byVars.selected;
  if (index == customAdjIndex_ || index >= session_->GetNumByVars()) return;  // the custom groups have their dialog
  // A by-variable without a format first gets one from its data values; if that fails, the editor
  // does not open.
  if (!session_->GetByVar(static_cast<int16_t>(index)).HasFormat() && !BuildFormatFromValues(index, true)) return;
  knVariable& variable = session_->GetByVar(static_cast<int16_t>(index));
  frmFormatEditor editor(prompter_, variable, 2, true, true, 0);
  if (!show(editor)) return;
  const int32_t position = variable.GetPosition();
  if (position >= 1 && position <= static_cast<int32_t>(columns_.size())) {
    // The editor may rename the variable. The name has to be in columns_ before the two refills
    // below, which read it from there.
    columns_[static_cast<size_t>(position - 1)] = variable.GetName();
  }
  LoadByControls();
  LoadVariableDropDownLists();
  DropCohortManager();  // the cohort labels come from the formats
  SetHasChanged(true);
}

// Lets the user choose which cohorts take part and stores one flag per cohort label, in label
// order. It is refused without a needed adjustment variable and while pairwise comparison is on.
void frmSession::ExcludeCohorts(const std::function<bool(dlgSelectCohorts&)>& show) {
  if (cohortManager_ == nullptr) CreateCohortManager(CalculatesAgeAdjustedRates());
  if (GetRunType() == RT_CALCULATE && c_.typeOfVariable.selected == 0 && !c_.adjustment.HasSelection()) {
    prompter_.Message("You must define your adjustment variable before you can exclude cohorts.", "Warning!",
                      knButtons::Ok, knIcon::Warning);
    return;
  }
  if (c_.advPairwise.checked) {
    prompter_.Message("You cannot exclude cohorts with the Pairwise Comparison option selected.", "Notice!!",
                      knButtons::Ok, knIcon::Information);
    return;
  }
  // Must come before the count, because the stored flags are matched to the labels by position.
  RebuildCohortLabels();
  const int32_t labels = static_cast<int32_t>(session_->GetCohortLabelVector().GetNumElements());
  // No flags yet means nothing has been excluded, so each cohort starts as used: six labels get
  // six true flags.
  if (session_->GetUserSelectedUseCohortSize() == 0) {
    for (int32_t i = 0; i < labels; ++i) session_->PushBackUserSelectedCohortVector(true);
  }
  // Flags of another number than the labels cannot be assigned to cohorts, so the dialog is not
  // opened on them.
  if (session_->GetUserSelectedUseCohortSize() != labels) {
    prompter_.Message("Trendknot detected a problem while attempting to create the cohort list from your data.  "
                      "Please re-create your Trendknot Session if you want to Exclude Cohorts.",
                      "Error", knButtons::Ok, knIcon::Error);
    return;
  }
  // The tree lists each by-variable's format labels: one without a format
  // gets its data values.
  CheckForByVarFormats();
  dlgSelectCohorts dialog(prompter_, *session_, false, GetCohortsHaveBeenExcluded(), selectedNodes_);
  if (!show(dialog)) return;
  // Emptied first because the new flags are appended; without this they would follow the old ones
  // and the count would no longer equal the labels.
  session_->ClearUserSelectedCohortsVector();
  for (bool use : dialog.GetUserCohortsVector()) session_->PushBackUserSelectedCohortVector(use);
  // Kept so that the next opening of the dialog can be given the same selection.
  selectedNodes_ = dialog.GetSelectedNodesList();
  RefreshCohortsSelectedLabel();
  SetHasChanged(true);
}
