/*
 * Sizes the result tables so that their contents fit. Each table is first read into a plain grid
 * of texts and widths, the layout rules change those grids, and the results are written back to
 * the widgets in one pass at the end. Grids that belong together go through a group rule and are
 * noted as done; the final loop lays out the rest on their own. No widget is changed before that
 * loop, so the measuring sees the tables as they were.
 */
#include "ui/knResultGridLayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include <map>
#include <string>

#include "display/knGridLayout.h"
#include "display/knOutputDisplayManager.h"

namespace {

using M = knOutputDisplayManager;

// What a tab's page takes of its width beside its grids.
constexpr int kPanelAllowance = 48;

struct Bound {
  QTableWidget* table = nullptr;
  knGridLayout::Grid grid;
};

// A missing header or cell becomes an empty text, so the cell lists match the row count. Hidden
// columns are kept and marked, which keeps the positions equal to the table's when Apply goes
// through them.
knGridLayout::Grid Read(const QTableWidget& table) {
  knGridLayout::Grid g;
  g.rowCount = table.rowCount();
  g.rowHeight = QFontMetrics(table.font()).height() + 6;  // as the window builds its rows
  for (int c = 0; c < table.columnCount(); ++c) {
    knGridLayout::Column column;
    const QTableWidgetItem* header = table.horizontalHeaderItem(c);
    column.header = header == nullptr ? std::string() : header->text().toStdString();
    column.visible = !table.isColumnHidden(c);
    column.width = table.columnWidth(c);
    for (int r = 0; r < table.rowCount(); ++r) {
      const QTableWidgetItem* item = table.item(r, c);
      column.cells.push_back(item == nullptr ? std::string() : item->text().toStdString());
    }
    g.columns.push_back(std::move(column));
  }
  return g;
}

void Apply(QTableWidget& table, const knGridLayout::Grid& g) {
  for (int c = 0; c < table.columnCount() && c < static_cast<int>(g.columns.size()); ++c)
    table.setColumnWidth(c, g.columns[static_cast<size_t>(c)].width);
  table.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table.verticalHeader()->setDefaultSectionSize(g.rowHeight);
  table.horizontalHeader()->setFixedHeight(g.headerHeight);
  // The fixed size includes the frame on both sides: a frame of 1 around a 400 by 120 grid gives
  // 402 by 122.
  const int frame = 2 * table.frameWidth();
  table.setFixedSize(g.width + frame, g.height + frame);
}

}  // namespace

void knLayOutResultGrids(const std::vector<QTableWidget*>& grids, bool bPermutationSelection, int iDataPanelWidth,
                         double dFontFactor) {
  std::map<int, Bound> bound;
  for (size_t id = 0; id < grids.size(); ++id) {
    if (grids[id] == nullptr) continue;
    bound[static_cast<int>(id)] = Bound{grids[id], Read(*grids[id])};
  }
  // The font is taken from the first entry below, so there has to be one.
  if (bound.empty()) return;
  // The grids of Model Estimates, Trends and Model Selection lead with the
  // cohort column.
  for (auto& [id, b] : bound)
    if (id != M::dgvDataGrid && id != M::dgvComparisonTestGrid && id < M::dgvVarianceCovarianceMatrix)
      b.grid.firstColumnMinimum = knGridLayout::kCohortColumnWidth;
  // One font for the measure: every result grid uses the window's font.
  const QTableWidget& any = *bound.begin()->second.table;
  const QFontMetrics cells(any.font());
  QFont bold = any.horizontalHeader()->font();
  bold.setBold(true);
  const QFontMetrics headers(bold);
  const knGridLayout layout(
      [&](const std::string& text, bool bBold) {
        return (bBold ? headers : cells).horizontalAdvance(QString::fromStdString(text));
      },
      dFontFactor);
  // The count test keeps a lookup from adding an entry, and pointers into the map stay valid while
  // the groups use them.
  auto grid = [&](int id) { return bound.count(id) != 0 ? &bound[id].grid : nullptr; };

  std::map<int, bool> done;
  // Ids without a table drop out of the group, and a group with none is skipped.
  auto aligned = [&](std::initializer_list<int> ids, int minimum) {
    std::vector<knGridLayout::Grid*> group;
    for (int id : ids)
      if (knGridLayout::Grid* g = grid(id)) {
        group.push_back(g);
        done[id] = true;
      }
    if (!group.empty()) layout.LayOutAlignedGrids(group, minimum);
  };
  if (knGridLayout::Grid* data = grid(M::dgvDataGrid)) {
    layout.LayOutDataGrid(*data, iDataPanelWidth);
    done[M::dgvDataGrid] = true;
  }
  aligned({M::dgvMEModelStatGrid, M::dgvMEEstimatedTrendknotsGrid, M::dgvMECoeffsStdParamsGrid,
           M::dgvMECoeffsGenParamsGrid},
          0);
  aligned({M::dgvMEJumpGrid, M::dgvMECompRatioGrid}, 0);
  aligned({M::dgvTrdEstimatedTrendknotsGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid},
          knGridLayout::kTrendsColumnWidth);
  const int reference = bPermutationSelection ? M::dgvPermTestGrid : M::dgvBICGrid;
  // If the reference table is missing, the other selection tables stay unmarked and are laid out
  // singly at the end.
  if (knGridLayout::Grid* ref = grid(reference)) {
    layout.LayOutSelectionGrids(*ref, bPermutationSelection, grid(M::dgvModelSelectedGrid),
                                grid(M::dgvSelectionResultsGrid), grid(M::dgvMADWDGrid));
    for (int id : {reference, static_cast<int>(M::dgvModelSelectedGrid), static_cast<int>(M::dgvSelectionResultsGrid),
                   static_cast<int>(M::dgvMADWDGrid)})
      done[id] = true;
  }
  // The comparison test grid keeps within the tab (the page's margins,
  // frames and scroll bar take the allowance): its headers wrap.
  if (knGridLayout::Grid* comparison = grid(M::dgvComparisonTestGrid)) {
    // A panel of 900 leaves 852 for this grid.
    layout.LayOutGridWithin(*comparison, iDataPanelWidth - kPanelAllowance);
    done[M::dgvComparisonTestGrid] = true;
  }
  for (auto& [id, b] : bound) {
    // An id not yet noted reads as false here, for example the selection grid that was not the
    // reference.
    if (!done[id]) layout.LayOutGrid(b.grid);
    Apply(*b.table, b.grid);
  }
}
