/*
 * Turns the records behind a handler into the plain description that the cohort tree is built
 * from. The observation counts go into the session first, then one pass over the cohorts fills
 * labels, flags, trendknot range and blocks, and a last pass adds the pairs of a comparison run.
 * The counts must come first because the upper end of a cohort's trendknot range is asked from the
 * session inside the pass.
 */
#include "forms/knCohortTreeSource.h"

#include "core/KnCallpath.h"
#include "core/knProgressTracker.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

void knLoadCohortObservations(knCalcHandler& handler) {
  KnWithCallpath("knLoadCohortObservations()", "knCohortTreeSource", [&] {
    knSession& session = *handler.GetSession();
    // The session's own list of counts serves as the mark that loading is done, so a second call
    // appends nothing.
    if (session.GetNumObservationCohorts() > 0) return;
    const bool clusters = session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2 || session.GetBool(knSession::NV_CUSTOM_GROUPS);
    knCombos& combos = handler.GetCombosToUpdate();
    // Decided once before the loop, since the labels added inside it belong to the very list whose
    // count is tested here.
    const bool addLabels = clusters && combos.GetNumClusterCohortLabels() == 0;
    const int n = clusters ? handler.GetNumBaseCohorts() : combos.GetNumCombinations();
    for (int i = 0; i < n; ++i) {
      session.AddCohortNumObservations(handler.GetCalcData_ModelGraphMatrixNRows(i, 0, 0));
      if (addLabels) combos.AddClusterCohortLabel(handler.GetCalcData(i).GetCohortLabel());
    }
  });
}

knCohortTreeInput knMakeCohortTreeInput(knCalcHandler& handler, bool numericValues, knProgressTracker* tracker) {
  return KnWithCallpath("knMakeCohortTreeInput()", "knCohortTreeSource", [&] {
    knLoadCohortObservations(handler);
    knCohortTreeInput input;
    const knSession& session = *handler.GetSession();
    const knCohortRecordLayout layout(session);
    const int perCohort = layout.GetRecordsPerCohort();
    // Tested before the delay case because a jump / comparability-ratio run can have delay halves
    // as well; then only the names of its sub-models differ.
    if (layout.IsJCR()) {
      input.kind = knCohortTreeInput::kJumpCR;
      for (int s = 0; s < perCohort; ++s) {
        input.subModelNames.push_back(layout.IsDelay() ? knGraphTexts::GetJCRDelayNonDelayName(session, s)
                                                       : knGraphTexts::GetJCRName(session, s));
      }
    } else if (layout.IsDelay()) {
      input.kind = knCohortTreeInput::kDelay;
    }
    const int cohorts = handler.GetNumBaseCohorts() / perCohort;
    knCombos& combos = handler.GetCombosToUpdate();
    const bool hasCombos = combos.GetNumCombinations() > 0;
    if (tracker != nullptr) tracker->SetRange(0, 100);
    for (int c = 0; c < cohorts; ++c) {
      if (tracker != nullptr) {
        // A cancelled read leaves before the pairs are looked at, so a comparison run comes back
        // as kOrdinary and without comparisons.
        if (tracker->GetIsCancelled()) return input;
        // The product is formed in 64 bits so that it cannot overflow; cohort 3 of 8 gives 300 / 8
        // = 37.
        tracker->SetPosition(static_cast<int32_t>(static_cast<int64_t>(c) * 100 / cohorts));
      }
      knCohortTreeInput::Cohort cohort;
      const int first = layout.GetRecordIndex(c, 0);
      if (hasCombos) {
        KnString joined;
        const KnVector<KnString> parts = combos.GetLabelParts(first, &session, numericValues, joined);
        for (uint32_t i = 0; i < parts.GetNumElements(); ++i) cohort.labelParts.emplace_back(parts[i].GetCString());
        cohort.fullName = joined.GetCString();
      } else {
        cohort.fullName = "All";
      }
      cohort.analysed = handler.GetIsCohortOk(first);
      // The use list may be shorter than the number of cohorts; a cohort beyond its end counts as
      // not excluded.
      cohort.excluded = c < session.GetUserSelectedUseCohortSize() && !session.GetUserSelectedUseCohort(c);
      cohort.minKnots = session.GetInt(knSession::NV_MIN_KNOTS);
      cohort.maxKnots = session.GetMaxNumberOfTrendknotsForCohort(c);
      for (int s = 0; s < perCohort; ++s) {
        const knCalcData& record = handler.GetCalcData(layout.GetRecordIndex(c, s));
        knCohortTreeInput::Block block;
        block.hasModels = record.GetIsThisAGoodCohort() && record.GetNumModels() > 0;
        block.bestModelPosition = record.GetBestFitModelIndex();
        cohort.blocks.push_back(block);
      }
      input.cohorts.push_back(std::move(cohort));
    }
    // A pairwise comparison run: every pair A before B of a group, with the
    // pair's entry among A's comparisons.
    if (!layout.IsJCR() && !layout.IsDelay() && session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1 && hasCombos) {
      input.kind = knCohortTreeInput::kComparison;
      input.coincident = session.GetInt(knSession::NV_COMPARISON_TYPE) == 1;
      for (int a = 0; a < cohorts; ++a) {
        for (int e = 1; e < handler.GetNumCohortIndexEntries(a); ++e) {
          const KnVector<int32_t>& list = handler.GetComparisonCohortList(a, e);
          // Keeps a pair only at its lower cohort: 1 with 2 is taken at a = 1 and dropped at a =
          // 2. The entry number is not closed up over dropped entries, so if cohort 1 has partners
          // 0 and 2 in entries 1 and 2, its pair with 2 keeps entry 2.
          if (list.GetNumElements() < 2 || list[1] <= a) continue;
          knCohortTreeInput::Comparison pair;
          pair.first = a;
          pair.second = list[1];
          pair.entry = e;
          bool third = false;
          // The positions are passed as first, second, parallel, while the struct declares
          // parallel first; all three have the same type, so a swap would compile.
          handler.GetCalcData_GetComparisonInfo(a, e, pair.firstGood, pair.secondGood, third, pair.parallelSelected,
                                                pair.bestFirstPosition, pair.bestSecondPosition,
                                                pair.bestParallelPosition);
          input.comparisons.push_back(pair);
        }
      }
    }
    return input;
  });
}
