// The Model Selection, Comparison and Cross Cluster tabs of
// knOutputDisplayManager.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/knAAPCTools.h"
#include "display/knGraphTexts.h"
#include "display/knOutputDisplayManager.h"
#include "display/knOutputDisplayManagerView.h"
#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knClusterMADWD.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAdjustVarFormat.h"
#include "session/knSession.h"

namespace {

using ODO = OutputDisplayOptions;
// Outputs from this version on keep BIC, BIC3 and the weight of WBIC.
constexpr double kMoreModelSelectionColumnsAdded = 5.0;

// The method code indexes kNames directly, so the table must keep the order of the session's
// selection codes. A code outside 0 to 6 gives an empty text instead of reading beyond the seven
// entries.
const char* SelectionName(int method) {
  static const char* kNames[] = {"Permutation Test",         "BIC",          "Modified BIC", "BIC3",
                                 "Data Dependent Selection", "Weighted BIC-Alternative", "Weighted BIC"};
  return method >= 0 && method <= 6 ? kNames[method] : "";
}

// The text ends in a blank so that a caller can append "^" for the selected model: 2 gives "2
// Trendknot(s) ", then "2 Trendknot(s) ^". Where no mark follows, RightTrimmed can take the blank
// off again.
std::string Trendknots(int k) { return std::to_string(k) + " Trendknot(s) "; }

// The empty test has to come first, because back() is undefined on an empty string. A text made
// only of blanks ends up empty.
std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// "%.6f" (the six-decimal text form of a number).
std::string SixDecimals(double d) {
  // snprintf cuts a text that does not fit the buffer, and always terminates it. For example 2.5
  // becomes "2.500000".
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", d);
  return text;
}

}  // namespace

// ---- Model Selection tab -------------------------------------------------------------------

void knOutputDisplayManager::LoadBestFitGrids(const View& view, const std::string& sColour,
                                              bool& bAnyMADWDModelFailed) {
  const knSession& s = *Session();
  // Only the first shown record is tested, but with all its models, not just the displayed one.
  // The flag is set and never cleared here, so a failure found for one view survives later calls
  // that pass the same variable.
  if (s.GetBool(knSession::NV_MADWD) && !view.models.empty() && view.models.front().record != nullptr) {
    const knCalcData* first = view.models.front().record.get();
    for (int m = 0; m < first->GetNumModels(); ++m)
      if (Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithModelIndex(s, first, m)) bAnyMADWDModelFailed = true;
  }
  // One record to list. The pointer does not own the record, so the view must keep it alive until
  // the method returns. The comparison flag marks the combined fit, which needs its last test left
  // out and its excluded points counted twice.
  struct Entry {
    const knCalcData* record;
    std::string label;
    bool comparison;
  };
  std::vector<Entry> entries;
  // The combined fit goes in first because the selected-model grid below takes its label from
  // entries.front(). That access also means a view that is no comparison has to bring at least one
  // model.
  if (view.comparison) {
    entries.push_back({view.combined.get(), "Combined", true});
    for (const Shown& m : view.models) entries.push_back({m.record.get(), m.label, false});
  } else {
    // In multiple-model view each entry carries the selection's name instead of the model's own
    // label, so several models of one cohort share a label and listed() lets in only the first of
    // them.
    for (const Shown& m : view.models)
      entries.push_back({m.record.get(), view.multiView ? view.selectionName : m.label, false});
  }
  const knCalcData* last = view.Last();
  // In single view a bad cohort replaces the whole tab with its description. In multiple-model
  // view the method goes on, and the loop over the entries skips just the bad records.
  if (!view.multiView && last != nullptr && !last->GetIsThisAGoodCohort()) {
    SetLabelText(lblPermutationTabNote, last->GetCohortBadDescription());
    SetLabelVisibility(lblPermutationTabNote, true);
    return;
  }
  // In multiple-model view a cohort is listed once per grid.
  auto listed = [&](int grid, const std::string& label) {
    // Column 0 is where row() stores the label, so this must be asked before the entry's own rows
    // are appended; afterwards it would answer true for the entry itself.
    for (int r = 0; r < GetNumGridRows(grid); ++r)
      if (GetGridText(grid, 0, r) == label) return true;
    return false;
  };
  const int method = s.GetInt(knSession::NV_MODEL_SELECTION);
  // A cohort column that could only say "All" or nothing is hidden. The labels are still written
  // into it, since listed() reads them back from there.
  const bool hideCohort = view.plainCohort && (view.cohortName.empty() || view.cohortName == "All");
  const int prec = Option(ODO::OO_MODEL_FSTAT_PREC);
  // Stays 0 when the session has no excluded points, so the subtraction from the number of
  // observations below needs no case of its own.
  const int excluded = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS) ? s.GetExcludedDataPointsVectorSize() : 0;
  // Sets the number of columns and makes all of them visible again, apart from a hidden cohort
  // column. Columns that a selection method does not use must therefore be hidden after this call,
  // not before it.
  auto columns = [&](int grid, int n) {
    SetGridColumnCount(grid, n);
    for (int c = 0; c < n; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
  };
  auto row = [&](int grid, const std::string& label) {
    const int r = AppendRow(grid);
    SetGridRowBackColor(grid, r, sColour);
    SetGridValue(grid, 0, r, label);
    return r;
  };

  // Selected model.
  columns(dgvModelSelectedGrid, 11);
  // Only the label and the method name are filled in this grid, so the nine columns that columns()
  // has just shown are hidden again.
  for (int c = 2; c < 11; ++c) SetGridColumnVisibility(dgvModelSelectedGrid, c, false);
  if (!listed(dgvModelSelectedGrid, entries.front().label)) {
    const int r = row(dgvModelSelectedGrid, entries.front().label);
    SetGridValue(dgvModelSelectedGrid, 1, r, SelectionName(method));
  }
  SetGridVisibility(dgvModelSelectedGrid, true);
  SetLabelVisibility(lblModelSelectionMethodTitle, true);

  for (const Entry& e : entries) {
    const knCalcData& record = *e.record;
    // A bad record adds no rows to any grid below, but the entries after it are still listed.
    if (!record.GetIsThisAGoodCohort()) continue;
    const int best = record.GetBestFit();
    // Permutation tests (the comparison record's last test is the
    // comparison's own).
    {
      const int grid = dgvPermTestGrid;
      columns(grid, 9);
      // The comparison's own test is kept for LoadComparisonGrid, which reads it at GetNumFTests()
      // - 1. A combined record with 4 tests lists 3 here, and one with a single test lists none.
      const int tests = record.GetNumFTests() - (e.comparison ? 1 : 0);
      if (!listed(grid, e.label) && tests > 0) {
        for (int i = 0; i < tests; ++i) {
          const knFTest& t = record.GetFTest(i);
          const int r = row(grid, e.label);
          SetGridValue(grid, 1, r, "#" + std::to_string(i + 1));
          // The mark goes to whichever side of the test equals the selected model. With best = 2,
          // a test of 1 against 2 shows "1 Trendknot(s)" and "2 Trendknot(s) ^".
          SetGridValue(grid, 2, r, RightTrimmed(Trendknots(t.GetNullNumKN()) + (t.GetNullNumKN() == best ? "^" : "")));
          SetGridValue(grid, 3, r, RightTrimmed(Trendknots(t.GetAltNumKN()) + (t.GetAltNumKN() == best ? "^" : "")));
          SetGridValue(grid, 4, r, knTableText::Integer(t.GetStandardDegFdmNum()));
          SetGridValue(grid, 5, r, knTableText::Integer(t.GetDegFdmDenom()));
          SetGridValue(grid, 6, r, knTableText::Integer(t.GetNumPerm()));
          SetGridValue(grid, 7, r, RegionFormatValue(knTableText::PValue(t.GetPermPVal(), prec, false)));
          SetGridValue(grid, 8, r, Number(14, prec, t.GetAlpha()));
        }
        // The label itself is the accumulator across entries and calls: "Final Selected Model: A -
        // 2 Trendknot(s)" grows to "... , B - 1 Trendknot(s)". It must be empty before the first
        // entry, and because this runs only for newly listed entries, no cohort is added twice.
        const std::string before = GetLabelText(lblPermTabFinalSelectedModel);
        SetLabelText(lblPermTabFinalSelectedModel, (before.empty() ? "Final Selected Model: " : before + ", ") +
                                                       (e.label.empty() ? "" : e.label + " - ") + std::to_string(best) +
                                                       " Trendknot(s)");
        SetLabelVisibility(lblPermTabFinalSelectedModel, true);
        SetGridVisibility(grid, true);
        SetLabelVisibility(lblPermTestTitle, true);
      }
    }
    // Information criteria.
    {
      const int grid = dgvBICGrid;
      columns(grid, 11);
      const bool wbic = method == knSession::SEL_WBIC;
      const bool dds = method == knSession::SEL_DATA_DEPENDENT;
      // Column 8 serves data dependent selection and WBIC, columns 9 and 10 only WBIC. This has to
      // follow columns(), which has just made all eleven visible.
      SetGridColumnVisibility(grid, 8, wbic || dds);
      SetGridColumnVisibility(grid, 9, wbic);
      SetGridColumnVisibility(grid, 10, wbic);
      // The file version decides what the value slots mean under WBIC. From 5.0 on, slot 0 is BIC,
      // slot 1 BIC3, slot 2 WBIC and slot 4 the weight; in older files slot 0 holds WBIC itself
      // and the parts are not available.
      const bool newer = s.GetFileVersionAsDouble() >= kMoreModelSelectionColumnsAdded;
      if (!listed(grid, e.label)) {
        for (int i = 0; i < record.GetNumModels(); ++i) {
          const knTable& t = record.GetModel(i);
          const int k = static_cast<int>(t.GetNumTrendknots());
          const int r = row(grid, e.label);
          SetGridValue(grid, 1, r, "#" + std::to_string(i + 1));
          // Under data dependent selection the model gets no "^" here. The marks go beside the
          // values in columns 7 and 8 instead, where BIC and BIC3 may each point to a different
          // model.
          SetGridValue(grid, 2, r, Trendknots(k) + (k == best ? (dds ? " " : "^") : ""));
          // The combined record holds both cohorts, so the excluded points are taken off twice.
          // With 3 excluded points, a cohort of 20 observations shows 17 and the combined 40 show
          // 34.
          SetGridValue(grid, 3, r, knTableText::Integer(t.GetNObs() - (e.comparison ? 2 * excluded : excluded)));
          SetGridValue(grid, 4, r, knTableText::Integer(t.GetNParm()));
          SetGridValue(grid, 5, r, knTableText::Integer(t.GetDF()));
          SetGridValue(grid, 6, r, Number(14, prec, t.GetSSE()));
          auto value = [&](double d) { return Number(14, prec, d); };
          // Column 7 holds the statistic that belongs to the selection method, and its header is
          // chosen by the same method further down. A new case here needs a matching header there.
          switch (method) {
            case knSession::SEL_MBIC: SetGridValue(grid, 7, r, value(t.GetBICValue(3))); break;
            case knSession::SEL_BIC3: SetGridValue(grid, 7, r, value(t.GetBICValue(1))); break;
            case knSession::SEL_WBIC_ALT: SetGridValue(grid, 7, r, value(t.GetBIC())); break;
            case knSession::SEL_WBIC:
              if (newer) {
                SetGridValue(grid, 7, r, value(t.GetBICValue(0)));
                // A weight of zero or less is shown as "-", which the "~" footnote explains as not
                // applicable for the model with 0 trendknots.
                SetGridValue(grid, 9, r, t.GetBICValue(4) > 0.0 ? value(t.GetBICValue(4)) : "-");
                SetGridValue(grid, 10, r, value(t.GetBICValue(2)));
              } else {
                // The "--" refers to the second footnote for older files. Column 8 keeps it,
                // because the BIC3 step after the switch is skipped for them.
                for (int c = 7; c <= 9; ++c) SetGridValue(grid, c, r, "--");
                SetGridValue(grid, 10, r, value(t.GetBICValue(0)));
              }
              break;
            default:
              // Permutation test, plain BIC and data dependent selection all end here with the BIC
              // value. Only the last of them adds a mark, on the model that BIC alone would
              // choose.
              SetGridValue(grid, 7, r,
                           value(t.GetBICValue(0)) + (dds && k == record.GetSelectedModelBICBestKNNum() ? " ^" : ""));
          }
          if ((dds || (wbic && newer)))
            SetGridValue(grid, 8, r,
                         value(t.GetBICValue(1)) + (k == record.GetSelectedModelBIC3BestKNNum() ? " ^" : ""));
        }
        SetGridVisibility(grid, true);
        SetLabelVisibility(lblBICTitle, true);
      }
      // Under WBIC the header stays "BIC", since column 7 then holds the plain BIC part and the
      // weighted value stands in column 10.
      const char* header = method == knSession::SEL_MBIC      ? "Modified BIC"
                           : method == knSession::SEL_BIC3     ? "BIC3"
                           : method == knSession::SEL_WBIC_ALT ? "WBIC-Alt"
                                                               : "BIC";
      SetGridColumnHeaderText(grid, 7, header);
      if (wbic) SetGridColumnHeaderText(grid, 10, newer ? "WBIC~" : "WBIC");
      SetLabelText(lblBestFitFootnote1, std::string("^") + "  Selected Model" + (wbic ? " (Minimum WBIC)" : ""));
      // The "~" and "--" in these texts refer to the marks set in the header and the cells above,
      // so both places have to change together.
      if (wbic) {
        SetLabelText(lblBestFitFootnote2,
                     newer ? "~ WBIC is calculated as ((1 - Weight) * BIC) + (BIC3 * Weight).  Weight not applicable "
                             "for the 0 trendknot model."
                           : "-- Statistics unavailable in KNOs created in Trendknot versions prior to 5.0.");
      } else {
        // Clears and hides the note, so that a WBIC text from an earlier load does not stay below
        // another method's grid.
        SetLabelText(lblBestFitFootnote2, "");
        SetLabelVisibility(lblBestFitFootnote2, false);
      }
    }
    // Data dependent selection results.
    if (method == knSession::SEL_DATA_DEPENDENT) {
      const int grid = dgvSelectionResultsGrid;
      columns(grid, 9);
      if (!listed(grid, e.label)) {
        const int r = row(grid, e.label);
        const double dBIC = record.GetSelectedModelBICDelta(), dBIC3 = record.GetSelectedModelBIC3Delta();
        // Both answers work on the ordered pair. With deltas 0.2 and 0.5, a threshold of 0.6 and a
        // D value of 0.25, the larger 0.5 <= 0.6 gives "Yes" and the difference 0.3 > 0.25 gives
        // "Yes". A delta equal to the threshold still counts as "Yes", a difference equal to the D
        // value as "No".
        const double larger = std::max(dBIC, dBIC3), smaller = std::min(dBIC, dBIC3);
        SetGridValue(grid, 1, r, std::to_string(record.GetSelectedModelBICBestKNNum()));
        SetGridValue(grid, 2, r, std::to_string(record.GetSelectedModelBIC3BestKNNum()));
        SetGridValue(grid, 3, r, Number(14, prec, dBIC));
        SetGridValue(grid, 4, r, Number(14, prec, dBIC3));
        SetGridValue(grid, 5, r, larger <= record.GetSelectedModelThreshold() ? "Yes" : "No");
        SetGridValue(grid, 6, r, larger - smaller > record.GetSelectedModelDValue() ? "Yes" : "No");
        // These codes are the record's own for the test finally used and have their own table;
        // code 4 reads "DDC" here but "Data Dependent Selection" in SelectionName. Other codes are
        // shown with their number, for instance "Unknown (7)".
        static const char* kTests[] = {"Permutation Test", "BIC", "Modified BIC", "BIC3", "DDC"};
        const int test = record.GetSelectedModelSelTest();
        SetGridValue(grid, 7, r, test >= 0 && test <= 4 ? kTests[test] : "Unknown (" + std::to_string(test) + ")");
        SetGridValue(grid, 8, r, std::to_string(best));
        // The limits are read from the record being listed, so the headers follow the entry that
        // was added last.
        SetGridColumnHeaderText(grid, 5, "maxDelta <=" + SixDecimals(record.GetSelectedModelThreshold()));
        SetGridColumnHeaderText(grid, 6, "diffDelta >" + SixDecimals(record.GetSelectedModelDValue()));
      }
      SetGridVisibility(grid, true);
      SetLabelVisibility(lblSelectionResultsTitle, true);
      SetPanelVisibility(pnlSelectionResultsFooter, true);
    }
    if (s.GetBool(knSession::NV_MADWD)) LoadMADWDGrid(record, e.label, sColour);
  }
  // Checked after the loop and on the grid's rows, not on this call's entries, so rows that an
  // earlier call added for another cohort also keep the note away.
  if (method == knSession::SEL_PERMUTATION && GetNumGridRows(dgvPermTestGrid) == 0) {
    SetLabelText(lblPermutationTabNote, "No Permutation Tests Were Performed.");
    SetLabelVisibility(lblPermutationTabNote, true);
    SetPanelVisibility(pnlBestFitFooter, false);
  }
  SetLabelVisibility(lblNumPermutationsFootnote, method == knSession::SEL_PERMUTATION);
}

// MADWD results of a record. Each entry holds the number of trendknots of
// the tested model (as the fitter stores it), the later and the earlier
// segment of a pair of adjoining segments (from 1), the absolute APC
// difference and whether it passed. The fitter lists a model's pairs from
// the last segments to the first; the grid lists them from the first.
void knOutputDisplayManager::LoadMADWDGrid(const knCalcData& record, const std::string& label,
                                           const std::string& sColour) {
  const int grid = dgvMADWDGrid;
  const knCalcData::DoubleRows& results = record.GetMADWDResults();
  SetGridColumnCount(grid, 8);
  for (int c = 0; c < 8; ++c) SetGridColumnVisibility(grid, c, true);
  // A label that is already in the grid ends the call. The grid needs no showing then, because the
  // call that added those rows has done it.
  for (int r = 0; r < GetNumGridRows(grid); ++r)
    if (GetGridText(grid, 0, r) == label) return;
  const int xPrec = Option(ODO::OO_DATA_X_PREC);
  const int prec = Option(ODO::OO_MADWD_PREC);
  const int minK = Session()->GetInt(knSession::NV_MIN_KNOTS);
  const double minPPD = Session()->GetDouble(knSession::NV_MADWD_MIN_PPD);
  // Turns a segment number from 1 into the index from 0 that GetLineSegment expects: segment 2
  // reads index 1. A number outside the model's segments gives "-" instead of an invalid access.
  auto segmentText = [&](const knTable& t, int segment) {
    if (segment < 1 || segment > static_cast<int>(t.GetNumLineSegments())) return std::string("-");
    const knLineSegment& seg = t.GetLineSegment(static_cast<uint32_t>(segment - 1));
    return knTableText::FixedTrimmed(14, xPrec, seg.GetRange().GetStart()) + "-" +
           knTableText::FixedTrimmed(14, xPrec, seg.GetRange().GetEnd()) + " (" +
           knTableText::FixedTrimmed(14, prec, seg.GetAPC().GetValue()) + ")";
  };
  const uint32_t n = results.GetNumElements();
  uint32_t start = 0;
  while (start < n) {
    // A run: the consecutive entries of one model, the last entry included.
    const double k = results.GetElement(start).GetElement(0);
    uint32_t end = start + 1;
    while (end < n && results.GetElement(end).GetElement(0) == k) ++end;
    const int trendknots = static_cast<int>(k);
    // The models are taken to lie one after another from the session's minimum number of
    // trendknots. With a minimum of 1, the model with 3 trendknots has index 2 and is shown as
    // "#3".
    const int modelIndex = trendknots - minK;
    // Walks the run backwards with an unsigned index. The test compares before it decrements, so
    // the body sees end - 1 down to start and the loop also stops correctly at start 0. For start
    // 1 and end 3 it visits 2, then 1.
    for (uint32_t i = end; i-- > start;) {
      const KnVector<double>& entry = results.GetElement(i);
      // The row reads elements 0 to 4, so a shorter entry is left out altogether.
      if (entry.GetNumElements() < 5) continue;
      const int r = AppendRow(grid);
      SetGridRowBackColor(grid, r, sColour);
      SetGridValue(grid, 0, r, label);
      SetGridValue(grid, 1, r, "#" + std::to_string(modelIndex + 1));
      SetGridValue(grid, 2, r, std::to_string(trendknots) + " Trendknot(s)");
      // When the index does not fit this record's models, the row is still listed with its
      // difference and result, and only the two segment texts become "-".
      const bool known = modelIndex >= 0 && modelIndex < record.GetNumModels();
      // Element 2 is the earlier segment and goes into the left column, element 1 the later one
      // and goes to its right, so the pair reads in the order of the x axis.
      SetGridValue(grid, 3, r, known ? segmentText(record.GetModel(modelIndex), static_cast<int>(entry.GetElement(2))) : "-");
      SetGridValue(grid, 4, r, known ? segmentText(record.GetModel(modelIndex), static_cast<int>(entry.GetElement(1))) : "-");
      SetGridValue(grid, 5, r, knTableText::FixedTrimmed(14, prec, entry.GetElement(3)));
      SetGridValue(grid, 6, r, knTableText::FixedTrimmed(14, prec, minPPD));
      SetGridValue(grid, 7, r, entry.GetElement(4) != 0.0 ? "Pass" : "Fail");
    }
    start = end;
  }
  // The title and the grid appear only once there is a row, so results that are empty or all too
  // short leave no bare headings.
  if (GetNumGridRows(grid) > 0) {
    SetGridVisibility(grid, true);
    SetLabelVisibility(lblMADWDTitle, true);
  }
}

// ---- Comparison tab ------------------------------------------------------------------------

void knOutputDisplayManager::LoadComparisonGrid(const View& view) {
  if (!view.comparison) return;
  const knSession& s = *Session();
  const knCalcData& record = *view.combined;
  const int grid = dgvComparisonTestGrid;
  // Without a usable combined fit or any test there is nothing to compare. The tab then shows only
  // the reason, and the heading and the footer are hidden. The check for tests also protects the
  // index GetNumFTests() - 1 below.
  if (!record.GetIsThisAGoodCohort() || record.GetNumFTests() == 0) {
    SetLabelText(lblComparisonTabNote, record.GetCohortBadDescription());
    SetLabelVisibility(lblComparisonTabNote, true);
    SetLabelVisibility(lblComparisonTestGrid, false);
    SetPanelVisibility(pnlComparisonFooter, false);
    return;
  }
  SetGridColumnCount(grid, 6);
  for (int c = 0; c < 6; ++c) SetGridColumnVisibility(grid, c, true);
  // The comparison's test is the last one of the combined record. LoadBestFitGrids relies on the
  // same position when it leaves that test out of its list.
  const knFTest& t = record.GetFTest(record.GetNumFTests() - 1);
  const int r = AppendRow(grid);
  SetGridValue(grid, 0, r, Trendknots(t.GetNullNumKN()));
  SetGridValue(grid, 1, r, knTableText::Integer(t.GetStandardDegFdmNum()));
  SetGridValue(grid, 2, r, knTableText::Integer(t.GetDegFdmDenom()));
  SetGridValue(grid, 3, r, knTableText::Integer(t.GetNumPerm()));
  SetGridValue(grid, 4, r, knTableText::PValue(t.GetPermPVal(), Option(ODO::OO_COMPARISON_PVALUE_PREC), false));
  SetGridValue(grid, 5, r, knTableText::FixedTrimmed(14, Option(ODO::OO_COMPARISON_SIG_LEVEL_PREC), t.GetAlpha()));
  // Any comparison type other than the coincident one is worded as parallelism. The word is shared
  // by the heading and the conclusion so that they cannot disagree.
  const std::string word = s.GetInt(knSession::NV_COMPARISON_TYPE) == knSession::COMPARE_COINCIDENT ? "Coincidence"
                                                                                                   : "Parallelism";
  SetLabelText(lblComparisonTestGrid, "Test For " + word);
  SetLabelText(lblComparisonTestGridFootnote, AreCurvesParallel(view)
                                                  ? "Final Selected Model: Failed to reject " + word
                                                  : "Final Selected Model: Rejected  " + word);
  // The footnote of the grid's permutations: the comparison's own count.
  const int perms = s.GetInt(knSession::NV_PAIRWISE_PERMUTATIONS);
  SetLabelText(lblPairwiseNumPermutationsFootnote, "*" + std::to_string(perms + 1) + " permutations includes " +
                                                       std::to_string(perms) + " plus orignial data");
  for (int l : {lblComparisonTestGrid, lblComparisonTestGridFootnote, lblPairwiseNumPermutationsFootnote})
    SetLabelVisibility(l, true);
  SetPanelVisibility(pnlComparisonFooter, true);
  SetGridVisibility(grid, true);
}

// ---- Cross Cluster tab ---------------------------------------------------------------------

void knOutputDisplayManager::LoadCrossClusterGrids(const View& view) {
  const knCalcData* last = view.Last();
  // The tab describes only the last shown record. When there is none, or its cohort is bad, the
  // method leaves all grids and labels as they were.
  if (last == nullptr || !last->GetIsThisAGoodCohort()) return;
  const knSession& s = *Session();
  const knCalcData& record = *last;
  // The numbers repeat the column counts given to SetGridColumnCount further down; a column added
  // there has to be added here to be shown.
  const std::pair<int, int> grids[] = {
      {dgvInitialCompressionGrid, 4}, {dgvClusterSummary, 4}, {dgvClusters1, 2}, {dgvClusters2, 4}};
  for (const auto& [grid, n] : grids)
    for (int c = 0; c < n; ++c) SetGridColumnVisibility(grid, c, true);
  // Pre-clustering groups.
  {
    const int grid = dgvInitialCompressionGrid;
    SetGridColumnCount(grid, 4);
    const KnVector<knAdjustVarFormat>& groups = record.GetInitialClusterCompression();
    for (uint32_t i = 0; i < groups.GetNumElements(); ++i) {
      const knAdjustVarFormat& g = groups.GetElement(i);
      const int r = AppendRow(grid);
      SetGridValue(grid, 0, r, g.label.GetCString());
      SetGridValue(grid, 1, r, knTableText::FixedTrimmed(14, 0, g.minCount));
      SetGridValue(grid, 2, r, knTableText::FixedTrimmed(14, 0, g.meanCount));
      SetGridValue(grid, 3, r, knTableText::FixedTrimmed(14, 0, g.maxCount));
    }
    SetLabelText(lblInitialCompressionTitle, "Pre-Clustering Age Groups");
    SetGridVisibility(grid, true);
  }
  // Summary.
  {
    const int grid = dgvClusterSummary;
    SetGridColumnCount(grid, 4);
    static const char* kMethods[] = {"KPerm-CBIC", "KBIC-CBIC", "KWBIC-CMBIC"};
    // The code indexes kMethods, so the order of the three names matters; any other code leaves
    // the cell empty.
    const int method = s.GetInt(knSession::NV_CLUSTER_SELECTION);
    const int r = AppendRow(grid);
    SetGridValue(grid, 0, r, method >= 0 && method <= 2 ? kMethods[method] : "");
    SetGridValue(grid, 1, r, std::to_string(s.GetInt(knSession::NV_NUM_CLUSTERS)));
    SetGridValue(grid, 2, r, std::to_string(record.GetOriginalNumClusters()));
    SetGridValue(grid, 3, r, knTableText::Fixed(1, Option(ODO::OO_CLUSTER_QSTAR_PREC), record.GetClusterQValue()));
    SetGridVisibility(grid, true);
  }
  // Cluster MADWD: the initial clusters, one row per cluster comparison and
  // one per age-group comparison inside it.
  if (s.GetBool(knSession::NV_CLUSTER_MADWD)) {
    const KnVector<KnString>& initial = record.GetOriginalNumClustersGrpLabels();
    SetGridColumnCount(dgbBestClusters, 1);
    SetGridColumnVisibility(dgbBestClusters, 0, true);
    for (const KnString& label : initial) SetGridValue(dgbBestClusters, 0, AppendRow(dgbBestClusters), label.GetCString());
    SetLabelText(lblBestClusters, "Best Clusters: " + std::to_string(initial.GetNumElements()) + " Initial Clusters");
    SetGridVisibility(dgbBestClusters, true);
    SetLabelVisibility(lblBestClusters, true);
    const int prec = Option(ODO::OO_CLUSTER_MADWD_PREC);
    SetGridColumnCount(dgvClusterMADWD1, 1);
    SetGridColumnVisibility(dgvClusterMADWD1, 0, true);
    SetGridColumnCount(dgvClusterMADWD2, 4);
    for (int c = 0; c < 4; ++c) SetGridColumnVisibility(dgvClusterMADWD2, c, true);
    // The results may be absent. The two comparison grids then stay without new rows but are still
    // shown with their title and footnote.
    if (const knClusterMADWD* madwd = record.GetClusterMADWDResults()) {
      for (int i = 0; i < madwd->GetNumberClusterComparisons(); ++i) {
        int cluster = 0;
        KnVector<KnString> labels;
        KnVector<KnVector<double>> values;
        madwd->GetClusterComparison(i, cluster, labels, values);
        // The row is added before its comparisons are read, but coloured only after them, because
        // its colour depends on whether one of them failed.
        const int row = AppendRow(dgvClusterMADWD1);
        SetGridValue(dgvClusterMADWD1, 0, row, std::to_string(cluster));
        bool failed = false;
        // Label j belongs to value j. The loop stops at the shorter of the two lists, so no label
        // is paired with a missing value.
        for (uint32_t j = 0; j < labels.GetNumElements() && j < values.GetNumElements(); ++j) {
          const KnVector<double>& v = values.GetElement(j);
          const int r = AppendRow(dgvClusterMADWD2);
          // The six-decimal text cut after the shown decimals.
          std::string difference = SixDecimals(v.GetElement(0));
          // The text is cut, not rounded: 1.239 is "1.239000", and with 2 decimals the first 4
          // characters give "1.23". With 0 decimals the point goes too and "1" remains. More than
          // six decimals cannot be shown, since the text has no more.
          const size_t point = difference.find('.');
          if (point != std::string::npos) difference = difference.substr(0, prec > 0 ? point + 1 + prec : point);
          // An entry without a second value counts as failed, not as passed.
          const bool pass = v.GetNumElements() > 1 && v.GetElement(1) != 0.0;
          SetGridValue(dgvClusterMADWD2, 0, r, labels.GetElement(j).GetCString());
          SetGridValue(dgvClusterMADWD2, 1, r, difference);
          SetGridValue(dgvClusterMADWD2, 2, r,
                       knTableText::FixedTrimmed(14, prec, s.GetDouble(knSession::NV_MADWD_MIN_PPD)));
          SetGridValue(dgvClusterMADWD2, 3, r, pass ? "Pass" : "Fail");
          if (!pass) SetGridRowBackColor(dgvClusterMADWD2, r, "IndianRed");
          failed = failed || !pass;
        }
        // One failed age-group comparison is enough to mark the whole cluster comparison.
        // Otherwise the rows alternate by the index i, white for 0, 2, 4 and green for 1, 3, 5.
        SetGridRowBackColor(dgvClusterMADWD1, row, failed ? "IndianRed" : i % 2 == 0 ? "White" : "ARGB(192, 255, 192)");
      }
    }
    SetGridVisibility(dgvClusterMADWD1, true);
    SetGridVisibility(dgvClusterMADWD2, true);
    SetLabelVisibility(lblClusterMADWDTitle, true);
    SetLabelText(lblBestClusterFootnote,
                 knGraphTexts::GetAPCFootnote(s, knGraphTexts::TAB_CLUSTER, false,
                                              s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS)));
    SetLabelVisibility(lblBestClusterFootnote, true);
  }
  // Final clusters: one row per cluster with all its age-group labels, one
  // row per line segment of its best-fit model.
  {
    const KnVector<KnVector<KnString>>& labels = record.GetAllClusterAgeGroupLabels();
    const KnVector<knTable>& models = record.GetBestFitModels();
    const int paramPrec = Option(ODO::OO_CLUSTER_PARAM_PREC);
    const int rangePrec = Option(ODO::OO_CLUSTER_SEGMENT_RANGE_PREC);
    const int apcPrec = Option(ODO::OO_CLUSTER_APC_PREC);
    SetGridColumnCount(dgvClusters1, 2);
    SetGridColumnCount(dgvClusters2, 4);
    // The number of clusters drives the loop, while the labels and the models are each checked
    // against their own length. A cluster without labels still gets a row with an empty text.
    for (int c = 0; c < record.GetBestNumClusters(); ++c) {
      const int r = AppendRow(dgvClusters1);
      SetGridValue(dgvClusters1, 0, r, std::to_string(c + 1));
      std::string joined;
      if (static_cast<uint32_t>(c) < labels.GetNumElements()) {
        const KnVector<KnString>& group = labels.GetElement(static_cast<uint32_t>(c));
        for (uint32_t i = 0; i < group.GetNumElements(); ++i)
          joined += (i > 0 ? ", " : "") + std::string(group.GetElement(i).GetCString());
      }
      SetGridValue(dgvClusters1, 1, r, joined);
      // Without a best-fit model the cluster keeps its row in the first grid and adds no segments
      // to the second; the loop goes on with the next cluster.
      if (static_cast<uint32_t>(c) >= models.GetNumElements()) continue;
      const knTable& t = models.GetElement(static_cast<uint32_t>(c));
      for (uint32_t i = 0; i < t.GetNumLineSegments(); ++i) {
        const knLineSegment& seg = t.GetLineSegment(i);
        const int q = AppendRow(dgvClusters2);
        SetGridValue(dgvClusters2, 0, q, knTableText::Fixed(14, paramPrec, seg.GetIntercept().GetBHat()));
        SetGridValue(dgvClusters2, 1, q, knTableText::Fixed(14, rangePrec, seg.GetRange().GetStart()));
        SetGridValue(dgvClusters2, 2, q, knTableText::Fixed(14, rangePrec, seg.GetRange().GetEnd()));
        SetGridValue(dgvClusters2, 3, q,
                     knTableText::Fixed(14, apcPrec, seg.GetAPC().GetValue()) + (seg.IsAPCSignificant() ? "*" : ""));
      }
    }
    SetGridVisibility(dgvClusters1, true);
    SetGridVisibility(dgvClusters2, true);
  }
}
