/*
 * Checks the print settings of a new object and their reset by Init. Both tests end in
 * ExpectDefaults, so construction and reset are held to the same values.
 */
#include "session/knPrintOptions.h"

#include <gtest/gtest.h>

namespace {

// A changed default has to be changed here once, and then holds for the constructor and Init
// alike.
void ExpectDefaults(const knPrintOptions& o) {
  EXPECT_FALSE(o.GetCancelPrinting());
  EXPECT_FALSE(o.GetIsSEPresent());
  EXPECT_FALSE(o.PrintSessionParams());
  EXPECT_EQ(o.GetCohortSelection(), knPrintOptions::CurrentCohort);
  EXPECT_EQ(o.GetModelSelection(), knPrintOptions::CurrentModel);
  EXPECT_TRUE(o.PrintGraph());
  EXPECT_TRUE(o.PrintData());
  EXPECT_TRUE(o.PrintModelEstimates());
  EXPECT_FALSE(o.PrintJumpModel());
  EXPECT_FALSE(o.PrintTrends());
  EXPECT_FALSE(o.PrintPermTests());
  EXPECT_FALSE(o.PrintComparisons());
  EXPECT_FALSE(o.UseHighResolutionGraphs());
  EXPECT_EQ(o.GetHighResolutionGraphWidth(), 0);
  EXPECT_EQ(o.GetHighResolutionGraphHeight(), 0);
}

TEST(knPrintOptions, ANewObjectPrintsGraphDataAndEstimatesOfTheCurrentModelOnly) { ExpectDefaults(knPrintOptions()); }

TEST(knPrintOptions, InitResetsEverySetting) {
  knPrintOptions o;
  // The settings read by ExpectDefaults are first moved off their defaults; one left at its
  // default would pass even if Init skipped it.
  o.SetCancelPrinting(true);
  o.SetIsSEPresent(true);
  o.SetPrintSessionParams(true);
  o.SetCohortToPrint(knPrintOptions::AllCohorts);
  o.SetModelToPrint(knPrintOptions::AllModels);
  o.SetPrintGraph(false);
  o.SetPrintData(false);
  o.SetPrintModelEstimates(false);
  o.SetPrintJumpModel(true);
  o.SetPrintTrends(true);
  o.SetPrintPermTests(true);
  o.SetPrintComparisons(true);
  o.SetPrintLocation(2);
  o.SetPDF_FileName("report.pdf");
  o.SetUseHighResolutionGraphs(1600, 1200);
  // Reading some settings back shows that the setters worked, without which the check after Init
  // would prove little.
  EXPECT_TRUE(o.UseHighResolutionGraphs());
  EXPECT_EQ(o.GetHighResolutionGraphWidth(), 1600);
  EXPECT_EQ(o.GetHighResolutionGraphHeight(), 1200);
  EXPECT_EQ(o.GetModelSelection(), knPrintOptions::AllModels);
  EXPECT_TRUE(o.PrintComparisons());
  o.Init();
  ExpectDefaults(o);
}

}  // namespace
