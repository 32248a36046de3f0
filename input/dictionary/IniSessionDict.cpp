/*
 * Fills a dictionary of session settings from the "Session Options" section of an ini file. The
 * file constructor and CreateDictFromFile both lead to Setup, which opens the file, lets Init put
 * the defaults in place and then runs the readers over them. For most keys an absent or empty
 * value means "not given" and leaves the default standing. Words are turned into numeric codes,
 * and an unknown word is reported, mapped to a catch-all code or ignored, depending on the key.
 * Some readers look at fields that earlier ones have set, so their order matters.
 */
#include "input/dictionary/IniSessionDict.h"

#include <climits>
#include <cstdlib>
#include <initializer_list>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIniFile.h"
#include "core/KnIniSection.h"

namespace {

// Source names for call paths and errors: the first for construction and setup, the second for
// missing or invalid values, the third for the section reader.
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
  // The decimal sign has to be a point whatever the user's locale: where a comma is expected,
  // strtod would read "0.05" as 0.
  KnCLocaleScope cLocale;
  return std::strtod(text.GetCString(), nullptr);
}

// The value of a key, exactly as stored (empty when the key is absent).
KnString Value(const KnIniSection& section, const char* key) {
  KnString value;
  section.GetString(value, key);
  return value;
}

// Words compared with this result have to be written in lower case; "WBIC" in the file then
// matches "wbic".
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

// Only an empty value keeps the default. Text without leading digits, such as "none", is stored as
// 0.
void ReadInt(const KnIniSection& section, const char* key, int32_t& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = TextToInt(value);
}

void ReadShort(const KnIniSection& section, const char* key, int16_t& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = static_cast<int16_t>(TextToInt(value));
}

// A written "0" counts as given and replaces the default, unlike an absent key.
void ReadDouble(const KnIniSection& section, const char* key, double& field) {
  const KnString value = Value(section, key);
  if (!value.GetIsEmpty()) field = TextToDouble(value);
}

// A word and the code it stands for.
struct Word {
  const char* text;
  int16_t code;
};

// Sets field to the code of value's word; false (field unchanged) when value
// is none of the words.
template <class T>
bool SetFromWord(const KnString& value, std::initializer_list<Word> words, T& field) {
  // The whole text has to match, so "bic" does not catch "bic3". An empty value matches no word,
  // which lets some callers pass it without testing it first.
  for (const Word& word : words) {
    if (value == word.text) {
      field = word.code;
      return true;
    }
  }
  return false;
}

// File names and the matrix delimiter (compared exactly).
void ReadFileNames(const KnIniSection& section, IniSessionDict& dict) {
  // File names are taken with their letter case intact, since on some file systems it matters.
  KnString value = Value(section, "datafile name");
  if (!value.GetIsEmpty()) dict.sDataFileName = value;
  value = Value(section, "variance covariance matrix filename");
  if (!value.GetIsEmpty()) dict.sVarCovarFileName = value;
  SetFromWord(Value(section, "variance covariance matrix field delimiter"),
              {{"tab", 0}, {"space", 1}, {"comma", 2}, {"semi-colon", 3}}, dict.iVarCovarDelimiter);
}

// Model, trendknot limits, cores and the data shift.
void ReadModelAndLimits(const KnIniSection& section, IniSessionDict& dict) {
  const KnString model = LowerValue(section, "model");
  // The model stays a lower-case word and is not turned into a code or checked here; without the
  // key it is "ln".
  if (!model.GetIsEmpty()) dict.sModel = model;
  ReadShort(section, "minimum trendknots", dict.iMinKnots);
  ReadShort(section, "maximum trendknots", dict.iMaxKnots);
  ReadShort(section, "num cores", dict.iNumCores);
  ReadDouble(section, "data shift", dict.dDataShift);
}

// Run type, then the dependent-variable type (an unknown word is "other").
void ReadRunAndDependentTypes(const KnIniSection& section, IniSessionDict& dict) {
  const KnString runType = LowerValue(section, "run type");
  // Every word other than "calculated" gives 1, which is also the default when the key is absent.
  if (!runType.GetIsEmpty()) dict.iRunType = (runType == "calculated") ? 0 : 1;
  const KnString depVarType = LowerValue(section, "dependent variable type");
  // "Percent" is lowered and gives 3, while an unlisted word such as "ratio" fails the lookup and
  // gives 4. The emptiness test comes first so that an absent key does not count as an unknown
  // word.
  if (!depVarType.GetIsEmpty() &&
      !SetFromWord(depVarType, {{"crude rate", 1}, {"count", 0}, {"proportion", 2}, {"percent", 3}},
                   dict.iDepVarType)) {
    dict.iDepVarType = 4;
  }
}

// Error model; a standard-error or Poisson-rate model of a run that is not
// calculated needs the column of its variable.
void ReadErrorModel(const KnIniSection& section, const char* fileName, IniSessionDict& dict) {
  // The result is not tested: an unknown word leaves the -1 set by Init, which is none of the
  // codes.
  SetFromWord(LowerValue(section, "het error"),
              {{"constant variance", 0}, {"poisson count", 1}, {"standard error", 2}, {"poisson rate", 4}},
              dict.iHetErrorModel);
  // Relies on the run type having been read already. With no "run type" key the default 1 applies,
  // so "standard error" then asks for a location.
  if (dict.iRunType == 1 && (dict.iHetErrorModel == 2 || dict.iHetErrorModel == 4)) {
    const KnString location = Value(section, "het error variable location");
    // Tested as text because TextToInt gives 0 for an empty value, which could not be told from a
    // written 0.
    if (location.GetIsEmpty()) {
      KnException::GenerateNotificationf("Variable definition \"[%s]\" not found in %s", kValueSource,
                                         "het error variable location", fileName);
    }
    dict.iHetErrorVarLocation = static_cast<int16_t>(TextToInt(location));
  }
}

// Pairwise comparison: any non-empty value turns it on.
void ReadPairwise(const KnIniSection& section, IniSessionDict& dict) {
  const KnString value = LowerValue(section, "pairwise");
  dict.bPairwise = !value.GetIsEmpty();
  if (dict.bPairwise) {
    // "Parallel" gives kind 0 and any other text kind 1. The two settings below are read only in
    // this branch, so with the comparison off they keep their defaults of 0.05 and 4499 even if
    // the file has the keys.
    dict.iPairwiseKind = (value == "parallel") ? 0 : 1;
    ReadDouble(section, "pairwise significance level", dict.dPairwiseSigLevel);
    ReadInt(section, "pairwise number of permutations", dict.iPairwisePermutations);
  }
}

void ReadFitMethod(const KnIniSection& section, const char* fileName, IniSessionDict& dict) {
  const KnString value = LowerValue(section, "method");
  // An absent key passes silently and keeps the grid method, code 0. The second word has no
  // apostrophe, so "hudson's" is reported as invalid.
  if (!value.GetIsEmpty() && !SetFromWord(value, {{"grid", 0}, {"hudsons", 1}}, dict.iMethod)) {
    KnException::GenerateNotificationf("Error in ini file: %s.  %s is not a valid value for variable 'Method'.",
                                       kValueSource, fileName, value.GetCString());
  }
}

// Grid spacing and the autocorrelation of the errors.
void ReadGridAndAutocorrelation(const KnIniSection& section, IniSessionDict& dict) {
  ReadShort(section, "min obs end", dict.iMinObsEnd);
  ReadShort(section, "min obs between", dict.iMinObsBetween);
  ReadShort(section, "num obs between", dict.iNumObsBetween);
  const KnString value = LowerValue(section, "autocorr errors");
  // The field holds either the word or a number: "estimated" is stored as 1.0, and "0.3" as 0.3.
  if (!value.GetIsEmpty()) dict.dAutocorrErrors = (value == "estimated") ? 1.0 : TextToDouble(value);
}

// Model selection; the permutation settings only for the permutation test.
void ReadModelSelection(const KnIniSection& section, const char* fileName, IniSessionDict& dict) {
  const KnString value = LowerValue(section, "model selection method");
  // The codes do not follow the order of the list: "data dependent selection" stands last but has
  // code 4, before the two weighted words with 5 and 6.
  if (!value.GetIsEmpty() && !SetFromWord(value,
                                          {{"permutation test", 0},
                                           {"bic", 1},
                                           {"mbic", 2},
                                           {"bic3", 3},
                                           {"wbic-alt", 5},
                                           {"wbic", 6},
                                           {"data dependent selection", 4}},
                                          dict.iModelSelection)) {
    KnException::Generatef("Error in ini file: %s.  %s is not a valid value for variable 'Model selection method'.",
                           kValueSource, fileName, value.GetCString());
  }
  // An absent method leaves the default 6, so the permutation keys are then skipped and 0.05 and
  // 4499 remain.
  if (dict.iModelSelection == 0) {
    ReadDouble(section, "permutations significance level", dict.dPermSigLevel);
    ReadShort(section, "num permutations", dict.iNumPermutations);
  }
}

// Early stopping belongs to Hudson's method only.
void ReadEarlyStopping(const KnIniSection& section, const char* fileName, IniSessionDict& dict) {
  // Needs the fit method to be read first. For the grid method the key is not even looked at, so
  // an invalid word goes unreported and the default code 2 stays.
  if (dict.iMethod != 1) return;
  const KnString value = LowerValue(section, "early stopping");
  if (!value.GetIsEmpty() &&
      !SetFromWord(value, {{"b-value", 0}, {"curtailed", 1}, {"fixed", 2}}, dict.iEarlyStopping)) {
    KnException::Generatef("Error in ini file: %s.  %s is not a valid value for variable 'Early stopping'.",
                           kValueSource, fileName, value.GetCString());
  }
}

// Absent or empty gives 100000.
void ReadRatesPerN(const KnIniSection& section, IniSessionDict& dict) {
  const KnString value = Value(section, "rates per n");
  dict.iRatesPerN = value.GetIsEmpty() ? 100000 : TextToInt(value);
}

// Interval method (an unknown word only clears the final-model flag) and
// the number of resamples.
void ReadIntervals(const KnIniSection& section, IniSessionDict& dict) {
  const KnString value = LowerValue(section, "ci method");
  if (!value.GetIsEmpty()) {
    // Cleared for every given word and set again only by the "fsm only" one, so the flag follows
    // the text of this file.
    dict.bEmpQFinalModelOnly = false;
    if (value == "parametric") {
      dict.iCIMethod = 0;
    } else if (value == "empirical quantile") {
      // Both empirical words store the same two codes; bEmpQFinalModelOnly alone tells them apart.
      dict.iCIMethod = 3;
      dict.iEmpiricalQuantile = 1;
    } else if (value == "empirical quantile fsm only") {
      dict.iCIMethod = 3;
      dict.iEmpiricalQuantile = 1;
      dict.bEmpQFinalModelOnly = true;
    }
  }
  ReadInt(section, "number of resamples", dict.iNumResamples);
}

void ReadDelayType(const KnIniSection& section, IniSessionDict& dict) {
  // An absent or unknown word leaves the -1 from Init, which lies outside the codes 0 to 2.
  SetFromWord(LowerValue(section, "delay type"), {{"delay", 1}, {"non-delay", 0}, {"both", 2}}, dict.iDelayType);
}

// The numbers are read whether or not their switch is on, so a location or ratio may be present
// while its model is off. An absent jump location stays at 9999.
void ReadJumpAndComparabilityRatio(const KnIniSection& section, IniSessionDict& dict) {
  ReadTrueFalse(section, "jump model", dict.bJumpModel);
  ReadDouble(section, "jump location", dict.dJumpLocation);
  ReadTrueFalse(section, "comparability ratio", dict.bComparabilityRatio);
  ReadDouble(section, "comparability ratio value", dict.dComparabilityRatio);
  ReadDouble(section, "cr variance", dict.dCRVariance);
  ReadTrueFalse(section, "include standard analysis", dict.bIncludeStandardAnalysis);
}

// Each level has its own key and its own default of 0.05; giving one does not change the others.
void ReadAlphaLevels(const KnIniSection& section, IniSessionDict& dict) {
  ReadDouble(section, "trendknot alpha level", dict.dKnotAlpha);
  ReadDouble(section, "apc alpha level", dict.dAPCAlpha);
  ReadDouble(section, "aapc alpha level", dict.dAAPCAlpha);
  ReadDouble(section, "jump cr alpha level", dict.dJumpCRAlpha);
}

void ReadSeeds(const KnIniSection& section, IniSessionDict& dict) {
  ReadInt(section, "random number generator seed", dict.iSeed);
  ReadInt(section, "empirical quantile seed", dict.iEmpQSeed);
  const KnString value = LowerValue(section, "empirical quantile seed type");
  // "constant" gives 0 and any other word 1; an absent key keeps 0. Both seeds above are read
  // regardless of the type.
  if (!value.GetIsEmpty()) dict.iEmpQSeedType = (value == "constant") ? 0 : 1;
}

void ReadMadwdAndExcludedPoints(const KnIniSection& section, IniSessionDict& dict) {
  ReadTrueFalse(section, "madwd", dict.bMADWD);
  const KnString value = LowerValue(section, "excluded data points");
  if (!value.GetIsEmpty()) {
    // The flag records that the key had a value; the list itself is kept as lower-case text and is
    // not parsed here.
    dict.bHasExcludedPoints = true;
    dict.sExcludedPoints = value;
  }
  ReadDouble(section, "madwd psi value", dict.dMADWDPsi);
}

}  // namespace

// Gives the numeric and boolean fields a defined value but not the working defaults:
// iModelSelection is 0 here and becomes 6 only when Init runs. A default-constructed object
// therefore needs CreateDictFromFile before it holds a usable session.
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

// Delegating first means every field is defined before the file is read, and that the destructor
// runs if reading throws.
IniSessionDict::IniSessionDict(const char* fileName) : IniSessionDict() {
  KnWithCallpath("IniExportDict(const char*)", kSource, [&] {
    // The null test has to come first, as the second test reads the first character.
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
    // Opened before Init, so if opening throws, the fields still hold what they had before the
    // call.
    KnIniFile iniFile(fileName);
    Init();
    ReadSessionOptionsSection(iniFile);
  });
}

// Has to run before the section is read, because most readers write a field only when its key has
// a value. The numeric defaults are the same codes the readers assign from words.
void IniSessionDict::Init() {
  KnWithCallpath("Init()", kSource, [&] {
    sDataFileName = "EMPTY";
    sModel = "ln";
    sVarCovarFileName = "";
    dDataShift = 0.0;
    iMinKnots = 0;
    // Below the default minimum of 0, so it can be told from a real maximum.
    iMaxKnots = -1;
    iHetErrorModel = -1;
    bPairwise = false;
    iPairwiseKind = 0;
    iMethod = 0;
    dAutocorrErrors = 0.0;
    iMinObsEnd = 2;
    iMinObsBetween = 2;
    iNumObsBetween = 0;
    // The code of "wbic" in ReadModelSelection.
    iModelSelection = 6;
    dPermSigLevel = 0.05;
    iNumPermutations = 4499;
    // The code of "fixed" in ReadEarlyStopping.
    iEarlyStopping = 2;
    // Together with the next line this equals the word "empirical quantile" in ReadIntervals.
    iCIMethod = 3;
    iEmpiricalQuantile = 1;
    iNumResamples = 5001;
    iNumCores = 9999;
    iRatesPerN = 100000;
    iRunType = 1;
    // The code an unknown dependent-variable word also gets.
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
    const KnIniSection* section = iniFile.GetSection("Session Options");
    // A file without the section is not an error: the dictionary then holds the defaults from
    // Init.
    if (section == nullptr) return;
    // Later keys depend on earlier ones (run type, method, model selection):
    // the order of these calls is the reading order.
    const char* fileName = iniFile.GetName();
    ReadFileNames(*section, *this);
    ReadModelAndLimits(*section, *this);
    // Sets iRunType, which ReadErrorModel on the next line tests.
    ReadRunAndDependentTypes(*section, *this);
    ReadErrorModel(*section, fileName, *this);
    ReadPairwise(*section, *this);
    // Sets iMethod, on which ReadEarlyStopping below depends.
    ReadFitMethod(*section, fileName, *this);
    ReadGridAndAutocorrelation(*section, *this);
    ReadModelSelection(*section, fileName, *this);
    ReadEarlyStopping(*section, fileName, *this);
    ReadRatesPerN(*section, *this);
    ReadIntervals(*section, *this);
    ReadDelayType(*section, *this);
    ReadJumpAndComparabilityRatio(*section, *this);
    ReadAlphaLevels(*section, *this);
    ReadSeeds(*section, *this);
    ReadMadwdAndExcludedPoints(*section, *this);
  });
}
