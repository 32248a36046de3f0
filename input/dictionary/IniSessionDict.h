#pragma once
// IniSessionDict: the [Session Options] section of a hand-written INI
// dictionary as typed fields (model, trendknot limits, error model, method,
// model selection, intervals, jump and comparability-ratio settings, alpha
// levels, seeds, MADWD, excluded points). XSExportDict keeps one inside
// itself in INI mode; nothing reads the values back, so the record is a plain
// set of public fields.
//
// Reading (ReadSessionOptionsSection): keys are read in a fixed order; an
// absent or empty value leaves its field as it is unless the field's comment
// says otherwise. Numbers are read as atoi/atof read them: they stop at the
// first character that cannot continue a number, and a text that does not
// begin with one reads as 0. Words are compared after lower-casing where
// noted.
//
// Errors are KnExceptions ending the reading at the first bad value; the
// null-name errors have the source "IniSessionDict", the value errors the
// source "XSExportDict".
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnString.h"

class KnIniFile;

class IniSessionDict {
 public:
  // Every field empty or zero (not the defaults of Init).
  IniSessionDict();
  // Setup on the file; a null or empty name raises "Empty string pointer
  // passed to constructor.".
  explicit IniSessionDict(const char* fileName);
  IniSessionDict(const IniSessionDict& other) = default;
  IniSessionDict& operator=(const IniSessionDict& other) = default;
  virtual ~IniSessionDict() = default;

  // Setup into this record; a null or empty name raises "Empty string
  // pointer passed to CreateDictFromFile.".
  void CreateDictFromFile(const char* fileName);
  // Reads the file as an INI file, then Init and ReadSessionOptionsSection.
  void Setup(const char* fileName);
  // The defaults listed beside the fields.
  void Init();
  // Without a [Session Options] section nothing changes.
  void ReadSessionOptionsSection(KnIniFile& iniFile);

  // Fields, in declaration order, with their Init default and key.
  KnString sDataFileName;           // "EMPTY"; "datafile name"
  KnString sModel;                  // "ln"; "model" (lower-cased)
  KnString sVarCovarFileName;       // ""; "variance covariance matrix filename"
  int32_t iVarCovarDelimiter;       // 0 tab, 1 space, 2 comma, 3 semicolon; Init leaves it
  double dDataShift;                // 0.0; "data shift"
  int16_t iMinKnots;                // 0; "minimum trendknots"
  int16_t iMaxKnots;                // -1; "maximum trendknots"
  int16_t iHetErrorModel;           // -1; "het error": 0 constant, 1 Poisson count, 2 SE, 4 Poisson rate
  int16_t iHetErrorVarLocation;     // Init leaves it; "het error variable location"
  bool bPairwise;                   // false; "pairwise" (non-empty value turns it on)
  int16_t iPairwiseKind;            // 0; "pairwise": 0 parallel, 1 other
  int16_t iMethod;                  // 0; "method": 0 grid search, 1 Hudson's
  double dAutocorrErrors;           // 0.0; "autocorr errors" ("estimated" gives 1.0)
  int16_t iMinObsEnd;               // 2; "min obs end"
  int16_t iMinObsBetween;           // 2; "min obs between"
  int16_t iNumObsBetween;           // 0; "num obs between" (grid points between observations)
  int16_t iModelSelection;          // 6; "model selection method"
  double dPermSigLevel;             // 0.05; "permutations significance level"
  int16_t iNumPermutations;         // 4499; "num permutations"
  int16_t iEarlyStopping;           // 2; "early stopping": 0 B-value, 1 curtailed, 2 fixed
  int16_t iCIMethod;                // 3; "ci method": 0 parametric, 3 empirical quantile
  int16_t iEmpiricalQuantile;       // 1; "ci method"
  int32_t iNumResamples;            // 5001; "number of resamples"
  int16_t iNumCores;                // 9999; "num cores"
  int32_t iRatesPerN;               // 100000; "rates per n"
  int16_t iRunType;                 // 1; "run type": 0 calculated, 1 other
  int16_t iDepVarType;              // 4; "dependent variable type": 0 count .. 3 percent, 4 other
  int16_t iDelayType;               // -1; "delay type": 0 non-delay, 1 delay, 2 both
  bool bJumpModel;                  // false; "jump model"
  bool bComparabilityRatio;         // false; "comparability ratio"
  bool bIncludeStandardAnalysis;    // false; "include standard analysis"
  double dJumpLocation;             // 9999.0; "jump location"
  double dComparabilityRatio;       // 0.0; "comparability ratio value"
  double dCRVariance;               // 0.0; "cr variance"
  double dKnotAlpha;                // 0.05; "trendknot alpha level"
  double dAPCAlpha;                 // 0.05; "apc alpha level"
  double dAAPCAlpha;                // 0.05; "aapc alpha level"
  double dJumpCRAlpha;              // 0.05; "jump cr alpha level"
  double dPairwiseSigLevel;         // 0.05; "pairwise significance level"
  int32_t iPairwisePermutations;    // 4499; "pairwise number of permutations"
  int32_t iSeed;                    // 7160; "random number generator seed"
  int32_t iEmpQSeed;                // 10000; "empirical quantile seed"
  int32_t iEmpQSeedType;            // 0; "empirical quantile seed type": 0 constant, 1 other
  bool bMADWD;                      // false; "madwd"
  double dMADWDPsi;                 // 0.0; "madwd psi value"
  bool bEmpQFinalModelOnly;         // false; "ci method" ("empirical quantile fsm only")
  bool bHasExcludedPoints;          // false; "excluded data points"
  KnString sExcludedPoints;         // ""; "excluded data points" (lower-cased)
};
