// The Data, Model Estimates and Jump tabs of knOutputDisplayManager.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/KnCallpath.h"
#include "core/KnMatrix.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "display/knOutputDisplayManager.h"
#include "display/knOutputDisplayManagerView.h"
#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

using ODO = OutputDisplayOptions;
// Marks a number that was never computed. It is tested with exact equality, so it has to reach the
// graph matrix unchanged; a rounded copy would be printed as an ordinary value.
constexpr double kMissing = -1e30;
// Stands in the observed column of a graph row that has no observation of its own. Such a row
// shows an empty observed cell and "~" for the standard error, while its fitted value is still
// printed.
constexpr double kInserted = -9999.0;
// The first file version whose graph matrices hold the standard errors.
constexpr double kOutputSEIntroduced = 4.03;
// Program versions that kept the excluded point outside the graph matrix.
constexpr double kLastYValuesAdded = 5.0;
// The range is half open: an output of program 5.0 gets the extra row for its excluded point, one
// of 5.031 does not.
constexpr double kExcludeDataPointsAdded = 5.031;

// The tolerance is 1e-9 for values up to 1 and grows with the size of a beyond that: for a = 2000
// it is 2e-6. It is meant for values that come from different sources, such as a trendknot and a
// graph row; rows taken from the same matrices are compared exactly instead.
bool SameX(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

// Decides the special treatment of x values that occur twice, of the jump location and of the
// included range, so these places must agree on the same test.
bool IsJumpOrCRRecord(const knCalcData& record) {
  return record.IsCohortJumpRun() || record.IsCohortComparabilityRun();
}

// The number is padded to two places, giving "Slope  1" and "Slope 10", so the headings and row
// names of the matrix grids line up.
std::string TwoDigits(const char* word, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %2d", word, n);
  return text;
}

// The data grid's columns of group g (0 .. 2).
struct GroupColumns {
  // Column 0 holds x and each group takes five columns after it. Group 0 uses 1 to 5, group 1 uses
  // 6 to 10 and group 2 uses 11 to 15.
  int obs, se, mod, kn, apc;
  explicit GroupColumns(int g) : obs(1 + 5 * g), se(2 + 5 * g), mod(3 + 5 * g), kn(4 + 5 * g), apc(5 + 5 * g) {}
};

// The first column after those of group 2, whose last one is 5 + 5 * 2 = 15. Adding a column to
// GroupColumns means moving this one and the column count as well.
constexpr int kDataCohortColumn = 16;
constexpr int kNumDataColumns = 17;

}  // namespace

// ---- Data tab -----------------------------------------------------------------------------

void knOutputDisplayManager::LoadDataGrid(const View& view, const std::string& sColour) {
  // Fills the grid in passes: headings and visible columns first, then for each block its rows,
  // then the cells of each model written into those rows. The rows must exist before the cells
  // because several models share a row and each writes only the columns of its own group.
  const knSession& s = *Session();
  const int grid = dgvDataGrid;
  const bool logModel = s.GetBool(knSession::NV_LOG_MODEL);
  SetGridColumnCount(grid, kNumDataColumns);

  // 1. Headers.
  const knVariable& xVar = s.GetKNVar(knSession::KV_INDEPENDENT);
  // Without a format the heading that column 0 already has is left alone.
  if (xVar.HasFormat()) SetGridColumnHeaderText(grid, 0, xVar.GetName());
  std::string word;
  const int responseRole = s.GetInt(knSession::NV_DELAY_MODE) == 1 ? knSession::KV_DELAY : knSession::KV_DEPENDENT;
  if (s.GetKNVarPosition(responseRole) > 0) word = s.GetKNVar(responseRole).GetName();
  // A name beginning with "Column", a calculated variable or an empty name says nothing useful to
  // the reader, so the kind of response takes its place. "Column 3" with type 1 gives "Observed
  // Crude Rate" and "Modeled Crude Rate".
  if (word.rfind("Column", 0) == 0 || s.GetBool(knSession::NV_DEPVAR_CALCULATED) || word.empty()) {
    static const char* kTypes[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
    const int type = s.GetInt(knSession::NV_DEPVAR_TYPE);
    // The range test protects the table lookup: a type outside 0 to 5 reads as "Other".
    word = type >= 0 && type <= 5 ? kTypes[type] : "Other";
  }
  KnString interval;
  s.GetIntervalName(interval, knSession::INTERVAL_CAPITALISED);
  const std::string apcHeader = logModel ? std::string(interval.GetCString()) + " Percent Change" : "Slope";
  for (int g = 0; g < 3; ++g) {
    const GroupColumns c(g);
    SetGridColumnHeaderText(grid, c.obs, "Observed " + word);
    SetGridColumnHeaderText(grid, c.mod, "Modeled " + word);
    SetGridColumnHeaderText(grid, c.apc, apcHeader);
  }

  // 2.-3. Visible columns.
  const int heter = s.GetInt(knSession::NV_HETEROSCEDASTICITY);
  // seData tells whether standard errors exist and controls what is written to the cells; showSE
  // adds the user's option and controls only visibility. The cells are therefore filled even while
  // the column is hidden.
  const bool seData = (heter == 2 || heter == 3) && s.GetFileVersionAsDouble() >= kOutputSEIntroduced;
  const bool showSE = seData && OptionOn(ODO::OO_DATA_SHOW_SES);
  const bool showAPC = OptionOn(ODO::OO_DATA_SHOW_APCS);
  bool groupShown[3] = {false, false, false};
  // Groups beyond the third share the columns of group 2. The cell pass below uses the same limit,
  // and the two must stay in step or cells would land in hidden columns.
  for (const Shown& m : view.models) groupShown[std::min(m.group, 2)] = true;
  SetGridColumnVisibility(grid, 0, true);
  for (int g = 0; g < 3; ++g) {
    const GroupColumns c(g);
    SetGridColumnVisibility(grid, c.obs, groupShown[g]);
    SetGridColumnVisibility(grid, c.mod, groupShown[g]);
    SetGridColumnVisibility(grid, c.kn, groupShown[g]);
    SetGridColumnVisibility(grid, c.se, groupShown[g] && showSE);
    SetGridColumnVisibility(grid, c.apc, groupShown[g] && showAPC);
  }
  // The cohort column has a second use: outside the multi-cohort view it carries the names of the
  // delay and non-delay blocks.
  const bool delayBlocks = m_bJCR && m_bDelay && !view.multiView;
  SetGridColumnVisibility(grid, kDataCohortColumn, view.multiView || delayBlocks);
  if (view.multiView || delayBlocks) SetGridColumnHeaderText(grid, kDataCohortColumn, "Cohort");

  // 7. Bad cohorts.
  const knCalcData* bad = nullptr;
  // The first bad model supplies the description. The combined fit is consulted only when no shown
  // model is bad.
  for (const Shown& m : view.models)
    if (!m.Good() && bad == nullptr) bad = m.record.get();
  if (bad == nullptr && view.combined && !view.combined->GetIsThisAGoodCohort()) bad = view.combined.get();

  // The graph matrix of a shown model (model 0 for an invalid one).
  auto matrixOf = [](const Shown& m) -> const kn::Matrix* {
    // The pointer refers to a matrix inside the record and is not owned here. A record without
    // models gives null, and both passes over a block skip it.
    if (m.Valid()) return &m.Model().GetGraphMatrix();
    if (m.record->GetNumModels() > 0) return &m.record->GetModel(0).GetGraphMatrix();
    return nullptr;
  };
  const int xPrec = Option(ODO::OO_DATA_X_PREC);
  const int yPrec = Option(ODO::OO_DATA_Y_PREC);
  const int sePrec = Option(ODO::OO_DATA_SE_PREC);
  const int apcPrec = Option(ODO::OO_DATA_APC_PREC);
  const double apcAlpha = s.GetDouble(knSession::NV_APC_SIG_LEVEL);
  const bool calculated = s.GetBool(knSession::NV_DEPVAR_CALCULATED);
  const bool excludedPoints = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
  const int firstIncluded = s.GetInt(knSession::NV_FIRST_INCLUDED_INDEX);
  const int lastIncluded = s.GetInt(knSession::NV_LAST_INCLUDED_INDEX);
  const double jumpLocation = s.GetDouble(knSession::NV_JUMP_LOCATION);
  std::vector<std::string> excludedList;
  // Jump / comparability-ratio models on delay and non-delay data: a block
  // of rows for the delay records, then one for the non-delay records;
  // otherwise one block.
  std::vector<std::vector<const Shown*>> blocks(1);
  // Runs parallel to blocks, one name for each block. The single default block has an empty name,
  // which leaves the cohort column to the multi-cohort view.
  std::vector<std::string> blockNames(1);
  const knCohortRecordLayout layout(s);
  if (layout.IsJCR() && layout.IsDelay() && !view.multiView) {
    blocks.assign(2, {});
    blockNames = {"Delay", "Non-Delay"};
    // Each model goes to one block by its slot, so delay models never share rows with non-delay
    // ones even where their x values are equal.
    for (const Shown& m : view.models) blocks[layout.IsDelaySlot(m.slot) ? 0 : 1].push_back(&m);
  } else {
    for (const Shown& m : view.models) blocks[0].push_back(&m);
  }
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<const Shown*>& block = blocks[b];
    const std::string& blockName = blockNames[b];
    // 4. Rows: the distinct x values of every model of the block; a jump or
    // comparability-ratio record may hold an x twice (before and after the
    // jump).
    std::map<double, int> multiplicity;
    for (const Shown* shown : block) {
      const Shown& m = *shown;
      const kn::Matrix* gm = matrixOf(m);
      // Columns 1 to 3 are x, observed and fitted value, so a narrower matrix cannot be read. The
      // cell pass has the same test, which keeps both passes on the same set of models.
      if (gm == nullptr || gm->Ncols() < 3) continue;
      std::map<double, int> here;
      for (int32_t r = 1; r <= gm->Nrows(); ++r) ++here[(*gm)(r, 1)];
      // The row count for an x is the largest that any one model needs, not the sum. If a jump
      // record holds 2000 twice and another model holds it once, the block gets two rows for 2000.
      // In an ordinary record a repeated x still counts as one.
      const int cap = IsJumpOrCRRecord(*m.record) ? 2 : 1;
      for (const auto& [x, n] : here) multiplicity[x] = std::max(multiplicity[x], std::min(n, cap));
    }
    // The map yields its keys in ascending order, so the rows come out sorted and the two copies
    // of a jump x stand next to each other. The search in the cell pass relies on this.
    std::vector<double> xs;
    for (const auto& [x, n] : multiplicity)
      for (int i = 0; i < n; ++i) xs.push_back(x);
    // The grid may already hold rows, from the block before or from an earlier call. An index into
    // xs becomes a grid row only after this offset is added.
    const int firstRow = GetNumGridRows(grid);
    for (double x : xs) {
      const int row = AppendRow(grid);
      SetGridValue(grid, 0, row, XText(x, xPrec, 20));
      if (view.multiView) SetGridValue(grid, kDataCohortColumn, row, view.cohortName);
      if (!blockName.empty()) SetGridValue(grid, kDataCohortColumn, row, blockName);
      SetGridRowBackColor(grid, row, sColour);
    }
    // 5. Cells of each model.
    for (const Shown* shown : block) {
      const Shown& m = *shown;
      const kn::Matrix* gm = matrixOf(m);
      if (gm == nullptr || gm->Ncols() < 3) continue;
      const GroupColumns c(std::min(m.group, 2));
      const bool valid = m.Valid();
      const bool good = m.Good();
      const bool jcr = IsJumpOrCRRecord(*m.record);
      // A calculated response has no usable values when the cohort is bad, so its cells say so
      // instead of showing numbers.
      const bool uncomputed = calculated && !good;
      std::vector<double> knots;
      if (valid)
        for (uint32_t k = 0; k < m.Model().GetNumTrendknots(); ++k) knots.push_back(m.Model().GetTrendknot(k).GetValue());
      // The search for a row starts just after the previous match. With xs of 1999, 2000, 2000,
      // 2001 the first 2000 of a jump record lands on index 1 and the second on index 2; a search
      // from the start would overwrite index 1. It also means that the rows of a matrix have to be
      // in ascending x order.
      int previous = -1;
      int segment = 0;
      int excludedNext = 0;
      for (int32_t i = 0; i < gm->Nrows(); ++i) {
        const double x = (*gm)(i + 1, 1);
        int at = -1;
        // Exact equality is enough here because xs was collected from these same matrices.
        for (int r = previous + 1; r < static_cast<int>(xs.size()); ++r)
          if (xs[static_cast<size_t>(r)] == x) {
            at = r;
            break;
          }
        // A repeated x in an ordinary record finds no second row and is dropped, so the first of
        // the two is the one shown.
        if (at < 0) continue;
        previous = at;
        const int row = firstRow + at;
        const double obs = (*gm)(i + 1, 2);
        const double fit = (*gm)(i + 1, 3);
        std::string obsText = obs == kMissing ? "~" : obs == kInserted ? "" : Number(20, yPrec, obs);
        // A missing observation keeps its "~"; only a number or the blank of an inserted row is
        // replaced.
        if (uncomputed && obsText != "~") obsText = "[Uncomputed]";
        std::string seText;
        if (seData) {
          // The order of these cases matters. An uncomputed response wins over a missing error,
          // and the test for a fourth column must come before that column is read. The rows at the
          // jump location of a jump or comparability-ratio record stay blank.
          if (uncomputed) {
            seText = "[Uncomputed]";
          } else if (gm->Ncols() < 4 || (*gm)(i + 1, 4) == kMissing || obs == kInserted) {
            seText = "~";
          } else if (jcr && SameX(x, jumpLocation)) {
            seText = " ";
          } else {
            seText = Number(20, sePrec, (*gm)(i + 1, 4));
          }
        }
        // "-" means that there is no such model, "~" that the model exists but has no value to
        // show here. An inserted row is not treated as missing, so its fitted value appears beside
        // the empty observed cell.
        std::string modText = !valid ? "-" : (obs == kMissing || fit == kMissing || !good) ? "~" : Number(20, yPrec, fit);
        // Trendknot location and the APC of the row's segment.
        std::string knText, apcText;
        bool knotRow = false;
        // True on the first of two rows with the same x. i counts from 0 and the matrix from 1, so
        // the current row is i + 1 and the next one is i + 2; the bound on i keeps that read
        // inside the matrix.
        const bool jumpFirst = jcr && i + 1 < gm->Nrows() && (*gm)(i + 2, 1) == x;
        for (size_t k = 0; k < knots.size(); ++k)
          if (SameX(knots[k], x)) {
            knText = "Trendknot " + std::to_string(k + 1) + (jumpFirst ? " JumpPoint" : "");
            knotRow = true;
          }
        if (!knotRow && jumpFirst) knText = "Jump Point";
        if (!valid) {
          knText = "-";
          apcText = "-";
        } else if (!good) {
          apcText = "~";
        } else if (!knotRow) {
          // The index is held to the last segment, so a knot count that runs ahead of the segment
          // list cannot read past its end.
          const uint32_t n = m.Model().GetNumLineSegments();
          if (n > 0) {
            const knLineSegment& seg = m.Model().GetLineSegment(std::min<uint32_t>(static_cast<uint32_t>(segment), n - 1));
            // A log model shows the segment's APC with its stored significance flag, a linear one
            // shows the slope and tests it at the APC level.
            if (logModel)
              apcText = Number(20, apcPrec, seg.GetAPC().GetValue()) + (seg.IsAPCSignificant() ? "*" : "");
            else
              apcText = Number(20, apcPrec, seg.GetSlope().GetBHat()) + (seg.IsSlopeSignificant(apcAlpha) ? "*" : "");
          }
        }
        // The row at a trendknot shows no APC, and the rows after it belong to the next segment.
        // In an ordinary record with one knot at 2000, rows up to 1999 use segment 0, the row of
        // 2000 is empty, and 2001 onwards use segment 1. This must follow the APC lookup above.
        if (knotRow) ++segment;
        if (excludedPoints) {
          // The bounds are row indexes counted from 0, and a negative one means no bound. Records
          // with a jump or comparability ratio reach two rows further: with a last included index
          // of 20, rows up to 22 keep their modeled values.
          const int upper = lastIncluded + (jcr ? 2 : 0);
          if ((lastIncluded >= 0 && i > upper) || (firstIncluded >= 0 && i < firstIncluded)) {
            modText = "-";
            apcText = "-";
          }
          // Only the next unmatched excluded point is compared with the row, so the session's list
          // has to be in the order of the matrix rows. A point that matches no row holds back
          // those after it.
          if (excludedNext < s.GetExcludedDataPointsVectorSize()) {
            const KnString text = s.GetExcludedDataPoint(excludedNext);
            if (std::strtod(text.GetCString(), nullptr) == x) {
              ++excludedNext;
              const std::string xCell = GetGridText(grid, 0, row);
              // Models of different groups share the x cell, so the mark is added only if an
              // earlier model has not put it there. The observed and error cells belong to one
              // group and need no such test.
              if (xCell.empty() || xCell.back() != '#') SetGridValue(grid, 0, row, xCell + "#");
              obsText += "#";
              if (seData) seText += "#";
              SetGridRowBackColor(grid, row, "PeachPuff");
              excludedList.push_back(text.GetCString());
            }
          }
        }
        SetGridValue(grid, c.obs, row, obsText);
        if (seData) SetGridValue(grid, c.se, row, seText);
        SetGridValue(grid, c.mod, row, modText);
        SetGridValue(grid, c.kn, row, knText);
        SetGridValue(grid, c.apc, row, apcText);
      }
    }
  }
  // 6. Outputs of programs from 5.0 up to 5.031 kept the excluded point
  // apart from the graph matrix: one more row for it.
  const double program = s.GetProgramVersAsDouble();
  if (!view.multiView && program >= kLastYValuesAdded && program < kExcludeDataPointsAdded) {
    const KnVector<KnVector<ExcludedDataPointValue>> groups = s.GetEntireExcludedDataPointValueVector();
    // The cohort number serves as an index, so it is checked against both ends before use. Only
    // the first excluded point of the cohort is shown, in the columns of the first group.
    if (view.cohort >= 0 && static_cast<uint32_t>(view.cohort) < groups.GetNumElements() &&
        groups.GetElement(static_cast<uint32_t>(view.cohort)).GetNumElements() > 0 && !view.models.empty()) {
      const ExcludedDataPointValue& point = groups.GetElement(static_cast<uint32_t>(view.cohort)).GetElement(0);
      auto number = [](const KnString& text) { return std::strtod(text.GetCString(), nullptr); };
      const GroupColumns c(0);
      const int row = AppendRow(grid);
      const std::string xText = Number(20, xPrec, number(point.xValue));
      SetGridValue(grid, 0, row, xText + "#");
      SetGridValue(grid, c.obs, row, Number(20, yPrec, number(point.yValue)) + "#");
      // An empty third value means that no error was stored. It has to be tested as text, since
      // converting it would give 0 and look like a real standard error.
      if (seData)
        SetGridValue(grid, c.se, row,
                     point.thirdValue.GetLength() == 0 ? "~" : Number(20, sePrec, number(point.thirdValue)));
      SetGridValue(grid, c.mod, row, "~");
      SetGridValue(grid, c.apc, row, "~");
      SetGridRowBackColor(grid, row, "PeachPuff");
      SetLabelText(lblCovidExclusionFootnote,
                   "# The following Observed Y Value was excluded from the model fitting:  " + xText);
      SetLabelVisibility(lblCovidExclusionFootnote, true);
    }
  }
  // If the row for a separately stored point has already set this label, the list found in the
  // graph matrix replaces that text.
  if (!excludedList.empty()) {
    std::string list;
    for (size_t i = 0; i < excludedList.size(); ++i) list += (i > 0 ? ", " : "") + excludedList[i];
    SetLabelText(lblCovidExclusionFootnote,
                 std::string(excludedList.size() == 1
                                 ? "# The following Observed Y Value was excluded from the model fitting: "
                                 : "# The following Observed Y Values were excluded from the model fitting: ") +
                     " " + list);
    SetLabelVisibility(lblCovidExclusionFootnote, true);
  }

  // The description of a bad cohort takes the place of the APC footnote, because APC cells of a
  // bad cohort carry no significance marks to explain.
  if (bad != nullptr) {
    SetLabelText(lblDataTabBadCohortFootnote, bad->GetCohortBadDescription());
    SetLabelVisibility(lblDataTabBadCohortFootnote, true);
    SetLabelVisibility(lblDataTabFootnote, false);
  } else if (showAPC && !view.models.empty()) {
    // 8. Footnotes.
    const Shown& first = view.models.front();
    // When the empirical quantile method was limited to the final model, the other models have
    // parametric intervals. The footnote therefore depends on whether the first shown model is the
    // best fit.
    const bool empirical = s.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE &&
                           (!s.GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY) ||
                            first.model == first.record->GetBestFitModelIndex());
    std::string note = logModel ? knGraphTexts::GetAPCFootnote(s, knGraphTexts::TAB_DATA, empirical, excludedPoints)
                                : knGraphTexts::GetSlopeFootnote(s);
    // The APC footnote ends its sentence already: one full stop.
    if (!note.empty() && note.back() == '.') note.pop_back();
    SetLabelText(lblDataTabFootnote, RegionFormatValue(note) + ".");
    SetLabelVisibility(lblDataTabFootnote, true);
  }
  if (!view.models.empty() && !view.multiView) {
    const Shown& first = view.models.front();
    const bool empirical = s.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE &&
                           (!s.GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY) ||
                            first.model == first.record->GetBestFitModelIndex());
    // The method named here follows the same rule as the APC footnote, but this note also appears
    // when the APC column is switched off or the cohort is bad.
    std::string warning = empirical ? " The Empirical Quantile method" : " The Parametric method";
    warning += " used for APC/AAPC/Tau Confidence Intervals.";
    if (empirical)
      warning += "  Resamples:  " + std::to_string(s.GetInt(knSession::NV_NUM_RESAMPLES)) +
                 "  Seed: " + std::to_string(s.GetEmpiricalQuantileSeedUsed(view.cohort));
    // One affected record is enough for the notice, even if the other shown models needed no
    // adjustment.
    bool pointFive = false;
    for (const Shown& m : view.models) pointFive = pointFive || m.record->IsCohortHadPointFiveAddedToZeroCount();
    if (pointFive) warning += "  0.5 was added to records with a value of zero for count.";
    SetLabelText(lblCohortWarningFootnote, warning);
    SetLabelVisibility(lblCohortWarningFootnote, true);
  }

  // 9. Group labels over the shown groups.
  if (!view.multiView && (view.comparison || m_bDelay || m_bJCR)) {
    // The labels are filled from the left without gaps. If only groups 0 and 2 are shown, group 2
    // uses the second label, though its name is still looked up by its own group number.
    const int labels[3] = {lblGroup1Label, lblGroup2Label, lblGroup3Label};
    int next = 0;
    for (int g = 0; g < 3; ++g) {
      const Shown* in = nullptr;
      for (const Shown& m : view.models)
        if (m.group == g) in = &m;
      if (in == nullptr) continue;
      SetLabelText(labels[next], m_bJCR ? knGraphTexts::GetJCRName(s, g) : in->label);
      SetLabelVisibility(labels[next], true);
      ++next;
    }
  }
  SetGridVisibility(grid, true);
  SetLabelVisibility(lblDataGrid, true);
}

// Shows the matrix stored with the first shown model's record. It leaves the grid untouched when
// there is no matrix, the option is off or no model is shown.
void knOutputDisplayManager::LoadVarianceCovarianceGrid(const View& view) {
  if (!m_bVCM || !OptionOn(ODO::OO_DATA_SHOW_MATRIX) || view.models.empty()) return;
  const knCalcData& record = *view.models.front().record;
  const knCalcData::DoubleRows& matrix = record.GetVarCovarMatrix();
  if (matrix.GetNumElements() == 0) return;
  const int grid = dgvVarianceCovarianceMatrix;
  const bool columnHeaders = Session()->GetBool(knSession::NV_VCV_COLUMN_HEADERS);
  const bool rowHeaders = Session()->GetBool(knSession::NV_VCV_ROW_HEADERS);
  const int prec = Option(ODO::OO_DATA_MATRIX_PREC);
  // Headers, when present, are part of the stored matrix: its first row names the columns and its
  // first column names the rows. With both flags set, a 4 by 4 matrix gives a 3 by 3 grid of
  // values.
  const uint32_t firstRow = columnHeaders ? 1 : 0;
  const uint32_t firstCol = rowHeaders ? 1 : 0;
  const uint32_t cols = matrix.GetElement(0).GetNumElements();
  SetGridColumnCount(grid, static_cast<int>(cols - firstCol));
  // c starts at firstCol, so the unsigned difference cannot wrap below zero. The limit stops the
  // loop at the last column the grid can have.
  for (uint32_t c = firstCol; c < cols && c - firstCol < MAX_GRID_COLS; ++c) {
    const int gc = static_cast<int>(c - firstCol);
    SetGridColumnVisibility(grid, gc, true);
    if (columnHeaders) SetGridColumnHeaderText(grid, gc, knTableText::CompressBlanks(Number(20, 6, matrix.GetElement(0).GetElement(c))));
  }
  for (uint32_t r = firstRow; r < matrix.GetNumElements(); ++r) {
    const int row = AppendRow(grid);
    const KnVector<double>& values = matrix.GetElement(r);
    // The length of each row is taken from the row itself, so a short row leaves its last cells
    // empty instead of reading past its end.
    for (uint32_t c = firstCol; c < values.GetNumElements() && c - firstCol < MAX_GRID_COLS; ++c)
      SetGridValue(grid, static_cast<int>(c - firstCol), row, Number(20, prec, values.GetElement(c)));
  }
  SetGridVisibility(grid, true);
  SetLabelVisibility(lblVarianceCovarianceMatrix, true);
}

// ---- Model Estimates tab --------------------------------------------------------------------

bool knOutputDisplayManager::LoadModelGrids(const View& view) {
  // Builds one list of entries and lets every table of the tab walk it, so that all tables show
  // the same models in the same order and colours. Returns false when the list is empty, and true
  // otherwise even if the options hide every table.
  const knSession& s = *Session();
  const knCalcData* last = view.Last();
  // The note does not end the method: other shown models may be good and still get their rows. Bad
  // ones are left out when the entries are built.
  if (last != nullptr && !last->GetIsThisAGoodCohort()) {
    SetLabelText(lblModelEstimatesNote, last->GetCohortBadDescription());
    SetLabelVisibility(lblModelEstimatesNote, true);
  }
  SetCustomGroupLabel(view.cohort);
  // The rows: the combined fit of a parallel comparison first, then the
  // shown models.
  struct Entry {
    // Not owned. The view holds the record and has to outlive the entries, which it does because
    // they are local to this call.
    const knCalcData* record;
    int model;
    std::string label;
    std::string colour;
    // Marks the fit over both groups of a parallel comparison. It adds the second set of
    // intercepts and doubles the number of excluded points taken off.
    bool combined;
  };
  std::vector<Entry> entries;
  const int comparisonType = s.GetInt(knSession::NV_COMPARISON_TYPE);
  if (view.comparison && view.parallelShown && (comparisonType == 0 || comparisonType == 1))
    entries.push_back({view.combined.get(), view.combinedModel, "Combined", "White", true});
  for (const Shown& m : view.models)
    if (m.Good()) entries.push_back({m.record.get(), m.model, m.label, m.colour, false});
  if (entries.empty()) {
    // Both ways out clear this name, so any further early return has to do the same.
    m_sCustomAgeName.clear();
    return false;
  }
  // The cohort column is dropped only where it would repeat an empty name or "All" on each row.
  const bool hideCohort = view.plainCohort && (view.cohortName.empty() || view.cohortName == "All");
  const bool logModel = s.GetBool(knSession::NV_LOG_MODEL);
  const double apcAlpha = s.GetDouble(knSession::NV_APC_SIG_LEVEL);
  const int excluded = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS) ? s.GetExcludedDataPointsVectorSize() : 0;
  // An entry can ask for a model that its record does not hold. The tables then print a row of
  // dashes, so this test must precede any use of GetModel.
  auto valid = [](const Entry& e) { return e.model >= 0 && e.model < e.record->GetNumModels(); };
  const int ssePrec = Option(ODO::OO_MODEL_SSE_PREC);
  const int knotPrec = Option(ODO::OO_MODEL_KNOT_PREC);
  const int paramPrec = Option(ODO::OO_MODEL_PARAM_PREC);

  // Model statistics.
  if (OptionOn(ODO::OO_MODEL_SHOW_INFO)) {
    const int grid = dgvMEModelStatGrid;
    SetGridColumnCount(grid, 8);
    for (int c = 0; c < 8; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
    for (const Entry& e : entries) {
      const int row = AppendRow(grid);
      SetGridRowBackColor(grid, row, e.colour);
      SetGridValue(grid, 0, row, e.label);
      if (!valid(e)) {
        for (int c = 1; c < 7; ++c) SetGridValue(grid, c, row, "-");
        continue;
      }
      const knTable& t = e.record->GetModel(e.model);
      // The model's own count still includes the excluded points. They come off once for a single
      // fit and twice for the combined one: 40 observations with one excluded point give 38.
      int nObs = t.GetNObs() - (e.combined ? 2 * excluded : excluded);
      // Jump and comparability-ratio records lose two more, but only when points were excluded: 30
      // observations with one excluded point become 27.
      if (excluded > 0 && IsJumpOrCRRecord(*e.record)) nObs -= 2;
      SetGridValue(grid, 1, row, knTableText::Integer(t.GetNumTrendknots()));
      SetGridValue(grid, 2, row, knTableText::Integer(nObs));
      SetGridValue(grid, 3, row, knTableText::Integer(t.GetNParm()));
      SetGridValue(grid, 4, row, knTableText::Integer(t.GetDF()));
      SetGridValue(grid, 5, row, Number(14, ssePrec, t.GetSSE()));
      SetGridValue(grid, 6, row, Number(14, ssePrec, t.GetCMSE()));
      SetGridValue(grid, 7, row,
                   s.GetInt(knSession::NV_AUTOCORRELATION) == 0 ? "Uncorrelated" : Number(14, ssePrec, e.record->GetPHI()));
    }
    SetGridVisibility(grid, true);
    SetLabelVisibility(lblMEModelStatGridTitle, true);
  }

  // Estimated trendknots.
  if (OptionOn(ODO::OO_MODEL_SHOW_KNOTS)) {
    const int grid = dgvMEEstimatedTrendknotsGrid;
    SetGridColumnCount(grid, 5);
    for (int c = 0; c < 5; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
    bool any = false;
    for (const Entry& e : entries) {
      // The colour changes from model to model, not from row to row, so the knots of one model
      // form a band. The flag is a member and keeps its state after the call, which lets the bands
      // go on alternating when cohorts are added one after another.
      const std::string colour = m_bKNEstGridRowColorToggle ? "PaleTurquoise" : "White";
      m_bKNEstGridRowColorToggle = !m_bKNEstGridRowColorToggle;
      if (!valid(e)) {
        const int row = AppendRow(grid);
        SetGridValue(grid, 0, row, e.label);
        for (int c = 1; c < 5; ++c) SetGridValue(grid, c, row, "-");
        any = true;
        continue;
      }
      const knTable& t = e.record->GetModel(e.model);
      // A model without trendknots adds no row. If that holds for all entries, the grid and its
      // title are not shown by this call.
      for (uint32_t k = 0; k < t.GetNumTrendknots(); ++k) {
        const int row = AppendRow(grid);
        SetGridRowBackColor(grid, row, colour);
        const knEstValue& v = t.GetTrendknot(k);
        SetGridValue(grid, 0, row, e.label);
        SetGridValue(grid, 1, row, knTableText::Integer(k + 1));
        SetGridValue(grid, 2, row, XText(v.GetValue(), knotPrec, 14));
        SetGridValue(grid, 3, row, XText(v.GetLower(), knotPrec, 14));
        SetGridValue(grid, 4, row, XText(v.GetUpper(), knotPrec, 14));
        any = true;
      }
    }
    if (any) {
      SetGridVisibility(grid, true);
      SetLabelVisibility(lblMEEstimatedTrendknotsTitle, true);
    }
  }

  // Coefficients.
  auto coefficient = [&](int grid, int row, const knBetaCoefficient& b, bool mark) {
    // The name cells, columns 0 and 1, are filled by the row helper below; this one writes only
    // the estimate and its statistics.
    SetGridValue(grid, 2, row, Number(14, paramPrec, b.GetBHat()) + (mark ? "*" : ""));
    // Without a valid standard error the test statistic and p-value have no meaning either, so all
    // three cells are dashes while the estimate stays.
    if (!b.HasValidSE()) {
      for (int c = 3; c < 6; ++c) SetGridValue(grid, c, row, "-");
      return;
    }
    SetGridValue(grid, 3, row, Number(14, paramPrec, b.GetSE()));
    SetGridValue(grid, 4, row, Number(14, paramPrec, b.GetZ()));
    SetGridValue(grid, 5, row, Number(14, paramPrec, b.GetPZ()));
  };
  if (OptionOn(ODO::OO_MODEL_SHOW_COEFFICIENTS)) {
    for (int grid : {dgvMECoeffsStdParamsGrid, dgvMECoeffsGenParamsGrid}) {
      SetGridColumnCount(grid, 6);
      for (int c = 0; c < 6; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
    }
    for (const Entry& e : entries) {
      // Appends the row and returns its index, so that a call can be passed straight to
      // coefficient as the row to fill.
      auto row = [&](int grid, const std::string& name, const std::string& colour) {
        const int r = AppendRow(grid);
        SetGridRowBackColor(grid, r, colour);
        SetGridValue(grid, 0, r, e.label);
        SetGridValue(grid, 1, r, name);
        return r;
      };
      if (!valid(e)) {
        for (int grid : {dgvMECoeffsStdParamsGrid, dgvMECoeffsGenParamsGrid}) {
          const int r = AppendRow(grid);
          SetGridValue(grid, 0, r, e.label);
          for (int c = 1; c < 6; ++c) SetGridValue(grid, c, r, "-");
        }
        continue;
      }
      const knTable& t = e.record->GetModel(e.model);
      const uint32_t n = t.GetNumLineSegments();
      if (n == 0) continue;
      // Standard parameterisation.
      int g = dgvMECoeffsStdParamsGrid;
      // The standard form gives one intercept, the first slope and then the change at each
      // trendknot, where the general form below lists an intercept and a slope for every segment.
      coefficient(g, row(g, "Intercept 1", "White"), t.GetLineSegment(0).GetIntercept(), false);
      // The second group's intercept has the same name as the first one's, and only the row colour
      // tells them apart.
      if (e.combined && t.GetNumParallelLineSegments() > 0)
        coefficient(g, row(g, "Intercept 1", "PaleTurquoise"), t.GetParallelLineSegment(0).GetIntercept(), false);
      coefficient(g, row(g, "Slope 1", e.colour), t.GetLineSegment(0).GetSlope(), false);
      // Difference i leads from segment i to the next, so i = 0 gives "Slope 2 - Slope 1". The
      // second bound keeps the rows within the number of segments.
      for (uint32_t i = 0; i < t.GetNumSlopeDiffs() && i < n; ++i)
        coefficient(g, row(g, "Slope " + std::to_string(i + 2) + " - Slope " + std::to_string(i + 1), e.colour),
                    t.GetSlopeDiff(i), false);
      // General parameterisation.
      g = dgvMECoeffsGenParamsGrid;
      for (uint32_t k = 0; k < n; ++k)
        coefficient(g, row(g, "Intercept " + std::to_string(k + 1), "White"), t.GetLineSegment(k).GetIntercept(), false);
      if (e.combined)
        for (uint32_t k = 0; k < t.GetNumParallelLineSegments(); ++k)
          coefficient(g, row(g, "Intercept " + std::to_string(k + 1), "PaleTurquoise"),
                      t.GetParallelLineSegment(k).GetIntercept(), false);
      for (uint32_t k = 0; k < n; ++k) {
        const knLineSegment& seg = t.GetLineSegment(k);
        // The star is for linear models only; under a log model the significance is that of the
        // APC, which the Data tab marks.
        coefficient(g, row(g, "Slope " + std::to_string(k + 1), e.colour), seg.GetSlope(),
                    !logModel && seg.IsSlopeSignificant(apcAlpha));
      }
    }
    for (int grid : {dgvMECoeffsStdParamsGrid, dgvMECoeffsGenParamsGrid}) SetGridVisibility(grid, true);
    for (int l : {lblMECoeffsTitle, lblMECoeffsStdParamsTitle, lblMECoeffsGenParamsTitle}) SetLabelVisibility(l, true);
    // The footnote explains the star, so it appears only in the case where a star can.
    if (!logModel) {
      SetLabelText(lblMECoeffsGenFooter1, knGraphTexts::GetSlopeFootnote(s));
      SetLabelVisibility(lblMECoeffsGenFooter1, true);
      SetPanelVisibility(pnlMECoeffsGenFooter, true);
    }
  }

  // Covariance and correlation: parameters in the order of the results
  // model's matrices (segment by segment: intercept, slope).
  int m = 0;
  // All entries share one set of columns, which must therefore fit the model with the most
  // segments.
  for (const Entry& e : entries)
    if (valid(e)) m = std::max(m, static_cast<int>(e.record->GetModel(e.model).GetNumLineSegments()));
  // Two columns go to cohort and parameter name and each segment needs two more, so this keeps 2 +
  // 2 * m within the grid. With m = 3 the grid has 8 columns.
  m = std::min(m, (MAX_GRID_COLS - 2) / 2);
  auto matrixGrid = [&](int grid, int title, bool correlation) {
    const int prec = Option(correlation ? ODO::OO_MODEL_CORRELATION_PREC : ODO::OO_MODEL_COVARIANCE_PREC);
    SetGridColumnCount(grid, 2 + 2 * m);
    for (int c = 0; c < 2 + 2 * m; ++c) SetGridColumnVisibility(grid, c, c > 0 || !hideCohort);
    // Each segment takes a neighbouring pair of columns, matching the order of the matrices:
    // segment 2 has its intercept in column 4 and its slope in column 5.
    for (int i = 0; i < m; ++i) {
      SetGridColumnHeaderText(grid, 2 + 2 * i, TwoDigits("Intercept", i + 1));
      SetGridColumnHeaderText(grid, 3 + 2 * i, TwoDigits("Slope", i + 1));
    }
    for (const Entry& e : entries) {
      if (!valid(e)) {
        const int r = AppendRow(grid);
        SetGridValue(grid, 0, r, e.label);
        for (int c = 1; c < 2 + 2 * m; ++c) SetGridValue(grid, c, r, "-");
        continue;
      }
      const knTable& t = e.record->GetModel(e.model);
      kn::Matrix corr;
      // The correlations are written into a local matrix, which must stay alive as long as the
      // reference below; the covariances are read from the model itself.
      if (correlation) t.GetCorrMatrix(corr);
      const kn::Matrix& matrix = correlation ? corr : t.GetCovarMatrix();
      const int n = static_cast<int>(t.GetNumLineSegments());
      // p counts parameters from 0: even ones are intercepts, odd ones slopes, and p / 2 is the
      // segment. p = 3 is therefore the slope of segment 2.
      for (int p = 0; p < 2 * n; ++p) {
        const int r = AppendRow(grid);
        SetGridRowBackColor(grid, r, e.colour);
        SetGridValue(grid, 0, r, e.label);
        SetGridValue(grid, 1, r, TwoDigits(p % 2 == 0 ? "Intercept" : "Slope", p / 2 + 1));
        const knLineSegment& seg = t.GetLineSegment(static_cast<uint32_t>(p / 2));
        // The row's own parameter decides: without a valid standard error its whole row is dashes.
        const bool validSE = p % 2 == 0 ? seg.GetIntercept().HasValidSE() : seg.GetSlope().HasValidSE();
        // A model with fewer segments than the widest one leaves the cells to the right empty.
        // Columns stop at the limit set by m, but rows do not.
        for (int c = 0; c < 2 * n && c < 2 * m; ++c) {
          std::string text = "-";
          if (validSE && p < matrix.Nrows() && c < matrix.Ncols()) text = Number(14, prec, matrix(p + 1, c + 1));
          SetGridValue(grid, c + 2, r, text);
        }
      }
    }
    SetGridVisibility(grid, true);
    SetLabelVisibility(title, true);
  };
  if (OptionOn(ODO::OO_MODEL_SHOW_COVARIANCE)) matrixGrid(dgvMECovarGrid, lblMECovarTitle, false);
  if (OptionOn(ODO::OO_MODEL_SHOW_CORRELATION)) matrixGrid(dgvMECorrGrid, lblMECorrTitle, true);
  m_sCustomAgeName.clear();
  return true;
}

// ---- Jump tab -------------------------------------------------------------------------------

void knOutputDisplayManager::LoadJumpGrids(const View& view) {
  // One pass over the shown models fills both grids, and flags record which of them received a
  // row. Headings and footnotes are switched on only afterwards, so a grid without rows is not
  // announced.
  const knSession& s = *Session();
  const int type = s.GetInt(knSession::NV_JUMP_CR_MODEL);
  // Types 3 and 6 appear in both lists and can fill both grids; the others fill one. The type
  // alone is not enough, as the kind of each record and the user's options are tested for every
  // row.
  const bool jumpGrid = type == 1 || type == 3 || type == 4 || type == 6;
  const bool crGrid = type == 2 || type == 3 || type == 5 || type == 6;
  const knCalcData* last = view.Last();
  if (last == nullptr || !last->GetIsThisAGoodCohort()) return;
  const bool logModel = s.GetBool(knSession::NV_LOG_MODEL);
  const bool showJump = OptionOn(ODO::OO_MODEL_SHOW_JUMP);
  const bool showCR = OptionOn(ODO::OO_MODEL_SHOW_CR);
  const int jumpPrec = Option(ODO::OO_MODEL_JUMP_PREC);
  const int crPrec = Option(ODO::OO_MODEL_CR_PREC);
  const double location = s.GetDouble(knSession::NV_JUMP_LOCATION);
  // The version is a floating-point number, so it is compared with a small tolerance.
  const bool version44 = std::fabs(s.GetProgramVersAsDouble() - 4.4) < 1e-9;
  SetGridColumnCount(dgvMEJumpGrid, 8);
  SetGridColumnCount(dgvMECompRatioGrid, 8);
  for (int c = 0; c < 8; ++c) {
    SetGridColumnVisibility(dgvMEJumpGrid, c, true);
    SetGridColumnVisibility(dgvMECompRatioGrid, c, true);
  }
  bool anyJump = false, anyCR = false, anyNotCalculated = false;
  const char* colours[3] = {"White", "PaleTurquoise", "PaleGreen"};
  int position = 0;
  for (const Shown& m : view.models) {
    if (!m.Good() || !m.Valid()) continue;
    const knTable& t = m.Model();
    // Only good, valid models advance the counter, so a skipped one leaves no gap in the colour
    // cycle. A model has the same colour in both grids.
    const std::string colour = colours[position++ % 3];
    if (m.record->IsCohortJumpRun() && showJump && jumpGrid) {
      const int g = dgvMEJumpGrid, r = AppendRow(g);
      SetGridRowBackColor(g, r, colour);
      SetGridValue(g, 0, r, m.label);
      SetGridValue(g, 1, r, Number(14, jumpPrec, location));
      // Outputs of program 4.4 carry no significance flag: the interval decides.
      const bool significant =
          version44 ? (t.GetJumpLowerCI() > 0.0 || t.GetJumpUpperCI() < 0.0) : t.GetJumpIsSig();
      // For program 4.4, bounds of 0.12 and 0.40 exclude zero and earn the star, while -0.05 and
      // 0.40 do not. A bound of exactly 0 is not significant either.
      SetGridValue(g, 2, r, Number(14, jumpPrec, t.GetJumpValue()) + (significant ? "*" : ""));
      // An error below 1e-13 is rounding noise and is shown as a plain 0.
      SetGridValue(g, 3, r, Number(14, jumpPrec, std::fabs(t.GetJumpSE()) < 1e-13 ? 0.0 : t.GetJumpSE()));
      SetGridValue(g, 4, r, Number(14, jumpPrec, t.GetJumpLowerCI()));
      SetGridValue(g, 5, r, Number(14, jumpPrec, t.GetJumpUpperCI()));
      SetGridValue(g, 6, r, Number(14, jumpPrec, t.GetJumpStat()));
      SetGridValue(g, 7, r, Number(14, jumpPrec, t.GetJumpPValue()));
      anyJump = true;
    }
    const bool crRun = m.record->IsCohortComparabilityRun();
    // A jump run has a comparability ratio only under a log model; a comparability-ratio run gets
    // its row under either model.
    if (showCR && crGrid && (crRun || (m.record->IsCohortJumpRun() && logModel))) {
      const int g = dgvMECompRatioGrid, r = AppendRow(g);
      // Besides formatting, this notes that a dash was printed, which later brings up the footnote
      // that explains it. The missing mark is looked for only in comparability-ratio runs.
      auto value = [&](double v) {
        if (!crRun || v != kMissing) return Number(14, crPrec, v);
        anyNotCalculated = true;
        return std::string("-");
      };
      // value, SE, statistic, p-value, lower, upper, significance
      double cr[7] = {t.GetComparabilityRatio(),   t.GetComparabilitySE(),      t.GetComparabilityStat(),
                      t.GetComparabilityPValue(), t.GetComparabilityLowerCI(), t.GetComparabilityUpperCI(),
                      t.GetComparabilityIsSig() ? 1.0 : 0.0};
      if (version44) {
        // Program 4.4 stored no ratio of its own for a comparability-ratio
        // run: the session's ratio and its interval (0 for a linear model).
        if (crRun) {
          kn::ColumnVector ci;
          if (logModel) m_pHandler->Calculate_Comparability_Ratio_CI(ci);
          // The handler's vector counts from 1 and has the same order as cr. For a linear model it
          // is never filled, so the length test and the model test together give zeros, and with
          // them no star.
          for (int i = 0; i < 7; ++i) cr[i] = logModel && ci.Nrows() >= 7 ? ci(i + 1) : 0.0;
        } else {
          // A ratio is judged against 1, not 0: an interval from 1.02 to 1.10 is significant, one
          // from 0.98 to 1.10 is not.
          cr[6] = cr[4] > 1.0 || cr[5] < 1.0 ? 1.0 : 0.0;
        }
      }
      SetGridRowBackColor(g, r, colour);
      SetGridValue(g, 0, r, m.label);
      SetGridValue(g, 1, r, Number(14, crPrec, location));
      SetGridValue(g, 2, r, Number(14, crPrec, cr[0]) + (cr[6] == 1.0 ? "*" : ""));
      SetGridValue(g, 3, r, Number(14, crPrec, std::fabs(cr[1]) < 1e-13 ? 0.0 : cr[1]));
      // The grid's order differs from that of the array: both interval bounds come before the
      // statistic, hence the indexes 4, 5, 2 and 3.
      SetGridValue(g, 4, r, value(cr[4]));
      SetGridValue(g, 5, r, value(cr[5]));
      SetGridValue(g, 6, r, value(cr[2]));
      SetGridValue(g, 7, r, Number(14, crPrec, cr[3]));
      if (crRun) {
        const char* headers[] = {"Jump Location", "Comparability Ratio (CR) ~", "Standard Error of CR", "Lower CI",
                                 "Upper CI", "Test Statistic ^", "P-Value ^"};
        // Column 0 keeps its cohort heading, so heading c - 1 belongs to column c. For jump runs
        // the grid's existing headings stay.
        for (int c = 1; c < 8; ++c) SetGridColumnHeaderText(g, c, headers[c - 1]);
      }
      anyCR = true;
    }
  }
  char alpha[64];
  // "%g" drops trailing zeros, so the level reads 0.05 and not 0.050000. Both footnotes use this
  // text.
  std::snprintf(alpha, sizeof alpha, "%g", s.GetDouble(knSession::NV_JUMP_CR_SIG_LEVEL));
  if (anyJump) {
    SetGridVisibility(dgvMEJumpGrid, true);
    SetLabelVisibility(lblMEJumpGridTitle, true);
    // The second line explains the "~" of the jump value's heading.
    SetLabelText(lblMEJumpModelFootnote1,
                 std::string("* Indicates that the Jump Value is significantly different from zero at the alpha = ") +
                     alpha + " level.\n" + kJumpValueFootnote);
    SetLabelVisibility(lblMEJumpModelFootnote1, true);
    SetPanelVisibility(pnlMEJumpModelFootnotes, true);
  }
  if (anyCR) {
    SetGridVisibility(dgvMECompRatioGrid, true);
    SetLabelVisibility(lblMECompRatioTitle, true);
    SetLabelText(lblMECompRatioFootnote1,
                 std::string("* Indicates that the CR is significantly different from zero at the alpha = ") + alpha +
                     " level.");
    SetLabelVisibility(lblMECompRatioFootnote1, true);
    SetPanelVisibility(pnlMECompRatioFootnotes, true);
    // The "-" of a statistic that could not be calculated is explained
    // under the grid.
    if (anyNotCalculated) {
      SetLabelText(lblMECompRatioFootnote4, kNotCalculatedFootnote);
      SetLabelVisibility(lblMECompRatioFootnote4, true);
    }
  }
}
