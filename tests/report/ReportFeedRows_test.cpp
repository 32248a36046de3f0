/*
 * Checks the row types behind the report's data sets: which constructor argument lands in which
 * field, how values turn into text, and which field names exist. Fields are reached through the
 * same name lookup the report bindings use, so the exact spelling matters. The rows are built by
 * hand, mostly with a different value in each slot, so that a shifted argument shows up.
 */
#include "report/ReportFeedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReportTestFeeds.h"

namespace {

using namespace ReportFeeds;

// Looks a field up by name and returns its display text. An unknown name records a failure and
// returns a marker instead of following the null pointer, so the rest of the test still runs.
template <class Row>
std::string TextOf(const Row& row, const char* field) {
  const FieldEntry<Row>* entry = FindField<Row>(field);
  EXPECT_NE(entry, nullptr) << field;
  return entry == nullptr ? "<missing>" : FieldText(entry->get(row));
}

TEST(SessionPrintInfo, EmptyByVariableListReadsNoByVariables) {
  // An empty list is replaced by a list of one fixed text, so both the list and the joined form
  // have something to print.
  const SessionPrintInfo item = tktest::SessionItem({});
  EXPECT_EQ(item.ByVars(), TextList{"No by variables"});
  EXPECT_EQ(item.ByVarsAsDelimString(), "No by variables");
  EXPECT_EQ(TextOf(item, "ByVarsAsDelimString"), "No by variables");
}

TEST(SessionPrintInfo, ByVariablesJoinWithDoubleSlashesAndAreCopied) {
  TextList names{"Sex", "Race"};
  const SessionPrintInfo item = tktest::SessionItem(names);
  // Changing the caller's list after construction must not reach the item, neither through an
  // added name nor through a changed one.
  names.push_back("Age");
  names[0] = "Changed";
  EXPECT_EQ(item.ByVars(), (TextList{"Sex", "Race"}));
  EXPECT_EQ(item.ByVarsAsDelimString(), "Sex // Race");
}

TEST(SessionPrintInfo, ValuesLandInTheirFieldsInConstructorOrder) {
  // Integers and booleans are compared as text as well: the maximum 3 reads "3", and a false flag
  // reads "False".
  const SessionPrintInfo item = tktest::SessionItem({"Sex"}, Text("Delay"));
  const struct {
    const char* field;
    const char* text;
  } cases[] = {
      {"Program_Version", "Trendknot 5.4.0"},       {"Min_Num_KNs", "0"},
      {"Max_Num_KNs", "3"},                         {"Model_Selection_Method", "Permutation Test"},
      {"ComparisonRun", "False"},                   {"EntireAAPCRange", "True"},
      {"Last_N_AAPC_Range_One", "Full Range, The Last 10"}, {"Last_N_AAPC_Range_Twp", "10"},
      {"Delay_Var", "Delay"},                       {"AAPC_Additonal_Range_One", "1990-2000"},
      {"ThousandsSeparator", "Comma"},              {"DecimalSeparator", "Period"},
      {"IntervalType", "Annual"},                   {"Contains_Col_Headers", "Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(item, c.field), c.text) << c.field;
  // These two were passed as std::nullopt and must stay null rather than turn into empty text.
  EXPECT_TRUE(FieldIsNull(FindField<SessionPrintInfo>("Delay_SE_Var")->get(item)));
  EXPECT_TRUE(FieldIsNull(FindField<SessionPrintInfo>("AAPC_Additional_Range_Two")->get(item)));
  EXPECT_EQ(SessionPrintInfo::Fields().size(), 59u);  // 58 values and the joined by-variables
}

TEST(ModelSelectionMethodItem, KeepsFiveOfItsTenTextsAndExposesNoOthers) {
  // Fifteen arguments go in, five integer keys and ten texts. Five of the texts are dropped, which
  // leaves the ten fields counted at the end.
  const ModelSelectionMethodItem row(1, 2, 3, 4, 0, Text("cohort"), Text("model"), Text("kn"), Text("obs"),
                                     Text("params"), Text("df"), Text("sse"), Text("bic"), Text("mode"),
                                     Text("note"));
  EXPECT_EQ(row.Cohort(), Text("cohort"));
  EXPECT_EQ(row.Model(), Text("model"));
  EXPECT_EQ(row.DegreeFreedom(), Text("df"));
  EXPECT_EQ(row.BayesianInfo(), Text("bic"));
  EXPECT_EQ(row.Footnote(), Text("note"));
  EXPECT_EQ(row.Comparison_KN(), 4);
  for (const char* dropped : {"NumberOfKNs", "NumberOfObs", "NumParams", "SumSquaredErrors", "SelectedMode"})
    EXPECT_EQ(FindField<ModelSelectionMethodItem>(dropped), nullptr) << dropped;
  EXPECT_EQ(ModelSelectionMethodItem::Fields().size(), 10u);
}

// Report definitions bind these names as spelt, for example Modeleded_Y_Value_2 in the data table.
// Correcting a spelling in the row type alone would break the binding.
TEST(ReportFeedRows, DesignedMisspellingsResolve) {
  EXPECT_NE(FindField<DataPoint>("Modeleded_Y_Value"), nullptr);
  EXPECT_NE(FindField<DataPoint_S>("Modeleded_Y_Value_3"), nullptr);
  EXPECT_NE(FindField<TrendAPCItem>("PValeColLabel"), nullptr);
  EXPECT_NE(FindField<TrendAAPCItem>("TestStaticColLabel"), nullptr);
  EXPECT_NE(FindField<SessionPrintInfo>("Last_N_AAPC_Range_Twp"), nullptr);
  EXPECT_NE(FindField<SessionPrintInfo>("AAPC_Additonal_Range_One"), nullptr);
  EXPECT_NE(FindField<TrendAAPCCompItem>("AAPC_Differnce"), nullptr);
  // Three row types call the first key CohortID.
  EXPECT_NE(FindField<GraphImageItem>("CohortID"), nullptr);
  EXPECT_EQ(FindField<GraphImageItem>("Cohort_ID"), nullptr);
  EXPECT_NE(FindField<DataPoint>("CohortID"), nullptr);
  EXPECT_NE(FindField<Series_DataPoint>("CohortID"), nullptr);
  EXPECT_NE(FindField<Cohort_ID_Info>("Cohort_ID"), nullptr);
  EXPECT_EQ(FindField<Cohort_ID_Info>("CohortID"), nullptr);
  // The correctly spelt forms are not invented.
  EXPECT_EQ(FindField<DataPoint>("Modeled_Y_Value"), nullptr);
  EXPECT_EQ(FindField<TrendAAPCItem>("TestStatisticColLabel"), nullptr);
}

TEST(ReportFeedRows, FieldTablesFollowConstructorOrder) {
  // Each text names its own slot, so swapped columns are noticed. The ten intercepts come before
  // the ten slopes: Intercept_10 is directly followed by Slope_1.
  const CorrMatrixBeta row(1, 2, 3, 4, 1, Text("c"), Text("p"), Text("i1"), Text("i2"), Text("i3"), Text("i4"),
                           Text("i5"), Text("i6"), Text("i7"), Text("i8"), Text("i9"), Text("i10"), Text("s1"),
                           Text("s2"), Text("s3"), Text("s4"), Text("s5"), Text("s6"), Text("s7"), Text("s8"),
                           Text("s9"), Text("s10"));
  EXPECT_EQ(TextOf(row, "Intercept_10"), "i10");
  EXPECT_EQ(TextOf(row, "Slope_1"), "s1");
  EXPECT_EQ(TextOf(row, "Relationship"), "1");
  // Numbers print in a short form: 1990.0 loses its decimals, 0.1 shows no rounding digits, and
  // 2.5e-7 gets a two-digit exponent.
  const DataPoint point(7, 1, 1990.0, 0.1, 2.5e-7, Text("^"), -1e30);
  EXPECT_EQ(TextOf(point, "X_Value"), "1990");
  EXPECT_EQ(TextOf(point, "Y_Value"), "0.1");
  EXPECT_EQ(TextOf(point, "Modeleded_Y_Value"), "2.5e-07");
  const GraphImageItem image(1, 2, 3, 4, 0, Bytes{0x89, 'P'}, std::nullopt, Text(" "));
  EXPECT_EQ(std::get<Bytes>(FindField<GraphImageItem>("CohortImage")->get(image)).size(), 2u);
  EXPECT_TRUE(FieldIsNull(FindField<GraphImageItem>("Footnote")->get(image)));
}

TEST(Cohort_ID_Info, CarriesItsEntryParametersBesideTheDesignedValues) {
  // Leaving out the last argument gives an empty parameter map.
  const Cohort_ID_Info plain(1, 2, Text("Label"), Text("Model"), Text(""), true, -1, -1, 1, Text(""));
  EXPECT_TRUE(plain.Entry_Parameters().empty());
  const Cohort_ID_Info own(1, 2, Text("Label"), Text("Model"), Text(""), false, -1, -1, 1, Text(""),
                           {{"bTrendsAPC", "false"}});
  EXPECT_EQ(own.Entry_Parameters().at("bTrendsAPC"), "false");
  EXPECT_EQ(TextOf(own, "IsAGoodCohort"), "False");
  // The ten fields are the ten plain values; the parameter map is not reachable by field name.
  EXPECT_EQ(Cohort_ID_Info::Fields().size(), 10u);
}

}  // namespace
