#pragma once
// knRunInputCopy: a run's own text copy of a spreadsheet input. A run reads
// only delimited text, so before it starts, a session whose input file is a
// workbook (".xls" or ".xlsx") gets a temporary text file of the workbook's
// first worksheet, written with the session's field delimiter: a copy of
// the session's own text copy when it has one, otherwise a fresh conversion
// (knReadExcel::CreateTextFile). It becomes the session's temporary input
// file; the input file stays the workbook. The run never shares the text
// copy of the session it came from, which stays in place.
//
// A session built from a dictionary reads its data file while it is built,
// so a dictionary whose data file is a workbook is pointed at the copy
// first (ReadDictionaryDataThroughCopy) and the session built from it is
// pointed back at the workbook by Prepare.
//
// Ownership: owns the temporary file and deletes it when it goes out of
// scope, on every path out of a run (finished, failed, cancelled); sessions
// and dictionaries are borrowed for the length of a call. One thread.

#include "core/KnString.h"
#include "core/KnTemporaryFile.h"

class XSExportDict;
class knSession;

class knRunInputCopy {
 public:
  knRunInputCopy();
  knRunInputCopy(const knRunInputCopy&) = delete;
  knRunInputCopy& operator=(const knRunInputCopy&) = delete;

  // When the dictionary's data file is a workbook: converts it with the
  // dictionary's field delimiter and makes the copy the dictionary's data
  // file. A workbook that cannot be read raises a KnException naming it.
  void ReadDictionaryDataThroughCopy(XSExportDict& dict);
  // When the session's input file is a workbook: gives the session the
  // run's text copy as its temporary input file (made now unless the
  // dictionary call made it; a session built on the copy gets the workbook
  // back as its input file). Nothing for other input. Raises a KnException
  // naming the workbook when it cannot be read.
  void Prepare(knSession& session);

  // The file a reader of the session's data opens: the temporary text copy
  // for a workbook input, else the input file.
  static KnString GetDataFileName(const knSession& session);
  // True for a name ending in ".xls" or ".xlsx" (letter case ignored).
  static bool IsWorkbook(const char* fileName);

  // Empty until a copy is made.
  const char* GetFileName() const { return copy_.GetFileName(); }

 private:
  KnString workbook_;     // the dictionary's workbook while its session names the copy
  KnTemporaryFile copy_;  // owns nothing until a copy is made
};
