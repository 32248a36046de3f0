/*
 * Builds, copies, clears and prints the record of fit settings. A new record gets its defaults
 * from _initToDefault, and a copied one gets its values from the assignment operator. Clearing is
 * not the same as resetting: _delete_Pointer empties the text settings, while _initToDefault gives
 * three of them a working value. Members are listed by hand in each routine, so a new field must
 * be added to the assignment and the defaults, and to the clearing if it owns storage.
 */
#include "engine/regmodel/TrendKNActionOptions.h"

#include <limits>

#include "core/KnCallpath.h"

TrendKNActionOptions::TrendKNActionOptions() { _initToDefault(); }

// Works through the assignment, so the scalars are unset until it runs and it must cover each of
// them.
TrendKNActionOptions::TrendKNActionOptions(const TrendKNActionOptions& other) { *this = other; }

TrendKNActionOptions::~TrendKNActionOptions() { _release_AllocatedStorage(); }

TrendKNActionOptions& TrendKNActionOptions::operator=(const TrendKNActionOptions& other) {
  // The lambda names its reference return type because a deduced type would drop the reference and
  // return a copy of the whole record instead of this object.
  return KnTraceStandardException([&]() -> TrendKNActionOptions& {
    // Stops self-assignment before any string, vector or matrix is assigned from itself.
    if (this == &other) return *this;
    lIndicatorKNAction = other.lIndicatorKNAction;
    lNumClusters = other.lNumClusters;
    lNumPerm = other.lNumPerm;
    dAlpha = other.dAlpha;
    dKNSigLevel = other.dKNSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dClstSigLevel = other.dClstSigLevel;
    dJumpCompSigLevel = other.dJumpCompSigLevel;
    lIndicatorModelType = other.lIndicatorModelType;
    lIndicatorLogModel = other.lIndicatorLogModel;
    lJumpModel = other.lJumpModel;
    dJumpPoint = other.dJumpPoint;
    lSearchMethod = other.lSearchMethod;
    bBICOption = other.bBICOption;
    dRandomSeed = other.dRandomSeed;
    lNEnd = other.lNEnd;
    lNBetwn = other.lNBetwn;
    lNMidpt = other.lNMidpt;
    strLogFilePath = other.strLogFilePath;
    lMaxNumKN = other.lMaxNumKN;
    lMinNumKN = other.lMinNumKN;
    lIndicatorAutoCorr = other.lIndicatorAutoCorr;
    dPhi = other.dPhi;
    cvTauPredefined = other.cvTauPredefined;
    bUseTauPredefined = other.bUseTauPredefined;
    strResamplingMethod = other.strResamplingMethod;
    strQuantileType = other.strQuantileType;
    mystrOmegaType = other.mystrOmegaType;
    lTrueNumClusters = other.lTrueNumClusters;
    bTestingAfterParallelCal = other.bTestingAfterParallelCal;
    lKNBICMethod = other.lKNBICMethod;
    dShiftX = other.dShiftX;
    mSpare1 = other.mSpare1;
    mSpare2 = other.mSpare2;
    dSpare = other.dSpare;
    dSpareLow = other.dSpareLow;
    dSpareHigh = other.dSpareHigh;
    cvSpare = other.cvSpare;
    bMADWD = other.bMADWD;
    dMinPPD = other.dMinPPD;
    return *this;
  });
}

// cvSpare is absent from this list: in a new record it is as its own constructor left it, and on a
// used record its content survives the call. Callers who need it empty must run _delete_Pointer as
// well.
void TrendKNActionOptions::_initToDefault() {
  KnTraceStandardException([&] {
    lIndicatorKNAction = 0;
    lNumClusters = 0;
    lNumPerm = 0;
    // Unlike the five specific levels below, which start at 0.05, the overall level starts at 0,
    // so a caller that runs permutation tests has to set it.
    dAlpha = 0.0;
    dKNSigLevel = 0.05;
    dAPCSigLevel = 0.05;
    dAAPCSigLevel = 0.05;
    dClstSigLevel = 0.05;
    dJumpCompSigLevel = 0.05;
    // An untouched record therefore describes a parallel, log-linear model, which the text dump
    // shows as "Parallel" and "log(y)=x+e".
    lIndicatorModelType = 2;
    lIndicatorLogModel = 1;
    lJumpModel = 0;
    dJumpPoint = -1.0;
    lSearchMethod = 0;
    bBICOption = false;
    dRandomSeed = 1.0;
    // These three spacing values start at 0, but the grid search needs lNEnd of at least 1 when it
    // has intervals to fill, so a caller must set it before preparing a grid.
    lNEnd = 0;
    lNBetwn = 0;
    lNMidpt = 0;
    strLogFilePath = "";
    // With both limits at 0 the range holds only the model without trendknots until a caller
    // widens it.
    lMaxNumKN = 0;
    lMinNumKN = 0;
    lIndicatorAutoCorr = 0;
    dPhi = 0.0;
    cvTauPredefined.CleanUp();
    bUseTauPredefined = false;
    strResamplingMethod = "Simulating";
    strQuantileType = "ZValue";
    mystrOmegaType = "ordered";
    lTrueNumClusters = -1;
    bTestingAfterParallelCal = false;
    lKNBICMethod = 0;
    dShiftX = 0.0;
    mSpare1.CleanUp();
    mSpare2.CleanUp();
    dSpare = 0.0;
    dSpareLow = -std::numeric_limits<double>::infinity();
    dSpareHigh = -std::numeric_limits<double>::infinity();
    bMADWD = false;
    dMinPPD = 0.0;
  });
}

// Leaves the record empty rather than at its defaults: the resampling, quantile and group-order
// texts are blank afterwards, not "Simulating", "ZValue" and "ordered". Run _initToDefault before
// using the record for another fit.
void TrendKNActionOptions::_delete_Pointer() {
  KnTraceStandardException([&] {
    strLogFilePath.Clear();
    strResamplingMethod.clear();
    strQuantileType.clear();
    mystrOmegaType.Clear();
    mSpare1.CleanUp();
    mSpare2.CleanUp();
    cvTauPredefined.CleanUp();
    cvSpare.CleanUp();
    // These three scalars go back to the same values that _initToDefault gives them.
    bTestingAfterParallelCal = false;
    lKNBICMethod = 0;
    dShiftX = 0.0;
  });
}

void TrendKNActionOptions::_release_AllocatedStorage() { _delete_Pointer(); }

void TrendKNActionOptions::formOutPutString(KnString& out) const {
  KnTraceStandardException([&] {
    // Assignment, not appending, starts the text, so a reused string does not keep an earlier
    // dump.
    out = "\n";
    out << "lIndicatorKNAction : --- " << lIndicatorKNAction << "\n";
    out << "Number of Clusters : --- " << lNumClusters << "\n";
    out << "Max Number of KNs  : --- " << lMaxNumKN << "\n";
    out << "Min Number of KNs  : --- " << lMinNumKN << "\n";
    out << "Permutation Number : --- " << lNumPerm << "\n";
    out << "Sig. Level (alpha) : --- " << dAlpha << "\n";
    out << "dKNSigLevel        : --- " << dKNSigLevel << "\n";
    out << "dAPCSigLevel       : --- " << dAPCSigLevel << "\n";
    out << "dAAPCSigLevel      : --- " << dAAPCSigLevel << "\n";
    out << "dClstSigLevel      : --- " << dClstSigLevel << "\n";
    out << "dJumpCompSigLevel  : --- " << dJumpCompSigLevel << "\n";
    out << "Search Method      : --- ";
    switch (lSearchMethod) {
      case 0: out << "Grid Search"; break;
      case 1: out << "Hudson Method"; break;
      case 2: out << "Cubic Spline"; break;
      default: out << "Unknown"; break;
    }
    out << "\n";
    out << "BIC Option         : --- " << (bBICOption ? "Yes" : "No") << "\n";
    out << "Model Type         : --- ";
    // Only codes 1 and 2 have a name here, so the single-group code 0 prints as "Unknown".
    switch (lIndicatorModelType) {
      case 1: out << "Identical"; break;
      case 2: out << "Parallel"; break;
      default: out << "Unknown"; break;
    }
    out << "\n";
    // Any value other than 1 counts as linear, so 0 and 2 print the same text.
    out << "Log model?         : --- " << (lIndicatorLogModel == 1 ? "log(y)=x+e" : "y=x+e") << "\n";
    out << "lJumpModel         : --- " << lJumpModel << "\n";
    out << "dJumpPoint         : --- " << dJumpPoint << "\n";
    out << "Random Seed        : --- " << dRandomSeed << "\n";
    out << "lNEnd              : --- " << lNEnd << "\n";
    out << "lNBetwn            : --- " << lNBetwn << "\n";
    out << "lNMidpt            : --- " << lNMidpt << "\n";
    out << "Logfile name & path: --- " << strLogFilePath << "\n";
    out << "AutoCorrelation    : --- " << lIndicatorAutoCorr << " , Phi = " << dPhi << "\n";
    const int32_t n = cvTauPredefined.Nrows();
    out << "cvTauPredefined    : --- Number of taus = " << n << "\n";
    out << "                   : --- ";
    // Vector elements count from 1, as the printed index does. Each entry ends with a comma and a
    // space, the last one included; with n = 0 the loop adds nothing and the line ends after its
    // dashes.
    for (int32_t i = 1; i <= n; ++i) out << "Tau(" << i << ")=" << cvTauPredefined(i) << ", ";
    out << "\n";
    out << "bUseTauPredefined  : --- " << bUseTauPredefined << "\n\n";
    // The two std::string members are converted to KnString for output; mystrOmegaType is one
    // already and goes in directly.
    out << "strResamplingMethod: --- " << KnString(strResamplingMethod) << "\n";
    out << "strQuantileType: --- " << KnString(strQuantileType) << "\n";
    out << "mystrOmegaType: --- " << mystrOmegaType << "\n";
    out << "lTrueNumClusters   : --- " << lTrueNumClusters << "\n";
    out << "bTestingAfterParallelCal   : --- " << bTestingAfterParallelCal << "\n";
    out << "lKNBICMethod       : --- " << lKNBICMethod << "\n";
    out << "dShiftX            : --- " << dShiftX << "\n\n";
    // The spare matrices, vector and scalars are not printed, so two records with equal dumps can
    // still differ in them.
    out << "MADWD            : --- " << bMADWD << "\n";
    out << "Min PPD            : --- " << dMinPPD << "\n\n";
  });
}
