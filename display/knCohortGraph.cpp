/*
 * Turns a cohort, or a graph number of an export, into a drawn chart. GetExportGraph only decodes
 * the number into a GraphRequest and a file name; Draw takes such a request and does the drawing
 * through a graph manager of its own. Both rely on the record layout, because one cohort can own
 * several records, one per sub-model. Pairwise sessions take a separate path, in which
 * ComparisonPairs fixes the order that the export numbers follow.
 */
#include "display/knCohortGraph.h"

#include <stdexcept>

#include "display/knChart.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "display/knOutputGraphManager.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace knCohortGraph {

namespace {

constexpr int kSlots = knOutputGraphManager::MAX_TRENDKNOT_INDICES;

bool IsPairwise(const knSession& s) { return s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1; }

// The name of sub-model j of a jump / comparability-ratio or delay cohort.
std::string SubModelName(const knSession& s, const knCohortRecordLayout& layout, int j) {
  // This test comes first because a layout can be both kinds at once, and then the name has to
  // cover both parts.
  if (layout.IsJCR())
    return layout.IsDelay() ? knGraphTexts::GetJCRDelayNonDelayName(s, j) : knGraphTexts::GetJCRName(s, j);
  return j == 0 ? "Delay" : "Non-Delay";
}

}  // namespace

int NumCohorts(knCalcHandler& handler) {
  const knCohortRecordLayout layout(*handler.GetSession());
  // Base records are counted per sub-model, so 12 records at 2 per cohort make 6 cohorts.
  return handler.GetNumBaseCohorts() / layout.GetRecordsPerCohort();
}

std::string CohortLabel(knCalcHandler& handler, int iCohort) {
  const knCohortRecordLayout layout(*handler.GetSession());
  const knCalcData& record = handler.GetCalcData(layout.GetRecordIndex(iCohort, 0));
  const char* label =
      layout.HasSubModelByVariable() ? record.GetCohortLabelAllButLastByVar() : record.GetCohortLabelFull();
  // A null label becomes an empty string, which CohortName then replaces.
  return label ? label : "";
}

std::string CohortName(knCalcHandler& handler, int iCohort) {
  const std::string name = CohortLabel(handler, iCohort);
  return name.empty() ? "Cohort " + std::to_string(iCohort) : name;
}

std::vector<ComparisonPair> ComparisonPairs(knCalcHandler& handler) {
  std::vector<ComparisonPair> pairs;
  const knSession& s = *handler.GetSession();
  const knCohortRecordLayout layout(s);
  // The sub-model layouts give no pairs even in a pairwise session.
  if (!IsPairwise(s) || layout.IsJCR() || layout.IsDelay() || handler.GetCombos().GetNumCombinations() <= 0)
    return pairs;
  const int cohorts = NumCohorts(handler);
  for (int a = 0; a < cohorts; ++a) {
    const int entries = handler.GetNumCohortIndexEntries(a);
    // Entry 0 is skipped, as comparisons are numbered from 1; Draw likewise treats comparison 0 as
    // no comparison.
    for (int e = 1; e < entries; ++e) {
      const KnVector<int32_t>& partners = handler.GetComparisonCohortList(a, e);
      // Element 1 of the list is the partner cohort. For cohorts 0 and 2 the pair is kept while a
      // is 0 and skipped while a is 2.
      if (partners.GetNumElements() < 2 || partners[1] <= a) continue;  // each pair once, from its first cohort
      bool good1 = false, good2 = false, good3 = false, parallel = false;
      int best1 = -1, best2 = -1, best3 = -1;
      // Only the parallel flag is used here; the other outputs are required by the call.
      handler.GetCalcData_GetComparisonInfo(a, e, good1, good2, good3, parallel, best1, best2, best3);
      pairs.push_back({a, partners[1], e, parallel});
    }
  }
  return pairs;
}

void Draw(knCalcHandler& handler, const GraphRequest& request, knChart& chart) {
  const knSession& s = *handler.GetSession();
  const knCohortRecordLayout layout(s);
  const int cohorts = NumCohorts(handler);
  // Checked before any record is fetched, so a bad number ends in a readable message.
  if (request.cohort < 0 || request.cohort >= cohorts)
    throw std::runtime_error("cohort " + std::to_string(request.cohort) + " is not in the output (it has " +
                             std::to_string(cohorts) + " cohorts)");
  int slots[kSlots] = {-1, -1, -1, -1, -1, -1};
  std::string names[kSlots];
  if (layout.IsJCR() || layout.IsDelay()) {
    for (int j = 0; j < layout.GetRecordsPerCohort() && j < kSlots; ++j) {
      // The name is filled in before the skips below, so sub-models that are not drawn still pass
      // their names to the graph manager.
      names[j] = SubModelName(s, layout, j);
      if (request.subModel >= 0 && j != request.subModel) continue;
      const knCalcData& r = handler.GetCalcData(layout.GetRecordIndex(request.cohort, j));
      // A sub-model that could not be analyzed keeps -1 in its slot. Otherwise the requested
      // trendknots win over the record's best fit.
      if (r.GetIsThisAGoodCohort()) slots[j] = request.trendknots >= 0 ? request.trendknots : r.GetBestFit();
    }
  }
  int relationship = -1;
  if (request.comparison >= 1) {
    if (!IsPairwise(s) || request.comparison >= handler.GetNumCohortIndexEntries(request.cohort))
      throw std::runtime_error("cohort " + std::to_string(request.cohort) + " has no comparison " +
                               std::to_string(request.comparison));
    const KnVector<knCalcData*>& records = handler.GetCalcDataVector(request.cohort, request.comparison);
    if (records.GetNumElements() >= 2) names[0] = records.GetElement(1)->GetCohortLabelFull();
    // In a comparison slot 0 belongs to the partner cohort and takes the same trendknots request
    // as the first cohort, with -1 passed on unchanged.
    slots[0] = request.trendknots;
    relationship = request.relationship;
  }
  // Resetting first drops series, titles and legends left from an earlier drawing, which also
  // means the size must be set afterwards.
  chart = knChart{};
  chart.width = request.width;
  chart.height = request.height;
  knOutputGraphManager manager;
  manager.SetGraph(&chart);
  manager.SetCalcHandler(&handler);
  manager.CreateBaseGraph();
  manager.GenerateGraph(false, request.cohort, cohorts, request.comparison, relationship, request.trendknots, slots,
                        names, CohortName(handler, request.cohort), request.highResolution);
}

bool GetExportGraph(knCalcHandler& handler, knGraphFiles::GraphExportMode mode, const std::string& sGraphFile,
                    int g, ExportGraph& graph) {
  using knGraphFiles::GraphExportMode;
  const knSession& s = *handler.GetSession();
  const knCohortRecordLayout layout(s);
  graph = ExportGraph{};
  // Graph numbers start at 1. The result was already cleared above, so a refused number leaves no
  // old request behind.
  if (g < 1) return false;
  if (mode == GraphExportMode::FinalSelected) {
    if (IsPairwise(s)) {
      const std::vector<ComparisonPair> pairs = ComparisonPairs(handler);
      if (g > static_cast<int>(pairs.size())) return false;
      const ComparisonPair& p = pairs[static_cast<size_t>(g - 1)];
      graph.request.cohort = p.first;
      graph.request.comparison = p.entry;
      // The pair's final relationship picks the graph: 0 draws the parallel model, 1 the one that
      // is not.
      graph.request.relationship = p.parallel ? 0 : 1;
      graph.fileName = knGraphFiles::GetCohortGraphFileName(sGraphFile, CohortLabel(handler, p.first),
                                                            CohortLabel(handler, p.second));
      return true;
    }
    if (g > NumCohorts(handler)) return false;
    graph.request.cohort = g - 1;
    graph.fileName = knGraphFiles::GetCohortGraphFileName(sGraphFile, CohortLabel(handler, g - 1));
    return true;
  }
  // Pairwise sessions have no numbering for all models, so they give no file in that mode.
  if (mode != GraphExportMode::All || IsPairwise(s)) return false;
  // Every model of every cohort: per cohort its sub-models in record order,
  // each with every model from NV_MIN_KNOTS up.
  const int minK = s.GetInt(knSession::NV_MIN_KNOTS);
  const int models = s.GetInt(knSession::NV_MAX_KNOTS) - minK + 1;
  const int perCohort = models * layout.GetRecordsPerCohort();
  // Testing models first also keeps the divisions below from running with a zero or negative
  // divisor.
  if (models < 1 || g > NumCohorts(handler) * perCohort) return false;
  const int cohort = (g - 1) / perCohort;
  // With 4 models and 2 records per cohort, g = 14 gives cohort 13 / 8 = 1, block 5 / 4 = 1 and,
  // from a minimum of 0, k = 13 % 4 = 1.
  const int block = ((g - 1) % perCohort) / models;
  const int k = minK + (g - 1) % models;
  const knCalcData& record = handler.GetCalcData(layout.GetRecordIndex(cohort, block));
  // The number stays reserved although it has no file, so false here does not mean that later
  // numbers are empty too.
  if (k - minK >= record.GetNumModels()) return false;  // above the cohort's own maximum
  const bool sub = layout.IsJCR() || layout.IsDelay();
  // Only sub-models are dropped when the analysis failed; a plain cohort goes on and passes its
  // state to the file name instead.
  if (sub && !record.GetIsThisAGoodCohort()) return false;
  const std::string prefix = sub ? SubModelName(s, layout, block) + ": " : "";
  graph.request.cohort = cohort;
  graph.request.trendknots = k;
  // Limits Draw to this sub-model; left at -1, it would put the others into the same image.
  if (sub) graph.request.subModel = block;
  graph.fileName = knGraphFiles::GetModelGraphFileName(
      sGraphFile, CohortLabel(handler, cohort), knGraphFiles::GetTrendknotName(prefix, k, record.GetIsThisAGoodCohort()));
  return true;
}

}  // namespace knCohortGraph
