#include "tools/TableDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "display/knOutputDisplayManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "support/IndependentAAPC.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace {

using M = knOutputDisplayManager;
const int kNoSlots[6] = {-1, -1, -1, -1, -1, -1};

// The independent AAPC of a model's slopes and covariance.
using tktest::IndependentAAPC;
using tktest::ReferenceAAPC;

class TableDumpTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    registerTableIntervalEngine();
  }

  // The sample's dictionary with extra options, run by tk-run.
  std::string Run(const std::string& name, const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string ini = PathOf(name + ".ini");
    tktest::WriteFileBytes(ini, tktest::ReadFileBytes(samples + "/sample.ini") + options);
    const std::string out = PathOf(name + ".kno");
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk) << err.str();
    return out;
  }

  static std::string Tables(const std::string& output, const TableDump::Options& options = {}) {
    std::ostringstream text;
    TableDump::Write(output.c_str(), options, text);
    return text.str();
  }
};

// A parametric run stores no AAPCs: the Trends table computes them for the
// session's ranges as they are now. Changing the ranges changes the rows
// without a new run; every value equals the independent AAPC of the model's
// slopes and covariance (tolerances: AAPC and limits 1e-9 relative, p-value
// 1e-9 absolute; the texts carry 12 decimals). A last-N range longer than
// the data is left out, and the labels stay with their values.
TEST_F(TableDumpTest, TrendsAAPCsFollowTheSessionsRangesAndAgreeWithAnIndependentComputation) {
  const std::string out = Run("parametric", "maximum trendknots=2\nci method=parametric\n");
  knCalcHandler handler(out.c_str(), nullptr);
  OutputDisplayOptions& options = handler.GetOutputDisplayOptions();
  options.SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 12);
  options.SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 12);
  options.SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  M manager;
  manager.SetCalcHandler(&handler);
  const double alpha = handler.GetSession()->GetDouble(knSession::NV_AAPC_SIG_LEVEL);

  auto check = [&](int cohort, const std::vector<std::string>& labels) {
    bool apcMissing = false, aapcMissing = false;
    manager.RefreshTrendsTab(false, cohort, -1, 0, -1, kNoSlots, "", "", 800, -1, apcMissing, aapcMissing);
    const knCalcData record = handler.GetCalcData(cohort);
    const knTable& model = record.GetModel(record.GetBestFitModelIndex());
    const int g = M::dgvTrdAAPCGrid;
    ASSERT_EQ(manager.GetNumGridRows(g), static_cast<int>(labels.size()));
    for (int r = 0; r < manager.GetNumGridRows(g); ++r) {
      SCOPED_TRACE(labels[static_cast<size_t>(r)]);
      EXPECT_EQ(manager.GetGridText(g, 1, r), labels[static_cast<size_t>(r)]);
      const double start = std::stod(manager.GetGridText(g, 2, r));
      const double end = std::stod(manager.GetGridText(g, 3, r));
      const ReferenceAAPC want = IndependentAAPC(model, start, end, alpha);
      std::string aapc = manager.GetGridText(g, 4, r);
      if (!aapc.empty() && aapc.back() == '*') aapc.pop_back();
      EXPECT_REL_NEAR(std::stod(aapc), want.aapc, 1e-9);
      EXPECT_REL_NEAR(std::stod(manager.GetGridText(g, 5, r)), want.lower, 1e-9);
      EXPECT_REL_NEAR(std::stod(manager.GetGridText(g, 6, r)), want.upper, 1e-9);
      const std::string p = manager.GetGridText(g, 8, r);
      if (p.rfind("< ", 0) == 0) EXPECT_LT(want.pvalue, 1e-12);
      else EXPECT_NEAR(std::stod(p), want.pvalue, 1e-9);
    }
  };
  // A new session's ranges.
  for (int cohort = 0; cohort < 6; ++cohort) {
    SCOPED_TRACE(cohort);
    check(cohort, {"Full Range", "Last 5", "Last 10"});
  }

  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  KnVector<int32_t> last;
  last.AddElement(50);  // longer than the 33 observations
  last.AddElement(10);
  ranges.SetLastObsVector(last);
  ranges.SetStartRange(KnVector<double>(1, 0, 1995.0));
  ranges.SetEndRange(KnVector<double>(1, 0, 2005.0));
  handler.GetSession()->SetAAPCRanges(ranges);
  for (int cohort = 0; cohort < 6; ++cohort) {
    SCOPED_TRACE(cohort);
    check(cohort, {"Full Range", "Last 10", "Custom Range 1"});
    EXPECT_EQ(manager.GetGridText(M::dgvTrdAAPCGrid, 2, 1), "2013");
    EXPECT_EQ(manager.GetGridText(M::dgvTrdAAPCGrid, 3, 2), "2005");
  }
}

// The AAPC comparison of a pairwise run: the difference of the two cohorts'
// AAPCs over the combined fit's range, each AAPC the independent one of its
// cohort's model (1e-9 relative).
TEST_F(TableDumpTest, TheAAPCComparisonIsTheDifferenceOfTheTwoCohortsAAPCs) {
  const std::string out = Run("pairwise", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n");
  knCalcHandler handler(out.c_str(), nullptr);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 12);
  M manager;
  manager.SetCalcHandler(&handler);
  const double alpha = handler.GetSession()->GetDouble(knSession::NV_AAPC_SIG_LEVEL);
  for (int entry = 1; entry <= 2; ++entry) {
    SCOPED_TRACE(entry);
    bool apcMissing = false, aapcMissing = false;
    manager.RefreshTrendsTab(false, 0, -1, entry, 1, kNoSlots, "", "", 800, -1, apcMissing, aapcMissing);
    const KnVector<knCalcData*>& records = handler.GetCalcDataVector(0, entry);
    ASSERT_EQ(records.GetNumElements(), 3u);
    const knCalcData& a = *records.GetElement(0);
    const knCalcData& b = *records.GetElement(1);
    // The full range and the last 5 and 10 observations of a new session.
    const double ranges[3][2] = {{1990, 2022}, {2018, 2022}, {2013, 2022}};
    ASSERT_EQ(manager.GetNumGridRows(M::dgvTrdAAPCCompGrid), 3);
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      const double start = ranges[r][0], end = ranges[r][1];
      const double want = IndependentAAPC(a.GetModel(a.GetBestFitModelIndex()), start, end, alpha).aapc -
                          IndependentAAPC(b.GetModel(b.GetBestFitModelIndex()), start, end, alpha).aapc;
      EXPECT_EQ(manager.GetGridText(M::dgvTrdAAPCCompGrid, 0, r), "Comparison");
      EXPECT_EQ(std::stod(manager.GetGridText(M::dgvTrdAAPCCompGrid, 2, r)), start);
      EXPECT_EQ(std::stod(manager.GetGridText(M::dgvTrdAAPCCompGrid, 3, r)), end);
      std::string got = manager.GetGridText(M::dgvTrdAAPCCompGrid, 4, r);
      if (got.back() == '*') got.pop_back();
      EXPECT_REL_NEAR(std::stod(got), want, 1e-9);
    }
  }
}

// The comparison tab's permutation footnote counts the comparison's own
// permutations, as its grid does (not the model selection's).
TEST_F(TableDumpTest, TheComparisonFootnoteCountsTheComparisonsPermutations) {
  const std::string out =
      Run("pairwise", "pairwise=coincident\npairwise number of permutations=99\nmaximum trendknots=1\n"
                      "ci method=parametric\nmodel selection method=bic\n");
  TableDump::Options options;
  options.cohort = 0;
  options.tab = "comparison";
  const std::string text = Tables(out, options);
  EXPECT_NE(text.find("\n1 Trendknot(s) \t4\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\t100\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\n*100 permutations includes 99 plus orignial data\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("4499"), std::string::npos) << text;
}

// The full text of every tab for the sample, a pairwise comparison run and a
// jump / comparability-ratio run, compared character for character with the
// files under tests/data/tools/ (written once by tk-tables from these runs
// and checked by reading them; TK_WRITE_GOLDEN=1 rewrites them).
TEST_F(TableDumpTest, EveryTabMatchesItsGoldenText) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"sample", ""},
      {"pairwise", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n"},
      {"jump", "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
               "comparability ratio value=1.05\ncr variance=0.0001\nmaximum trendknots=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Tables(Run(c.name, c.options));
    const std::string golden = tktest::DataPath(std::string("tools/tables_") + c.name + ".txt");
    if (std::getenv("TK_WRITE_GOLDEN") != nullptr) tktest::WriteFileBytes(golden, text);
    EXPECT_EQ(text, tktest::ReadFileBytes(golden));
  }
}

// A clustering run: one row per final cluster in the Clusters grid with
// the cluster's age-group label (the fitter stores one per cluster).
TEST_F(TableDumpTest, ACrossClusterRowListsEveryAgeGroupOfItsCluster) {
  tktest::WriteTwoTrendClusteringSession(dir_);
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({PathOf("k.kns"), "-o", PathOf("k.kno"), "--quiet"}, err), TkRun::kExitOk) << err.str();
  TableDump::Options options;
  options.tab = "comparison";
  const std::string tables = Tables(PathOf("k.kno"), options);
  EXPECT_NE(tables.find("### grid 21 dgvClusters1\nClusters\tAge Groups\n1\tCluster 1 (a1 to a3)\n2\tCluster 2 (a4 "
                        "to a6)\n"),
            std::string::npos)
      << tables;
  // One row per line segment of each cluster's best-fit model (one each).
  const size_t clusters2 = tables.find("### grid 22 dgvClusters2\n");
  ASSERT_NE(clusters2, std::string::npos);
  const size_t next = tables.find("###", clusters2 + 3);
  const std::string block = tables.substr(clusters2, next - clusters2);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4) << block;
}

TEST_F(TableDumpTest, OneCohortOneTabAndACountOfTrendknots) {
  const std::string out = Run("sample", "");
  TableDump::Options options;
  options.cohort = 2;
  options.model = 1;
  options.tab = "data";
  const std::string text = Tables(out, options);
  EXPECT_EQ(text.rfind("# cohort 2 Male \\ South\n## tab data\n### grid 0 dgvDataGrid\n", 0), 0u) << text;
  EXPECT_EQ(text.find("## tab model"), std::string::npos);
  EXPECT_NE(text.find("Trendknot 1"), std::string::npos);

  std::ostringstream o, e;
  const char* bad[] = {"tk-tables", out.c_str(), "--tab", "graphs"};
  EXPECT_EQ(TableDump::Main(4, bad, o, e), 1);
  EXPECT_NE(e.str().find("Unknown tab \"graphs\"."), std::string::npos) << e.str();
  const char* far[] = {"tk-tables", out.c_str(), "--cohort", "6"};
  EXPECT_EQ(TableDump::Main(4, far, o, e), 1);
  EXPECT_NE(e.str().find("Cohort 6 is not in the output (it has 6)."), std::string::npos) << e.str();
  const char* wrong[] = {"tk-tables", "--model"};
  EXPECT_EQ(TableDump::Main(2, wrong, o, e), 2);
}

}  // namespace
