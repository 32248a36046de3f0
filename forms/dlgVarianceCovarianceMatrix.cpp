/*
 * Handles one matrix file from preview to acceptance: Shown guesses the delimiter, Preview fills
 * the grid and captions with the current delimiter and header switches, and Ok reads the file
 * again with the stricter check against the observations. Only the file name, delimiter and
 * switches pass from the preview to Ok, so Ok judges the file as it is on disk at that moment. The
 * session's options change only when Ok accepts.
 */
#include "forms/dlgVarianceCovarianceMatrix.h"

#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace T = frmSessionText;

dlgVarianceCovarianceMatrix::dlgVarianceCovarianceMatrix(knPrompter& prompter, knSession& session,
                                                         std::string matrixFile,
                                                         std::vector<std::string> independentValues)
    : prompter_(prompter),
      session_(session),
      file_(std::move(matrixFile)),
      independentValues_(std::move(independentValues)) {
  // The header switches start from the session, but the delimiter does not: it stays at 0 until
  // Shown or Browse guesses it from the file.
  columnHeaders = session.GetBool(knSession::NV_VCV_COLUMN_HEADERS);
  rowHeaders = session.GetBool(knSession::NV_VCV_ROW_HEADERS);
}

bool dlgVarianceCovarianceMatrix::Shown() {
  if (!T::FileExists(file_)) {
    prompter_.Message("Could not load matrix.  The selected file: " + file_ + " does not exist.", "Warning!",
                      knButtons::Ok, knIcon::Warning);
    return false;
  }
  delimiter = T::GuessInitialDelimiter(file_);
  return Preview();
}

bool dlgVarianceCovarianceMatrix::Preview() {
  // Cleared before the read, so a failed read leaves an empty grid with sizes of 0 and not the
  // previous matrix.
  grid_.clear();
  columnCaptions_.clear();
  rowCaptions_.clear();
  KnTextTable rows;
  KnString message;
  if (!ReadVarianceCovarianceMatrix(KnString(file_.c_str()), T::DelimiterChar(delimiter), rows, message)) {
    prompter_.Message(std::string("Cannot load ") + VARIANCE_COVARIANCE_MATRIX_NAME + " file.\n\n" +
                          message.GetCString(),
                      "Error in file!", knButtons::Ok, knIcon::Error);
    return false;
  }
  // The headers are removed into a separate table because the captions below still need them from
  // rows.
  const KnTextTable cells = RemoveMatrixHeaders(rows, rowHeaders, columnHeaders);
  for (const KnVector<KnString>& row : cells) {
    std::vector<std::string> line;
    for (const KnString& cell : row) line.push_back(cell.GetCString());
    grid_.push_back(std::move(line));
  }
  const size_t nRows = grid_.size();
  const size_t nColumns = grid_.empty() ? 0 : grid_.front().size();
  // Captions come from the file only when both switches are on, and the corner cell is skipped: a
  // 4 by 4 table gives three column captions from its first row and three row captions from its
  // first column. Otherwise the independent values serve, but only for a grid with exactly as many
  // rows and columns as there are values; any other grid has no captions.
  if (columnHeaders && rowHeaders && rows.GetNumElements() > 0) {
    for (uint32_t j = 1; j < rows[0].GetNumElements(); ++j) columnCaptions_.push_back(rows[0][j].GetCString());
    for (uint32_t i = 1; i < rows.GetNumElements(); ++i) {
      rowCaptions_.push_back(rows[i].GetNumElements() > 0 ? rows[i][0].GetCString() : "");
    }
  } else if (independentValues_.size() == nRows && independentValues_.size() == nColumns) {
    columnCaptions_ = rowCaptions_ = independentValues_;
  }
  return true;
}

bool dlgVarianceCovarianceMatrix::Ok() {
  KnTextTable rows;
  KnString message;
  const bool valid = LoadVarianceCovarianceMatrix(
      rows, message, KnString(file_.c_str()), T::DelimiterChar(delimiter), static_cast<int32_t>(independentValues_.size()),
      columnHeaders, rowHeaders, session_.GetThousandSeparatorChar(), session_.GetDecimalSeparatorChar());
  // Reset on each OK, so an earlier refusal cannot leave a stale wish to browse.
  browseWanted_ = false;
  if (!valid) {
    const knAnswer answer =
        prompter_.Message(std::string(message.GetCString()) + "\nClick 'Browse' to provide vaild matrix file.",
                          "Warning", knButtons::OkCancel, knIcon::Warning);
    browseWanted_ = answer != knAnswer::Ok;
    return false;
  }
  session_.SetInt(knSession::NV_VCV_DELIMITER, delimiter);
  session_.SetBool(knSession::NV_VCV_COLUMN_HEADERS, columnHeaders);
  session_.SetBool(knSession::NV_VCV_ROW_HEADERS, rowHeaders);
  return true;
}

knFileQuestion MatrixFileQuestion(const std::string& folder) {
  knFileQuestion question;
  question.caption = "Open Variance-Covariance Matrix File";
  question.filter = "Matrix Files (*.csv *.gz *.txt *.xlsx *.xls)";
  question.folder = folder;
  return question;
}

bool dlgVarianceCovarianceMatrix::Browse(const std::string& folder) {
  // An empty folder makes the question start in the folder of the current matrix file.
  const std::optional<std::string> chosen = prompter_.OpenFile(MatrixFileQuestion(folder.empty() ? T::FolderOf(file_) : folder));
  if (!chosen) return false;
  if (!T::FileExists(*chosen)) {
    prompter_.Message("The selected file: " + *chosen + " does not exist.", "Warning!", knButtons::Ok, knIcon::Warning);
    return false;
  }
  // Replaced only once the choice is known to exist, so a cancelled or missing choice keeps the
  // current file and its preview.
  file_ = *chosen;
  delimiter = T::GuessInitialDelimiter(file_);
  return Preview();
}
