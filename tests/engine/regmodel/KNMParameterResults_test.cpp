/*
 * Checks the text report, the two reset methods and the copying of a parameter result. The tables
 * are filled so that a cell's value gives away its row, which lets a printed number prove which
 * row was read. The report takes its segment and delta counts from lKNNum, so the tables must have
 * rows to match; the helper filled() builds such a consistent result for K trendknots.
 */
#include "engine/regmodel/KNMParameterResults.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"

namespace {

// A rows x 4 table whose row r holds (r, r/10, r*10, r/100).
kn::Matrix table(int32_t rows) {
  kn::Matrix m(rows, 4);
  for (int32_t r = 1; r <= rows; ++r) {
    m(r, 1) = r;
    m(r, 2) = r / 10.0;
    m(r, 3) = r * 10.0;
    m(r, 4) = r / 100.0;
  }
  return m;
}

KNMParameterResults filled(int32_t K) {
  KNMParameterResults p;
  p.lKNNum = K;
  p.lNumGroups = 1;
  p.lMBETA = 2;
  p.dDegreeFreedom = 8.0;
  p.capmGeneralPara.initialize(1, nullptr);
  // The general form has an intercept and a slope for each of the K + 1 segments. The standard
  // form has one intercept, one slope and a slope change per trendknot, so K = 1 gives 4 rows here
  // and 3 there.
  p.capmGeneralPara[0] = table(2 * (K + 1));
  p.capmStandardPara.initialize(1, nullptr);
  p.capmStandardPara[0] = table(K + 2);
  p.mCovariance = kn::Identity(2 * (K + 1));
  p.cvGeneralPara.ReSize(2 + 2 * K);
  p.cvStandardPara.ReSize(2 + K);
  return p;
}

std::string text(const KNMParameterResults& p) {
  KnString s;
  p.formOutPutString(s);
  return s.GetCString();
}

TEST(KNMParameterResults, DefaultPrintsZerosAndEmptyHeadings) {
  EXPECT_EQ(text(KNMParameterResults()),
            "\nBasic numbers : --- \n"
            "--- Number of KNs     : --- 0\n"
            "--- Number of groups  : --- 0\n"
            "--- lMBETA            : --- 0\n"
            "--- Degree of freedom : --- 0.000000\n"
            "Results for general change point parameterization : --- \n"
            "Results for standard parameterization : --- \n"
            "\n");
}

TEST(KNMParameterResults, OneTrendknotPrintsTwoSegmentsAndOneDelta) {
  const std::string t = text(filled(1));
  EXPECT_NE(t.find(" --- Group 1 : -- \n"
                   " ------ beta_{0,1}=1.000000; SE=0.100000; t-stat=10.000000; P-value=0.010000\n"
                   " ------ beta_{1,1}=2.000000; SE=0.200000; t-stat=20.000000; P-value=0.020000\n"
                   " ------ beta_{0,2}=3.000000"),
            std::string::npos);
  EXPECT_NE(t.find(" ------ barBeta_{1,0}=1.000000; SE=0.100000; t-stat=10.000000; P-value=0.010000\n"
                   " ------ barBeta_{1}=2.000000"),
            std::string::npos);
  // delta_{1} is 3 because it is read from row 3 of the standard table, after the intercept and
  // the first slope.
  EXPECT_NE(t.find(" ------ delta_{1}=3.000000"), std::string::npos);
  EXPECT_EQ(t.find("delta_{2}"), std::string::npos);
}

TEST(KNMParameterResults, NoTrendknotPrintsOneSegmentAndNoDelta) {
  const std::string t = text(filled(0));
  EXPECT_NE(t.find("beta_{1,1}="), std::string::npos);
  EXPECT_EQ(t.find("beta_{0,2}"), std::string::npos);
  EXPECT_EQ(t.find("delta_"), std::string::npos);
}

TEST(KNMParameterResults, ShortTableRaisesAndKeepsTheTextSoFar) {
  KNMParameterResults p = filled(1);
  // K = 1 needs four rows. Row 3 is still printed as beta_{0,2}, and the read of row 4 for the
  // second slope raises, so the string keeps what was appended before it.
  p.capmGeneralPara[0] = table(3);
  KnString s;
  EXPECT_THROW(p.formOutPutString(s), KnException);
  EXPECT_NE(std::string(s.GetCString()).find("beta_{0,2}=3.000000"), std::string::npos);
}

TEST(KNMParameterResults, InitKeepsTablesAndDeleteKeepsScalars) {
  KNMParameterResults p = filled(2);
  // The two resets are not interchangeable. _initToDefault() clears the count, the covariance and
  // the parameter vector but leaves the general table array; _delete_Pointer() empties the arrays,
  // the covariance and the vectors but leaves the trendknot count and the degrees of freedom.
  p._initToDefault();
  EXPECT_EQ(p.lKNNum, 0);
  EXPECT_EQ(p.capmGeneralPara.Size.Dimension1, 1);
  EXPECT_EQ(p.mCovariance.Nrows(), 0);
  EXPECT_EQ(p.cvGeneralPara.Nrows(), 0);

  KNMParameterResults q = filled(2);
  q._delete_Pointer();
  EXPECT_EQ(q.lKNNum, 2);
  EXPECT_EQ(q.dDegreeFreedom, 8.0);
  EXPECT_EQ(q.capmGeneralPara.Size.Dimension1, 0);
  EXPECT_EQ(q.capmStandardPara.Size.Dimension1, 0);
  EXPECT_EQ(q.mCovariance.Nrows(), 0);
  EXPECT_EQ(q.cvStandardPara.Nrows(), 0);
}

TEST(KNMParameterResults, CopiesAreDeep) {
  KNMParameterResults a = filled(1);
  KNMParameterResults b;
  b = a;
  // Writing through the copy must leave the source at 1.0, its value from row 1; shared storage
  // would show -5.0 in both.
  b.capmGeneralPara[0](1, 1) = -5.0;
  b.mCovariance(1, 1) = -5.0;
  EXPECT_EQ(a.capmGeneralPara[0](1, 1), 1.0);
  EXPECT_EQ(a.mCovariance(1, 1), 1.0);
  EXPECT_EQ(b.lMBETA, 2);
  EXPECT_EQ(b.capmStandardPara[0].Nrows(), 3);
}

}  // namespace
