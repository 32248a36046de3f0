#pragma once
// frmTextImport ("Data File Import Wizard") without widgets: three steps
// that describe a delimited data file for a session (delimiter, missing
// value, header row; the independent variable; the by-variables in order;
// the roles of the remaining columns), then a verification of the file.
// No window of the program opens it: new sessions are set up by the session
// window, which covers every choice of the wizard.
//
// Ownership: borrows the session and the prompter. Interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class knPrompter;
class knSession;

class frmTextImport {
 public:
  enum Role : int32_t {
    ROLE_SKIP = 0, ROLE_INDEPENDENT, ROLE_BYVAR, ROLE_AGE_ADJUSTED_RATE, ROLE_COUNT, ROLE_POPULATION,
    ROLE_STANDARD_ERROR, ROLE_ADJUSTMENT, ROLE_STANDARD_POPULATION, ROLE_NUMERATOR, ROLE_DENOMINATOR,
    ROLE_CRUDE_RATE, ROLE_PERCENT, ROLE_PROPORTION
  };
  static const std::vector<std::string>& RoleItems();

  frmTextImport(knSession& session, knPrompter& prompter, const std::string& inputFileName,
                const std::vector<std::string>& columns);
  std::string Caption() const { return "Data File Import Wizard"; }
  std::string PreviewNote() const {
    return "NOTE: This preview screen only shows the first 20 lines of the data file.";
  }
  // The first 20 lines of the file.
  const std::vector<std::string>& Preview() const { return preview_; }

  // 0 tab, 1 space, 2 comma, 3 semicolon; 0 space, 1 period, 2 "NA".
  int32_t GetDelimiter() const { return delimiter_; }
  void SetDelimiter(int32_t d) { delimiter_ = d; }
  int32_t GetMissing() const { return missing_; }
  void SetMissing(int32_t m) { missing_ = m; }
  bool GetHasHeaders() const { return headers_; }
  void SetHasHeaders(bool h) { headers_ = h; }

  // Steps 0 .. 2: "Step 1: Independent Variable", "Step 2: By-Variables",
  // "Define Remaining Variables".
  int32_t GetStep() const { return step_; }
  std::string StepTitle() const;
  void Next() { step_ = step_ < 2 ? step_ + 1 : 2; }
  void Previous() { step_ = step_ > 0 ? step_ - 1 : 0; }

  void SetIndependentColumn(int32_t column);
  // By-variables, in order.
  const std::vector<int32_t>& ByVarOrder() const { return byVars_; }
  void AddByVar(int32_t column);
  void RemoveByVar(int32_t index);
  void MoveByVarUp(int32_t index);
  void MoveByVarDown(int32_t index);
  // "Variable " + (column + 1) + ":" and the column's role.
  std::string VariableLabel(int32_t column) const { return "Variable " + std::to_string(column + 1) + ":"; }
  int32_t GetRole(int32_t column) const { return roles_.at(static_cast<size_t>(column)); }
  void SetRole(int32_t column, int32_t role) { roles_.at(static_cast<size_t>(column)) = role; }

  // The verification of the described file (the verification job window);
  // true when the file reads without errors. None: no verification.
  void SetVerification(std::function<bool(knSession&)> verify) { verify_ = std::move(verify); }
  // OK: true when the session was filled and the file verified (the wizard
  // closes); false keeps it open.
  bool OnOkClick();

 private:
  knSession& session_;
  knPrompter& prompter_;
  std::string inputFile_;
  std::vector<std::string> columns_;
  std::vector<std::string> preview_;
  std::vector<int32_t> roles_;
  std::vector<int32_t> byVars_;
  std::function<bool(knSession&)> verify_;
  int32_t delimiter_ = 0;
  int32_t missing_ = 1;
  bool headers_ = false;
  int32_t step_ = 0;
};
