/*
 * Checks the in-memory store that stands in for the grids, labels and panels. Texts are addressed
 * by grid, column and row, and one row capacity is shared by the grids, so a write far down in one
 * grid enlarges them all. Reads outside the capacity give an empty text instead of failing.
 */
#include "display/knGridCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(knGridCache, StartsEmptyWithAHundredRows) {
  knGridCache cache;
  EXPECT_EQ(cache.GetNumMaxRows(), 100);
  EXPECT_EQ(cache.GetText(0, 0, 0), "");
  EXPECT_EQ(cache.GetText(26, 29, 5000), "");
  EXPECT_EQ(cache.GetRowCount(3), 0);
  EXPECT_FALSE(cache.IsColumnVisible(3, 2));
  EXPECT_FALSE(cache.IsLabelVisible(59));
  EXPECT_FALSE(cache.IsPanelVisible(9));
}

// Writing row 100 grows the capacity to 151 rows, row 250 then to 301; the
// cells written before in every grid are kept, new cells read "".
TEST(knGridCache, GrowsByFiftyRowsPastTheRowWrittenAndKeepsEveryCell) {
  knGridCache cache;
  // Rows 0, 33, 66 and 99 are filled; 99 is the last row of the initial capacity, so nothing grows
  // yet.
  for (int g = 0; g < knGridCache::kNumGrids; ++g)
    for (int r = 0; r < 100; r += 33) cache.SetText(g, g % 30, r, std::to_string(g) + "/" + std::to_string(r));
  cache.SetText(7, 3, 100, "row 100");
  EXPECT_EQ(cache.GetNumMaxRows(), 151);
  // The capacity of 151 makes 150 the last valid row, so this write must not grow the store. Row
  // 250 does: 250 + 50 + 1 = 301.
  cache.SetText(7, 3, 150, "row 150");
  EXPECT_EQ(cache.GetNumMaxRows(), 151);
  cache.SetText(2, 29, 250, "row 250");
  EXPECT_EQ(cache.GetNumMaxRows(), 301);
  for (int g = 0; g < knGridCache::kNumGrids; ++g)
    for (int r = 0; r < 100; r += 33) EXPECT_EQ(cache.GetText(g, g % 30, r), std::to_string(g) + "/" + std::to_string(r));
  EXPECT_EQ(cache.GetText(7, 3, 100), "row 100");
  EXPECT_EQ(cache.GetText(2, 29, 250), "row 250");
  EXPECT_EQ(cache.GetText(7, 4, 100), "");
  EXPECT_EQ(cache.GetText(2, 29, 249), "");
  EXPECT_EQ(cache.GetText(5, 0, 300), "");
  // Resetting also shrinks the capacity, so row 100 is out of range again and reads as empty.
  cache.Reset();
  EXPECT_EQ(cache.GetNumMaxRows(), 100);
  EXPECT_EQ(cache.GetText(7, 3, 100), "");
}

// Every grid id has a slot: the cross-cluster grids 25 and 26 included.
TEST(knGridCache, HoldsAllTwentySevenGrids) {
  knGridCache cache;
  cache.SetText(25, 1, 0, "MADWD 2");
  cache.SetText(26, 3, 0, "Q*");
  cache.SetColumnHeaderText(26, 3, "Q*");
  cache.SetRowCount(25, 1);
  EXPECT_EQ(cache.GetText(25, 1, 0), "MADWD 2");
  EXPECT_EQ(cache.GetText(26, 3, 0), "Q*");
  // The neighbouring grid must stay empty, which shows that the high grid ids do not share a slot.
  EXPECT_EQ(cache.GetText(24, 3, 0), "");
  EXPECT_EQ(cache.GetRowCount(25), 1);
  EXPECT_EQ(cache.GetColumnHeaderText(26, 3), "Q*");
}

TEST(knGridCache, KeepsLabelsPanelsHeadersAndCounts) {
  knGridCache cache;
  cache.SetLabelText(57, "footnote");
  cache.SetLabelVisible(57, true);
  cache.SetPanelVisible(7, true);
  cache.SetColumnVisible(4, 29, true);
  cache.SetColumnCount(4, 8);
  EXPECT_EQ(cache.GetLabelText(57), "footnote");
  EXPECT_TRUE(cache.IsLabelVisible(57));
  EXPECT_TRUE(cache.IsPanelVisible(7));
  EXPECT_TRUE(cache.IsColumnVisible(4, 29));
  EXPECT_EQ(cache.GetColumnCount(4), 8);
}

}  // namespace
