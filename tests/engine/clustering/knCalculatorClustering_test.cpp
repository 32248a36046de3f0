/*
 * Runs the multiple-group clustering on made-up rates and checks the records it files. SetUpCohort
 * sets the options, draws the rates once, stores them both in rates_ and in the cluster matrix,
 * and loads calc_. Run then passes cohort_, holder_ and rates_ to the clustering, and the tests
 * read the result from holder_, in a good run one record per cluster. SetUpCohort has to come
 * first and puts its options back to fixed values, so a test sets its own options between the two
 * calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/clustering/knCalculatorClustering.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knClusterMADWD.h"
#include "stats/RandomZeroToOne.h"

namespace {

struct Trend {
  double intercept;
  double slope;
};

constexpr int kYears = 20;
constexpr double kPop = 100000.0;  // with N = 100000 a category's rate is its count

// A cohort of age groups as the run driver hands it to the calculator: group
// g is one adjustment category whose rate follows trends[g] (+- noise), per
// year and category the rate row {value, count, population, standard
// population}, the group-major cluster matrix and its row names.
class ClusteringRunTest : public calctest::CalculatorTest {
 protected:
  // May be called again within a test. Each option listed here then returns to the value shown,
  // which is why tests change options after this call and not before it.
  void SetUpCohort(const std::vector<Trend>& trends, double noise = 1.0) {
    knSession& s = Session();
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
    s.SetInt(knSession::NV_CLUSTER_SELECTION, knSession::CLUSTER_BIC);
    s.SetInt(knSession::NV_CLUSTER_ORDER, knSession::CLUSTER_ORDINAL);
    s.SetInt(knSession::NV_NUM_CLUSTERS, 4);
    s.SetDouble(knSession::NV_CLUSTER_ETA, 0.0);
    s.SetBool(knSession::NV_CLUSTER_MADWD, false);
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 1);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 0);
    s.SetInt(knSession::NV_PERM_SEED, 8111);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
    s.SetInt(knSession::NV_HETEROSCEDASTICITY, 0);
    s.SetInt(knSession::NV_RATES_PER_N, 100000);
    s.SetBool(knSession::NV_VARYING_OBS, false);
    // Cleared first so that a second call in the same test leaves one entry, not two.
    s.ClearCohortNumObservations();
    s.AddCohortNumObservations(kYears);

    const int q = static_cast<int>(trends.size());
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.setSeed(991);
    rates_.assign(kYears, std::vector<std::vector<double>>(q));
    kn::Matrix m(q * kYears, 6);
    std::vector<KnString> names;
    for (int y = 0; y < kYears; ++y)
      for (int g = 0; g < q; ++g) {
        const double c = trends[g].intercept + trends[g].slope * y + noise * (2.0 * gen.getRandom() - 1.0);
        rates_[y][g] = {static_cast<double>(g), c, kPop, 1000.0};
      }
    for (int g = 0; g < q; ++g)
      for (int y = 0; y < kYears; ++y) {
        // Rows are one-based and run through all years of a group before the next group: g = 1, y
        // = 0 is row 21. The counts are copied from rates_, so both inputs describe the same data.
        const int r = g * kYears + y + 1;
        const double c = rates_[y][g][1];
        // Column 1 holds the year index 0 to 19, whereas gpmX below holds the years 2000 to 2019.
        m(r, 1) = y;
        m(r, 2) = c;
        m(r, 3) = std::sqrt(c);
        m(r, 4) = c;
        m(r, 5) = kPop;
        m(r, 6) = 1000.0;
        KnString name;
        name << g;
        names.push_back(name);
      }
    std::vector<knAdjustVarFormat> groups(q);
    KnVector<knAdjustVarFormat> initial;
    for (int g = 0; g < q; ++g) {
      groups[g].label << "Ages " << g + 1;
      // Start and end labels differ so that a test can see which end a cluster label takes: groups
      // 1 to 3 read "a1 to b3".
      groups[g].startLabel << "a" << g + 1;
      groups[g].endLabel << "b" << g + 1;
      groups[g].values.AddElement(g);
      initial.AddElement(groups[g]);
    }
    auto X = std::make_unique<kn::Matrix>(kYears, 2);
    for (int i = 1; i <= kYears; ++i) {
      (*X)(i, 1) = 1.0;
      (*X)(i, 2) = 2000 + i - 1;
    }
    calc_->gpmX = std::move(X);
    calc_->SetClusterMatrix(kYears, m, names);
    calc_->SetAdjGroups(groups);
    calc_->LoadCalcMembers(&Session(), 0);
    holder_ = std::make_unique<knCalcDataHandler>(0);
    holder_->SetInitialClusterCompression(initial);
    KnVector<KnString> parts;
    parts.AddElement("Female");
    cohort_.SetCohortLabel(parts);
  }

  void Run(knBackgroundProgressTrackerWithBar* tracker = nullptr) {
    knCalculatorClustering(*calc_).ExampleMultipleGroupClustering2(&cohort_, tracker, holder_.get(), 0, 0, {}, rates_);
  }

  // i is the zero-based cluster. The best model is looked up by its index in the record, which
  // differs from its number of trendknots once the minimum is above 0. Don't keep the reference
  // past the next SetUpCohort, which replaces holder_.
  const knTable& BestModel(int i) const {
    const knCalcData& r = *holder_->GetCalcData(i);
    return r.GetModel(r.GetBestFitModelIndex());
  }

  knCalcData cohort_;
  std::unique_ptr<knCalcDataHandler> holder_;
  knCalculatorClustering::ClusterRows rates_;
};

TEST_F(ClusteringRunTest, SixAgeGroupsFromTwoLinearTrendsGiveTwoLabelledClusters) {
  SetUpCohort({{50, 2}, {50, 2}, {50, 2}, {120, -3}, {120, -3}, {120, -3}});
  Run();
  ASSERT_EQ(holder_->GetNumCalcData(), 2);
  const char* labels[] = {"Cluster 1 (a1 to b3)", "Cluster 2 (a4 to b6)"};
  const int ranges[][2] = {{1, 3}, {4, 6}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const knCalcData& r = *holder_->GetCalcData(i);
    EXPECT_EQ(r.GetBestNumClusters(), 2);
    EXPECT_FALSE(r.GetClusterFlag());
    EXPECT_EQ(r.GetClusterInt1(), ranges[i][0]);
    EXPECT_EQ(r.GetClusterInt2(), ranges[i][1]);
    EXPECT_EQ(r.GetClusterLabel(), KnString(labels[i]));
    const KnVector<KnString> parts = r.GetCohortLabel();
    ASSERT_EQ(parts.GetNumElements(), 2u);
    EXPECT_EQ(parts[0], KnString("Female"));
    EXPECT_EQ(parts[1], KnString(labels[i]));
    ASSERT_EQ(r.GetClusterPairs().GetNumElements(), 2u);
    // Both records carry the full partition, not just their own cluster: the pair of cluster 2 is
    // read from each of them.
    EXPECT_EQ(r.GetClusterPairs()[1][0], 4);
    EXPECT_EQ(r.GetClusterPairs()[1][1], 6);
    ASSERT_EQ(r.GetClusterDoubles().GetNumElements(), 2u);
    // The Q value belongs to a number of clusters, not to a cluster: record i holds the Q of the
    // best partition with i + 1 clusters.
    EXPECT_EQ(r.GetClusterQValue(), r.GetClusterDoubles()[static_cast<uint32_t>(i)]);
    ASSERT_EQ(r.GetOriginalNumClusters(), 2);
    EXPECT_EQ(r.GetOriginalNumClustersGrpLabels()[0], KnString("a1 to b3"));
    ASSERT_EQ(r.GetAllClusterAgeGroupLabels().GetNumElements(), 2u);
    EXPECT_EQ(r.GetAllClusterAgeGroupLabels()[1][0], KnString(labels[1]));
    EXPECT_EQ(r.GetInitialClusterCompression().GetNumElements(), 6u);
    EXPECT_EQ(r.GetBestFitModels().GetNumElements(), 2u);
    EXPECT_EQ(r.GetCohortNumber(), 0);
  }
  // Q of the best partitions with 1 and 2 clusters: one cluster fits worse.
  EXPECT_GT(holder_->GetCalcData(0)->GetClusterQValue(), holder_->GetCalcData(1)->GetClusterQValue());
  // The merged series of cluster 1 is the mean of groups 1 to 3 (equal
  // standard populations), observed in the fitted record.
  const kn::Matrix& g = BestModel(0).GetGraphMatrix();
  // The equal weights cancel: 1000 (c1 + c2 + c3) / 3000. Row 1 of the one-based graph matrix is
  // year index 0 of rates_, and column 2 holds the observed rate.
  EXPECT_NEAR(g(1, 2), (rates_[0][0][1] + rates_[0][1][1] + rates_[0][2][1]) / 3.0, 1e-9);
  // The handler's cluster cohort labels.
  EXPECT_EQ(handler_->GetCombos().GetNumClusterCohortLabels(), 2);
}

// With a minimum of 1 trendknot the models of a cluster's record start at 1:
// each cluster's shared best-fit model is the one with its selected number
// of trendknots (minimum = maximum: the only model).
class ClusteringMinimumOneTest : public ClusteringRunTest {
 protected:
  // The knot range is set after SetUpCohort, which would put it back to 0 and 1. Models run from 1
  // to maxK trendknots, so a record has maxK of them.
  void RunAndCheck(int maxK) {
    SetUpCohort({{50, 2}, {50, 2}, {50, 2}, {120, -3}, {120, -3}, {120, -3}});
    Session().SetInt(knSession::NV_MIN_KNOTS, 1);
    Session().SetInt(knSession::NV_MAX_KNOTS, maxK);
    Run();
    ASSERT_EQ(holder_->GetNumCalcData(), 2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const knCalcData& r = *holder_->GetCalcData(i);
      ASSERT_EQ(r.GetNumModels(), maxK);
      EXPECT_EQ(r.GetModel(0).GetNumTrendknots(), 1u);
      ASSERT_GE(r.GetBestFit(), 1);
      ASSERT_EQ(r.GetBestFitModels().GetNumElements(), 2u);
      // A best fit of 1 sits at model index 0. Using the number of trendknots as the index would
      // pick the model with two, or run past the end when maxK is 1.
      const knTable& shared = r.GetBestFitModels()[static_cast<uint32_t>(i)];
      EXPECT_EQ(shared.GetNumTrendknots(), static_cast<uint32_t>(r.GetBestFit()));
      EXPECT_EQ(shared.GetSSE(), BestModel(i).GetSSE());
    }
  }
};

TEST_F(ClusteringMinimumOneTest, MinimumOneMaximumTwo) { RunAndCheck(2); }
TEST_F(ClusteringMinimumOneTest, MinimumEqualsMaximum) { RunAndCheck(1); }

TEST_F(ClusteringRunTest, EveryClusterIsFittedOnTheCohortsOwnX) {
  // SelMod shifts x in place; the run adds the shift back before every
  // later cluster, so each fit sees the years and reports them unshifted.
  SetUpCohort({{50, 2}, {50, 2}, {120, -3}, {120, -3}, {20, 5}, {20, 5}});
  Run();
  ASSERT_EQ(holder_->GetNumCalcData(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const kn::Matrix& g = BestModel(i).GetGraphMatrix();
    ASSERT_EQ(g.Nrows(), kYears);
    for (int y = 1; y <= kYears; ++y) EXPECT_EQ(g(y, 1), 2000 + y - 1);
  }
  // The shift is the first year; x left shifted would read 0 to 19 in the later clusters.
  EXPECT_EQ(calc_->GetXRescale(), 2000);
  // Constant variance: every weight is 1, not the standard error.
  for (int j = 1; j <= kYears; ++j) EXPECT_EQ((*calc_->gpcvWgt)(j), 1.0);
  EXPECT_NE((*calc_->gpmSE)(1, 1), 1.0);
}

TEST_F(ClusteringRunTest, UnorderedClustersTakeExactlyTheirMembersDataAndLabels) {
  const Trend a{50, 2};
  const Trend b{120, -3};
  // The members alternate, so a mix-up shows: taking the first three groups instead of 1, 3 and 5
  // would give about (50 + 120 + 50) / 3 = 73 for the first year, not about 50.
  SetUpCohort({a, b, a, b, a, b});
  Session().SetInt(knSession::NV_CLUSTER_ORDER, knSession::CLUSTER_NOMINAL);
  Run();
  ASSERT_EQ(holder_->GetNumCalcData(), 2);
  EXPECT_EQ(holder_->GetCalcData(0)->GetClusterLabel(), KnString("Cluster 1 (a1, a3, a5)"));
  EXPECT_EQ(holder_->GetCalcData(1)->GetClusterLabel(), KnString("Cluster 2 (a2, a4, a6)"));
  const kn::Matrix& g = BestModel(0).GetGraphMatrix();
  EXPECT_NEAR(g(1, 2), (rates_[0][0][1] + rates_[0][2][1] + rates_[0][4][1]) / 3.0, 1e-9);
}

TEST_F(ClusteringRunTest, MADWDJoinsClustersWhoseTrendsDifferByLessThanEta) {
  // Two clearly separate levels, slopes 0.10 and 0.12: the APCs
  // 100 (e^s - 1) of the two clusters differ by about 2.2 points, below
  // eta = 5, so the two clusters are joined.
  SetUpCohort({{50, 0.1}, {50, 0.1}, {50, 0.1}, {52, 0.12}, {52, 0.12}, {52, 0.12}}, 0.01);
  // SetUpCohort leaves the MADWD step off and eta at 0, so both are set here. The noise of only
  // 0.01 keeps the levels 50 and 52 apart, so that there are two clusters to join at all.
  Session().SetBool(knSession::NV_CLUSTER_MADWD, true);
  Session().SetDouble(knSession::NV_CLUSTER_ETA, 5.0);
  Run();
  ASSERT_EQ(holder_->GetNumCalcData(), 1);
  const knCalcData& r = *holder_->GetCalcData(0);
  EXPECT_EQ(r.GetBestNumClusters(), 1);
  EXPECT_EQ(r.GetMADWDValue(), 5.0);
  ASSERT_NE(r.GetClusterMADWDResults(), nullptr);
  int number = 0;
  KnVector<KnString> labels;
  KnVector<KnVector<double>> values;
  ASSERT_GE(r.GetClusterMADWDResults()->GetNumberClusterComparisons(), 1);
  // The comparison names the clusters as they stood before the join, so it still shows two
  // although the record ends with one.
  r.GetClusterMADWDResults()->GetClusterComparison(0, number, labels, values);
  ASSERT_GE(labels.GetNumElements(), 1u);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(labels[0], KnString("(a1 to b3) VS. (a4 to b6)"));
  EXPECT_EQ(values[0][1], 0.0);  // failed
}

TEST_F(ClusteringRunTest, BadOptionsAndACancelFileNoClusterRecords) {
  struct Case {
    const char* name;
    int selection;
    int autocorrelation;
    const char* message;
  };
  const Case cases[] = {
      {"method 3", 3, 0, "Invalid Cluster Method Found."},
      {"autocorrelation", 1, 1, "The only Errors Model to Fit Option that can be used for Clustering is Uncorrelated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpCohort({{50, 2}, {120, -3}});
    Session().SetInt(knSession::NV_CLUSTER_SELECTION, c.selection);
    Session().SetInt(knSession::NV_AUTOCORRELATION, c.autocorrelation);
    try {
      Run();
      ADD_FAILURE() << "no error";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
    }
    EXPECT_EQ(holder_->GetNumCalcData(), 0);
    // SetUpCohort does not touch this option, so it would carry over into the next case and into
    // the cancel run below.
    Session().SetInt(knSession::NV_AUTOCORRELATION, 0);
  }
  SetUpCohort({{50, 2}, {120, -3}});
  // Raised before the run starts: the run must return without an exception and file nothing. The
  // flag is declared before the tracker, which takes its address, and so outlives it.
  std::atomic<bool> cancel{true};
  knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
  Run(&tracker);
  EXPECT_EQ(holder_->GetNumCalcData(), 0);
}

TEST_F(ClusteringRunTest, ClusterWithoutStandardPopulationMakesTheCohortBadInsteadOfDividingByZero) {
  SetUpCohort({{50, 2}, {50, 2}, {120, -3}, {120, -3}});
  // Only rates_ loses its standard populations; the cluster matrix was filled earlier and keeps
  // 1000. A merged rate would now have a weight sum of 0 as its divisor.
  for (auto& year : rates_)
    for (auto& category : year) category[3] = 0.0;
  // The run driver's series of the cohort, which a bad cohort's record shows.
  calc_->gpmY = std::make_unique<kn::Matrix>(kYears, 1);
  calc_->gpmSE = std::make_unique<kn::Matrix>(kYears, 1);
  Run();
  // The problem is reported in one record for the whole cohort, not in one per cluster and not by
  // an exception.
  ASSERT_EQ(holder_->GetNumCalcData(), 1);
  const knCalcData& r = *holder_->GetCalcData(0);
  EXPECT_FALSE(r.GetIsThisAGoodCohort());
  EXPECT_NE(r.GetCohortBadDescriptionRaw().Find("standard population"), -1);
}

}  // namespace
