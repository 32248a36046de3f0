/*
 * Checks a record of grouped observations with their variance matrix: deep copying, resetting, and
 * the two text forms it can write. One small sample with easy numbers feeds the tests, so each
 * expected string can be worked out by hand. A default-constructed record serves as the empty case
 * for both outputs.
 */
#include "records/TrendKNActionData.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TkTestSupport.h"

namespace {

// Two groups of 3 and 2 observations; smV diagonal 1, 4, 9, 16, 25.
TrendKNActionData sample() {
  TrendKNActionData d;
  d.capstrGroupID.initialize(2, nullptr);
  d.capcvX.initialize(2, nullptr);
  d.capcvY.initialize(2, nullptr);
  d.capstrGroupID[0] = "G1";
  d.capstrGroupID[1] = "G2";
  // Groups are indexed from 0, but the vectors and smV are read from 1.
  d.capcvX[0].ReSize(3);
  d.capcvX[0].Fill({1, 2, 3});
  d.capcvY[0].ReSize(3);
  d.capcvY[0].Fill({0, 0.5, 1});
  d.capcvX[1].ReSize(2);
  d.capcvX[1].Fill({1, 2});
  d.capcvY[1].ReSize(2);
  d.capcvY[1].Fill({2, 3});
  d.smV.ReSize(5);
  d.smV = 0.0;
  // smV covers the observations of both groups in turn, 3 + 2 = 5, so group 2 starts at diagonal
  // 4.
  for (int i = 1; i <= 5; ++i) d.smV(i, i) = i * i;
  return d;
}

TEST(TrendKNActionData, CopiesAreDeep) {
  TrendKNActionData source = sample();
  TrendKNActionData copy(source);
  source.capstrGroupID[0] = "changed";
  source.capcvX[0](1) = 99;
  source.smV(1, 1) = 99;
  EXPECT_STREQ(copy.capstrGroupID[0], "G1");
  EXPECT_EQ(copy.capcvX[0](1), 1);
  EXPECT_EQ(copy.smV(1, 1), 1);
  // Self-assignment must not release the data before copying it.
  copy = copy;
  EXPECT_EQ(copy.capcvY[1](2), 3);
}

TEST(TrendKNActionData, ResetLeavesNoGroups) {
  TrendKNActionData d = sample();
  d.set_ALLData_Default();
  EXPECT_EQ(d.capstrGroupID.Size.Dimension1, 0);
  EXPECT_EQ(d.capcvX.Size.Dimension1, 0);
  EXPECT_EQ(d.capcvY.Size.Dimension1, 0);
  EXPECT_EQ(d.smV.Nrows(), 0);
}

TEST(TrendKNActionData, TextFormListsGroupSizesAndColumns) {
  // The old text must be replaced, since the heading is expected at position 0.
  KnString out("old content");
  sample().formOutPutString(out, 1);
  const std::string text = out.GetCString();
  EXPECT_EQ(text.rfind("\n -- Data Information: \n --- Basic Info of data --- \n", 0), 0u) << text;
  EXPECT_NE(text.find("   -----The total number of groups    :   2\n"), std::string::npos) << text;
  // Name, group number from 1, and group size.
  EXPECT_NE(text.find("(G1,1,3) (G2,2,2) \n"), std::string::npos) << text;
  EXPECT_NE(text.find("G1,G1,G1,G2,G2,\n"), std::string::npos) << text;
  // Responses back-transformed: exp(0) = 1; standard errors sqrt(k^2) = k.
  EXPECT_NE(text.find("1.000000,"), std::string::npos) << text;
  EXPECT_NE(text.find("1.000000,2.000000,3.000000,4.000000,5.000000,\n\n"), std::string::npos) << text;

  KnString empty;
  TrendKNActionData().formOutPutString(empty, 0);
  EXPECT_NE(std::string(empty.GetCString()).find(":   0\n"), std::string::npos);
}

class TrendKNActionDataFile : public tktest::TempDir {};

TEST_F(TrendKNActionDataFile, WritesTheCommaSeparatedGroupDataFile) {
  sample().writeDataFile(KnString(PathOf("data.txt").c_str()));
  // Here Y stays as stored, without exp; SE is the root of the diagonal, so G2 starts with
  // sqrt(16) = 4.
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data.txt")),
            "Group ID, X, Y, SE\nG1,1,0,1\nG1,2,0.5,2\nG1,3,1,3\nG2,1,2,4\nG2,2,3,5\n");
  TrendKNActionData().writeDataFile(KnString(PathOf("empty.txt").c_str()));
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("empty.txt")), "Group ID, X, Y, SE\n");
}

}  // namespace
