/*
 * Checks the rates that feed the clustering: reordering records into one series per group,
 * age-adjusted rates per group and year, the same rates for clusters of groups, and the weights
 * for the cluster fits. Input rows hold one entry per category for each year, and formats name the
 * categories of a group by position from 0. A rate is the sum of category rates weighted by their
 * share of the standard population. Where that population totals zero, the rate and its standard
 * error are marked missing and an error text is set, while the counts are still summed.
 */
#include "engine/clustering/knCalculateRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "session/knSession.h"

namespace {

using Rows = knCalculateRates::RateRows;

// One category row {unused, count, population, standard population}.
knCalculateRates::ValueList Row(double c, double p, double s) { return {-1.0, c, p, s}; }

knAdjustVarFormat Group(const char* label, std::vector<int32_t> categories) {
  knAdjustVarFormat g;
  g.label = label;
  g.startLabel = label;
  g.endLabel = label;
  for (int32_t v : categories) g.values.AddElement(v);
  return g;
}

KnVector<knClusterFormat> Formats(std::vector<knAdjustVarFormat> groups) {
  knClusterFormat f;
  for (const knAdjustVarFormat& g : groups) f.AddFormat(g);
  KnVector<knClusterFormat> list;
  list.AddElement(f);
  return list;
}

class knCalculateRatesTest : public ::testing::Test {
 protected:
  // Rates are per 100,000, which the factor 1e5 in the expected values relies on.
  knCalculateRatesTest() { session.SetInt(knSession::NV_RATES_PER_N, 100000); }
  knSession session;
};

TEST_F(knCalculateRatesTest, ReOrderTurnsYearMajorRecordsIntoGroupSeries) {
  knCalculateRates rates(&session);
  std::vector<knCalculateRates::ValueList> in;
  for (int32_t i = 0; i < 6; ++i) in.push_back({-7.0, static_cast<double>(i)});
  std::vector<knCalculateRates::ValueList> out;
  // Two years of three groups: the record of year y and group g sits at 3y + g, so the series of
  // group 0 takes records 0 and 3. The first column is overwritten with the year index, replacing
  // the -7. Dimensions that do not match the six records are refused below.
  rates.ReOrderForClustering(out, in, 2, 3);
  ASSERT_EQ(out.size(), 6u);
  const double visited[] = {0, 3, 1, 4, 2, 5};
  const double years[] = {0, 1, 0, 1, 0, 1};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i][1], visited[i]) << i;
    EXPECT_EQ(out[i][0], years[i]) << i;
  }
  EXPECT_THROW(rates.ReOrderForClustering(out, in, 3, 3), KnException);
}

TEST_F(knCalculateRatesTest, GroupRatesAreDirectlyAgeAdjusted) {
  knCalculateRates rates(&session);
  // Year 0: categories with populations 1000 and 3000, counts 10 and 60,
  // standard populations 1 and 3; a third category in a group of its own.
  const Rows rows = {{Row(10, 1000, 1), Row(60, 3000, 3), Row(9, 4000, 2)}};
  // The numbers 1, 2 and 3 are the columns of count, population and standard population in a Row.
  // Each result holds count, population, standard population, rate and standard error, in that
  // order.
  rates.ComputeAgeAdjRates_Clustering(rows, 1, 2, 3, Formats({Group("A", {0, 1}), Group("B", {2})}));
  ASSERT_EQ(rates.GetResultsByYear().size(), 1u);
  const auto& year = rates.GetResultsByYear()[0];
  ASSERT_EQ(year.size(), 2u);
  // 0.25 x 1000 + 0.75 x 2000 per 100,000.
  EXPECT_NEAR(year[0][3], 1750.0, 1e-9);
  // The variance is the sum of w^2 c / p^2, with the weights 1/4 and 3/4 squared to 0.0625 and
  // 0.5625.
  const double variance = 10.0 / (1000.0 * 1000.0) * 0.0625 + 60.0 / (3000.0 * 3000.0) * 0.5625;
  EXPECT_NEAR(year[0][4], std::sqrt(variance) * 1e5, 1e-9);
  EXPECT_EQ(year[0][0], 70.0);
  EXPECT_EQ(year[0][1], 4000.0);
  EXPECT_EQ(year[0][2], 4.0);
  // One category: c / p N and sqrt(c) / p N.
  EXPECT_NEAR(year[1][3], 9.0 / 4000.0 * 1e5, 1e-9);
  EXPECT_NEAR(year[1][4], std::sqrt(9.0) / 4000.0 * 1e5, 1e-9);
  EXPECT_STREQ(rates.GetCohortErrorText().GetCString(), "");
}

TEST_F(knCalculateRatesTest, EmptyPopulationsAddNothingAndAZeroStandardTotalIsMissing) {
  knCalculateRates rates(&session);
  const Rows rows = {{Row(10, 1000, 1), Row(5, 0, 3), Row(4, 100, 0), Row(2, 200, 0)}};
  rates.ComputeAgeAdjRates_Clustering(rows, 1, 2, 3, Formats({Group("A", {0, 1}), Group("B", {2, 3})}));
  const auto& year = rates.GetResultsByYear()[0];
  // The empty-population category contributes no rate, its count still sums.
  EXPECT_NEAR(year[0][3], 0.25 * 10.0 / 1000.0 * 1e5, 1e-9);
  EXPECT_TRUE(std::isfinite(year[0][4]));
  EXPECT_EQ(year[0][0], 15.0);
  // No standard population: missing instead of a division by zero.
  EXPECT_EQ(year[1][3], knCalculateRates::kMissing);
  EXPECT_EQ(year[1][4], knCalculateRates::kMissing);
  EXPECT_EQ(year[1][0], 6.0);
  EXPECT_STREQ(rates.GetCohortErrorText().GetCString(),
               "  The standard population of age group B is not positive in year 1: its age-adjusted rate cannot "
               "be computed.");
}

TEST_F(knCalculateRatesTest, ClusterRatesSumExactlyTheMemberGroupsCategories) {
  knCalculateRates rates(&session);
  // Three groups of two categories each, two years.
  const Rows rows = {
      {Row(10, 1000, 1), Row(20, 1000, 1), Row(500, 1000, 1), Row(600, 1000, 1), Row(30, 2000, 2), Row(40, 2000, 2)},
      {Row(12, 1000, 1), Row(22, 1000, 1), Row(510, 1000, 1), Row(610, 1000, 1), Row(32, 2000, 2), Row(42, 2000, 2)},
  };
  KnVector<knAdjustVarFormat> groups;
  groups.AddElement(Group("0-9", {0, 1}));
  groups.AddElement(Group("10-19", {2, 3}));
  groups.AddElement(Group("20-29", {4, 5}));
  kn::Matrix merged;
  KnVector<KnString> names;
  // An unordered cluster {1, 3} and the cluster {2}.
  rates.ComputeRatesForClusters(rows, {{1, 3}, {2}}, groups, merged, 2, names);
  ASSERT_EQ(merged.Nrows(), 4);
  ASSERT_EQ(merged.Ncols(), 6);
  // Categories 0, 1, 4, 5 with weights 1/6, 1/6, 2/6, 2/6.
  for (int32_t y = 0; y < 2; ++y) {
    SCOPED_TRACE(y);
    const auto& r = rows[static_cast<size_t>(y)];
    double rate = 0.0;
    double variance = 0.0;
    for (int32_t v : {0, 1, 4, 5}) {
      const double w = r[v][3] / 6.0;
      rate += r[v][1] / r[v][2] * 1e5 * w;
      variance += w * w * r[v][1] / (r[v][2] * r[v][2]);
    }
    // The columns are year index, rate, standard error, count, population and standard population.
    EXPECT_EQ(merged(y + 1, 1), y);
    EXPECT_NEAR(merged(y + 1, 2), rate, 1e-9);
    EXPECT_NEAR(merged(y + 1, 3), std::sqrt(variance) * 1e5, 1e-9);
    EXPECT_EQ(merged(y + 1, 4), r[0][1] + r[1][1] + r[4][1] + r[5][1]);
    EXPECT_EQ(merged(y + 1, 5), 6000.0);
    EXPECT_EQ(merged(y + 1, 6), 6.0);
  }
  EXPECT_NEAR(merged(3, 2), (500.0 + 600.0) / 2.0 / 1000.0 * 1e5, 1e-9);
  ASSERT_EQ(names.GetNumElements(), 4u);
  EXPECT_STREQ(names[0].GetCString(), "0");
  EXPECT_STREQ(names[3].GetCString(), "1");
  EXPECT_STREQ(rates.GetCohortErrorText().GetCString(), "");
}

TEST_F(knCalculateRatesTest, ClusterWithoutStandardPopulationHasMissingRates) {
  knCalculateRates rates(&session);
  const Rows rows = {{Row(10, 1000, 0), Row(20, 1000, 1)}};
  KnVector<knAdjustVarFormat> groups;
  groups.AddElement(Group("A", {0}));
  groups.AddElement(Group("B", {1}));
  kn::Matrix merged;
  KnVector<KnString> names;
  rates.ComputeRatesForClusters(rows, {{1}, {2}}, groups, merged, 1, names);
  EXPECT_EQ(merged(1, 2), knCalculateRates::kMissing);
  EXPECT_EQ(merged(1, 3), knCalculateRates::kMissing);
  EXPECT_EQ(merged(1, 4), 10.0);
  EXPECT_NEAR(merged(2, 2), 2000.0, 1e-9);
  EXPECT_STREQ(rates.GetCohortErrorText().GetCString(),
               "  The standard population of cluster 1 is not positive: its age-adjusted rates cannot be computed.");
  // Group 3 does not exist here, as there are two groups, so the call throws.
  EXPECT_THROW(rates.ComputeRatesForClusters(rows, {{3}}, groups, merged, 1, names), KnException);
}

TEST(knCalculateRates, ClusterFitWeightsFollowTheErrorVarianceOption) {
  struct Case {
    int32_t h;
    double response, se;
    bool log;
    double weight;
  };
  // With log set, the response is the logarithm of the rate, so a response of 1 stands for the
  // rate e.
  const double e = std::exp(1.0);
  const Case cases[] = {
      {0, 50.0, 3.0, false, 1.0},           // constant variance: weight 1, not the SE
      {0, 1.0, 3.0, true, 1.0},
      {1, 800.0, 3.0, false, 1.0 / 800.0},  // Poisson: v = the rate (exp(800) would overflow)
      {1, 1.0, 3.0, true, e},               // log-linear: v = rate / rate^2
      {2, 50.0, 2.0, false, 0.25},          // standard error: v = SE^2
      {2, 1.0, 0.5, true, e * e / 0.25},
      {3, 50.0, 2.0, false, 1.0},
      {3, 1.0, 2.0, true, e * e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h=" << c.h << " log=" << c.log);
    EXPECT_NEAR(knCalculateRates::GetClusterFitWeight(c.h, c.response, c.se, c.log), c.weight, 1e-12 * c.weight);
  }
  // A rate of 0 under h = 1 or a standard error of 0 under h = 2 would make the variance zero and
  // the weight infinite, so both throw.
  EXPECT_THROW(knCalculateRates::GetClusterFitWeight(1, 0.0, 1.0, false), KnException);
  EXPECT_THROW(knCalculateRates::GetClusterFitWeight(2, 5.0, 0.0, false), KnException);
}

}  // namespace
