/*
 * Answers which fixed text stands over a given column of a given grid. Get hands the grid number
 * to Headers, which picks one of the constant string tables, and then uses the column number as an
 * index into that table. A header's position in its list is therefore its column number and has to
 * keep step with the code that fills the grid. Unknown grids and columns past the end of a table
 * both end as an empty string.
 */
#include "display/knGridColumnHeaders.h"

#include <vector>

#include "display/knOutputDisplayManager.h"

namespace {

using M = knOutputDisplayManager;

// Returns a reference to a function-local static, which lives until the program ends, so the
// caller needs no copy of the table. The first call builds the whole set of tables whatever grid
// is asked for, and the language runs that initialisation once even with several threads.
const std::vector<std::string>& Headers(int grid) {
  static const std::vector<std::string> kNone;
  // Column 0 is followed by three blocks of five columns starting at 1, 6 and 11, then by "Cohort"
  // at 16. The empty strings hold the places of columns without a fixed text; dropping one would
  // shift "Standard Error" away from columns 2, 7 and 12 and "Trendknot Location" away from 4, 9
  // and 14.
  static const std::vector<std::string> kData = {"X Value", "", "Standard Error", "", "Trendknot Location", "",
                                                 "", "Standard Error", "", "Trendknot Location", "",
                                                 "", "Standard Error", "", "Trendknot Location", "", "Cohort"};
  // The two degrees-of-freedom headers stand at 4 and 5, the columns that
  // knGridLayout::LayOutSelectionGrids widens by number for the permutation-test grid, so moving
  // them means changing that method too.
  static const std::vector<std::string> kPerm = {"Cohort", "Test Number", "Null Hypothesis", "Alternate Hypothesis",
                                                 "Numerator Degrees of Freedom", "Denominator Degrees of Freedom",
                                                 "Number of Permutations*", "P-Value", "Significance Level~"};
  static const std::vector<std::string> kBIC = {"Cohort", "Model", "Number of Trendknots", "Number of Observations",
                                                "Number of Parameters", "Degrees of Freedom", "Sum of Squared Errors",
                                                "BIC", "BIC3", "Weight", "WBIC"};
  static const std::vector<std::string> kComparison = {"Kmax^", "Numerator Degrees of Freedom",
                                                       "Denominator Degrees of Freedom", "Number of Permutations*",
                                                       "P-Value", "Significance Level~"};
  static const std::vector<std::string> kStats = {"Cohort", "Number of Trendknots", "Number of Observations",
                                                  "Number of Parameters", "Degrees of Freedom", "Sum of Squared Errors",
                                                  "Mean Squared Error", "Autocorrelation Parameter"};
  static const std::vector<std::string> kKnots = {"Cohort", "Trendknot", "Estimate", "Lower CI", "Upper CI"};
  static const std::vector<std::string> kJump = {"Cohort", "Jump Location", "Jump Value ~", "Standard Error",
                                                 "Lower CI", "Upper CI", "Test Statistic ( t )", "Prob > | t |"};
  static const std::vector<std::string> kCR = {"Cohort", "Jump Location", "Estimate", "Standard Error",
                                               "Lower CI", "Upper CI", "Test Statistic ( t )", "Prob > |t|"};
  static const std::vector<std::string> kCoeff = {"Cohort", "Parameter", "Parameter Estimate", "Standard Error",
                                                  "Test Statistic (t)", "Prob > |t|"};
  // Two leading headers are fixed here; from column 2 on, Get returns an empty string.
  static const std::vector<std::string> kCovar = {"Cohort", "Parameter"};
  static const std::vector<std::string> kAPC = {"Cohort", "Segment", "Lower Endpoint", "Upper Endpoint", "APC",
                                                "Lower CI", "Upper CI", "Test Statistic (t)", "Prob > |t|"};
  static const std::vector<std::string> kAAPC = {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint", "AAPC",
                                                 "Lower CI", "Upper CI", "Test Statistic", "P-Value"};
  // Differs from kAAPC in column 4 alone, so a column number means the same in both grids.
  static const std::vector<std::string> kAAPCComp = {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint",
                                                     "AAPC Difference", "Lower CI", "Upper CI", "Test Statistic",
                                                     "P-Value"};
  // LayOutSelectionGrids makes column 1 of this grid as wide as columns 1 and 2 of its reference
  // grid together.
  static const std::vector<std::string> kSelected = {"Cohort", "Model Selection Method"};
  static const std::vector<std::string> kSelection = {"Cohort", "BIC Selected Model", "BIC3 Selected Model",
                                                      "Delta BIC", "Delta BIC3", "maxDelta <= 10", "diffDelta > 200",
                                                      "Chosen Method", "Final Selected Model"};
  static const std::vector<std::string> kMADWD = {"Cohort", "Model", "Number of Trendknots", "Segment 1 Range (APC)",
                                                  "Segment 2 Range (APC)", "Absolute APC Difference",
                                                  "Min. PPD Allowed", "MADWD Result"};
  static const std::vector<std::string> kCompression = {"AgeGroup", "Minimum Count", "Average Count",
                                                        "Maximum Count"};
  static const std::vector<std::string> kClusters1 = {"Clusters", "Age Groups"};
  static const std::vector<std::string> kClusters2 = {"Intercepts", "APC Lower Endpoint", "APC Upper Endpoint",
                                                      "APC Value"};
  static const std::vector<std::string> kClusterMADWD1 = {"Best Number of Clusters"};
  static const std::vector<std::string> kBestClusters = {"Age Groups"};
  static const std::vector<std::string> kClusterMADWD2 = {"Age Group Comparison", "Average APC Difference",
                                                          "Minimum PPD Allowed", "MADWD Result"};
  static const std::vector<std::string> kSummary = {"Method", "Max Number of Clusters", "Best Number of Clusters",
                                                    "Q*"};
  // Grids listed under one return share a table, so a changed text shows in both of them. A grid
  // without a case, such as dgvVarianceCovarianceMatrix, takes the default.
  switch (grid) {
    case M::dgvDataGrid: return kData;
    case M::dgvPermTestGrid: return kPerm;
    case M::dgvBICGrid: return kBIC;
    case M::dgvComparisonTestGrid: return kComparison;
    case M::dgvMEModelStatGrid: return kStats;
    case M::dgvMEEstimatedTrendknotsGrid:
    case M::dgvTrdEstimatedTrendknotsGrid: return kKnots;
    case M::dgvMEJumpGrid: return kJump;
    case M::dgvMECompRatioGrid: return kCR;
    case M::dgvMECoeffsStdParamsGrid:
    case M::dgvMECoeffsGenParamsGrid: return kCoeff;
    case M::dgvMECorrGrid:
    case M::dgvMECovarGrid: return kCovar;
    case M::dgvTrdAPCGrid: return kAPC;
    case M::dgvTrdAAPCGrid: return kAAPC;
    case M::dgvTrdAAPCCompGrid: return kAAPCComp;
    case M::dgvModelSelectedGrid: return kSelected;
    case M::dgvSelectionResultsGrid: return kSelection;
    case M::dgvMADWDGrid: return kMADWD;
    case M::dgvInitialCompressionGrid: return kCompression;
    case M::dgvClusters1: return kClusters1;
    case M::dgvClusters2: return kClusters2;
    case M::dgvClusterMADWD1: return kClusterMADWD1;
    case M::dgbBestClusters: return kBestClusters;
    case M::dgvClusterMADWD2: return kClusterMADWD2;
    case M::dgvClusterSummary: return kSummary;
    // An empty static rather than a temporary, because the returned reference would otherwise
    // dangle.
    default: return kNone;
  }
}

}  // namespace

std::string knGridColumnHeaders::Get(int iGrid, int iCol) {
  const std::vector<std::string>& headers = Headers(iGrid);
  // The sign is tested before the cast to an unsigned type. With the five headers of kKnots,
  // column 4 gives "Upper CI" while 5 and -1 give an empty string. The result is a copy,
  // independent of the table.
  return iCol >= 0 && static_cast<size_t>(iCol) < headers.size() ? headers[static_cast<size_t>(iCol)] : "";
}
