/*
 * Checks that the report's feeds can be found by data set name and read row by row through field
 * names. The list of names and the lookup are held against each other, and one hand-made row is
 * read back through a view.
 */
#include "report/ReportDataSources.h"

#include <gtest/gtest.h>

namespace {

using namespace ReportFeeds;

TEST(ReportDataSources, EveryDataSetNameFindsItsHolder) {
  EXPECT_EQ(ReportDataSources::DataSetNames().size(), 32u);
  ReportDataSources sources;
  for (const std::string& name : ReportDataSources::DataSetNames()) {
    ASSERT_TRUE(sources.Find(name).has_value()) << name;
    EXPECT_EQ(sources.Find(name)->Size(), 0u) << name;
  }
  // An unknown data set name gives an empty optional, not an empty view.
  EXPECT_FALSE(sources.Find("DataStrings").has_value());
}

TEST(ReportDataSources, ViewReadsTheHoldersRowsByFieldName) {
  ReportDataSources sources;
  sources.bic_tests_comparison.AddBICTestNumKNItem(2, 1, 3, 0, 1, Text("Cohort"), Text("1"), Text("1"), Text("33"),
                                                  Text("4"), Text("29"), Text("0.5"), Text("-5.1"), Text("-4.9"),
                                                  Text(""), Text(""), Text(""), Text("note"), Text("BIC"));
  const std::optional<DataSetView> view = sources.Find("BICTestNumKNCompItem");
  ASSERT_TRUE(view.has_value());
  ASSERT_EQ(view->Size(), 1u);
  EXPECT_EQ(FieldText(*view->Field(0, "BICHeaderText")), "BIC");
  EXPECT_EQ(std::get<int32_t>(*view->Field(0, "Comparison_Cohort_ID")), 3);
  // An unknown field gives an empty optional too, so a misspelt binding can be told from a present
  // value.
  EXPECT_FALSE(view->Field(0, "NoSuchField").has_value());
  // The BIC list of the main table is another holder.
  EXPECT_EQ(sources.Find("BICTestNumKNItem")->Size(), 0u);
}

}  // namespace
