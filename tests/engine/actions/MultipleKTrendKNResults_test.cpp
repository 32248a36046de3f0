/*
 * Checks the containers that hold results for a range of trendknot numbers: default values, deep
 * copying, release, the distance between two sets and the printed text. The distance test changes
 * a single value in a copy, so it proves both independence and the measure. The text tests build
 * just enough of each object for printing, without fitting a model.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "engine/actions/MultipleKTrendKNResults.h"
#include "engine/actions/OneGroupKNModel.h"
#include "ProcedureProblems.h"

namespace {

BasicTrendKNResults WithAPC(double apc) {
  BasicTrendKNResults r;
  r.cvObsX = tkproc::Vec({1, 2, 3});
  r.mAPC = kn::Matrix(1, 8);
  // Columns 1 and 2 receive the first and last x, and column 5 the value in which the two sets of
  // the distance test differ.
  r.mAPC(1, 1) = 1, r.mAPC(1, 2) = 3, r.mAPC(1, 5) = apc;
  return r;
}

TEST(MultipleKTrendKNResults, DefaultsReleaseCopiesAndDistance) {
  MultipleKTrendKNResults a;
  EXPECT_EQ(std::string(a.strMethod), "NA");
  EXPECT_EQ(a.lKHat, -1);
  EXPECT_EQ(a.lBestFit, -1);
  a.lKNMin = 1;
  a.lBestFit = 2;
  a.capResults = OneDimensionArray<BasicTrendKNResults>(2);
  a.capResults[1] = WithAPC(2.0);
  MultipleKTrendKNResults b(a);  // deep copy
  EXPECT_DOUBLE_EQ(a.findDist(b), 0.0);
  b.capResults[1] = WithAPC(5.0);
  // The only difference is 5 - 2 in entry 1; the untouched entry 0 adds nothing.
  EXPECT_DOUBLE_EQ(a.findDist(b), 3.0);
  EXPECT_EQ(a.capResults[1].mAPC(1, 5), 2.0);
  a._delete_Pointer();
  // Release empties the string instead of restoring the default "NA".
  EXPECT_EQ(std::string(a.strMethod), "");
  EXPECT_EQ(a.capResults.Size.Dimension1, 0);
  EXPECT_EQ(a.lBestFit, 2);  // the longs stay
}

TEST(MultipleKTrendKNResults, TextsOfTheSetAndOfTheOneGroupModel) {
  MultipleKTrendKNResults m;
  m.lKNMin = 0;
  m.capResults = OneDimensionArray<BasicTrendKNResults>(2);
  m.calBestFitGroups = OneDimensionArray<int32_t>(1);
  KnString out;
  m.formOutPutString(out, 0);
  const std::string t = out.GetCString();
  // rfind with position 0 tests for a prefix. The range (0,1) follows from lKNMin = 0 and two
  // results: 0 + 2 - 1 = 1.
  EXPECT_EQ(t.rfind("\n--- Results of TrendKnot Model with multiple k (from k_mix to k_max) ---(0,1)", 0), 0u);
  EXPECT_NE(t.find("\n   -----The method of determining best number of KN       :   NA"), std::string::npos);
  EXPECT_NE(t.find("\n   -------- The best fit number for this group (count 0) is :0"), std::string::npos);

  OneGroupKNModel g;
  EXPECT_EQ(g.lSimulationID, -1);
  tkproc::SetOneGroup(g.actionData, 0.0, {1.0, 2.0, 3.0}, 1.0);
  g.actionOptions.lMinNumKN = 0;
  g.actionOptions.lMaxNumKN = 1;
  g.capMultipleKResults = OneDimensionArray<MultipleKTrendKNResults>(1);
  // One row for the single group and one column for each k from 0 to 1.
  g.tdaParamResults._allocate_Storage_To_Pointer(TwoDimensionSize(1, 2));
  g.lSimulationID = 4;
  OneGroupKNModel copy(g);
  copy.formOutPutString(out, 0);
  const std::string u = out.GetCString();
  // The same string object was used above, so a match at position 0 also shows that the old text
  // is replaced and not appended to.
  EXPECT_EQ(u.rfind("\n--- Results of One Group TrendKnot Model with multiple k (from 0 to 1) --- Simulation ID =4", 0), 0u);
  EXPECT_NE(u.find("\n   -------------- NumKN = 1 --- "), std::string::npos);
  // A parameter table narrower than the range of k is refused, not overrun.
  copy.tdaParamResults._allocate_Storage_To_Pointer(TwoDimensionSize(1, 1));
  // Two values of k need two columns; with one, the call must throw before it reads past the
  // table.
  EXPECT_THROW(copy.formOutPutString(out, 0), KnException);
}

}  // namespace
