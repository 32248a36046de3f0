/*
 * Turns the checked tree records into the description of one graph, and splits a drawn chart back
 * into its cohorts. The first checked record decides the cohort, its name and the main number of
 * knots. Slots then hold the sub-models, or slot 0 the second cohort of a comparison; unused slots
 * keep -1 knots and an empty name.
 */
#include "forms/frmOutputGraph.h"

#include <algorithm>

#include "display/knChart.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "forms/knCohortTree.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

frmOutputGraph::Set frmOutputGraph::SetOf(const knCohortTree& tree,
                                          const std::vector<const knCohortTreeRecord*>& checked) const {
  const knSession& session = *handler_.GetSession();
  const knCohortRecordLayout layout(session);
  Set set;
  // The list must not be empty, since its first record is read without a test.
  set.cohort = checked.front()->giCohortIndex;
  const knCalcData& first = handler_.GetCalcData(layout.GetRecordIndex(set.cohort, 0));
  // A jump / comparability-ratio or delay cohort is named without the
  // analysis type its records add as a last by-variable.
  set.fullName = layout.HasSubModelByVariable() ? first.GetCohortLabelAllButLastByVar() : first.GetCohortLabelFull();
  if (set.fullName.empty()) set.fullName = checked.front()->gsFullCohortName;
  set.trendknots = checked.front()->giTrendknotIndex;
  if (layout.IsJCR() || layout.IsDelay()) {
    // One slot per checked sub-model (or delay half) of the cohort.
    for (const knCohortTreeRecord* r : checked) {
      const int slot = r->giBlock;
      // Checks in another cohort or outside the slot range are skipped. Two checks in the same
      // slot leave the later one in place.
      if (slot < 0 || slot >= kSlots || r->giCohortIndex != set.cohort) continue;
      set.knots[slot] = r->giTrendknotIndex;
      if (layout.IsJCR())
        set.names[slot] = layout.IsDelay() ? knGraphTexts::GetJCRDelayNonDelayName(session, slot)
                                           : knGraphTexts::GetJCRName(session, slot);
      else
        set.names[slot] = slot == 0 ? "Delay" : "Non-Delay";
    }
  } else if (session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1) {
    // A negative entry is taken as 0, which means no pair: the second cohort's name and knots then
    // stay unset.
    set.comparison = std::max(0, tree.GetComparisonEntry());
    set.relationship = tree.GetComparisonRelationshipIndex();
    // With checks of 2 and 3 knots, relationship 1 draws the second cohort with 3, while any other
    // relationship uses 2 for both.
    if (set.comparison >= 1) {
      const KnVector<knCalcData*>& records = handler_.GetCalcDataVector(set.cohort, set.comparison);
      if (records.GetNumElements() >= 2) set.names[0] = records.GetElement(1)->GetCohortLabelFull();
      // Not parallel: the second cohort's own model is the second check.
      set.knots[0] = set.relationship == 1 && checked.size() >= 2 ? checked[1]->giTrendknotIndex : set.trendknots;
    }
  }
  return set;
}

int frmOutputGraph::SeriesPerCohort() const { return GetMaxKnots() + 2; }

int frmOutputGraph::GetMaxKnots() const { return handler_.GetSession()->GetInt(knSession::NV_MAX_KNOTS); }

std::vector<std::vector<std::string>> frmOutputGraph::ObservedPointLabels(const knChart& chart) const {
  const int perCohort = SeriesPerCohort();
  std::vector<std::vector<std::string>> labels;
  // Steps from one cohort's observed series to the next: with at most 3 knots each cohort holds 5
  // series, so 0, 5 and 10 are read. The chart must keep that layout or fitted series would be
  // taken for observed points.
  for (size_t s = 0; s < chart.series.size(); s += static_cast<size_t>(perCohort)) {
    std::vector<std::string> cohort;
    for (const knChartPoint& p : chart.series[s].points) cohort.push_back(p.label);
    labels.push_back(std::move(cohort));
  }
  return labels;
}
