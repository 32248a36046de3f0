/*
 * Keeps the display settings in two lists addressed by numeric id, fills gaps from a default table
 * and moves both lists to and from a binary record. The constructor marks every option with 9999.0
 * and lets SetUninitializedToDefault replace the marks, so a new object and one filled only in
 * part take the same path. The accessors convert between the stored doubles and bool or int.
 * Neither Read nor Write replaces marks; a caller whose lists may still hold some runs
 * SetUninitializedToDefault itself.
 */
#include "session/OutputDisplayOptions.h"

#include <cmath>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knDisplayOptionRanges.h"
#include "session/knRecordReader.h"
#include "session/knSessionTools.h"

namespace {

const char kClass[] = "OutputDisplayOptions";

// Class defaults, applied to unset values. Id 44 (decimal separator) is
// taken from the system instead of this table.
const int32_t kClassDefaults[OutputDisplayOptions::OO_NUM_OPTIONS] = {
    0, 2, 5, 0, 6, 7, 1, 1, 1, 1,    // 0-9
    0, 0, 2, 0, 6, 0, 6, 1, 1, 0,    // 10-19
    192, 0, 1, 4, 0, 0, 0, 1, 0, 1,  // 20-29
    2, 7, 7, 1, 5, 5, 1, 1, 4, 1,    // 30-39
    2, 3, 0, 3, 0, 6, 0, 0, 2, 2,    // 40-49
    4};                              // 50

// File versions at which the record changed.
const double kStringsAdded = 3.1;
const double kTrendRangePrecisionAdded = 4.9;

}  // namespace

// Position is id, so the order must follow OutputOption. The texts are lookup keys: changing a
// single letter would leave a value stored under the previous key unfound.
const KnString OutputDisplayOptions::gvsOutputOptionsName[OO_NUM_OPTIONS] = {
    "Data Tab X Val Prec",
    "Data Tab Y Val Prec",
    "Model Tab Squared Error Prec",
    "Model Tab Trendknot Value Prec",
    "Model Tab Parameter Estimate Prec",
    "Model Tab F Stat Prec",
    "Model Tab Show Model Info",
    "Model Tab Show Trendknots",
    "Model Tab Show Regular Coeffeicents",
    "Model Tab Show APCs",
    "Model Tab Segment Range Prec",
    "Data Tab Show APCs",
    "Data Tab APC Prec",
    "Model Tab Show Covariance Matrix",
    "Model Tab Covariance Prec",
    "Model Tab Show Correlation Matrix",
    "Model Tab Correlation Prec",
    "Model Tab Show AAPCs",
    "Model Tab AAPC Prec",
    "AAPC Full Range",
    "AAPC End Ranges",
    "AAPC Start Ranges",
    "AAPC Custom Ranges",
    "AAPC StrL EndRanges",
    "AAPC StrL Start Ranges",
    "AAPC Strl Custom Ranges",
    "AAPC Strl Final Ranges",
    "Trend Tab Show Trendknots",
    "Trend Tab Trendknot Value Prec",
    "Trend Tab APC Prec",
    "Data Tab Standard Error Prec",
    "Comparison Tab P-Value",
    "Comparison Tab Significance Level",
    "Data Tab Show SEs",
    "Model Tab Jump Prec",
    "Model Tab CR Prec",
    "Model Tab Show Jump",
    "Model Tab Show CR",
    "Data Tab Matrix Prec",
    "Data Tab Show Matrix",
    "MADWD Prec",
    "Trends Tab P > |t|",
    "Trends Tab APC Range Prec",
    "Trends Tab P-Value",
    "Decimal Separator",
    "Cluster Tab Parameter Estimate Prec",
    "Cluster Tab Trendknot Value Prec",
    "Cluster Tab APC Segment Range Prec",
    "Cluster Tab APC Value Prec",
    "Cluster Tab MADWD Prec",
    "Cluster Tab Q Star Prec"};

const KnString OutputDisplayOptions::gvsOutputStringName[OS_NUM_STRINGS] = {
    "AAPC EndRanges", "AAPC Start Ranges", "AAPC Custom Ranges", "AAPC Final Ranges"};

// Differs from kClassDefaults, so the two tables are not interchangeable: id 2 is 4 here and 5
// there. The 9999 entries at ids 23 to 26 equal UNSET, so SetUninitializedToDefault turns them
// into 4, 0, 0 and 0.
const int32_t OutputDisplayOptions::gviOutputOptionsDefaults[OO_NUM_OPTIONS] = {
    0, 2, 4, 0, 6, 7, 1, 1, 1, 1,                  // 0-9
    0, 0, 4, 0, 6, 0, 6, 1, 4, 1,                  // 10-19
    192, 0, 1, 9999, 9999, 9999, 9999, 1, 0, 4,    // 20-29
    4, 6, 7, 0, 4, 5, 1, 1, 4, 1,                  // 30-39
    3, 6, 0, 6, 0, 0, 0, 0, 4, 3,                  // 40-49
    4};                                            // 50

OutputDisplayOptions::OutputDisplayOptions()
    : options(OO_NUM_OPTIONS, 0, UNSET), strings(OS_NUM_STRINGS, 0, KnString()) {
  SetUninitializedToDefault();
}

// Decides which ids GetBool and SetBool accept and how a default is stored, so a new boolean
// option must be added here too. Id 21 is not in the list although its neighbours 20 and 22 are.
bool OutputDisplayOptions::IsBoolOption(int32_t id) {
  switch (id) {
    case OO_MODEL_SHOW_INFO:
    case OO_MODEL_SHOW_KNOTS:
    case OO_MODEL_SHOW_COEFFICIENTS:
    case OO_MODEL_SHOW_APCS:
    case OO_DATA_SHOW_APCS:
    case OO_MODEL_SHOW_COVARIANCE:
    case OO_MODEL_SHOW_CORRELATION:
    case OO_MODEL_SHOW_AAPCS:
    case OO_AAPC_FULL_RANGE:
    case OO_AAPC_END_RANGES:
    case OO_AAPC_CUSTOM_RANGES:
    case OO_TREND_SHOW_KNOTS:
    case OO_DATA_SHOW_SES:
    case OO_MODEL_SHOW_JUMP:
    case OO_MODEL_SHOW_CR:
    case OO_DATA_SHOW_MATRIX:
      return true;
    default:
      return false;
  }
}

// The type check comes before the list access, so an id such as 60 raises the non-Boolean error,
// not the index error. An option still marked 9999.0 reads as false.
bool OutputDisplayOptions::GetBool(int32_t id) const {
  if (!IsBoolOption(id)) KnException::Generatef("Non-Boolean Output Display Option %d received by function", kClass, id);
  // Only 1.0 is true: the bit masks 20 and 22 read false for other masks.
  return options[static_cast<uint32_t>(id)] == 1.0;
}

// The cast turns a negative id into a huge index, -1 into 4294967295, which lies outside the list
// like any id that is too large.
int32_t OutputDisplayOptions::GetInt(int32_t id) const { return TruncateToInt(options[static_cast<uint32_t>(id)]); }

// On the mask ids 20 and 22 this replaces the whole mask by 1.0 or 0.0, so 192 would lose both its
// bits; masks are set with SetInt.
void OutputDisplayOptions::SetBool(int32_t id, bool value) {
  if (!IsBoolOption(id)) KnException::Generatef("Non-Boolean Output Display Option %d received by function", kClass, id);
  options.PutElement(value ? 1.0 : 0.0, static_cast<uint32_t>(id));
}

// Takes boolean ids as well, without a check. The value 9999 equals UNSET, so the next
// SetUninitializedToDefault would replace it.
void OutputDisplayOptions::SetInt(int32_t id, int32_t value) {
  options.PutElement(static_cast<double>(value), static_cast<uint32_t>(id));
}

KnString OutputDisplayOptions::GetString(int32_t id) const { return strings[static_cast<uint32_t>(id)]; }

void OutputDisplayOptions::GetString(int32_t id, KnString& value) const { value = strings[static_cast<uint32_t>(id)]; }

// Changes the text alone; the length kept in ids 23 to 26 is a separate option.
void OutputDisplayOptions::SetString(int32_t id, const KnString& value) {
  strings.PutElement(value, static_cast<uint32_t>(id));
}

void OutputDisplayOptions::SetUninitializedToDefault() {
  KnWithCallpath("SetUninitializedToDefault()", kClass, [&] {
    const int32_t count = static_cast<int32_t>(options.GetNumElements());
    for (int32_t id = 0; id < count; ++id) {
      if (options[id] != UNSET) continue;
      // The loop runs over the actual length of the public list, which a caller may have extended;
      // this stops an unset extra entry from reading past the default table.
      if (id >= OO_NUM_OPTIONS)
        KnException::Generatef("Output Display Option % d has no initialization value.  ", "OutputDisplayOption", id);
      switch (id) {
        case OO_AAPC_END_RANGES:
          // SetInt is needed because IsBoolOption accepts this id and SetBool would store 192 as
          // 1.0. The mask and its text are reset together so that they agree: 192 = 64 + 128
          // selects entries 0 and 1 of "5,10".
          SetInt(id, kClassDefaults[id]);
          strings[OS_AAPC_END_RANGES] = kDefaultEndRanges;
          break;
        case OO_AAPC_STRL_END_RANGES:
          // sizeof counts the closing NUL, so "5,10" gives 5 - 1 = 4.
          SetInt(id, static_cast<int32_t>(sizeof(kDefaultEndRanges) - 1));
          break;
        case OO_DECIMAL_SEPARATOR:
          SetInt(id, GetSystemDecimalSeparator() == ',' ? 1 : 0);
          break;
        default:
          if (IsBoolOption(id))
            SetBool(id, kClassDefaults[id] != 0);
          else
            SetInt(id, kClassDefaults[id]);
          break;
      }
    }
  });
}

void OutputDisplayOptions::Read(KnIO_File* pIO, double version) {
  KnWithCallpath("Read()", kClass, [&] {
    knRecordReader reader(pIO);
    // The 8 is the size of one stored Double. With a stored count of 44, ids 0 to 43 are read and
    // 44 to 50 keep their values.
    const int32_t numOptions = reader.ReadShortCountAtMost(8, OO_NUM_OPTIONS, "output options", kClass);
    knDisplayOptionRanges::ReadChecked(pIO, knDisplayOptionRanges::OUTPUT_OPTIONS, options, numOptions, kClass);
    // Older files had one precision for trendknot values and APC ranges.
    if (CompareVersionNumbers(version, kTrendRangePrecisionAdded) == 1)
      options[OO_TREND_APC_RANGE_PREC] = options[OO_TREND_KNOT_PREC];
    // Has to agree with what the file holds: skipping a text block that is present would leave the
    // next record's reader at the wrong position.
    if (CompareVersionNumbers(version, kStringsAdded) <= 0) {
      // A terminated text takes at least its NUL.
      const int32_t numStrings = reader.ReadShortCountAtMost(1, OS_NUM_STRINGS, "output texts", kClass);
      for (int32_t id = 0; id < numStrings; ++id) pIO->ReadString(strings[id], '\0');
    }
  });
}

void OutputDisplayOptions::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    // Takes no version and writes the newest form in full. With default texts the record has 2 +
    // 51 * 8 + 2 + 8 = 420 bytes, the last 8 being "5,10" and three empty texts with their NULs.
    pIO->WriteShort(OO_NUM_OPTIONS);
    for (int32_t id = 0; id < OO_NUM_OPTIONS; ++id) pIO->WriteDouble(options[id]);
    pIO->WriteShort(OS_NUM_STRINGS);
    for (int32_t id = 0; id < OS_NUM_STRINGS; ++id) pIO->WriteString(strings[id].GetCString());
  });
}
