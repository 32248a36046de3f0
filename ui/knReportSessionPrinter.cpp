/*
 * Opens a report window for a whole session and lets that window keep the results object alive.
 */
#include "ui/knReportSessionPrinter.h"

#include <QObject>

#include <memory>

#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "ui/frmReportCohort.h"

void knReportSessionPrinter::PrintSession(knSession& session, const std::string& windowText) {
  // The results object copies the session; the window borrows it.
  auto handler = std::make_unique<knCalcHandler>(&session);
  knReportRequest request;
  request.cohort = 0;
  request.model = 0;
  request.sessionPrint = true;
  request.title = windowText;
  if (session.IsComparison()) {
    request.comparison = 0;
    request.comparisonModel = 0;
    request.relationship = 0;
  }
  frmReportCohort* window = OpenReportWindow(*handler, request, prompter_);
  // The unique_ptr still owns the results here and frees them.
  if (window == nullptr) return;
  // Ownership passes only once a window exists whose destroyed signal can delete the results.
  knCalcHandler* owned = handler.release();
  QObject::connect(window, &QObject::destroyed, [owned] { delete owned; });
}
