#pragma once
// dlgVariableDefine: the form model of the independent variable's "Edit
// Format" dialog: one row per format line (include box, value in the data
// file, value used in calculation, display label), the custom display
// labels and their source column, and the checks of OK. OK builds the new
// format (type N), rewrites the excluded values and gives the first and last
// included rows.
// Ownership: edits the variable and the excluded list it is given, both
// borrowed for the dialog's life; borrows the prompter. One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knVariable;

class dlgVariableDefine {
 public:
  struct Row {
    bool include = true;
    std::string dataValue;
    std::string calcValue;
    std::string displayLabel;
    bool trendLine = false;  // a label marked as not used in calculations
  };

  dlgVariableDefine(knPrompter& prompter, knVariable& variable, bool useDisplayLabels,
                    std::vector<std::string> columnNames, std::string inputFile, char delimiter, bool hasHeaders,
                    char thousandsSeparator, char decimalSeparator, bool excluding,
                    std::vector<std::string>& excludedValues);

  std::vector<Row>& Rows() { return rows_; }
  std::string& Name() { return name_; }
  const std::string& GetPositionText() const { return position_; }
  const std::vector<std::string>& GetLabelSources() const { return labelSources_; }
  const std::string& GetSelectButtonCaption() const { return selectCaption_; }

  // "Use Custom Display Labels"; false when refused.
  bool SetUseDisplayLabels(bool use, bool visible);
  bool GetUseDisplayLabels() const { return useDisplayLabels_; }
  // 0 "Enter Manually", i > 0 the column i - 1 of the input file.
  void ChooseLabelSource(int32_t source);
  void SetRowIncluded(int32_t row, bool include);
  void ToggleSelectAll();

  // OK: false (with the message shown) when a check fails.
  bool Ok();
  int32_t GetFirstIncludedPointIndex() const;
  int32_t GetLastIncludedPointIndex() const;

 private:
  knPrompter& prompter_;
  knVariable& variable_;
  std::vector<std::string>& excluded_;
  std::vector<Row> rows_;
  std::string name_;
  std::string position_;
  std::vector<std::string> labelSources_;
  std::string inputFile_;
  char delimiter_;
  bool hasHeaders_;
  char thousands_;
  char decimal_;
  bool excluding_;
  bool useDisplayLabels_;
  std::string selectCaption_ = "Deselect &All";
};
