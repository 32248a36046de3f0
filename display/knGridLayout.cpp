/*
 * Computes grid sizes in place from texts, in a fixed sequence: fit each column to its texts,
 * match columns between grids that belong together, then let Finish scale by the font factor and
 * derive header, height and total width. Matching has to come before Finish, since the total width
 * is summed from the final columns. The object holds just the measuring function and the factor;
 * all results live in the Grid passed in.
 */
#include "display/knGridLayout.h"

#include <algorithm>
#include <utility>

// A factor below 1.0 is raised to 1.0, so scaling can enlarge a grid but not shrink it.
knGridLayout::knGridLayout(MeasureFunction measure, double dFontFactor)
    : m_fMeasure(std::move(measure)), m_dFontFactor(dFontFactor < 1.0 ? 1.0 : dFontFactor) {}

// An empty text is still measured, as six blanks, so it can give a column some width.
int knGridLayout::MeasureStringWidth(const std::string& text, bool bBold) const {
  if (!m_fMeasure) return 0;
  return m_fMeasure("   " + text + "   ", bBold);
}

int knGridLayout::CapColumnWidth(int iWidth) { return std::min(iWidth, kMaxColumnWidth); }

// An oversized height drops to the minimum instead of the upper limit: 40000 gives 4, while 4 and
// 32768 themselves pass unchanged.
int knGridLayout::ClampHeaderHeight(int iHeight) { return iHeight < 4 || iHeight > 32768 ? 4 : iHeight; }

void knGridLayout::FitColumnsToTexts(Grid& grid, int iMinimumWidth) const {
  for (Column& c : grid.columns) {
    // The first column is recognised by its address and takes the larger of the two minimums.
    const int minimum = &c == grid.columns.data() ? std::max(iMinimumWidth, grid.firstColumnMinimum) : iMinimumWidth;
    int width = std::max(minimum, MeasureStringWidth(c.header, true));
    // cells may hold fewer entries than rowCount, so the smaller number bounds the loop; surplus
    // cells are ignored.
    const int rows = std::min(grid.rowCount, static_cast<int>(c.cells.size()));
    for (int r = 0; r < rows; ++r) width = std::max(width, MeasureStringWidth(c.cells[static_cast<size_t>(r)], false));
    // The cap comes last and so beats the minimum: a minimum of 300 still gives 250.
    c.width = CapColumnWidth(width);
  }
}

// Hidden columns count towards the widest width and receive it too.
void knGridLayout::AutosizeGridColumns(Grid& grid) const {
  FitColumnsToTexts(grid, 0);
  int widest = 0;
  for (const Column& c : grid.columns) widest = std::max(widest, c.width);
  for (Column& c : grid.columns) c.width = widest;
}

void knGridLayout::ResizeCohortColumn(Grid& grid, int iCol, bool bIsMultiView) const {
  if (bIsMultiView || iCol < 0 || iCol >= static_cast<int>(grid.columns.size())) return;
  Column& c = grid.columns[static_cast<size_t>(iCol)];
  // The longest text is chosen by character count and measured once, instead of measuring every
  // cell. Starting from "Cohort" covers an empty column, and the header is measured again in bold
  // below because bold text can be wider.
  std::string longest = "Cohort";
  const int rows = std::min(grid.rowCount, static_cast<int>(c.cells.size()));
  for (int r = 0; r < rows; ++r)
    if (c.cells[static_cast<size_t>(r)].size() > longest.size()) longest = c.cells[static_cast<size_t>(r)];
  c.width = CapColumnWidth(std::max(MeasureStringWidth(longest, false), MeasureStringWidth("Cohort", true)));
}

// Scales the current values, so a second call on the same grid would enlarge it again. With factor
// 1.25, row height 22 and 10 rows, rows become 27, the default header 47 and the height 27 x 10 +
// 47 = 317.
void knGridLayout::AdjustGridRowAndColumnSizes(Grid& grid, int iHeaderHeightOverride) const {
  if (grid.rowCount <= 0) return;
  grid.rowHeight = static_cast<int>(grid.rowHeight * m_dFontFactor);
  for (Column& c : grid.columns) c.width = CapColumnWidth(static_cast<int>(c.width * m_dFontFactor));
  const int header = iHeaderHeightOverride > 0 ? iHeaderHeightOverride : kDefaultHeaderHeight;
  grid.headerHeight = ClampHeaderHeight(static_cast<int>(header * m_dFontFactor));
  grid.height = grid.rowHeight * grid.rowCount + grid.headerHeight;
}

// A shorter grid takes part just in the columns it has, and null entries are skipped.
void knGridLayout::AlignColumnWidths(const std::vector<Grid*>& grids) {
  size_t columns = 0;
  for (const Grid* g : grids)
    if (g != nullptr) columns = std::max(columns, g->columns.size());
  for (size_t c = 0; c < columns; ++c) {
    int widest = 0;
    for (const Grid* g : grids)
      if (g != nullptr && c < g->columns.size()) widest = std::max(widest, g->columns[c].width);
    for (Grid* g : grids)
      if (g != nullptr && c < g->columns.size()) g->columns[c].width = widest;
  }
}

int knGridLayout::VisibleColumnsWidth(const Grid& grid) {
  int width = 0;
  for (const Column& c : grid.columns)
    if (c.visible) width += c.width;
  return width;
}

int knGridLayout::VisibleRowsHeight(const Grid& grid) { return grid.rowHeight * grid.rowCount; }

// An exact fit needs no bar. The vertical test ignores iPanelWidth.
bool knGridLayout::IsScrollBarVisible(const Grid& grid, ScrollBar bar, int iPanelWidth) {
  if (bar == Horizontal) return VisibleColumnsWidth(grid) > iPanelWidth;
  return VisibleRowsHeight(grid) > grid.height;
}

// Heights 100, -1, 50 from top 1 give tops 1, -1, 101: a hidden block takes no space but keeps its
// place in the result.
std::vector<int> knGridLayout::Stack(const std::vector<int>& heights, int iFirstTop) {
  std::vector<int> tops;
  int top = iFirstTop;
  for (int h : heights) {
    if (h < 0) {
      tops.push_back(-1);
      continue;
    }
    tops.push_back(top);
    top += h;
  }
  return tops;
}

void knGridLayout::Finish(Grid& grid, int iHeaderHeightOverride) const {
  // Header and height are set first because AdjustGridRowAndColumnSizes returns at once for a grid
  // without rows, which then is as high as its header.
  grid.headerHeight = ClampHeaderHeight(static_cast<int>(
      (iHeaderHeightOverride > 0 ? iHeaderHeightOverride : kDefaultHeaderHeight) * m_dFontFactor));
  grid.height = grid.headerHeight;
  AdjustGridRowAndColumnSizes(grid, iHeaderHeightOverride);
  grid.width = VisibleColumnsWidth(grid);
}

void knGridLayout::LayOutDataGrid(Grid& grid, int iPanelWidth) const {
  FitColumnsToTexts(grid, 0);
  Finish(grid, 0);
  grid.width += kDataGridExtraWidth;
  // Tested after Finish, on the scaled column widths.
  if (IsScrollBarVisible(grid, Horizontal, iPanelWidth)) grid.height += kScrollBarHeight;
}

void knGridLayout::LayOutAlignedGrids(const std::vector<Grid*>& grids, int iMinimumWidth) const {
  for (Grid* g : grids)
    if (g != nullptr) FitColumnsToTexts(*g, iMinimumWidth);
  AlignColumnWidths(grids);
  for (Grid* g : grids)
    if (g != nullptr) Finish(*g, 0);
}

void knGridLayout::LayOutGrid(Grid& grid) const {
  FitColumnsToTexts(grid, 0);
  Finish(grid, 0);
}

// Tries each blank as the line break; a break needs the wider of its two parts. At 10 pixels a
// character, "Lower CI" takes 140 on one line with its padding, but 110 split into "Lower" (110)
// and "CI" (80).
int knGridLayout::TwoLineHeaderWidth(const std::string& header) const {
  int best = MeasureStringWidth(header, true);
  for (size_t at = header.find(' '); at != std::string::npos; at = header.find(' ', at + 1))
    best = std::min(best, std::max(MeasureStringWidth(header.substr(0, at), true),
                                   MeasureStringWidth(header.substr(at + 1), true)));
  return best;
}

void knGridLayout::LayOutGridWithin(Grid& grid, int iAvailable) const {
  FitColumnsToTexts(grid, 0);
  if (VisibleColumnsWidth(grid) > iAvailable) {
    for (Column& c : grid.columns) {
      int width = TwoLineHeaderWidth(c.header);
      const int rows = std::min(grid.rowCount, static_cast<int>(c.cells.size()));
      for (int r = 0; r < rows; ++r) width = std::max(width, MeasureStringWidth(c.cells[static_cast<size_t>(r)], false));
      // Taking the minimum means this pass can narrow a column but not widen it.
      // firstColumnMinimum is not applied again, and the total may still exceed iAvailable because
      // cells are not wrapped.
      c.width = std::min(c.width, CapColumnWidth(width));
    }
  }
  Finish(grid, 0);
}

void knGridLayout::LayOutSelectionGrids(Grid& reference, bool bReferenceIsPermTest, Grid* pSelected, Grid* pResults,
                                        Grid* pMADWD) const {
  FitColumnsToTexts(reference, bReferenceIsPermTest ? kPermTestColumnWidth : 0);
  if (bReferenceIsPermTest) {
    for (size_t c : {size_t{4}, size_t{5}})
      if (c < reference.columns.size())
        reference.columns[c].width = std::max(reference.columns[c].width, kPermTestWideColumnWidth);
  }
  for (Grid* g : {pResults, pMADWD})
    if (g != nullptr) FitColumnsToTexts(*g, 0);
  // The selected-model grid's column 1 spans the reference's columns 1 and
  // 2: a wider text there widens the reference's column 2.
  if (pSelected != nullptr) {
    FitColumnsToTexts(*pSelected, 0);
    if (pSelected->columns.size() > 1 && reference.columns.size() > 2) {
      // With reference columns of 105 and 105 the span is 210; a selected-model text of 240 sets
      // column 2 to 240 - 105 = 135.
      const int span = reference.columns[1].width + reference.columns[2].width;
      if (pSelected->columns[1].width > span)
        reference.columns[2].width = CapColumnWidth(pSelected->columns[1].width - reference.columns[1].width);
    }
  }
  // Runs after the widening above so that the results and MADWD grids pick it up, and before the
  // selected-model grid reads the reference's widths.
  AlignColumnWidths({&reference, pResults, pMADWD});
  if (pSelected != nullptr) {
    for (size_t c = 0; c < pSelected->columns.size(); ++c) {
      int width = c < reference.columns.size() ? reference.columns[c].width : pSelected->columns[c].width;
      if (c == 1 && reference.columns.size() > 2)
        width = CapColumnWidth(reference.columns[1].width + reference.columns[2].width);
      pSelected->columns[c].width = width;
    }
  }
  Finish(reference, bReferenceIsPermTest ? kPermTestHeaderHeight : kBICHeaderHeight);
  const int width = reference.width;
  for (Grid* g : {pSelected, pResults, pMADWD}) {
    if (g == nullptr) continue;
    Finish(*g, 0);
    // Replaces the sum Finish computed, giving the grids one common right edge.
    g->width = width;
  }
}
