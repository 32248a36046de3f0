// The Trends tab of knOutputDisplayManager.

#include <string>
#include <vector>

#include <algorithm>

#include "core/OneDimensionArray.h"
#include "display/knAAPCTools.h"
#include "engine/actions/ComparisonAAPC.h"
#include "display/knGraphTexts.h"
#include "display/knOutputDisplayManager.h"
#include "display/knOutputDisplayManagerView.h"
#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knDisplayAAPCs.h"
#include "results/knTable.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {
using ODO = OutputDisplayOptions;
// Marks a statistic or p-value that was not computed. It is compared with ==, so it must be
// exactly the value that the results store.
constexpr double kMissing = -1e30;

}  // namespace

void knOutputDisplayManager::LoadTrendGrids(const View& view, bool& bAPCMissing, bool& bAAPCMissing) {
  const knSession& s = *Session();
  bool anyGood = false;
  for (const Shown& m : view.models) anyGood = anyGood || m.Good();
  const knCalcData* last = view.Last();
  // With m_bDelay set, the note appears only if none of the shown models is good; otherwise the
  // last record alone decides. The method does not return here, so good cohorts are still listed
  // below the note.
  if (last != nullptr && (m_bDelay ? !anyGood : !last->GetIsThisAGoodCohort())) {
    SetLabelText(lblTrendsTabNote, last->GetCohortBadDescription());
    SetLabelVisibility(lblTrendsTabNote, true);
  }
  SetCustomGroupLabel(view.cohort);
  // One fit to list in the grids, with the index of the model shown. The record is borrowed from
  // the view and must outlive this call.
  struct Entry {
    const knCalcData* record;
    int model;
    std::string label;
    std::string colour;
  };
  std::vector<Entry> entries;
  // When a comparison shows the parallel fit, the combined model stands for both cohorts and is
  // the single entry. In all other cases each good cohort contributes its own. Bad records are
  // dropped here, so the grids below only have to check the model index.
  if (view.comparison && view.parallelShown) {
    if (view.combined->GetIsThisAGoodCohort()) entries.push_back({view.combined.get(), view.combinedModel, "Combined", "White"});
  } else {
    for (const Shown& m : view.models)
      if (m.Good()) entries.push_back({m.record.get(), m.model, m.label, m.colour});
  }
  // GetModel is called only after this test has passed. An entry that fails it is skipped in the
  // trendknot grid, but gets a row of dashes in the APC and AAPC grids.
  auto valid = [](const Entry& e) { return e.model >= 0 && e.model < e.record->GetNumModels(); };
  const bool hideCohort = view.plainCohort && (view.cohortName.empty() || view.cohortName == "All");
  const bool empiricalMethod = s.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
  const bool finalOnly = s.GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY);
  // Tells for a single entry whether its intervals come from the empirical quantile method. When
  // that is limited to the final model and the best fit has index 2, an entry showing index 1
  // counts as not empirical and keeps its test statistic.
  auto empirical = [&](const Entry& e) {
    return empiricalMethod && (!finalOnly || e.model == e.record->GetBestFitModelIndex());
  };
  KnString capitalised, abbrev;
  s.GetIntervalName(capitalised, knSession::INTERVAL_CAPITALISED);
  s.GetIntervalAbbrev(abbrev, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
  const std::string pc = abbrev.GetCString();
  const std::string name = capitalised.GetCString();
  // Gives a single blank for a missing p-value, so the number of the marker is never printed.
  auto pvalue = [&](double p, int prec) {
    if (p == kMissing) return std::string(" ");
    return RegionFormatValue(knTableText::PValue(p, prec, true));
  };
  auto columns = [&](int grid, int n) {
    SetGridColumnCount(grid, n);
    for (int c = 0; c < n; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
  };

  // 1. Estimated trendknots.
  bool anyKnot = false;
  // Looked up over all entries beforehand, so that the grid and its title stay hidden when no
  // shown model has a trendknot.
  for (const Entry& e : entries) anyKnot = anyKnot || (valid(e) && e.record->GetModel(e.model).GetNumTrendknots() > 0);
  if (OptionOn(ODO::OO_TREND_SHOW_KNOTS) && anyKnot) {
    const int grid = dgvTrdEstimatedTrendknotsGrid;
    const int prec = Option(ODO::OO_TREND_KNOT_PREC);
    columns(grid, 5);
    for (const Entry& e : entries) {
      if (!valid(e)) continue;
      const knTable& t = e.record->GetModel(e.model);
      for (uint32_t k = 0; k < t.GetNumTrendknots(); ++k) {
        const int row = AppendRow(grid);
        SetGridRowBackColor(grid, row, e.colour);
        SetGridValue(grid, 0, row, e.label);
        SetGridValue(grid, 1, row, knTableText::Integer(k + 1));
        SetGridValue(grid, 2, row, XText(t.GetTrendknot(k).GetValue(), prec, 14));
        SetGridValue(grid, 3, row, XText(t.GetTrendknot(k).GetLower(), prec, 14));
        SetGridValue(grid, 4, row, XText(t.GetTrendknot(k).GetUpper(), prec, 14));
      }
    }
    SetGridVisibility(grid, true);
    SetLabelVisibility(lblTrdEstimatedTrendknotsTitle, true);
  }

  // Percent changes are derived from the slopes of a log-linear model, so without one the method
  // ends after the trendknots. The custom name is cleared here as well as at the normal end, so it
  // does not carry over to the next load.
  if (!s.GetBool(knSession::NV_LOG_MODEL) || entries.empty()) {
    m_sCustomAgeName.clear();
    return;
  }
  bool anyEmpirical = false;
  // The column headers are shared by all rows, so one empirical entry is enough to switch them to
  // wording that does not mention t. The cells are still decided for each entry.
  for (const Entry& e : entries) anyEmpirical = anyEmpirical || empirical(e);
  const char* statHeader13 = anyEmpirical ? "Test Statistic" : "Test Statistic (t)";
  const char* pHeader13 = anyEmpirical ? "P-Value" : "Prob > |t|";

  // 2. APCs.
  {
    const int grid = dgvTrdAPCGrid;
    const int rangePrec = Option(ODO::OO_TREND_APC_RANGE_PREC);
    const int prec = Option(ODO::OO_TREND_APC_PREC);
    const int pPrec = Option(ODO::OO_TREND_T_PVALUE_PREC);
    columns(grid, 9);
    SetLabelText(lblTrdAPCTitle, name + " Percent Change (" + pc + ")");
    SetGridColumnHeaderText(grid, 4, pc);
    SetGridColumnHeaderText(grid, 7, statHeader13);
    SetGridColumnHeaderText(grid, 8, pHeader13);
    std::string footnote;
    for (const Entry& e : entries) {
      if (!valid(e)) {
        const int row = AppendRow(grid);
        SetGridValue(grid, 0, row, e.label);
        for (int c = 1; c < 9; ++c) SetGridValue(grid, c, row, "-");
        bAPCMissing = true;
        continue;
      }
      const bool emp = empirical(e);
      // Each valid entry replaces the text, so the footnote under the grid is that of the last
      // valid entry, and stays empty if there is none.
      footnote = knGraphTexts::GetAPCFootnote(s, knGraphTexts::TAB_TRENDS, emp,
                                              s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS));
      const knTable& t = e.record->GetModel(e.model);
      for (uint32_t i = 0; i < t.GetNumLineSegments(); ++i) {
        const knLineSegment& seg = t.GetLineSegment(i);
        const knEstValue& apc = seg.GetAPC();
        const int row = AppendRow(grid);
        SetGridRowBackColor(grid, row, e.colour);
        SetGridValue(grid, 0, row, e.label);
        SetGridValue(grid, 1, row, knTableText::Integer(i + 1));
        SetGridValue(grid, 2, row, XText(seg.GetRange().GetStart(), rangePrec, 14));
        SetGridValue(grid, 3, row, XText(seg.GetRange().GetEnd(), rangePrec, 14));
        SetGridValue(grid, 4, row, Number(14, prec, apc.GetValue()) + (seg.IsAPCSignificant() ? "*" : ""));
        // Without a valid interval the estimate in column 4 is kept, and only the limits, the
        // statistic and the p-value become dashes. The flag tells the caller that some values are
        // missing.
        if (!apc.HasValidCI()) {
          for (int c = 5; c < 9; ++c) SetGridValue(grid, c, row, "-");
          bAPCMissing = true;
          continue;
        }
        SetGridValue(grid, 5, row, Number(14, prec, apc.GetLower()));
        // An upper limit beyond 1e49 stands for an unbounded interval and is written as a word,
        // not as a very long number.
        SetGridValue(grid, 6, row, apc.GetUpper() > 1e49 ? "Infinity" : Number(14, prec, apc.GetUpper()));
        SetGridValue(grid, 7, row,
                     emp ? "--" : apc.GetTestStat() == kMissing ? " " : Number(14, prec, apc.GetTestStat()));
        SetGridValue(grid, 8, row, pvalue(apc.GetPValue(), pPrec));
      }
    }
    SetLabelText(lblTrdAPCFootnote, footnote);
    SetGridVisibility(grid, true);
    for (int l : {lblTrdAPCTitle, lblTrdAPCFootnote}) SetLabelVisibility(l, true);
    SetLabelVisibility(lblAPCFootnoteHelp, anyEmpirical);
  }

  // 3. AAPCs, recomputed for the session's current ranges.
  {
    const int grid = dgvTrdAAPCGrid;
    const int rangePrec = Option(ODO::OO_MODEL_SEGMENT_RANGE_PREC);
    const int prec = Option(ODO::OO_MODEL_AAPC_PREC);
    const int pPrec = Option(ODO::OO_TREND_PVALUE_PREC);
    columns(grid, 9);
    SetLabelText(lblTrdAAPCTitle, "Average " + name + " Percent Change (A" + pc + ")");
    SetGridColumnHeaderText(grid, 4, "A" + pc);
    SetGridColumnHeaderText(grid, 7, anyEmpirical ? "Test Statistic" : "Test Statistic~");
    SetGridColumnHeaderText(grid, 8, anyEmpirical ? "P-Value" : "P-Value~");
    for (const Entry& e : entries) {
      if (!valid(e)) {
        const int row = AppendRow(grid);
        SetGridValue(grid, 0, row, e.label);
        for (int c = 1; c < 9; ++c) SetGridValue(grid, c, row, "-");
        bAAPCMissing = true;
        continue;
      }
      const bool emp = empirical(e);
      const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(*e.record, e.model, s);
      std::vector<std::string> labels;
      // The labels are built separately from the values and are matched to them by position below.
      // A value beyond the end of the labels gets an empty text.
      Trendknot_MS_ExcelFuncs::CreateAAPCRangeLabels(
          s, e.record->GetModel(e.model), e.record->IsCohortJumpRun() || e.record->IsCohortComparabilityRun(), labels);
      for (uint32_t a = 0; a < aapcs.GetNumElements(); ++a) {
        const knAAPCValue& v = aapcs.GetElement(a);
        const knEstValue& aapc = v.GetAAPC();
        const int row = AppendRow(grid);
        SetGridRowBackColor(grid, row, e.colour);
        SetGridValue(grid, 0, row, e.label);
        SetGridValue(grid, 1, row, a < labels.size() ? labels[a] : "");
        SetGridValue(grid, 2, row, XText(v.GetRangeStart(), rangePrec, 14));
        SetGridValue(grid, 3, row, XText(v.GetRangeEnd(), rangePrec, 14));
        // There are two levels of missing values. An invalid range has no estimate at all, so the
        // dashes start at column 4; a valid range without an interval, handled next, keeps its
        // estimate and has dashes from column 5.
        if (!v.HasValidRange()) {
          for (int c = 4; c < 9; ++c) SetGridValue(grid, c, row, "-");
          bAAPCMissing = true;
          continue;
        }
        SetGridValue(grid, 4, row, Number(14, prec, aapc.GetValue()) + (v.IsAAPCSignificant() ? "*" : ""));
        if (!aapc.HasValidCI()) {
          for (int c = 5; c < 9; ++c) SetGridValue(grid, c, row, "-");
          bAAPCMissing = true;
          continue;
        }
        SetGridValue(grid, 5, row, Number(14, prec, aapc.GetLower()));
        SetGridValue(grid, 6, row, aapc.GetUpper() > 1e49 ? "Infinity" : Number(14, prec, aapc.GetUpper()));
        SetGridValue(grid, 7, row,
                     emp ? "--" : aapc.GetTestStat() == kMissing ? " " : Number(14, prec, aapc.GetTestStat()));
        SetGridValue(grid, 8, row, pvalue(aapc.GetPValue(), pPrec));
      }
    }
    char alpha[64];
    std::snprintf(alpha, sizeof alpha, "%1.2f", s.GetDouble(knSession::NV_AAPC_SIG_LEVEL));
    // The second line explains the mark that is in use: "--" stands in the statistic cells of
    // empirical rows, while "~" stands in the two headers when no entry is empirical.
    const std::string line2 = anyEmpirical ? "-- Test Statistic not available for the Empirical Quantile method."
                                           : "~ If the A" + pc +
                                                 " is within one segment, the t-distribution is used. Otherwise, the "
                                                 "normal (z) distribution is used.";
    SetLabelText(lblTrdAAPCFootnote, "* Indicates that the A" + pc +
                                         " is significantly different from zero at the alpha = " + alpha +
                                         " level.\n" + line2);
    SetGridVisibility(grid, true);
    for (int l : {lblTrdAAPCTitle, lblTrdAAPCFootnote}) SetLabelVisibility(l, true);
    SetLabelVisibility(lblAAPCFootnoteHelp, anyEmpirical);
  }

  // 4. The difference of the two cohorts' AAPCs over the combined fit's
  // ranges.
  if (view.comparison && view.models.size() == 2 && view.models[0].Good() && view.models[1].Good() &&
      view.models[0].Valid() && view.models[1].Valid() && view.combined->GetIsThisAGoodCohort() &&
      view.combinedModel >= 0 && view.combinedModel < view.combined->GetNumModels()) {
    const int grid = dgvTrdAAPCCompGrid;
    const int rangePrec = Option(ODO::OO_MODEL_SEGMENT_RANGE_PREC);
    const int prec = Option(ODO::OO_MODEL_AAPC_PREC);
    const int pPrec = Option(ODO::OO_TREND_PVALUE_PREC);
    const double alpha = s.GetDouble(knSession::NV_AAPC_SIG_LEVEL);
    columns(grid, 9);
    const knCalcData& combined = *view.combined;
    // Only the ranges of these values are used. The combined fit's own AAPCs are not shown here;
    // each range is passed on so that both cohort models are compared over the same interval.
    const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(combined, view.combinedModel, s);
    std::vector<std::string> labels;
    Trendknot_MS_ExcelFuncs::CreateAAPCRangeLabels(s, combined.GetModel(view.combinedModel),
                                                   combined.IsCohortJumpRun() || combined.IsCohortComparabilityRun(),
                                                   labels);
    for (uint32_t a = 0; a < aapcs.GetNumElements(); ++a) {
      const knAAPCValue& v = aapcs.GetElement(a);
      ComparisonAAPC comparison;
      Trendknot_MS_ExcelFuncs::CompareModelAAPCs(view.models[0].Model(), view.models[1].Model(), v.GetRangeStart(),
                                                 v.GetRangeEnd(), alpha, comparison);
      // The row takes its difference, limits, statistic and p-value from row 4 of the result
      // matrix, so these positions must follow the layout that CompareModelAAPCs fills.
      const kn::Matrix& r = comparison.mResults;
      const int row = AppendRow(grid);
      // Without the blanks of the fixed width, as in the other trend grids.
      auto wide = [&](double d) { return Number(14, prec, d); };
      SetGridValue(grid, 0, row, "Comparison");
      SetGridValue(grid, 1, row, a < labels.size() ? labels[a] : "");
      SetGridValue(grid, 2, row, Number(14, rangePrec, v.GetRangeStart()));
      SetGridValue(grid, 3, row, Number(14, rangePrec, v.GetRangeEnd()));
      SetGridValue(grid, 4, row, wide(r(4, 1)) + (comparison.IsAAPCSignificant() ? "*" : ""));
      SetGridValue(grid, 5, row, wide(r(4, 5)));
      SetGridValue(grid, 6, row, wide(r(4, 6)));
      SetGridValue(grid, 7, row, wide(r(4, 8)));
      SetGridValue(grid, 8, row, pvalue(r(4, 9), pPrec));
    }
    char level[64];
    std::snprintf(level, sizeof level, "%1.2f", alpha);
    SetLabelText(lblTrdAAPCCompFootnote,
                 std::string("* Indicates that the AAPC Difference is significantly different from zero at the alpha = ") +
                     level + " level.");
    SetGridVisibility(grid, true);
    for (int l : {lblTrdAAPCCompTitle, lblTrdAAPCCompFootnote}) SetLabelVisibility(l, true);
  }
  // The custom name is needed only while the grids are being filled; the early return above clears
  // it in the same way.
  m_sCustomAgeName.clear();
}
