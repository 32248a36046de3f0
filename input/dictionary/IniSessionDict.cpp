#include "input/dictionary/IniSessionDict.h"

#include <climits>
#include <cstdlib>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIniFile.h"
#include "core/KnIniSection.h"

namespace {

constexpr const char* kSource = "IniSessionDict";
constexpr const char* kValueSource = "XSExportDict";
constexpr const char* kSectionClass = "IniSectionDict";

// atoi: leading blanks, an optional sign and digits; anything else stops it,
// and no digits give 0. Values beyond 32 bits are held at the limits.
int32_t TextToInt(const KnString& text) {
  const long value = std::strtol(text.GetCString(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// atof in the "C" locale.
double TextToDouble(const KnString& text) {
  KnCLocaleScope cLocale;
  return std::strtod(text.GetCString(), nullptr);
}

// The value of a key, exactly as stored (empty when the key is absent).
KnString Value(const KnIniSection& section, const char* key) {
  KnString value;
  section.GetString(value, key);
  return value;
}

KnString LowerValue(const KnIniSection& section, const char* key) {
  KnString value = Value(section, key);
  value.ToLowercase();
  return value;
}

// "true" in any letter case gives true, any other non-empty value false;
// an empty value leaves the field.
void ReadTrueFalse(const KnIniSection& section, const char* key, bool& field) {
  const KnString value = LowerValue(section, key);
  if (!value.GetIsEmpty()) field = (value == "true");
}

void ReadInt(const KnIniSection& section, const char* key, int32_t& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = TextToInt(value);
}

void ReadShort(const KnIniSection& section, const char* key, int16_t& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = static_cast<int16_t>(TextToInt(value));
}

void ReadDouble(const KnIniSection& section, const char* key, double& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = TextToDouble(value);
}

}  // namespace

IniSessionDict::IniSessionDict()
    : iVarCovarDelimiter(0),
      dDataShift(0.0),
      iMinKnots(0),
      iMaxKnots(0),
      iHetErrorModel(0),
      iHetErrorVarLocation(0),
      bPairwise(false),
      iPairwiseKind(0),
      iMethod(0),
      dAutocorrErrors(0.0),
      iMinObsEnd(0),
      iMinObsBetween(0),
      iNumObsBetween(0),
      iModelSelection(0),
      dPermSigLevel(0.0),
      iNumPermutations(0),
      iEarlyStopping(0),
      iCIMethod(0),
      iEmpiricalQuantile(0),
      iNumResamples(0),
      iNumCores(0),
      iRatesPerN(0),
      iRunType(0),
      iDepVarType(0),
      iDelayType(0),
      bJumpModel(false),
      bComparabilityRatio(false),
      bIncludeStandardAnalysis(false),
      dJumpLocation(0.0),
      dComparabilityRatio(0.0),
      dCRVariance(0.0),
      dKnotAlpha(0.0),
      dAPCAlpha(0.0),
      dAAPCAlpha(0.0),
      dJumpCRAlpha(0.0),
      dPairwiseSigLevel(0.0),
      iPairwisePermutations(0),
      iSeed(0),
      iEmpQSeed(0),
      iEmpQSeedType(0),
      bMADWD(false),
      dMADWDPsi(0.0),
      bEmpQFinalModelOnly(false),
      bHasExcludedPoints(false) {}

IniSessionDict::IniSessionDict(const char* fileName) : IniSessionDict() {
  KnWithCallpath("IniExportDict(const char*)", kSource, [&] {
    if (fileName == nullptr || *fileName == '\0') {
      KnException::Generate("Empty string pointer passed to constructor.", kSource);
    }
    Setup(fileName);
  });
}

void IniSessionDict::CreateDictFromFile(const char* fileName) {
  KnWithCallpath("CreateDictFromFile(const char*)", kSource, [&] {
    if (fileName == nullptr || *fileName == '\0') {
      KnException::Generate("Empty string pointer passed to CreateDictFromFile.", kSource);
    }
    Setup(fileName);
  });
}

void IniSessionDict::Setup(const char* fileName) {
  KnWithCallpath("Setup(const char*)", kSource, [&] {
    KnIniFile iniFile(fileName);
    Init();
    ReadSessionOptionsSection(iniFile);
  });
}

void IniSessionDict::Init() {
  KnWithCallpath("Init()", kSource, [&] {
    sDataFileName = "EMPTY";
    sModel = "ln";
    sVarCovarFileName = "";
    dDataShift = 0.0;
    iMinKnots = 0;
    iMaxKnots = -1;
    iHetErrorModel = -1;
    bPairwise = false;
    iPairwiseKind = 0;
    iMethod = 0;
    dAutocorrErrors = 0.0;
    iMinObsEnd = 2;
    iMinObsBetween = 2;
    iNumObsBetween = 0;
    iModelSelection = 6;
    dPermSigLevel = 0.05;
    iNumPermutations = 4499;
    iEarlyStopping = 2;
    iCIMethod = 3;
    iEmpiricalQuantile = 1;
    iNumResamples = 5001;
    iNumCores = 9999;
    iRatesPerN = 100000;
    iRunType = 1;
    iDepVarType = 4;
    iDelayType = -1;
    bJumpModel = false;
    bComparabilityRatio = false;
    bIncludeStandardAnalysis = false;
    dJumpLocation = 9999.0;
    dComparabilityRatio = 0.0;
    dCRVariance = 0.0;
    dKnotAlpha = 0.05;
    dAPCAlpha = 0.05;
    dAAPCAlpha = 0.05;
    dJumpCRAlpha = 0.05;
    dPairwiseSigLevel = 0.05;
    iPairwisePermutations = 4499;
    iSeed = 7160;
    iEmpQSeed = 10000;
    iEmpQSeedType = 0;
    bMADWD = false;
    dMADWDPsi = 0.0;
    bEmpQFinalModelOnly = false;
    bHasExcludedPoints = false;
    sExcludedPoints = "";
  });
}

void IniSessionDict::ReadSessionOptionsSection(KnIniFile& iniFile) {
  KnWithCallpath("IniReadSessionOptionsSection()", kSectionClass, [&] {
    const KnIniSection* pSection = iniFile.GetSection("Session Options");
    if (pSection == nullptr) return;
    const KnIniSection& section = *pSection;
    KnString value;

    // 1. File names and the matrix delimiter (compared exactly).
    value = Value(section, "datafile name");
    if (!value.GetIsEmpty()) sDataFileName = value;
    value = Value(section, "variance covariance matrix filename");
    if (!value.GetIsEmpty()) sVarCovarFileName = value;
    value = Value(section, "variance covariance matrix field delimiter");
    if (value == "tab") {
      iVarCovarDelimiter = 0;
    } else if (value == "space") {
      iVarCovarDelimiter = 1;
    } else if (value == "comma") {
      iVarCovarDelimiter = 2;
    } else if (value == "semi-colon") {
      iVarCovarDelimiter = 3;
    }

    // 2.-3. Model, trendknot limits, cores, shift.
    value = LowerValue(section, "model");
    if (!value.GetIsEmpty()) sModel = value;
    ReadShort(section, "minimum trendknots", iMinKnots);
    ReadShort(section, "maximum trendknots", iMaxKnots);
    ReadShort(section, "num cores", iNumCores);
    ReadDouble(section, "data shift", dDataShift);

    // 4.-5. Run type and dependent-variable type.
    value = LowerValue(section, "run type");
    if (!value.GetIsEmpty()) iRunType = (value == "calculated") ? 0 : 1;
    value = LowerValue(section, "dependent variable type");
    if (!value.GetIsEmpty()) {
      if (value == "crude rate") {
        iDepVarType = 1;
      } else if (value == "count") {
        iDepVarType = 0;
      } else if (value == "proportion") {
        iDepVarType = 2;
      } else if (value == "percent") {
        iDepVarType = 3;
      } else {
        iDepVarType = 4;
      }
    }

    // 6. Error model; a standard-error or Poisson-rate model of a run that
    // is not calculated needs the column of its variable.
    value = LowerValue(section, "het error");
    if (value == "constant variance") {
      iHetErrorModel = 0;
    } else if (value == "poisson count") {
      iHetErrorModel = 1;
    } else if (value == "standard error") {
      iHetErrorModel = 2;
    } else if (value == "poisson rate") {
      iHetErrorModel = 4;
    }
    if (iRunType == 1 && (iHetErrorModel == 2 || iHetErrorModel == 4)) {
      value = Value(section, "het error variable location");
      if (value.GetIsEmpty()) {
        KnException::GenerateNotificationf("Variable definition \"[%s]\" not found in %s", kValueSource,
                                           "het error variable location", iniFile.GetName());
      }
      iHetErrorVarLocation = static_cast<int16_t>(TextToInt(value));
    }

    // 7. Pairwise comparison.
    value = LowerValue(section, "pairwise");
    bPairwise = !value.GetIsEmpty();
    if (bPairwise) {
      iPairwiseKind = (value == "parallel") ? 0 : 1;
      ReadDouble(section, "pairwise significance level", dPairwiseSigLevel);
      ReadInt(section, "pairwise number of permutations", iPairwisePermutations);
    }

    // 8. Fitting method.
    value = LowerValue(section, "method");
    if (!value.GetIsEmpty()) {
      if (value == "grid") {
        iMethod = 0;
      } else if (value == "hudsons") {
        iMethod = 1;
      } else {
        KnException::GenerateNotificationf("Error in ini file: %s.  %s is not a valid value for variable 'Method'.",
                                           kValueSource, iniFile.GetName(), value.GetCString());
      }
    }

    // 9.-10. Grid spacing and autocorrelation.
    ReadShort(section, "min obs end", iMinObsEnd);
    ReadShort(section, "min obs between", iMinObsBetween);
    ReadShort(section, "num obs between", iNumObsBetween);
    value = LowerValue(section, "autocorr errors");
    if (!value.GetIsEmpty()) dAutocorrErrors = (value == "estimated") ? 1.0 : TextToDouble(value);

    // 11. Model selection; the permutation settings only for the permutation test.
    value = LowerValue(section, "model selection method");
    if (!value.GetIsEmpty()) {
      if (value == "permutation test") {
        iModelSelection = 0;
      } else if (value == "bic") {
        iModelSelection = 1;
      } else if (value == "mbic") {
        iModelSelection = 2;
      } else if (value == "bic3") {
        iModelSelection = 3;
      } else if (value == "wbic-alt") {
        iModelSelection = 5;
      } else if (value == "wbic") {
        iModelSelection = 6;
      } else if (value == "data dependent selection") {
        iModelSelection = 4;
      } else {
        KnException::Generatef(
            "Error in ini file: %s.  %s is not a valid value for variable 'Model selection method'.", kValueSource,
            iniFile.GetName(), value.GetCString());
      }
    }
    if (iModelSelection == 0) {
      ReadDouble(section, "permutations significance level", dPermSigLevel);
      ReadShort(section, "num permutations", iNumPermutations);
    }

    // 12. Early stopping belongs to Hudson's method only.
    if (iMethod == 1) {
      value = LowerValue(section, "early stopping");
      if (!value.GetIsEmpty()) {
        if (value == "b-value") {
          iEarlyStopping = 0;
        } else if (value == "curtailed") {
          iEarlyStopping = 1;
        } else if (value == "fixed") {
          iEarlyStopping = 2;
        } else {
          KnException::Generatef("Error in ini file: %s.  %s is not a valid value for variable 'Early stopping'.",
                                 kValueSource, iniFile.GetName(), value.GetCString());
        }
      }
    }

    // 13. Rates per n: absent or empty gives 100000.
    value = Value(section, "rates per n");
    iRatesPerN = value.GetIsEmpty() ? 100000 : TextToInt(value);

    // 14.-15. Intervals.
    value = LowerValue(section, "ci method");
    if (!value.GetIsEmpty()) {
      bEmpQFinalModelOnly = false;
      if (value == "parametric") {
        iCIMethod = 0;
      } else if (value == "empirical quantile") {
        iCIMethod = 3;
        iEmpiricalQuantile = 1;
      } else if (value == "empirical quantile fsm only") {
        iCIMethod = 3;
        iEmpiricalQuantile = 1;
        bEmpQFinalModelOnly = true;
      }
    }
    ReadInt(section, "number of resamples", iNumResamples);

    // 16. Delay type.
    value = LowerValue(section, "delay type");
    if (value == "delay") {
      iDelayType = 1;
    } else if (value == "non-delay") {
      iDelayType = 0;
    } else if (value == "both") {
      iDelayType = 2;
    }

    // 17. Jump and comparability-ratio model.
    ReadTrueFalse(section, "jump model", bJumpModel);
    ReadDouble(section, "jump location", dJumpLocation);
    ReadTrueFalse(section, "comparability ratio", bComparabilityRatio);
    ReadDouble(section, "comparability ratio value", dComparabilityRatio);
    ReadDouble(section, "cr variance", dCRVariance);
    ReadTrueFalse(section, "include standard analysis", bIncludeStandardAnalysis);

    // 18. Alpha levels.
    ReadDouble(section, "trendknot alpha level", dKnotAlpha);
    ReadDouble(section, "apc alpha level", dAPCAlpha);
    ReadDouble(section, "aapc alpha level", dAAPCAlpha);
    ReadDouble(section, "jump cr alpha level", dJumpCRAlpha);

    // 19. Seeds.
    ReadInt(section, "random number generator seed", iSeed);
    ReadInt(section, "empirical quantile seed", iEmpQSeed);
    value = LowerValue(section, "empirical quantile seed type");
    if (!value.GetIsEmpty()) iEmpQSeedType = (value == "constant") ? 0 : 1;

    // 20.-22. MADWD and excluded points.
    ReadTrueFalse(section, "madwd", bMADWD);
    value = LowerValue(section, "excluded data points");
    if (!value.GetIsEmpty()) {
      bHasExcludedPoints = true;
      sExcludedPoints = value;
    }
    ReadDouble(section, "madwd psi value", dMADWDPsi);
  });
}
