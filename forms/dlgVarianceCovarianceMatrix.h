#pragma once
// dlgVarianceCovarianceMatrix: the form model of the "Variance-Covariance
// Matrix Preview" dialog: the matrix file's delimiter (guessed from its
// first line) and header switches, the preview grid with its captions and
// sizes, and the validation of OK against the number of observations.
// Ownership: borrows the session (OK writes options 57 to 59) and the
// prompter. One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
struct knFileQuestion;
class knSession;

class dlgVarianceCovarianceMatrix {
 public:
  dlgVarianceCovarianceMatrix(knPrompter& prompter, knSession& session, std::string matrixFile,
                              std::vector<std::string> independentValues);

  // When the dialog is shown: false (the dialog closes with Cancel) when the
  // file is missing or cannot be read.
  bool Shown();
  // Reads the matrix again with the current delimiter and header switches;
  // false with the error shown.
  bool Preview();
  // OK: true when the matrix is valid for the observations (options 57 to
  // 59 written); else the validation message and the browse hint.
  bool Ok();
  // After a refused OK: true when the warning was answered with anything
  // but OK (the window then browses for another file).
  bool BrowseWanted() const { return browseWanted_; }
  // "Browse...": another matrix file, previewed; false when none was chosen,
  // the chosen file is missing or cannot be read.
  bool Browse(const std::string& folder);

  int32_t delimiter = 0;  // 0 tab, 1 space, 2 comma, 3 semicolon
  bool columnHeaders = false;
  bool rowHeaders = false;
  const std::vector<std::vector<std::string>>& GetGrid() const { return grid_; }
  const std::vector<std::string>& GetColumnCaptions() const { return columnCaptions_; }
  const std::vector<std::string>& GetRowCaptions() const { return rowCaptions_; }
  std::string GetObservationsText() const { return std::to_string(independentValues_.size()); }
  std::string GetRowsText() const { return std::to_string(grid_.size()); }
  std::string GetColumnsText() const { return std::to_string(grid_.empty() ? 0 : grid_.front().size()); }
  const std::string& GetMatrixFilename() const { return file_; }

 private:
  knPrompter& prompter_;
  knSession& session_;
  std::string file_;
  std::vector<std::string> independentValues_;
  std::vector<std::vector<std::string>> grid_;
  std::vector<std::string> columnCaptions_;
  std::vector<std::string> rowCaptions_;
  bool browseWanted_ = false;
};

// The open-file question of the matrix browse buttons.
knFileQuestion MatrixFileQuestion(const std::string& folder);
