/*
 * Keeps grid cells, headers, labels and visibility flags in memory. SetText enlarges a grid's
 * storage on demand, while GetText leaves it alone and answers with a shared empty string for a
 * row not stored. The reported row capacity is one number for the whole cache, kept apart from
 * both the cells held and the row count a caller sets.
 */
#include "display/knGridCache.h"

#include <cassert>

namespace {
// GetText returns a reference, so the empty answer needs an object that outlives the call.
const std::string kEmpty;
}

void knGridCache::Reset() { *this = knGridCache(); }

knGridCache::Grid& knGridCache::At(int iGrid) {
  assert(iGrid >= 0 && iGrid < kNumGrids);
  return m_aGrids[static_cast<size_t>(iGrid)];
}

const knGridCache::Grid& knGridCache::At(int iGrid) const {
  assert(iGrid >= 0 && iGrid < kNumGrids);
  return m_aGrids[static_cast<size_t>(iGrid)];
}

void knGridCache::SetText(int iGrid, int iCol, int iRow, const std::string& text) {
  assert(iCol >= 0 && iCol < kNumColumns && iRow >= 0);
  // Writing row 100 in one grid raises a capacity of 100 to 151 for the whole cache.
  if (iRow >= m_iNumMaxRows) m_iNumMaxRows = iRow + 1 + kGrowthRows;
  Grid& grid = At(iGrid);
  const size_t need = (static_cast<size_t>(iRow) + 1) * kNumColumns;
  if (grid.cells.size() < need) {
    // Doubling keeps a grid filled row by row linear; new cells are "".
    size_t rows = grid.cells.size() / kNumColumns;
    if (rows == 0) rows = kInitialRows;
    while (rows * kNumColumns < need) rows *= 2;
    // Row 250 takes a grid from 100 rows to 400. Resizing can move the strings, so a reference
    // from an earlier GetText on this grid must not be kept across SetText.
    grid.cells.resize(rows * kNumColumns);
  }
  grid.cells[static_cast<size_t>(iRow) * kNumColumns + static_cast<size_t>(iCol)] = text;
}

const std::string& knGridCache::GetText(int iGrid, int iCol, int iRow) const {
  assert(iCol >= 0 && iCol < kNumColumns);
  const Grid& grid = At(iGrid);
  // A negative row wraps to an unsigned value here, which is well defined; the iRow test below
  // rejects it before the index is used.
  const size_t i = static_cast<size_t>(iRow) * kNumColumns + static_cast<size_t>(iCol);
  return iRow < 0 || i >= grid.cells.size() ? kEmpty : grid.cells[i];
}

void knGridCache::SetColumnHeaderText(int iGrid, int iCol, const std::string& text) {
  At(iGrid).headers.at(static_cast<size_t>(iCol)) = text;
}

const std::string& knGridCache::GetColumnHeaderText(int iGrid, int iCol) const {
  return At(iGrid).headers.at(static_cast<size_t>(iCol));
}

void knGridCache::SetColumnVisible(int iGrid, int iCol, bool bVisible) {
  At(iGrid).visible.at(static_cast<size_t>(iCol)) = bVisible;
}

bool knGridCache::IsColumnVisible(int iGrid, int iCol) const { return At(iGrid).visible.at(static_cast<size_t>(iCol)); }

// Only the number is stored: cells are neither added nor cleared, and SetText does not change it.
void knGridCache::SetRowCount(int iGrid, int n) { At(iGrid).rows = n; }
int knGridCache::GetRowCount(int iGrid) const { return At(iGrid).rows; }
void knGridCache::SetColumnCount(int iGrid, int n) { At(iGrid).columns = n; }
int knGridCache::GetColumnCount(int iGrid) const { return At(iGrid).columns; }

void knGridCache::SetLabelText(int iLabel, const std::string& text) {
  // Labels and panels have no assert of their own; at() throws std::out_of_range for a bad id, in
  // builds without asserts too.
  m_aLabelText.at(static_cast<size_t>(iLabel)) = text;
}
const std::string& knGridCache::GetLabelText(int iLabel) const { return m_aLabelText.at(static_cast<size_t>(iLabel)); }
void knGridCache::SetLabelVisible(int iLabel, bool bVisible) {
  m_aLabelVisible.at(static_cast<size_t>(iLabel)) = bVisible;
}
bool knGridCache::IsLabelVisible(int iLabel) const { return m_aLabelVisible.at(static_cast<size_t>(iLabel)); }
void knGridCache::SetPanelVisible(int iPanel, bool bVisible) {
  m_aPanelVisible.at(static_cast<size_t>(iPanel)) = bVisible;
}
bool knGridCache::IsPanelVisible(int iPanel) const { return m_aPanelVisible.at(static_cast<size_t>(iPanel)); }
