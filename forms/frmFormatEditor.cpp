/*
 * Copies the variable's name and format lines into rows, lets the window edit them, and writes
 * them back in Ok. AssertInputValues runs first, so a refused OK leaves the variable as it was.
 * The new format is built from the rows alone, so a removed row disappears from the format.
 */
#include "forms/frmFormatEditor.h"

#include <cstdlib>

#include "core/KnFormat.h"
#include "core/KnText.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace T = frmSessionText;

namespace {

// Folds only A to Z; every other byte is compared as it stands.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

frmFormatEditor::frmFormatEditor(knPrompter& prompter, knVariable& variable, int32_t variableKind,
                                 bool /*canChangePosition*/, bool canChangeFormat, int32_t defineVar)
    : prompter_(prompter),
      variable_(variable),
      kind_(variableKind),
      defineVar_(defineVar),
      canChangeFormat_(canChangeFormat),
      name_(variable.GetName()) {
  // Without a format the dialog starts with the name and no rows.
  if (!variable.HasFormat()) return;
  const KnFormat* format = variable.GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) {
    Row row{format->GetValue(i).GetCString(), format->GetLabel(i).GetCString(), false};
    // The flag may stand anywhere in the label, and the label keeps it.
    row.trendLine = row.label.find(knSession::DELETE_LINE_FLAG) != std::string::npos;
    rows_.push_back(row);
  }
}

std::string frmFormatEditor::GetValueLabelText() const {
  std::string text;
  for (const Row& row : rows_) text += row.value + "=" + row.label + "\n";
  return text;
}

std::string frmFormatEditor::AssertInputValues() const {
  if (KnTrim(name_).empty()) return "Variable must have a name.";
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Applies to kind 0 only, and text that is not a number passes this test.
    if (kind_ == 0) {
      double value = 0.0;
      if (T::IsValidNumber(rows_[i].value, ',', '.', &value) && value < 0.0) {
        return "Error - values must be greater than 0.";
      }
    }
    // Each pair is compared once: "Male " after "male" is refused, and so are two blank labels.
    for (size_t j = 0; j < i; ++j) {
      if (Lower(KnTrim(rows_[i].label)) == Lower(KnTrim(rows_[j].label))) {
        return "Error - the label \"" + KnTrim(rows_[i].label) +
               "\" is used multiple times!  Leading blanks, trailing blanks, and case are ignored.";
      }
    }
  }
  return std::string();
}

bool frmFormatEditor::Ok() {
  const std::string problem = AssertInputValues();
  if (!problem.empty()) {
    prompter_.Message(problem, "Edit Format", knButtons::Ok, knIcon::Error);
    return false;
  }
  bool integers = true;
  for (const Row& row : rows_) {
    const std::string v = KnTrim(row.value);
    // One leading minus is dropped before the test, so "-3" is tested as "3". A single failing
    // value such as "2.5" settles the result for all rows, while no rows at all leave it true.
    integers = integers && T::IsInteger(!v.empty() && v[0] == '-' ? v.substr(1) : v);
  }
  KnFormat format;
  format.SetDataType(kind_ == 0 ? 'N' : integers ? 'I' : 'A');
  for (const Row& row : rows_) format.AddLine((row.value + "=" + row.label).c_str(), -1, false);
  variable_.SetName(KnString(KnTrim(name_).c_str()));
  variable_.SetFormat(&format);
  return true;
}
