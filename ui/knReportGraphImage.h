#pragma once
// The report's graph pictures: a chart description drawn by the Qt Charts
// renderer and kept as PNG bytes (knReportCohort's image function).
// Needs a QApplication; user-interface thread.

#include "report/ReportFeedRows.h"

struct knChart;

namespace knReportGraphImage {

ReportFeeds::Bytes Png(const knChart& chart);

}  // namespace knReportGraphImage
