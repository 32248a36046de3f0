#include "display/knClusterGraphs.h"

#include <gtest/gtest.h>

#include "support/knGraphFixture.h"

namespace {

using CG = knClusterGraphs;

// 5 clusters: two rows, four in the first; 3: one row of three.
TEST(knClusterGraphs, WindowAndChartPlaces) {
  EXPECT_EQ(CG::WindowWidth(5), 1432);
  EXPECT_EQ(CG::WindowHeight(5), 690);
  EXPECT_EQ(CG::WindowWidth(3), 1077);
  EXPECT_EQ(CG::WindowHeight(3), 385);
  EXPECT_EQ(CG::ChartPlace(4).left, 0);
  EXPECT_EQ(CG::ChartPlace(4).top, 305);
  EXPECT_EQ(CG::ChartPlace(3).left, 3 * 355);
  // A 13th cluster gets a place of its own in a fourth row (there were
  // twelve places).
  EXPECT_EQ(CG::ChartPlace(12).top, 3 * 305);
  EXPECT_EQ(CG::ChartPlace(12).left, 0);
  EXPECT_EQ(CG::WindowHeight(13), 4 * 300 + 3 * 5 + 85);
}

TEST(knClusterGraphs, XIntervalsAndCommonLogScale) {
  EXPECT_EQ(CG::XAxisInterval(25), 3);
  EXPECT_EQ(CG::XAxisInterval(20), 2);
  EXPECT_EQ(CG::XAxisInterval(4), 1);
  double lo = 0, hi = 0;
  CG::CommonLogScale(3.2, 57, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 0.1);
  EXPECT_DOUBLE_EQ(hi, 60);
  CG::CommonLogScale(12, 57, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 10);
  EXPECT_DOUBLE_EQ(hi, 60);
}

// Two segments: two lines, the first ends in a line break; the star right
// after a significant APC.
TEST(knClusterGraphs, APCLabels) {
  const knTable t = tktest::GraphModel({{2000, 1, 1, 0.1}}, {2005},
                                       {{2000, 2005, 1.234, 0.5, 2.0}, {2005, 2010, -0.5, -1.0, 0.2}});
  EXPECT_EQ(CG::APCLabelText(t), "2000.00-2005.00 APC = 1.23*\n2005.00-2010.00 APC = -0.50");
}

class knClusterGraphsDraw : public tktest::GraphOutputTest {};

// Thirteen clusters of one cohort: thirteen charts on a common log scale.
TEST_F(knClusterGraphsDraw, DrawsEveryClusterOnACommonLogScale) {
  std::vector<knCalcData> records;
  records.reserve(13);  // a moved or copied record loses its best-fit models
  KnVector<knTable> fits;
  std::vector<std::vector<double>> rows;
  for (int x = 2000; x <= 2010; ++x) rows.push_back({double(x), 3.2 + x - 2000, 3.3 + x - 2000, 0.1});
  const knTable model = tktest::GraphModel(rows, {}, {{2000, 2010, 4.0, 3.0, 5.0}});
  for (int i = 0; i < 13; ++i) fits.AddElement(model);
  for (int i = 0; i < 13; ++i) {
    records.push_back(tktest::GraphRecord({model}, 0, ("Cluster " + std::to_string(i)).c_str()));
    records.back().SetBestFitModels(fits);  // a copy starts without them
    records.back().SetCohortNumber(0);
  }
  knSession s = Session(0);
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
  Open(s, records);
  CG graphs;
  graphs.Create(*handler_, 5);
  ASSERT_EQ(graphs.GetVisibleGraphs(), 13);
  for (const knChart& c : graphs.GetCharts()) {
    EXPECT_TRUE(c.axisY.log);
    EXPECT_DOUBLE_EQ(c.axisY.minimum, 0.1);
    EXPECT_FALSE(c.FindLegend("Legend1")->enabled);
    EXPECT_FALSE(c.FindTitle("Title3")->visible);
    EXPECT_EQ(c.axisX.interval, 2) << c.axisX.minimum << ".." << c.axisX.maximum;
  }
  EXPECT_EQ(graphs.GetAPCTexts()[12], "2000.00-2010.00 APC = 4.00*");
  EXPECT_EQ(graphs.GetFootnote().rfind("* Indicates", 0), 0u);
}

}  // namespace
