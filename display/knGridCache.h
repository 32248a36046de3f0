#pragma once
// knGridCache: the display manager's off-screen copy of its grids, labels
// and panels, used for every id that has no registered control (the
// report's manager registers none). Texts start "", counts 0, flags false.
//
// Rows: the cache reports a row capacity (GetNumMaxRows) of 100 at first;
// writing a cell at row r >= capacity makes the capacity r + 1 + 50. Every
// cell written before keeps its text and every other cell reads "". The
// storage behind it grows per grid and geometrically, so that filling a
// long grid row by row costs linear time.
//
// Range: grid ids 0 .. kNumGrids-1 (every grid id of the manager), columns
// 0 .. kNumColumns-1, labels 0 .. kNumLabels-1, panels 0 .. kNumPanels-1;
// other ids are programming errors (asserted).
// Thread safety: a plain value.

#include <array>
#include <string>
#include <vector>

class knGridCache {
 public:
  static constexpr int kNumGrids = 27;
  static constexpr int kNumColumns = 30;
  static constexpr int kInitialRows = 100;
  static constexpr int kGrowthRows = 50;
  static constexpr int kNumLabels = 60;
  static constexpr int kNumPanels = 10;

  knGridCache() = default;

  // Every text "", counts 0, flags false, capacity 100.
  void Reset();

  int GetNumMaxRows() const { return m_iNumMaxRows; }

  void SetText(int iGrid, int iCol, int iRow, const std::string& text);
  const std::string& GetText(int iGrid, int iCol, int iRow) const;
  void SetColumnHeaderText(int iGrid, int iCol, const std::string& text);
  const std::string& GetColumnHeaderText(int iGrid, int iCol) const;
  void SetColumnVisible(int iGrid, int iCol, bool bVisible);
  bool IsColumnVisible(int iGrid, int iCol) const;
  void SetRowCount(int iGrid, int n);
  int GetRowCount(int iGrid) const;
  void SetColumnCount(int iGrid, int n);
  int GetColumnCount(int iGrid) const;

  void SetLabelText(int iLabel, const std::string& text);
  const std::string& GetLabelText(int iLabel) const;
  void SetLabelVisible(int iLabel, bool bVisible);
  bool IsLabelVisible(int iLabel) const;
  void SetPanelVisible(int iPanel, bool bVisible);
  bool IsPanelVisible(int iPanel) const;

 private:
  struct Grid {
    std::vector<std::string> cells;  // row-major, kNumColumns per row
    std::array<std::string, kNumColumns> headers;
    std::array<bool, kNumColumns> visible{};
    int rows = 0;
    int columns = 0;
  };
  Grid& At(int iGrid);
  const Grid& At(int iGrid) const;

  int m_iNumMaxRows = kInitialRows;
  std::array<Grid, kNumGrids> m_aGrids;
  std::array<std::string, kNumLabels> m_aLabelText;
  std::array<bool, kNumLabels> m_aLabelVisible{};
  std::array<bool, kNumPanels> m_aPanelVisible{};
};
