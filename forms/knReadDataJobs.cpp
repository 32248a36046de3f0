/*
 * Runs the two input steps of a job window against a session and a tracker: turning a spreadsheet
 * into a text file, and checking a data file. Both tell cancelling apart from failing by asking
 * the tracker, and both add their place to a KnException before passing it on.
 */
#include "forms/knReadDataJobs.h"

#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "input/knReadData.h"
#include "input/knReadExcel.h"

namespace knReadDataJobs {

bool CreateExcelTextFile(knSession& session, const std::string& textFile, knProgressTracker& tracker,
                         const std::function<void(const std::string&)>& debugLog) {
  auto log = [&](const std::string& text) {
    if (debugLog) debugLog(text);
  };
  try {
    tracker.SetProcessText("Processing Excel Spreadsheet...");
    knReadExcel reader(&session);
    int32_t rows = 0;
    if (!reader.CreateTextFileBegin(textFile.c_str(), rows)) {
      log("  Failed pReadExcel->CreateTextFileBegin()");
      return false;
    }
    int32_t row = 0;
    // The loop ends on a cancel, when the reader has no more rows, or after the announced number
    // of rows. With 200 rows, row 49 sets the position to 25; with a count of 0 no position is set
    // and one row is tried.
    for (bool more = true; more;) {
      if (tracker.GetIsCancelled()) break;
      more = reader.CreateTextFileProcessLine();
      ++row;
      const std::string text =
          "Importing Excel Row " + std::to_string(row) + " of " + std::to_string(rows) + "...";
      if (row % 20 == 0) log("  " + text);
      tracker.SetProcessText(text.c_str());
      if (rows > 0) tracker.SetPosition(static_cast<int32_t>(static_cast<double>(row + 1) / rows * 100.0));
      if (row >= rows) break;
    }
    // The end step runs after a cancel too; only then is the cancel turned into false.
    if (!reader.CreateTextFileEnd()) {
      log("  Failed pReadExcel->CreateTextFileEnd()");
      return false;
    }
    return !tracker.GetIsCancelled();
  } catch (KnException& e) {
    log(std::string("  frmReadData::CreateExcelTextFile - Exception: ") + e.GetErrorMessage());
    e.AddCallpath("CreateExcelTextFile()", "frmReadData");
    throw;
  } catch (const std::exception& e) {
    log(std::string("  frmReadData::CreateExcelTextFile - Exception: ") + e.what());
    return false;
  }
}

VerifyResult VerifyInputFile(knSession& session, knProgressTracker& tracker, std::string& message) {
  try {
    knReadData reader(&session, nullptr);
    KnString text;
    const bool verified = reader.VerifyInputFile(&session, text, &tracker);
    message = text.GetCString() != nullptr ? text.GetCString() : "";
    // A cancel is looked at first, because a check that was broken off has no meaningful verdict
    // on the data.
    if (tracker.GetIsCancelled()) return VerifyResult::Cancelled;
    return verified ? VerifyResult::Verified : VerifyResult::DataError;
  } catch (KnException& e) {
    e.AddCallpath("ReadInputFile()", "frmReadData");
    throw;
  }
}

}  // namespace knReadDataJobs
