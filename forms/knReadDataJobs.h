#pragma once
// The work of the background job windows (frmReadData) that no other window
// does: the spreadsheet-to-text conversion with its progress and cancel.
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

}  // namespace knReadDataJobs
