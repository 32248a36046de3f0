/*
 * Pins down the text and table cells that a results record writes, character by character where
 * the layout matters. SmallFit supplies a record with short, exactly printable numbers, which the
 * tests pass to the full report or to the per-trendknot result lines. Vectors and matrices count
 * from 1 and OneDimensionArray from 0, so cell numbers and parameter numbers in the expectations
 * are offset differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actions/BasicTrendKNResults.h"

namespace {

// A small fit: one trendknot at 4.5 with limits (4, 5), one group of three.
BasicTrendKNResults SmallFit() {
  BasicTrendKNResults r;
  r.lKNNum = 1;
  r.lMBETA = 2;
  r.dRSS = 0.25;
  r.dBIC = -1.5;
  r.cvBetaDelta.ReSize(3);
  r.cvBetaDelta(1) = 1.0, r.cvBetaDelta(2) = 0.5, r.cvBetaDelta(3) = -0.25;
  r.cvTau.ReSize(1);
  r.cvTau(1) = 4.5;
  r.mLimitsCI.ReSize(2, 1);
  // Row 1 is the upper limit and row 2 the lower one, the reverse of the order in which the report
  // prints them.
  r.mLimitsCI(1, 1) = 5.0, r.mLimitsCI(2, 1) = 4.0;
  r.capcvPredY = OneDimensionArray<kn::ColumnVector>(1);
  r.capcvErrors = OneDimensionArray<kn::ColumnVector>(1);
  r.capcvPredY[0].ReSize(2);
  r.capcvPredY[0](1) = 0.0, r.capcvPredY[0](2) = 1.0;
  r.capcvErrors[0].ReSize(2);
  r.capcvErrors[0](1) = 0.5, r.capcvErrors[0](2) = -0.5;
  r.mAPC.ReSize(1, 8);
  for (int32_t c = 1; c <= 8; ++c) r.mAPC(1, c) = c;
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BasicTrendKNResultsText, RecordTextMatchesTheGoldenBlocks) {
  BasicTrendKNResults r = SmallFit();
  // The string starts non-empty to show that the report replaces earlier contents: the text has to
  // begin with the heading.
  KnString out("old text");
  r.formOutPutString(out, 0);
  const std::string t = out.GetCString();
  // Labels padded to 55 characters, then "   :   ".
  const std::string head =
      "\n--- Results of Basic TrendKnot Model ---"
      "\n   -----The number of TrendKnots                          :   1"
      "\n   -----The number of fixed columns of X (lMBETA)         :   2"
      "\n   -----The least square error                            :   0.250000"
      "\n   -----Exact fit or not?                                 :   false"
      "\n   -----BIC value if applicable                           :   -1.500000";
  EXPECT_EQ(t.substr(0, head.size()), head);
  EXPECT_TRUE(Has(t, "\n   -----Parameters of the Model --- \n   -------- : 1.000000, 0.500000, -0.250000"));
  EXPECT_TRUE(Has(t, "\n   -----CI of trendknots        --- \n   -------- : (KN Index: 1, LCI: 4.000000, UCI: 5.000000)"));
  // The jump point is printed even without a jump model; -1 is what a record holds when nobody
  // sets it.
  EXPECT_TRUE(Has(t, "Is it jump model?: No        --- \n   -------- : The jump Point: -1.000000        --- \n"));
  EXPECT_TRUE(Has(t, "\n   -----Predicted Y of the Model --- \n   -------- : 0.000000, 1.000000"));
  EXPECT_TRUE(Has(t, "\n   ----- APC:  --- lNumAPCs=1"));
  // APC cells: value and blanks, 14 characters, joined by ",".
  EXPECT_TRUE(Has(t, "\n   -------- : 1.000000      ,2.000000      ,3.000000      ,4.000000      ,5.000000      ,"
                     "6.000000      ,7.000000      ,8.000000      "));
  EXPECT_FALSE(Has(t, "Gamma and SE"));  // no nine-entry jump vector
}

TEST(BasicTrendKNResultsText, LogFlagExponentiatesOnlyTheFittedValues) {
  BasicTrendKNResults r = SmallFit();
  KnString out;
  // With the flag at 1 the predictions 0 and 1 print as exp(0) = 1 and exp(1) = 2.718282, while
  // the errors stay on the scale they were stored in.
  r.formOutPutString(out, 1);
  const std::string t = out.GetCString();
  EXPECT_TRUE(Has(t, "\n   -------- : 1.000000, 2.718282"));
  EXPECT_TRUE(Has(t, "\n   -----Errors of the Model --- \n   -------- : 0.500000, -0.500000"));
}

TEST(BasicTrendKNResultsText, FitResultLinesFillTheirCells) {
  BasicTrendKNResults r = SmallFit();
  r.lKNNum = 3;
  r.cvTau.ReSize(3);
  r.mLimitsCI.ReSize(2, 3);
  // Trendknot j gets the limits 10j - 1 and 10j + 1, so each printed cell shows which trendknot
  // and which limit it came from: 29, 30 and 31 for the third.
  for (int32_t j = 1; j <= 3; ++j) r.cvTau(j) = 10.0 * j, r.mLimitsCI(1, j) = 10.0 * j + 1, r.mLimitsCI(2, j) = 10.0 * j - 1;
  r.paramResults.dDegreeFreedom = 12;
  r.paramResults.capmStandardPara = OneDimensionArray<kn::Matrix>(1);
  r.paramResults.capmStandardPara[0].ReSize(5, 4);
  // Five rows are the two fixed columns plus three trendknots. The estimate equals its row number,
  // which makes a cell filled from the wrong row visible.
  for (int32_t i = 1; i <= 5; ++i) r.paramResults.capmStandardPara[0](i, 1) = i, r.paramResults.capmStandardPara[0](i, 2) = 0.1 * i;
  r.dBIC = INFINITY;
  OneDimensionArray<KnString> prefix(31);
  // Every cell starts as "p", so a cell that still reads "p" afterwards was left alone by the
  // call.
  for (int32_t c = 0; c < 31; ++c) prefix[c] = "p";
  OneDimensionArray<OneDimensionArray<KnString> > lines;
  r.formFitResultLines(prefix, lines);
  // There is one line per trendknot. Values of the whole fit, such as the degrees of freedom in
  // cell 17, are checked on the first line.
  ASSERT_EQ(lines.Size.Dimension1, 3);
  EXPECT_EQ(std::string(lines[0][17]), "12.000000");
  EXPECT_EQ(std::string(lines[0][18]), "p");  // dBIC = +inf leaves the prefix
  EXPECT_EQ(std::string(lines[0][19]), "1");
  EXPECT_EQ(std::string(lines[0][20]), "1.000000");
  EXPECT_EQ(std::string(lines[0][22]), "2.000000");
  EXPECT_EQ(std::string(lines[1][19]), "p");  // one intercept only
  EXPECT_EQ(std::string(lines[1][22]), "p");
  EXPECT_EQ(std::string(lines[2][24]), "3");
  EXPECT_EQ(std::string(lines[2][25]), "30.000000");
  EXPECT_EQ(std::string(lines[2][26]), "29.000000");
  EXPECT_EQ(std::string(lines[2][27]), "31.000000");
  // The third trendknot's estimate comes from row 2 + 3 = 5, after the rows of the fixed columns.
  EXPECT_EQ(std::string(lines[2][28]), "5.000000");
  EXPECT_EQ(std::string(lines[2][30]), "0.250000");
  EXPECT_EQ(std::string(lines[2][0]), "p");
}

TEST(BasicTrendKNResultsText, SpecialDifferenceBlockAgainstMethodTen) {
  BasicTrendKNResults r;
  kn::Matrix table(10, 2);  // ten methods of one row each
  // With one row per method the method number is also the row number, so method 5 holds (5, 10)
  // and method 10 holds (10, 20).
  for (int32_t i = 1; i <= 10; ++i) table(i, 1) = i, table(i, 2) = 2.0 * i;
  KnString header("H\n");
  const std::string t = r.getStringCompAAPCValues(10, table, header, 5).GetCString();
  // The differences are 5 - 10 = -5 and 10 - 20 = -10. Each cell is 20 characters wide with its
  // comma counted in the width, unlike the APC cells, where the comma follows the padding.
  EXPECT_EQ(t, "\n   ----- Special AAPCs:  --- Difference between Method 5 and Method 10\nH\n"
               "-5.000000e+00,      -1.000000e+01       \n");
}

}  // namespace
