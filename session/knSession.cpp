/*
 * Holds the settings of one analysis session, with its numeric options in one vector of doubles
 * and its texts in a vector of strings. The constant tables at the top give each option's name,
 * type, default and accepted range. Init builds a fresh session from them, and the constructors,
 * Clear and Copy all go through it. Typed getters and setters check an option's type before they
 * touch the vector, and each setter draws a new revision number. The remaining methods turn stored
 * codes into names, characters and run kinds.
 */
#include "session/knSession.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace {

constexpr const char* kClass = "knSession";

// Type codes of GetOptionType.
constexpr int32_t kInvalid = 0;
// Booleans, integers and doubles are all stored as doubles; this code decides which pair of
// accessors an option accepts.
constexpr int32_t kBool = 1;
constexpr int32_t kDouble = 2;
constexpr int32_t kInt = 3;

// Default value a fresh session gives an option; kFromLocale marks the two
// separator options, whose defaults come from the user's locale.
enum DefaultSource : int32_t { kFixed = 0, kFromLocale = 1, kNeverSet = 2 };

// The row's position is the option's id, so rows must stay in the order of the NV_ constants. A
// row out of place would give its neighbours the wrong type and default.
struct NumericOptionInfo {
  const char* name;
  int32_t type;
  double defaultValue;
  // Init's table loop writes only kFixed rows; the two separator options are set after it.
  DefaultSource source;
};

// The numeric option table: one row per id 0..74, in id order.
constexpr NumericOptionInfo kNumericOptions[knSession::NUM_NUMERIC_OPTIONS] = {
    {"NV_FIELD_DELIMITER", kInt, 0, kFixed},
    {"NV_MISSING_CHAR", kInt, 0, kFixed},
    {"NV_HETEROSCEDASTICITY", kInt, 2, kFixed},
    {"NV_MIN_KNOTS", kInt, 0, kFixed},
    {"NV_MAX_KNOTS", kInt, 4, kFixed},
    {"NV_MIN_OBS_END", kInt, 2, kFixed},
    {"NV_MIN_OBS_BETWEEN", kInt, 2, kFixed},
    {"NV_GRID_POINTS_BETWEEN", kInt, 0, kFixed},
    {"NV_FIT_METHOD", kInt, 0, kFixed},
    {"NV_LOG_MODEL", kBool, 1, kFixed},
    {"NV_AUTOCORRELATION", kInt, 0, kFixed},
    {"NV_AUTOCORR_PHI", kDouble, 0.0, kFixed},
    {"NV_PERM_OVERALL_ALPHA", kDouble, 0.05, kFixed},
    {"NV_NUM_PERMUTATIONS", kInt, 4499, kFixed},
    {"NV_PERM_SEED", kInt, 7160, kFixed},
    {"NV_PERM_PVALUE_METHOD", kInt, 2, kFixed},
    {"NV_HAS_COLUMN_HEADERS", kBool, 0, kFixed},
    {"NV_MODEL_SELECTION", kInt, 6, kFixed},
    {"NV_ADVANCED_ANALYSIS", kInt, 0, kFixed},
    {"NV_SHIFT_DATA_POINTS", kDouble, 0.0, kFixed},
    {"NV_INDEP_VAR_PRECISION", kInt, 0, kFixed},
    {"NV_COMPARISON_TYPE", kInt, 0, kFixed},
    {"NV_KNOT_SIG_LEVEL", kDouble, 0.05, kFixed},
    {"NV_APC_SIG_LEVEL", kDouble, 0.05, kFixed},
    {"NV_AAPC_SIG_LEVEL", kDouble, 0.05, kFixed},
    {"NV_DEPVAR_CALCULATED", kBool, 0, kFixed},
    {"NV_DEPVAR_TYPE", kInt, 4, kFixed},
    {"NV_JUMP_CR_MODEL", kInt, 0, kFixed},
    {"NV_JUMP_LOCATION", kDouble, -1.0, kFixed},
    {"NV_COMPARABILITY_RATIO", kDouble, -1.0, kFixed},
    {"NV_CR_VARIANCE", kDouble, -1.0, kFixed},
    {"NV_COMPRESSION_NUMBER", kDouble, 0.0, kFixed},
    {"NV_COMPRESSION_DIRECTION", kInt, 0, kFixed},
    {"NV_CI_METHOD", kInt, 3, kFixed},
    {"NV_RATES_PER_N", kInt, 0, kFixed},
    {"NV_DELAY_DATA", kInt, 0, kFixed},
    {"NV_DELAY_MODE", kInt, 0, kFixed},
    {"NV_NUM_RESAMPLES", kInt, DEFAULT_RESAMPLES, kFixed},
    {"NV_DELAY_VAR_TYPE", kInt, -1, kFixed},
    {"NV_OPT39", kBool, 0, kFixed},
    {"NV_OPT40", kInt, 10, kFixed},
    {"NV_NUM_CLUSTERS", kInt, 1, kFixed},
    {"NV_RETIRED_42", kInvalid, 0.0, kNeverSet},
    {"NV_CLUSTER_ORDER", kInt, 0, kFixed},
    {"NV_CLUSTER_SELECTION", kInt, 2, kFixed},
    {"NV_CLUSTER_ETA", kDouble, 0.0, kFixed},
    {"NV_VARYING_OBS", kBool, 0, kFixed},
    {"NV_JUMP_CR_SIG_LEVEL", kDouble, 0.05, kFixed},
    {"NV_PAIRWISE_ALPHA", kDouble, 0.05, kFixed},
    {"NV_PAIRWISE_PERMUTATIONS", kInt, 4499, kFixed},
    {"NV_EMPQ_METHOD", kInt, 1, kFixed},
    {"NV_EMPQ_SEED", kInt, 10000, kFixed},
    {"NV_EMPQ_SEED_TYPE", kInt, 0, kFixed},
    {"NV_EMPQ_FINAL_MODEL_ONLY", kBool, 0, kFixed},
    {"NV_CUSTOM_X_LABELS", kBool, 0, kFixed},
    {"NV_OPT55", kBool, 0, kFixed},
    {"NV_NUM_TREND_LINES", kInt, 0, kFixed},
    {"NV_VCV_DELIMITER", kInt, 0, kFixed},
    {"NV_VCV_COLUMN_HEADERS", kBool, 0, kFixed},
    {"NV_VCV_ROW_HEADERS", kBool, 0, kFixed},
    {"NV_MADWD_MIN_PPD", kDouble, 0.0, kFixed},
    {"NV_MADWD", kBool, 0, kFixed},
    {"NV_INTERVAL_INDEX", kInt, 0, kFixed},
    {"NV_UNEVEN_OBS_ACTION", kInt, 0, kFixed},
    {"NV_DECIMAL_SEPARATOR", kInt, 0, kFromLocale},
    {"NV_THOUSANDS_SEPARATOR", kInt, 1, kFromLocale},
    {"NV_CLUSTER_MADWD", kBool, 0, kFixed},
    {"NV_CUSTOM_GROUPS", kBool, 0, kFixed},
    {"NV_HAS_EXCLUDED_POINTS", kBool, 0, kFixed},
    {"NV_CUSTOM_OVERALL_GROUPS", kBool, 0, kFixed},
    {"NV_NUM_EXCLUDED_POINTS", kInt, 0, kFixed},
    {"NV_OLD_EXCLUDE_LAST", kInt, -1, kFixed},
    {"NV_OLD_EXCLUDE_LAST2", kInt, -1, kFixed},
    {"NV_LAST_INCLUDED_INDEX", kInt, -9999, kFixed},
    {"NV_FIRST_INCLUDED_INDEX", kInt, -9999, kFixed},
};

// The values a stored record may hold in an integer option: the codes of
// its value enum, the session editor's range for a number typed in a box
// (a 16-bit integer) and for the other counts what the program can write.
// Options not listed take any 32-bit integer.
struct NumericOptionRange {
  // Both bounds are inclusive and apply to the value after truncation toward zero.
  int32_t id;
  int32_t min;
  int32_t max;
};
constexpr int32_t kBoxMin = -32768;
constexpr int32_t kBoxMax = 32767;
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// Searched by id, so the order of the rows is free, but the first row found for an id decides.
// Only options of type kInt are looked up. Where a fresh session holds -1 or -9999, the lower
// bound reaches down to that value, as otherwise an untouched default would be refused.
constexpr NumericOptionRange kNumericOptionRanges[] = {
    {knSession::NV_FIELD_DELIMITER, 0, 3},
    {knSession::NV_MISSING_CHAR, 0, 2},
    {knSession::NV_HETEROSCEDASTICITY, 0, 5},
    {knSession::NV_MIN_KNOTS, kBoxMin, kBoxMax},
    {knSession::NV_MAX_KNOTS, kBoxMin, kBoxMax},
    {knSession::NV_MIN_OBS_END, kBoxMin, kBoxMax},
    {knSession::NV_MIN_OBS_BETWEEN, kBoxMin, kBoxMax},
    {knSession::NV_GRID_POINTS_BETWEEN, kBoxMin, kBoxMax},
    {knSession::NV_FIT_METHOD, 0, 1},
    {knSession::NV_AUTOCORRELATION, 0, 3},
    {knSession::NV_NUM_PERMUTATIONS, kBoxMin, kBoxMax},
    {knSession::NV_PERM_PVALUE_METHOD, 0, 2},
    {knSession::NV_MODEL_SELECTION, 0, 6},
    {knSession::NV_ADVANCED_ANALYSIS, 0, 3},
    {knSession::NV_INDEP_VAR_PRECISION, 0, kBoxMax},
    {knSession::NV_COMPARISON_TYPE, 0, 1},
    {knSession::NV_DEPVAR_TYPE, 0, 5},
    {knSession::NV_JUMP_CR_MODEL, 0, 6},
    {knSession::NV_COMPRESSION_DIRECTION, 0, 1},
    {knSession::NV_CI_METHOD, 0, 4},
    {knSession::NV_DELAY_MODE, 0, 2},
    {knSession::NV_NUM_RESAMPLES, 0, MAX_RESAMPLES},
    {knSession::NV_DELAY_VAR_TYPE, -1, kBoxMax},
    {knSession::NV_NUM_CLUSTERS, kBoxMin, kBoxMax},
    {knSession::NV_CLUSTER_ORDER, 0, 1},
    {knSession::NV_CLUSTER_SELECTION, 0, 2},
    {knSession::NV_PAIRWISE_PERMUTATIONS, kBoxMin, kBoxMax},
    {knSession::NV_EMPQ_METHOD, 0, 1},
    {knSession::NV_EMPQ_SEED_TYPE, 0, 1},
    {knSession::NV_NUM_TREND_LINES, 0, kBoxMax},
    {knSession::NV_VCV_DELIMITER, 0, 3},
    {knSession::NV_INTERVAL_INDEX, 0, kBoxMax},
    {knSession::NV_UNEVEN_OBS_ACTION, 0, 2},
    {knSession::NV_NUM_EXCLUDED_POINTS, 0, kIntMax},
    {knSession::NV_OLD_EXCLUDE_LAST, -1, kIntMax},
    {knSession::NV_OLD_EXCLUDE_LAST2, -1, kIntMax},
    {knSession::NV_LAST_INCLUDED_INDEX, -9999, kIntMax},
    {knSession::NV_FIRST_INCLUDED_INDEX, -9999, kIntMax},
};

// Init appends the default texts in table order, so a row's position becomes its id: row 7 gives
// SV_INTERVAL_NAME the text "Annual".
struct StringOptionInfo {
  const char* name;
  const char* defaultValue;
};

// The string option table: one row per id 0..15.
constexpr StringOptionInfo kStringOptions[knSession::NUM_STRING_OPTIONS] = {
    {"SV_INPUT_FILE", ""},   {"SV_PROGRAM_VERSION", ""}, {"SV_FILE_VERSION", ""}, {"SV_STR3", ""},
    {"SV_DATA_CHECKSUM", ""}, {"SV_SESSION_NOTE", ""},    {"SV_VCV_FILE", ""},     {"SV_INTERVAL_NAME", "Annual"},
    {"SV_RATE_VAR", ""},     {"SV_SE_VAR", ""},          {"SV_COUNT_VAR", ""},    {"SV_POP_VAR", ""},
    {"SV_ADJUST_VAR", ""},   {"SV_STDPOP_VAR", ""},      {"SV_DELAY_VAR", ""},    {"SV_DELAY_SE_VAR", ""},
};

// The C library's text-to-double conversion, always with "." as the point.
double TextToDouble(const char* text) {
  // strtod follows the C locale setting; under one with a decimal comma it would stop at the point
  // and read "4.2" as 4. Text that does not begin with a number gives 0.0.
  KnCLocaleScope cLocale;
  return std::strtod(text, nullptr);
}

}  // namespace

// ---- life cycle -------------------------------------------------------------

knSession::knSession() {
  KnWithCallpath("knSession()", kClass, [&] {
    // The slots must exist before use, because SetRoleLocation replaces elements and does not add
    // them. Each starts at -1.
    roleLocations_ = KnVector<int32_t>(NUM_ROLE_LOCATIONS, 0, -1);
    Init();
  });
}

knSession::knSession(const knSession& other) {
  KnWithCallpath("Copy Constructor", kClass, [&] {
    roleLocations_ = KnVector<int32_t>(NUM_ROLE_LOCATIONS, 0, -1);
    Init();
    Copy(other);
  });
}

knSession::knSession(const char* fileName, const char* unusedName) {
  KnWithCallpath("knSession(const char *, const char *)", kClass, [&] {
    roleLocations_ = KnVector<int32_t>(NUM_ROLE_LOCATIONS, 0, -1);
    Init();
    // Init has run by now, so the reader starts from a session with all defaults in place.
    Read(fileName, unusedName);
  });
}

knSession::~knSession() = default;

knSession& knSession::operator=(const knSession& other) {
  if (this != &other) Copy(other);
  return *this;
}

// The counter is shared by all sessions, so two sessions do not carry the same revision even when
// their options are equal. A holder of an old number can tell by comparison that the options may
// have changed.
uint64_t knSession::NextNumericRevision() {
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the value before the addition, so the first revision is 1. Relaxed order is
  // enough because only the uniqueness of the number matters, not the order of other memory
  // accesses.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The order matters: the option vector must have its full size before the typed setters run, since
// they replace elements. It serves both new and used sessions, so lists are emptied before they
// are filled.
void knSession::Init() {
  // Lists that Init empties first.
  adjustFormats_.RemoveAllElements();
  useCohortFlags_.RemoveAllElements();
  customFormats_.formats.RemoveAllElements();

  // Exactly 75 numeric options, all 0.0.
  numericOptions_ = KnVector<double>(NUM_NUMERIC_OPTIONS, 0, 0.0);
  // The setters below draw further numbers, so a revision noted before Init never matches the one
  // after it.
  numericRevision_ = NextNumericRevision();

  // Defaults through the typed setters; option 42 stays 0.0, options 64
  // and 65 come from the user's locale.
  for (int32_t id = 0; id < NUM_NUMERIC_OPTIONS; ++id) {
    const NumericOptionInfo& info = kNumericOptions[id];
    if (info.source != kFixed) continue;
    switch (info.type) {
      case kBool: SetBool(id, info.defaultValue != 0.0); break;
      case kDouble: SetDouble(id, info.defaultValue); break;
      // The cast loses nothing, as the integer rows hold whole numbers within the 32-bit range.
      case kInt: SetInt(id, static_cast<int32_t>(info.defaultValue)); break;
      default: break;
    }
  }
  stringOptions_.RemoveAllElements();
  // Appending to the emptied list keeps position and id equal; without the removal above, a second
  // Init would leave the old texts in front.
  for (const StringOptionInfo& info : kStringOptions) stringOptions_.AddElement(KnString(info.defaultValue));

  loadError_ = false;
  countPopStdFound_ = false;
  loadErrorText_.Clear();
  numCores_ = NUM_CORES_NOT_SET;
  foundRangesInIndepVar_ = false;
  // Read after the loop, so it takes the table's default of 0.
  numTrendLines_ = GetInt(NV_NUM_TREND_LINES);

  // Code 1 means comma and 0 period. A locale writing 1.234,5 gives 1 here and 0 for the thousands
  // separator.
  SetInt(NV_DECIMAL_SEPARATOR, GetSystemDecimalSeparator() == ',' ? 1 : 0);
  // Only a period gives 0; another separator, such as a space, is stored as 1, the comma.
  SetInt(NV_THOUSANDS_SEPARATOR, GetSystemThousandsSeparator() == '.' ? 0 : 1);

  // Excluded points.
  excludedPointGroups_.RemoveAllElements();
  excludedPointValues_.RemoveAllElements();
  excludedXValues_.RemoveAllElements();

  // Variables and role positions.
  ClearVariables();
}

void knSession::Clear() {
  KnWithCallpath("Clear()", kClass, [&] { Init(); });
}

// Starts from a cleared session and then takes over the listed members. The load-error flag and
// text are not among them, so the copy begins without an error even if the source has one.
void knSession::Copy(const knSession& other) {
  // Without this test, copying a session onto itself would clear it before its values were read.
  if (this == &other) return;
  KnWithCallpath("Copy", kClass, [&] {
    Clear();
    numericOptions_ = other.numericOptions_;
    // A number of its own, not the source's, because the two sessions can change separately from
    // here on.
    numericRevision_ = NextNumericRevision();
    stringOptions_ = other.stringOptions_;
    variables_ = other.variables_;
    byVarPositions_ = other.byVarPositions_;
    rolePositions_ = other.rolePositions_;
    adjustFormats_ = other.adjustFormats_;
    cohortNumObs_ = other.cohortNumObs_;
    userCohortClusterFormats_ = other.userCohortClusterFormats_;
    aapcRanges_ = other.aapcRanges_;
    numCores_ = other.numCores_;
    tempInputFileName_ = other.tempInputFileName_;
    cohortLabels_ = other.cohortLabels_;
    numOfObs_ = other.numOfObs_;
    useCohortFlags_ = other.useCohortFlags_;
    responseIsCount_ = other.responseIsCount_;
    maxObs_ = other.maxObs_;
    varyingObsFlags_ = other.varyingObsFlags_;
    selectedNodePaths_ = other.selectedNodePaths_;
    countPopStdFound_ = other.countPopStdFound_;
    adjGroupLabels_ = other.adjGroupLabels_;
    excludedPointValues_ = other.excludedPointValues_;
    excludedXValues_ = other.excludedXValues_;
    excludedPointGroups_ = other.excludedPointGroups_;
    roleLocations_ = other.roleLocations_;
  });
}

// ---- numeric and string options --------------------------------------------

int32_t knSession::GetOptionType(int32_t id) {
  // An id outside the table gets the same answer as the retired option 42, so callers need no
  // range test of their own.
  if (id < 0 || id >= NUM_NUMERIC_OPTIONS) return kInvalid;
  return kNumericOptions[id].type;
}

// Only reports: an empty result means the value is acceptable, and nothing is stored or raised.
// The setters do not call it, so code that takes values from outside must do so itself. An id
// outside the table also gives an empty result.
KnString knSession::NumericOptionRangeError(int32_t id, double value) {
  KnString error;
  if (id < 0 || id >= NUM_NUMERIC_OPTIONS) return error;
  const char* name = kNumericOptions[id].name;
  // Must come before the range tests: comparisons with NaN are false, so NaN would pass them. It
  // applies to booleans and doubles too, and also refuses infinities.
  if (!std::isfinite(value)) {
    error.printf("%s is %g, not a number", name, value);
    return error;
  }
  // Booleans and doubles have no range, so any finite value is accepted for them.
  if (kNumericOptions[id].type != kInt) return error;
  for (const NumericOptionRange& range : kNumericOptionRanges) {
    if (range.id != id) continue;
    // Compares against the bounds widened by one, which matches truncation. For 0 to 3, the values
    // -0.9 and 3.9 pass as 0 and 3, while -1.0 and 4.0 are refused. The 1.0 makes the sum a
    // double, so the largest int does not overflow.
    if (value <= range.min - 1.0 || value >= range.max + 1.0)
      error.printf("%s is %.17g, outside %d to %d", name, value, range.min, range.max);
    return error;
  }
  // The same rule for integers without a row: 2147483647.5 passes, 2147483648 does not.
  if (value <= -2147483649.0 || value >= 2147483648.0) error.printf("%s is %.17g, not a 32-bit integer", name, value);
  return error;
}

// An id outside the table has type kInvalid, which differs from the three real types, so this
// check also guards the index. It must therefore run before the id is cast to unsigned.
void knSession::RaiseIfNotType(int32_t id, int32_t type, const char* message) const {
  if (GetOptionType(id) != type) KnException::Generate(message, kClass);
}

int32_t knSession::GetInt(int32_t id) const {
  return KnWithCallpath("GetInt", kClass, [&]() -> int32_t {
    RaiseIfNotType(id, kInt, "Invalid request for integer.");
    // The stored double may carry a fraction, for example from a record, so it is cut here and not
    // when stored.
    return TruncateToInt(numericOptions_.GetElement(static_cast<uint32_t>(id)));
  });
}

bool knSession::GetBool(int32_t id) const {
  return KnWithCallpath("GetBool", kClass, [&]() -> bool {
    RaiseIfNotType(id, kBool, "Invalid request for boolean.");
    // Any value other than zero reads as true, though SetBool itself writes only 1.0 or 0.0.
    return numericOptions_.GetElement(static_cast<uint32_t>(id)) != 0.0;
  });
}

double knSession::GetDouble(int32_t id) const {
  return KnWithCallpath("GetDouble", kClass, [&]() -> double {
    RaiseIfNotType(id, kDouble, "Invalid request for double.");
    return numericOptions_.GetElement(static_cast<uint32_t>(id));
  });
}

void knSession::SetInt(int32_t id, int32_t value) {
  KnWithCallpath("SetInt", kClass, [&] {
    RaiseIfNotType(id, kInt, "Invalid request to set int.");
    // A double represents each 32-bit integer exactly, so GetInt returns the same value.
    numericOptions_.PutElement(static_cast<double>(value), static_cast<uint32_t>(id));
    // Drawn even when the value is the same as before. If the type check raises, neither the value
    // nor the revision changes.
    numericRevision_ = NextNumericRevision();
  });
}

void knSession::SetBool(int32_t id, bool value) {
  KnWithCallpath("SetBool", kClass, [&] {
    RaiseIfNotType(id, kBool, "Invalid request to set boolean.");
    numericOptions_.PutElement(value ? 1.0 : 0.0, static_cast<uint32_t>(id));
    numericRevision_ = NextNumericRevision();
  });
}

void knSession::SetDouble(int32_t id, double value) {
  KnWithCallpath("SetDouble", kClass, [&] {
    RaiseIfNotType(id, kDouble, "Invalid request to set double.");
    // Stored as given; NumericOptionRangeError is where a non-finite value is detected.
    numericOptions_.PutElement(value, static_cast<uint32_t>(id));
    numericRevision_ = NextNumericRevision();
  });
}

// The returned pointer belongs to out, so it stays usable only while out lives and is not changed.
const char* knSession::GetString(int32_t id, KnString& out) const {
  return KnWithCallpath("GetString", kClass, [&]() -> const char* {
    if (id < 0 || id > 15) KnException::Generatef("Requesting invalid string value %d", kClass, static_cast<int>(id));
    out = stringOptions_.GetElement(static_cast<uint32_t>(id));
    return out.GetCString();
  });
}

void knSession::SetString(int16_t id, const char* text) {
  KnWithCallpath("SetString", kClass, [&] {
    // Tests only the upper end. An id of -1 becomes 4294967295 as an unsigned index, far past the
    // 16 entries.
    if (id >= 16) KnException::Generatef("String variable %d does not exist", kClass, static_cast<int>(id));
    // A negative id fails with the vector's range error.
    stringOptions_.PutElement(KnString(text), static_cast<uint32_t>(static_cast<int32_t>(id)));
  });
}

int32_t knSession::GetCompressionDirection() const {
  // Reads the vector directly, without GetInt's type check; the table lists this option as kInt.
  return TruncateToInt(numericOptions_.GetElement(NV_COMPRESSION_DIRECTION));
}

// ---- versions ---------------------------------------------------------------

double knSession::GetFileVersionAsDouble() const {
  return KnWithCallpath("GetFileVersionAsDouble()", kClass, [&]() -> double {
    // An empty version text, as in a fresh session, gives 0.0 and so counts as older than any real
    // version.
    return TextToDouble(stringOptions_.GetElement(SV_FILE_VERSION).GetCString());
  });
}

const char* knSession::GetProgramVersion(KnString& out) const {
  return KnWithCallpath("GetProgramVersion", kClass, [&]() -> const char* {
    return GetString(SV_PROGRAM_VERSION, out);
  });
}

double knSession::GetProgramVersAsDouble() const {
  return KnWithCallpath("GetProgramVersAsDouble", kClass, [&]() -> double {
    // Works on a copy, so the stored text keeps its form. "5.400" loses its point, becomes "5400",
    // gets the point back after the first digit and reads as 5.4. The method relies on a first
    // version number of one digit.
    KnString text = stringOptions_.GetElement(SV_PROGRAM_VERSION);
    text.Compress('V');
    text.Compress('.');
    // "5400" becomes "5.400": the point always follows the first digit.
    if (text.GetIsEmpty()) return 0.0;
    // Position 1 needs at least one character, which the empty test above ensures.
    text.Insert(KnString("."), 1);
    return TextToDouble(text.GetCString());
  });
}

void knSession::SetVersion() {
  KnWithCallpath("SetVersion()", kClass, [&] {
    KnString version;
    // Builds "5.400", the form that GetProgramVersAsDouble reads back as 5.4. The file version is
    // a separate string and is not touched.
    version << static_cast<int32_t>(5) << "." << static_cast<int32_t>(4) << static_cast<int32_t>(0)
            << static_cast<int32_t>(0);
    SetString(SV_PROGRAM_VERSION, version.GetCString());
  });
}

void knSession::SetVersion(const char* version) {
  KnWithCallpath("SetVersion(const char*)", kClass, [&] { SetString(SV_PROGRAM_VERSION, version); });
}

// ---- texts --------------------------------------------------------------------

const char* knSession::GetIntervalName(KnString& out, IntervalFormat form) const {
  // Case changes are made on the caller's copy, so the session's name stays as entered.
  out = stringOptions_.GetElement(SV_INTERVAL_NAME);
  switch (form) {
    case INTERVAL_UPPER: out.ToUppercase(); break;
    case INTERVAL_LOWER: out.ToLowercase(); break;
    case INTERVAL_CAPITALISED:
      // Only the first letter changes: "annual" gives "Annual", but "ANNUAL" stays as it is. The
      // test avoids taking a letter from an empty name.
      if (!out.GetIsEmpty()) {
        KnString first = out.GetSubstring(0, 1);
        first.ToUppercase();
        out.Replace(first.GetCString(), 0u, 1u);
      }
      break;
    default: break;
  }
  return out.GetCString();
}

// Puts the interval's first letter before "PC". "Annual" gives "APC", or "AAPC" for the average;
// "Monthly" gives "MPC" and "AMPC". The result is in capitals unless the lower-case form is asked
// for.
const char* knSession::GetIntervalAbbrev(KnString& out, IntervalAbbrev kind, IntervalFormat form) const {
  KnString name;
  GetIntervalName(name, INTERVAL_UPPER);
  out.Clear();
  if (kind == ABBREV_AVERAGE) out << "A";
  // An empty interval name gives "PC" / "APC" rather than an index error.
  if (!name.GetIsEmpty()) out << name.GetSubstring(0, 1);
  out << "PC";
  if (form == INTERVAL_LOWER) out.ToLowercase();
  return out.GetCString();
}

// GetFieldDelimiterName covers the same codes, so a new delimiter needs a case in both. An unknown
// code raises an exception and returns no character.
char knSession::GetDelimiterChar(int32_t code) {
  return KnWithCallpath("GetDelimiterChar()", kClass, [&]() -> char {
    switch (code) {
      case DELIM_TAB: return '\t';
      case DELIM_SPACE: return ' ';
      case DELIM_COMMA: return ',';
      case DELIM_SEMICOLON: return ';';
      default: KnException::Generate("Invalid call to GetDelimiterChar()", kClass);
    }
  });
}

const char* knSession::GetFieldDelimiterName(KnString& out, int32_t code) {
  return KnWithCallpath("GetFieldDelimiterName()", kClass, [&]() -> const char* {
    switch (code) {
      case DELIM_TAB: out = "Tab"; break;
      case DELIM_SPACE: out = "Space"; break;
      case DELIM_COMMA: out = "Comma"; break;
      case DELIM_SEMICOLON: out = "Semi-Colon"; break;
      default: KnException::Generate("Invalid call to GetFieldDelimiterName()", kClass);
    }
    return out.GetCString();
  });
}

// Returns text and not a single character because "NA" has two. GetMissingStringName must know the
// same codes.
const char* knSession::GetMissingString(KnString& out) const {
  const int32_t code = GetInt(NV_MISSING_CHAR);
  switch (code) {
    case MISSING_SPACE: out = " "; break;
    case MISSING_PERIOD: out = "."; break;
    case MISSING_NA: out = "NA"; break;
    default: KnException::Generatef("Missing character %i not recognized.", kClass, static_cast<int>(code));
  }
  return out.GetCString();
}

const char* knSession::GetMissingStringName(KnString& out) const {
  const int32_t code = GetInt(NV_MISSING_CHAR);
  switch (code) {
    case MISSING_SPACE: out = "Space"; break;
    case MISSING_PERIOD: out = "Period"; break;
    case MISSING_NA: out = "NA"; break;
    default: KnException::Generatef("Missing character %i not recognized.", kClass, static_cast<int>(code));
  }
  return out.GetCString();
}

// Exactly 1 means comma, while for the thousands separator anything but 0 does. Neither option has
// a row in the range table, so a value such as 2 is possible and gives a decimal point with a
// thousands comma.
char knSession::GetDecimalSeparatorChar() const { return GetInt(NV_DECIMAL_SEPARATOR) == 1 ? ',' : '.'; }

char knSession::GetThousandSeparatorChar() const { return GetInt(NV_THOUSANDS_SEPARATOR) != 0 ? ',' : '.'; }

// Uses the same test as GetDecimalSeparatorChar, so name and character agree for every stored
// value; keep them in step.
const char* knSession::GetDecimalSeparatorName(KnString& out) const {
  out = GetInt(NV_DECIMAL_SEPARATOR) == 1 ? "Comma" : "Period";
  return out.GetCString();
}

const char* knSession::GetThousandSeparatorName(KnString& out) const {
  out = GetInt(NV_THOUSANDS_SEPARATOR) != 0 ? "Comma" : "Period";
  return out.GetCString();
}

// Both Poisson codes share one name, so the text cannot be turned back into a code. A code without
// a case gives an empty text, not an exception.
const char* knSession::GetHeterName(KnString& out, bool calculated) const {
  out.Clear();
  switch (GetInt(NV_HETEROSCEDASTICITY)) {
    case HETER_CONSTANT: out = "Constant Variance (Homoscedasticity)"; break;
    case HETER_POISSON:
    case HETER_POISSON_CRUDE_RATE: out = "Poisson Variance"; break;
    case HETER_STANDARD_ERROR:
      out = "Standard Error";
      if (calculated) out << " (calculated)";
      break;
    case HETER_VCV_MATRIX: out = "Variance-Covariance Matrix"; break;
    default: break;
  }
  return out.GetCString();
}

const char* knSession::GetAutoCorrName(KnString& out) const {
  switch (GetInt(NV_AUTOCORRELATION)) {
    case AC_UNCORRELATED: out = "Uncorrelated"; break;
    case AC_ESTIMATED: out = "First Order Autocorrelation estimated from the data"; break;
    // Codes other than the two above show the stored correlation with four decimals: 0.3 ends the
    // text with "0.3000".
    default: {
      KnString value;
      value.printf("%.4f", GetDouble(NV_AUTOCORR_PHI));
      out = "First Order Autocorrelation with correlation = ";
      out << value;
      break;
    }
  }
  return out.GetCString();
}

const char* knSession::GetDepVarTypeName(KnString& out) const {
  switch (GetInt(NV_DEPVAR_TYPE)) {
    case DV_COUNT: out = "Count"; break;
    case DV_CRUDE_RATE: out = "Crude Rate"; break;
    case DV_PROPORTION: out = "Proportion"; break;
    case DV_PERCENT: out = "Percent"; break;
    case DV_AGE_ADJUSTED_RATE: out = "Age-Adjusted Rate"; break;
    case DV_OTHER: out = "Other"; break;
    default: out = "Unknown"; break;
  }
  return out.GetCString();
}

const char* knSession::GetColumnHeadersText(KnString& out) const {
  out = GetBool(NV_HAS_COLUMN_HEADERS) ? "Yes" : "No";
  return out.GetCString();
}

// Replaces what out held; zero or a negative n gives an empty text.
const char* knSession::AddSpace(KnString& out, int32_t n) {
  out.Clear();
  for (int32_t i = 0; i < n; ++i) out << ' ';
  return out.GetCString();
}

// ---- run kinds ------------------------------------------------------------------

bool knSession::IsComparison() const { return GetInt(NV_ADVANCED_ANALYSIS) != 0; }

bool knSession::IsJumpRun() const { return GetInt(NV_JUMP_CR_MODEL) != 0; }

// Tests a span of codes, so the models that count must stay numbered without foreign codes between
// JC_JUMP_CR and JC_JUMP_CR_STANDARD.
bool knSession::IsJumpRunWithMultipleTypes() const {
  const int32_t model = GetInt(NV_JUMP_CR_MODEL);
  return model >= JC_JUMP_CR && model <= JC_JUMP_CR_STANDARD;
}

// All three conditions must hold. The version is the file's, not the program's, so a fresh session
// with an empty file version is not a delay run whatever its delay options say.
bool knSession::IsDelayRun() const {
  // Version at least 4.2 (equal to three decimals counts as equal).
  return CompareVersionNumbers(4.2, GetFileVersionAsDouble()) >= 0 && GetInt(NV_DELAY_DATA) != 0 &&
         GetInt(NV_DELAY_MODE) == DELAY_AND_NON_DELAY;
}

// The advanced codes 1 and 2 win over a jump model set at the same time. Other codes, including 3,
// fall through to the jump test.
knSession::AdvancedAnalysisType knSession::GetAdvancedAnalysisType() const {
  const int32_t advanced = GetInt(NV_ADVANCED_ANALYSIS);
  if (advanced == 1) return AA_COMPARISON;
  if (advanced == 2) return AA_CLUSTERING;
  return GetInt(NV_JUMP_CR_MODEL) > 0 ? AA_JUMP_CR : AA_NONE;
}

// ---- simple members --------------------------------------------------------------

void knSession::AddLoadErrorText(const char* text) {
  // Texts are joined without a separator, so callers supply their own line ends. The flag is set
  // even when the text is empty.
  loadErrorText_ << text;
  loadError_ = true;
}

void knSession::ClearLoadErrorValues() {
  loadError_ = false;
  loadErrorText_.Clear();
}

// Gives -1 for a position not yet set; a negative index turns into a huge unsigned one.
int32_t knSession::GetRoleLocation(int32_t which) const {
  return roleLocations_.GetElement(static_cast<uint32_t>(which));
}

void knSession::SetRoleLocation(int32_t which, int32_t column) {
  roleLocations_.PutElement(column, static_cast<uint32_t>(which));
}

void knSession::InitializeCustomFormatManager(knVariable* /*pVariable*/) {}

// Judged by the list alone: true once it holds at least one format, and false again after Init
// empties it.
bool knSession::IsCustomVarFormatManagerInitialized() const { return customFormats_.formats.GetNumElements() > 0; }
