/*
 * Sends the rows of the AAPC export to a worksheet through a small adapter: a field becomes the
 * next cell, a line end the end of the row. Content and order come from WriteAAPCExportRows, which
 * also clears the handler's records when done.
 */
#include "export/knAAPCWorkbook.h"

#include <string>

#include "core/KnCallpath.h"
#include "export/knAAPCExport.h"
#include "export/knWriteExcel.h"

namespace Trendknot_MS_ExcelFuncs {
namespace {

class WorkbookRows : public knAAPCRowWriter {
 public:
  explicit WorkbookRows(knWriteExcel& workbook) : m_rWorkbook(workbook) {}
  void AddField(const std::string& /*before*/, const std::string& field, const std::string& /*after*/) override {
    m_rWorkbook.WriteNextField(field);
  }
  void AddEndLine() override { m_rWorkbook.EndOfRow(); }

 private:
  // Borrowed; nothing here opens or saves the workbook.
  knWriteExcel& m_rWorkbook;
};

}  // namespace

void WriteAAPCExportWithExcel(knCalcHandler& handler, const char* /*fileName*/, const DataExportOptions& options,
                              knWriteExcel& workbook) {
  KnWithCallpath("WriteAAPCExport(const char*, const DataExportOptions*)", "knAAPCTools", [&] {
    WorkbookRows rows(workbook);
    WriteAAPCExportRows(handler, options, rows);
  });
}

}  // namespace Trendknot_MS_ExcelFuncs
