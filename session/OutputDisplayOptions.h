#pragma once
// OutputDisplayOptions: what the result tables of an output show and with how
// many decimal places, and which AAPC ranges are listed. Two lists addressed
// by numeric id:
//   options  51 numbers, ids of OutputOption; key gvsOutputOptionsName[id];
//            "Prec" options are numbers of decimal places, "Show" options
//            booleans that show or hide a block of a table;
//   strings  4 AAPC range lists, ids of OutputStrings; key
//            gvsOutputStringName[id].
// Every option is a double: a boolean 0.0 or 1.0, an integer its exact
// double. 9999.0 marks an option as unset; SetUninitializedToDefault gives
// every unset option its class default.
//
// Stored form (one record of the output file), little-endian:
//   Short 51, 51 Double options; from format version 3.1 on also Short 4,
//   4 String strings (the text and one NUL, no length).
//
// The two lists are public: the settings store and the display windows fill
// them in place. Errors are KnExceptions of level 0, source
// "OutputDisplayOptions".
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;

class OutputDisplayOptions {
 public:
  enum OutputOption : int32_t {
    OO_DATA_X_PREC = 0,
    OO_DATA_Y_PREC = 1,
    OO_MODEL_SSE_PREC = 2,
    OO_MODEL_KNOT_PREC = 3,
    OO_MODEL_PARAM_PREC = 4,
    OO_MODEL_FSTAT_PREC = 5,
    OO_MODEL_SHOW_INFO = 6,
    OO_MODEL_SHOW_KNOTS = 7,
    OO_MODEL_SHOW_COEFFICIENTS = 8,
    OO_MODEL_SHOW_APCS = 9,
    OO_MODEL_SEGMENT_RANGE_PREC = 10,
    OO_DATA_SHOW_APCS = 11,
    OO_DATA_APC_PREC = 12,
    OO_MODEL_SHOW_COVARIANCE = 13,
    OO_MODEL_COVARIANCE_PREC = 14,
    OO_MODEL_SHOW_CORRELATION = 15,
    OO_MODEL_CORRELATION_PREC = 16,
    OO_MODEL_SHOW_AAPCS = 17,
    OO_MODEL_AAPC_PREC = 18,
    OO_AAPC_FULL_RANGE = 19,          // bool, the full-range AAPC is shown
    OO_AAPC_END_RANGES = 20,          // bit mask over the entries of string 0: bit 6+k selects entry k
    OO_AAPC_START_RANGES = 21,        // stored and defaulted only
    OO_AAPC_CUSTOM_RANGES = 22,       // bit mask over the entries of string 2, as id 20
    OO_AAPC_STRL_END_RANGES = 23,     // length in characters of string 0
    OO_AAPC_STRL_START_RANGES = 24,   // length of string 1
    OO_AAPC_STRL_CUSTOM_RANGES = 25,  // length of string 2
    OO_AAPC_STRL_FINAL_RANGES = 26,   // length of string 3
    OO_TREND_SHOW_KNOTS = 27,
    OO_TREND_KNOT_PREC = 28,
    OO_TREND_APC_PREC = 29,
    OO_DATA_SE_PREC = 30,
    OO_COMPARISON_PVALUE_PREC = 31,
    OO_COMPARISON_SIG_LEVEL_PREC = 32,
    OO_DATA_SHOW_SES = 33,
    OO_MODEL_JUMP_PREC = 34,
    OO_MODEL_CR_PREC = 35,
    OO_MODEL_SHOW_JUMP = 36,
    OO_MODEL_SHOW_CR = 37,
    OO_DATA_MATRIX_PREC = 38,
    OO_DATA_SHOW_MATRIX = 39,
    OO_MADWD_PREC = 40,
    OO_TREND_T_PVALUE_PREC = 41,
    OO_TREND_APC_RANGE_PREC = 42,
    OO_TREND_PVALUE_PREC = 43,
    OO_DECIMAL_SEPARATOR = 44,        // 1 comma, 0 period
    OO_CLUSTER_PARAM_PREC = 45,
    OO_CLUSTER_KNOT_PREC = 46,
    OO_CLUSTER_SEGMENT_RANGE_PREC = 47,
    OO_CLUSTER_APC_PREC = 48,
    OO_CLUSTER_MADWD_PREC = 49,
    OO_CLUSTER_QSTAR_PREC = 50,
    OO_NUM_OPTIONS = 51
  };

  enum OutputStrings : int32_t {
    OS_AAPC_END_RANGES = 0,     // comma-separated last-N-observations counts
    OS_AAPC_START_RANGES = 1,
    OS_AAPC_CUSTOM_RANGES = 2,  // custom ranges
    OS_AAPC_FINAL_RANGES = 3,
    OS_NUM_STRINGS = 4
  };
  // The last-N-observations counts of string 0 by default.
  static constexpr char kDefaultEndRanges[] = "5,10";

  // Groups of options as the tabs of the output window show them.
  enum OptionSubsets : int32_t {
    SUBSET_DATA_TAB = 0,
    SUBSET_MODEL_TAB = 1,
    SUBSET_TRENDS_TAB = 2,
    SUBSET_COMPARISON_TAB = 3,
    SUBSET_AAPC = 4,
    SUBSET_CLUSTER_TAB = 5
  };

  // Marks an unset option.
  static constexpr double UNSET = 9999.0;

  // Settings-file keys of the options and of the strings.
  static const KnString gvsOutputOptionsName[OO_NUM_OPTIONS];
  static const KnString gvsOutputStringName[OS_NUM_STRINGS];
  // Values the settings file starts with (9999: not set).
  static const int32_t gviOutputOptionsDefaults[OO_NUM_OPTIONS];

  // Every option at its class default; string 0 "5,10", the others empty.
  OutputDisplayOptions();
  OutputDisplayOptions(const OutputDisplayOptions& other) = default;
  OutputDisplayOptions& operator=(const OutputDisplayOptions& other) = default;
  virtual ~OutputDisplayOptions() = default;

  // Ids outside 0..50 raise the vector's index error. GetBool and SetBool
  // accept the boolean ids and the two bit masks 20 and 22; GetBool is true
  // only for the value 1.0.
  bool GetBool(int32_t id) const;
  int32_t GetInt(int32_t id) const;  // truncates toward zero
  void SetBool(int32_t id, bool value);
  void SetInt(int32_t id, int32_t value);

  // Strings, ids 0..3.
  KnString GetString(int32_t id) const;
  void GetString(int32_t id, KnString& value) const;
  void SetString(int32_t id, const KnString& value);

  static bool IsBoolOption(int32_t id);

  // Replaces every value equal to 9999.0 by its class default.
  void SetUninitializedToDefault();

  // The record above; version is the file's format version. Read fills ids
  // 0 to count-1; later ids keep their values. A file older than 4.9 gets
  // id 42 from id 28; a file older than 3.1 holds no strings. Reading uses
  // the file's checked reads: a record cut short, or a count that is
  // negative or above the list's size, raises a "Corrupt file" KnException
  // naming the file; so does a value outside its range
  // (knDisplayOptionRanges), naming the option.
  void Read(KnIO_File* pIO, double version);
  void Write(KnIO_File* pIO) const;

  KnVector<double> options;    // OO_NUM_OPTIONS entries
  KnVector<KnString> strings;  // OS_NUM_STRINGS entries
};
