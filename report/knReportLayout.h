#pragma once
// knReportLayout: the report's own small layout engine. It draws a top-level
// report definition (report/ReportDefinition.h) over the report's data
// sources (report/ReportDataSources.h) with QPainter on any paged device:
// QPdfWriter for "save as PDF", QPrinter for printing and the print preview.
//
// The page is the device's (ApplyPageSetup sets the definition's landscape
// Letter with its margins). Every page has the header band (title, the
// section's continuation text when the page continues a cohort section whose
// heading is on an earlier page, program version and date) and the footer
// band ("Page N of M", the job text). Tables break across pages between rows
// and repeat their headings; the session block ends with a page break; graph
// pictures are scaled to fit, never enlarged beyond 96 dots per inch.
//
// Parameters: every parameter the definition declares must be given; a
// header entry's own parameters (Cohort_ID_Info::Entry_Parameters) take the
// place of the report-wide ones inside its section.
//
// Ownership: borrows everything for the call. Thread safety: QtGui painting,
// on the thread that owns the device (the user-interface thread).

#include <map>
#include <string>

#include "report/ReportDataSources.h"
#include "report/ReportDefinition.h"

class QPagedPaintDevice;

class knReportLayout {
 public:
  using Parameters = std::map<std::string, std::string>;

  struct Options {
    // The date in the page header; empty: today's, "M/d/yyyy".
    std::string date_text;
  };

  // Sets the device's page size, orientation and margins to the definition's.
  // Raises a KnException when the device refuses them.
  static void ApplyPageSetup(const ReportDefinitions::TopDefinition& definition, QPagedPaintDevice& device);

  // Lays the report out (first pass: the pages and their count), then draws
  // the pages on the device (second pass); a device with page ranges (a
  // printer's "pages 2-3") gets only those. Returns the number of pages of
  // the whole report.
  // Raises a KnException for a missing parameter, a name the data sources do
  // not have, or a device that cannot be painted on.
  static int Render(const ReportDefinitions::TopDefinition& definition,
                    const ReportFeeds::ReportDataSources& sources, const Parameters& parameters,
                    QPagedPaintDevice& device, const Options& options);
  static int Render(const ReportDefinitions::TopDefinition& definition,
                    const ReportFeeds::ReportDataSources& sources, const Parameters& parameters,
                    QPagedPaintDevice& device) {
    return Render(definition, sources, parameters, device, Options());
  }
};
