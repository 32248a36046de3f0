#pragma once
// The work of the background job windows (frmReadData) that no other window
// does: the spreadsheet-to-text conversion and the verification of a data
// file, with their progress and cancel.
// It runs on the job window's worker and reports through the tracker.
// Thread safety: one call per worker; the tracker is shared with the timer.

#include <functional>
#include <string>

class knProgressTracker;
class knSession;

namespace knReadDataJobs {

// CreateExcelTextFile: the session's spreadsheet into textFile, row by row:
// "Importing Excel Row r of n..." as the tracker's text and, every 20th row,
// to debugLog; the position (r + 1) / n * 100. False when the workbook could
// not be converted (the reason went to debugLog) or the tracker was
// cancelled; a KnException of the reader passes on with its call path.
bool CreateExcelTextFile(knSession& session, const std::string& textFile, knProgressTracker& tracker,
                         const std::function<void(const std::string&)>& debugLog);

// ReadInputFile: the structure check of the session's data file (the
// verification mode of the job window). Verified; DataError with the
// problem in message (the window shows it in a box titled "ERROR!!!");
// Cancelled when the tracker was cancelled. The check builds the value
// formats of the independent variable and the by-variables into the session.
// A KnException passes on with its call path.
enum class VerifyResult { Verified, DataError, Cancelled };
VerifyResult VerifyInputFile(knSession& session, knProgressTracker& tracker, std::string& message);

}  // namespace knReadDataJobs
