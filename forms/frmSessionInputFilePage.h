#pragma once
// frmSessionInputFilePage: the rules of the Input File page: the run type,
// the type of variable and the error model with their coupling rules, the
// column names and the preview with its role header row, the delimiter and
// number characters, the values read from the data (independent, by-variable
// and adjustment values), the excluded and included independent values, the
// by-variable list and the dialogs of the page (independent variable,
// by-variables, matrix file, standard populations).
// Ownership: part of the session form (frmSession), which it borrows for
// the session, the data file, the other pages' controls, the cohorts and
// the change flags; borrows the prompter. One thread (the interface thread).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/frmSessionControls.h"

class dlgAddByVariable;
class dlgStandardPops;
class dlgVarianceCovarianceMatrix;
class dlgVariableDefine;
class frmFormatEditor;
class frmSession;
class knPrompter;

class frmSessionInputFilePage {
 public:
  frmSessionInputFilePage(frmSession& form, knPrompter& prompter, frmInputFileControls& controls,
                          frmSessionControls& all);
  frmSessionInputFilePage(const frmSessionInputFilePage&) = delete;
  frmSessionInputFilePage& operator=(const frmSessionInputFilePage&) = delete;

  // ---- characters of the data file ---------------------------------------------
  char GetDelimiterChar() const;
  std::string GetMissingValue() const;
  char GetDecimalCharFromForm() const;
  char GetThousandsCharFromForm() const;

  // ---- column names and preview ------------------------------------------------
  // 0: the names from the data file's first line; otherwise the session's.
  void ReloadPreviewDisplay(int32_t source);
  void LoadColumnsFromSession();
  void DrawPreview();
  // The "Displaying ... Lines" list: the preview shows that many data lines
  // (5, 10, 20, 50 or 100; 20 when a file is opened); other counts are
  // ignored.
  static const std::vector<int32_t>& PreviewLineChoices();
  void SetPreviewLines(int32_t lines);
  void LoadVariableDropDownLists();
  void RefreshVariableHeader();
  // Shows the error of an "Invalid Selection" header.
  void OnHeaderClick(int32_t column);
  void OnDelimiterChange();
  void OnColumnHeadersChange();
  // True once the preview found a line longer than the column names.
  bool GetDataFileProblem() const { return dataFileProblem_; }

  // ---- run type and variable type -----------------------------------------------
  // The run type entry (frmSession::RunType) and the derived variable type
  // code.
  int32_t GetRunType() const { return c_.runType.selected; }
  int32_t DetermineDepVarType() const;
  static std::vector<std::string> VariableTypeEntries(int32_t runType);
  static std::vector<int32_t> VariableTypeCodes(int32_t runType);
  // Age-adjusted rates calculated from the counts.
  bool CalculatesAgeAdjustedRates() const;

  // ---- coupling rules ----------------------------------------------------------
  void OnRunTypeChange();
  // The type-of-variable list of the run type (selectFirstType: refilled,
  // its first entry chosen) and the error-model entries it offers.
  void FillRunTypeLists(bool selectFirstType);
  void OnTypeOfVariableChange();
  // A matrix file is refused without an independent variable or with more
  // than one cohort: the previous entry comes back.
  void OnHetErrorsChange();
  // Steps 2 to 5 of the error-model rule (lists and boxes only).
  void OnHetErrorsChangeLists();
  // The entry a refused error model returns to is the one shown now.
  void RememberErrorModel();
  // 0 uncorrelated, 1 estimated, 2 given correlation.
  void OnAutocorrelationClick(int32_t which);
  void OnIntervalTypeChange();
  void OnCustomGroupsClick();

  // ---- values read from the data -----------------------------------------------
  void OnIndependentVariableChange();
  void ReadIndependentValues();
  void ReadIndependentFormats();
  std::vector<std::string> ReadByVarValues(int32_t column);
  std::vector<std::string> ReadAdjustVarValues();
  static void SortByVarValues(std::vector<std::string>& values);
  // Lowers the maximum number of trendknots to what the included
  // observations support; never below the minimum (then it reports too few
  // observations). True when something was changed or reported.
  bool CheckAndAdjustMaxKN();

  // ---- by-variables ------------------------------------------------------------
  void LoadByControls();
  void RemoveByVariable();
  // A format from the data values of a by-variable without one; false (the
  // error shown when showError) when the values do not make one.
  bool BuildFormatFromValues(int32_t byVarIndex, bool showError);
  void CheckForByVarFormats();
  // A template's by-variable formats follow the values of the new data
  // file; a file with another number of columns adds to errors.
  void CheckForNewByVarValues(std::string& errors);
  // The custom-groups entry of the by-variable list (-1 for none); the
  // compression dialog moves it.
  int32_t GetCustomGroupsEntry() const { return customAdjIndex_; }
  int32_t& CustomGroupsEntry() { return customAdjIndex_; }

  // ---- the buttons that open a dialog: the window shows the dialog modally
  // through the callback, which returns true for OK.
  void DefineIndependentVariable(const std::function<bool(dlgVariableDefine&)>& show);
  void AddByVariable(const std::function<bool(dlgAddByVariable&)>& show);
  void DefineByVariable(const std::function<bool(frmFormatEditor&)>& show);
  // The matrix file's "Browse..." / "Preview..." button: lastFolder is where
  // the open dialog starts.
  void BrowseMatrixFile(const std::string& lastFolder,
                        const std::function<bool(dlgVarianceCovarianceMatrix&)>& show);
  // Standard population "Select...": folder holds the files; nothing is
  // taken back.
  void SelectStandardPopulations(const std::string& folder, bool networkAvailable,
                                 const std::function<bool(dlgStandardPops&)>& show);

  // ---- access ------------------------------------------------------------------
  // The first maxLines data lines (-1 for all), after the header line when
  // the file has one.
  std::vector<std::string> ReadDataLines(int32_t maxLines) const;
  // The column of a role list's entry (1-based; 0 for none).
  static int32_t ColumnOf(const frmList& list);
  const std::vector<std::string>& GetColumns() const { return columns_; }
  const std::vector<std::string>& GetIndependentValues() const { return independentValues_; }
  int32_t IndependentValueCount() const { return static_cast<int32_t>(independentValues_.size()); }
  std::vector<std::string>& ExcludedValues() { return excludedValues_; }
  const std::vector<std::string>& GetExcludedValues() const { return excludedValues_; }
  // By-variable values longer than 32 characters, which the lists shorten
  // to 28.
  const std::vector<std::string>& GetFormatsTrimmed() const { return formatsTrimmed_; }
  int32_t GetFirstIncludedPointIndex() const { return firstIncluded_; }
  int32_t GetLastIncludedPointIndex() const { return lastIncluded_; }
  void SetIncludedPointIndexes(int32_t first, int32_t last) {
    firstIncluded_ = first;
    lastIncluded_ = last;
  }
  // Both included indexes within the n independent values (n > 0).
  void ClampIncludedPointIndexes(int32_t n);

 private:
  frmSession& form_;
  knPrompter& prompter_;
  frmInputFileControls& c_;
  frmSessionControls& all_;
  std::vector<std::string> columns_;
  std::vector<std::string> independentValues_;
  std::vector<std::string> byVarValues_;
  std::vector<std::string> formatsTrimmed_;
  std::vector<std::string> adjustVarValues_;
  std::vector<std::string> excludedValues_;
  std::vector<bool> variableColumnSelected_;
  int32_t firstIncluded_ = -9999;
  int32_t lastIncluded_ = -9999;
  int32_t previousIndependentColumn_ = 0;
  int32_t customAdjIndex_ = -1;
  int32_t previousErrorModel_ = -1;
  bool dataFileProblem_ = false;
};
