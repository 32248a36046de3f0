#pragma once
// frmTextImport ("Data File Import Wizard") without widgets: three steps
// that describe a delimited data file for a session (delimiter, missing
// value, header row; the independent variable; the by-variables in order;
// the roles of the remaining columns), then a verification of the file.
// The session window opens it from its Open menu on a session made from the
// chosen file (frmSession::ImportDataFileWithWizard).
//
// OK describes the file anew: the session's variables are rebuilt from the
// file's columns with the chosen delimiter and header row, its by-variables
// replaced by the chosen ones, and the role fields set from the roles.
//
// Errors: reading the file raises the line reader's KnException with the
// operation's call path. Ownership: borrows the session and the prompter,
// which must outlive it. Interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class knPrompter;
class knSession;

class frmTextImport {
 public:
  // The items of a column's role drop-down, by index.
  enum Role : int32_t {
    ROLE_SKIP = 0, ROLE_INDEPENDENT, ROLE_BYVAR, ROLE_AGE_ADJUSTED_RATE, ROLE_COUNT, ROLE_POPULATION,
    ROLE_STANDARD_ERROR, ROLE_ADJUSTMENT, ROLE_STANDARD_POPULATION, ROLE_NUMERATOR, ROLE_DENOMINATOR,
    ROLE_CRUDE_RATE, ROLE_PERCENT, ROLE_PROPORTION
  };
  static const std::vector<std::string>& RoleItems();
  // The delimiter choices (codes 0 tab, 1 space, 2 comma, 3 semicolon) and
  // the missing-value choices (0 space, 1 period, 2 "NA").
  static const std::vector<std::string>& DelimiterItems();
  static const std::vector<std::string>& MissingItems();
  static constexpr int32_t kPreviewLines = 20;

  // columns: the file's column names as the session read them. A ".csv"
  // file starts with the comma delimiter, others with the session's; the
  // missing value is the session's.
  frmTextImport(knSession& session, knPrompter& prompter, const std::string& inputFileName,
                const std::vector<std::string>& columns);
  std::string Caption() const { return "Data File Import Wizard"; }
  std::string PreviewNote() const {
    return "NOTE: This preview screen only shows the first 20 lines of the data file.";
  }
  const std::string& GetInputFileName() const { return inputFile_; }
  // The first 20 lines of the file as they are written.
  const std::vector<std::string>& Preview() const { return preview_; }
  knPrompter& GetPrompter() { return prompter_; }

  // Header guess: the first line (through gzip for ".gz") split at the
  // delimiter, double-quoted groups kept whole; headers when any field holds
  // a character outside "0123456789 .". A ".csv" file always has headers.
  static bool GuessColumnHeaders(const std::string& fileName, int32_t delimiter);

  int32_t GetDelimiter() const { return delimiter_; }
  int32_t GetMissing() const { return missing_; }
  bool GetHasHeaders() const { return headers_; }
  // A new delimiter splits the file's columns anew and a new header choice
  // renames them; when the number of columns changes, every choice of the
  // steps starts again.
  void SetDelimiter(int32_t delimiter);
  void SetMissing(int32_t missing) { missing_ = missing; }
  void SetHasHeaders(bool headers);
  const std::vector<std::string>& Columns() const { return columns_; }

  // Steps 0 .. 2: "Step 1: Independent Variable", "Step 2: By-Variables",
  // "Define Remaining Variables".
  int32_t GetStep() const { return step_; }
  std::string StepTitle() const;
  bool CanGoNext() const { return step_ < 2; }
  bool CanGoPrevious() const { return step_ > 0; }
  void Next() { step_ = step_ < 2 ? step_ + 1 : 2; }
  void Previous() { step_ = step_ > 0 ? step_ - 1 : 0; }

  // Step 1. The column with the independent-variable role (-1 for none);
  // choosing one takes the role from any other column and the column off
  // the by-variables.
  int32_t GetIndependentColumn() const;
  void SetIndependentColumn(int32_t column);

  // Step 2. "Do you have any By-Variables?": No removes them all.
  bool GetHasByVars() const { return hasByVars_; }
  void SetHasByVars(bool has);
  const std::vector<int32_t>& ByVarOrder() const { return byVars_; }
  // Columns that can still become by-variables (neither the independent
  // variable nor a by-variable), in column order.
  std::vector<int32_t> AvailableByVarColumns() const;
  // Add takes a column; Remove, Up and Down a position in ByVarOrder.
  void AddByVar(int32_t column);
  void RemoveByVar(int32_t index);
  void MoveByVarUp(int32_t index);
  void MoveByVarDown(int32_t index);

  // Step 3. "Variable " + (column + 1) + ":" and the column's role. Columns
  // with the independent or the by-variable role are set in steps 1 and 2.
  std::string VariableLabel(int32_t column) const { return "Variable " + std::to_string(column + 1) + ":"; }
  bool IsRemainingColumn(int32_t column) const;
  int32_t GetRole(int32_t column) const { return roles_.at(static_cast<size_t>(column)); }
  void SetRole(int32_t column, int32_t role);
  // The first column with the role, -1 when none has it.
  int32_t ColumnOfRole(int32_t role) const;

  // The verification of the described file (the verification job window);
  // true when the file reads without errors. Unset: no verification.
  void SetVerification(std::function<bool(knSession&)> verify) { verify_ = std::move(verify); }
  // OK: true when the session was filled and the file verified (the wizard
  // closes); false keeps it open (the reason has been shown).
  bool OnOkClick();

 private:
  void ReadColumns();
  bool CheckIndepVarSelection();
  void SetDepVarLocations();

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
  bool hasByVars_ = false;
  int32_t step_ = 0;
};
