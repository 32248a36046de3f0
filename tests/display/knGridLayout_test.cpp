/*
 * Checks the column, row and header sizes computed for grids, using a fake text measurer so that
 * the expected pixels can be worked out by hand. A grid is plain data: the layout object reads its
 * headers, cells and row count and writes widths and heights back. Fitting comes first, then
 * minimums and caps, and related grids are aligned afterwards by taking the widest column at each
 * position. Layout objects hold just the measurer and the font factor.
 */
#include "display/knGridLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using G = knGridLayout;

// 7 pixels a character, 8 in bold.
int Fake(const std::string& text, bool bold) { return static_cast<int>(text.size()) * (bold ? 8 : 7); }

// Builds a grid from rows of texts. A row shorter than the headers is padded with empty cells, so
// every column has one cell per row.
G::Grid GridOf(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
               int rowHeight = 20) {
  G::Grid g;
  for (size_t c = 0; c < headers.size(); ++c) {
    G::Column column;
    column.header = headers[c];
    for (const auto& row : rows) column.cells.push_back(c < row.size() ? row[c] : "");
    g.columns.push_back(column);
  }
  g.rowCount = static_cast<int>(rows.size());
  g.rowHeight = rowHeight;
  return g;
}

std::vector<int> Widths(const G::Grid& g) {
  std::vector<int> w;
  for (const G::Column& c : g.columns) w.push_back(c.width);
  return w;
}

TEST(knGridLayout, MeasuringPadsWithThreeBlanksAndLimitsHold) {
  const G layout(Fake);
  EXPECT_EQ(layout.MeasureStringWidth("ab", false), 8 * 7);
  EXPECT_EQ(layout.MeasureStringWidth("ab", true), 8 * 8);
  EXPECT_EQ(G().MeasureStringWidth("ab", false), 0);  // nothing to measure with
  EXPECT_EQ(G::CapColumnWidth(400), 250);
  EXPECT_EQ(G::CapColumnWidth(249), 249);
  // A height outside 4 to 32768 becomes 4, whichever side it missed: 32769 drops to 4 and is not
  // cut to 32768.
  const int heights[][2] = {{3, 4}, {4, 4}, {38, 38}, {32768, 32768}, {32769, 4}, {-1, 4}};
  for (const auto& h : heights) EXPECT_EQ(G::ClampHeaderHeight(h[0]), h[1]) << h[0];
  EXPECT_DOUBLE_EQ(G(Fake, 0.8).GetFontFactor(), 1.0);
}

TEST(knGridLayout, FittingTakesTheWidestTextCappedAndAtLeastTheMinimum) {
  const G layout(Fake);
  G::Grid g = GridOf({"Year", "Observed Rate"}, {{"2000", "1.5"}, {"2001", std::string(60, '9')}});
  layout.FitColumnsToTexts(g, 83);
  EXPECT_EQ(Widths(g), (std::vector<int>{83, 250}));  // "   Year   " in bold is 80; 66 nines exceed 250
  // Unlike the fit above, this gives every column the width of the widest, so "Year" goes from 83
  // to 250.
  layout.AutosizeGridColumns(g);
  EXPECT_EQ(Widths(g), (std::vector<int>{250, 250}));
  G::Grid cohort = GridOf({"Cohort", "Model"}, {{"All", "#1"}});
  // "Cohort" in bold needs (6 + 6) * 8 = 96 and is lifted to 100. "Model" needs (5 + 6) * 8 = 88
  // and has no such minimum.
  cohort.firstColumnMinimum = G::kCohortColumnWidth;
  layout.FitColumnsToTexts(cohort, 0);
  EXPECT_EQ(Widths(cohort), (std::vector<int>{100, 88}));  // only the leading column has the minimum
  // Rows past the row count are left-overs and do not count.
  G::Grid stale = GridOf({"A"}, {{"1"}, {std::string(30, 'x')}});
  // The second cell would need (30 + 6) * 7 = 252, but with one row counted the header decides: (1
  // + 6) * 8 = 56.
  stale.rowCount = 1;
  layout.FitColumnsToTexts(stale, 0);
  EXPECT_EQ(Widths(stale), (std::vector<int>{7 * 8}));
}

TEST(knGridLayout, CohortColumnFitsItsLongestTextOrCohortOutsideMultipleModelView) {
  const G layout(Fake);
  G::Grid g = GridOf({"Cohort", "x"}, {{"All"}, {"Females - ages 15-39"}});
  g.columns[0].width = 100;
  // The last argument says whether the multiple-model view is on; there the width must stay as it
  // is.
  layout.ResizeCohortColumn(g, 0, true);
  EXPECT_EQ(g.columns[0].width, 100);
  layout.ResizeCohortColumn(g, 0, false);
  EXPECT_EQ(g.columns[0].width, (20 + 6) * 7);
  G::Grid short_ = GridOf({"Cohort"}, {{"All"}});
  layout.ResizeCohortColumn(short_, 0, false);
  EXPECT_EQ(short_.columns[0].width, (6 + 6) * 8);  // "Cohort" in the header's bold font
}

TEST(knGridLayout, AdjustingScalesRowsColumnsAndHeaderByTheFontFactor) {
  const G layout(Fake, 1.5);
  G::Grid g = GridOf({"a", "b"}, {{"1"}, {"2"}, {"3"}}, 17);
  g.columns[0].width = 83;
  g.columns[1].width = 200;
  // At factor 1.5 the width 83 gives 124.5, cut to 124, and 200 gives 300, capped at 250. A header
  // height of 0 stands for the default 38, which scales to 57.
  layout.AdjustGridRowAndColumnSizes(g, 0);
  EXPECT_EQ(g.rowHeight, 25);  // 25.5 truncated
  EXPECT_EQ(Widths(g), (std::vector<int>{124, 250}));
  EXPECT_EQ(g.headerHeight, 57);
  EXPECT_EQ(g.height, 25 * 3 + 57);
  layout.AdjustGridRowAndColumnSizes(g, 64);
  EXPECT_EQ(g.headerHeight, 96);
  G::Grid empty = GridOf({"a"}, {}, 17);
  empty.columns[0].width = 83;
  layout.AdjustGridRowAndColumnSizes(empty, 0);
  EXPECT_EQ(empty.rowHeight, 17);  // a grid without rows keeps its sizes
  EXPECT_EQ(empty.columns[0].width, 83);
}

TEST(knGridLayout, ScrollBarsAlignmentAndStacking) {
  G::Grid g = GridOf({"a", "b", "c"}, {{"1"}, {"2"}}, 20);
  for (int c = 0; c < 3; ++c) g.columns[static_cast<size_t>(c)].width = 100;
  g.columns[2].visible = false;
  g.height = 40;
  EXPECT_EQ(G::VisibleColumnsWidth(g), 200);
  EXPECT_TRUE(G::IsScrollBarVisible(g, G::Horizontal, 199));
  // A panel exactly as wide as the visible columns needs no bar; one pixel less does. The hidden
  // third column does not count.
  EXPECT_FALSE(G::IsScrollBarVisible(g, G::Horizontal, 200));
  EXPECT_FALSE(G::IsScrollBarVisible(g, G::Vertical, 0));
  g.height = 39;
  EXPECT_TRUE(G::IsScrollBarVisible(g, G::Vertical, 0));

  G::Grid a = GridOf({"a", "b", "c"}, {}), b = GridOf({"a", "b"}, {});
  a.columns[0].width = 10, a.columns[1].width = 50, a.columns[2].width = 5;
  b.columns[0].width = 30, b.columns[1].width = 20;
  // Null entries are skipped. The third column exists in one grid only and keeps its 5 pixels.
  G::AlignColumnWidths({&a, nullptr, &b});
  EXPECT_EQ(Widths(a), (std::vector<int>{30, 50, 5}));
  EXPECT_EQ(Widths(b), (std::vector<int>{30, 50}));

  // Tops start at 1 and add up the heights before them: 1, 1 + 20 = 21, 21 + 100 = 121. A height
  // of -1 marks an absent item, which keeps -1 and takes no room.
  EXPECT_EQ(G::Stack({20, 100, -1, 30}), (std::vector<int>{1, 21, -1, 121}));
  EXPECT_EQ(G::Stack({}, 1), std::vector<int>{});
}

TEST(knGridLayout, DataGridReservesTheScrollBarWhenItsColumnsOverflowThePanel) {
  const G layout(Fake);
  G::Grid g = GridOf({"Year", "Rate"}, {{"2000", "1.5"}, {"2001", "2.5"}}, 20);
  // The columns take 160 pixels and the panel offers 0, so 21 pixels for a horizontal bar are
  // added to the height: 40 + 38 + 21 = 99. With 1000 pixels that share is left out.
  layout.LayOutDataGrid(g, 0);
  EXPECT_EQ(Widths(g), (std::vector<int>{80, 80}));
  EXPECT_EQ(g.width, 163);
  EXPECT_EQ(g.headerHeight, 38);
  EXPECT_EQ(g.height, 2 * 20 + 38 + 21);
  G::Grid wide = GridOf({"Year", "Rate"}, {{"2000", "1.5"}}, 20);
  layout.LayOutDataGrid(wide, 1000);
  EXPECT_EQ(wide.height, 20 + 38);
}

TEST(knGridLayout, TrendGridsShareTheirWidestColumns) {
  const G layout(Fake);
  G::Grid knots = GridOf({"Cohort", "Trendknots"}, {{"All", "1995"}});
  G::Grid apcs = GridOf({"Cohort", "Lower Endpoint", "APC"}, {{"Females - ages 15-39", "1990", "1.5*"}});
  // Column 1 becomes 160 in both grids because "Lower Endpoint" needs (14 + 6) * 8. The third
  // column needs 72 for "APC" and gets the minimum of 83.
  layout.LayOutAlignedGrids({&knots, &apcs}, G::kTrendsColumnWidth);
  EXPECT_EQ(Widths(knots), (std::vector<int>{182, 160}));  // 20 + 6 chars at 7; "Lower Endpoint" bold
  EXPECT_EQ(Widths(apcs), (std::vector<int>{182, 160, 83}));
  EXPECT_EQ(knots.width, 342);
  EXPECT_EQ(apcs.width, 425);
  EXPECT_EQ(apcs.height, 20 + 38);
}

TEST(knGridLayout, SelectionGridsTakeTheReferenceWidths) {
  const G layout(Fake);
  G::Grid bic = GridOf({"Cohort", "Model", "Trendknots", "Obs"}, {{"All", "#1", "0 Trendknot(s) ^", "21"}});
  G::Grid selected = GridOf({"Cohort", "Selection Method", "", ""}, {{"All", "Weighted BIC-Alternative Method"}});
  for (size_t c = 2; c < 4; ++c) selected.columns[c].visible = false;
  G::Grid madwd = GridOf({"Cohort", "Model", "Number of Trendknots", "Segment 1 Range (APC)"},
                         {{"All", "#2", "2 Trendknot(s)", "2000-2001 (1.00)"}});
  // The first grid is the reference for the others. Its last column ends at 216 because "Segment 1
  // Range (APC)" in the MADWD grid needs (21 + 6) * 8. A null grid is left out.
  layout.LayOutSelectionGrids(bic, false, &selected, nullptr, &madwd);
  // Column 1 of the selected-model grid (31 + 6 chars at 7 = 259, capped at
  // 250) spans the reference's columns 1 and 2 (88 + 154): column 2 widens
  // to 162, then to the MADWD grid's 208.
  EXPECT_EQ(Widths(bic), (std::vector<int>{96, 88, 208, 216}));
  EXPECT_EQ(Widths(madwd), Widths(bic));
  EXPECT_EQ(selected.columns[1].width, 250);
  EXPECT_EQ(selected.columns[3].width, 216);
  EXPECT_EQ(bic.headerHeight, G::kBICHeaderHeight);
  EXPECT_EQ(bic.width, 96 + 88 + 208 + 216);
  // The selected-model grid takes the total width of the reference although two of its columns are
  // hidden.
  EXPECT_EQ(selected.width, bic.width);
  EXPECT_EQ(madwd.width, bic.width);

  G::Grid perm = GridOf({"Cohort", "Test", "Null", "Alt", "Num DF", "Den DF"}, {{"All", "#1"}});
  // The texts here need at most 96 pixels, so the widths 105 and 140 come from the minimums of the
  // permutation-test grid.
  layout.LayOutSelectionGrids(perm, true, nullptr, nullptr, nullptr);
  EXPECT_EQ(Widths(perm), (std::vector<int>{105, 105, 105, 105, 140, 140}));
  EXPECT_EQ(perm.headerHeight, G::kPermTestHeaderHeight);
}

}  // namespace

// A grid wider than its panel narrows its columns to their cells or to
// their headers on two lines; one that fits keeps the fitted widths.
TEST(knGridLayout, AGridWithinAPanelWrapsItsHeadersOntoTwoLines) {
  const G layout(Fake);
  // Padded with three blanks a side: 8 x (len + 6) in bold, 7 x (len + 6).
  // "Denominator" over "Degrees of Freedom".
  EXPECT_EQ(layout.TwoLineHeaderWidth("Denominator Degrees of Freedom"), 8 * (18 + 6));
  EXPECT_EQ(layout.TwoLineHeaderWidth("Kmax"), 8 * (4 + 6));
  G::Grid wide = GridOf({"Denominator Degrees of Freedom", "P-Value"}, {{"58", "0.0002222"}});
  G::Grid fits = wide;
  layout.LayOutGridWithin(fits, 1000);
  // On one line the long header needs (30 + 6) * 8 = 288, capped at 250. "0.0002222" needs 15 * 7
  // = 105, one pixel more than its bold header.
  EXPECT_EQ(Widths(fits), (std::vector<int>{250, 7 * 15}));  // capped; the p-value's cell
  // 250 + 105 = 355 exceeds 300, so the header wraps. The result, 192 + 105 = 297, fits the panel.
  layout.LayOutGridWithin(wide, 300);
  EXPECT_EQ(Widths(wide), (std::vector<int>{8 * 24, 7 * 15}));
  EXPECT_EQ(wide.width, 8 * 24 + 7 * 15);
}
