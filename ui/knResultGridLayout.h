#pragma once
// knLayOutResultGrids: sizes the result grids of the output window by the
// rules of knGridLayout, measuring texts in each grid's font (headers in
// the header's bold font): the Data grid (its panel the width given), the
// aligned grids of Model Estimates, Jump and Trends, the Model Selection
// grids on their reference grid (the permutation-test grid for permutation
// selection, else the information-criterion grid), every other grid on its
// own. Each grid gets fixed column widths, row and header heights, and a
// fixed size that shows all its rows (the tab page scrolls, not the grid).

#include <vector>

class QTableWidget;

// grids: indexed by the display manager's grid id; null entries are skipped.
void knLayOutResultGrids(const std::vector<QTableWidget*>& grids, bool bPermutationSelection, int iDataPanelWidth,
                         double dFontFactor = 1.0);
