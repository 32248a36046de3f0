/*
 * Supplies two ready-made inputs for report tests that need no engine run: one session row and one
 * complete set of report parameters. The row goes into a feed holder or is read directly, while
 * the parameters stand for what a built report would pass to the definition. Both are plain values
 * made anew at each call, so a test can change its copy without affecting another.
 */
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
  // The arguments are positional, so moving one shifts the texts after it into the wrong fields.
  // Text(" ") is a value that prints as a blank, while std::nullopt is a null field; the entry
  // after delay_var is null even when a delay variable is given. The integers 0 and 3 are the
  // minimum and maximum number of trendknots. An empty by_vars makes the row read "No by
  // variables".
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

#include <map>

namespace tktest {

// The 53 report parameters of a print of every section of a log-linear,
// permutation-test run with standard errors.
inline std::map<std::string, std::string> AllSectionsParameters() {
  // Values are text whatever the declared type, so flags read "true" or "false" and the column
  // counts "1". A section flag works as a hide flag: bShowGraph "false" prints the graph, and
  // bShowBIC "true" leaves that table out. Flags such as bLogTrans state a fact about the run
  // instead. The map sorts by name, so the declared parameter order cannot be read from it.
  return {
      {"Report_Title", "Trendknot Report"},
      {"Report_Title2", "Dummy Title 2"},
      {"bComparisonRun", "true"},
      {"bShowAAPC", "false"},
      {"bShowSessionInfo", "false"},
      {"bShowGraph", "false"},
      {"bShowDataTab", "false"},
      {"bShowModelEstTabInfo", "false"},
      {"bShowTrendTabInfo", "false"},
      {"bShowPermutations", "false"},
      {"bShowComparison", "true"},
      {"bModEstModelStats", "false"},
      {"bModEstJumpModel", "true"},
      {"bModEstCompRatio", "true"},
      {"bModEstEstimateKNs", "false"},
      {"bModEstRegCoeff", "false"},
      {"bModEstCovMatrix", "false"},
      {"bModEstCorrMatrix", "false"},
      {"bTrendsEstKNs", "false"},
      {"bTrendsAPC", "false"},
      {"bTrendsAAPC", "false"},
      {"sAPC_Footnote", "* Indicates that the Annual Percent Change (APC) is significantly different from zero."},
      {"sAAPC_Footnote", "* Indicates that the AAPC is significantly different from zero."},
      {"sComparisonTabTableTitle", ""},
      {"sAPC_Footnote_DataTab", "Data footnote of the APC column"},
      {"sProgram_Version", "Trendknot - 5.4.0"},
      {"sJobSubmitted", "Job Submitted:  12/27/2026 09:00:00"},
      {"bShowBIC", "true"},
      {"bShowSE", "false"},
      {"bLogTrans", "true"},
      {"bDelayBothRun", "false"},
      {"bShowCohortRowLabel", "false"},
      {"bShowColumn2", "false"},
      {"bShowColumn3", "false"},
      {"iNumInterceptCols", "1"},
      {"iNumSlopeCols", "1"},
      {"sCohort1ObservedYValue", "Observed Rate"},
      {"sCohort1ModeledYValue", "Modeled Rate"},
      {"sCohort2ObservedYValue", "Observed Rate 2"},
      {"sCohort2ModeledYValue", "Modeled Rate 2"},
      {"sCohort3ObservedYValue", "Observed Rate 3"},
      {"sCohort3ModeledYValue", "Modeled Rate 3"},
      {"sComparabilityGridFootnoteText3", ""},
      {"bShowComparabilityGridFootnoteText4", "false"},
      {"sJumpModelFootnoteText1", ""},
      {"bModEstGenParamShowFootnote", "false"},
      {"sModEstGenParamFootnoteText1", ""},
      {"bShowBIC3Col", "false"},
      {"bShowWBICReport", "true"},
      {"APCTestStatisticLabel", "Test Statistic (t)"},
      {"APCPValueLabel", "Prob > |t|"},
      {"AAPCTestStatisticLabel", "Test Statistic ~"},
      {"AAPCPValueLabel", "P-Value ~"},
  };
}

}  // namespace tktest
