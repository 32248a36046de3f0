#pragma once
// DataExportOptions: how the results of an output are written to delimited
// text files: delimiters, the missing-value text, which models and graphs,
// how by-variable values appear, and the size of high-resolution graph
// images. The export window fills the fields directly (they are public); the
// writers read them through the getters. The settings file stores the
// options under the keys of gvsExportOptionsName (index ExportOptions);
// exportBadCohorts and exportName have no key. There is no stored record.
//
// Errors are KnExceptions of level 0, source "DataExportOptions".
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"

class DataExportOptions {
 public:
  enum Models : int32_t { ALL_MODELS = 0, BEST_FIT_MODEL_ONLY = 1 };
  enum LineDelimiter : int32_t { LINE_CRLF = 0, LINE_LF = 1 };
  enum MissingString : int32_t { MISSING_SPACE = 0, MISSING_PERIOD = 1, MISSING_NA = 2 };
  enum FieldDelimiter : int32_t { FIELD_TAB = 0, FIELD_COMMA = 1, FIELD_SEMICOLON = 2 };
  enum ByVarFormat : int32_t { BYVAR_NUMBERS = 0, BYVAR_QUOTED_LABELS = 1, BYVAR_LABELS = 2 };
  enum ExportType : int32_t { EXPORT_TEXT_FILES = 0, EXPORT_WORKBOOK = 1 };
  enum GraphExportOptions : int32_t { GRAPHS_DISPLAYED = 0, GRAPHS_BEST_FIT = 1, GRAPHS_ALL = 2 };
  // Index of gvsExportOptionsName.
  enum ExportOptions : int32_t {
    EO_MODELS_IN_SAME_COLUMN = 0,
    EO_OUTPUT_BY_GROUP_HEADERS = 1,
    EO_REMOVE_BEST_MODEL_FLAGS = 2,
    EO_REMOVE_TRENDKNOT_FLAGS = 3,
    EO_MODELS = 4,
    EO_LINE_DELIMITER = 5,
    EO_MISSING_CHARACTER = 6,
    EO_FIELD_DELIMITER = 7,
    EO_BY_VARIABLE_FORMAT = 8,
    EO_EXPORT_TYPE = 9,
    EO_INCLUDE_TRENDKNOT_ESTIMATES = 10,
    EO_GRAPHS = 11,
    EO_USE_HIGH_RESOLUTION_GRAPHS = 12,
    EO_HIGH_RESOLUTION_GRAPH_WIDTH = 13,
    EO_HIGH_RESOLUTION_GRAPH_HEIGHT = 14,
    EO_EXPORT_HEADER_ROW = 15,
    EO_NUM_OPTIONS = 16
  };

  // Settings-file keys, index ExportOptions.
  static const KnString gvsExportOptionsName[EO_NUM_OPTIONS];

  // Every value in this order; exportName starts empty.
  DataExportOptions(int32_t models, int32_t lineDelimiter, int32_t missingString, int32_t fieldDelimiter,
                    int32_t byVariableFormat, int32_t exportType, int32_t graphExportOptions,
                    bool removeTrendknotFlags, bool removeBestModelFlags, bool outputByGroupHeaders,
                    bool modelsInSameColumn, bool includeTrendknotEstimates, bool useHighResolutionGraphs,
                    int32_t highResolutionGraphWidth, int32_t highResolutionGraphHeight, bool exportBadCohorts,
                    bool exportHeaderRow);
  DataExportOptions(const DataExportOptions& other) = default;
  DataExportOptions& operator=(const DataExportOptions& other) = default;
  virtual ~DataExportOptions() = default;

  // Tab (9), ',' or ';'; any other code raises "Unsupported field delimiter.".
  char GetFieldDelimeter() const;
  // "\r\n" or "\n"; any other code raises "Unsupported line delimiter.".
  void GetLineDelimeter(KnString& delimiter) const;
  KnString GetLineDelimeter() const;
  // " ", "." or "NA"; any other code raises an error naming the code.
  KnString GetMissingString() const;

  bool GetExportBestFitOnly() const { return models == BEST_FIT_MODEL_ONLY; }
  int32_t GetByVariableFormat() const { return byVariableFormat; }
  int32_t GetGraphExportOptions() const { return graphExportOptions; }
  bool GetExportBadCohorts() const { return exportBadCohorts; }
  bool UseHighResolutionGraphs() const { return useHighResolutionGraphs; }
  int32_t GetHighResolutionGraphWidth() const { return highResolutionGraphWidth; }
  int32_t GetHighResolutionGraphHeight() const { return highResolutionGraphHeight; }
  void SetExportName(const KnString& name) { exportName = name; }

  bool modelsInSameColumn;         // all models of a cohort in one column
  bool outputByGroupHeaders;       // by-group header lines are written
  bool removeBestModelFlags;       // the best-model marks are left out
  bool removeTrendknotFlags;       // the trendknot marks are left out
  bool includeTrendknotEstimates;  // kept under "Include Trendknot Estimates"
  bool exportBadCohorts;           // cohorts whose fit failed are written too
  bool exportHeaderRow;            // each file starts with the column names
  KnString exportName;             // a text held with the options
  int32_t models;                  // Models
  int32_t lineDelimiter;           // LineDelimiter
  int32_t missingString;           // MissingString
  int32_t fieldDelimiter;          // FieldDelimiter
  int32_t graphExportOptions;      // GraphExportOptions
  int32_t byVariableFormat;        // ByVarFormat
  int32_t exportType;              // ExportType
  bool useHighResolutionGraphs;    // graphs rendered at the size below
  int32_t highResolutionGraphWidth;   // pixels
  int32_t highResolutionGraphHeight;  // pixels
};
