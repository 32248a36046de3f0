/*
 * Turns export text into a file on disk or into worksheet rows, and builds the lines and names
 * that go with it. In file mode Write gathers text in memory, Flush passes it to a temporary file,
 * and Commit must come last, because an object destroyed without it removes that file. In workbook
 * mode Write splits the text into cells at once and Commit does nothing. knExportLine shapes a
 * line before it reaches Write, and knExportNames derives target names from what the user typed or
 * chose.
 */
#include "export/knExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "export/knWriteExcel.h"
#include "session/DataExportOptions.h"

namespace {

constexpr const char* kClass = "knExportFile";
constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

void knExportFile::SetWriteFunctionForTesting(WriteFunction f) { KnIO_SetWriteFunctionForTesting(f); }

knExportFile::knExportFile(std::string sTarget) : m_sTarget(std::move(sTarget)) { Open(); }

void knExportFile::Open() {
  try {
    KnString name;
    m_iFd = KnIO_OpenFileBeside(m_sTarget.c_str(), name);
    m_sTemp = name.GetCString();
  } catch (const KnException& e) {
    // The lower-level error is raised again with the target's name, since the temporary file's
    // name would mean nothing to the user.
    KnException::Generate(("Cannot create the export file " + m_sTarget + ": " + e.GetErrorMessage()).c_str(),
                          kClass);
  }
  m_sBuffer.reserve(kBufferSize);
}

knExportFile::knExportFile(std::string sTarget, knWriteExcel* pWorkbook, const DataExportOptions& options)
    : m_sTarget(std::move(sTarget)),
      m_pWorkbook(pWorkbook),
      m_cDelimiter(options.GetFieldDelimeter()),
      m_sLineEnd(options.GetLineDelimeter().GetCString()) {
  if (m_pWorkbook == nullptr) Open();
}

// A last piece without a line end still closes a row, so in workbook mode a line must not be
// spread over two Write calls.
void knExportFile::WriteRows(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(m_sLineEnd, start);
    if (end == std::string::npos) end = text.size();
    size_t field = start;
    for (;;) {
      size_t at = text.find(m_cDelimiter, field);
      // A delimiter beyond this row's end belongs to a later row. In "a\tb\nc\td\n" the search
      // from "b" finds position 5, past the row end at 3, so the cell stops at 3.
      if (at == std::string::npos || at > end) at = end;
      std::string cell = text.substr(field, at - field);
      // The size test keeps a cell holding one lone quote from counting as both the opening and
      // the closing one.
      if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.substr(1, cell.size() - 2);
      m_pWorkbook->WriteNextField(cell);
      // A delimiter just before the line end leaves field equal to end, so one more, empty cell is
      // written before the loop stops.
      if (at >= end) break;
      field = at + 1;
    }
    m_pWorkbook->EndOfRow();
    start = end + m_sLineEnd.size();
  }
}

// Text still in the buffer is dropped here, not written.
knExportFile::~knExportFile() {
  if (m_iFd >= 0) ::close(m_iFd);
  if (!m_bCommitted && !m_sTemp.empty()) ::unlink(m_sTemp.c_str());
}

// Does not return. Clearing the descriptor and the temporary name leaves the destructor nothing to
// do and makes a later Write or Commit report a closed file.
void knExportFile::Fail(const char* what, int error) {
  std::string message = std::string(what) + m_sTarget + ": " + std::strerror(error) + ".";
  if (m_iFd >= 0) ::close(m_iFd);
  m_iFd = -1;
  if (!m_sTemp.empty()) ::unlink(m_sTemp.c_str());
  m_sTemp.clear();
  KnException::Generate(message.c_str(), kClass);
}

void knExportFile::Write(const std::string& text) {
  if (m_pWorkbook != nullptr) return WriteRows(text);
  if (m_iFd < 0) KnException::Generate(("The export file " + m_sTarget + " is closed.").c_str(), kClass);
  m_sBuffer += text;
  // Since text is held back until 65536 bytes are gathered, a disk error can surface in a later
  // Write or in Commit.
  if (m_sBuffer.size() >= kBufferSize) Flush();
}

void knExportFile::Flush() {
  int error = 0;
  if (!KnIO_WriteAll(m_iFd, m_sBuffer.data(), m_sBuffer.size(), error)) Fail("Error writing the export file ", error);
  m_sBuffer.clear();
}

void knExportFile::Commit() {
  if (m_pWorkbook != nullptr) return;
  if (m_iFd < 0) KnException::Generate(("The export file " + m_sTarget + " is closed.").c_str(), kClass);
  Flush();
  // No fsync: an export can be written again from its output, and a sync
  // per file costs a journal commit each.
  const int fd = m_iFd;
  // The descriptor is given up before the call that closes it, so the destructor cannot close it a
  // second time. If that call throws, m_bCommitted is still false and the temporary file is
  // removed.
  m_iFd = -1;
  KnIO_CommitFileBeside(fd, m_sTemp.c_str(), m_sTarget.c_str(), false);
  m_bCommitted = true;
}

knExportLine::knExportLine(const DataExportOptions& options, bool bKeepLastDelimiter)
    : m_cDelimiter(options.GetFieldDelimeter()),
      m_sEnd(options.GetLineDelimeter().GetCString()),
      m_bKeepLast(bKeepLastDelimiter) {}

// With a tab delimiter, fields "a" and "b" are held as "a\tb\t" and come out as "a\tb" plus the
// line end. A builder without fields gives just the line end.
std::string knExportLine::Take() {
  std::string line = std::move(m_sText);
  m_sText.clear();
  if (!m_bKeepLast && !line.empty()) line.pop_back();
  line += m_sEnd;
  return line;
}

void knExportLine::AppendTo(std::string& out) {
  if (!m_bKeepLast && !m_sText.empty()) m_sText.pop_back();
  out += m_sText;
  out += m_sEnd;
  m_sText.clear();
}

std::string knExportQuoted(const std::string& text) { return "\"" + text + "\""; }

knExportNames::knExportNames(const std::string& sTypedName, std::string sTextExtension, std::string sGraphExtension)
    : m_sTextExt(std::move(sTextExtension)), m_sGraphExt(std::move(sGraphExtension)) {
  m_sBase = KnFileName::WithoutExtension(sTypedName + ".dum");
}

// "trend.csv" gives the base "trend" and the text extension ".csv". A name of four characters or
// fewer gives an empty typed name, which also keeps the length passed to substr from wrapping
// below zero.
knExportNames knExportNames::FromChosenFile(const std::string& sChosenFile) {
  std::string ext = KnFileName::ExtensionOf(sChosenFile);
  if (ext.empty()) ext = ".txt";
  const std::string typed = sChosenFile.size() > 4 ? sChosenFile.substr(0, sChosenFile.size() - 4) : std::string();
  return knExportNames(typed, ext);
}

// The table is indexed by ExportFiles, so its order must follow that enum. An index outside it
// raises an error before the table is read.
const char* knExportNames::GetSuffix(int iFile) {
  static const char* const kSuffix[EF_NUM_FILES] = {
      ".Export.Graph",          ".Export.Data",           ".Export.APC",         ".Export.AAPC",
      ".Export.Model.Estimates", ".Export.Model.Selection", ".Export.Selection.Results", ".Export.Comparison",
      ".Export.Jump.Model",     ".Export.MADWD.Results",  ".Export.Final.Selected.Model",
      ".Export.AAPC.Comparison", ".Export.Run.Summary"};
  if (iFile < 0 || iFile >= EF_NUM_FILES) {
    char text[64];
    std::snprintf(text, sizeof text, "%d is not a valid export file.", iFile);
    KnException::Generate(text, kClass);
  }
  return kSuffix[iFile];
}

// Base "run.final" with EF_DATA and ".txt" gives "run.final.Export.Data.txt".
std::string knExportNames::GetExportFilename(int iFile) const {
  return m_sBase + GetSuffix(iFile) + (iFile == EF_GRAPH ? m_sGraphExt : m_sTextExt);
}
