#pragma once
// knExportFile: the common rules of every export text file.
//
// knExportFile writes one file the safe way (core/KnIO_FileTools.h): the
// bytes go to a temporary file created beside the target (same folder, so
// the rename stays on one file system) and the target appears only when
// Commit has flushed, closed and renamed it. A failed write, flush or close raises a KnException
// naming the target; the temporary file is removed on every path out, so a
// failed export never leaves a file under the target's name.
//
// knExportLine builds one line: each field followed by the field delimiter,
// the trailing delimiter removed (unless the file keeps it), the line
// delimiter appended.
//
// knExportNames builds the file names: base name + ".Export." + kind +
// text extension (".txt", or ".csv" when a .csv name was chosen).
//
// Errors are KnExceptions of level 0, class "knExportFile".
// Thread safety: one object per thread.

#include <cstddef>
#include <string>
#include <vector>

class DataExportOptions;
class knWriteExcel;

class knExportFile {
 public:
  explicit knExportFile(std::string sTarget);
  // Workbook mode when pWorkbook is set: no file is written; every line is
  // split at the options' field delimiter and its fields (without their
  // enclosing double quotes) go to the cells of one worksheet row.
  knExportFile(std::string sTarget, knWriteExcel* pWorkbook, const DataExportOptions& options);
  ~knExportFile();
  knExportFile(const knExportFile&) = delete;
  knExportFile& operator=(const knExportFile&) = delete;

  void Write(const std::string& text);
  // Flushes and closes the temporary file and renames it over the target
  // (the core save routine, not synced to the device: exports can be made
  // again from their output).
  void Commit();
  const std::string& GetTarget() const { return m_sTarget; }

  // Test hook: when set, every write of the temporary file goes through it
  // (returns the bytes written, or -1 with errno set).
  using WriteFunction = long (*)(int fd, const void* data, std::size_t size);
  static void SetWriteFunctionForTesting(WriteFunction f);

 private:
  void Flush();
  void Fail(const char* what, int error);

  void Open();
  void WriteRows(const std::string& text);

  std::string m_sTarget;
  knWriteExcel* m_pWorkbook = nullptr;
  char m_cDelimiter = '\t';
  std::string m_sLineEnd;
  std::string m_sTemp;
  int m_iFd = -1;
  std::string m_sBuffer;
  bool m_bCommitted = false;
};

class knExportLine {
 public:
  knExportLine(char cDelimiter, std::string sLineEnd, bool bKeepLastDelimiter = false)
      : m_cDelimiter(cDelimiter), m_sEnd(std::move(sLineEnd)), m_bKeepLast(bKeepLastDelimiter) {}
  explicit knExportLine(const DataExportOptions& options, bool bKeepLastDelimiter = false);
  knExportLine& Add(const std::string& field) {
    m_sText += field;
    m_sText += m_cDelimiter;
    return *this;
  }
  // A field written by f(text) straight into the line.
  template <class F>
  knExportLine& AddWith(F&& f) {
    f(m_sText);
    m_sText += m_cDelimiter;
    return *this;
  }
  // The finished line; the builder starts over.
  std::string Take();
  // The finished line appended to out; the builder starts over and keeps
  // its buffer.
  void AppendTo(std::string& out);
  bool Empty() const { return m_sText.empty(); }

 private:
  char m_cDelimiter;
  std::string m_sEnd;
  bool m_bKeepLast;
  std::string m_sText;
};

// "\"" + text + "\"": header names are always quoted.
std::string knExportQuoted(const std::string& text);

class knExportNames {
 public:
  // ExportFiles.
  enum ExportFiles : int {
    EF_GRAPH = 0,
    EF_DATA = 1,
    EF_APC = 2,
    EF_AAPC = 3,
    EF_MODEL_ESTIMATES = 4,
    EF_MODEL_SELECTION = 5,
    EF_SELECTION_RESULTS = 6,
    EF_COMPARISON = 7,
    EF_JUMP_MODEL = 8,
    EF_MADWD_RESULTS = 9,
    EF_FINAL_SELECTED_MODEL = 10,
    EF_AAPC_COMPARISON = 11,
    EF_RUN_SUMMARY = 12,
    EF_NUM_FILES = 13
  };
  // The name in the file-name box: it is completed with ".dum" and split,
  // so a name without an extension keeps its last part whole ("run.final"
  // stays); sTextExtension is ".txt", or ".csv" after a .csv file was chosen.
  explicit knExportNames(const std::string& sTypedName, std::string sTextExtension = ".txt",
                         std::string sGraphExtension = ".bmp");
  // A file chosen in the save dialog: its last four characters go, and its
  // extension becomes the text extension.
  static knExportNames FromChosenFile(const std::string& sChosenFile);
  const std::string& GetBaseName() const { return m_sBase; }
  const std::string& GetTextExtension() const { return m_sTextExt; }
  bool IsCsv() const { return m_sTextExt == ".csv"; }
  std::string GetExportFilename(int iFile) const;
  static const char* GetSuffix(int iFile);

 private:
  std::string m_sBase;
  std::string m_sTextExt = ".txt";
  std::string m_sGraphExt;
};
