/*
 * Builds cohort reports from real engine outputs and checks what lands in their feeds: the cohort
 * entries, the rows keyed to them, the report parameters and the session item. The outputs are
 * shared by the whole suite and each is run when first needed. Most tests choose print options,
 * let the fixture open the output and build the report, and compare the feeds with the handler's
 * own results or with fixed texts. Tests that change session or display options set up the handler
 * themselves, because the change must come before the build. Some also save a PDF and read its
 * text back.
 */
#include "report/knReportCohort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "display/knCohortRecordLayout.h"
#include "report/ReportDefinition.h"
#include "report/ReportSampleRuns.h"
#include "report/knReportPdfFile.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/OutputDisplayOptions.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"

namespace {

using ReportFeeds::FieldText;

class knReportCohortTest : public ::testing::Test {
 protected:
  // One instance serves the suite because each output costs an engine run. Deleting it in
  // TearDownTestSuite also removes its temporary directory.
  static void SetUpTestSuite() { s_runs = new tktest::ReportSampleRuns(); }
  // The outputs, each run when a test first needs it.
  static const std::string& Sample() { return s_runs->Output("sample", ""); }
  // Outputs are cached by name alone: a second call with the same name and other options would
  // return the first result. Each set of options therefore needs its own name.
  static const std::string& Three() { return s_runs->Output("three", "maximum trendknots=3\n"); }
  // In cut.txt the cohort at index 5 keeps two years only, which makes it the invalid one.
  static const std::string& Cut() { return s_runs->Output("cut", "maximum trendknots=3\n", "cut.txt"); }
  static const std::string& Fsm() {
    return s_runs->Output("fsm", "maximum trendknots=2\nci method=empirical quantile fsm only\n");
  }
  static const std::string& Dds() {
    return s_runs->Output("dds", "maximum trendknots=2\nmodel selection method=data dependent selection\n");
  }
  // Runs the jump model, the comparability ratio and the standard model together, so the entries
  // have both jump and standard labels to show.
  static const std::string& Jump() {
    return s_runs->Output("jump", "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\n"
                                  "jump location=2005\nmaximum trendknots=2\ncomparability ratio value=1.05\n");
  }
  static const std::string& JumpOnly() {
    return s_runs->Output("jumponly", "jump model=true\njump location=2005\nmaximum trendknots=1\n");
  }
  // The data file name matters: for delay.txt the run also declares the two delay columns in its
  // session.
  static const std::string& Delay() {
    return s_runs->Output("delay", "delay type=both\nmaximum trendknots=2\n", "delay.txt");
  }
  static const std::string& Pairwise() {
    return s_runs->Output("pairwise", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n");
  }
  static void TearDownTestSuite() { delete s_runs; }

  // Graph, data and model estimates are not set here and keep their defaults, which print them;
  // tests that want the session alone switch them off.
  static knPrintOptions Options(knPrintOptions::CohortSelection cohorts, knPrintOptions::Models models) {
    knPrintOptions o;
    o.SetCohortToPrint(cohorts);
    o.SetModelToPrint(models);
    o.SetPrintSessionParams(true);
    o.SetPrintTrends(true);
    o.SetPrintPermTests(true);
    o.SetIsSEPresent(true);
    return o;
  }
  // Builds the report of an output; the handler stays open for the checks.
  const knReportCohort& Build(const std::string& output, const knPrintOptions& options, int cohort = 0) {
    // A second call replaces the handler and the report, so references taken from an earlier
    // report must not be used after it.
    options_ = options;
    handler_ = std::make_unique<knCalcHandler>(output.c_str(), nullptr);
    report_ = std::make_unique<knReportCohort>(options_, *handler_);
    // The cohort index counts from 0 and must be set before Build(). It picks the cohort for
    // CurrentCohort; tests that print all cohorts leave it at 0.
    report_->SetCurrentCohort(cohort);
    report_->SetTitle("Trendknot Report");
    report_->Build();
    return *report_;
  }
  // Reads from the open handler, so it is valid only once handler_ is set.
  int BestFit(int cohort) { return handler_->GetCalcData(cohort).GetBestFit(); }

  static tktest::ReportSampleRuns* s_runs;
  // Members are destroyed in reverse order, so the report goes before the handler and the options
  // it was built from.
  knPrintOptions options_;
  std::unique_ptr<knCalcHandler> handler_;
  std::unique_ptr<knReportCohort> report_;
};
tktest::ReportSampleRuns* knReportCohortTest::s_runs = nullptr;

TEST_F(knReportCohortTest, AllCohortsWithTheFinalModelGiveOneHeaderEntryEach) {
  const knReportCohort& r = Build(Sample(), Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
  const auto& entries = r.Sources().cohort_entries.GetCohortList();
  // Two sexes times three regions give six cohorts, numbered in the order of the labels below.
  ASSERT_EQ(entries.size(), 6u);
  const char* labels[] = {"Male \\ North", "Male \\ Central", "Male \\ South",
                          "Female \\ North", "Female \\ Central", "Female \\ South"};
  for (int c = 0; c < 6; ++c) {
    const auto& e = entries[static_cast<size_t>(c)];
    EXPECT_EQ(e.Cohort_ID(), c);
    EXPECT_EQ(e.Cohort_KN_Model(), BestFit(c));
    EXPECT_EQ(*e.Cohort_Label(), labels[c]);
    EXPECT_EQ(*e.KN_Model_Label(), "Number of Trendknots:  " + std::to_string(BestFit(c)) + " (Final Selected Model)");
    EXPECT_TRUE(e.IsAGoodCohort());
    // -1 means that the entry has no comparison partner.
    EXPECT_EQ(e.Comparison_Cohort_ID(), -1);
  }
  // Every entry's rows carry its keys; each cohort has its data points and
  // one APC row per segment of its final model.
  for (int c = 0; c < 6; ++c) {
    // Rows of all cohorts share one list, so they are counted by key. Each cohort has 33
    // observations, and a model with k trendknots has k + 1 segments: two trendknots give three
    // APC rows.
    int data = 0, apc = 0;
    for (const auto& row : r.Sources().data_point_texts.GetDataPoints())
      data += row.Cohort_ID() == c && row.Cohort_KN_Model() == BestFit(c);
    for (const auto& row : r.Sources().apc.GetTrendAPCItems()) {
      if (row.Cohort_ID() != c) continue;
      ++apc;
      EXPECT_EQ(*row.Cohort(), labels[c]);
    }
    EXPECT_EQ(data, 33) << c;
    EXPECT_EQ(apc, BestFit(c) + 1) << c;
  }
  // Weighted BIC: every BIC row has both footnotes, CR LF between them, and
  // the method name "BIC".
  const auto& bic = r.Sources().bic_tests.GetBICTestNumKNItems();
  ASSERT_FALSE(bic.empty());
  for (const auto& row : bic) {
    EXPECT_EQ(*row.Footnote(), *bic.front().Footnote());
    // The line break inside the text shows that both footnotes were joined.
    EXPECT_NE(row.Footnote()->find("\r\n"), std::string::npos);
    EXPECT_EQ(*row.BICHeaderText(), "BIC");
    EXPECT_FALSE(row.Weight()->empty());
  }
  // The session item once per printed cohort, by-variables once each time.
  EXPECT_EQ(r.Sources().session_info.GetSessionInfo().size(), 6u);
  EXPECT_EQ(r.Sources().session_info.GetSessionInfo()[0].ByVarsAsDelimString(), "Sex // Region");
}

TEST_F(knReportCohortTest, AllModelsOfAValidCohortMarkOnlyTheFinalOne) {
  const knReportCohort& r = Build(Three(), Options(knPrintOptions::CurrentCohort, knPrintOptions::AllModels), 1);
  const auto& entries = r.Sources().cohort_entries.GetCohortList();
  // A maximum of 3 trendknots gives the models 0, 1, 2 and 3, hence four entries.
  ASSERT_EQ(entries.size(), 4u);
  for (int k = 0; k <= 3; ++k) {
    const auto& e = entries[static_cast<size_t>(k)];
    EXPECT_EQ(e.Cohort_ID(), 1);
    EXPECT_EQ(e.Cohort_KN_Model(), k);
    // The suffix belongs to the model chosen for this cohort, so it is read from the handler
    // instead of being fixed here.
    const std::string final = k == BestFit(1) ? " (Final Selected Model)" : "";
    EXPECT_EQ(*e.KN_Model_Label(), "Number of Trendknots:  " + std::to_string(k) + final);
  }
}

TEST_F(knReportCohortTest, AnInvalidCohortPrintsOneEntryWithoutAModel) {
  const knReportCohort& all = Build(Cut(), Options(knPrintOptions::CurrentCohort, knPrintOptions::AllModels), 5);
  // Guards the premise: if the engine accepted this cohort, the checks below would test the wrong
  // case.
  ASSERT_FALSE(handler_->GetCalcData(5).GetIsThisAGoodCohort());
  const auto& entries = all.Sources().cohort_entries.GetCohortList();
  // AllModels was asked for, but a cohort that cannot be analysed has no models to list. One entry
  // with model key -1 takes their place and carries the reason as its footnote.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Cohort_KN_Model(), -1);
  EXPECT_EQ(*entries[0].KN_Model_Label(), "Number of Trendknots:  NA");
  EXPECT_EQ(*entries[0].Cohort_Label(), "** Female \\ South");
  EXPECT_FALSE(entries[0].IsAGoodCohort());
  EXPECT_EQ(*entries[0].Cohort_Footnote(), handler_->GetCalcData(5).GetCohortBadDescription());
  EXPECT_FALSE(entries[0].Cohort_Footnote()->empty());

  // Regression: the report-wide flags came from the last printed cohort, so
  // a bad last cohort hid the trend tables of every cohort. Each entry now
  // carries its own.
  const knReportCohort& r = Build(Cut(), Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
  const auto& list = r.Sources().cohort_entries.GetCohortList();
  ASSERT_EQ(list.size(), 6u);
  // "true" hides the table. Only the invalid cohort at index 5 may hide its trend tables; the five
  // before it must keep "false".
  EXPECT_EQ(list[5].Entry_Parameters().at("bTrendsAPC"), "true");
  for (size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(list[c].Entry_Parameters().at("bTrendsAPC"), "false") << c;
    EXPECT_EQ(list[c].Entry_Parameters().at("bTrendsAAPC"), "false") << c;
    EXPECT_NE(list[c].Entry_Parameters().at("sAPC_Footnote").find("* Indicates that the Annual Percent Change"),
              std::string::npos);
  }
}

TEST_F(knReportCohortTest, TheFiftyThreeParametersInOrder) {
  const knReportCohort& r = Build(Sample(), Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
  const std::vector<std::string> names = {
      "Report_Title", "Report_Title2", "bComparisonRun", "bShowAAPC", "bShowSessionInfo", "bShowGraph",
      "bShowDataTab", "bShowModelEstTabInfo", "bShowTrendTabInfo", "bShowPermutations", "bShowComparison",
      "bModEstModelStats", "bModEstJumpModel", "bModEstCompRatio", "bModEstEstimateKNs", "bModEstRegCoeff",
      "bModEstCovMatrix", "bModEstCorrMatrix", "bTrendsEstKNs", "bTrendsAPC", "bTrendsAAPC", "sAPC_Footnote",
      "sAAPC_Footnote", "sComparisonTabTableTitle", "sAPC_Footnote_DataTab", "sProgram_Version", "sJobSubmitted",
      "bShowBIC", "bShowSE", "bLogTrans", "bDelayBothRun", "bShowCohortRowLabel", "bShowColumn2", "bShowColumn3",
      "iNumInterceptCols", "iNumSlopeCols", "sCohort1ObservedYValue", "sCohort1ModeledYValue",
      "sCohort2ObservedYValue", "sCohort2ModeledYValue", "sCohort3ObservedYValue", "sCohort3ModeledYValue",
      "sComparabilityGridFootnoteText3", "bShowComparabilityGridFootnoteText4", "sJumpModelFootnoteText1",
      "bModEstGenParamShowFootnote", "sModEstGenParamFootnoteText1", "bShowBIC3Col", "bShowWBICReport",
      "APCTestStatisticLabel", "APCPValueLabel", "AAPCTestStatisticLabel", "AAPCPValueLabel"};
  // The order is compared as well as the names, so the list is read by index here; the map used
  // further down would lose it.
  ASSERT_EQ(r.Parameters().size(), 53u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(r.Parameters()[i].first, names[i]) << i;
  const auto p = r.ParameterMap();
  // The sample: log-linear, weighted BIC, empirical-quantile intervals,
  // standard errors given; graph, data, model estimates, trends and model
  // selection printed.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Report_Title", "Trendknot Report"}, {"Report_Title2", "Dummy Title 2"}, {"bComparisonRun", "true"},
      {"bShowSessionInfo", "false"}, {"bShowGraph", "false"}, {"bShowDataTab", "false"},
      {"bShowModelEstTabInfo", "false"}, {"bShowTrendTabInfo", "false"}, {"bShowPermutations", "false"},
      {"bShowComparison", "true"}, {"bModEstJumpModel", "true"}, {"bModEstCompRatio", "true"},
      {"bTrendsAPC", "false"}, {"bShowBIC", "true"}, {"bLogTrans", "true"}, {"bDelayBothRun", "false"},
      {"bShowColumn2", "false"}, {"bShowColumn3", "false"}, {"bModEstGenParamShowFootnote", "false"},
      {"bShowBIC3Col", "false"}, {"bShowWBICReport", "false"}, {"APCTestStatisticLabel", "Test Statistic"},
      {"APCPValueLabel", "P-Value"}, {"AAPCTestStatisticLabel", "Test Statistic"}, {"AAPCPValueLabel", "P-Value"},
      {"sProgram_Version", "Trendknot - V5.4.0.0"}, {"sCohort1ObservedYValue", "Observed Age-Adjusted Rate"}};
  // Section flags hide when "true": the graph and data flags are "false" because both are printed,
  // while bShowComparison is "true" because this run has no comparisons.
  for (const auto& [name, value] : expected) EXPECT_EQ(p.at(name), value) << name;
  const knCalcHandler& h = *handler_;
  // The expected text is computed from the start time stored in the output, so the test does not
  // depend on when the sample was run.
  EXPECT_EQ(p.at("sJobSubmitted"),
            knReportCohort::JobSubmittedText(h.GetNumericData(knCalcHandler::ND_START_TIME)));
  EXPECT_EQ(p.at("sJobSubmitted").rfind("Job Submitted:  ", 0), 0u);
  // Date and time have a fixed width: 16 characters of label and 19 of date and time make 35,
  // whatever the month or hour.
  EXPECT_EQ(p.at("sJobSubmitted").size(), std::string("Job Submitted:  12/27/2026 17:28:03").size());
}

TEST_F(knReportCohortTest, EmpiricalQuantileForTheFinalModelOnlyHeadsOnlyItsRows) {
  // All models of one cohort are printed, so rows of the final model and of the others stand in
  // the same list and can be told apart by their model key.
  const knReportCohort& r = Build(Fsm(), Options(knPrintOptions::CurrentCohort, knPrintOptions::AllModels), 2);
  const int best = BestFit(2);
  int finals = 0, others = 0;
  for (const auto& row : r.Sources().apc.GetTrendAPCItems()) {
    const bool final = row.Cohort_KN_Model() == best;
    // With empirical quantiles the heading names no distribution; the other models keep the
    // parametric "(t)". One heading for the whole report would be wrong for one of the two kinds.
    EXPECT_EQ(*row.TestStatisticColLabel(), final ? "Test Statistic" : "Test Statistic (t)");
    EXPECT_EQ(*row.PValeColLabel(), final ? "P-Value" : "Prob > |t|");
    (final ? finals : others)++;
  }
  for (const auto& row : r.Sources().aapc.GetTrendAAPCItems())
    EXPECT_EQ(*row.TestStaticColLabel(), row.Cohort_KN_Model() == best ? "Test Statistic" : "Test Statistic ~");
  // Without these counts the loop would also pass on an empty list, or if only one kind of model
  // were printed.
  EXPECT_GT(finals, 0);
  EXPECT_GT(others, 0);
}

TEST_F(knReportCohortTest, MatrixRowsTakeTheirInterceptsAndSlopesInColumnOrder) {
  options_ = Options(knPrintOptions::CurrentCohort, knPrintOptions::AllModels);
  handler_ = std::make_unique<knCalcHandler>(Three().c_str(), nullptr);
  // The covariance table is switched on in the handler's display options before the build, which
  // is why the Build() helper is not used here.
  handler_->GetOutputDisplayOptions().SetBool(OutputDisplayOptions::OO_MODEL_SHOW_COVARIANCE, true);
  knReportCohort r(options_, *handler_);
  r.SetCurrentCohort(2);
  r.Build();
  int rows = 0;
  for (const auto& e : r.Sources().cohort_entries.GetCohortList()) {
    // k intercepts and k slopes, k = segments of the model.
    const int k = std::stoi(e.Entry_Parameters().at("iNumInterceptCols"));
    EXPECT_EQ(k, e.Cohort_KN_Model() + 1);
    EXPECT_EQ(e.Entry_Parameters().at("iNumSlopeCols"), std::to_string(k));
    for (const auto& row : r.Sources().covariance_matrix.GetCovarMatrixPoints()) {
      if (row.Cohort_KN_Model() != e.Cohort_KN_Model()) continue;
      ++rows;
      const ReportFeeds::Text intercepts[] = {row.Intercept_1(), row.Intercept_2(), row.Intercept_3(),
                                              row.Intercept_4(), row.Intercept_10()};
      const ReportFeeds::Text slopes[] = {row.Slope_1(), row.Slope_2(), row.Slope_3(), row.Slope_4(),
                                          row.Slope_10()};
      // Slots 1 to 4 cover the largest model of this run, which has 4 segments. Slot 10 stands for
      // the far end and must stay blank.
      const int at[] = {1, 2, 3, 4, 10};
      for (int i = 0; i < 5; ++i) {
        // A blank slot may be null or empty text; both count as not filled.
        EXPECT_EQ(intercepts[i].has_value() && !intercepts[i]->empty(), at[i] <= k) << at[i];
        EXPECT_EQ(slopes[i].has_value() && !slopes[i]->empty(), at[i] <= k) << at[i];
      }
    }
  }
  EXPECT_GT(rows, 0);
}

TEST_F(knReportCohortTest, SessionPrintHoldsTheSessionAlone) {
  knPrintOptions o;
  o.SetPrintSessionParams(true);
  // Goes through the three setters as member function pointers, because these sections would
  // otherwise be printed by default.
  for (auto set : {&knPrintOptions::SetPrintGraph, &knPrintOptions::SetPrintData,
                   &knPrintOptions::SetPrintModelEstimates})
    (o.*set)(false);
  options_ = o;
  handler_ = std::make_unique<knCalcHandler>(Sample().c_str(), nullptr);
  knReportCohort r(options_, *handler_);
  // Must be set before Build(). The report then holds one session item and no cohort entries, and
  // the submission time becomes a single blank.
  r.SetSessionPrint(true);
  r.Build();
  EXPECT_EQ(r.Sources().session_info.GetSessionInfo().size(), 1u);
  // One row per by-variable: Sex and Region.
  EXPECT_EQ(r.Sources().session_by_vars.GetByVars().size(), 2u);
  EXPECT_TRUE(r.Sources().cohort_entries.GetCohortList().empty());
  EXPECT_EQ(r.ParameterMap().at("sJobSubmitted"), " ");
  const ReportFeeds::SessionPrintInfo& s = r.Sources().session_info.GetSessionInfo()[0];
  EXPECT_EQ(*s.Heterosc_Error_Option(), "Standard Error (Provided)");
  EXPECT_EQ(*s.Type(), "Age-Adjusted Rate");
  EXPECT_EQ(*s.Model_Selection_Method(), "Weighted BIC");
  EXPECT_EQ(*s.Independent_Var(), "Year");
  EXPECT_EQ(*s.AAPC_Type(), "Empirical Quantile");
  EXPECT_EQ(*s.IntervalType(), "Annual");
  EXPECT_EQ(*s.Count_Var(), " ");  // blanked for a given age-adjusted rate
}

// The advanced analysis the session parameters name, per run kind (a jump
// run was named "Multi-Group Clustering").
TEST_F(knReportCohortTest, SessionParametersNameTheAdvancedAnalysis) {
  // Pointers to the cached output names, which stay valid while further outputs are added because
  // a std::map does not move its elements.
  const std::pair<const std::string*, const char*> cases[] = {
      {&Sample(), "None"}, {&Pairwise(), "Pairwise Comparison"}, {&Jump(), "Jump Model/Comparability Ratio Model"}};
  for (const auto& [output, name] : cases) {
    SCOPED_TRACE(name);
    const knReportCohort& r = Build(*output, Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
    ASSERT_FALSE(r.Sources().session_info.GetSessionInfo().empty());
    EXPECT_EQ(*r.Sources().session_info.GetSessionInfo()[0].ComparisonType(), name);
  }
}

// Regression: the trend tables were headed "Annual Percent Change (APC)"
// whatever the interval, and the selection results "max Delta <= 10" /
// "diff Delta > 200" whatever the record's thresholds; they follow the grids.
TEST_F(knReportCohortTest, HeadingsFollowTheGrids) {
  options_ = Options(knPrintOptions::CurrentCohort, knPrintOptions::BestFitModel);
  handler_ = std::make_unique<knCalcHandler>(Dds().c_str(), nullptr);
  // The interval is changed in the opened session, so no monthly run is needed. Index and name are
  // set together and before the build, which takes the headings from them.
  handler_->GetSession()->SetInt(knSession::NV_INTERVAL_INDEX, 1);  // monthly
  handler_->GetSession()->SetString(knSession::SV_INTERVAL_NAME, "Monthly");
  knReportCohort r(options_, *handler_);
  r.SetCurrentCohort(1);
  r.Build();
  ASSERT_EQ(r.Sources().cohort_entries.GetCohortList().size(), 1u);
  // These headings are not among the 53 report parameters; each entry carries them in its own map.
  const auto& p = r.Sources().cohort_entries.GetCohortList()[0].Entry_Parameters();
  EXPECT_EQ(p.at("sAPC_Title"), "Monthly Percent Change (MPC)");
  EXPECT_EQ(p.at("sAPC_Heading"), "MPC");
  EXPECT_EQ(p.at("sAAPC_Title"), "Average Monthly Percent Change (AMPC)");
  // Only the beginning is compared, since the threshold that follows comes from the record.
  EXPECT_EQ(p.at("sMaxDeltaHeading").rfind("maxDelta <=", 0), 0u) << p.at("sMaxDeltaHeading");
  EXPECT_EQ(p.at("sDiffDeltaHeading").rfind("diffDelta >", 0), 0u) << p.at("sDiffDeltaHeading");

  const std::string pdf = s_runs->Dir() + "/monthly.pdf";
  // The feeds alone do not show that the definition uses the entry's headings, so the page text is
  // checked too.
  knReportPdfFile::Save(ReportDefinitions::CohortBase(), r.Sources(), r.ParameterMap(), pdf, {});
  const std::string text = tktest::PdfText(pdf);
  EXPECT_NE(text.find("Monthly Percent Change (MPC)"), std::string::npos);
  EXPECT_NE(text.find("Average Monthly Percent Change (AMPC)"), std::string::npos);
  // Also rules out a fixed annual heading left somewhere on the pages.
  EXPECT_EQ(text.find("Annual Percent Change"), std::string::npos);
  EXPECT_NE(text.find("maxDelta"), std::string::npos);  // the heading wraps in its cell
  EXPECT_NE(text.find("<=10.000000"), std::string::npos);
  EXPECT_EQ(text.find("max Delta"), std::string::npos);
}

TEST_F(knReportCohortTest, PairwiseComparisonEntries) {
  knPrintOptions o = Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel);
  o.SetPrintComparisons(true);
  const knReportCohort& r = Build(Pairwise(), o);
  const auto& entries = r.Sources().cohort_entries.GetCohortList();
  // Three pairs within each sex.
  ASSERT_EQ(entries.size(), 6u);
  // A pair runs from the lower cohort index to the higher, so the partner of cohort 0 is at least
  // 1.
  EXPECT_EQ(entries[0].Cohort_ID(), 0);
  EXPECT_GE(entries[0].Comparison_Cohort_ID(), 1);
  for (const auto& e : entries) {
    EXPECT_TRUE(e.IsAGoodCohort());
    // In a comparison entry the two label fields change their role: Cohort_Label names the first
    // cohort with its trendknots, and KN_Model_Label names the second one together with the result
    // of the comparison.
    EXPECT_NE(e.Cohort_Label()->find("  Trendknot:  "), std::string::npos) << *e.Cohort_Label();
    EXPECT_NE(e.KN_Model_Label()->find("Parallel"), std::string::npos) << *e.KN_Model_Label();
    EXPECT_GE(e.Comparison_KN(), 0);
  }
  EXPECT_EQ(entries[0].Cohort_Label()->rfind("Male \\ North  Trendknot:  ", 0), 0u);
  EXPECT_EQ(entries[0].KN_Model_Label()->rfind("Male \\ Central  Trendknot:  ", 0), 0u);
  EXPECT_FALSE(r.Sources().comparison_tests.GetComparisonTestItems().empty());
  EXPECT_FALSE(r.Sources().bic_tests_comparison.GetBICTestNumKNItems().empty());
}

// Regression: comparison printing took a cohort's validity from the record
// at the comparison counter's index; each pair is judged by its own records.
TEST_F(knReportCohortTest, APairIsJudgedByItsOwnCohorts) {
  const std::string& output = s_runs->Output(
      "pairwise_cut1", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n", "cut1.txt");
  const knReportCohort& r = Build(output, Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
  const auto& entries = r.Sources().cohort_entries.GetCohortList();
  // Pairs with an invalid cohort are still listed, so the count stays at 3 pairs times 2 sexes.
  ASSERT_EQ(entries.size(), 6u);
  const std::string bad = handler_->GetCalcData(1).GetCohortBadDescription();
  ASSERT_FALSE(bad.empty());
  for (const auto& e : entries) {
    const std::string& first = *e.Cohort_Label();
    const std::string& second = *e.KN_Model_Label();
    // The leading "**" marks an invalid cohort. Male Central can stand on either side of a pair,
    // so both labels are examined.
    const bool firstBad = first.rfind("** Male \\ Central", 0) == 0;
    const bool secondBad = second.rfind("** Male \\ Central", 0) == 0;
    SCOPED_TRACE(first + " | " + second);
    EXPECT_EQ(e.IsAGoodCohort(), !firstBad && !secondBad);
    if (firstBad || secondBad) {
      EXPECT_NE(second.find("      Comparison:  NA"), std::string::npos);
      // With an invalid first cohort the footnote is that cohort's own description; if only the
      // second is invalid, it is the general sentence.
      EXPECT_EQ(*e.Cohort_Footnote(), firstBad ? bad : "** Trendknot cannot analyze cohorts with invalid data.");
    } else {
      EXPECT_EQ(second.find("NA"), std::string::npos);
      EXPECT_GE(e.Cohort_KN_Model(), 0);
    }
  }
  // Male North vs Male Central (bad second), Male Central vs Male South (bad
  // first); Male North vs Male South is good.
  EXPECT_FALSE(entries[0].IsAGoodCohort());
  // The pairs come in the order North with Central, North with South, Central with South, so index
  // 1 is the only one of these three without Central.
  EXPECT_TRUE(entries[1].IsAGoodCohort());
  EXPECT_FALSE(entries[2].IsAGoodCohort());
}

// The session window prints its session alone, with no output: a handler
// over the session.
TEST_F(knReportCohortTest, SessionPrintWithoutAnOutput) {
  // The session is copied, because the temporary handler that owns it is gone at the end of this
  // statement.
  const knSession session = *knCalcHandler(Sample().c_str(), nullptr).GetSession();
  // The handler is given the address of the local session, which is declared first and so outlives
  // it.
  knCalcHandler handler(&session);
  knPrintOptions o;
  o.SetPrintSessionParams(true);
  o.SetPrintGraph(false);
  o.SetPrintData(false);
  o.SetPrintModelEstimates(false);
  knReportCohort r(o, handler);
  r.SetSessionPrint(true);
  r.Build();
  EXPECT_EQ(r.Sources().session_info.GetSessionInfo().size(), 1u);
  EXPECT_TRUE(r.Sources().cohort_entries.GetCohortList().empty());
  // The definition expects the full set of parameters, even when only the session is printed.
  EXPECT_EQ(r.Parameters().size(), 53u);
}

// Whole jump and delay cohorts: one entry each, registered without a model.
TEST_F(knReportCohortTest, JumpAndDelayCohortEntries) {
  {
    knPrintOptions o = Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel);
    o.SetPrintJumpModel(true);
    const knReportCohort& r = Build(Jump(), o);
    const auto& entries = r.Sources().cohort_entries.GetCohortList();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(*entries[0].Cohort_Label(), "Male \\ North");
    // The entry covers the jump model and the standard model at once, so no single trendknot count
    // could serve as its key.
    EXPECT_EQ(entries[0].Cohort_KN_Model(), -1);
    EXPECT_EQ(entries[0].Relationship(), 1);
    EXPECT_EQ(entries[0].KN_Model_Label()->rfind("Jump Model: ", 0), 0u) << *entries[0].KN_Model_Label();
    EXPECT_NE(entries[0].KN_Model_Label()->find(", Standard Trendknot Model: "), std::string::npos);
    // The data table's group headings over the sub-models' columns.
    const auto& row = r.Sources().data_point_texts.GetDataPoints().front();
    EXPECT_EQ(*row.Cohort_Label_1(), "Jump Model");
    const auto& jump = r.Sources().jump_model.GetJumpModelPoints();
    ASSERT_FALSE(jump.empty());
    EXPECT_EQ(*jump.front().Cohort(), "Jump Model");
    // The jump point text starts with the location given in the session options.
    EXPECT_EQ(jump.front().JumpPoint()->rfind("2005", 0), 0u);
    // "false" prints the jump table; the plain sample has "true" here.
    EXPECT_EQ(r.ParameterMap().at("bModEstJumpModel"), "false");
  }
  {
    const knReportCohort& r = Build(Delay(), Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel));
    const auto& entries = r.Sources().cohort_entries.GetCohortList();
    ASSERT_EQ(entries.size(), 6u);
    const std::string first = *entries[0].Cohort_Label(), second = *entries[0].KN_Model_Label();
    // A delay run reuses the two label fields of a comparison: the first names the cohort with its
    // trendknots, the second the non-delay model.
    EXPECT_EQ(first.rfind("Male \\ North  Trendknot:  ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("Non-Delay  Trendknot:  ", 0), 0u) << second;
    EXPECT_EQ(r.ParameterMap().at("bDelayBothRun"), "true");
    const auto& row = r.Sources().data_point_texts.GetDataPoints().front();
    EXPECT_EQ(*row.Cohort_Label_1(), "Delay");
    EXPECT_EQ(*row.Cohort_Label_2(), "Non-Delay");
  }
}

// A pairwise comparison on delay data prints, like a delay run, one entry
// per cohort with its delay and non-delay models (no pairs); a jump model on
// delay data one whole-cohort entry naming the delay and non-delay jump
// models. Both reports lay out whole.
TEST_F(knReportCohortTest, DelayPairwiseAndJumpOnDelayReports) {
  // One kind of run on the delay data. The pairwise flag selects the print options as well as the
  // expected labels, since the two kinds share the rest of the checks.
  struct Case {
    const char* name;
    const char* options;
    bool pairwise;
  };
  for (const Case& c :
       {Case{"delaypairwise", "delay type=both\npairwise=parallel\nmaximum trendknots=1\nci method=parametric\n", true},
        Case{"delayjump", "delay type=both\njump model=true\njump location=2005\nmaximum trendknots=1\n", false}}) {
    SCOPED_TRACE(c.name);
    knPrintOptions o = Options(knPrintOptions::AllCohorts, knPrintOptions::BestFitModel);
    // Exactly one of the two sections is switched on for each case.
    o.SetPrintComparisons(c.pairwise);
    o.SetPrintJumpModel(!c.pairwise);
    const knReportCohort& r = Build(s_runs->Output(c.name, c.options, "delay.txt"), o);
    const auto& entries = r.Sources().cohort_entries.GetCohortList();
    ASSERT_EQ(entries.size(), 6u);
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      const std::string label = *e.Cohort_Label(), model = *e.KN_Model_Label();
      SCOPED_TRACE(label + " | " + model);
      EXPECT_EQ(e.Cohort_ID(), static_cast<int>(i));
      // Holds for the pairwise case too, because its entries set the two models of one cohort side
      // by side and have no partner cohort.
      EXPECT_EQ(e.Comparison_Cohort_ID(), -1);
      if (c.pairwise) {
        EXPECT_NE(label.find("  Trendknot:  "), std::string::npos);
        EXPECT_EQ(model.rfind("Non-Delay  Trendknot:  ", 0), 0u);
      } else {
        EXPECT_EQ(label.find("Trendknot"), std::string::npos);
        // The jump entry spans several sub-models and so has no trendknot count of its own,
        // neither as a key nor in its label.
        EXPECT_EQ(e.Cohort_KN_Model(), -1);
        EXPECT_EQ(model.rfind("Delay Jump Model: ", 0), 0u);
        EXPECT_NE(model.find(", Non-Delay Jump Model: "), std::string::npos);
      }
    }
    // The pairwise run allows at most one trendknot, and the final model of Male North has none.
    EXPECT_EQ(*entries[0].Cohort_Label(), c.pairwise ? "Male \\ North  Trendknot:  0" : "Male \\ North");
    // A delay run that is a pairwise comparison is not a "delay-both run".
    EXPECT_EQ(r.ParameterMap().at("bDelayBothRun"), c.pairwise ? "false" : "true");
    const auto& row = r.Sources().data_point_texts.GetDataPoints().front();
    EXPECT_EQ(*row.Cohort_Label_1(), c.pairwise ? "Delay" : "Jump Model");
    if (c.pairwise) {
      EXPECT_EQ(*row.Cohort_Label_2(), "Non-Delay");
    }
    const std::string pdf = s_runs->Dir() + "/" + c.name + ".pdf";
    const int pages = knReportPdfFile::Save(ReportDefinitions::CohortBase(), r.Sources(), r.ParameterMap(), pdf, {});
    // There are six entries, and each is expected to take at least one page. The count returned by
    // Save must also agree with what pdfinfo reads from the finished file.
    EXPECT_GE(pages, 6);
    EXPECT_EQ(tktest::PdfPages(pdf), pages);
    const std::string text = tktest::PdfText(pdf);
    // The last cohort's name shows that the layout ran through to the end.
    EXPECT_NE(text.find("Female \\ South"), std::string::npos);
    EXPECT_NE(text.find(c.pairwise ? "Non-Delay" : "Delay Jump Model"), std::string::npos);
  }
}

// The jump location, comparability ratio and its variance in the session
// parameters: a value the run does not use, or that is unset (-1), reads
// "Not Applicable" on the page; the jump grid's "~" is explained once.
TEST_F(knReportCohortTest, SessionParametersOfJumpAndRatioRunsHoldNoUnsetValue) {
  // One run with the three texts its session item must show. The output is held by address, which
  // the jump check below also uses to recognise the sample.
  struct Case {
    const std::string* output;
    const char *location, *ratio, *variance;
  };
  const Case cases[] = {{&Sample(), "Not Applicable", "Not Applicable", "Not Applicable"},
                        {&JumpOnly(), "2005", "Not Applicable", "Not Applicable"},
                        // the ratio the comparability-ratio run needs
                        {&Jump(), "2005", "1.05", "Not Applicable"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.output);
    knPrintOptions o = Options(knPrintOptions::CurrentCohort, knPrintOptions::BestFitModel);
    o.SetPrintJumpModel(true);
    const knReportCohort& r = Build(*c.output, o);
    // One cohort is printed, and the session item appears once per printed cohort.
    ASSERT_EQ(r.Sources().session_info.GetSessionInfo().size(), 1u);
    const ReportFeeds::SessionPrintInfo& info = r.Sources().session_info.GetSessionInfo()[0];
    EXPECT_EQ(*info.Jump_Location(), c.location);
    EXPECT_EQ(*info.Comparability_Ratio(), c.ratio);
    EXPECT_EQ(*info.Variance_Of_CR(), c.variance);
    const std::string pdf = s_runs->Dir() + "/jump_parameters.pdf";
    knReportPdfFile::Save(ReportDefinitions::CohortBase(), r.Sources(), r.ParameterMap(), pdf, {});
    std::string text;  // the page text with each run of blanks as one
    // pdftotext pads columns with spaces, so "Variance of CR:    Not Applicable" becomes "Variance
    // of CR: Not Applicable". Line breaks are kept, because the lines are cut at them below.
    for (const char ch : tktest::PdfText(pdf))
      if (ch != ' ' || text.empty() || text.back() != ' ') text += ch;
    for (const char* label : {"Jump Location:", "Comparability Ratio:", "Variance of CR:"}) {
      const size_t at = text.find(label);
      ASSERT_NE(at, std::string::npos) << label;
      // The rest of the line after the label must not contain the marker for an unset value.
      const std::string line = text.substr(at, text.find('\n', at) - at);
      EXPECT_EQ(line.find("-1"), std::string::npos) << line;
    }
    EXPECT_NE(text.find(std::string("Comparability Ratio: ") + c.ratio), std::string::npos) << text.substr(0, 4000);
    // Compares addresses, not texts: Sample() returns the same cached string on each call.
    const bool jumps = c.output != &Sample();
    // Both sides are booleans: the text must be missing for a run with a jump and present for the
    // sample.
    EXPECT_EQ(text.find("Jump Location: Not Applicable") == std::string::npos, jumps) << text.substr(0, 4000);
    const size_t tilde = text.find("~ Comparability Ratio = exp(Jump Value)");
    EXPECT_EQ(tilde != std::string::npos, jumps);
    if (jumps) {
      // Searching again from just behind the first hit shows that the note is not repeated.
      EXPECT_EQ(text.find("~ Comparability Ratio = exp(Jump Value)", tilde + 1), std::string::npos);
    }
  }
}

TEST_F(knReportCohortTest, JumpSlotNames) {
  handler_ = std::make_unique<knCalcHandler>(Sample().c_str(), nullptr);
  // The model kind is set in the session of the plain sample, so the slot names can be checked
  // without a jump run.
  handler_->GetSession()->SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP_STANDARD);
  knReportCohort r(options_, *handler_);
  // The arguments are the slot, whether its data is valid, and the number of trendknots. Slot 0 is
  // the jump model and slot 1 the standard model; invalid data replaces the count, and 1 takes the
  // singular.
  EXPECT_EQ(r.GetJCRReportName(0, false, 0), "Jump Model: Invalid Data");
  EXPECT_EQ(r.GetJCRReportName(0, true, 1), "Jump Model: 1 Trendknot");
  EXPECT_EQ(r.GetJCRReportName(1, true, 2), "Standard Trendknot Model: 2 Trendknots");
  // The sample names no count variable, and a single blank stands for it.
  EXPECT_EQ(r.GetVariableName(knSession::KV_COUNT), " ");
  EXPECT_EQ(r.GetVariableName(knSession::KV_INDEPENDENT), "Year");
}

}  // namespace
