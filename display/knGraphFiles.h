#pragma once
// knGraphFiles: the names and the count of the graph image files of an
// export. The image format follows the file name's ending (".bmp", ".jpg",
// ".png", ".tiff", case-insensitive); ui/knChartRenderer writes the file.
// Thread safety: stateless; GetExportGraphCount reads the handler, so one
// thread at a time per handler.

#include <string>

class knCalcHandler;

namespace knGraphFiles {

enum class ImageType { Invalid, Bmp, Jpg, Png, Tiff };

// Which graphs an export writes.
enum class GraphExportMode { None = 0, Displayed = 1, FinalSelected = 2, All = 3 };

// By the name's ending; Invalid for any other.
ImageType GetImageType(const std::string& fileName);
// "Invalid graph file type: " + name + "!"
std::string InvalidTypeMessage(const std::string& fileName);

// Trimmed; "<" -> "LessThan", ">" -> "GreaterThan", ":", "/" and "\" -> ".";
// commas, double quotes, "|", "?", "*" and blanks removed.
std::string SanitizeFilename(const std::string& text);

// The name with "." + text inserted before its extension (the whole ending
// after the last "." of the file part, so ".tiff" stays whole); a name
// without extension gets "." + text at the end.
std::string InsertBeforeExtension(const std::string& fileName, const std::string& text);

// The final-selected-model graph of a cohort: "." + the sanitized cohort
// label and, for a comparison, "." + "vs." + the second label's part after
// its last "/ ", inserted before the extension.
std::string GetCohortGraphFileName(const std::string& fileName, const std::string& cohortLabel,
                                   const std::string& secondLabel = std::string());
// One model of a cohort ("All" graphs): ".<cohort>.<model name>" with blanks
// and asterisks removed from the model name, then sanitized.
std::string GetModelGraphFileName(const std::string& fileName, const std::string& cohortLabel,
                                  const std::string& modelName);
// "<prefix><k> Trendknot(s)" or "Could Not Analyze Cohort".
std::string GetTrendknotName(const std::string& prefix, int iTrendknots, bool bGoodCohort);

// Graph files of an export: 0 none; 1 the displayed graph; the cohorts (or,
// for a pairwise comparison, the comparisons) for final selected models;
// for all graphs the cohorts times the models per cohort (times the jump /
// CR sub-models, times 2 more with delay, times 2 for delay alone), 0 for a
// pairwise comparison.
int GetExportGraphCount(knCalcHandler& handler, GraphExportMode mode);

}  // namespace knGraphFiles
