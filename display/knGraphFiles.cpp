/*
 * Builds the file names of exported graphs and counts how many an export writes. Both graph name
 * functions clean their label text with SanitizeFilename and splice it in through
 * InsertBeforeExtension, so the folder and extension of the given name stay as they are. The count
 * starts from the handler's record count, which knCohortRecordLayout converts to cohorts, or from
 * the comparison pairs in a pairwise run.
 */
#include "display/knGraphFiles.h"

#include <algorithm>
#include <cctype>

#include "core/KnFileName.h"
#include "core/KnText.h"
#include "display/knCohortGraph.h"
#include "display/knCohortRecordLayout.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace knGraphFiles {

namespace {

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter for
  // characters beyond ASCII.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ImageType GetImageType(const std::string& fileName) {
  const std::string n = Lower(fileName);
  // Spellings such as ".jpeg" and ".tif" match no ending here and come out Invalid.
  if (EndsWith(n, "bmp")) return ImageType::Bmp;
  if (EndsWith(n, "jpg")) return ImageType::Jpg;
  if (EndsWith(n, "png")) return ImageType::Png;
  if (EndsWith(n, "tiff")) return ImageType::Tiff;
  return ImageType::Invalid;
}

std::string InvalidTypeMessage(const std::string& fileName) { return "Invalid graph file type: " + fileName + "!"; }

std::string SanitizeFilename(const std::string& text) {
  std::string out;
  // "Sex: Male / Age < 50" becomes "Sex.Male.AgeLessThan50". Existing dots pass through, which the
  // ".vs." of GetCohortGraphFileName relies on.
  for (char c : KnTrim(text)) {
    switch (c) {
      case '<': out += "LessThan"; break;
      case '>': out += "GreaterThan"; break;
      case ':':
      case '/':
      case '\\': out += '.'; break;
      case ',':
      case '"':
      case '|':
      case '?':
      case '*':
      case ' ': break;
      default: out += c;
    }
  }
  return out;
}

std::string InsertBeforeExtension(const std::string& fileName, const std::string& text) {
  const size_t dot = KnFileName::ExtensionDot(fileName);
  if (dot == std::string::npos) return fileName + "." + text;
  return fileName.substr(0, dot) + "." + text + fileName.substr(dot);
}

std::string GetCohortGraphFileName(const std::string& fileName, const std::string& cohortLabel,
                                   const std::string& secondLabel) {
  std::string text = cohortLabel;
  if (!secondLabel.empty()) {
    // A second label "Sex / Female" contributes only "Female": with "g.png" and "Sex: Male" the
    // result is "g.Sex.Male.vs.Female.png".
    const size_t part = secondLabel.rfind("/ ");
    text += ".vs." + (part == std::string::npos ? secondLabel : secondLabel.substr(part + 2));
  }
  return InsertBeforeExtension(fileName, SanitizeFilename(text));
}

std::string GetModelGraphFileName(const std::string& fileName, const std::string& cohortLabel,
                                  const std::string& modelName) {
  std::string model = modelName;
  model.erase(std::remove_if(model.begin(), model.end(), [](char c) { return c == ' ' || c == '*'; }), model.end());
  return InsertBeforeExtension(fileName, SanitizeFilename(cohortLabel) + "." + SanitizeFilename(model));
}

std::string GetTrendknotName(const std::string& prefix, int iTrendknots, bool bGoodCohort) {
  if (!bGoodCohort) return "Could Not Analyze Cohort";
  return prefix + std::to_string(iTrendknots) + (iTrendknots == 1 ? " Trendknot" : " Trendknots");
}

int GetExportGraphCount(knCalcHandler& handler, GraphExportMode mode) {
  const knSession& s = *handler.GetSession();
  const bool pairwise = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
  const knCohortRecordLayout layout(s);
  // The handler counts records here, so 12 of them at 4 records per cohort are 3 cohorts.
  const int cohorts = handler.GetNumBaseCohorts() / layout.GetRecordsPerCohort();
  switch (mode) {
    case GraphExportMode::None: return 0;
    case GraphExportMode::Displayed: return 1;
    case GraphExportMode::FinalSelected:
      return pairwise ? static_cast<int>(knCohortGraph::ComparisonPairs(handler).size()) : cohorts;
    case GraphExportMode::All: {
      if (pairwise) return 0;
      const int models = s.GetInt(knSession::NV_MAX_KNOTS) - s.GetInt(knSession::NV_MIN_KNOTS) + 1;
      // With those 3 cohorts and knots from 0 to 3 this is 3 * 4 * 4 = 48 files.
      return cohorts * models * layout.GetRecordsPerCohort();
    }
  }
  return 0;
}

}  // namespace knGraphFiles
