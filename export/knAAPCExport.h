#pragma once
// The AAPC export (call-path class "knAAPCTools"): the AAPC export file and
// its rows for any writer, over the ranges and labels of the AAPC tools
// (display/knAAPCTools.h).
// Thread safety: one export per handler at a time; AAPCExportLines of
// records already read may run on several threads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/KnVector.h"

class DataExportOptions;
class knCalcData;
class knCalcHandler;

namespace Trendknot_MS_ExcelFuncs {

// Where the rows of the AAPC export go. AddField takes the text before the
// field, the field and the text after it (the quotes of a quoted field): a
// text file keeps all three and joins the fields with the field delimiter;
// a workbook takes the field alone into the next cell.
class knAAPCRowWriter {
 public:
  virtual ~knAAPCRowWriter() = default;
  virtual void AddField(const std::string& sBefore, const std::string& sField, const std::string& sAfter) = 0;
  virtual void AddEndLine() = 0;
};

// The AAPC export file: an optional header line, then one line per AAPC
// range of every exported model (the final selected one, or every model of
// a good cohort) of every cohort and comparison: the by-variable fields,
// the number of trendknots, the AAPC index (0-based with numeric
// by-variables, else the range label), start and end, AAPC, limits,
// significance (1 / 0), test statistic and p-value; the AAPCs as the Trends
// table shows them (knDisplayAAPCs). A model that failed its MADWD test has
// "-" in place of its values. The file is replaced; a file that cannot be
// written raises a KnException naming it.
void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options);
// The same rows into any writer (the workbook export passes a worksheet).
void WriteAAPCExportRows(knCalcHandler& handler, const DataExportOptions& options, knAAPCRowWriter& writer);

// The rows of one comparison entry (records: the two cohorts, then the
// combined fit): one per AAPC range of the combined fit's model iModel,
// labelled "Combined" (the 0-based position with numeric by-variables), with the difference of the two cohorts' final-model
// AAPCs over the range (CompareModelAAPCs at the session's AAPC level).
// codes are the entry's by-variable codes, both cohorts'.
void WriteAllCompAAPCsForModel(knCalcHandler& handler, const DataExportOptions& options,
                               const std::vector<const knCalcData*>& records, int iModel,
                               const std::vector<int32_t>& codes, knAAPCRowWriter& writer);

// The AAPC comparison export writes no file.
void WriteAAPCComparisonExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options);
// The same over records already read: records(i) gives what
// handler.GetCalcDataVector(i) would.
using RecordsOfEntry = std::function<const KnVector<knCalcData*>&(int)>;
void WriteAAPCExport(knCalcHandler& handler, const char* fileName, const DataExportOptions& options,
                     const RecordsOfEntry& records);
// The AAPC export's entries, and the lines of entries [iFirst, iEnd) (the
// header line with the first entry); the lines of consecutive ranges joined
// in order are the file. Ranges may be made on several threads when
// records gives records already read.
int AAPCExportEntries(const knCalcHandler& handler);
std::string AAPCExportLines(knCalcHandler& handler, const DataExportOptions& options, const RecordsOfEntry& records,
                            int iFirst, int iEnd);

}  // namespace Trendknot_MS_ExcelFuncs
