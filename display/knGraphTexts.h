#pragma once
// knGraphTexts: the texts that the graph manager shares with the result
// tables and the report: the names of the sub-models of a jump /
// comparability-ratio run, the APC and slope footnotes and the final
// selected models of a cohort. The graph manager's operations of the same
// names call these.
// Thread safety: stateless; the handler is read (its records are read from
// its file), so one thread at a time per handler.

#include <string>

class knCalcHandler;
class knSession;

class knGraphTexts {
 public:
  // Output tabs the footnotes are asked for.
  enum FootnoteTab : int { TAB_GRAPH = 0, TAB_DATA = 1, TAB_MODEL = 2, TAB_TRENDS = 3, TAB_SELECTION = 4, TAB_CLUSTER = 5 };

  // 0 "Jump Model" ("CR Model" for NV_JUMP_CR_MODEL 2 or 5), 1 "CR Model"
  // ("Standard Trendknot Model" for 4 or 5), 2 "Standard Trendknot Model",
  // otherwise "".
  static std::string GetJCRName(const knSession& session, int i);
  // "Delay " + GetJCRName(i) for i < k, "Non-Delay " + GetJCRName(i - k)
  // for k <= i < 2k, otherwise "".
  static std::string GetJCRDelayNonDelayName(const knSession& session, int i);
  // Splits slot i as GetJCRDelayNonDelayName does; false (and false, false,
  // -1) outside 0 .. 2k-1.
  static bool GetJCRDelayNonDelayValues(const knSession& session, int i, bool& bDelay, bool& bNonDelay,
                                        int& iSubModel);

  // "* Indicates that the <interval> Percent Change (<I>PC) is significantly
  // different from zero at the alpha = <NV_APC_SIG_LEVEL %1.2f> level.",
  // with the empirical-quantile line on the Trends tab, or the excluded
  // points line on the Graph tab.
  static std::string GetAPCFootnote(const knSession& session, int iTab, bool bEmpirical, bool bExcludedPoints);
  // "* Indicates that the Slope is significantly different from zero at the
  // alpha = <NV_APC_SIG_LEVEL %1.2f> level" (no final period).
  static std::string GetSlopeFootnote(const knSession& session);

  // The adjustment group's own label of cohort iCohort when the session
  // has adjustment-group labels: the label of adjustment format iCohort
  // modulo their number; otherwise "".
  static std::string GetCustomGroupName(const knSession& session, int iCohort);

  // The final selected models of cohort iCohort (a by-group of the tree)
  // and, in a pairwise run, of its comparison entry iComparison: trendknot
  // counts, -1 where there is none. Comparison is-parallel is always false.
  static void GetBestFitTrendknots(knCalcHandler& handler, int iCohort, int iComparison, int& iTrendknots,
                                   int aiSubModels[6], bool& bCohortHasModels, bool& bComparisonParallel,
                                   bool abHasModels[6], bool bForceComparisonType, bool bParallelComparison,
                                   bool bIgnoreMADWDInvalid);
};
