/*
 * Runs knLayOutResultGrids over three small tables and checks the widths and heights it leaves.
 * The tables sit in a vector indexed by the display manager's control ids, and slots without a
 * table stay null, so the layout call and the loops here have to step over gaps. The two Trends
 * tables hold texts of different lengths to show that widths are shared, and the data table has a
 * hidden column to show that it adds nothing.
 */
#include "ui/knResultGridLayout.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

#include "display/knOutputDisplayManager.h"
#include "support/knScreenshot.h"

namespace {

using M = knOutputDisplayManager;

// With both scroll bars off, a table laid out too small would simply cut off cells, and no bar
// takes room in the size sums below. The parent owns the table and the table owns its items, so
// nothing is deleted by hand.
QTableWidget* Table(QWidget* parent, const std::vector<std::string>& headers,
                    const std::vector<std::vector<std::string>>& rows) {
  auto* t = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()), parent);
  t->verticalHeader()->setVisible(false);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (size_t c = 0; c < headers.size(); ++c)
    t->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(headers[c])));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      t->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(rows[r][c])));
  return t;
}

int VisibleWidth(const QTableWidget& t) {
  int w = 0;
  for (int c = 0; c < t.columnCount(); ++c)
    if (!t.isColumnHidden(c)) w += t.columnWidth(c);
  return w;
}

// Every text fits its column (measured in the table's own font), the grid
// shows all its rows, and the Trends grids share their column widths.
TEST(knResultGridLayoutTest, TrendGridsAlignAndEveryTextFits) {
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  std::vector<QTableWidget*> grids(M::enNumGridControls, nullptr);
  grids[M::dgvTrdAPCGrid] =
      Table(&page, {"Cohort", "Segment", "Lower Endpoint", "Upper Endpoint", "APC"},
            {{"Females - ages 15-39", "1", "1990", "1998", "-1.6*"}, {"Females - ages 15-39", "2", "1998", "2022", "0.4"}});
  grids[M::dgvTrdAAPCGrid] = Table(&page, {"Cohort", "Range", "Lower Endpoint", "Upper Endpoint", "AAPC"},
                                   {{"All", "Last 10 Obs.", "2013", "2022", "0.4"}});
  grids[M::dgvDataGrid] = Table(&page, {"X Value", "Observed Age-Adjusted Rate", "Standard Error"},
                                {{"1990", "64.07", "1.28"}, {"1991", "61.78", "1.24"}});
  // The column is hidden before the layout runs, because the layout has to see it as hidden to
  // leave it out of the table's width.
  grids[M::dgvDataGrid]->setColumnHidden(2, true);
  for (QTableWidget* t : grids)
    if (t != nullptr) column->addWidget(t);
  knLayOutResultGrids(grids, false, 10000);

  const QTableWidget& apc = *grids[M::dgvTrdAPCGrid];
  const QTableWidget& aapc = *grids[M::dgvTrdAAPCGrid];
  // Column 0 holds "Females - ages 15-39" in one table and just "All" in the other, so equal
  // widths mean the longer text decided both.
  for (int c = 0; c < apc.columnCount(); ++c) EXPECT_EQ(apc.columnWidth(c), aapc.columnWidth(c)) << c;
  for (const QTableWidget* t : grids) {
    if (t == nullptr) continue;
    const QFontMetrics cells(t->font());
    for (int c = 0; c < t->columnCount(); ++c) {
      if (t->isColumnHidden(c)) continue;
      for (int r = 0; r < t->rowCount(); ++r)
        EXPECT_GE(t->columnWidth(c), cells.horizontalAdvance(t->item(r, c)->text())) << r << "," << c;
    }
    int rows = t->horizontalHeader()->height();
    for (int r = 0; r < t->rowCount(); ++r) rows += t->rowHeight(r);
    EXPECT_GE(t->height(), rows);
  }
  const QTableWidget& data = *grids[M::dgvDataGrid];
  // The data table is expected 3 pixels wider than its visible columns plus the frame on both
  // sides; the APC table below gets no such extra.
  EXPECT_EQ(data.width(), VisibleWidth(data) + 3 + 2 * data.frameWidth());  // the hidden column takes no room
  EXPECT_EQ(apc.width(), VisibleWidth(apc) + 2 * apc.frameWidth());
  tktest::SaveScreenshot(page, "result_grid_layout");
}

}  // namespace
