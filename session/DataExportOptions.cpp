/*
 * Holds export choices as integer codes and turns the delimiter and missing-value codes into text
 * on request. The constructor stores each code as given, so an unknown one surfaces in the getter
 * that translates it, as a KnException. No translated text is kept, so a change to a public field
 * takes effect at the next call.
 */
#include "session/DataExportOptions.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

const char kClass[] = "DataExportOptions";

}  // namespace

// Position is the link to ExportOptions: entry 5, "Line Delimiter", belongs to EO_LINE_DELIMITER.
// A text inserted without its enumerator at the same place shifts the later keys to the wrong
// options.
const KnString DataExportOptions::gvsExportOptionsName[EO_NUM_OPTIONS] = {
    "All Models in Same Column",
    "Output By Group Headers",
    "Remove Best Model Flags",
    "Remove KN Flags",
    "Models",
    "Line Delimiter",
    "Missing Character",
    "Field Delimiter",
    "By Variable Format",
    "Export Type",
    "Include Trendknot Estimates",
    "Graphs",
    "Use High Resolution Graphs",
    "High Resolution Graph Width",
    "High Resolution Graph Height",
    "Export Header Row"};

// The arguments come in a different order from the fields; the initializers follow the fields, the
// order in which C++ initializes members. The first four flags run in reverse, and neighbours
// share a type, so swapped arguments still compile.
DataExportOptions::DataExportOptions(int32_t models_, int32_t lineDelimiter_, int32_t missingString_,
                                     int32_t fieldDelimiter_, int32_t byVariableFormat_, int32_t exportType_,
                                     int32_t graphExportOptions_, bool removeTrendknotFlags_,
                                     bool removeBestModelFlags_, bool outputByGroupHeaders_, bool modelsInSameColumn_,
                                     bool includeTrendknotEstimates_, bool useHighResolutionGraphs_,
                                     int32_t highResolutionGraphWidth_, int32_t highResolutionGraphHeight_,
                                     bool exportBadCohorts_, bool exportHeaderRow_)
    : modelsInSameColumn(modelsInSameColumn_),
      outputByGroupHeaders(outputByGroupHeaders_),
      removeBestModelFlags(removeBestModelFlags_),
      removeTrendknotFlags(removeTrendknotFlags_),
      includeTrendknotEstimates(includeTrendknotEstimates_),
      exportBadCohorts(exportBadCohorts_),
      exportHeaderRow(exportHeaderRow_),
      exportName(),
      models(models_),
      lineDelimiter(lineDelimiter_),
      missingString(missingString_),
      fieldDelimiter(fieldDelimiter_),
      graphExportOptions(graphExportOptions_),
      byVariableFormat(byVariableFormat_),
      exportType(exportType_),
      useHighResolutionGraphs(useHighResolutionGraphs_),
      highResolutionGraphWidth(highResolutionGraphWidth_),
      highResolutionGraphHeight(highResolutionGraphHeight_) {}

char DataExportOptions::GetFieldDelimeter() const {
  return KnWithCallpath("GetFieldDelimeter()", kClass, [&]() -> char {
    switch (fieldDelimiter) {
      case FIELD_TAB:
        return '\t';
      case FIELD_COMMA:
        return ',';
      case FIELD_SEMICOLON:
        return ';';
      default:
        // This branch returns no value, so it relies on Generate throwing.
        KnException::Generate("Unsupported field delimiter.", kClass);
    }
  });
}

// The caller's string is assigned only for a known code and keeps its old text when the code is
// refused.
void DataExportOptions::GetLineDelimeter(KnString& delimiter) const {
  KnWithCallpath("GetLineDelimeter()", kClass, [&] {
    switch (lineDelimiter) {
      case LINE_CRLF:
        delimiter = "\r\n";
        break;
      case LINE_LF:
        delimiter = "\n";
        break;
      default:
        KnException::Generate("Unsupported line delimiter.", kClass);
    }
  });
}

KnString DataExportOptions::GetLineDelimeter() const {
  KnString delimiter;
  GetLineDelimeter(delimiter);
  return delimiter;
}

// Returns a string rather than a char because "NA" has two characters.
KnString DataExportOptions::GetMissingString() const {
  return KnWithCallpath("GetMissingChar()", kClass, [&]() -> KnString {
    switch (missingString) {
      case MISSING_SPACE:
        return KnString(" ");
      case MISSING_PERIOD:
        return KnString(".");
      case MISSING_NA:
        return KnString("NA");
      default:
        KnException::Generatef("Unsupported missing value code %d.", kClass, static_cast<int>(missingString));
    }
  });
}
