#pragma once
// GraphDisplayOptions: how the graphs of an output are drawn. Three option
// lists addressed by numeric id:
//   options          19 plain options (axis ranges, scaling, label decimals,
//                    fonts), ids of Option; set by the constructor, no key;
//   registryOptions  23 options also kept in the settings file, ids of
//                    RegistryOption; key gvsGraphDisplayOptionsName[id];
//   strings          6 texts (titles and font names), ids of StringOptions.
// Every numeric option is a double: a boolean is 0.0 or 1.0, an integer its
// exact double. A registry value of 9999.0 marks the option as unset;
// SetUninitializedToDefaults gives every unset registry option the class
// default.
//
// Stored form (one record of the output file), little-endian:
//   Short 23, 23 Double registryOptions; Short 19, 19 Double options;
//   Short 6, 6 CString strings (Int length with the NUL, bytes, NUL).
//
// The three lists are public: the settings store and the display windows
// fill them in place. Errors are KnExceptions of level 0, source
// "GraphDisplayOptions".
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;

class GraphDisplayOptions {
 public:
  // Plain options; no settings key and no unset marker.
  enum Option : int32_t {
    GO_X_MIN = 0,               // double, X axis minimum of a manual scale
    GO_X_MAX = 1,               // double, X axis maximum
    GO_X_STEP = 2,              // double, X axis step
    GO_Y_MIN = 3,               // double, Y axis minimum of a manual scale
    GO_Y_MAX = 4,               // double, Y axis maximum
    GO_Y_STEP = 5,              // double, Y axis step
    GO_X_SCALE = 6,             // int, 0 automatic, 1 manual (ids 0 to 2)
    GO_Y_SCALE = 7,             // int, 0 automatic per by-group, 2 manual (ids 3 to 5)
    GO_LOG_Y_AXIS = 8,          // bool, logarithmic Y axis
    GO_Y_FROM_ZERO = 9,         // bool, Y axis starts at zero
    GO_X_PRECISION = 10,        // int, decimals of the X axis labels, -1 automatic
    GO_Y_PRECISION = 11,        // int, decimals of the Y axis labels, -1 automatic
    GO_CUSTOM_X_LABELS = 12,    // bool, custom axis labels in use
    GO_LABEL_ANGLE = 13,        // int, angle of the axis labels in degrees
    GO_LEGEND_X = 14,           // double, legend X position
    GO_LEGEND_Y = 15,           // double, legend Y position
    GO_TITLE_FONT_SIZE = 16,    // double, title font size in points
    GO_FOOTNOTE_FONT_SIZE = 17, // double, footnote font size in points
    GO_LEGEND_FONT_SIZE = 18,   // double, legend font size in points
    GO_NUM_OPTIONS = 19
  };

  // Options kept in the settings file (keys gvsGraphDisplayOptionsName).
  enum RegistryOption : int32_t {
    GR_COLOR = 0,                  // int, 0 colour palette, 1 black and white, 2 single colour
    GR_SYMBOL = 1,                 // int, marker symbol of the observed points
    GR_SYMBOL_SIZE = 2,            // int, marker size
    GR_SHOW_GRID = 3,              // bool
    GR_LINE_WIDTH = 4,             // int
    GR_SHOW_LEGEND = 5,            // bool
    GR_LEGEND_PRECISION = 6,       // int, decimals of the APC values in the legend
    GR_COMP_SYMBOL = 7,            // int, marker symbol of the comparison cohort
    GR_SHOW_APC_RANGES = 8,        // bool, APC segment ranges in the legend
    GR_LEGEND_LOCATION = 9,        // int, LegendLocation
    GR_TRENDKNOT_LABELS = 10,      // bool, labels at the trendknots
    GR_SINGLE_COLOR = 11,          // int, ARGB colour used when GR_COLOR is 2
    GR_APC_SEGMENT_PRECISION = 12, // int, decimals of the APC segment ranges
    GR_CR_ESTIMATE_PRECISION = 13, // int, decimals of the CR estimate
    GR_LEGEND_X = 14,              // int, legend X position
    GR_LEGEND_Y = 15,              // int, legend Y position
    GR_FONT_TITLE_SIZE = 16,       // int, points
    GR_FONT_FOOTNOTE_SIZE = 17,    // int, points
    GR_FONT_LEGEND_SIZE = 18,      // int, points
    GR_AAPC_PRECISION = 19,        // int, decimals of the AAPC values in the AAPC legend
    GR_AAPC_RANGE_PRECISION = 20,  // int, decimals of the AAPC ranges in the AAPC legend
    GR_SHOW_AAPC_LEGEND = 21,      // bool
    GR_SHOW_AAPC_RANGES = 22,      // bool, AAPC ranges in the AAPC legend
    GR_NUM_OPTIONS = 23
  };

  enum StringOptions : int32_t {
    GS_GRAPH_TITLE = 0,
    GS_X_AXIS_TITLE = 1,
    GS_Y_AXIS_TITLE = 2,
    GS_TITLE_FONT = 3,
    GS_FOOTNOTE_FONT = 4,
    GS_LEGEND_FONT = 5,
    GS_NUM_STRINGS = 6
  };

  // Values of GR_COLOR.
  enum DefaultOptions : int32_t { COLOR_PALETTE = 0, BLACK_AND_WHITE = 1, SINGLE_COLOR = 2 };

  // Values of GR_LEGEND_LOCATION.
  enum LegendLocation : int32_t { LEGEND_RIGHT = 0, LEGEND_LEFT = 1, LEGEND_TOP = 2, LEGEND_BOTTOM = 3, LEGEND_CUSTOM = 4 };

  // Marks an unset registry option.
  static constexpr double UNSET = 9999.0;

  // Settings-file keys of the registry options (ids 19 to 22 are empty).
  static const KnString gvsGraphDisplayOptionsName[GR_NUM_OPTIONS];
  // Values the settings file starts with, per registry option.
  static const int32_t gviGraphDisplayOptionsDefaults[GR_NUM_OPTIONS];

  // Registry options at their class defaults, plain options at their
  // starting values, empty titles and "Segoe UI" fonts.
  GraphDisplayOptions();
  GraphDisplayOptions(const GraphDisplayOptions& other) = default;
  GraphDisplayOptions& operator=(const GraphDisplayOptions& other) = default;
  virtual ~GraphDisplayOptions() = default;

  // Plain options. Ids outside 0..18 raise the vector's index error; GetBool
  // and SetBool refuse a non-boolean id.
  bool GetBool(int32_t id) const;
  double GetDouble(int32_t id) const;
  int32_t GetInt(int32_t id) const;  // truncates toward zero
  void SetBool(int32_t id, bool value);
  void SetDouble(int32_t id, double value);
  void SetInt(int32_t id, int32_t value);

  // Registry options, ids 0..22.
  bool GetRegBool(int32_t id) const;
  int32_t GetRegInt(int32_t id) const;  // truncates toward zero
  void SetRegBool(int32_t id, bool value);
  void SetRegInt(int32_t id, int32_t value);

  // Texts, ids 0..5.
  KnString GetString(int32_t id) const;
  void SetString(int32_t id, const KnString& value);

  // Replaces every registry value equal to 9999.0 by its class default.
  void SetUninitializedToDefaults();

  // The record above. Read fills ids 0 to count-1 of each list; later ids
  // keep their values. Reading uses the file's checked reads: a record cut
  // short, or a count that is negative or above the list's size, raises a
  // "Corrupt file" KnException naming the file; so does a value outside its
  // range (knDisplayOptionRanges), naming the option.
  void Read(KnIO_File* pIO);
  void Write(KnIO_File* pIO) const;

  static bool IsBoolOption(RegistryOption id);
  static bool IsBoolOption(Option id);

  KnVector<double> options;          // plain options, GO_NUM_OPTIONS entries
  KnVector<double> registryOptions;  // registry options, GR_NUM_OPTIONS entries
  KnVector<KnString> strings;        // texts, GS_NUM_STRINGS entries
};
