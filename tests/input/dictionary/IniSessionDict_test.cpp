/*
 * Reads small INI files through IniSessionDict and compares its public fields with the expected
 * values. The constructor with a file name reads at once, while the one without arguments leaves
 * the reading to CreateDictFromFile; both refuse an empty name by throwing KnException. Fields
 * whose key is missing keep their defaults, and some keys count only under certain values of
 * another key, as early stopping does under the fit method. The fixture writes the file for a case
 * and turns a thrown message into a string to compare.
 */
#include "input/dictionary/IniSessionDict.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "support/TkTestSupport.h"

namespace {

class IniSessionDictTest : public tktest::TempDir {
 protected:
  // An INI file whose [Session Options] section holds the given lines.
  std::string WriteOptions(const std::string& lines) {
    // Every call writes the same session.ini, so a path returned earlier then names the new
    // contents. The object has read its file by the end of its constructor, which is why the cases
    // can share one name.
    const std::string path = PathOf("session.ini");
    tktest::WriteFileBytes(path, "[Datafile Options]\nDatafile name=x.txt\n\n[Session Options]\n" + lines);
    return path;
  }
  // An accepted file gives the empty string, so a case that should have been refused fails on the
  // comparison with its message.
  static std::string ErrorOf(const std::string& path) {
    try {
      IniSessionDict options(path.c_str());
    } catch (const KnException& e) {
      return e.GetErrorMessage();
    }
    return "";
  }
};

TEST_F(IniSessionDictTest, WithoutSessionOptionsEveryFieldHasItsDefault) {
  const std::string path = PathOf("plain.ini");
  tktest::WriteFileBytes(path, "[Datafile Options]\nDatafile name=x.txt\n");
  const IniSessionDict o(path.c_str());
  // The x.txt of [Datafile Options] does not reach this field; it is filled by the "datafile name"
  // key of [Session Options] and reads "EMPTY" without it.
  EXPECT_STREQ(o.sDataFileName.GetCString(), "EMPTY");
  EXPECT_STREQ(o.sModel.GetCString(), "ln");
  EXPECT_EQ(o.iMinKnots, 0);
  EXPECT_EQ(o.iMaxKnots, -1);
  EXPECT_EQ(o.iHetErrorModel, -1);
  EXPECT_FALSE(o.bPairwise);
  EXPECT_EQ(o.iMethod, 0);
  EXPECT_EQ(o.iMinObsEnd, 2);
  EXPECT_EQ(o.iMinObsBetween, 2);
  EXPECT_EQ(o.iNumObsBetween, 0);
  EXPECT_EQ(o.iModelSelection, 6);
  EXPECT_DOUBLE_EQ(o.dPermSigLevel, 0.05);
  EXPECT_EQ(o.iNumPermutations, 4499);
  EXPECT_EQ(o.iEarlyStopping, 2);
  EXPECT_EQ(o.iCIMethod, 3);
  EXPECT_EQ(o.iEmpiricalQuantile, 1);
  EXPECT_EQ(o.iNumResamples, 5001);
  EXPECT_EQ(o.iNumCores, 9999);
  EXPECT_EQ(o.iRatesPerN, 100000);
  EXPECT_EQ(o.iRunType, 1);
  EXPECT_EQ(o.iDepVarType, 4);
  EXPECT_EQ(o.iDelayType, -1);
  EXPECT_DOUBLE_EQ(o.dJumpLocation, 9999.0);
  EXPECT_EQ(o.iPairwisePermutations, 4499);
  EXPECT_EQ(o.iSeed, 7160);
  EXPECT_EQ(o.iEmpQSeed, 10000);
  EXPECT_EQ(o.iEmpQSeedType, 0);
  EXPECT_FALSE(o.bMADWD);
  EXPECT_FALSE(o.bEmpQFinalModelOnly);
  EXPECT_FALSE(o.bHasExcludedPoints);
}

TEST_F(IniSessionDictTest, ReadsEveryKindOfValue) {
  // The words are written in mixed case on purpose (LN, Calculated, TRUE), since values are
  // matched without regard to case. The numbers differ from the defaults checked in the test
  // above, so a key that was skipped would show.
  const IniSessionDict o(WriteOptions(
                             "datafile name=data.csv\n"
                             "model=LN\n"
                             "variance covariance matrix filename=vcv.txt\n"
                             "variance covariance matrix field delimiter=semi-colon\n"
                             "minimum trendknots=1\nmaximum trendknots=3\nnum cores=4\ndata shift=0.5\n"
                             "run type=Calculated\ndependent variable type=Crude Rate\n"
                             "het error=Poisson Rate\n"
                             "pairwise=Coincident\npairwise significance level=0.01\n"
                             "pairwise number of permutations=999\n"
                             "method=Hudsons\nmin obs end=3\nmin obs between=4\nnum obs between=2\n"
                             "autocorr errors=Estimated\n"
                             "model selection method=Permutation Test\n"
                             "permutations significance level=0.1\nnum permutations=1999\n"
                             "early stopping=Curtailed\n"
                             "rates per n=1000000\n"
                             "ci method=Empirical Quantile FSM Only\nnumber of resamples=1000\n"
                             "delay type=Both\n"
                             "jump model=TRUE\njump location=2001.5\ncomparability ratio=yes\n"
                             "comparability ratio value=1.02\ncr variance=0.0004\ninclude standard analysis=true\n"
                             "trendknot alpha level=0.01\napc alpha level=0.02\naapc alpha level=0.03\n"
                             "jump cr alpha level=0.04\n"
                             "random number generator seed=123\nempirical quantile seed=456\n"
                             "empirical quantile seed type=Varying\n"
                             "madwd=true\nexcluded data points=2001, 2005\nmadwd psi value=0.5\n")
                             .c_str());
  EXPECT_STREQ(o.sDataFileName.GetCString(), "data.csv");
  // The word is kept in lower case: LN comes back as ln.
  EXPECT_STREQ(o.sModel.GetCString(), "ln");
  EXPECT_STREQ(o.sVarCovarFileName.GetCString(), "vcv.txt");
  EXPECT_EQ(o.iVarCovarDelimiter, 3);
  EXPECT_EQ(o.iMinKnots, 1);
  EXPECT_EQ(o.iMaxKnots, 3);
  EXPECT_EQ(o.iNumCores, 4);
  EXPECT_DOUBLE_EQ(o.dDataShift, 0.5);
  // Calculated is 0 and the default is 1, so a missing run type means given responses.
  EXPECT_EQ(o.iRunType, 0);
  EXPECT_EQ(o.iDepVarType, 1);
  EXPECT_EQ(o.iHetErrorModel, 4);  // a calculated run needs no variable location
  EXPECT_TRUE(o.bPairwise);
  EXPECT_EQ(o.iPairwiseKind, 1);
  EXPECT_DOUBLE_EQ(o.dPairwiseSigLevel, 0.01);
  EXPECT_EQ(o.iPairwisePermutations, 999);
  EXPECT_EQ(o.iMethod, 1);
  EXPECT_EQ(o.iMinObsEnd, 3);
  EXPECT_EQ(o.iMinObsBetween, 4);
  EXPECT_EQ(o.iNumObsBetween, 2);
  // The word is stored as the number 1.0 because the same key may give the autocorrelation itself,
  // such as 0.3.
  EXPECT_DOUBLE_EQ(o.dAutocorrErrors, 1.0);
  EXPECT_EQ(o.iModelSelection, 0);
  EXPECT_DOUBLE_EQ(o.dPermSigLevel, 0.1);
  EXPECT_EQ(o.iNumPermutations, 1999);
  // This is read because the method is Hudson's; under grid search the field would stay at 2.
  EXPECT_EQ(o.iEarlyStopping, 1);
  EXPECT_EQ(o.iRatesPerN, 1000000);
  // Code 3 is the default too. What the words "FSM Only" add is the flag checked next.
  EXPECT_EQ(o.iCIMethod, 3);
  EXPECT_TRUE(o.bEmpQFinalModelOnly);
  EXPECT_EQ(o.iNumResamples, 1000);
  EXPECT_EQ(o.iDelayType, 2);
  EXPECT_TRUE(o.bJumpModel);
  EXPECT_DOUBLE_EQ(o.dJumpLocation, 2001.5);
  EXPECT_FALSE(o.bComparabilityRatio);  // only "true" is true
  EXPECT_DOUBLE_EQ(o.dComparabilityRatio, 1.02);
  EXPECT_DOUBLE_EQ(o.dCRVariance, 0.0004);
  EXPECT_TRUE(o.bIncludeStandardAnalysis);
  EXPECT_DOUBLE_EQ(o.dKnotAlpha, 0.01);
  EXPECT_DOUBLE_EQ(o.dAPCAlpha, 0.02);
  EXPECT_DOUBLE_EQ(o.dAAPCAlpha, 0.03);
  EXPECT_DOUBLE_EQ(o.dJumpCRAlpha, 0.04);
  EXPECT_EQ(o.iSeed, 123);
  EXPECT_EQ(o.iEmpQSeed, 456);
  EXPECT_EQ(o.iEmpQSeedType, 1);
  EXPECT_TRUE(o.bMADWD);
  // There is no key for this flag: giving a list of points sets it. The list itself is kept as
  // text, with its comma and space.
  EXPECT_TRUE(o.bHasExcludedPoints);
  EXPECT_STREQ(o.sExcludedPoints.GetCString(), "2001, 2005");
  EXPECT_DOUBLE_EQ(o.dMADWDPsi, 0.5);
}

TEST_F(IniSessionDictTest, KeysThatDependOnOtherValues) {
  // A row writes one or two keys but states all five fields, so it also proves that a key does not
  // spill onto its neighbours. Untouched fields show the defaults 0, 2, 4499, 100000 and 3.
  const struct {
    const char* name;
    const char* lines;
    int16_t method;
    int16_t earlyStopping;
    int16_t numPermutations;
    int32_t ratesPerN;
    int16_t ciMethod;
  } cases[] = {
      // The method is lower-cased first, so capitals are accepted.
      {"GRID in capitals", "method=GRID\n", 0, 2, 4499, 100000, 3},
      {"early stopping ignored for grid search", "method=grid\nearly stopping=b-value\n", 0, 2, 4499, 100000, 3},
      {"early stopping read for Hudson's", "method=hudsons\nearly stopping=B-Value\n", 1, 0, 4499, 100000, 3},
      {"permutations ignored for WBIC", "model selection method=wbic\nnum permutations=999\n", 0, 2, 4499, 100000, 3},
      {"rates per n empty", "rates per n=\n", 0, 2, 4499, 100000, 3},
      {"rates per n not a number", "rates per n=abc\n", 0, 2, 4499, 0, 3},
      {"rates per n stops at the first non-digit", "rates per n=1000x\n", 0, 2, 4499, 1000, 3},
      {"parametric intervals", "ci method=Parametric\n", 0, 2, 4499, 100000, 0},
      {"unknown interval method changes nothing", "ci method=bootstrap\n", 0, 2, 4499, 100000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IniSessionDict o(WriteOptions(c.lines).c_str());
    EXPECT_EQ(o.iMethod, c.method);
    EXPECT_EQ(o.iEarlyStopping, c.earlyStopping);
    EXPECT_EQ(o.iNumPermutations, c.numPermutations);
    // An empty value counts as no value and leaves 100000. Otherwise the leading digits are taken:
    // "1000x" gives 1000, and "abc", which has none, gives 0 and not the default.
    EXPECT_EQ(o.iRatesPerN, c.ratesPerN);
    EXPECT_EQ(o.iCIMethod, c.ciMethod);
  }
}

TEST_F(IniSessionDictTest, BadValuesStopReadingWithTheirMessages) {
  // WriteOptions uses this same name, so the path can be put into the expected messages before any
  // file is written.
  const std::string file = PathOf("session.ini");
  const struct {
    const char* lines;
    std::string message;
  } cases[] = {
      {"method=simplex\n", "Error in ini file: " + file + ".  simplex is not a valid value for variable 'Method'."},
      {"model selection method=AIC\n",
       "Error in ini file: " + file + ".  aic is not a valid value for variable 'Model selection method'."},
      {"method=hudsons\nearly stopping=never\n",
       "Error in ini file: " + file + ".  never is not a valid value for variable 'Early stopping'."},
      {"het error=standard error\n",
       "Variable definition \"[het error variable location]\" not found in " + file},
  };
  // The messages quote the refused word in lower case, so AIC is reported as aic, while the name
  // of the variable has a fixed spelling that differs from the key in the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(ErrorOf(WriteOptions(c.lines)), c.message);
  }
  // With the location given, the standard-error model reads.
  const IniSessionDict o(WriteOptions("het error=standard error\nhet error variable location=4\n").c_str());
  EXPECT_EQ(o.iHetErrorModel, 2);
  EXPECT_EQ(o.iHetErrorVarLocation, 4);
}

TEST_F(IniSessionDictTest, EmptyNamesAreRefused) {
  try {
    IniSessionDict o("");
    // Reached only if the constructor accepts the empty name; without it a missing exception would
    // pass unnoticed.
    ADD_FAILURE();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Empty string pointer passed to constructor.");
    EXPECT_STREQ(e.GetSource(), "IniSessionDict");
  }
  // This constructor reads nothing, so the same object can be refused a null name and then be
  // given a real file.
  IniSessionDict o;
  try {
    o.CreateDictFromFile(nullptr);
    ADD_FAILURE();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Empty string pointer passed to CreateDictFromFile.");
  }
  // The refused call must leave the object usable. The seed has no key in this file and still
  // shows its default.
  o.CreateDictFromFile(WriteOptions("num cores=2\n").c_str());
  EXPECT_EQ(o.iNumCores, 2);
  EXPECT_EQ(o.iSeed, 7160);
}

}  // namespace
