/*
 * Checks the helpers behind the graph dialogs, which work on charts whose series come in equal
 * blocks, one block per entry. Rows offered for colouring merge neighbouring entries of a cohort,
 * and the chosen colours are then spread back over the entries.
 */
#include "display/knGraphDialogs.h"

#include <gtest/gtest.h>

namespace {

using namespace knGraphDialogs;
using Entry = knOutputGraphManager::MultiView_Cohort_Storage;

// Only the first series of a block carries the name. Its colour is palette index (i * 20 + 1) %
// 107, so entries 0, 1 and 2 get 1, 21 and 41; the preselected values rely on that.
knChart Chart(const std::vector<std::string>& names, int block) {
  knChart c;
  for (size_t i = 0; i < names.size(); ++i)
    for (int j = 0; j < block; ++j) {
      knChartSeries s;
      s.legendText = j == 0 ? names[i] : "line";
      s.color = knOutputGraphManager::Palette()[(i * 20 + 1) % 107].argb;
      c.series.push_back(s);
    }
  return c;
}

// Two entries of one cohort after each other share a row; the colours are
// still one per entry, and a row without a choice keeps its colours (-1).
TEST(knGraphDialogs, OneColourRowPerRunOfACohortOneIndexPerEntry) {
  std::vector<Entry> list(3);
  list[0].cohortIndex = 0;
  list[1].cohortIndex = 0;
  list[2].cohortIndex = 1;
  const knChart chart = Chart({"A - 1 Trendknot", "A - 2 Trendknots", "B - 0 Trendknots"}, 4);
  const std::vector<ColorRow> rows = GetColorRows(chart, 2, list);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "A - 1 Trendknot");
  EXPECT_EQ(rows[0].entries, (std::vector<int>{0, 1}));
  EXPECT_EQ(rows[1].entries, (std::vector<int>{2}));
  EXPECT_EQ(rows[0].preselected, 1);
  EXPECT_EQ(rows[1].preselected, 41);
  EXPECT_EQ(GetColorIndexList(rows, {5, 9}, 3), (std::vector<int>{5, 5, 9}));
  EXPECT_EQ(GetColorIndexList(rows, {-1, 9}, 3), (std::vector<int>{-1, -1, 9}));
}

TEST(knGraphDialogs, SeriesChoicesAndPointTexts) {
  EXPECT_EQ(GetSeriesChoices(Chart({"Observed"}, 4), 4), (std::vector<std::string>{"Observed"}));
  EXPECT_EQ(GetSeriesChoices(Chart({"Male - 1 Trendknot", "Male - 2 Trendknots", "Female - 0 Trendknots"}, 4), 4),
            (std::vector<std::string>{"Male", "Female"}));
  EXPECT_EQ(GetPointCaption(1995, 12.3449, 2), "1995/12.34");
  EXPECT_EQ(StoredLabel("   "), "");
  EXPECT_EQ(StoredLabel(" peak "), " peak ");
  knChart c = Chart({"A", "B"}, 3);
  // With blocks of three, series 3 is the first of block 1, the series ApplyLabels is asked to
  // change. The blank text must erase the label "old".
  c.series[3].points = {{1, 2, "", false, 0}, {2, 3, "old", false, 0}};
  ApplyLabels(c, 1, 3, {"first", "  "});
  EXPECT_EQ(c.series[3].points[0].label, "first");
  EXPECT_EQ(c.series[3].points[1].label, "");
}

}  // namespace
