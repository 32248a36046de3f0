#pragma once
// frmFormatEditor: the form model of the by-variable "Edit Format" dialog:
// the variable's name and one row per format line (value, label), checked
// on OK (a name, no negative numeric value, no label used twice ignoring
// case and surrounding blanks) and written back as a format whose data
// type is N for the independent variable (kind 0), else I, or A when a
// value is not an integer.
// Ownership: edits the variable it is given (borrowed); borrows the
// prompter. One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knVariable;

class frmFormatEditor {
 public:
  struct Row {
    std::string value;
    std::string label;
    bool trendLine = false;
  };

  frmFormatEditor(knPrompter& prompter, knVariable& variable, int32_t variableKind, bool canChangePosition,
                  bool canChangeFormat, int32_t defineVar);

  std::string& Name() { return name_; }
  std::vector<Row>& Rows() { return rows_; }
  // The "Value=Label:" text: one value=label line per row.
  std::string GetValueLabelText() const;
  // The first problem, empty when the input is valid.
  std::string AssertInputValues() const;
  // OK: false (message shown, dialog open) on a problem.
  bool Ok();
  // Help topic of the dialog.
  int32_t HelpTopic() const { return defineVar_ == 0 ? 6 : defineVar_ == 1 ? 31 : 34; }
  // The "Value=Label:" text is editable only when the format may change.
  bool CanChangeFormat() const { return canChangeFormat_; }

 private:
  knPrompter& prompter_;
  knVariable& variable_;
  int32_t kind_;
  int32_t defineVar_;
  bool canChangeFormat_;
  std::string name_;
  std::vector<Row> rows_;
};
