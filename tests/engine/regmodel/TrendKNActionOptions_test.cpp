/*
 * Checks how the options record prints, copies and resets. The text helper feeds a record to
 * formOutPutString and hands the string to the printing tests, which compare it whole or look for
 * single lines. The other tests change fields directly and then see which of them a copy,
 * _initToDefault or _delete_Pointer touches. The two resets differ: the first restores default
 * values, the second empties the strings and clears some scalars, so a record needs _initToDefault
 * afterwards to have its default texts back.
 */
#include "engine/regmodel/TrendKNActionOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string text(const TrendKNActionOptions& o) {
  // The string starts with other content, so the whole-text comparison also shows that
  // formOutPutString replaces what it is handed; appending would leave the old words in front.
  KnString s("old content");
  o.formOutPutString(s);
  return s.GetCString();
}

TEST(TrendKNActionOptions, DefaultRecordPrintsTheWholeTextForm) {
  const std::string expected =
      "\n"
      "lIndicatorKNAction : --- 0\n"
      "Number of Clusters : --- 0\n"
      "Max Number of KNs  : --- 0\n"
      "Min Number of KNs  : --- 0\n"
      "Permutation Number : --- 0\n"
      "Sig. Level (alpha) : --- 0.000000\n"
      "dKNSigLevel        : --- 0.050000\n"
      "dAPCSigLevel       : --- 0.050000\n"
      "dAAPCSigLevel      : --- 0.050000\n"
      "dClstSigLevel      : --- 0.050000\n"
      "dJumpCompSigLevel  : --- 0.050000\n"
      "Search Method      : --- Grid Search\n"
      "BIC Option         : --- No\n"
      "Model Type         : --- Parallel\n"
      "Log model?         : --- log(y)=x+e\n"
      "lJumpModel         : --- 0\n"
      "dJumpPoint         : --- -1.000000\n"
      "Random Seed        : --- 1.000000\n"
      "lNEnd              : --- 0\n"
      "lNBetwn            : --- 0\n"
      "lNMidpt            : --- 0\n"
      "Logfile name & path: --- \n"
      "AutoCorrelation    : --- 0 , Phi = 0.000000\n"
      "cvTauPredefined    : --- Number of taus = 0\n"
      "                   : --- \n"
      "bUseTauPredefined  : --- false\n"
      "\n"
      "strResamplingMethod: --- Simulating\n"
      "strQuantileType: --- ZValue\n"
      "mystrOmegaType: --- ordered\n"
      "lTrueNumClusters   : --- -1\n"
      "bTestingAfterParallelCal   : --- false\n"
      "lKNBICMethod       : --- 0\n"
      "dShiftX            : --- 0.000000\n"
      "\n"
      "MADWD            : --- false\n"
      "Min PPD            : --- 0.000000\n"
      "\n";
  EXPECT_EQ(text(TrendKNActionOptions()), expected);
}

TEST(TrendKNActionOptions, CodesOutsideTheirListsPrintUnknown) {
  struct Case {
    int32_t search, type, log;
    const char *searchText, *typeText, *logText;
  };
  // Search code 3 and model types 0 and 3 have no text of their own and print Unknown. The log
  // code has no such fallback: 0 and 2 both print y=x+e.
  const Case cases[] = {
      {1, 1, 0, "Hudson Method", "Identical", "y=x+e"},
      {2, 0, 2, "Cubic Spline", "Unknown", "y=x+e"},
      {3, 3, 1, "Unknown", "Unknown", "log(y)=x+e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.searchText);
    TrendKNActionOptions o;
    o.lSearchMethod = c.search;
    o.lIndicatorModelType = c.type;
    o.lIndicatorLogModel = c.log;
    const std::string t = text(o);
    EXPECT_NE(t.find(std::string("Search Method      : --- ") + c.searchText + "\n"), std::string::npos);
    EXPECT_NE(t.find(std::string("Model Type         : --- ") + c.typeText + "\n"), std::string::npos);
    EXPECT_NE(t.find(std::string("Log model?         : --- ") + c.logText + "\n"), std::string::npos);
  }
}

TEST(TrendKNActionOptions, PredefinedTrendknotsAreListedOnTheirOwnLine) {
  TrendKNActionOptions o;
  o.cvTauPredefined.ReSize(2);
  o.cvTauPredefined(1) = 3.5;
  o.cvTauPredefined(2) = 7.0;
  // The separator follows the last value too, so the listed line ends in a comma and a blank
  // before the newline.
  EXPECT_NE(text(o).find("cvTauPredefined    : --- Number of taus = 2\n"
                         "                   : --- Tau(1)=3.500000, Tau(2)=7.000000, \n"),
            std::string::npos);
}

TEST(TrendKNActionOptions, CopiesAreDeep) {
  TrendKNActionOptions a;
  a.cvTauPredefined.ReSize(1);
  a.cvTauPredefined(1) = 4.0;
  a.mSpare1.ReSize(2, 2);
  a.lNEnd = 3;
  a.dMinPPD = 1.5;
  a.bMADWD = true;
  TrendKNActionOptions copy(a);
  TrendKNActionOptions assigned;
  assigned = a;
  for (TrendKNActionOptions* c : {&copy, &assigned}) {
    EXPECT_EQ(c->lNEnd, 3);
    EXPECT_TRUE(c->bMADWD);
    EXPECT_EQ(c->dMinPPD, 1.5);
    EXPECT_EQ(c->mSpare1.Nrows(), 2);
    // Written through the copy after it is made: if the copy and a used one storage, a's own value
    // would turn from 4.0 to 9.0 in the check below.
    c->cvTauPredefined(1) = 9.0;
    c->strResamplingMethod = "Other";
  }
  EXPECT_EQ(a.cvTauPredefined(1), 4.0);
  EXPECT_EQ(a.strResamplingMethod, "Simulating");
  // Self-assignment must not release or resize the vector before reading from it, or the 4.0 would
  // be lost.
  a = a;
  EXPECT_EQ(a.cvTauPredefined(1), 4.0);
}

TEST(TrendKNActionOptions, InitToDefaultEmptiesTrendknotsAndMatricesButKeepsSpareVector) {
  TrendKNActionOptions o;
  o.cvTauPredefined.ReSize(3);
  o.mSpare1.ReSize(2, 2);
  o.mSpare2.ReSize(1, 3);
  o.cvSpare.ReSize(4);
  o.lNEnd = 5;
  o._initToDefault();
  EXPECT_EQ(o.cvTauPredefined.Nrows(), 0);
  EXPECT_EQ(o.mSpare1.Nrows(), 0);
  EXPECT_EQ(o.mSpare2.Ncols(), 0);
  // The spare vector outlives this reset with its 4 rows; _delete_Pointer is the call that empties
  // it, as the next test shows.
  EXPECT_EQ(o.cvSpare.Nrows(), 4);
  EXPECT_EQ(o.lNEnd, 0);
  EXPECT_TRUE(std::isinf(o.dSpareLow) && o.dSpareLow < 0);
}

TEST(TrendKNActionOptions, DeletePointerEmptiesStringsAndKeepsMostScalars) {
  TrendKNActionOptions o;
  o.lTrueNumClusters = 4;
  o.lKNBICMethod = 2;
  o.dShiftX = 1999.0;
  o.bTestingAfterParallelCal = true;
  o.strLogFilePath = "/tmp/log.txt";
  o.cvSpare.ReSize(2);
  o._delete_Pointer();
  EXPECT_EQ(o.strResamplingMethod, "");
  EXPECT_EQ(o.strQuantileType, "");
  EXPECT_TRUE(o.mystrOmegaType == "");
  EXPECT_TRUE(o.strLogFilePath == "");
  EXPECT_EQ(o.cvSpare.Nrows(), 0);
  // The cluster count stays at 4 here, while the method, the shift and the flag beside it return
  // to zero or false; _initToDefault is what sets it to -1.
  EXPECT_EQ(o.lTrueNumClusters, 4);
  EXPECT_EQ(o.lKNBICMethod, 0);
  EXPECT_EQ(o.dShiftX, 0.0);
  EXPECT_FALSE(o.bTestingAfterParallelCal);
  o._initToDefault();
  EXPECT_EQ(o.strResamplingMethod, "Simulating");
  EXPECT_EQ(o.lTrueNumClusters, -1);
}

}  // namespace
