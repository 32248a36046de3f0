/*
 * Turns a dictionary into a session by working out which column plays which role. For an export
 * dictionary, checks come first, then the variables are copied, one pass notes which statistics
 * exist, and a second pass or the dictionary's own positions give the roles; the independent
 * labels and dependent type follow because they rest on those results. A user dictionary already
 * knows its roles, which are copied in an order that settles conflicts. Both routes write straight
 * into the session and return it even after a load error, so callers have to look at its load
 * errors.
 */
#include "input/dictionary/knSessionFromDictionary.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnString.h"
#include "core/KnVersion.h"
#include "input/dictionary/IniSessionOptions.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/XSUserDict.h"
#include "input/dictionary/XSVariable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knSession";

// Statistic codes of the column headings (GetStatType).
enum StatCode : int32_t {
  // These values must agree with the numbers in kStatHeadings, because GetStatType returns the
  // table's number and the switches compare it with these names. Codes without a name here are the
  // ones listed in IsRolelessStat; together they cover 0 to 42.
  ST_COUNT = 0,
  ST_TREND = 1,
  ST_AGE_ADJUSTED_RATE = 2,
  ST_CRUDE_RATE = 3,
  ST_POPULATION = 4,
  ST_CRUDE_RATE_TREND = 5,
  ST_AGE_ADJUSTED_RATE_TREND = 6,
  ST_STANDARD_ERROR = 7,
  ST_STANDARD_ERROR_PVALUE = 8,
  ST_STD_POP = 11,
  ST_DELAY_RATE = 16,
  ST_DELAY_CRUDE_RATE = 17,
  ST_DELAY_AGE_ADJUSTED_RATE = 18,
  ST_DELAY_TREND = 19,
  ST_DELAY_CRUDE_RATE_TREND = 21,
  ST_DELAY_AGE_ADJUSTED_RATE_TREND = 22,
  ST_DELAY_COUNT = 23,
  ST_DELAY_SE = 24,
  ST_DELAY_SE_PVALUE = 35,
  ST_DISPARITY = 41,
  // Belongs to no heading in the table. It is the answer for every unknown heading, so a misspelt
  // statistic is treated as a dimension of the table.
  ST_TABLE_VARIABLE = 42
};

struct StatHeading {
  int32_t code;
  // Must be in upper case with no outer blanks, since it is compared with text that has been
  // trimmed and raised to upper case.
  const char* heading;
};

// Upper-case headings; code 30 has none, 11 and 29 have two.
constexpr StatHeading kStatHeadings[] = {
    {0, "COUNT"},
    {1, "TREND"},
    {2, "AGE-ADJUSTED RATE"},
    {3, "CRUDE RATE"},
    {4, "POPULATION"},
    {5, "CRUDE RATE/TREND"},
    {6, "AGE-ADJUSTED RATE/TREND"},
    {7, "STANDARD ERROR"},
    {8, "STANDARD ERROR/P-VALUE"},
    {9, "LOWER CONFIDENCE INTERVAL"},
    {10, "UPPER CONFIDENCE INTERVAL"},
    {11, "STD POP"},
    {11, "STANDARD POPULATION"},
    {12, "RATE RATIO"},
    {13, "RATIO LOWER CONFIDENCE INTERVAL"},
    {14, "RATIO UPPER CONFIDENCE INTERVAL"},
    {15, "RATIO P-VALUE"},
    {16, "DELAY RATE"},
    {17, "DELAY CRUDE RATE"},
    {18, "DELAY AGE-ADJUSTED RATE"},
    {19, "DELAY TREND"},
    {20, "DELAY RATE/TREND"},
    {21, "DELAY CRUDE RATE/TREND"},
    {22, "DELAY AGE-ADJUSTED RATE/TREND"},
    {23, "DELAY COUNT"},
    {24, "DELAY SE"},
    {25, "DELAY LOWER CI"},
    {26, "DELAY UPPER CI"},
    {27, "DELAY ROW PERCENT"},
    {28, "DELAY CUM ROW PERCENT"},
    {29, "DELAY COLUMN PERCENT"},
    {29, "DELAY CUM COLUMN PERCENT"},
    {31, "DELAY RATE RATIO"},
    {32, "DELAY RATIO LOWER CI"},
    {33, "DELAY RATIO UPPER CI"},
    {34, "DELAY RATIO P-VALUE"},
    {35, "DELAY SE/P-VALUE"},
    {36, "IMPLICIT DELAY FACTOR"},
    {37, "IMPLICIT DELAY FACTOR (RATE)"},
    {38, "IMPLICIT DELAY FACTOR (COUNT)"},
    {39, "COMPOSITE DELAY FACTOR (COUNT)"},
    {40, "COMPOSITE DELAY FACTOR (RATE)"},
    {41, "DISPARITY"},
};

constexpr const char kNotSupported[] =
    "This version of the Quarnel dictionary is not supported by the current version of Trendknot.\n";

// Used when no column became the independent variable, either because no table column exists or
// because the dictionary gives no valid position.
constexpr const char kIndependentRequired[] =
    "The independent variable (e.g. year) is required and must be the data column "
    "just before the Quarnel statistics (rate, se, or count).\n\n"
    "Please use the export feature of Quarnel to create a new data file.  "
    "On the Quarnel Table tab put all table variables in the row dimension. "
    "List the Independent variable (year) last.\n";

// Statistics that give their column no role: confidence limits, ratios,
// percents, delay factors.
bool IsRolelessStat(int32_t code) {
  // A code found neither here nor in the cases of AssignDictionaryStatColumn raises "Invalid stat
  // type", so a new heading needs an entry in one of the two.
  constexpr int32_t kRoleless[] = {9,  10, 12, 13, 14, 15, 20, 25, 26, 27, 28,
                                   29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40};
  for (const int32_t roleless : kRoleless) {
    if (code == roleless) return true;
  }
  return false;
}

// Pieces are joined without a separator, so each has to bring its own blanks and line breaks.
KnString ConcatMessage(std::initializer_list<const char*> pieces) {
  KnString text;
  for (const char* piece : pieces) text << piece;
  return text;
}

// A character named for a message: printable characters in quotes, others by
// their code.
KnString CharName(char c) {
  KnString name;
  // Where char is signed, a byte such as 0xE9 would print as -23; the cast makes it 233.
  const unsigned char u = static_cast<unsigned char>(c);
  // The blank, code 32, is left out of the quoted form because it would be hard to see between
  // quotes. A vertical bar is shown as "|", a zero byte as character code 0.
  if (u > 32 && u < 127) {
    name << "\"" << c << "\"";
  } else {
    name << "character code " << static_cast<int32_t>(u);
  }
  return name;
}

// A load error: the text is added to the session's load errors, and the
// import ends (false).
bool RefuseImport(knSession& session, const KnString& message) {
  // The fixed false result lets a check report and leave in a single return statement.
  session.AddLoadErrorText(message.GetCString());
  return false;
}

}  // namespace

// Statistics present among the headings, found by the first pass.
struct knSessionFromDictionary::DictionaryStats {
  // These flags are collected before any role is given, because the role of a table column depends
  // on statistics that usually stand to its right.
  bool count = false;
  bool ageAdjusted = false;  // age-adjusted rate or rate/trend
  bool crude = false;        // crude rate or rate/trend
  bool population = false;
  // Stays false when the caller ignores the standard population, which makes CountPopStd false and
  // so rules out an adjustment column.
  bool stdPopulation = false;
  bool delayRate = false;
  bool delayCrudeRate = false;
  bool delayAgeAdjustedRate = false;
  bool delayTrend = false;
  bool delayCrudeRateTrend = false;
  bool delayAgeAdjustedRateTrend = false;
  bool delayCount = false;
  bool disparity = false;
  int32_t lastTableColumn = 0;  // 1-based; 0 when there is no table variable

  // With all three present an age-adjusted rate can be calculated from the data. The answer
  // decides the role of the last table column and the wording of the error for a label that is not
  // numeric.
  bool CountPopStd() const { return count && population && stdPopulation; }
  // Delay statistics other than the delay count.
  bool DelayRates() const {
    return delayRate || delayCrudeRate || delayAgeAdjustedRate || delayTrend || delayCrudeRateTrend ||
           delayAgeAdjustedRateTrend;
  }
};

// What assigning the column roles found.
struct knSessionFromDictionary::DictionaryRoles {
  // Lets the label check recognize percent-change lines and " Rate" endings.
  bool trend = false;                // a trend statistic is present
  // Starts from the first pass; a delay crude rate/trend column can also set it in the second.
  bool crude = false;                // the rates are crude rates
  // Also tells a table column whether an independent variable already stands to its left.
  bool independentAssigned = false;  // a column is the independent variable
};

// Columns of the statistic roles found by the second pass (1-based, 0 none).
struct knSessionFromDictionary::StatPositions {
  // Zero can mean "none" because columns count from 1. If a heading occurs twice, the later column
  // replaces the earlier one.
  int16_t rate = 0;
  int16_t count = 0;
  int16_t stdError = 0;
  int16_t population = 0;
  int16_t stdPopulation = 0;
  int16_t delay = 0;
  int16_t delayCount = 0;
  int16_t delaySE = 0;
  int16_t disparity = 0;
};

std::unique_ptr<knSession> knSessionFromDictionary::Make(const XSExportDict& dict, bool bUseDictPositions,
                                                         bool bIgnoreStdPop) {
  auto session = std::make_unique<knSession>();
  knSession& s = *session;
  KnWithCallpath("knSession(const XSExportDict & )", kClass, [&] {
    if (ReadIniDictionary(s, dict, bUseDictPositions, bIgnoreStdPop)) {
      // The estimate is drawn from the data, so it is made only after the import has accepted the
      // dictionary.
      s.SetInt(knSession::NV_MAX_KNOTS, s.GetEstimatedMaxKNsFromData());
    }
    s.SetBool(knSession::NV_OPT55, dict.GetSessionType() == XSExportDict::DISPARITY);
    // The session options are applied after the import and also when it was refused.
    IniSessionOptions::Apply(dict, s);
  });
  return session;
}

// The dictionary is taken by value and moved on, so its vectors are not copied a second time. It
// must not be used here after the move.
std::unique_ptr<knSession> knSessionFromDictionary::Make(XSUserDict userDict) {
  auto session = std::make_unique<knSession>();
  KnWithCallpath("knSession(const IniSectionDict)", kClass,
                 [&] { CreateSessionFromUserDict(*session, std::move(userDict)); });
  return session;
}

int32_t knSessionFromDictionary::GetStatType(const KnString& heading) {
  // Works on a copy so that the caller's heading keeps its form. "  Crude Rate " becomes "CRUDE
  // RATE" and gives code 3.
  KnString text(heading);
  text.TrimLeft();
  text.TrimRight();
  text.ToUppercase();
  // Whole texts are compared, so "RATE RATIO" cannot match inside "DELAY RATE RATIO" and the order
  // of the table does not matter.
  for (const StatHeading& entry : kStatHeadings) {
    if (text == entry.heading) return entry.code;
  }
  return ST_TABLE_VARIABLE;
}

bool knSessionFromDictionary::ReadIniDictionary(knSession& s, const XSExportDict& dict, bool bUseDictPositions,
                                                bool bIgnoreStdPop) {
  // The checks are joined so that the first failure stops the others; the user sees one reason at
  // a time.
  return KnWithCallpath("ReadIniDictionary", kClass, [&]() -> bool {
    // A load error ends the import; what was set before it stays.
    if (!CheckDictionarySessionType(s, dict) || !ReadDictionaryFileLayout(s, dict) ||
        !CheckDictionaryExportSettings(s, dict)) {
      return false;
    }
    // Has to come before the label check, which takes the independent variable and its format from
    // the session.
    ReadDictionaryVariables(s, dict);
    const DictionaryStats present = FindDictionaryStats(s, dict, bIgnoreStdPop);
    const DictionaryRoles roles = bUseDictPositions ? ReadDictionaryPositions(s, dict, present)
                                                    : AssignDictionaryColumnRoles(s, dict, present, bIgnoreStdPop);
    // Must stay ahead of the label check, which fetches the independent variable without testing
    // that there is one.
    if (!roles.independentAssigned) return RefuseImport(s, kIndependentRequired);
    // No message is added here because the failing check has already stored its own.
    if (!ReadIndependentLabels(s, dict.GetSessionType(), present, roles.trend)) return false;
    SetDependentTypeFromDictionary(s, present, roles.crude);
    return true;
  });
}

bool knSessionFromDictionary::CheckDictionarySessionType(knSession& s, const XSExportDict& dict) {
  const int32_t sessionType = dict.GetSessionType();
  if (sessionType != XSExportDict::RATE && sessionType != XSExportDict::FREQUENCY &&
      sessionType != XSExportDict::DISPARITY) {
    return RefuseImport(s, KnString("Only Quarnel dictionaries from Rate and Frequency sessions or Ombrix "
                                    "Disparity session are supported.\n"));
  }
  return true;
}

// Input file, field delimiter and missing-value marker.
bool knSessionFromDictionary::ReadDictionaryFileLayout(knSession& s, const XSExportDict& dict) {
  // Stored before the delimiter and marker are checked, so a session refused for either still
  // names its data file.
  s.SetString(knSession::SV_INPUT_FILE, dict.GetDataFileName().GetCString());
  switch (dict.GetFieldDelimiter()) {
    case '\t':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_TAB);
      break;
    case ' ':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_SPACE);
      break;
    case ',':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
      break;
    case ';':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_SEMICOLON);
      break;
    default:
      return RefuseImport(s, ConcatMessage({"Invalid field delimiter specified in the export dictionary "
                                            "(tab, space, comma, semicolon are valid).  \n",
                                            kNotSupported}));
  }
  // The marker is compared as a whole string, which is what makes the two-letter "NA" possible. A
  // user dictionary holds a single character and so has no such choice.
  const KnString missing = dict.GetMissingString();
  if (missing == " ") {
    s.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_SPACE);
  } else if (missing == ".") {
    s.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_PERIOD);
  } else if (missing == "NA") {
    s.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_NA);
  } else {
    return RefuseImport(s, ConcatMessage({"Invalid missing character specified in the export dictionary "
                                          "(period, space, and NA are valid).  \n",
                                          kNotSupported}));
  }
  return true;
}

// Export settings the data reader cannot handle.
bool knSessionFromDictionary::CheckDictionaryExportSettings(knSession& s, const XSExportDict& dict) {
  // With a comma as delimiter, the number 1,234 would be split into two fields and shift every
  // later column by one.
  if (dict.GetFieldDelimiter() == ',' && !dict.RemoveThousandsSeparators()) {
    return RefuseImport(
        s, ConcatMessage({"The input data file can not include commas as thousands separators if commas ",
                          "are used as the field delimiter.  \n",
                          "Please use the export feature of Quarnel to create a new data file.  ",
                          "Check 'Remove All Thousands Separators' or use a field delimiter other than the comma.\n"}));
  }
  if (dict.FlagsIncluded()) {
    return RefuseImport(s, ConcatMessage({"The input data file can not include flag characters.  \n",
                                          "Please use the export feature of Quarnel to create a new data file. ",
                                          "Be sure to check 'Remove Flags' on the Quarnel export dialog.\n"}));
  }
  if (dict.GetVarFormat() == XSExportDict::QUOTED_LABELS) {
    return RefuseImport(s, ConcatMessage({"The input file data file can not contain quotes around any variables.  \n",
                                          "Please use the export feature of Quarnel to create a new data file.  ",
                                          "Chose 'Output variables as - Numeric Representation'.\n"}));
  }
  return true;
}

// The heading flag and one variable per dictionary column.
void knSessionFromDictionary::ReadDictionaryVariables(knSession& s, const XSExportDict& dict) {
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, dict.VarNamesIncluded());
  const int32_t numVars = dict.GetNumVariables();
  s.variables_.RemoveAllElements();
  for (int32_t i = 0; i < numVars; ++i) {
    // The dictionary counts its variables from 1, so i + 1 both fetches the variable and becomes
    // its column position.
    const XSVariable& source = dict.GetVariable(i + 1);
    s.variables_.AddElement(
        knVariable(source.GetName(), static_cast<int16_t>(i + 1), source.HasFormat() ? &source.GetFormat() : nullptr));
  }
}

// First pass over the headings: which statistics are present. A delay
// statistic also sets the delay variable type (the last one found holds).
knSessionFromDictionary::DictionaryStats knSessionFromDictionary::FindDictionaryStats(knSession& s,
                                                                                      const XSExportDict& dict,
                                                                                      bool bIgnoreStdPop) {
  DictionaryStats present;
  const int32_t numVars = dict.GetNumVariables();
  for (int32_t j = 1; j <= numVars; ++j) {
    switch (GetStatType(KnString(dict.GetVariable(j).GetName()))) {
      case ST_COUNT:
        present.count = true;
        break;
      // The plain rate and the rate/trend form share a flag because both lead to the same
      // dependent-variable type.
      case ST_AGE_ADJUSTED_RATE:
      case ST_AGE_ADJUSTED_RATE_TREND:
        present.ageAdjusted = true;
        break;
      case ST_CRUDE_RATE:
      case ST_CRUDE_RATE_TREND:
        present.crude = true;
        break;
      case ST_POPULATION:
        present.population = true;
        break;
      case ST_STD_POP:
        // Leaving the flag unset keeps the last table column available as the independent variable
        // instead of the adjustment variable.
        if (!bIgnoreStdPop) present.stdPopulation = true;
        break;
      case ST_DELAY_RATE:
        present.delayRate = true;
        // The six delay rate kinds are numbered 0 to 5 in the order of these cases. A DELAY RATE
        // column followed by a DELAY TREND column ends with 3.
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 0);
        break;
      case ST_DELAY_CRUDE_RATE:
        present.delayCrudeRate = true;
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 1);
        break;
      case ST_DELAY_AGE_ADJUSTED_RATE:
        present.delayAgeAdjustedRate = true;
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 2);
        break;
      case ST_DELAY_TREND:
        present.delayTrend = true;
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 3);
        break;
      case ST_DELAY_CRUDE_RATE_TREND:
        present.delayCrudeRateTrend = true;
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 4);
        break;
      case ST_DELAY_AGE_ADJUSTED_RATE_TREND:
        present.delayAgeAdjustedRateTrend = true;
        s.SetInt(knSession::NV_DELAY_VAR_TYPE, 5);
        break;
      case ST_DELAY_COUNT:
        // Sets no type yet, because a delay rate takes precedence. SetDependentTypeFromDictionary
        // chooses type 6 once it is known that no delay rate exists.
        present.delayCount = true;
        break;
      case ST_DISPARITY:
        present.disparity = true;
        break;
      case ST_TABLE_VARIABLE:
        // Overwritten by each table column, so the rightmost one remains. With Sex, Year, Count
        // the result is 2.
        present.lastTableColumn = j;
        break;
      // Headings such as TREND and STANDARD ERROR need no flag here; the second pass deals with
      // them.
      default:
        break;
    }
  }
  return present;
}

// Second pass over the headings: the role of every column, then the error
// model from the statistic columns found.
knSessionFromDictionary::DictionaryRoles knSessionFromDictionary::AssignDictionaryColumnRoles(
    knSession& s, const XSExportDict& dict, const DictionaryStats& present, bool bIgnoreStdPop) {
  DictionaryRoles roles;
  roles.crude = present.crude;
  StatPositions pos;
  const int32_t numVars = dict.GetNumVariables();
  // Columns must be visited from left to right, because each table column takes over as
  // independent variable from the one before it.
  for (int32_t j = 1; j <= numVars; ++j) {
    const int32_t code = GetStatType(KnString(dict.GetVariable(j).GetName()));
    if (code == ST_TABLE_VARIABLE) {
      AssignDictionaryTableColumn(s, j, present, roles);
    } else {
      AssignDictionaryStatColumn(s, j, code, bIgnoreStdPop, pos, roles);
    }
  }
  // The independent variable is not a by-variable. Without any table
  // column there is nothing to remove, and the caller reports it.
  if (s.byVarPositions_.GetNumElements() > 0) s.byVarPositions_.RemoveElement(s.byVarPositions_.GetNumElements() - 1);
  // Waits until all columns are known, since the choice of error model weighs them against each
  // other. It raises if no usable statistic was found, and does so before the caller tests for an
  // independent variable.
  SetHeterFromDict(s, pos.rate, pos.count, pos.stdError, pos.population, pos.stdPopulation, pos.delay, pos.delayCount,
                   pos.delaySE, pos.disparity);
  return roles;
}

// A table column: the last one after the independent variable is the
// adjustment variable when age-adjusted rates can be calculated; every other
// one is a by-variable, the latest one the independent variable for now.
void knSessionFromDictionary::AssignDictionaryTableColumn(knSession& s, int32_t column, const DictionaryStats& present,
                                                          DictionaryRoles& roles) {
  // Take Sex, Year, Age, Count, Population, Std Pop, with 3 as the last table column. Sex and then
  // Year become the independent variable, and Age becomes the adjustment variable. The by-variable
  // list is then 1, 2, and the caller removes 2. A lone table column fails the last condition and
  // becomes the independent variable, even with all three statistics present.
  if (present.CountPopStd() && column == present.lastTableColumn && roles.independentAssigned) {
    s.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
    s.SetKNVarPosition(knSession::KV_ADJUSTMENT, column);
  } else {
    // The independent variable is added here as well, because a later column may still turn it
    // into a by-variable. The caller drops the final entry after the loop.
    s.byVarPositions_.AddElement(column);
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, column);
    roles.independentAssigned = true;
  }
}

// A statistic column: its role, and whether it makes the data a trend or a
// crude rate.
void knSessionFromDictionary::AssignDictionaryStatColumn(knSession& s, int32_t j, int32_t code, bool bIgnoreStdPop,
                                                         StatPositions& pos, DictionaryRoles& roles) {
  const int16_t column = static_cast<int16_t>(j);
  switch (code) {
    case ST_COUNT:
      // The position is kept twice: in the session as the column's role, and in pos for the choice
      // of the dependent variable and error model afterwards.
      pos.count = column;
      s.SetKNVarPosition(knSession::KV_COUNT, j);
      break;
    case ST_TREND:
      // A bare trend column supplies no position; it only changes how the independent labels are
      // read.
      roles.trend = true;
      break;
    case ST_AGE_ADJUSTED_RATE:
    case ST_CRUDE_RATE:
      // Age-adjusted and crude rates share one role, so if a file holds both, the column further
      // right is used.
      pos.rate = column;
      s.SetKNVarPosition(knSession::KV_RATE, j);
      break;
    case ST_POPULATION:
      pos.population = column;
      s.SetKNVarPosition(knSession::KV_POPULATION, j);
      break;
    case ST_CRUDE_RATE_TREND:
    case ST_AGE_ADJUSTED_RATE_TREND:
      roles.trend = true;
      pos.rate = column;
      s.SetKNVarPosition(knSession::KV_RATE, j);
      break;
    case ST_STANDARD_ERROR:
    case ST_STANDARD_ERROR_PVALUE:
      // Only noted for now. SetHeterFromDict gives the column its session role if the chosen model
      // has a use for it.
      pos.stdError = column;
      break;
    case ST_STD_POP:
      // An ignored standard population takes no role: with it the count,
      // population and standard population would be set up for a
      // calculation the user declined, leaving no dependent variable.
      if (bIgnoreStdPop) break;
      pos.stdPopulation = column;
      s.SetKNVarPosition(knSession::KV_STANDARD_POPULATION, j);
      break;
    case ST_DELAY_RATE:
    case ST_DELAY_CRUDE_RATE:
    case ST_DELAY_AGE_ADJUSTED_RATE:
    case ST_DELAY_TREND:
    case ST_DELAY_AGE_ADJUSTED_RATE_TREND:
    case ST_DELAY_CRUDE_RATE_TREND:
      pos.delay = column;
      s.SetKNVarPosition(knSession::KV_DELAY, j);
      if (code == ST_DELAY_TREND || code == ST_DELAY_AGE_ADJUSTED_RATE_TREND) roles.trend = true;
      if (code == ST_DELAY_CRUDE_RATE_TREND) roles.crude = true;
      break;
    case ST_DELAY_COUNT:
      pos.delayCount = column;
      s.SetKNVarPosition(knSession::KV_DELAY_COUNT, j);
      break;
    case ST_DELAY_SE:
    case ST_DELAY_SE_PVALUE:
      pos.delaySE = column;
      s.SetKNVarPosition(knSession::KV_DELAY_SE, j);
      break;
    case ST_DISPARITY:
      pos.disparity = column;
      s.SetKNVarPosition(knSession::KV_DISPARITY, j);
      break;
    default:
      // Separates statistics that are known but take no role, such as confidence limits, from a
      // code that nobody handles, which points to a table entry added without its case.
      if (!IsRolelessStat(code)) {
        KnException::Generatef("Invalid stat type %d", "ReadIniDictionary", static_cast<int>(code));
      }
      break;
  }
}

// The by-variables and the independent column as the dictionary gives them.
knSessionFromDictionary::DictionaryRoles knSessionFromDictionary::ReadDictionaryPositions(
    knSession& s, const XSExportDict& dict, const DictionaryStats& present) {
  DictionaryRoles roles;
  roles.crude = present.crude;
  // The list is taken as it stands, without dropping the last entry as the second pass does,
  // because the dictionary gives the independent column separately.
  for (const int32_t position : dict.GetByVarPositions()) s.byVarPositions_.AddElement(position);
  const int16_t independent = dict.GetIndependentPosition();
  // An INI dictionary without an independent column gets the caller's load error.
  if (independent >= 1) {
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, independent);
    roles.independentAssigned = true;
  }
  return roles;
}

// Labels of the independent variable: trend and range lines are marked as
// not used; every other label must be a whole number.
bool knSessionFromDictionary::ReadIndependentLabels(knSession& s, int32_t sessionType, const DictionaryStats& present,
                                                    bool trend) {
  knVariable& independent = s.GetKNVar(knSession::KV_INDEPENDENT);
  // Without a format there are no labels to mark or check.
  if (!independent.HasFormat()) return true;
  bool error = false;
  // Changes are made on a copy and handed back only after every line has passed, so an error
  // leaves the session's variable with its old labels.
  KnFormat labels(*independent.GetFormat());
  for (int32_t l = 0; l < labels.GetNumLines(); ++l) {
    KnString label = labels.GetLabel(l);
    if (MarkUnusedIndependentLabel(s, label, trend)) {
      // The line stays in the format with a flag at the end of its label, so line numbers do not
      // shift.
      label << knSession::DELETE_LINE_FLAG;
      ++s.numTrendLines_;
    } else {
      KnString digits(label);
      // The periods are dropped for the test only; the stored label keeps them.
      digits.Compress('.');
      // The error flag limits the message to one, however many labels fail. Disparity sessions may
      // have labels that are not numbers.
      if (!KnIsUnsignedInteger(digits.GetCString()) && !error && sessionType != XSExportDict::DISPARITY) {
        AddNonNumericIndependentError(s, present);
        error = true;
      }
    }
    // Written back for every line, because the label may have gained a flag or lost its " Rate"
    // ending.
    labels.GetLine(l)->SetLabel(label.GetCString());
  }
  if (error) return false;
  s.SetInt(knSession::NV_NUM_TREND_LINES, s.numTrendLines_);
  independent.SetFormat(&labels);
  return true;
}

// True for a label of a line not used in calculations: a trend's percent
// change, a range, a total. A trend's " Rate" ending is cut off.
bool knSessionFromDictionary::MarkUnusedIndependentLabel(knSession& s, KnString& label, bool trend) {
  // Tested before the hyphen, so "1975-2000 APC" in trend data is marked unused without being
  // reported as a range.
  if (trend && (label.EndsWith(" PC") || label.EndsWith(" APC"))) return true;
  if (trend && label.EndsWith(" Rate")) {
    // Five is the length of " Rate" with its blank. "1990 Rate" becomes "1990", which the caller
    // then checks as a number.
    label.Truncate(label.GetLength() - 5);
    return false;
  }
  // A hyphen anywhere counts, so "2000-2004" is marked as a range and the session remembers that
  // one was found.
  if (label.Find("-") >= 0) {
    s.foundRangesInIndepVar_ = true;
    return true;
  }
  KnString lower(label);
  lower.ToLowercase();
  if (lower.Find("total") < 0) return false;
  // The lower-case text replaces the label, so "Total" is stored as "total" before the caller adds
  // its flag.
  label = lower;
  s.foundRangesInIndepVar_ = true;
  return true;
}

// With count, population and standard population present, a label that is
// not a number points at the adjustment variable.
void knSessionFromDictionary::AddNonNumericIndependentError(knSession& s, const DictionaryStats& present) {
  // If Age is listed before Year, Year takes the adjustment role and Age is left as the
  // independent variable. An age label such as "85+ years" then fails the number test, and the
  // order of the columns is what the user has to change.
  if (present.CountPopStd()) {
    s.countPopStdFound_ = true;
    s.AddLoadErrorText(ConcatMessage({"Trendknot detected Count, Population and Standard Population variables but "
                                      "there appears to be an issue with the Adjustment Variable.\n\n",
                                      "Please double check your Quarnel session and make sure the Adjustment "
                                      "Variable (typically an age variable) is listed last on the Table tab, right "
                                      "below the Independant Variable (typically a time variable)."})
                           .GetCString());
  } else {
    s.AddLoadErrorText(ConcatMessage({"The independent variable (e.g. year) must be a numeric value.\n\n ",
                                      "Please use the export feature of Quarnel to create a new data file. ",
                                      "On the Quarnel Table tab put all table variables in the row dimension. ",
                                      "List the Independent variable (year) last and export as a numeric value"})
                           .GetCString());
  }
}

// Dependent-variable type and delay options from the statistics present.
void knSessionFromDictionary::SetDependentTypeFromDictionary(knSession& s, const DictionaryStats& present, bool crude) {
  // The order of the tests is a ranking: crude rate, age-adjusted rate, count, disparity. A file
  // with Count and Age-Adjusted Rate is therefore treated as rate data. If none applies, the
  // option keeps its value.
  if (crude || present.delayCrudeRate) {
    s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_CRUDE_RATE);
  } else if (present.ageAdjusted || present.delayAgeAdjustedRate) {
    s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_AGE_ADJUSTED_RATE);
  } else if (present.count || present.delayCount) {
    s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_COUNT);
  } else if (present.disparity) {
    s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_OTHER);
  }
  // Without a delay statistic the delay options are left untouched.
  if (!present.DelayRates() && !present.delayCount) return;
  s.SetInt(knSession::NV_DELAY_DATA, 1);
  if (!present.DelayRates()) {
    // Continues the numbers 0 to 5 given in the first pass, which did not run for this case since
    // no delay rate is present.
    s.SetInt(knSession::NV_DELAY_VAR_TYPE, 6);
    // A plain count next to the delay count means both versions of the series are in the file.
    s.SetInt(knSession::NV_DELAY_MODE, present.count ? knSession::DELAY_AND_NON_DELAY : knSession::DELAY_ADJUSTED);
  } else if (present.ageAdjusted || present.crude) {
    const bool delayRateKinds = present.delayCrudeRate || present.delayAgeAdjustedRate || present.delayTrend ||
                                present.delayCrudeRateTrend || present.delayAgeAdjustedRateTrend;
    s.SetInt(knSession::NV_DELAY_MODE, delayRateKinds ? knSession::DELAY_AND_NON_DELAY : knSession::DELAY_ADJUSTED);
  } else {
    // No plain age-adjusted or crude rate was found, so the delay-adjusted series stands alone.
    s.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_ADJUSTED);
  }
}

void knSessionFromDictionary::SetHeterFromDict(knSession& s, int16_t ratePos, int16_t countPos, int16_t sePos,
                                               int16_t popPos, int16_t stdPopPos, int16_t delayPos,
                                               int16_t delayCountPos, int16_t delaySEPos, int16_t disparityPos) {
  constexpr const char* kSource = "SetHeterFromDict()";
  // Zero is allowed and means that the column is absent; only negative positions are refused.
  if (ratePos < 0 || countPos < 0 || sePos < 0) {
    KnException::Generate("Error setting positions from Quarnel dictionary.", kSource);
  }
  if (ratePos == 0 && countPos == 0 && delayPos == 0 && delayCountPos == 0 && disparityPos == 0) {
    KnException::GenerateNotification("Error in dictionary.  Rate, count, or disparity required.", kSource);
  }
  // The branches are a ranking for the dependent variable: delay rate, rate, calculated rate,
  // disparity, count. With a rate in column 4 and a delay rate in column 6, the dependent variable
  // is column 6, while column 4 keeps the rate role from the second pass.
  if (delayPos > 0) {
    s.SetKNVarPosition(knSession::KV_DELAY, delayPos);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, delayPos);
    // The delay standard error alone decides the model here. A plain standard error is recorded
    // beside it, but without the delay one the variance is taken as constant.
    if (delaySEPos > 0) {
      s.SetKNVarPosition(knSession::KV_DELAY_SE, delaySEPos);
      if (sePos > 0) s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, sePos);
      s.SetHeterOptions(knSession::HETER_STANDARD_ERROR);
    } else {
      s.SetHeterOptions(knSession::HETER_CONSTANT);
    }
  } else if (ratePos > 0) {
    s.SetKNVarPosition(knSession::KV_DEPENDENT, ratePos);
    if (sePos > 0) {
      s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, sePos);
      s.SetHeterOptions(knSession::HETER_STANDARD_ERROR);
    } else {
      s.SetHeterOptions(knSession::HETER_CONSTANT);
    }
    // The delay standard error is kept for the session but has no influence on the model, which
    // was settled by the plain one.
    if (delaySEPos > 0) s.SetKNVarPosition(knSession::KV_DELAY_SE, delaySEPos);
  } else if (countPos > 0 && popPos > 0 && stdPopPos > 0) {
    // No dependent column is set in this branch, because the rate is calculated from these three
    // columns rather than read from one.
    s.SetKNVarPosition(knSession::KV_POPULATION, popPos);
    s.SetKNVarPosition(knSession::KV_STANDARD_POPULATION, stdPopPos);
    s.SetKNVarPosition(knSession::KV_COUNT, countPos);
    s.SetHeterOptions(knSession::HETER_STANDARD_ERROR);
  } else if (disparityPos > 0) {
    // The disparity column fills the count role as well as being the dependent variable.
    s.SetKNVarPosition(knSession::KV_COUNT, disparityPos);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, disparityPos);
    if (sePos > 0) {
      s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, sePos);
      s.SetHeterOptions(knSession::HETER_STANDARD_ERROR);
    } else {
      s.SetHeterOptions(knSession::HETER_CONSTANT);
    }
  } else {
    // Delay rate, rate and disparity are all absent by now, so the test at the top ensures that a
    // count or a delay count exists. The plain count is preferred.
    s.SetKNVarPosition(knSession::KV_DEPENDENT, countPos > 0 ? countPos : delayCountPos);
    // With a population column the counts can be modelled as a crude rate; without one they are
    // modelled as plain Poisson counts.
    if (popPos > 0) {
      s.SetKNVarPosition(knSession::KV_POPULATION, popPos);
      s.SetHeterOptions(knSession::HETER_POISSON_CRUDE_RATE);
    } else {
      s.SetHeterOptions(knSession::HETER_POISSON);
    }
  }
}

void knSessionFromDictionary::CreateSessionFromUserDict(knSession& s, XSUserDict userDict) {
  KnWithCallpath("CreateSessionFromUserDict(const IniSessionDict)", kClass, [&] {
    const XSUserDict& r = userDict;
    s.SetString(knSession::SV_PROGRAM_VERSION, PROGRAM_VERSION);
    s.SetString(knSession::SV_FILE_VERSION, FILE_VERSION);
    {
      KnFileName dataFile(r.dataFileName);
      s.SetString(knSession::SV_INPUT_FILE, dataFile.GetFullPath());
    }
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    // Gives no result to test: a bad delimiter or marker is recorded as a load error, and the rest
    // of the session is still filled in.
    ReadUserDictFileLayout(s, r);

    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, r.bNamesIncluded);
    s.variables_.RemoveAllElements();
    // Starts at 1 to agree with the column numbers the dictionary uses for its roles.
    int16_t position = 1;
    for (const XSVariable& source : r.vVariables) {
      s.variables_.AddElement(
          knVariable(source.GetName(), position, source.HasFormat() ? &source.GetFormat() : nullptr));
      ++position;
    }

    // Must run before the error-variance code is examined, because that code may replace the
    // dependent variable chosen here.
    AssignUserDictRoles(s, r);
    s.SetHeterOptions(r.iErrorVarianceCode);
    // This model works on counts, so the count column displaces a rate or an explicit dependent
    // column set just before.
    if (r.iErrorVarianceCode == knSession::HETER_POISSON_CRUDE_RATE)
      s.SetKNVarPosition(knSession::KV_DEPENDENT, r.iCountPosition);
    // The whole list is used, since this record names its independent column in a field of its
    // own.
    for (const int32_t byVar : r.vTableVarPositions) s.byVarPositions_.AddElement(byVar);
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, r.iIndependentPosition);
  });
}

// Delimiter and missing-value marker. A character the data reader does not
// know would split the data wrongly without notice, so it is a load error
// naming the character, and the option keeps its value.
void knSessionFromDictionary::ReadUserDictFileLayout(knSession& s, const XSUserDict& r) {
  switch (r.cFieldDelimiter) {
    case '\t':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_TAB);
      break;
    case ' ':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_SPACE);
      break;
    case ',':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
      break;
    case ';':
      s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_SEMICOLON);
      break;
    default: {
      KnString message("Invalid field delimiter ");
      message << CharName(r.cFieldDelimiter)
              << " specified in the dictionary (tab, space, comma, semicolon are valid).\n";
      // The method goes on to the missing-value marker, so two bad characters are both reported in
      // one load.
      s.AddLoadErrorText(message.GetCString());
      break;
    }
  }
  if (r.cMissingChar == '.') {
    s.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_PERIOD);
  } else if (r.cMissingChar == ' ') {
    s.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_SPACE);
  } else {
    KnString message("Invalid missing character ");
    message << CharName(r.cMissingChar) << " specified in the dictionary (period and space are valid).\n";
    s.AddLoadErrorText(message.GetCString());
  }
}

// Column roles; a later assignment to a role replaces an earlier one, and -1
// is no column.
void knSessionFromDictionary::AssignUserDictRoles(knSession& s, const XSUserDict& r) {
  // Only -1 means absent. Unlike the positions in StatPositions, a zero here would count as a
  // column.
  auto present = [](int32_t p) { return p != -1; };
  if (present(r.iDependentPosition)) s.SetKNVarPosition(knSession::KV_DEPENDENT, r.iDependentPosition);
  // These two rates rank below the count. Position 3 comes second, so it wins over position 4 if
  // both are given.
  for (const int16_t rate : {r.iRatePosition4, r.iRatePosition3}) {
    if (present(rate)) {
      s.SetKNVarPosition(knSession::KV_RATE, rate);
      s.SetKNVarPosition(knSession::KV_DEPENDENT, rate);
    }
  }
  // Takes the dependent role from rates 3 and 4 but yields it to rates 1 and 2, which follow. With
  // rate 3 in column 5, the count in column 6 and rate 1 in column 7, the dependent variable goes
  // from 5 to 6 to 7; the rate role ends at 7 and the count role at 6.
  if (present(r.iCountPosition)) {
    s.SetKNVarPosition(knSession::KV_COUNT, r.iCountPosition);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, r.iCountPosition);
  }
  if (present(r.iPopulationPosition)) s.SetKNVarPosition(knSession::KV_POPULATION, r.iPopulationPosition);
  // Position 2 is assigned last and so outranks position 1.
  for (const int16_t rate : {r.iRatePosition1, r.iRatePosition2}) {
    if (present(rate)) {
      s.SetKNVarPosition(knSession::KV_RATE, rate);
      s.SetKNVarPosition(knSession::KV_DEPENDENT, rate);
    }
  }
  // An explicit dependent column outranks everything above and takes over the rate and count roles
  // as well. If it is column 8, all three roles end at 8, whatever the other positions were.
  if (present(r.iDependentPosition)) {
    s.SetKNVarPosition(knSession::KV_RATE, r.iDependentPosition);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, r.iDependentPosition);
    s.SetKNVarPosition(knSession::KV_COUNT, r.iDependentPosition);
  }
  // The remaining roles do not touch the dependent variable, so their order among themselves is
  // free.
  if (present(r.iStdErrorPosition)) s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, r.iStdErrorPosition);
  if (present(r.iAdjustmentPosition)) s.SetKNVarPosition(knSession::KV_ADJUSTMENT, r.iAdjustmentPosition);
  if (present(r.iStdPopulationPosition))
    s.SetKNVarPosition(knSession::KV_STANDARD_POPULATION, r.iStdPopulationPosition);
}
