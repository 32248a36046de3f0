#pragma once
// Feeds filled by hand for the report tests.

#include <string>

#include "report/ReportDataSources.h"

namespace tktest {

// A session item whose texts are the field names themselves (so a test sees
// which field a label shows), with the given by-variables.
inline ReportFeeds::SessionPrintInfo SessionItem(const ReportFeeds::TextList& by_vars,
                                                 ReportFeeds::Text delay_var = std::nullopt) {
  using ReportFeeds::Text;
  return ReportFeeds::SessionPrintInfo(
      Text("Trendknot 5.4.0"), Text("5"), Text("/data/sample.txt"), Text("Constant Variance (Homoscedasticity)"),
      Text("Provided in Data File"), Text("Crude Rate"), Text("Rate"), Text(" "), Text(" "), Text("Rate"),
      Text("SE"), Text(" "), Text(" "), Text("Year"), Text("No"), Text("0"), Text("Yes {ln(y) = xb}"), 0, 3,
      Text("Grid Search"), Text("Fit an uncorrelated errors model"), Text("2"), Text("2"), Text("0"),
      Text("Permutation Test"), Text("0.05"), Text("4499"), Text("Not Applicable"), false, Text("None"),
      Text("Not Applicable"), by_vars, false, Text("None"), Text("Parametric"), Text("Not Applicable"), Text(""),
      Text("Tab"), Text("Space"), Text("Y"), true, Text("Full Range, The Last 10"), Text("10"), delay_var,
      std::nullopt, Text("1990-2000"), std::nullopt, std::nullopt, Text("None"), Text("0"), Text("1"), Text("0"),
      Text("Not Applicable"), Text("Not Applicable"), Text("Not Used"), Text("Comma"), Text("Period"),
      Text("Annual"));
}

}  // namespace tktest
