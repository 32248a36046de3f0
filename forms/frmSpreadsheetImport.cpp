/*
 * Converts a workbook into a delimited temporary text file, one row per loop pass, while
 * publishing progress and polling for cancellation. A local scratch session carries the input name
 * and delimiter to the reader, so no caller's session is involved. Failures, whether returned or
 * thrown, go through one lambda that keeps the reason and removes the partial file.
 */
#include "forms/frmSpreadsheetImport.h"

#include <algorithm>
#include <exception>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "input/knReadExcel.h"
#include "session/knSession.h"

frmSpreadsheetImport::frmSpreadsheetImport(std::string workbook, int32_t delimiter)
    : workbook_(std::move(workbook)), delimiter_(delimiter), copy_(KnString()) {}

frmSpreadsheetImport::Result frmSpreadsheetImport::Run() {
  auto fail = [this](const std::string& reason) {
    error_ = reason;
    if (KnDebugSinkEnabled()) KnDebugSinkWrite("  frmReadData::CreateExcelTextFile - Exception: " + reason + "\n");
    copy_.Remove();
    return result_ = Result::Failed;
  };
  try {
    tracker_.SetProcessText("Processing Excel Spreadsheet...");
    copy_ = KnTemporaryFile();
    knSession scratch;
    scratch.SetString(knSession::SV_INPUT_FILE, workbook_.c_str());
    scratch.SetInt(knSession::NV_FIELD_DELIMITER, delimiter_);
    knReadExcel reader(&scratch);
    int32_t rows = 0;
    // A workbook that cannot be opened fails the import (it is not an
    // empty success).
    if (!reader.CreateTextFileBegin(copy_.GetFileName(), rows)) {
      return fail(reader.GetLastError().GetIsEmpty() ? "Failed pReadExcel->CreateTextFileBegin()"
                                                     : reader.GetLastError().GetCString());
    }
    tracker_.SetRange(0, 100);
    for (int32_t row = 0; row < rows;) {
      if (tracker_.GetIsCancelled()) {
        // The reader is ended before the file is removed, so it is finished with the file when the
        // deletion happens.
        reader.CreateTextFileEnd();
        copy_.Remove();
        return result_ = Result::Cancelled;
      }
      const bool more = reader.CreateTextFileProcessLine();
      ++row;
      const std::string text =
          "Importing Excel Row " + std::to_string(row) + " of " + std::to_string(rows) + "...";
      if (row % 20 == 0 && KnDebugSinkEnabled()) KnDebugSinkWrite("  " + text + "\n");
      tracker_.SetProcessText(text.c_str());
      // The product is 64-bit so large row counts cannot overflow, and the cap absorbs the extra
      // one: with 1 row, 2 * 100 / 1 = 200 becomes 100.
      tracker_.SetPosition(static_cast<int32_t>(std::min<int64_t>(100, static_cast<int64_t>(row + 1) * 100 / rows)));
      if (!more) break;
    }
    // A false from the row call ends the loop early either way; the error text decides between
    // failure and a normal end.
    if (!reader.GetLastError().GetIsEmpty()) return fail(reader.GetLastError().GetCString());
    reader.CreateTextFileEnd();
    return result_ = Result::Done;
  } catch (KnException& e) {
    return fail(e.GetErrorMessage());
  } catch (std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("Unknown");
  }
}
