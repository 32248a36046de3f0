#pragma once
// knGridLayout: the pixel layout of the result grids, without widgets. The
// window copies a grid's texts and sizes into a knGridLayout::Grid, lets the
// rules of its tab size the columns, rows, header and the grid itself, and
// copies the sizes back; text widths come from an injected measuring
// function (the grid's font in the window, a fake in tests).
//
// Rules:
//   - a column is never wider than 250 pixels; a header height outside 4 ..
//     32768 becomes 4;
//   - MeasureStringWidth pads the text with three blanks on each side;
//     without a measuring function it is 0;
//   - a fitted column is as wide as its widest text (header texts bold), at
//     least the tab's designed width (a leading cohort column at least its
//     own: 100, 200 in multiple-model view);
//   - AdjustGridRowAndColumnSizes scales the rows and columns of a grid with
//     rows by the font factor (truncated), sets the header to override x
//     factor (38 x factor for an override <= 0) and the grid's height to
//     last row height x rows + header;
//   - horizontal scroll bar: the visible columns are wider than the panel;
//     vertical: the visible rows are higher than the grid;
//   - aligned grids (Trends 12-15, Model Estimates 4, 5, 8, 9, Jump 6, 7):
//     each column as wide as the widest of that column among them;
//   - Model Selection: the information-criterion grid (the permutation-test
//     grid for permutation selection) is the reference; the selection-
//     results and MADWD grids share its widths, the selected-model grid's
//     column 1 spans its columns 1 and 2 and its later columns take its
//     widths; all of them are as wide as its visible columns;
//   - Data grid: as wide as its visible columns + 3, header 38 x factor, as
//     high as its rows, + 21 when a horizontal scroll bar shows;
//   - Stack: each shown block directly under the previous one, the first at
//     the given top.
// Thread safety: one object per thread.

#include <functional>
#include <string>
#include <vector>

class knGridLayout {
 public:
  // Width in pixels of a text in the grid's font (bold for header texts).
  using MeasureFunction = std::function<int(const std::string& text, bool bBold)>;

  static constexpr int kMaxColumnWidth = 250;
  static constexpr int kDefaultHeaderHeight = 38;
  static constexpr int kScrollBarHeight = 21;
  static constexpr int kDataGridExtraWidth = 3;
  static constexpr int kTrendsColumnWidth = 83;
  static constexpr int kPermTestColumnWidth = 105;
  static constexpr int kPermTestWideColumnWidth = 140;  // columns 4 and 5
  static constexpr int kPermTestHeaderHeight = 64;
  static constexpr int kBICHeaderHeight = 55;
  // The cohort column leading the grids of Model Estimates, Trends and
  // Model Selection.
  static constexpr int kCohortColumnWidth = 100;
  static constexpr int kMultiViewCohortColumnWidth = 200;

  enum ScrollBar { Horizontal = 0, Vertical = 1 };

  struct Column {
    std::string header;
    std::vector<std::string> cells;
    bool visible = true;
    int width = 0;
  };
  struct Grid {
    std::vector<Column> columns;
    int rowCount = 0;
    int rowHeight = 0;     // every row
    int firstColumnMinimum = 0;  // a leading cohort column's designed width
    int headerHeight = 0;  // result
    int width = 0;         // result: the grid's width
    int height = 0;        // result: the grid's height
  };

  explicit knGridLayout(MeasureFunction measure = {}, double dFontFactor = 1.0);
  double GetFontFactor() const { return m_dFontFactor; }

  int MeasureStringWidth(const std::string& text, bool bBold) const;
  static int CapColumnWidth(int iWidth);
  static int ClampHeaderHeight(int iHeight);

  // Every column as wide as its widest text, at least iMinimumWidth.
  void FitColumnsToTexts(Grid& grid, int iMinimumWidth) const;
  // Every column as wide as the widest one after fitting.
  void AutosizeGridColumns(Grid& grid) const;
  // Outside multiple-model view: the column as wide as its longest text or
  // "Cohort", whichever measures wider.
  void ResizeCohortColumn(Grid& grid, int iCol, bool bIsMultiView) const;
  void AdjustGridRowAndColumnSizes(Grid& grid, int iHeaderHeightOverride) const;

  static void AlignColumnWidths(const std::vector<Grid*>& grids);
  static int VisibleColumnsWidth(const Grid& grid);
  static int VisibleRowsHeight(const Grid& grid);
  static bool IsScrollBarVisible(const Grid& grid, ScrollBar bar, int iPanelWidth);
  // Tops of the blocks of the given heights (a hidden block has height < 0
  // and gets top -1).
  static std::vector<int> Stack(const std::vector<int>& heights, int iFirstTop = 1);

  // The layouts of the tabs; the grids are fitted to their texts first.
  void LayOutDataGrid(Grid& grid, int iPanelWidth) const;
  // Grids sharing their column widths, each fitted to at least iMinimumWidth.
  void LayOutAlignedGrids(const std::vector<Grid*>& grids, int iMinimumWidth) const;
  // A grid of its own (covariance, correlation, cross-cluster grids).
  void LayOutGrid(Grid& grid) const;
  // LayOutGrid, and when the visible columns are wider than iAvailable each
  // column narrows to its widest cell or to the width its header needs on
  // two lines (the header wraps; the default header height holds two).
  void LayOutGridWithin(Grid& grid, int iAvailable) const;
  // The width a header needs on at most two lines, split between words.
  int TwoLineHeaderWidth(const std::string& header) const;
  // Model Selection; any grid but the reference may be null.
  void LayOutSelectionGrids(Grid& reference, bool bReferenceIsPermTest, Grid* pSelected, Grid* pResults,
                            Grid* pMADWD) const;

 private:
  void Finish(Grid& grid, int iHeaderHeightOverride) const;

  MeasureFunction m_fMeasure;
  double m_dFontFactor;
};
