// frmSessionInputFilePage: the rules of the Input File page.
#include "forms/frmSessionInputFilePage.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnText.h"
#include "engine/clustering/knClusterCompression.h"
#include "forms/dlgAddByVariable.h"
#include "forms/dlgStandardPops.h"
#include "forms/dlgVarianceCovarianceMatrix.h"
#include "forms/dlgVariableDefine.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "input/knCohortManager.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// DrawPreview appends this placeholder when a line has more fields than there are known columns,
// then searches columns_ for it to raise dataFileProblem_. A real column must not carry this text.
const char kMissingHeader[] = "<MISSING HEADER>";
// Doubles as a marker: RefreshVariableHeader writes it into a header cell claimed by two roles,
// and OnHeaderClick compares against it to decide whether there is an error to show.
const char kInvalid[] = "Invalid Selection";
const char kClass[] = "frmSession";
const char kBrowse[] = "Browse...";
// BrowseMatrixFile reads the button text back as state, so this caption means that an accepted
// matrix file is already in place.
const char kPreview[] = "Preview...";

void Notice(knPrompter& prompter, const std::string& text, const std::string& caption) {
  prompter.Message(text, caption, knButtons::Ok, knIcon::Information);
}

// An empty caption leaves the old one in place, and so does hiding the list.
void ShowList(frmList& list, bool shown, const std::string& caption = std::string()) {
  list.visible = shown;
  if (shown && !caption.empty()) list.caption = caption;
}

}  // namespace

frmSessionInputFilePage::frmSessionInputFilePage(frmSession& form, knPrompter& prompter, frmInputFileControls& controls,
                                                 frmSessionControls& all)
    : form_(form), prompter_(prompter), c_(controls), all_(all) {}

// Turns the zero-based list selection into the one-based column number used by the session and the
// file readers. The third entry (selected 2) gives 3, and 0 stands for no selection.
int32_t frmSessionInputFilePage::ColumnOf(const frmList& list) { return list.HasSelection() ? list.selected + 1 : 0; }

// Pulls an index that is out of range back to its end of the series. With n = 10 and both fields
// at -9999, the result is 0 and 9. With n = 0 the last index becomes -1 and the first 0, which
// describes an empty range.
void frmSessionInputFilePage::ClampIncludedPointIndexes(int32_t n) {
  if (lastIncluded_ < 0 || lastIncluded_ >= n) lastIncluded_ = n - 1;
  if (firstIncluded_ < 0 || firstIncluded_ >= n) firstIncluded_ = 0;
}

// Tab is the fallback when none of the three tested buttons is checked, so callers always get a
// usable separator.
char frmSessionInputFilePage::GetDelimiterChar() const {
  if (c_.delimSpace.checked) return ' ';
  if (c_.delimComma.checked) return ',';
  if (c_.delimSemicolon.checked) return ';';
  return '\t';
}

std::string frmSessionInputFilePage::GetMissingValue() const {
  if (c_.missingPeriod.checked) return ".";
  if (c_.missingNA.checked) return "NA";
  return " ";
}

char frmSessionInputFilePage::GetDecimalCharFromForm() const { return c_.decimalComma.checked ? ',' : '.'; }

char frmSessionInputFilePage::GetThousandsCharFromForm() const { return c_.thousandsPeriod.checked ? '.' : ','; }

// Uses the header checkbox, so callers get data lines that match the current setting. Callers that
// need the whole file pass -1 as maxLines; the preview passes its line count.
std::vector<std::string> frmSessionInputFilePage::ReadDataLines(int32_t maxLines) const {
  return T::ReadDataLines(form_.GetDataFileName(), maxLines, c_.columnHeaders.checked);
}

// ---- column names and preview ----------------------------------------------------

void frmSessionInputFilePage::ReloadPreviewDisplay(int32_t source) {
  // Any source other than 0 takes the names from the session without opening the data file.
  if (source != 0) {
    LoadColumnsFromSession();
    return;
  }
  // Cleared before the file is read, so an unreadable or empty file leaves no columns rather than
  // those of the previous file.
  columns_.clear();
  std::vector<std::string> lines;
  try {
    // The header flag is false here whatever the checkbox says, because the header line itself is
    // needed below to name the columns.
    lines = T::ReadDataLines(form_.GetDataFileName(), 50, false);
  } catch (KnException&) {
    return;
  }
  if (lines.empty()) return;
  const char delimiter = GetDelimiterChar();
  // Takes the first line that splits into more than one field, so a title line above the table
  // does not set the column count. With a comma as delimiter, "Report" is passed over for
  // "Year,Rate". If no line splits, the first line stands as a single column.
  std::string line = lines.front();
  for (const std::string& l : lines) {
    if (T::SplitFields(l, delimiter).size() > 1) {
      line = l;
      break;
    }
  }
  const std::vector<std::string> fields = T::SplitFields(line, delimiter);
  const bool fromSession =
      form_.GetFileType() == frmSession::FT_SESSION || form_.GetFileType() == frmSession::FT_TEMPLATE;
  // Names come from the header fields if the box is checked, else from the session variable at the
  // same index for session and template files, else from the position: index 2 becomes "Column 3".
  // File fields beyond the session's variables also get the numbered name.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (c_.columnHeaders.checked) {
      columns_.push_back(T::Unquote(KnTrim(fields[i])));
    } else if (fromSession && static_cast<int32_t>(i) < form_.GetSession().GetNumVars()) {
      columns_.push_back(form_.GetSession().GetVar(static_cast<int16_t>(i)).GetName());
    } else {
      columns_.push_back("Column " + std::to_string(i + 1));
    }
  }
}

const std::vector<int32_t>& frmSessionInputFilePage::PreviewLineChoices() {
  static const std::vector<int32_t> choices = {5, 10, 20, 50, 100};
  return choices;
}

void frmSessionInputFilePage::SetPreviewLines(int32_t lines) {
  const std::vector<int32_t>& choices = PreviewLineChoices();
  // Ignores a count that is not on offer, and skips the file read when the count is unchanged.
  if (std::find(choices.begin(), choices.end(), lines) == choices.end() || lines == c_.previewLines) return;
  c_.previewLines = lines;
  DrawPreview();
}

// Fills the grid from the file and widens columns_ where a line has more fields than there are
// names. It also blanks the header cells and records; RefreshVariableHeader is what puts the role
// names back.
void frmSessionInputFilePage::DrawPreview() {
  KnString missing;
  form_.GetSession().GetMissingString(missing);
  const KnString delimiter(GetDelimiterChar());
  c_.preview.clear();
  std::vector<std::string> lines;
  try {
    lines = ReadDataLines(c_.previewLines);
  } catch (KnException&) {
    // A file that cannot be read shows an empty grid instead of raising an error from a redraw.
    lines.clear();
  }
  bool added = false;
  for (const std::string& text : lines) {
    KnString line(text.c_str());
    RemoveUnnecessaryQuotes(line, delimiter, missing);
    std::vector<std::string> fields = T::SplitFields(line.GetCString(), GetDelimiterChar());
    // With 3 known columns and a line of 5 fields, two placeholders are added. Lines with fewer
    // fields than columns are kept as they are.
    while (fields.size() > columns_.size()) {
      columns_.push_back(kMissingHeader);
      added = true;
    }
    c_.preview.push_back(std::move(fields));
  }
  for (const std::string& name : columns_) {
    if (name == kMissingHeader) dataFileProblem_ = true;
  }
  // The drop-down lists hold copies of columns_, so they must be refilled once it has grown.
  if (added) LoadVariableDropDownLists();
  c_.headerRow.assign(columns_.size(), std::string());
  c_.headerRecords.assign(columns_.size(), dataHeaderRowVariables{});
  variableColumnSelected_.assign(columns_.size(), false);
}

// Refills the column lists while keeping each selection by position, not by name. A selection at
// index 6 is lost (-1) when only 5 columns remain.
void frmSessionInputFilePage::LoadVariableDropDownLists() {
  for (frmList* list : {&c_.independent, &c_.count, &c_.population, &c_.rate, &c_.standardError, &c_.adjustment,
                        &c_.stdPop, &c_.delay, &c_.delaySE}) {
    const int32_t keep = list->selected;
    list->entries = columns_;
    list->selected = keep >= 0 && keep < static_cast<int32_t>(columns_.size()) ? keep : -1;
  }
}

// Rebuilds the role row above the preview from scratch, from the list selections and the session's
// by-variables. The three arrays are sized to columns_ first, because mark indexes them by column.
void frmSessionInputFilePage::RefreshVariableHeader() {
  c_.headerRow.assign(columns_.size(), std::string());
  c_.headerRecords.assign(columns_.size(), dataHeaderRowVariables{});
  variableColumnSelected_.assign(columns_.size(), false);
  auto mark = [&](int32_t column, const std::string& role) {
    // Columns are one-based here, so the 0 that ColumnOf gives for no selection falls out at this
    // test, as does a position beyond the current columns.
    if (column < 1 || column > static_cast<int32_t>(columns_.size())) return;
    dataHeaderRowVariables& record = c_.headerRecords[static_cast<size_t>(column - 1)];
    if (!record.bSelected) {
      c_.headerRow[static_cast<size_t>(column - 1)] = role;
      record.sText = role;
      record.bSelected = true;
      variableColumnSelected_[static_cast<size_t>(column - 1)] = true;
    } else {
      c_.headerRow[static_cast<size_t>(column - 1)] = kInvalid;
      // Built before sText grows, so it names the earlier roles and the new one: first "A and B",
      // and after a third claim "A, B and C".
      record.sError = "This column was selected for " + record.sText + " and " + role;
      record.sText += ", " + role;
    }
  };
  mark(ColumnOf(c_.independent), "Independent Variable");
  // A hidden list counts as unselected. Lists keep their selection when OnTypeOfVariableChange
  // hides them, and without this test such a leftover would clash with a visible role.
  auto shownColumn = [&](const frmList& list) { return list.visible ? ColumnOf(list) : 0; };
  if (GetRunType() != frmSession::RT_CALCULATE) {
    // At most one of the rate and count lists is marked here, with rate taking precedence, since
    // both would carry the same role text.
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
  const knSession& session = form_.GetSession();
  // By-variables are read from the session, not from the page's list, so the session must be
  // updated before this method is called.
  for (int16_t b = 0; b < session.GetNumByVars(); ++b) mark(session.GetByVar(b).GetPosition(), "By-Variable");
}

void frmSessionInputFilePage::OnHeaderClick(int32_t column) {
  // The column is a zero-based index into the header row here, unlike the one-based columns passed
  // to mark.
  if (column < 0 || column >= static_cast<int32_t>(c_.headerRow.size())) return;
  if (c_.headerRow[static_cast<size_t>(column)] != kInvalid) return;
  prompter_.Message(c_.headerRecords[static_cast<size_t>(column)].sError, "Invalid Selection!", knButtons::Ok,
                    knIcon::Error);
}

void frmSessionInputFilePage::OnDelimiterChange() {
  // The order matters: the names come first, then the preview, which may add placeholder columns,
  // then the lists that copy the names, and last the header row, which DrawPreview has blanked.
  ReloadPreviewDisplay(0);
  DrawPreview();
  LoadVariableDropDownLists();
  RefreshVariableHeader();
  form_.SomethingChanged();
}

void frmSessionInputFilePage::OnColumnHeadersChange() {
  ReloadPreviewDisplay(0);
  DrawPreview();
  LoadVariableDropDownLists();
  // The by-variable list shows names taken from columns_, so it must be rebuilt when the header
  // setting renames them.
  LoadByControls();
  RefreshVariableHeader();
  form_.SomethingChanged();
}

// ---- values read from the data ----------------------------------------------------------

void frmSessionInputFilePage::ReadIndependentValues() {
  // Falls back to the session's position when the list has no selection, so the values can be read
  // before the page's lists have been set.
  int32_t column = ColumnOf(c_.independent);
  if (column == 0) column = form_.GetSession().GetKNVarPosition(S::KV_INDEPENDENT);
  std::vector<std::string> values;
  if (column > 0) {
    const std::vector<std::string> lines = ReadDataLines(-1);
    const char delimiter = GetDelimiterChar();
    std::string previous;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::vector<std::string> fields = T::SplitFields(lines[i], delimiter);
      const std::string value =
          static_cast<int32_t>(fields.size()) >= column ? KnTrim(fields[static_cast<size_t>(column - 1)]) : "";
      if (i == 0) {
        values.push_back(value);
      } else if (value != previous) {
        if (value == values.front()) break;
        values.push_back(value);
      }
      previous = value;
    }
  }
  // Assigned only after the read has finished, so an exception from the file leaves the earlier
  // values in place.
  independentValues_ = values;
}

void frmSessionInputFilePage::ReadIndependentFormats() {
  // Takes the labels of the variable's format as the values, without touching the file. With no
  // position or no format the list stays empty.
  independentValues_.clear();
  if (form_.GetSession().GetKNVarPosition(S::KV_INDEPENDENT) <= 0) return;
  const knVariable& variable = form_.GetSession().GetKNVar(S::KV_INDEPENDENT);
  if (!variable.HasFormat()) return;
  const KnFormat* format = variable.GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) independentValues_.push_back(format->GetLabel(i).GetCString());
}

// Collects the distinct values of a column over the whole file, in order of first appearance.
// Unlike ReadAdjustVarValues it cannot stop at a repeat, since a by-value normally covers many
// lines.
std::vector<std::string> frmSessionInputFilePage::ReadByVarValues(int32_t column) {
  std::vector<std::string> values;
  formatsTrimmed_.clear();
  if (column < 1) return values;
  const char delimiter = GetDelimiterChar();
  for (const std::string& line : ReadDataLines(-1)) {
    const std::vector<std::string> fields = T::SplitFields(line, delimiter);
    // Lines too short for the column are skipped, so they do not add an empty value.
    if (static_cast<int32_t>(fields.size()) < column) continue;
    std::string value = KnTrim(fields[static_cast<size_t>(column - 1)]);
    // A value of more than 32 characters is cut to 28 plus three dots, 31 in total. The full text
    // is kept once in formatsTrimmed_, which is cleared at the start of each call and so describes
    // the latest column read.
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

std::vector<std::string> frmSessionInputFilePage::ReadAdjustVarValues() {
  std::vector<std::string> values;
  const int32_t column = ColumnOf(c_.adjustment);
  if (column < 1) return values;
  const char delimiter = GetDelimiterChar();
  for (const std::string& line : ReadDataLines(-1)) {
    const std::vector<std::string> fields = T::SplitFields(line, delimiter);
    const std::string value =
        static_cast<int32_t>(fields.size()) >= column ? KnTrim(fields[static_cast<size_t>(column - 1)]) : "";
    // Stops at the first value seen before, taking that as the end of one adjustment cycle: 0-4,
    // 5-9, 10-14, 0-4 gives three values. This needs a file in which the adjustment variable
    // changes on each line.
    if (std::find(values.begin(), values.end(), value) != values.end()) break;
    values.push_back(value);
  }
  adjustVarValues_ = values;
  return values;
}

// Sorts in place by text, not by number, so "10" comes before "9". After each outer pass the
// largest remaining value is at the end, which is why the inner range shrinks by i.
void frmSessionInputFilePage::SortByVarValues(std::vector<std::string>& values) {
  // Written as i + 1 < size because the size is unsigned: size() - 1 would wrap round to a huge
  // number for an empty list.
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    for (size_t j = 0; j + 1 < values.size() - i; ++j) {
      if (values[j].compare(values[j + 1]) > 0) std::swap(values[j], values[j + 1]);
    }
  }
}

void frmSessionInputFilePage::OnIndependentVariableChange() {
  const int32_t column = ColumnOf(c_.independent);
  if (column < 1 || column > form_.GetSession().GetNumVars()) return;
  // Kept so that a KnException below can put the old values back; the method then returns before
  // the included range or the other pages are touched.
  const std::vector<std::string> before = independentValues_;
  try {
    form_.GetSession().SetKNVarPosition(S::KV_INDEPENDENT, column);
    knVariable& variable = form_.GetSession().GetKNVar(S::KV_INDEPENDENT);
    // Without a format, one is built from the file, with each value serving as its own label. An
    // existing format is left alone and its labels become the values.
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
        // Skips labels with a hyphen after the first character, such as "1990-1994", but keeps a
        // leading minus, as in "-5". An equals sign is then removed, so "=1990" becomes "1990".
        if (label.find('-') != std::string::npos && label.find('-') != 0) continue;
        label.erase(std::remove(label.begin(), label.end(), '='), label.end());
        independentValues_.push_back(label);
      }
    }
  } catch (KnException&) {
    independentValues_ = before;
    return;
  }
  // Exclusions and the included range belong to one column's values, so they are dropped only when
  // the column really changes. The -9999 is out of range on purpose: ClampIncludedPointIndexes
  // then widens the range to the whole series.
  if (column != previousIndependentColumn_) {
    firstIncluded_ = lastIncluded_ = -9999;
    excludedValues_.clear();
    previousIndependentColumn_ = column;
  }
  c_.defineIndependent.enabled = true;
  ClampIncludedPointIndexes(IndependentValueCount());
  form_.AAPCPage().LoadAAPCControls();
  form_.AdvancedPage().SetComparisonControls();
  RefreshVariableHeader();
  form_.SomethingChanged();
}

// Lowers the maximum number of Trendknots when exclusions leave too few observations. Returns true
// if a message was shown, whether for a lowered maximum or for too little data.
bool frmSessionInputFilePage::CheckAndAdjustMaxKN() {
  // atoi gives 0 for blank or non-numeric text, so an empty box counts as zero here.
  const int32_t e = std::atoi(all_.minObsEnd.text.c_str());
  const int32_t b = std::atoi(all_.minObsBetween.text.c_str());
  const int32_t minimum = std::atoi(all_.minKnots.text.c_str());
  const int32_t oldMaximum = std::atoi(all_.maxKnots.text.c_str());
  const int32_t n = IndependentValueCount() - static_cast<int32_t>(excludedValues_.size());
  auto needed = [&](int32_t k) { return ObservationsForTrendknots(k, e, b); };
  // The search runs over the distance above the minimum, not over the maximum itself. With minimum
  // 0, maximum 5 and a result of 3, the new maximum is 5 - (5 - 3) = 3.
  const int32_t start = oldMaximum - minimum;
  // The maximum never goes below the minimum.
  const int32_t k = LargestTrendknotsThatFit(n, start, 0, e, b);
  bool reported = false;
  if (k < start) {
    const int32_t newMaximum = oldMaximum - (start - k);
    all_.maxKnots.text = std::to_string(newMaximum);
    prompter_.Message("Due to Excluded Data Points there are no longer enough observations to analyze this data with "
                      "a maximum number of Trendknots set to " +
                          std::to_string(oldMaximum) + ".  Maximum number of Trendknots set to " +
                          std::to_string(newMaximum),
                      "Maximum Trendknot Adjustment", knButtons::Ok, knIcon::Information);
    reported = true;
  }
  // Tells the case where even zero Trendknots need more observations than remain. Lowering the
  // maximum cannot help then, so the number required is put into the message in place of "$$".
  if (k <= 0 && needed(0) > n) {
    KnString text = GetErrorMessage(TOO_FEW_OBSERVATIONS);
    text.Replace("$$", std::to_string(std::max<int64_t>(needed(0), 0)).c_str());
    prompter_.Message(text.GetCString(), "Maximum Trendknot Adjustment", knButtons::Ok, knIcon::Warning);
    reported = true;
  }
  return reported;
}

// ---- by-variables ------------------------------------------------------------------------

void frmSessionInputFilePage::LoadByControls() {
  // Rebuilds the list from the session. Entry b must stay by-variable b, because RemoveByVariable
  // and DefineByVariable use the selected index directly as the session's index.
  c_.byVars.entries.clear();
  for (int16_t b = 0; b < form_.GetSession().GetNumByVars(); ++b) {
    const int32_t position = form_.GetSession().GetByVar(b).GetPosition();
    // A position outside the current columns falls back to the name stored in the session.
    c_.byVars.entries.push_back(position >= 1 && position <= static_cast<int32_t>(columns_.size())
                                    ? columns_[static_cast<size_t>(position - 1)]
                                    : std::string(form_.GetSession().GetByVar(b).GetName()));
  }
  customAdjIndex_ = -1;
  const int32_t adjustment = form_.GetSession().GetKNVarPosition(S::KV_ADJUSTMENT);
  if (form_.GetSession().GetBool(S::NV_CUSTOM_OVERALL_GROUPS) && adjustment >= 1 &&
      adjustment <= static_cast<int32_t>(columns_.size())) {
    // Must be appended after the by-variables so that their indexes do not shift. With two
    // by-variables this entry gets index 2; customAdjIndex_ stays -1 when the entry is absent,
    // which no selection can match.
    c_.byVars.entries.push_back(columns_[static_cast<size_t>(adjustment - 1)]);
    customAdjIndex_ = static_cast<int32_t>(c_.byVars.entries.size()) - 1;
  }
  if (c_.byVars.selected >= static_cast<int32_t>(c_.byVars.entries.size())) c_.byVars.selected = -1;
  // Counts the session's by-variables, not the list entries, so the custom-groups entry does not
  // turn these controls on by itself.
  const bool any = form_.GetSession().GetNumByVars() > 0;
  c_.byRemove.enabled = c_.byDefine.enabled = all_.advPairwise.enabled = any;
  // The cohorts button and label are there only with by-variables.
  c_.excludeCohorts.enabled = c_.excludeCohorts.visible = c_.cohortsSelected.visible = any;
}

void frmSessionInputFilePage::RemoveByVariable() {
  if (!c_.byVars.HasSelection()) {
    prompter_.Message("Please Select the By Variable to be Deleted", "Warning", knButtons::Ok, knIcon::Warning);
    return;
  }
  const int16_t index = static_cast<int16_t>(c_.byVars.selected);
  // Tested first because this entry is not a by-variable in the session, and its index must not
  // reach GetByVar or DeleteByVar.
  if (index == customAdjIndex_) {
    // The custom-groups entry: the groups go, the by-variables stay.
    form_.GetSession().ClearAdjustmentFormats();
    if (knClusterCompression* compression = form_.GetClusterCompression()) compression->ClearComprAgeDefinitions();
    // Must be false before LoadByControls runs, or that method would add the custom-groups entry
    // again.
    form_.GetSession().SetBool(S::NV_CUSTOM_OVERALL_GROUPS, false);
    c_.customGroups.checked = false;
    OnCustomGroupsClick();
    c_.byVars.selected = -1;
    LoadByControls();
    form_.SetHasChanged(true);
    return;
  }
  // The format is cleared before the deletion, while the index still refers to this variable.
  form_.GetSession().GetByVar(index).ClearFormat();
  form_.GetSession().DeleteByVar(index);
  c_.byVars.selected = -1;
  LoadByControls();
  // The cohorts depend on the by-variables, so the manager built for the old set is dropped;
  // OnHetErrorsChange creates one again when it needs it.
  form_.DropCohortManager();
  RefreshVariableHeader();
  form_.SetHasChanged(true);
}

// ---- the matrix and standard-population dialogs ----------------------------------------

void frmSessionInputFilePage::BrowseMatrixFile(const std::string& lastFolder,
                                  const std::function<bool(dlgVarianceCovarianceMatrix&)>& show) {
  // The returns inside this block leave only the lambda. A file that still exists is shown again
  // without asking; otherwise the user browses, and cancelling that leaves the text and the button
  // as they were.
  KnWithCallpath("OnMatrixBrowseClick()", kClass, [&] {
    std::string file = c_.matrixFile.text;
    if (!file.empty() && !T::FileExists(file)) {
      prompter_.Message("The selected file: " + file + "\ndoes not exist.  Please browse for a new file.", "Warning!",
                        knButtons::Ok, knIcon::Warning);
    }
    if (file.empty() || !T::FileExists(file)) {
      const std::optional<std::string> chosen = prompter_.OpenFile(MatrixFileQuestion(lastFolder));
      if (!chosen) return;
      file = *chosen;
    }
    if (!T::FileExists(file)) {
      prompter_.Message("The selected file: " + file + " does not exist.", "Warning!", knButtons::Ok, knIcon::Warning);
      return;
    }
    // Worked out before the dialog runs, and needs both conditions: the button may say Preview
    // while the old file has vanished and a different one was just chosen, which counts as a new
    // file.
    const bool previewing = c_.matrixBrowse.text == kPreview && file == c_.matrixFile.text;
    dlgVarianceCovarianceMatrix dialog(prompter_, form_.GetSession(), file, GetIndependentValues());
    if (show(dialog)) {
      c_.matrixFile.text = dialog.GetMatrixFilename();
      c_.matrixBrowse.text = kPreview;
      form_.SetHasChanged(true);
      // markFrameTitle is an optional callback, so it is tested before it is called.
      if (form_.markFrameTitle) form_.markFrameTitle(true);
      return;
    }
    // A cancelled preview keeps the matrix already chosen; a newly browsed
    // file that was not accepted is dropped.
    if (!previewing) {
      c_.matrixFile.text.clear();
      c_.matrixBrowse.text = kBrowse;
    }
  });
}

void frmSessionInputFilePage::SelectStandardPopulations(const std::string& folder, bool networkAvailable,
                                           const std::function<bool(dlgStandardPops&)>& show) {
  KnWithCallpath("OnStdPopSelectClick()", kClass, [&] {
    dlgStandardPops dialog(prompter_, folder, GetColumns(), networkAvailable);
    // The answer of show is not used, and the page's own state stays as it was.
    show(dialog);
  });
}

// ---- by-variable formats ---------------------------------------------------------------

void frmSessionInputFilePage::LoadColumnsFromSession() {
  columns_.clear();
  const knSession& session = form_.GetSession();
  for (int16_t i = 0; i < session.GetNumVars(); ++i) columns_.push_back(session.GetVar(i).GetName());
}

// Fits the by-variable formats to a new data file. A line with a different field count adds one
// message to errors and ends the check before any format is changed.
void frmSessionInputFilePage::CheckForNewByVarValues(std::string& errors) {
  const std::vector<std::string> lines = ReadDataLines(-1);
  const char delimiter = GetDelimiterChar();
  for (const std::string& line : lines) {
    if (static_cast<int32_t>(T::SplitFields(line, delimiter).size()) != form_.GetSession().GetNumVars()) {
      errors += "The new data file must have the same number of data columns as the one used to create this template.";
      return;
    }
  }
  for (int16_t b = 0; b < form_.GetSession().GetNumByVars(); ++b) {
    knVariable& variable = form_.GetSession().GetByVar(b);
    if (!variable.HasFormat()) continue;
    const std::vector<std::string> values = ReadByVarValues(variable.GetPosition());
    KnFormat* format = variable.GetFormat();
    // New values are added at the end and absent ones removed below, so lines that stay keep their
    // labels. A format of 1, 2, 3 and a file with 1, 2, 4 end as 1, 2, 4.
    for (const std::string& v : values) {
      bool known = false;
      for (int32_t i = 0; i < format->GetNumLines() && !known; ++i)
        known = KnTrim(format->GetValue(i).GetCString()) == v;
      if (!known) format->AddLine(v.c_str(), v.c_str(), -1);
    }
    // Runs from the end because removing a line moves the later ones down; a forward loop would
    // step over the line after each removal.
    for (int32_t i = format->GetNumLines() - 1; i >= 0; --i) {
      const std::string value = KnTrim(format->GetValue(i).GetCString());
      if (std::find(values.begin(), values.end(), value) == values.end()) format->RemoveLine(i);
    }
  }
}

bool frmSessionInputFilePage::BuildFormatFromValues(int32_t byVarIndex, bool showError) {
  knVariable& variable = form_.GetSession().GetByVar(static_cast<int16_t>(byVarIndex));
  // SetFormat comes after the file read and the filling of the local format, so a failed read
  // leaves the variable's current format as it was.
  try {
    const std::vector<std::string> values = ReadByVarValues(variable.GetPosition());
    // One value that fails the test turns the whole format into type 'A'. A single leading minus
    // is taken off first, so "-3" is tested as "3". With no values the type stays 'I'.
    bool integers = true;
    for (const std::string& v : values) {
      const std::string digits = !v.empty() && v[0] == '-' ? v.substr(1) : v;
      integers = integers && T::IsInteger(digits);
    }
    KnFormat format;
    format.SetDataType(integers ? 'I' : 'A');
    for (const std::string& v : values) format.AddLine(v.c_str(), v.c_str(), -1);
    variable.SetFormat(&format);
    return true;
  } catch (KnException&) {
    if (showError) {
      prompter_.Message(
          "There was a problem creating a format for your selected variable.  By Variables can only be non-decimal "
          "integer values such as 1, 2, 3, 4, etc.",
          "Error", knButtons::Ok, knIcon::Error);
    }
    return false;
  }
}

void frmSessionInputFilePage::CheckForByVarFormats() {
  for (int16_t b = 0; b < form_.GetSession().GetNumByVars(); ++b) {
    // Formats that already exist are not rebuilt, which keeps labels edited by the user.
    if (!form_.GetSession().GetByVar(b).HasFormat()) BuildFormatFromValues(b, true);
  }
}

// ---- buttons that open dialogs ---------------------------------------------------------------

void frmSessionInputFilePage::DefineIndependentVariable(const std::function<bool(dlgVariableDefine&)>& show) {
  const int32_t column = ColumnOf(c_.independent);
  if (column < 1 || column > form_.GetSession().GetNumVars()) return;
  form_.GetSession().SetKNVarPosition(S::KV_INDEPENDENT, column);
  knVariable& variable = form_.GetSession().GetKNVar(S::KV_INDEPENDENT);
  // The dialog works on a variable with a format, so one is built from the file if needed. If that
  // fails, the user is asked about the header box and the dialog is not opened.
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
  variable.SetName(KnString(columns_[static_cast<size_t>(column - 1)].c_str()));
  dlgVariableDefine dialog(prompter_, variable, form_.GetSession().GetBool(S::NV_CUSTOM_X_LABELS), columns_,
                           form_.GetDataFileName(), GetDelimiterChar(), c_.columnHeaders.checked,
                           GetThousandsCharFromForm(), GetDecimalCharFromForm(), !excludedValues_.empty(),
                           excludedValues_);
  // Cancelling skips the updates below, but the position, the name and any format set above stay
  // in the session.
  if (!show(dialog)) return;
  form_.GetSession().SetBool(S::NV_CUSTOM_X_LABELS, dialog.GetUseDisplayLabels());
  // Takes over a name changed in the dialog, so the lists refilled below show it.
  columns_[static_cast<size_t>(column - 1)] = variable.GetName();
  firstIncluded_ = dialog.GetFirstIncludedPointIndex();
  lastIncluded_ = dialog.GetLastIncludedPointIndex();
  // Must precede CheckAndAdjustMaxKN, which counts independentValues_ and would otherwise work
  // with the values from before the dialog.
  ReadIndependentFormats();
  LoadByControls();
  LoadVariableDropDownLists();
  form_.AAPCPage().LoadAAPCControls();
  CheckAndAdjustMaxKN();
  form_.SetHasChanged(true);
}

void frmSessionInputFilePage::AddByVariable(const std::function<bool(dlgAddByVariable&)>& show) {
  if (!c_.independent.HasSelection()) {
    prompter_.Message("Before you can add By-Variables, please select your Independent Variable.", "Notice!",
                      knButtons::Ok, knIcon::Information);
    return;
  }
  // The dialog receives the session itself; after it is accepted, the page rereads the
  // by-variables from there.
  dlgAddByVariable dialog(prompter_, &form_.GetSession(), columns_);
  if (show(dialog)) {
    LoadByControls();
    all_.maxKnots.text = std::to_string(form_.GetSession().GetEstimatedMaxKNsFromData());
    form_.SetHasChanged(true);
    form_.DropCohortManager();
  }
  // Runs after a cancel too, so the header row always matches the session on leaving.
  RefreshVariableHeader();
}

void frmSessionInputFilePage::DefineByVariable(const std::function<bool(frmFormatEditor&)>& show) {
  if (!c_.byVars.HasSelection()) {
    prompter_.Message("Please Select the By Variable to be Modified", "Warning", knButtons::Ok, knIcon::Warning);
    return;
  }
  const int32_t index = c_.byVars.selected;
  knSession& session = form_.GetSession();
  if (index == customAdjIndex_ || index >= session.GetNumByVars()) return;  // the custom groups have their dialog
  // The editor opens only on a variable that has a format. A failed build has already shown its
  // own message, so returning silently is enough.
  if (!session.GetByVar(static_cast<int16_t>(index)).HasFormat() && !BuildFormatFromValues(index, true)) return;
  knVariable& variable = session.GetByVar(static_cast<int16_t>(index));
  frmFormatEditor editor(prompter_, variable, 2, true, true, 0);
  if (!show(editor)) return;
  const int32_t position = variable.GetPosition();
  // The changed name is copied back only if the position lies within the current columns, which
  // may be fewer than the session's variables.
  if (position >= 1 && position <= static_cast<int32_t>(columns_.size())) {
    columns_[static_cast<size_t>(position - 1)] = variable.GetName();
  }
  LoadByControls();
  LoadVariableDropDownLists();
  form_.DropCohortManager();  // the cohort labels come from the formats
  form_.SetHasChanged(true);
}

// ---- run type and variable type ---------------------------------------------------------

std::vector<std::string> frmSessionInputFilePage::VariableTypeEntries(int32_t runType) {
  // These lists run parallel to VariableTypeCodes: the selected index here picks the code there,
  // so for RT_PROVIDED index 4 is "Count" and code 0. Change both together, and keep the
  // age-adjusted rate first, since CalculatesAgeAdjustedRates tests for index 0.
  switch (runType) {
    case frmSession::RT_CALCULATE:
      return {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion"};
    case frmSession::RT_PROVIDED:
      return {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion", "Count", "Other"};
    default:
      return {"Age-Adjusted Rate", "Crude Rate", "Count"};
  }
}

std::vector<int32_t> frmSessionInputFilePage::VariableTypeCodes(int32_t runType) {
  switch (runType) {
    case frmSession::RT_CALCULATE:
      return {4, 1, 3, 2};
    case frmSession::RT_PROVIDED:
      return {4, 1, 3, 2, 0, 5};
    default:
      return {4, 1, 0};
  }
}

int32_t frmSessionInputFilePage::DetermineDepVarType() const {
  // A negative run type, meaning none selected, is treated as type 0, as in FillRunTypeLists,
  // which fills the entries. Without a valid type selection the result is -1.
  const std::vector<int32_t> codes = VariableTypeCodes(std::max(0, GetRunType()));
  const int32_t i = c_.typeOfVariable.selected;
  return i >= 0 && i < static_cast<int32_t>(codes.size()) ? codes[static_cast<size_t>(i)] : -1;
}

bool frmSessionInputFilePage::CalculatesAgeAdjustedRates() const {
  return GetRunType() == frmSession::RT_CALCULATE && c_.typeOfVariable.selected == 0;
}

// ---- coupling rules -----------------------------------------------------------------

void frmSessionInputFilePage::FillRunTypeLists(bool selectFirstType) {
  const int32_t runType = std::max(0, GetRunType());
  // With false, the variable type list and its selection are left alone and just the error model
  // entries are adapted.
  if (selectFirstType) {
    c_.typeOfVariable.entries = VariableTypeEntries(runType);
    c_.typeOfVariable.selected = 0;
  }
  std::vector<std::string>& entries = c_.errorModel.entries;
  // The entry positions are fixed, because other methods compare the selection with 0, 1 and 3.
  // Entry 1 starts blank and gets its text below, according to the run type.
  if (entries.size() < 3) entries = {"Constant Variance (Homoscedasticity)", "", "Poisson Variance"};
  if (runType == frmSession::RT_CALCULATE) {
    entries[1] = "Standard Error (Calculated)";
    if (entries.size() > 3) {
      entries.resize(3);
      // The chosen matrix entry is gone: back to the first entry.
      if (c_.errorModel.selected >= 3) c_.errorModel.selected = 0;
    }
    c_.matrixLabel.visible = c_.matrixFile.visible = c_.matrixBrowse.visible = false;
    c_.matrixLabel.enabled = c_.matrixFile.enabled = c_.matrixBrowse.enabled = false;
  } else {
    entries[1] = "Standard Error (Provided)";
    // Puts the matrix entry back after a calculated run type has removed it; the size test
    // prevents a second copy.
    if (entries.size() < 4) entries.push_back(VARIANCE_COVARIANCE_MATRIX_NAME);
  }
}

void frmSessionInputFilePage::OnRunTypeChange() {
  // The lists must be filled first, because the next call maps the selected type through the new
  // run type's codes. OnHetErrorsChangeLists follows because the error model selection may have
  // been reset here.
  FillRunTypeLists(true);
  OnTypeOfVariableChange();
  OnHetErrorsChangeLists();
  form_.AdvancedPage().SetComparisonControls();
  form_.SomethingChanged();
}

void frmSessionInputFilePage::OnTypeOfVariableChange() {
  // Hides the role lists first, so that the branches below need only name what their run type
  // shows. Hiding does not clear a selection, so it is still there when the list returns.
  for (frmList* list : {&c_.count, &c_.population, &c_.rate, &c_.standardError, &c_.adjustment, &c_.stdPop,
                        &c_.delay, &c_.delaySE}) {
    list->visible = false;
  }
  c_.stdPopSelect.visible = c_.customGroups.visible = c_.customizeGroups.visible = c_.separatorLine.visible = false;
  const int32_t runType = GetRunType();
  const int32_t code = DetermineDepVarType();
  const std::string typeText = c_.typeOfVariable.Text();
  if (runType == frmSession::RT_CALCULATE) {
    if (code == S::DV_AGE_ADJUSTED_RATE) {
      c_.separatorLine.visible = true;
      ShowList(c_.adjustment, true, "Adjustment Variable");
      ShowList(c_.count, true, "Count Variable");
      ShowList(c_.population, true, "Population Variable");
      ShowList(c_.stdPop, true, "Standard Population");
      c_.stdPopSelect.visible = true;
      c_.customGroups.visible = c_.customizeGroups.visible = true;
    } else if (code == S::DV_CRUDE_RATE) {
      ShowList(c_.count, true, "Count Variable");
      ShowList(c_.population, true, "Population Variable");
    } else {
      ShowList(c_.count, true, "Numerator");
      ShowList(c_.population, true, "Denominator");
    }
  } else if (runType == frmSession::RT_PROVIDED) {
    if (code == S::DV_OTHER) ShowList(c_.count, true, "Other");
    else if (code == S::DV_COUNT) ShowList(c_.count, true, "Count");
    else ShowList(c_.rate, true, typeText);
  } else if (runType == frmSession::RT_DELAY_NON_DELAY) {
    ShowList(c_.delay, true, "Delay Variable");
    if (code == S::DV_COUNT) ShowList(c_.count, true, "Count");
    else ShowList(c_.rate, true, typeText);
    ShowList(c_.delaySE, true, "Delay Standard Error");
  } else if (runType == frmSession::RT_DELAY) {
    ShowList(c_.delay, true, "Delay Variable");
    // For this run type the delay error list depends on entry 1 of the error model, the standard
    // error entry.
    ShowList(c_.delaySE, c_.errorModel.selected == 1, "Delay Standard Error");
  }
  c_.ratesPerN.visible =
      runType == frmSession::RT_CALCULATE && (code == S::DV_AGE_ADJUSTED_RATE || code == S::DV_CRUDE_RATE);
  // The same condition is used in OnHetErrorsChangeLists; the two must agree, or the list would
  // appear or vanish depending on which handler ran last.
  ShowList(
      c_.standardError,
      c_.errorModel.selected == 1 && (runType == frmSession::RT_PROVIDED || runType == frmSession::RT_DELAY_NON_DELAY),
      "Standard Error");
  form_.AdvancedPage().SetComparisonControls();
  // Must come after the visibility changes, since hidden lists are ignored when roles are marked.
  RefreshVariableHeader();
}

void frmSessionInputFilePage::OnHetErrorsChangeLists() {
  const int32_t entry = c_.errorModel.selected;
  const int32_t runType = GetRunType();
  c_.standardError.visible =
      entry == 1 && (runType == frmSession::RT_PROVIDED || runType == frmSession::RT_DELAY_NON_DELAY);
  // Other run types are left alone, because OnTypeOfVariableChange has already hidden this list
  // for them.
  if (runType == frmSession::RT_DELAY || runType == frmSession::RT_DELAY_NON_DELAY) c_.delaySE.visible = entry == 1;
  const bool matrix = entry == 3 && runType != frmSession::RT_CALCULATE;
  c_.matrixLabel.enabled = c_.matrixFile.enabled = c_.matrixBrowse.enabled = matrix;
  // Leaving the matrix entry forgets the chosen file, so returning to it starts without one.
  if (!matrix) c_.matrixFile.text.clear();
  // Under constant variance the box is locked and shows "N/A". That text also serves as the marker
  // to remove on leaving, so a value typed by the user is not wiped when switching between the
  // other entries.
  if (entry == 0) {
    all_.crVariance.enabled = false;
    all_.crVariance.text = "N/A";
  } else {
    if (all_.crVariance.text == "N/A") all_.crVariance.text.clear();
    all_.crVariance.enabled = all_.compRatio.checked;
  }
  c_.errorsModelGroup.visible = entry == 0 || entry == 1;
  c_.matrixLabel.visible = c_.matrixFile.visible = c_.matrixBrowse.visible = c_.matrixHelpLink.visible = entry == 3;
  // Records the entry the controls now match, which OnHetErrorsChange returns to when it refuses
  // the matrix.
  previousErrorModel_ = entry;
}

void frmSessionInputFilePage::OnHetErrorsChange() {
  // The cohort manager is rebuilt so that the cohort count tested below reflects the current
  // by-variables. Without an independent variable none is created, and the first refusal covers
  // that case.
  form_.DropCohortManager();
  if (c_.independent.HasSelection()) form_.CreateCohortManager(CalculatesAgeAdjustedRates());
  if (c_.errorModel.selected == 3) {
    const std::string name = VARIANCE_COVARIANCE_MATRIX_NAME;
    std::string refusal;
    const knCohortManager* manager = form_.GetCohortManager();
    if (!c_.independent.HasSelection()) {
      // A missing manager or a failed creation is refused like multiple cohorts, because a single
      // cohort cannot then be confirmed.
      refusal = "Please set your Independent Variable before selecting a " + name + " file.";
    } else if (manager == nullptr || !manager->GetCreationSuccessful() || manager->GetNumCohorts() > 1) {
      refusal = "You cannot use the " + name + " with a data file that has multiple cohorts at this time.";
    }
    if (!refusal.empty()) {
      prompter_.Message(refusal, "Cannot Use " + name, knButtons::Ok, knIcon::Warning);
      // Restores the earlier selection and returns before OnHetErrorsChangeLists, so the controls
      // still match that selection and no change is reported.
      c_.errorModel.selected = previousErrorModel_;
      return;
    }
  }
  OnHetErrorsChangeLists();
  form_.SomethingChanged();
}

void frmSessionInputFilePage::OnAutocorrelationClick(int32_t which) {
  // Comparison options rule out autocorrelated errors, so a choice of 1 or 2 is turned into 0
  // after the notice, and the buttons below are set from the corrected value.
  if (which != 0 && all_.advPairwise.checked) {
    Notice(prompter_, "Cannot fit an autocorrelated errors model with comparison options.", "Notice!!");
    which = 0;
  }
  c_.uncorrelated.checked = which == 0;
  c_.autoEstimated.checked = which == 1;
  c_.autoGiven.checked = which == 2;
  // The correlation can be typed only for choice 2, where it is given instead of estimated.
  c_.correlation.enabled = which == 2;
  form_.SomethingChanged();
}

void frmSessionInputFilePage::OnIntervalTypeChange() {
  // Entry 3 is the one that takes a name typed by the user; the other entries hide and lock the
  // name box.
  const bool other = c_.intervalType.selected == 3;
  c_.intervalName.enabled = other;
  c_.intervalName.visible = other;
  form_.SomethingChanged();
}

// Sets only whether the button can be used; OnTypeOfVariableChange decides whether it is shown.
// RemoveByVariable calls this directly after clearing the box.
void frmSessionInputFilePage::OnCustomGroupsClick() { c_.customizeGroups.enabled = c_.customGroups.checked; }

// Takes the current selection as the one to fall back to, without running the checks or control
// updates of the change handlers.
void frmSessionInputFilePage::RememberErrorModel() { previousErrorModel_ = c_.errorModel.selected; }
