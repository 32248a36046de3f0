/*
 * Checks the text a grid is copied as: tabs between cells, CR LF after each row, headers only on
 * request.
 */
#include "forms/knGridCopy.h"

#include <gtest/gtest.h>

TEST(knGridCopyTest, TabsBetweenCellsAndCrLfAfterEveryRow) {
  const std::vector<std::string> headers = {"X Value", "Rate"};
  // The empty last cell still keeps the tab before it, so the columns stay aligned.
  const std::vector<std::vector<std::string>> rows = {{"1990", "64.07"}, {"1991", ""}};
  EXPECT_EQ(knGridCopyText(headers, rows, false), "1990\t64.07\r\n1991\t\r\n");
  EXPECT_EQ(knGridCopyText(headers, rows, true), "X Value\tRate\r\n1990\t64.07\r\n1991\t\r\n");
  EXPECT_EQ(knGridCopyText(headers, {}, false), "");
}
