/*
 * Maps a label number to its title: most cases return constant text, while the AAPC comparison and
 * MADWD titles are put together from the session's interval wording. Labels without a case get an
 * empty string.
 */
#include "display/knGridTitles.h"

#include "core/KnString.h"
#include "display/knOutputDisplayManager.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"

namespace {

using M = knOutputDisplayManager;

// The session writes into a KnString passed by reference; the text is copied into the returned
// std::string before that local goes away.
std::string Abbreviation(const knSession& s) {
  KnString abbrev;
  s.GetIntervalAbbrev(abbrev, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
  return abbrev.GetCString();
}

}  // namespace

std::string knGridTitles::Get(int iLabel, const knSession& s) {
  switch (iLabel) {
    case M::lblDataGrid: return "Observed and Modeled Data Points";
    case M::lblVarianceCovarianceMatrix: return VARIANCE_COVARIANCE_MATRIX_NAME;
    case M::lblMEModelStatGridTitle: return "Model Statistics";
    case M::lblMEEstimatedTrendknotsTitle:
    case M::lblTrdEstimatedTrendknotsTitle: return "Estimated Trendknots";
    case M::lblMECoeffsTitle: return "Estimated Regression Coefficients (Beta)";
    case M::lblMECoeffsStdParamsTitle: return "Standard Parameterization";
    case M::lblMECoeffsGenParamsTitle: return "General Parameterization";
    case M::lblMECovarTitle: return "Covariance Matrix";
    case M::lblMECorrTitle: return "Correlation Matrix";
    case M::lblMEJumpGridTitle: return "Jump Model";
    case M::lblMECompRatioTitle: return "Comparability Ratio";
    case M::lblTrdAAPCCompTitle: {
      KnString name;
      s.GetIntervalName(name, knSession::INTERVAL_CAPITALISED);
      // The literal A goes in front of the abbreviation: the name "Annual" with the abbreviation
      // "APC" gives "Average Annual Percent Change (AAPC) Comparison".
      return "Average " + std::string(name.GetCString()) + " Percent Change (A" + Abbreviation(s) + ") Comparison";
    }
    case M::lblModelSelectionMethodTitle: return "Model Selection Method";
    case M::lblPermTestTitle:
    case M::lblBICTitle: return "Test for Number of Trendknots";
    case M::lblSelectionResultsTitle: return "Selection Results";
    case M::lblMADWDTitle: {
      // Outputs that know the interval name it in the title.
      const bool named = s.GetProgramVersAsDouble() >= INTERVAL_TYPE_ADDED && s.GetBool(knSession::NV_MADWD);
      return "Minimum " + (named ? Abbreviation(s) : std::string("APC")) + " Difference Worth Detecting (MADWD)";
    }
    case M::lblFSMClusters: return "Final Selected Clusters";
    case M::lblClusterMADWDTitle: return "MADWD Between Clusters";
    case M::lblClusterSummary: return "Cluster Summary";
    default: return "";
  }
}
