#pragma once
// What a tab of the output window shows: every grid shown on a page has
// rows, a header over each shown column and a value in each row. Returns
// the number of grids shown (checked with gtest expectations).

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QWidget>

#include <string>

namespace tktest {

inline int ExpectShownGridsFilled(const QWidget& page) {
  int grids = 0;
  for (const QTableWidget* table : page.findChildren<QTableWidget*>()) {
    if (!table->isVisible()) continue;
    ++grids;
    const std::string id = table->objectName().toStdString();
    EXPECT_GT(table->rowCount(), 0) << id;
    for (int c = 0; c < table->columnCount(); ++c) {
      if (table->isColumnHidden(c)) continue;
      const QTableWidgetItem* header = table->horizontalHeaderItem(c);
      EXPECT_TRUE(header != nullptr && !header->text().isEmpty()) << id << " column " << c;
    }
    for (int r = 0; r < table->rowCount(); ++r) {
      bool filled = false;
      for (int c = 0; c < table->columnCount(); ++c)
        filled = filled || (!table->isColumnHidden(c) && table->item(r, c) != nullptr &&
                            !table->item(r, c)->text().trimmed().isEmpty());
      EXPECT_TRUE(filled) << id << " row " << r;
    }
  }
  return grids;
}

}  // namespace tktest
