/*
 * Produces the wording and the selected trendknot counts shown with results. A sub-model slot is
 * first split into delay kind and analysis type, and GetJCRName then words the type; footnotes are
 * put together from session settings. GetBestFitTrendknots reads the handler by one of three
 * routes: jump / CR or delay runs, a pairwise comparison entry, or a plain cohort. Which outputs
 * it fills depends on the route.
 */
#include "display/knGraphTexts.h"

#include <cstdio>

#include "core/KnCallpath.h"
#include "display/knAAPCTools.h"
#include "display/knCohortRecordLayout.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knOutputGraphManager";
// The first program version that keeps the excluded points per group.
constexpr double kExcludeDataPointsAdded = 5.031;

std::string Alpha(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%1.2f", d);
  return text;
}

std::string IntervalName(const knSession& session) {
  KnString name;
  session.GetIntervalName(name, knSession::INTERVAL_AS_STORED);
  return name.GetCString();
}

std::string Abbrev(const knSession& session) {
  KnString abbrev;
  session.GetIntervalAbbrev(abbrev, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
  return abbrev.GetCString();
}

}  // namespace

std::string knGraphTexts::GetJCRName(const knSession& session, int i) {
  const int32_t type = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  // A slot's meaning depends on the type: slot 1 is the CR model in a jump, CR and standard run,
  // but the standard model when only one of jump and CR is paired with it. Whether the type has a
  // slot i is left to the caller.
  switch (i) {
    case 0: return type == knSession::JC_CR || type == knSession::JC_CR_STANDARD ? "CR Model" : "Jump Model";
    case 1:
      return type == knSession::JC_JUMP_STANDARD || type == knSession::JC_CR_STANDARD ? "Standard Trendknot Model"
                                                                                      : "CR Model";
    case 2: return "Standard Trendknot Model";
    default: return "";
  }
}

bool knGraphTexts::GetJCRDelayNonDelayValues(const knSession& session, int i, bool& bDelay, bool& bNonDelay,
                                             int& iSubModel) {
  const int k = knCohortRecordLayout::GetCohortOffsetForJCR(session.GetInt(knSession::NV_JUMP_CR_MODEL));
  // Set before the range test so that a rejected slot leaves defined outputs.
  bDelay = bNonDelay = false;
  iSubModel = -1;
  // The delay setting is not consulted. With k = 3, slot 4 is non-delay and sub-model 1; without a
  // jump / CR model k is 1 and slots 0 and 1 pass.
  if (i < 0 || i >= 2 * k) return false;
  bDelay = i < k;
  bNonDelay = !bDelay;
  iSubModel = i % k;
  return true;
}

std::string knGraphTexts::GetJCRDelayNonDelayName(const knSession& session, int i) {
  bool delay = false, nonDelay = false;
  int sub = -1;
  if (!GetJCRDelayNonDelayValues(session, i, delay, nonDelay, sub)) return "";
  return (delay ? "Delay " : "Non-Delay ") + GetJCRName(session, sub);
}

std::string knGraphTexts::GetCustomGroupName(const knSession& session, int iCohort) {
  const int n = session.GetNumAdjustmentFormats();
  // Testing n here keeps the modulo below from dividing by zero; with 3 formats, cohort 7 takes
  // the label of format 1.
  if (!session.GetAdjGroupLabels().GetHasAdjustGroupLabels() || n == 0 || iCohort < 0) return "";
  const KnString label = session.GetAdjustmentFormat(iCohort % n).label;
  return label.GetCString() ? label.GetCString() : "";
}

std::string knGraphTexts::GetAPCFootnote(const knSession& session, int iTab, bool bEmpirical, bool bExcludedPoints) {
  const std::string name = IntervalName(session);
  std::string text = "* Indicates that the " + name + " Percent Change (" + Abbrev(session) +
                     ") is significantly different from zero at the alpha = " +
                     Alpha(session.GetDouble(knSession::NV_APC_SIG_LEVEL)) + " level.";
  if (bEmpirical && iTab == TAB_TRENDS) {
    text += "\n -- Test Statistic not available for the Empirical Quantile method.";
  } else if (bExcludedPoints && iTab == TAB_GRAPH && session.GetProgramVersAsDouble() >= kExcludeDataPointsAdded) {
    const KnVector<KnVector<ExcludedDataPointValue>> groups = session.GetEntireExcludedDataPointValueVector();
    if (groups.GetNumElements() > 0) {
      // Group 0 alone is listed; the function is given no cohort by which to choose another.
      const KnVector<ExcludedDataPointValue>& group = groups.GetElement(0);
      text += "\n ";
      text += group.GetNumElements() > 1 ? "# The following Observed Y Values were excluded from the model fitting: "
                                         : "# The following Observed Y Value was excluded from the model fitting: ";
      text += " ";
      for (uint32_t v = 0; v < group.GetNumElements(); ++v) {
        if (v > 0) text += ", ";
        text += group.GetElement(v).xValue.GetCString();
      }
    }
  }
  return text;
}

std::string knGraphTexts::GetSlopeFootnote(const knSession& session) {
  return "* Indicates that the Slope is significantly different from zero at the alpha = " +
         Alpha(session.GetDouble(knSession::NV_APC_SIG_LEVEL)) + " level";
}

void knGraphTexts::GetBestFitTrendknots(knCalcHandler& handler, int iCohort, int iComparison, int& iTrendknots,
                                        int aiSubModels[6], bool& bCohortHasModels, bool& bComparisonParallel,
                                        bool abHasModels[6], bool bForceComparisonType, bool bParallelComparison,
                                        bool bIgnoreMADWDInvalid) {
  KnWithCallpath("GetBestFitTrendknots()", kClass, [&] {
    // Outputs get their "nothing found" values first, because the routes below return early and
    // leave what they do not fill.
    iTrendknots = -1;
    bCohortHasModels = false;
    bComparisonParallel = false;
    for (int j = 0; j < knCohortRecordLayout::kNumSubModelSlots; ++j) {
      aiSubModels[j] = -1;
      abHasModels[j] = false;
    }
    const knSession& session = *handler.GetSession();
    // With one permutation or fewer the counts stay -1, while the has-models flags are still set.
    const bool reportIndex = session.GetInt(knSession::NV_NUM_PERMUTATIONS) > 1;
    const knCohortRecordLayout layout(session);
    if (layout.IsJCR() || layout.IsDelay()) {
      for (int s = 0; s < layout.GetRecordsPerCohort() && s < knCohortRecordLayout::kNumSubModelSlots; ++s) {
        const int index = layout.GetRecordIndex(iCohort, s);
        if (index >= handler.GetNumBaseCohorts()) break;
        const knCalcData& record = handler.GetCalcData(index);
        if (!record.GetIsThisAGoodCohort()) continue;
        abHasModels[s] = true;
        if (!reportIndex || !handler.GetIsCohortOk(index)) continue;
        int best = record.GetBestFit();
        // The failed-model test applies here to delay-only runs, not to jump / CR ones.
        if (!layout.IsJCR() && bIgnoreMADWDInvalid &&
            Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex(session, &record, best))
          best = -1;
        aiSubModels[s] = best;
      }
      // iTrendknots and bCohortHasModels are still -1 and false here, so for such runs callers
      // must read the arrays.
      return;
    }
    // Comparison entry 0 falls through to the plain route, which reports record iCohort itself.
    if (session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1 && iComparison >= 1) {
      bool first = false, second = false, third = false, parallel = false;
      int bestFirst = -1, bestSecond = -1, bestThird = -1;
      handler.GetCalcData_GetComparisonInfo(iCohort, iComparison, first, second, third, parallel, bestFirst,
                                            bestSecond, bestThird);
      const int minK = session.GetInt(knSession::NV_MIN_KNOTS);
      // Comparison results are model indexes, unlike GetBestFit, whose value is used unchanged:
      // index 2 with a minimum of 1 knot is 3 trendknots, and a negative index becomes -1.
      auto count = [&](int modelIndex) { return modelIndex < 0 ? -1 : modelIndex + minK; };
      const bool asParallel = bForceComparisonType ? bParallelComparison : parallel;
      // A parallel comparison uses the third result alone, so the same count goes to iTrendknots
      // and slot 0.
      if (asParallel) {
        if (third) {
          bCohortHasModels = abHasModels[0] = true;
          if (reportIndex) iTrendknots = aiSubModels[0] = count(bestThird);
        }
      } else {
        // Otherwise the first result goes to the single outputs and the second to slot 0, each
        // with its own flag, so one can be present without the other.
        if (first) {
          bCohortHasModels = true;
          if (reportIndex) iTrendknots = count(bestFirst);
        }
        if (second) {
          abHasModels[0] = true;
          if (reportIndex) aiSubModels[0] = count(bestSecond);
        }
      }
      return;
    }
    const knCalcData& record = handler.GetCalcData(iCohort);
    if (!record.GetIsThisAGoodCohort()) return;
    bCohortHasModels = true;
    if (!reportIndex || !handler.GetIsCohortOk(iCohort)) return;
    iTrendknots = record.GetBestFit();
    if (bIgnoreMADWDInvalid && Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex(session, &record, iTrendknots))
      iTrendknots = -1;
  });
}
