#pragma once
// The AAPC export in workbook mode: the rows of the AAPC export file
// (Trendknot_MS_ExcelFuncs::WriteAAPCExportRows) go to the current worksheet
// of a workbook writer, one field per cell (quoted fields without their
// quotes), one row per line; no text file is written.
// Thread safety: one job uses a writer at a time.

class DataExportOptions;
class knCalcHandler;
class knWriteExcel;

namespace Trendknot_MS_ExcelFuncs {

void WriteAAPCExportWithExcel(knCalcHandler& handler, const char* fileName, const DataExportOptions& options,
                              knWriteExcel& workbook);

}  // namespace Trendknot_MS_ExcelFuncs
