#pragma once
// OutputFileDump: the results of an output file as plain text for tests,
// benchmarks and scripts (the tk-dump tool). Five tab-separated sections,
// each opened by a header line beginning with "#" that names its columns;
// every data line begins with its section's name:
//
//   model  cohort label k best sse bic bic3 wbic knots
//          one line per fitted model; k trendknots, best 1 on the selected
//          model, knots the trendknot estimates joined by ","
//   apc    cohort k segment start end apc lower upper pvalue slope se
//          slope_lower slope_upper
//          one line per segment of every model (segments from 1); the
//          slope columns are filled for linear models only (a log model's
//          APC holds the slope; a linear model's APC columns are not
//          computed): the segment's slope, its standard error and the limits
//          slope -/+ t(1 - alpha / 2, UDF) se at the session's APC
//          significance level
//   aapc   cohort k start end aapc lower upper pvalue
//          one line per AAPC range of every model, as the output window
//          shows them (knDisplayAAPCs): recomputed for the session's ranges
//          where the run stored none (parametric intervals); this needs a
//          registered interval engine
//   ftest  cohort k0 k1 f pvalue
//          one line per test between k0 and k1 trendknots (permutation
//          p-value)
//   error  cohort label message
//          one line per cohort that was not analysed
//
// and, only for the run types that have them, after these:
//
//   comparison  cohort cohort1 cohort2 test statistic pvalue parallel
//          pairwise comparison runs: one line per comparison record that
//          could be analysed; cohort1 and cohort2 the compared cohorts, test
//          "parallel" or "coincident", the comparison's F statistic and its
//          permutation p-value, parallel 1 when the parallel (coincident)
//          model was kept
//   jump   cohort k location value lower upper pvalue
//          one line per model of every jump-model cohort; location the
//          session's jump location
//   cr     cohort k ratio lower upper pvalue
//          one line per model of every comparability-ratio cohort
//
// In jump / comparability-ratio runs and runs on delay and non-delay data
// the model label ends with the cohort's analysis type ("Jump",
// "Comparability", "Standard") and its kind of data ("Delay", "Non-Delay").
//
// cohort is the record's index in the file (base cohorts, then
// comparisons). Numbers have 17 significant digits (printf "%.17g"), so
// they read back to the same double; -1e30 is the missing value. Tabs and
// line ends inside texts become spaces.
//
// Errors: the output file reader's KnExceptions (missing or damaged file).
// Main is the tk-dump tool: "tk-dump OUTPUT" writes the dump to out,
// "--help" the usage (exit 0); a file that cannot be read is named in
// plain words on err (exit 1); a wrong command line gives the usage on err
// (exit 2).
// Thread safety: stateless.

#include <ostream>

class OutputFileDump {
 public:
  static void Write(const char* outputFileName, std::ostream& out);
  static int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
};
