// knSession built from a dictionary: the export dictionary of the Quarnel
// statistics package (column roles derived from the headings) and the
// earlier dictionary record whose roles are already worked out. These
// members of knSession live with the dictionary readers, which they need;
// dictionary problems become load errors of the session, not exceptions.

#include <cstdint>
#include <initializer_list>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnString.h"
#include "core/KnVersion.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/XSUserDict.h"
#include "input/dictionary/XSVariable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knSession";

// Statistic codes of the column headings (GetStatType).
enum StatCode : int32_t {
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
  ST_TABLE_VARIABLE = 42
};

struct StatHeading {
  int32_t code;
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

// Statistics found by the first pass over the headings.
struct PresentStats {
  bool count = false;
  bool ageAdjusted = false;  // age-adjusted rate or rate/trend
  bool crude = false;        // crude rate or rate/trend
  bool population = false;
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

  bool CountPopStd() const { return count && population && stdPopulation; }
  // Delay statistics other than the delay count.
  bool DelayRates() const {
    return delayRate || delayCrudeRate || delayAgeAdjustedRate || delayTrend || delayCrudeRateTrend ||
           delayAgeAdjustedRateTrend;
  }
};

// Columns of the statistic roles found by the second pass (1-based, 0 none).
struct StatPositions {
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

KnString ConcatMessage(std::initializer_list<const char*> pieces) {
  KnString text;
  for (const char* piece : pieces) text << piece;
  return text;
}

// A character named for a message: printable characters in quotes, others by
// their code.
KnString CharName(char c) {
  KnString name;
  const unsigned char u = static_cast<unsigned char>(c);
  if (u > 32 && u < 127) {
    name << "\"" << c << "\"";
  } else {
    name << "character code " << static_cast<int32_t>(u);
  }
  return name;
}

}  // namespace

knSession::knSession(const XSExportDict& dict, bool bUseDictPositions, bool bIgnoreStdPop) : knSession() {
  KnWithCallpath("knSession(const XSExportDict & )", kClass, [&] {
    if (ReadIniDictionary(dict, bUseDictPositions, bIgnoreStdPop)) {
      SetInt(NV_MAX_KNOTS, GetEstimatedMaxKNsFromData());
    }
    SetBool(NV_OPT55, dict.GetSessionType() == XSExportDict::DISPARITY);
  });
}

knSession::knSession(XSUserDict userDict) : knSession() {
  KnWithCallpath("knSession(const IniSectionDict)", kClass, [&] { CreateSessionFromUserDict(userDict); });
}

int32_t knSession::GetStatType(const KnString& heading) {
  KnString text(heading);
  text.TrimLeft();
  text.TrimRight();
  text.ToUppercase();
  for (const StatHeading& entry : kStatHeadings) {
    if (text == entry.heading) return entry.code;
  }
  return ST_TABLE_VARIABLE;
}

bool knSession::ReadIniDictionary(const XSExportDict& dict, bool bUseDictPositions, bool bIgnoreStdPop) {
  try {
    // A load error ends the import; what was set before it stays.
    auto loadError = [this](const KnString& message) {
      AddLoadErrorText(message.GetCString());
      return false;
    };

    // 1. Session kind.
    const int32_t sessionType = dict.GetSessionType();
    if (sessionType != XSExportDict::RATE && sessionType != XSExportDict::FREQUENCY &&
        sessionType != XSExportDict::DISPARITY) {
      return loadError(KnString(
          "Only Quarnel dictionaries from Rate and Frequency sessions or Ombrix Disparity session are supported.\n"));
    }

    // 2.-4. Input file, delimiter, missing-value marker.
    SetString(SV_INPUT_FILE, dict.GetDataFileName().GetCString());
    switch (dict.GetFieldDelimiter()) {
      case '\t':
        SetInt(NV_FIELD_DELIMITER, DELIM_TAB);
        break;
      case ' ':
        SetInt(NV_FIELD_DELIMITER, DELIM_SPACE);
        break;
      case ',':
        SetInt(NV_FIELD_DELIMITER, DELIM_COMMA);
        break;
      case ';':
        SetInt(NV_FIELD_DELIMITER, DELIM_SEMICOLON);
        break;
      default:
        return loadError(ConcatMessage(
            {"Invalid field delimiter specified in the export dictionary (tab, space, comma, semicolon are valid).  \n",
             kNotSupported}));
    }
    const KnString missing = dict.GetMissingString();
    if (missing == " ") {
      SetInt(NV_MISSING_CHAR, MISSING_SPACE);
    } else if (missing == ".") {
      SetInt(NV_MISSING_CHAR, MISSING_PERIOD);
    } else if (missing == "NA") {
      SetInt(NV_MISSING_CHAR, MISSING_NA);
    } else {
      return loadError(ConcatMessage(
          {"Invalid missing character specified in the export dictionary (period, space, and NA are valid).  \n",
           kNotSupported}));
    }

    // 5.-7. Export settings the data reader cannot handle.
    if (dict.GetFieldDelimiter() == ',' && !dict.RemoveThousandsSeparators()) {
      return loadError(ConcatMessage(
          {"The input data file can not include commas as thousands separators if commas ",
           "are used as the field delimiter.  \n", "Please use the export feature of Quarnel to create a new data file.  ",
           "Check 'Remove All Thousands Separators' or use a field delimiter other than the comma.\n"}));
    }
    if (dict.FlagsIncluded()) {
      return loadError(ConcatMessage({"The input data file can not include flag characters.  \n",
                                      "Please use the export feature of Quarnel to create a new data file. ",
                                      "Be sure to check 'Remove Flags' on the Quarnel export dialog.\n"}));
    }
    if (dict.GetVarFormat() == XSExportDict::QUOTED_LABELS) {
      return loadError(ConcatMessage({"The input file data file can not contain quotes around any variables.  \n",
                                      "Please use the export feature of Quarnel to create a new data file.  ",
                                      "Chose 'Output variables as - Numeric Representation'.\n"}));
    }

    // 8.-9. Headings and variables.
    SetBool(NV_HAS_COLUMN_HEADERS, dict.VarNamesIncluded());
    const int32_t numVars = dict.GetNumVariables();
    variables_.RemoveAllElements();
    for (int32_t i = 0; i < numVars; ++i) {
      const XSVariable& source = dict.GetVariable(i + 1);
      variables_.AddElement(knVariable(source.GetName(), static_cast<int16_t>(i + 1),
                                       source.HasFormat() ? &source.GetFormat() : nullptr));
    }

    // 10. First pass: which statistics are present.
    PresentStats present;
    for (int32_t j = 1; j <= numVars; ++j) {
      switch (GetStatType(KnString(dict.GetVariable(j).GetName()))) {
        case ST_COUNT:
          present.count = true;
          break;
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
          if (!bIgnoreStdPop) present.stdPopulation = true;
          break;
        case ST_DELAY_RATE:
          present.delayRate = true;
          SetInt(NV_DELAY_VAR_TYPE, 0);
          break;
        case ST_DELAY_CRUDE_RATE:
          present.delayCrudeRate = true;
          SetInt(NV_DELAY_VAR_TYPE, 1);
          break;
        case ST_DELAY_AGE_ADJUSTED_RATE:
          present.delayAgeAdjustedRate = true;
          SetInt(NV_DELAY_VAR_TYPE, 2);
          break;
        case ST_DELAY_TREND:
          present.delayTrend = true;
          SetInt(NV_DELAY_VAR_TYPE, 3);
          break;
        case ST_DELAY_CRUDE_RATE_TREND:
          present.delayCrudeRateTrend = true;
          SetInt(NV_DELAY_VAR_TYPE, 4);
          break;
        case ST_DELAY_AGE_ADJUSTED_RATE_TREND:
          present.delayAgeAdjustedRateTrend = true;
          SetInt(NV_DELAY_VAR_TYPE, 5);
          break;
        case ST_DELAY_COUNT:
          present.delayCount = true;
          break;
        case ST_DISPARITY:
          present.disparity = true;
          break;
        case ST_TABLE_VARIABLE:
          present.lastTableColumn = j;
          break;
        default:
          break;
      }
    }

    // 11. Roles of the columns.
    bool trend = false;
    bool crude = present.crude;
    bool independentAssigned = false;
    if (!bUseDictPositions) {
      StatPositions pos;
      for (int32_t j = 1; j <= numVars; ++j) {
        const int16_t column = static_cast<int16_t>(j);
        const int32_t code = GetStatType(KnString(dict.GetVariable(j).GetName()));
        switch (code) {
          case ST_COUNT:
            pos.count = column;
            SetKNVarPosition(KV_COUNT, j);
            break;
          case ST_TREND:
            trend = true;
            break;
          case ST_AGE_ADJUSTED_RATE:
          case ST_CRUDE_RATE:
            pos.rate = column;
            SetKNVarPosition(KV_RATE, j);
            break;
          case ST_POPULATION:
            pos.population = column;
            SetKNVarPosition(KV_POPULATION, j);
            break;
          case ST_CRUDE_RATE_TREND:
          case ST_AGE_ADJUSTED_RATE_TREND:
            trend = true;
            pos.rate = column;
            SetKNVarPosition(KV_RATE, j);
            break;
          case ST_STANDARD_ERROR:
          case ST_STANDARD_ERROR_PVALUE:
            pos.stdError = column;
            break;
          case ST_STD_POP:
            // An ignored standard population takes no role: with it the
            // count, population and standard population would be set up
            // for a calculation the user declined, leaving no dependent
            // variable.
            if (bIgnoreStdPop) break;
            pos.stdPopulation = column;
            SetKNVarPosition(KV_STANDARD_POPULATION, j);
            break;
          case ST_DELAY_RATE:
          case ST_DELAY_CRUDE_RATE:
          case ST_DELAY_AGE_ADJUSTED_RATE:
          case ST_DELAY_TREND:
          case ST_DELAY_AGE_ADJUSTED_RATE_TREND:
          case ST_DELAY_CRUDE_RATE_TREND:
            pos.delay = column;
            SetKNVarPosition(KV_DELAY, j);
            if (code == ST_DELAY_TREND || code == ST_DELAY_AGE_ADJUSTED_RATE_TREND) trend = true;
            if (code == ST_DELAY_CRUDE_RATE_TREND) crude = true;
            break;
          case ST_DELAY_COUNT:
            pos.delayCount = column;
            SetKNVarPosition(KV_DELAY_COUNT, j);
            break;
          case ST_DELAY_SE:
          case ST_DELAY_SE_PVALUE:
            pos.delaySE = column;
            SetKNVarPosition(KV_DELAY_SE, j);
            break;
          case ST_DISPARITY:
            pos.disparity = column;
            SetKNVarPosition(KV_DISPARITY, j);
            break;
          case ST_TABLE_VARIABLE:
            // The last table column after the independent variable is the
            // adjustment variable when age-adjusted rates can be calculated;
            // every other table column is a by-variable, the latest one the
            // independent variable for now.
            if (present.CountPopStd() && j == present.lastTableColumn && independentAssigned) {
              SetBool(NV_DEPVAR_CALCULATED, true);
              SetKNVarPosition(KV_ADJUSTMENT, j);
            } else {
              byVarPositions_.AddElement(j);
              SetKNVarPosition(KV_INDEPENDENT, j);
              independentAssigned = true;
            }
            break;
          case 9:
          case 10:
          case 12:
          case 13:
          case 14:
          case 15:
          case 20:
          case 25:
          case 26:
          case 27:
          case 28:
          case 29:
          case 30:
          case 31:
          case 32:
          case 33:
          case 34:
          case 36:
          case 37:
          case 38:
          case 39:
          case 40:
            break;
          default:
            KnException::Generatef("Invalid stat type %d", "ReadIniDictionary", static_cast<int>(code));
        }
      }
      // The independent variable is not a by-variable. Without any table
      // column there is nothing to remove, and step 12 reports it.
      if (byVarPositions_.GetNumElements() > 0) byVarPositions_.RemoveElement(byVarPositions_.GetNumElements() - 1);
      SetHeterFromDict(pos.rate, pos.count, pos.stdError, pos.population, pos.stdPopulation, pos.delay,
                       pos.delayCount, pos.delaySE, pos.disparity);
    } else {
      for (const int32_t position : dict.GetByVarPositions()) byVarPositions_.AddElement(position);
      const int16_t independent = dict.GetIndependentPosition();
      // An INI dictionary without an independent column gets the load error below.
      if (independent >= 1) {
        SetKNVarPosition(KV_INDEPENDENT, independent);
        independentAssigned = true;
      }
    }

    // 12. The independent variable is required.
    if (!independentAssigned) {
      return loadError(ConcatMessage(
          {"The independent variable (e.g. year) is required and must be the data column ",
           "just before the Quarnel statistics (rate, se, or count).\n\n",
           "Please use the export feature of Quarnel to create a new data file.  ",
           "On the Quarnel Table tab put all table variables in the row dimension. ",
           "List the Independent variable (year) last.\n"}));
    }

    // 13. Labels of the independent variable: trend and range lines are
    // marked as not used; every other label must be a whole number.
    bool error = false;
    knVariable& independent = GetKNVar(KV_INDEPENDENT);
    if (independent.HasFormat()) {
      KnFormat labels(*independent.GetFormat());
      for (int32_t l = 0; l < labels.GetNumLines(); ++l) {
        KnString label = labels.GetLabel(l);
        bool marked = false;
        if (trend && (label.EndsWith(" PC") || label.EndsWith(" APC"))) {
          marked = true;
        } else if (trend && label.EndsWith(" Rate")) {
          label.Truncate(label.GetLength() - 5);
        } else if (label.Find("-") >= 0) {
          marked = true;
          foundRangesInIndepVar_ = true;
        } else {
          KnString lower(label);
          lower.ToLowercase();
          if (lower.Find("total") >= 0) {
            label = lower;
            marked = true;
            foundRangesInIndepVar_ = true;
          }
        }
        if (marked) {
          label << DELETE_LINE_FLAG;
          ++numTrendLines_;
        } else {
          KnString digits(label);
          digits.Compress('.');
          if (!KnIsUnsignedInteger(digits.GetCString()) && !error && sessionType != XSExportDict::DISPARITY) {
            if (present.CountPopStd()) {
              countPopStdFound_ = true;
              AddLoadErrorText(ConcatMessage(
                                   {"Trendknot detected Count, Population and Standard Population variables but "
                                    "there appears to be an issue with the Adjustment Variable.\n\n",
                                    "Please double check your Quarnel session and make sure the Adjustment "
                                    "Variable (typically an age variable) is listed last on the Table tab, right "
                                    "below the Independant Variable (typically a time variable)."})
                                   .GetCString());
            } else {
              AddLoadErrorText(ConcatMessage({"The independent variable (e.g. year) must be a numeric value.\n\n ",
                                              "Please use the export feature of Quarnel to create a new data file. ",
                                              "On the Quarnel Table tab put all table variables in the row "
                                              "dimension. ",
                                              "List the Independent variable (year) last and export as a numeric "
                                              "value"})
                                   .GetCString());
            }
            error = true;
          }
        }
        labels.GetLine(l)->SetLabel(label.GetCString());
      }
      if (error) return false;
      SetInt(NV_NUM_TREND_LINES, numTrendLines_);
      independent.SetFormat(&labels);
    }

    // 14. Dependent-variable type and delay options.
    if (crude || present.delayCrudeRate) {
      SetInt(NV_DEPVAR_TYPE, DV_CRUDE_RATE);
    } else if (present.ageAdjusted || present.delayAgeAdjustedRate) {
      SetInt(NV_DEPVAR_TYPE, DV_AGE_ADJUSTED_RATE);
    } else if (present.count || present.delayCount) {
      SetInt(NV_DEPVAR_TYPE, DV_COUNT);
    } else if (present.disparity) {
      SetInt(NV_DEPVAR_TYPE, DV_OTHER);
    }
    if (present.DelayRates() || present.delayCount) {
      SetInt(NV_DELAY_DATA, 1);
      if (!present.DelayRates()) {
        SetInt(NV_DELAY_VAR_TYPE, 6);
        SetInt(NV_DELAY_MODE, present.count ? DELAY_AND_NON_DELAY : DELAY_ADJUSTED);
      } else if (present.ageAdjusted || present.crude) {
        const bool delayRateKinds = present.delayCrudeRate || present.delayAgeAdjustedRate || present.delayTrend ||
                                    present.delayCrudeRateTrend || present.delayAgeAdjustedRateTrend;
        SetInt(NV_DELAY_MODE, delayRateKinds ? DELAY_AND_NON_DELAY : DELAY_ADJUSTED);
      } else {
        SetInt(NV_DELAY_MODE, DELAY_ADJUSTED);
      }
    }
    return true;
  } catch (KnException& e) {
    e.AddCallpath("ReadIniDictionary", kClass);
    throw;
  }
}

void knSession::SetHeterFromDict(int16_t ratePos, int16_t countPos, int16_t sePos, int16_t popPos, int16_t stdPopPos,
                                 int16_t delayPos, int16_t delayCountPos, int16_t delaySEPos, int16_t disparityPos) {
  constexpr const char* kSource = "SetHeterFromDict()";
  if (ratePos < 0 || countPos < 0 || sePos < 0) {
    KnException::Generate("Error setting positions from Quarnel dictionary.", kSource);
  }
  if (ratePos == 0 && countPos == 0 && delayPos == 0 && delayCountPos == 0 && disparityPos == 0) {
    KnException::GenerateNotification("Error in dictionary.  Rate, count, or disparity required.", kSource);
  }
  if (delayPos > 0) {
    SetKNVarPosition(KV_DELAY, delayPos);
    SetKNVarPosition(KV_DEPENDENT, delayPos);
    if (delaySEPos > 0) {
      SetKNVarPosition(KV_DELAY_SE, delaySEPos);
      if (sePos > 0) SetKNVarPosition(KV_STANDARD_ERROR, sePos);
      SetHeterOptions(HETER_STANDARD_ERROR);
    } else {
      SetHeterOptions(HETER_CONSTANT);
    }
  } else if (ratePos > 0) {
    SetKNVarPosition(KV_DEPENDENT, ratePos);
    if (sePos > 0) {
      SetKNVarPosition(KV_STANDARD_ERROR, sePos);
      SetHeterOptions(HETER_STANDARD_ERROR);
    } else {
      SetHeterOptions(HETER_CONSTANT);
    }
    if (delaySEPos > 0) SetKNVarPosition(KV_DELAY_SE, delaySEPos);
  } else if (countPos > 0 && popPos > 0 && stdPopPos > 0) {
    SetKNVarPosition(KV_POPULATION, popPos);
    SetKNVarPosition(KV_STANDARD_POPULATION, stdPopPos);
    SetKNVarPosition(KV_COUNT, countPos);
    SetHeterOptions(HETER_STANDARD_ERROR);
  } else if (disparityPos > 0) {
    SetKNVarPosition(KV_COUNT, disparityPos);
    SetKNVarPosition(KV_DEPENDENT, disparityPos);
    if (sePos > 0) {
      SetKNVarPosition(KV_STANDARD_ERROR, sePos);
      SetHeterOptions(HETER_STANDARD_ERROR);
    } else {
      SetHeterOptions(HETER_CONSTANT);
    }
  } else {
    SetKNVarPosition(KV_DEPENDENT, countPos > 0 ? countPos : delayCountPos);
    if (popPos > 0) {
      SetKNVarPosition(KV_POPULATION, popPos);
      SetHeterOptions(HETER_POISSON_CRUDE_RATE);
    } else {
      SetHeterOptions(HETER_POISSON);
    }
  }
}

void knSession::CreateSessionFromUserDict(XSUserDict userDict) {
  try {
    const XSUserDict& r = userDict;
    // 1.-2. Versions, input file, interval method.
    SetString(SV_PROGRAM_VERSION, PROGRAM_VERSION);
    SetString(SV_FILE_VERSION, FILE_VERSION);
    {
      KnFileName dataFile(r.dataFileName);
      SetString(SV_INPUT_FILE, dataFile.GetFullPath());
    }
    SetInt(NV_CI_METHOD, CI_EMPIRICAL_QUANTILE);

    // 3.-4. Delimiter and missing-value marker. A character the data reader
    // does not know would split the data wrongly without notice, so it is a
    // load error naming the character, and the option keeps its value.
    switch (r.cFieldDelimiter) {
      case '\t':
        SetInt(NV_FIELD_DELIMITER, DELIM_TAB);
        break;
      case ' ':
        SetInt(NV_FIELD_DELIMITER, DELIM_SPACE);
        break;
      case ',':
        SetInt(NV_FIELD_DELIMITER, DELIM_COMMA);
        break;
      case ';':
        SetInt(NV_FIELD_DELIMITER, DELIM_SEMICOLON);
        break;
      default: {
        KnString message("Invalid field delimiter ");
        message << CharName(r.cFieldDelimiter)
                << " specified in the dictionary (tab, space, comma, semicolon are valid).\n";
        AddLoadErrorText(message.GetCString());
        break;
      }
    }
    if (r.cMissingChar == '.') {
      SetInt(NV_MISSING_CHAR, MISSING_PERIOD);
    } else if (r.cMissingChar == ' ') {
      SetInt(NV_MISSING_CHAR, MISSING_SPACE);
    } else {
      KnString message("Invalid missing character ");
      message << CharName(r.cMissingChar) << " specified in the dictionary (period and space are valid).\n";
      AddLoadErrorText(message.GetCString());
    }

    // 5.-6. Headings and variables.
    SetBool(NV_HAS_COLUMN_HEADERS, r.bNamesIncluded);
    variables_.RemoveAllElements();
    int16_t position = 1;
    for (const XSVariable& source : r.vVariables) {
      variables_.AddElement(knVariable(source.GetName(), position, source.HasFormat() ? &source.GetFormat() : nullptr));
      ++position;
    }

    // 7. Roles; a later assignment to a role replaces an earlier one.
    auto present = [](int32_t p) { return p != -1; };
    if (present(r.iDependentPosition)) SetKNVarPosition(KV_DEPENDENT, r.iDependentPosition);
    for (const int16_t rate : {r.iRatePosition4, r.iRatePosition3}) {
      if (present(rate)) {
        SetKNVarPosition(KV_RATE, rate);
        SetKNVarPosition(KV_DEPENDENT, rate);
      }
    }
    if (present(r.iCountPosition)) {
      SetKNVarPosition(KV_COUNT, r.iCountPosition);
      SetKNVarPosition(KV_DEPENDENT, r.iCountPosition);
    }
    if (present(r.iPopulationPosition)) SetKNVarPosition(KV_POPULATION, r.iPopulationPosition);
    for (const int16_t rate : {r.iRatePosition1, r.iRatePosition2}) {
      if (present(rate)) {
        SetKNVarPosition(KV_RATE, rate);
        SetKNVarPosition(KV_DEPENDENT, rate);
      }
    }
    if (present(r.iDependentPosition)) {
      SetKNVarPosition(KV_RATE, r.iDependentPosition);
      SetKNVarPosition(KV_DEPENDENT, r.iDependentPosition);
      SetKNVarPosition(KV_COUNT, r.iDependentPosition);
    }
    if (present(r.iStdErrorPosition)) SetKNVarPosition(KV_STANDARD_ERROR, r.iStdErrorPosition);
    if (present(r.iAdjustmentPosition)) SetKNVarPosition(KV_ADJUSTMENT, r.iAdjustmentPosition);
    if (present(r.iStdPopulationPosition)) SetKNVarPosition(KV_STANDARD_POPULATION, r.iStdPopulationPosition);

    // 8.-10. Error model, by-variables, independent variable.
    SetHeterOptions(r.iErrorVarianceCode);
    if (r.iErrorVarianceCode == HETER_POISSON_CRUDE_RATE) SetKNVarPosition(KV_DEPENDENT, r.iCountPosition);
    for (const int32_t byVar : r.vTableVarPositions) byVarPositions_.AddElement(byVar);
    SetKNVarPosition(KV_INDEPENDENT, r.iIndependentPosition);
  } catch (KnException& e) {
    e.AddCallpath("CreateSessionFromUserDict(const IniSessionDict)", kClass);
    throw;
  }
}
