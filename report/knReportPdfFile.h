#pragma once
// knReportPdfFile: saves a report as a PDF file. The pages are drawn into
// memory, checked complete, written to a temporary file beside the target
// and renamed over the target's name (a link is replaced) only when every
// byte was written; on any failure the target is left as it
// was (no partial file under its name) and a KnException says what failed.
//
// Ownership: borrows everything for the call. Thread safety: QtGui painting,
// on the user-interface thread.

#include <string>

#include "report/knReportLayout.h"

class knReportPdfFile {
 public:
  // Draws the report on the definition's page into path. Returns the number
  // of pages.
  static int Save(const ReportDefinitions::TopDefinition& definition,
                  const ReportFeeds::ReportDataSources& sources, const knReportLayout::Parameters& parameters,
                  const std::string& path, const knReportLayout::Options& options);
};
