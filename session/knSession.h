#pragma once
// knSession: one complete analysis set-up: 75 numbered numeric options and
// 16 numbered string options (typed access by option id), the input columns
// (knVariable) with their roles and the by-variables, the value formats of
// the adjustment groups, the AAPC ranges, the per-cohort choices of the user
// (cohorts used, observation counts, excluded points) and a few derived
// values. It writes and reads the session record: the whole of a session
// file (".kns") or template (".knt") and the head of every output file.
//
// Every numeric option is kept as a double whatever its type; a typed get or
// set first checks the id's type (GetOptionType: 1 boolean, 2 double,
// 3 integer, 0 invalid) and raises a KnException when it does not match.
//
// Errors are KnExceptions of level 0 with the source "knSession" unless a
// member says otherwise; a KnException passing through a member gets the
// member's call-path entry added.
//
// Ownership: the session owns everything it holds (variables, formats,
// lists); getters named Get...Vector return copies. A KnIO_File passed to
// Read or Write is borrowed.
// Thread safety: no lock. A run works on its own copy, which the run's
// threads only read: concurrent const use (and copying) is safe; every
// non-const member needs the session to itself.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/ExcludedDataPointValue.h"
#include "session/NumOfObs.h"
#include "session/knAAPCRanges.h"
#include "session/knAdjGroupLabels.h"
#include "session/knAdjustVarFormat.h"
#include "session/knClusterFormat.h"
#include "session/knCustomVarFormatManager.h"
#include "session/knVariable.h"

class KnFormat;
class KnIO_File;

class knSession {
 public:
  // Numeric option ids (index into the numeric option list).
  enum NumericVar : int32_t {
    NV_FIELD_DELIMITER = 0,        // I, Delimiter
    NV_MISSING_CHAR = 1,           // I, eMissingString
    NV_HETEROSCEDASTICITY = 2,     // I, Heter
    NV_MIN_KNOTS = 3,              // I
    NV_MAX_KNOTS = 4,              // I
    NV_MIN_OBS_END = 5,            // I
    NV_MIN_OBS_BETWEEN = 6,        // I
    NV_GRID_POINTS_BETWEEN = 7,    // I
    NV_FIT_METHOD = 8,             // I, MethodType
    NV_LOG_MODEL = 9,              // B
    NV_AUTOCORRELATION = 10,       // I, AutoCorrType
    NV_AUTOCORR_PHI = 11,          // D
    NV_PERM_OVERALL_ALPHA = 12,    // D
    NV_NUM_PERMUTATIONS = 13,      // I
    NV_PERM_SEED = 14,             // I
    NV_PERM_PVALUE_METHOD = 15,    // I: 0 B-value, 1 curtailed, 2 fixed number
    NV_HAS_COLUMN_HEADERS = 16,    // B
    NV_MODEL_SELECTION = 17,       // I, ModelSelTests
    NV_ADVANCED_ANALYSIS = 18,     // I: 0 none, 1 pairwise, 2 clustering, 3 jump / CR
    NV_SHIFT_DATA_POINTS = 19,     // D
    NV_INDEP_VAR_PRECISION = 20,   // I
    NV_COMPARISON_TYPE = 21,       // I, TypeOfComparison
    NV_KNOT_SIG_LEVEL = 22,        // D
    NV_APC_SIG_LEVEL = 23,         // D
    NV_AAPC_SIG_LEVEL = 24,        // D
    NV_DEPVAR_CALCULATED = 25,     // B
    NV_DEPVAR_TYPE = 26,           // I, DepVarType
    NV_JUMP_CR_MODEL = 27,         // I, JumpCompType
    NV_JUMP_LOCATION = 28,         // D, -1 not set
    NV_COMPARABILITY_RATIO = 29,   // D, -1 not set
    NV_CR_VARIANCE = 30,           // D, -1 not set
    NV_COMPRESSION_NUMBER = 31,    // D
    NV_COMPRESSION_DIRECTION = 32, // I, CompressionDirection
    NV_CI_METHOD = 33,             // I, AAPC_CI_Calc_Method
    NV_RATES_PER_N = 34,           // I
    NV_DELAY_DATA = 35,            // I
    NV_DELAY_MODE = 36,            // I, DelayRunType
    NV_NUM_RESAMPLES = 37,         // I
    NV_DELAY_VAR_TYPE = 38,        // I, -1 none
    NV_OPT39 = 39,                 // B, reserved
    NV_OPT40 = 40,                 // I, reserved
    NV_NUM_CLUSTERS = 41,          // I
    NV_RETIRED_42 = 42,            // invalid: stored and loaded only
    NV_CLUSTER_ORDER = 43,         // I, ClusterType
    NV_CLUSTER_SELECTION = 44,     // I, ClusterMethod
    NV_CLUSTER_ETA = 45,           // D
    NV_VARYING_OBS = 46,           // B
    NV_JUMP_CR_SIG_LEVEL = 47,     // D
    NV_PAIRWISE_ALPHA = 48,        // D
    NV_PAIRWISE_PERMUTATIONS = 49, // I
    NV_EMPQ_METHOD = 50,           // I, EmpQ_Method
    NV_EMPQ_SEED = 51,             // I
    NV_EMPQ_SEED_TYPE = 52,        // I, Emp_QSeedType
    NV_EMPQ_FINAL_MODEL_ONLY = 53, // B
    NV_CUSTOM_X_LABELS = 54,       // B
    NV_OPT55 = 55,                 // B: made from a "Disparity" dictionary
    NV_NUM_TREND_LINES = 56,       // I
    NV_VCV_DELIMITER = 57,         // I, Delimiter
    NV_VCV_COLUMN_HEADERS = 58,    // B
    NV_VCV_ROW_HEADERS = 59,       // B
    NV_MADWD_MIN_PPD = 60,         // D, percentage points (-1 when off)
    NV_MADWD = 61,                 // B
    NV_INTERVAL_INDEX = 62,        // I (3 = other: name in SV_INTERVAL_NAME)
    NV_UNEVEN_OBS_ACTION = 63,     // I, VaryingObsOptionTYPE
    NV_DECIMAL_SEPARATOR = 64,     // I: 1 comma, otherwise period
    NV_THOUSANDS_SEPARATOR = 65,   // I: 0 period, otherwise comma
    NV_CLUSTER_MADWD = 66,         // B
    NV_CUSTOM_GROUPS = 67,         // B
    NV_HAS_EXCLUDED_POINTS = 68,   // B
    NV_CUSTOM_OVERALL_GROUPS = 69, // B
    NV_NUM_EXCLUDED_POINTS = 70,   // I
    NV_OLD_EXCLUDE_LAST = 71,      // I, -1 none
    NV_OLD_EXCLUDE_LAST2 = 72,     // I, -1 none
    NV_LAST_INCLUDED_INDEX = 73,   // I, -9999 not set
    NV_FIRST_INCLUDED_INDEX = 74,  // I, -9999 not set
  };
  static constexpr int32_t NUM_NUMERIC_OPTIONS = 75;

  // String option ids.
  enum StringVars : int32_t {
    SV_INPUT_FILE = 0,
    SV_PROGRAM_VERSION = 1,
    SV_FILE_VERSION = 2,
    SV_STR3 = 3,
    // The notice of a setting the last run changed (slot 3 was never written).
    SV_RUN_NOTICE = SV_STR3,
    SV_DATA_CHECKSUM = 4,
    SV_SESSION_NOTE = 5,
    SV_VCV_FILE = 6,
    SV_INTERVAL_NAME = 7,
    SV_RATE_VAR = 8,
    SV_SE_VAR = 9,
    SV_COUNT_VAR = 10,
    SV_POP_VAR = 11,
    SV_ADJUST_VAR = 12,
    SV_STDPOP_VAR = 13,
    SV_DELAY_VAR = 14,
    SV_DELAY_SE_VAR = 15,
  };
  static constexpr int32_t NUM_STRING_OPTIONS = 16;

  // Variable roles: index into the role-position list.
  enum knVars : int32_t {
    KV_INDEPENDENT = 0,
    KV_DEPENDENT = 1,
    KV_STANDARD_ERROR = 2,
    KV_POPULATION = 3,
    KV_STANDARD_POPULATION = 4,
    KV_COUNT = 5,
    KV_ADJUSTMENT = 6,
    KV_RATE = 7,
    KV_DELAY = 8,
    KV_DELAY_COUNT = 9,
    KV_DELAY_SE = 10,
    KV_DISPARITY = 11,
  };
  static constexpr int32_t NUM_ROLES = 12;

  // The eleven role-location fields (0-based columns, -1 when unset), kept
  // beside the role positions for the session editor; not stored.
  enum RoleLocation : int32_t {
    RL_COUNT = 0,
    RL_AGE_ADJUSTED_RATE = 1,
    RL_POPULATION = 2,
    RL_STANDARD_ERROR = 3,
    RL_ADJUSTMENT = 4,
    RL_STANDARD_POPULATION = 5,
    RL_NUMERATOR = 6,
    RL_DENOMINATOR = 7,
    RL_CRUDE_RATE = 8,
    RL_PERCENT = 9,
    RL_PROPORTION = 10,
  };
  static constexpr int32_t NUM_ROLE_LOCATIONS = 11;

  // Option value codes.
  enum Delimiter : int32_t { DELIM_TAB = 0, DELIM_SPACE = 1, DELIM_COMMA = 2, DELIM_SEMICOLON = 3 };
  enum eMissingString : int32_t { MISSING_SPACE = 0, MISSING_PERIOD = 1, MISSING_NA = 2 };
  enum Heter : int32_t {
    HETER_CONSTANT = 0,
    HETER_POISSON = 1,
    HETER_STANDARD_ERROR = 2,
    HETER_POISSON_CRUDE_RATE = 4,
    HETER_VCV_MATRIX = 5,
  };
  enum MethodType : int32_t { METHOD_GRID_SEARCH = 0, METHOD_HUDSON = 1 };
  enum ModelSelTests : int32_t {
    SEL_PERMUTATION = 0,
    SEL_BIC = 1,
    SEL_MBIC = 2,
    SEL_BIC3 = 3,
    SEL_DATA_DEPENDENT = 4,
    SEL_WBIC_ALT = 5,
    SEL_WBIC = 6,
  };
  enum AutoCorrType : int32_t { AC_UNCORRELATED = 0, AC_ESTIMATED = 1, AC_GIVEN = 2, AC_VCV_MATRIX = 3 };
  enum DepVarType : int32_t {
    DV_COUNT = 0,
    DV_CRUDE_RATE = 1,
    DV_PROPORTION = 2,
    DV_PERCENT = 3,
    DV_AGE_ADJUSTED_RATE = 4,
    DV_OTHER = 5,
  };
  enum EmpQ_Method : int32_t { EMPQ_METHOD_1 = 0, EMPQ_METHOD_2 = 1 };
  enum Emp_QSeedType : int32_t { EMPQ_SEED_CONSTANT = 0, EMPQ_SEED_VARYING = 1 };
  enum VaryingObsOptionTYPE : int32_t { VARYING_OBS_CHOICE_0 = 0, VARYING_OBS_CHOICE_1 = 1, VARYING_OBS_CHOICE_2 = 2 };
  enum TypeOfComparison : int32_t { COMPARE_PARALLEL = 0, COMPARE_COINCIDENT = 1 };
  enum DelayRunType : int32_t { DELAY_NONE = 0, DELAY_ADJUSTED = 1, DELAY_AND_NON_DELAY = 2 };
  enum JumpCompType : int32_t {
    JC_NONE = 0,
    JC_JUMP = 1,
    JC_CR = 2,
    JC_JUMP_CR = 3,
    JC_JUMP_STANDARD = 4,
    JC_CR_STANDARD = 5,
    JC_JUMP_CR_STANDARD = 6,
  };
  enum CompressionDirection : int32_t { COMPRESS_FORWARD = 0, COMPRESS_BACKWARD = 1 };
  enum ClusterType : int32_t { CLUSTER_ORDINAL = 0, CLUSTER_NOMINAL = 1 };
  enum ClusterMethod : int32_t { CLUSTER_PERMUTATION = 0, CLUSTER_BIC = 1, CLUSTER_WBIC = 2 };
  enum AAPC_CI_Calc_Method : int32_t {
    CI_PARAMETRIC = 0,
    CI_FIRST_LAST_T = 1,
    CI_RESAMPLE_T = 2,
    CI_EMPIRICAL_QUANTILE = 3,
    CI_RESAMPLE_Z = 4,
  };
  // Exclusion kinds of options 70 to 72.
  enum NumExcludedPoints : int32_t { EXCLUDE_POINTS = 0, EXCLUDE_OLD_LAST = 1, EXCLUDE_OLD_LAST_TWO = 2 };
  // GetAdvancedAnalysisType (the order differs from option 18).
  enum AdvancedAnalysisType : int32_t { AA_NONE = 0, AA_COMPARISON = 1, AA_JUMP_CR = 2, AA_CLUSTERING = 3 };
  // Declared for the windows; no values are fixed by the session.
  enum Define_Button : int32_t {};
  enum ComparisonRun : int32_t {};
  enum SessionRunType : int32_t {};
  enum MultiCohortGraph : int32_t {};
  enum VarType : int32_t {};

  // GetIntervalName forms; any other value gives the name as stored.
  enum IntervalFormat : int32_t { INTERVAL_UPPER = 0, INTERVAL_LOWER = 1, INTERVAL_CAPITALISED = 2, INTERVAL_AS_STORED = 3 };
  // GetIntervalAbbrev kinds: APC or AAPC.
  enum IntervalAbbrev : int32_t { ABBREV_PERCENT_CHANGE = 0, ABBREV_AVERAGE = 1 };
  // GetFileType results (5 is not produced).
  enum FileTypeEnum : int32_t {
    FILE_SESSION = 0,
    FILE_DICTIONARY = 1,
    FILE_TEXT = 2,
    FILE_SPREADSHEET = 3,
    FILE_UNKNOWN = 4,
    FILE_UNUSED_5 = 5,
    FILE_TEMPLATE = 6,
  };

  // Marks an independent-variable format label left out of the calculations.
  static constexpr char DELETE_LINE_FLAG[] = " (not used in calculations)";
  // Line buffer of the gzip reads of the input file.
  static constexpr int32_t GZ_FILE_MAXLINE_LEN = 8192;
  // numCores value meaning "not set" (a stored 0 means the same).
  static constexpr int16_t NUM_CORES_NOT_SET = 9999;

  // ---- life cycle --------------------------------------------------------
  knSession();
  knSession(const knSession& other);
  // Reads the session file (Read); the second name is not used.
  knSession(const char* fileName, const char* unusedName);
  // Sessions made from a dictionary: knSessionFromDictionary::Make
  // (input/dictionary).
  virtual ~knSession();
  // Copy (self-assignment leaves the session unchanged).
  knSession& operator=(const knSession& other);

  // Options back to their defaults (64 and 65 from the user's locale);
  // variables, roles, adjustment formats, use flags and excluded points
  // emptied. Kept: the by-variable positions, the cluster-format list, the
  // per-cohort counts and NumOfObs list, the cohort cluster formats, the
  // second and third flag lists, the node paths, the AAPC ranges, the group
  // labels, the temporary input name, the cohort labels and the role
  // locations. Clear is the same.
  void Init();
  void Clear();
  // Clear, then copies the options, variables, by-variables, roles, formats,
  // cohort choices and excluded points of other (not the load-error state,
  // foundRangesInIndepVar, numTrendLines, the cluster-format list, the
  // custom format manager or the second flag list).
  void Copy(const knSession& other);

  // ---- numeric and string options ---------------------------------------
  // 1 boolean, 2 double, 3 integer, 0 invalid (id 42 and ids outside 0..74).
  static int32_t GetOptionType(int32_t id);
  // Empty when value may stand in numeric option id of a stored record;
  // otherwise why not ("NV_NUM_TREND_LINES is 2147483647, outside 0 to
  // 32767"). An integer option holds what the program can write there, a
  // double or boolean a finite number.
  static KnString NumericOptionRangeError(int32_t id, double value);
  // The stored double truncated toward zero; "Invalid request for integer."
  // unless id is an integer option.
  int32_t GetInt(int32_t id) const;
  // True when the stored value is not 0.0; "Invalid request for boolean.".
  bool GetBool(int32_t id) const;
  // "Invalid request for double." unless id is a double option.
  double GetDouble(int32_t id) const;
  // "Invalid request to set int." / "... boolean." / "... double.".
  void SetInt(int32_t id, int32_t value);
  void SetBool(int32_t id, bool value);
  void SetDouble(int32_t id, double value);
  // Changes whenever a numeric option may have changed (a setter, a copy, a
  // file read), to a value no other session has had: whoever keeps values
  // read from the options compares it to know when to read them again.
  uint64_t NumericOptionsRevision() const { return numericRevision_; }
  // Copies string option id into out and returns its text; "Requesting
  // invalid string value %d" for an id outside 0..15.
  const char* GetString(int32_t id, KnString& out) const;
  // "String variable %d does not exist" for an id of 16 or more.
  void SetString(int16_t id, const char* text);
  int32_t GetCompressionDirection() const;

  // ---- versions -----------------------------------------------------------
  // String option 2 as a number ("5.400" gives 5.4, "" gives 0.0).
  double GetFileVersionAsDouble() const;
  const char* GetProgramVersion(KnString& out) const;
  // String option 1 without "V" and ".", a "." after its first character:
  // "V5.4.0.0" gives 5.4.
  double GetProgramVersAsDouble() const;
  // String option 1 := "5.400" / the given text.
  void SetVersion();
  void SetVersion(const char* version);

  // ---- interval name, delimiters, separators, option texts -------------
  const char* GetIntervalName(KnString& out, IntervalFormat form) const;
  // ["A"] + first letter of the upper-cased interval name + "PC"; lower case
  // for form 1.
  const char* GetIntervalAbbrev(KnString& out, IntervalAbbrev kind, IntervalFormat form) const;
  // Codes 0..3: tab, space, comma, semicolon.
  static char GetDelimiterChar(int32_t code);
  // "Tab", "Space", "Comma", "Semi-Colon".
  static const char* GetFieldDelimiterName(KnString& out, int32_t code);
  // From option 1: " ", "." or "NA".
  const char* GetMissingString(KnString& out) const;
  // From option 1: "Space", "Period" or "NA".
  const char* GetMissingStringName(KnString& out) const;
  char GetDecimalSeparatorChar() const;
  char GetThousandSeparatorChar() const;
  const char* GetDecimalSeparatorName(KnString& out) const;
  const char* GetThousandSeparatorName(KnString& out) const;
  const char* GetHeterName(KnString& out, bool calculated) const;
  const char* GetAutoCorrName(KnString& out) const;
  const char* GetDepVarTypeName(KnString& out) const;
  const char* GetColumnHeadersText(KnString& out) const;
  // out := n spaces (empty for n < 1).
  static const char* AddSpace(KnString& out, int32_t n);

  // ---- run kinds -----------------------------------------------------------
  bool IsComparison() const;
  bool IsJumpRun() const;
  bool IsJumpRunWithMultipleTypes() const;
  bool IsDelayRun() const;
  AdvancedAnalysisType GetAdvancedAnalysisType() const;

  // ---- simple members ------------------------------------------------------
  int16_t GetNumCores() const { return numCores_; }
  void SetNumCores(int16_t numCores) { numCores_ = numCores; }
  // False for NUM_CORES_NOT_SET and for 0 (both mean "use every core").
  bool HasNumCores() const { return numCores_ != NUM_CORES_NOT_SET && numCores_ > 0; }
  bool GetFoundRangesInIndepVar() const { return foundRangesInIndepVar_; }
  void SetFoundRangesInIndepVar(bool found) { foundRangesInIndepVar_ = found; }
  void SetResponseIsCount(bool isCount) { responseIsCount_ = isCount; }
  bool GetResponseIsCount() const { return responseIsCount_; }
  void SetMaxObs(int32_t maxObs) { maxObs_ = maxObs; }
  int32_t GetMaxObs() const { return maxObs_; }
  int32_t GetNumTrendLines() const { return numTrendLines_; }
  bool IsLoadError() const { return loadError_; }
  bool GetCountPopStdFound() const { return countPopStdFound_; }
  void SetCountPopStdFound(bool found) { countPopStdFound_ = found; }
  const char* GetLoadErrorText() const { return loadErrorText_.GetCString(); }
  // Appends the text and sets the load-error flag.
  void AddLoadErrorText(const char* text);
  void ClearLoadErrorValues();
  const char* GetTempInputFileName() const { return tempInputFileName_.GetCString(); }
  void SetTempInputFileName(const char* name) { tempInputFileName_ = name; }
  // Role locations (RoleLocation index 0..10; another raises the vector's
  // range error).
  int32_t GetRoleLocation(int32_t which) const;
  void SetRoleLocation(int32_t which, int32_t column);
  void InitializeCustomFormatManager(knVariable* pVariable);
  bool IsCustomVarFormatManagerInitialized() const;
  // Always false; touches nothing.
  bool GetUnusedFlag() const { return false; }

  // ---- variables and roles ---------------------------------------------
  int32_t GetNumVars() const { return static_cast<int32_t>(variables_.GetNumElements()); }
  // Variable i (0-based); "Variable %d does not exist.".
  knVariable& GetVar(int16_t i);
  const knVariable& GetVar(int16_t i) const;
  // The variable of the role; "KN variable %d not yet defined." when none.
  knVariable& GetKNVar(int32_t role);
  const knVariable& GetKNVar(int32_t role) const;
  // 1-based position of the role's variable, 0 when none.
  int32_t GetKNVarPosition(int32_t role) const;
  // position in 1 .. GetNumVars(); "%i is out of bounds in vector of size %d.".
  void SetKNVarPosition(int32_t role, int32_t position);
  void SetKNVarName(int32_t role, const char* name);
  // Deletes every variable; 12 role positions of 0 (by-variables kept).
  void ClearVariables();
  // One variable per column of the input file (or of the temporary text copy
  // of a spreadsheet), named from the heading line when option 16 is set;
  // then option 4 := GetEstimatedMaxKNsFromData().
  void CreateVariblesFromDataFile();
  // GetEstimatedMaxKNs of the number of observations of the first cohort.
  int16_t GetEstimatedMaxKNsFromData() const;

  // ---- by-variables ---------------------------------------------------------
  int32_t GetNumByVars() const { return static_cast<int32_t>(byVarPositions_.GetNumElements()); }
  // "Attempt to access By-variable %d of %d." (source "knVariable").
  knVariable& GetByVar(int16_t i);
  const knVariable& GetByVar(int16_t i) const;
  knVariable* GetByVarPointer(int16_t i);
  // Appends the variable's position; level-3 notifications when it already
  // is a by-variable or does not equal the session's variable there.
  void AddByVar(const knVariable& variable);
  void AddByVar(const char* name, int16_t position, const KnFormat* format);
  void DeleteByVar(int16_t i);
  // Synthetic by-variables of jump and delay runs: appended to the variable
  // list, the by-variable positions and the role positions; the Remove forms
  // take the last entry of the three lists off again.
  void AddByVarJump();
  void RemoveJumpVariable();
  void AddByVarDelay();
  void RemoveDelayNonDelayVariable();

  // ---- cohorts ---------------------------------------------------------------
  // Per-cohort use flags: one value per cohort label.
  void SetSelectCohortsVector(bool value);
  void PushBackUserSelectedCohortVector(bool use);
  void ClearUserSelectedCohortsVector() { useCohortFlags_.RemoveAllElements(); }
  int32_t GetUserSelectedUseCohortSize() const { return static_cast<int32_t>(useCohortFlags_.GetNumElements()); }
  // True for an empty list; otherwise flag i (range checked).
  bool GetUserSelectedUseCohort(int32_t i) const;
  int32_t GetNumSelectedCohorts() const;
  int32_t GetNumExcludedCohorts() const;
  void AddCohortNumObservations(int32_t n) { cohortNumObs_.AddElement(n); }
  int32_t GetNumObservationCohorts() const { return static_cast<int32_t>(cohortNumObs_.GetNumElements()); }
  void ClearCohortNumObservations() { cohortNumObs_.RemoveAllElements(); }
  // "Index out of bounds.  Cohort Number: " + i.
  int32_t GetNumObservationsThisCohort(int32_t i) const;
  // Largest number of trendknots to fit for cohort i; never below 0.
  int32_t GetMaxNumberOfTrendknotsForCohort(int32_t i) const;
  // Scan the input for each cohort's number of observations (cohorts found
  // by the independent variable; the AAR form also by the adjustment
  // variable): fills the per-cohort counts and the NumOfObs list, sets
  // maxObs and option 4; *varying := more than one size. True when some size
  // supports fewer trendknots than option 4 held before.
  bool DetermineMaximumObservations(bool* varying);
  bool DetermineMaximumObservationsForAAR(bool* varying);
  int32_t GetEmpiricalQuantileSeedUsed(int32_t i) const;
  KnVector<NumOfObs> GetNumberOfObservationsVector() const { return numOfObs_; }
  void PushBackExecuteVaryingObsVector(bool value) { varyingObsFlags_.AddElement(value); }
  void ClearExecuteVaryingObsVector() { varyingObsFlags_.RemoveAllElements(); }
  int32_t GetExecuteVaryingObsVectorSize() const { return static_cast<int32_t>(varyingObsFlags_.GetNumElements()); }
  // Flag i (range checked).
  bool GetExecuteVaryingObs(int32_t i) const { return varyingObsFlags_.GetElement(static_cast<uint32_t>(i)); }
  void AddSelectedNodesVector(const KnVector<KnString>& path) { selectedNodePaths_.AddElement(path); }
  KnVector<KnString> GetSelectedNodesVector(int32_t i) const;
  int32_t GetSelectedNodesVectorSize() const { return static_cast<int32_t>(selectedNodePaths_.GetNumElements()); }
  void ClearSelectedNodesVector() { selectedNodePaths_.RemoveAllElements(); }
  KnVector<KnString> GetCohortLabelVector() const { return cohortLabels_; }
  // The session editor's cohort labels (one per cohort, in cohort order).
  void SetCohortLabelVector(const KnVector<KnString>& labels) { cohortLabels_ = labels; }
  const char* GetCohortLabelVectorString(int32_t i) const;

  // ---- excluded points -----------------------------------------------------
  void PushBackExcludedDataPoint(const KnString& x) { excludedXValues_.AddElement(x); }
  int32_t GetExcludedDataPointsVectorSize() const { return static_cast<int32_t>(excludedXValues_.GetNumElements()); }
  void ClearExcludedDataPointsVector() { excludedXValues_.RemoveAllElements(); }
  // "Index out of bounds in GetExcludedDataPoint()".
  KnString GetExcludedDataPoint(int32_t i) const;
  const char* GetExcludedDataPoint(KnString& out, int32_t i) const;
  // True when group 0 holds a value whose x equals x as a number.
  bool GetPointIsExcluded(const KnString& x) const;
  // Appends one group of excluded-point values.
  void AddExcludedDataPointValueVector(const KnVector<ExcludedDataPointValue>& group) {
    excludedPointGroups_.AddElement(group);
  }
  KnVector<ExcludedDataPointValue> GetExcludedDataPointValueVector(int32_t i) const;
  void GetExcludedDataPointValueVector(int32_t i, KnVector<ExcludedDataPointValue>& out) const;
  KnVector<KnVector<ExcludedDataPointValue>> GetEntireExcludedDataPointValueVector() const {
    return excludedPointGroups_;
  }
  void GetEntireExcludedDataPointValueVector(KnVector<KnVector<ExcludedDataPointValue>>& out) const {
    out = excludedPointGroups_;
  }
  void ClearAllExcludedDataPointValuesVector() { excludedPointGroups_.RemoveAllElements(); }

  // ---- formats, ranges, labels --------------------------------------------
  void SetDataFileChecksum(const char* checksum);
  const char* GetDataFileChecksum(KnString& out) const;
  void SetHeterOptions(int32_t heter);
  void SetAdjustmentGroupLabels(const knAdjGroupLabels& labels);
  knAdjGroupLabels GetAdjGroupLabels() const { return adjGroupLabels_; }
  void GetAdjGroupLabels(knAdjGroupLabels& out) const { out = adjGroupLabels_; }
  // "iIndex out of range in gvAdjustVarFormats".
  knAdjustVarFormat GetAdjustmentFormat(int32_t i) const;
  int32_t GetNumAdjustmentFormats() const { return static_cast<int32_t>(adjustFormats_.GetNumElements()); }
  knAAPCRanges& GetAAPCRanges() { return aapcRanges_; }
  const knAAPCRanges& GetAAPCRanges() const { return aapcRanges_; }
  void SetAAPCRanges(const knAAPCRanges& ranges) { aapcRanges_ = ranges; }
  void AddAdjustmentFormat(const knAdjustVarFormat& format) { adjustFormats_.AddElement(format); }
  void ClearAdjustmentFormats() { adjustFormats_.RemoveAllElements(); }
  KnVector<knAdjustVarFormat> GetAllAdjFormats() const { return adjustFormats_; }
  void GetAllAdjFormats(KnVector<knAdjustVarFormat>& out) const { out = adjustFormats_; }
  void AddClusterFormat(const knAdjustVarFormat& format) { clusterFormats_.AddElement(format); }
  void ClearClusterFormats() { clusterFormats_.RemoveAllElements(); }
  KnVector<knAdjustVarFormat> GetAllClusterFormats() const { return clusterFormats_; }
  void AddUserDefinedCohortClusterFormat(const knClusterFormat& format) { userCohortClusterFormats_.AddElement(format); }
  KnVector<knClusterFormat> GetUserDefinedCohortClusterFormats() const { return userCohortClusterFormats_; }
  void ClearUserDefinedCohortClusterFormats() { userCohortClusterFormats_.RemoveAllElements(); }
  // Appends the label of every line of the independent variable's format
  // that does not contain "not used".
  void GetAAPCRangeValues(KnVector<KnString>* values) const;

  // ---- session record ------------------------------------------------------
  // Writes the record at the file's position; string option 2 := "5.400".
  void Write(KnIO_File* pIO);
  // Writes a session file: the record is written beside the target and then
  // renamed onto it, so a failed save leaves the old file whole.
  void Write(const char* fileName);
  // Reads one record from the file's position. A file that is not a session
  // gives "Error:  This file is not a valid Trendknot file."; a newer record
  // version is refused; a record cut short or an impossible count raises a
  // "Corrupt file" KnException naming the file.
  void Read(KnIO_File* pIO);
  // Init, then reads the session file; returns 0. The second name is unused.
  int32_t Read(const char* fileName, const char* unusedName);
  // Kind of file by extension; other extensions are tried as a session file.
  static FileTypeEnum GetFileType(const KnString& fileName);

  // ---- parameter text
  KnString GetSessionParametersAsText(const KnString& lineEnd, const KnString& outputFileName, int64_t creationTime,
                                      double executionSeconds, int32_t rangePrecision) const;
  void WriteParametersTextNew(const char* fileName, const KnString& lineEnd, double executionSeconds,
                              int64_t creationTime, const KnString& outputFileName, int32_t rangePrecision) const;
  void WriteParametersText(const char* fileName) const;

 private:
  // The dictionary import fills the variable list, the by-variable
  // positions and the import flags directly.
  friend class knSessionFromDictionary;

  void RaiseIfNotType(int32_t id, int32_t type, const char* message) const;
  void AddSyntheticByVar(const char* name, const KnFormat& format);
  void RemoveLastSyntheticByVar();

  KnVector<double> numericOptions_;      // NUM_NUMERIC_OPTIONS, by NumericVar id
  uint64_t numericRevision_ = 0;         // NumericOptionsRevision
  // A new revision, unique over all sessions of the process (thread-safe).
  static uint64_t NextNumericRevision();
  KnVector<KnString> stringOptions_;     // NUM_STRING_OPTIONS, by StringVars id
  int16_t numCores_ = NUM_CORES_NOT_SET;  // worker threads of a run
  bool foundRangesInIndepVar_ = false;
  bool responseIsCount_ = false;
  int32_t maxObs_ = 0;
  int32_t numTrendLines_ = 0;
  bool loadError_ = false;
  bool countPopStdFound_ = false;
  KnString loadErrorText_;
  KnVector<knVariable> variables_;       // variable i has position i + 1
  KnVector<int32_t> byVarPositions_;     // 1-based positions, by-variable order
  KnVector<int32_t> rolePositions_;      // per knVars role, 1-based, 0 none
  KnVector<KnVector<ExcludedDataPointValue>> excludedPointGroups_;  // group 0 is consulted
  KnVector<ExcludedDataPointValue> excludedPointValues_;            // carried only
  KnVector<knAdjustVarFormat> adjustFormats_;   // stored
  KnVector<knAdjustVarFormat> clusterFormats_;  // not stored
  knCustomVarFormatManager customFormats_;
  KnVector<int32_t> cohortNumObs_;       // per cohort, cohort order
  KnVector<knClusterFormat> userCohortClusterFormats_;
  KnVector<NumOfObs> numOfObs_;
  KnVector<bool> useCohortFlags_;        // empty: every cohort runs
  KnVector<bool> secondFlags_;           // carried only
  KnVector<bool> varyingObsFlags_;
  KnVector<KnVector<KnString>> selectedNodePaths_;
  KnVector<KnString> excludedXValues_;
  knAAPCRanges aapcRanges_;
  knAdjGroupLabels adjGroupLabels_;
  KnString tempInputFileName_;
  KnVector<KnString> cohortLabels_;
  KnVector<int32_t> roleLocations_;      // NUM_ROLE_LOCATIONS, 0-based columns, -1 unset
};
