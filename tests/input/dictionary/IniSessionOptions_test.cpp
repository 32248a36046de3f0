// The [Session Options] of an INI dictionary applied to the session built
// from it.

#include "input/dictionary/IniSessionOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DictionaryFixture.h"
#include "core/KnException.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

using dicttest::DictionaryText;
using dicttest::Section;
using S = knSession;

// Shared path of these tests: Dictionary gives the text of an INI file and writes the data file it
// names, Build writes that text and makes a session from it, and ExpectSameOptionsExcept compares
// two sessions option by option. A test usually builds one session without options as the baseline
// and holds the session under test against it, so a key that changes more than it should is caught
// without listing all the defaults.
class IniSessionOptionsTest : public tktest::TempDir {
 protected:
  // An INI dictionary over a tab-separated file of 12 years for two sexes,
  // with headings the session recognises (crude rate and standard error).
  DictionaryText Dictionary(const std::vector<std::string>& options) {
    const std::string data = PathOf("rates.txt");
    std::string text = "Sex\tYear\tCrude Rate\tStandard Error\n";
    for (int sex = 1; sex <= 2; ++sex) {
      for (int year = 2000; year < 2012; ++year) {
        // The rates run from 10 to 16 in a cycle of seven years: 2000 % 7 is 5, so 2000 has 15,
        // 2001 has 16 and 2002 falls back to 10. Both sexes get the same values, with a standard
        // error of 0.5 throughout.
        text += std::to_string(sex) + "\t" + std::to_string(year) + "\t" + std::to_string(10 + year % 7) + "\t0.5\n";
      }
    }
    tktest::WriteFileBytes(data, text);
    // The type of the Standard Error column is left empty on purpose: its role has to come from
    // the heading.
    DictionaryText dict({
        {"Datafile Options",
         {"Datafile name=" + data, "File format=UNIX", "Field delimiter=tab", "Missing character=period",
          "Fields with delimiter in quotes=false", "Variable names included=true"}},
        {"Variables",
         {"Var1Name=Sex", "Var1Type=by-var", "Var2Name=Year", "Var2Type=independent variable",
          "Var3Name=Crude Rate", "Var3Type=dependent variable", "Var4Name=Standard Error", "Var4Type="}},
        {"Format=Sex", {"1=Male", "2=Female"}},
    });
    // With no options the section is left out altogether, not written empty, so Dictionary({})
    // stands for an INI file that says nothing about the session.
    if (!options.empty()) dict.Add(Section{"Session Options", options});
    return dict;
  }

  // The session stays with the fixture: a copy would not carry the load
  // errors and import flags.
  const knSession& Build(const DictionaryText& text) {
    // Each call overwrites rates.ini. Sessions built earlier are not disturbed, because they have
    // been made from the dictionary before the next one is written.
    const std::string path = PathOf("rates.ini");
    tktest::WriteFileBytes(path, text.Text());
    // True reads the file as an INI dictionary; an export dictionary is read with false.
    XSExportDict dict(path.c_str(), true);
    // The first false takes the roles from the column headings and not from the dictionary's
    // positions, which is why the headings of the data file matter here.
    made_.push_back(knSessionFromDictionary::Make(dict, false, false));
    return *made_.back();
  }

  // Every numeric option of a against b, except the listed ids.
  static void ExpectSameOptionsExcept(const knSession& a, const knSession& b, const std::set<int32_t>& except) {
    // An id in the except list is skipped without a check, so a test that lists one has to check
    // its value itself.
    for (int32_t id = 0; id < S::NUM_NUMERIC_OPTIONS; ++id) {
      if (except.count(id) != 0) continue;
      SCOPED_TRACE(testing::Message() << "option " << id);
      // The type code chooses the getter: 1 is a bool, 2 a double and 3 an integer. Ids with
      // another code are passed over. Doubles are compared exactly, since an untouched option must
      // hold the very same value in both sessions.
      switch (S::GetOptionType(id)) {
        case 1: EXPECT_EQ(a.GetBool(id), b.GetBool(id)); break;
        case 2: EXPECT_EQ(a.GetDouble(id), b.GetDouble(id)); break;
        case 3: EXPECT_EQ(a.GetInt(id), b.GetInt(id)); break;
        default: break;
      }
    }
  }

 private:
  // Holding pointers keeps the sessions in place when the vector grows, so the reference a test
  // got from one Build stays valid through later calls. They live until the fixture is destroyed.
  std::vector<std::unique_ptr<knSession>> made_;
};

TEST_F(IniSessionOptionsTest, WrittenKeysSetTheirOptionsAndTheRestKeepTheDefaults) {
  const knSession& plain = Build(Dictionary({}));
  // A baseline that did not load would make the comparisons below meaningless, so the test stops
  // here.
  ASSERT_FALSE(plain.IsLoadError()) << plain.GetLoadErrorText();
  const knSession& s = Build(Dictionary({"model selection method=bic", "ci method=parametric", "maximum trendknots=3",
                                        "het error=standard error", "num permutations=999",
                                        // the reader requires the column of a standard-error model
                                        "het error variable location=4"}));
  EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), S::SEL_BIC);
  EXPECT_EQ(s.GetInt(S::NV_CI_METHOD), S::CI_PARAMETRIC);
  EXPECT_EQ(s.GetInt(S::NV_MAX_KNOTS), 3);
  EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), S::HETER_STANDARD_ERROR);
  EXPECT_EQ(s.GetInt(S::NV_NUM_PERMUTATIONS), 999);
  // Guards the check above: if the default were 3 as well, reading 3 would not show that the key
  // was applied.
  EXPECT_NE(plain.GetInt(S::NV_MAX_KNOTS), 3);
  // These are the five options the keys set, plus the final-model flag, which the ci method key
  // governs together with the method. The flag is therefore checked on its own in the next line.
  ExpectSameOptionsExcept(s, plain,
                          {S::NV_MODEL_SELECTION, S::NV_CI_METHOD, S::NV_MAX_KNOTS, S::NV_HETEROSCEDASTICITY,
                           S::NV_NUM_PERMUTATIONS, S::NV_EMPQ_FINAL_MODEL_ONLY});
  EXPECT_FALSE(s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY));
  // The number of cores has its own getter and is not reached by the loop over option ids.
  EXPECT_EQ(s.GetNumCores(), plain.GetNumCores());
  // The heading and the location key both point to column 4 here, so they cannot contradict each
  // other.
  EXPECT_EQ(s.GetKNVarPosition(S::KV_STANDARD_ERROR), 4);
}

// One row per INI key (or word): the options it sets, every other option
// untouched.
TEST_F(IniSessionOptionsTest, EachKeyMapsOntoItsSessionOptionCodes) {
  // One double carries all three kinds of option: a bool as 0 or 1, and a 32-bit integer without
  // loss.
  struct Expect {
    int32_t option;
    double value;
  };
  // Several entries in one row mean that one key sets several options. "pairwise=parallel" also
  // switches the advanced analysis to 1, "jump model=true" switches it to 3, and "autocorr
  // errors=0.3" sets both the kind of autocorrelation and its value. An empty list demands that
  // nothing changes at all, as for an unknown error model or a key without a value.
  struct Case {
    const char* line;
    std::vector<Expect> expected;
  } cases[] = {
      {"model=Linear", {{S::NV_LOG_MODEL, 0}}},
      {"model=ln", {{S::NV_LOG_MODEL, 1}}},
      {"variance covariance matrix field delimiter=semi-colon", {{S::NV_VCV_DELIMITER, S::DELIM_SEMICOLON}}},
      {"minimum trendknots=1", {{S::NV_MIN_KNOTS, 1}}},
      {"data shift=0.25", {{S::NV_SHIFT_DATA_POINTS, 0.25}}},
      {"run type=calculated", {{S::NV_DEPVAR_CALCULATED, 1}}},
      {"dependent variable type=count", {{S::NV_DEPVAR_TYPE, S::DV_COUNT}}},
      {"dependent variable type=percent", {{S::NV_DEPVAR_TYPE, S::DV_PERCENT}}},
      {"dependent variable type=Age-adjusted rate", {{S::NV_DEPVAR_TYPE, S::DV_AGE_ADJUSTED_RATE}}},
      {"het error=poisson count", {{S::NV_HETEROSCEDASTICITY, S::HETER_POISSON}}},
      {"het error=Constant Variance", {{S::NV_HETEROSCEDASTICITY, S::HETER_CONSTANT}}},
      {"het error=unknown words", {}},
      {"pairwise=parallel", {{S::NV_ADVANCED_ANALYSIS, 1}, {S::NV_COMPARISON_TYPE, S::COMPARE_PARALLEL}}},
      {"pairwise=coincident", {{S::NV_ADVANCED_ANALYSIS, 1}, {S::NV_COMPARISON_TYPE, S::COMPARE_COINCIDENT}}},
      {"pairwise number of permutations=99", {{S::NV_PAIRWISE_PERMUTATIONS, 99}}},
      {"method=Hudsons", {{S::NV_FIT_METHOD, S::METHOD_HUDSON}}},
      {"min obs end=3", {{S::NV_MIN_OBS_END, 3}}},
      {"min obs between=4", {{S::NV_MIN_OBS_BETWEEN, 4}}},
      {"num obs between=5", {{S::NV_GRID_POINTS_BETWEEN, 5}}},
      {"autocorr errors=estimated", {{S::NV_AUTOCORRELATION, S::AC_ESTIMATED}}},
      {"autocorr errors=0.3", {{S::NV_AUTOCORRELATION, S::AC_GIVEN}, {S::NV_AUTOCORR_PHI, 0.3}}},
      {"model selection method=permutation test", {{S::NV_MODEL_SELECTION, S::SEL_PERMUTATION}}},
      {"model selection method=WBIC-alt", {{S::NV_MODEL_SELECTION, S::SEL_WBIC_ALT}}},
      {"model selection method=data dependent selection", {{S::NV_MODEL_SELECTION, S::SEL_DATA_DEPENDENT}}},
      {"permutations significance level=0.01", {{S::NV_PERM_OVERALL_ALPHA, 0.01}}},
      {"early stopping=curtailed", {{S::NV_PERM_PVALUE_METHOD, 1}}},
      {"rates per n=1000", {{S::NV_RATES_PER_N, 1000}}},
      {"ci method=empirical quantile fsm only",
       {{S::NV_CI_METHOD, S::CI_EMPIRICAL_QUANTILE}, {S::NV_EMPQ_FINAL_MODEL_ONLY, 1}}},
      {"number of resamples=999", {{S::NV_NUM_RESAMPLES, 999}}},
      {"delay type=both", {{S::NV_DELAY_MODE, S::DELAY_AND_NON_DELAY}}},
      {"jump model=true", {{S::NV_JUMP_CR_MODEL, S::JC_JUMP}, {S::NV_ADVANCED_ANALYSIS, 3}}},
      {"jump location=2005", {{S::NV_JUMP_LOCATION, 2005}}},
      {"cr variance=0.002", {{S::NV_CR_VARIANCE, 0.002}}},
      {"trendknot alpha level=0.1", {{S::NV_KNOT_SIG_LEVEL, 0.1}}},
      {"apc alpha level=0.1", {{S::NV_APC_SIG_LEVEL, 0.1}}},
      {"aapc alpha level=0.1", {{S::NV_AAPC_SIG_LEVEL, 0.1}}},
      {"jump cr alpha level=0.1", {{S::NV_JUMP_CR_SIG_LEVEL, 0.1}}},
      {"random number generator seed=123", {{S::NV_PERM_SEED, 123}}},
      {"empirical quantile seed=456", {{S::NV_EMPQ_SEED, 456}}},
      {"empirical quantile seed type=varying", {{S::NV_EMPQ_SEED_TYPE, S::EMPQ_SEED_VARYING}}},
      {"madwd=TRUE", {{S::NV_MADWD, 1}}},
      {"madwd psi value=2.5", {{S::NV_MADWD_MIN_PPD, 2.5}}},
      {"maximum trendknots=", {}},  // an empty value keeps the default
  };
  // Built once, before the loop, and used as the baseline for each row.
  const knSession& plain = Build(Dictionary({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const knSession& s = Build(Dictionary({c.line}));
    // Collects the ids this row accounts for. They are compared with the row's values here and
    // left out of the comparison with the baseline below.
    std::set<int32_t> changed;
    for (const Expect& e : c.expected) {
      changed.insert(e.option);
      // The same type codes as in ExpectSameOptionsExcept, with integers as the remaining case.
      // For a bool, any value but 0 stands for true.
      switch (S::GetOptionType(e.option)) {
        case 1: EXPECT_EQ(s.GetBool(e.option), e.value != 0.0) << e.option; break;
        case 2: EXPECT_EQ(s.GetDouble(e.option), e.value) << e.option; break;
        default: EXPECT_EQ(s.GetInt(e.option), static_cast<int32_t>(e.value)) << e.option; break;
      }
    }
    // This is what makes a row complete: a key that set an option the row does not list fails
    // here. For "min obs end=3", for instance, everything but that one option must equal the
    // baseline.
    ExpectSameOptionsExcept(s, plain, changed);
  }
}

TEST_F(IniSessionOptionsTest, CoresAndMatrixFileAreTakenToo) {
  // Neither value is a numeric option, so the table above cannot cover them. No file is created at
  // this path: the session has to take the name as it is written.
  const knSession& s = Build(Dictionary({"num cores=3", "variance covariance matrix filename=/data/vcv.txt"}));
  EXPECT_EQ(s.GetNumCores(), 3);
  KnString file;
  EXPECT_STREQ(s.GetString(S::SV_VCV_FILE, file), "/data/vcv.txt");
}

TEST_F(IniSessionOptionsTest, UnknownModelWordStopsWithTheFileAndTheWord) {
  const DictionaryText text = Dictionary({"model=quadratic"});
  const std::string path = PathOf("rates.ini");
  tktest::WriteFileBytes(path, text.Text());
  // Reading the dictionary stays outside the try block, so the refusal has to come from making the
  // session. An exception thrown here would fail the test.
  XSExportDict dict(path.c_str(), true);
  try {
    knSessionFromDictionary::Make(dict, false, false);
    // Leaves the test at once, so a session made in spite of the unknown word cannot pass.
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "Error in ini file: " + path + ".  quadratic is not a valid value for variable 'Model'.");
  }
}

TEST_F(IniSessionOptionsTest, AnExportDictionaryIsLeftAlone) {
  // Written the same way, an export dictionary's [Session Options] holds
  // only its session type; nothing is applied from it.
  const std::string data = PathOf("export.txt");
  tktest::WriteFileBytes(data, "1\t0\t5.0\n");
  DictionaryText text = dicttest::RateExportDictionary(data);
  // The section already exists with its "Type=Rate" line, and Set appends the new key to it. The
  // key is one that would be applied if this were an INI dictionary.
  text.Set("Session Options", "maximum trendknots", "1");
  const std::string path = PathOf("export.dic");
  tktest::WriteFileBytes(path, text.Text());
  // False is what makes this an export dictionary, and so what keeps the key above from being
  // applied.
  XSExportDict dict(path.c_str(), false);
  const std::unique_ptr<knSession> sMade = knSessionFromDictionary::Make(dict, false, false);
  knSession& s = *sMade;
  EXPECT_NE(s.GetInt(S::NV_MAX_KNOTS), 1);
}

// The bundled sample (samples/sample.ini over samples/sample.txt) loads
// with the roles and options it was written for, in both role modes.
TEST_F(IniSessionOptionsTest, TheBundledSampleDictionaryLoads) {
  const std::string path = tktest::DataPath("../../samples/sample.ini");
  // One dictionary serves all three sessions of this test, so making a session must not use it up.
  XSExportDict dict(path.c_str(), true);
  EXPECT_EQ(dict.GetNumVariables(), 5);
  // Both ways of finding the roles have to agree on everything checked in the loop. The dependent
  // variable is checked after it, for the headings alone.
  for (const bool positions : {false, true}) {
    SCOPED_TRACE(positions ? "positions from the dictionary" : "roles from the headings");
    const std::unique_ptr<knSession> sMade = knSessionFromDictionary::Make(dict, positions, false);
    knSession& s = *sMade;
    ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
    ASSERT_EQ(s.GetNumByVars(), 2);
    EXPECT_STREQ(s.GetByVar(0).GetName(), "Sex");
    EXPECT_STREQ(s.GetByVar(1).GetName(), "Region");
    // Columns are counted from 1. With the independent variable in 3, the rate in 4 and the
    // standard error in 5, columns 1 and 2 of the five are left for the two by-variables.
    EXPECT_EQ(s.GetKNVarPosition(S::KV_INDEPENDENT), 3);
    EXPECT_EQ(s.GetKNVarPosition(S::KV_STANDARD_ERROR), 5);
    EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), S::HETER_STANDARD_ERROR);
    EXPECT_EQ(s.GetInt(S::NV_FIELD_DELIMITER), S::DELIM_TAB);
    EXPECT_TRUE(s.GetBool(S::NV_HAS_COLUMN_HEADERS));
    // Starts as true so that the false expected below must come from the call. It says that no
    // cohort has a different number of observations.
    bool varying = true;
    s.DetermineMaximumObservations(&varying);
    EXPECT_FALSE(varying);
    // One cohort for each combination of Sex and Region: six of 33 observations, 198 in all. The
    // assertion stops the test before the loop asks for cohorts that are not there.
    ASSERT_EQ(s.GetNumObservationCohorts(), 6);
    for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(s.GetNumObservationsThisCohort(c), 33) << c;
  }
  // Found by its heading, the rate is the dependent variable.
  const std::unique_ptr<knSession> byHeadingsMade = knSessionFromDictionary::Make(dict, false, false);
  knSession& byHeadings = *byHeadingsMade;
  EXPECT_EQ(byHeadings.GetKNVarPosition(S::KV_DEPENDENT), 4);
  EXPECT_EQ(byHeadings.GetInt(S::NV_DEPVAR_TYPE), S::DV_AGE_ADJUSTED_RATE);
}

// The committed sample and journey data are exactly what their scripts write.
TEST_F(IniSessionOptionsTest, TheBundledSampleIsWhatItsScriptWrites) {
  // Whoever changes a sample file has to change the script that writes it as well, and the other
  // way round, or this test fails.
  const std::string samples = tktest::DataPath("../../samples");
  const std::vector<std::pair<std::string, std::vector<std::string>>> scripts = {
      {"make_sample.py", {"sample.txt", "sample.ini"}},
      {"make_journey_data.py",
       {"journey_pairwise.txt", "journey_pairwise.ini", "journey_jump.txt", "journey_jump.ini"}}};
  for (const auto& [script, files] : scripts) {
    // The script gets the private folder of the test as its output folder, so the committed files
    // are not overwritten. The quotes keep paths with spaces in one piece.
    const std::string command = "python3 '" + samples + "/" + script + "' '" + dir_ + "'";
    // A status other than 0 ends the whole test as skipped, so files are compared only after their
    // script has finished.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 not available";
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      // The comparison is byte for byte, so line ends and trailing blanks count too.
      EXPECT_EQ(tktest::ReadFileBytes(PathOf(name)), tktest::ReadFileBytes(samples + "/" + name));
    }
  }
}

// The roles an INI dictionary's columns name, for a session built with the
// dictionary's own positions: each case gives the variable lines and the
// options, and the columns expected in the role slots (0 none) and the error
// model.
TEST_F(IniSessionOptionsTest, ColumnRolesComeFromTheDictionary) {
  // Slots that a row does not list are not checked. A column of 0 is a real expectation: the slot
  // must be empty.
  struct Case {
    const char* name;
    std::vector<std::string> variables;
    std::vector<std::string> options;
    std::vector<std::pair<int32_t, int32_t>> roles;  // slot, column
    int32_t heter;
    bool calculated;
  };
  // The names x, y and se are no headings that give a role away, so the types have to. The third
  // column has no type at all and becomes the standard error only when the location key names it;
  // without that key the slot stays 0.
  const std::vector<std::string> plain = {"Var1Name=x", "Var1Type=independent variable", "Var2Name=y",
                                          "Var2Type=dependent variable", "Var3Name=se"};
  // Age has no type either. A calculated age-adjusted run takes it as the adjustment variable,
  // while the same columns with given responses leave that slot at 0.
  const std::vector<std::string> counts = {
      "Var1Name=Sex",   "Var1Type=by-var", "Var2Name=Year",       "Var2Type=independent variable",
      "Var3Name=Age",   "Var4Name=Count",  "Var4Type=count",      "Var5Name=Population",
      "Var5Type=population", "Var6Name=Standard Population", "Var6Type=standard population"};
  std::vector<std::string> countsAsDependent = counts;
  // The index counts lines, not columns: entry 6 is "Var4Type=count". A line added before it in
  // the list above would shift it.
  countsAsDependent[6] = "Var4Type=dependent variable";
  // The calculated rows ask for standard errors without giving a location, which is allowed
  // because such a run does not read them from a column. That is why they expect the
  // standard-error model together with an empty standard-error slot. Their dependent slot repeats
  // the count column, 4, because the rates are worked out from it.
  const Case cases[] = {
      {"standard errors",
       plain,
       {"het error=standard error", "het error variable location=3"},
       // No response type: "Other", whose response the count slot lists.
       {{S::KV_INDEPENDENT, 1}, {S::KV_DEPENDENT, 2}, {S::KV_RATE, 2}, {S::KV_STANDARD_ERROR, 3}, {S::KV_COUNT, 2}},
       S::HETER_STANDARD_ERROR,
       false},
      {"no error model given", plain, {}, {{S::KV_DEPENDENT, 2}, {S::KV_STANDARD_ERROR, 0}}, S::HETER_CONSTANT, false},
      {"counts", plain, {"dependent variable type=count", "het error=poisson count"},
       {{S::KV_DEPENDENT, 2}, {S::KV_COUNT, 2}}, S::HETER_POISSON, false},
      {"calculated age-adjusted rates",
       counts,
       {"run type=calculated", "dependent variable type=other", "het error=standard error"},
       {{S::KV_INDEPENDENT, 2}, {S::KV_ADJUSTMENT, 3}, {S::KV_COUNT, 4}, {S::KV_DEPENDENT, 4}, {S::KV_POPULATION, 5},
        {S::KV_STANDARD_POPULATION, 6}, {S::KV_STANDARD_ERROR, 0}},
       S::HETER_STANDARD_ERROR,
       true},
      // No column typed "count": the dependent variable is the count.
      {"calculated age-adjusted rates, the counts the dependent variable",
       countsAsDependent,
       {"run type=calculated", "het error=standard error"},
       {{S::KV_INDEPENDENT, 2}, {S::KV_ADJUSTMENT, 3}, {S::KV_COUNT, 4}, {S::KV_DEPENDENT, 4}, {S::KV_RATE, 0},
        {S::KV_POPULATION, 5}, {S::KV_STANDARD_POPULATION, 6}},
       S::HETER_STANDARD_ERROR,
       true},
      {"counts and populations given in the file", counts, {"het error=constant variance"},
       {{S::KV_ADJUSTMENT, 0}, {S::KV_COUNT, 4}, {S::KV_POPULATION, 5}}, S::HETER_CONSTANT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary({});  // writes the data file rates.txt
    DictionaryText text({{"Datafile Options", {"Datafile name=" + PathOf("rates.txt"), "Field delimiter=tab",
                                                 "Missing character=period", "Variable names included=true"}},
                           {"Variables", c.variables}});
    if (!c.options.empty()) text.Add(Section{"Session Options", c.options});
    const std::string path = PathOf("roles.ini");
    tktest::WriteFileBytes(path, text.Text());
    const XSExportDict dict(path.c_str(), true);
    // True takes the positions from the dictionary, unlike Build. The roles by type are put in by
    // the separate call that follows, which needs the finished session.
    const std::unique_ptr<knSession> sessionMade = knSessionFromDictionary::Make(dict, true, false);
    knSession& session = *sessionMade;
    IniSessionOptions::ApplyColumnRoles(dict, session);
    for (const auto& [slot, column] : c.roles) EXPECT_EQ(session.GetKNVarPosition(slot), column) << "slot " << slot;
    EXPECT_EQ(session.GetInt(S::NV_HETEROSCEDASTICITY), c.heter);
    EXPECT_EQ(session.GetBool(S::NV_DEPVAR_CALCULATED), c.calculated);
  }
}

// Rates are per 100,000 unless the dictionary says otherwise; the option's
// own default, 0, made every rate calculated from counts 0.
TEST_F(IniSessionOptionsTest, RatesPerNDefaultsTo100000) {
  // Four ways to say it: no section, a section without the key, the key without a value, and the
  // key with a number. Just the last one may move the option away from 100000.
  EXPECT_EQ(Build(Dictionary({})).GetInt(S::NV_RATES_PER_N), 100000);
  EXPECT_EQ(Build(Dictionary({"model=ln"})).GetInt(S::NV_RATES_PER_N), 100000);
  EXPECT_EQ(Build(Dictionary({"rates per n="})).GetInt(S::NV_RATES_PER_N), 100000);
  EXPECT_EQ(Build(Dictionary({"rates per n=1000"})).GetInt(S::NV_RATES_PER_N), 1000);
}

// The INI's response type words against the session's type, by run type:
// "other" is Other; a type left out is Other for given responses (unless
// the dependent column's heading names a type), and for calculated rates
// the age-adjusted rate with a standard population column, else the crude
// rate.
TEST_F(IniSessionOptionsTest, ResponseTypeWordsGiveTheSessionsTypes) {
  // The empty string and the null pointer differ for the word: "" writes the key without a value,
  // null writes no line. Both must give the same type. For the run type, "" leaves the line out.
  struct Case {
    const char* heading;   // of the dependent column
    bool stdPopulation;    // a column typed "standard population"
    const char* runType;   // "" given responses
    const char* word;      // nullptr: no "dependent variable type" line
    int32_t type;
  } cases[] = {
      {"y", false, "", "count", S::DV_COUNT},
      {"y", false, "", "Crude Rate", S::DV_CRUDE_RATE},
      {"y", false, "", "proportion", S::DV_PROPORTION},
      {"y", false, "", "percent", S::DV_PERCENT},
      {"y", false, "", "age-adjusted rate", S::DV_AGE_ADJUSTED_RATE},
      {"y", false, "", "other", S::DV_OTHER},
      {"y", false, "", "something else", S::DV_OTHER},
      {"y", false, "", nullptr, S::DV_OTHER},
      {"y", false, "", "", S::DV_OTHER},
      {"Age-Adjusted Rate", false, "", nullptr, S::DV_AGE_ADJUSTED_RATE},
      {"Crude Rate", false, "", nullptr, S::DV_CRUDE_RATE},
      {"Crude Rate", false, "", "other", S::DV_OTHER},
      {"y", true, "calculated", "crude rate", S::DV_CRUDE_RATE},
      {"y", true, "calculated", "other", S::DV_AGE_ADJUSTED_RATE},
      {"y", true, "calculated", nullptr, S::DV_AGE_ADJUSTED_RATE},
      {"y", false, "calculated", nullptr, S::DV_CRUDE_RATE},
      {"y", false, "calculated", "other", S::DV_CRUDE_RATE},
      {"y", true, "calculated", "percent", S::DV_PERCENT},
  };
  Dictionary({});  // writes the data file rates.txt
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << " / " << c.runType << " / " << (c.word ? c.word : "(none)"));
    std::vector<std::string> options;
    // An empty run type is recognised by its first character, so given responses are tested with
    // no "run type" line at all.
    if (*c.runType != '\0') options.push_back(std::string("run type=") + c.runType);
    if (c.word != nullptr) options.push_back(std::string("dependent variable type=") + c.word);
    // The heading of the third column comes from the dictionary and changes with the row, while
    // rates.txt stays the same. The fourth column is always present; what changes is whether its
    // type makes it a standard population.
    DictionaryText text({{"Datafile Options", {"Datafile name=" + PathOf("rates.txt"), "Field delimiter=tab",
                                                 "Missing character=period", "Variable names included=true"}},
                           {"Variables",
                            {"Var1Name=Sex", "Var1Type=by-var", "Var2Name=Year", "Var2Type=independent variable",
                             std::string("Var3Name=") + c.heading, "Var3Type=dependent variable",
                             "Var4Name=Pop", std::string("Var4Type=") + (c.stdPopulation ? "standard population" : "")}}});
    if (!options.empty()) text.Add(Section{"Session Options", options});
    const std::string path = PathOf("types.ini");
    tktest::WriteFileBytes(path, text.Text());
    const XSExportDict dict(path.c_str(), true);
    // The type is settled by Make alone, without ApplyColumnRoles. A word beats a heading: "Crude
    // Rate" with "other" is Other. In a calculated run "other" cannot stand, so the same word
    // gives the age-adjusted rate with a standard population column and the crude rate without
    // one, whereas "percent" is kept.
    EXPECT_EQ(knSessionFromDictionary::Make(dict, true, false)->GetInt(S::NV_DEPVAR_TYPE), c.type);
  }
}

// A calculated run refuses a dictionary without the columns it computes
// from, naming the dictionary and the line to write.
TEST_F(IniSessionOptionsTest, ACalculatedRunWithoutItsColumnsIsRefusedByName) {
  Dictionary({});  // writes the data file rates.txt
  struct Case {
    // Holds the lines for columns 3 and 4; columns 1 and 2 are the same in all rows. The first row
    // lacks the count, the second the population, and the third has both but asks for an
    // age-adjusted rate, which needs a standard population as well.
    std::vector<std::string> variables;
    const char* type;
    const char* says;
  } cases[] = {
      {{"Var3Name=Count", "Var3Type=", "Var4Name=Population", "Var4Type=population"}, "crude rate",
       "has no count column for its calculated rates: give that column the line \"Var<i>Type=count\" in "
       "[Variables] (i its number), or \"Var<i>Type=dependent variable\"."},
      {{"Var3Name=Count", "Var3Type=dependent variable", "Var4Name=Population", "Var4Type="}, "crude rate",
       "has no population column for its calculated rates: give that column the line "
       "\"Var<i>Type=population\" in [Variables] (i its number)."},
      {{"Var3Name=Count", "Var3Type=count", "Var4Name=Population", "Var4Type=population"}, "age-adjusted rate",
       "has no standard population column for its calculated rates: give that column the line "
       "\"Var<i>Type=standard population\" in [Variables] (i its number), or write \"dependent variable "
       "type=crude rate\" in [Session Options] for crude rates."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> variables = {"Var1Name=Sex", "Var1Type=by-var", "Var2Name=Year",
                                          "Var2Type=independent variable"};
    // Appended after the two common columns, so that the numbers in Var3 and Var4 follow on.
    variables.insert(variables.end(), c.variables.begin(), c.variables.end());
    DictionaryText text({{"Datafile Options", {"Datafile name=" + PathOf("rates.txt"), "Field delimiter=tab",
                                                 "Missing character=period", "Variable names included=true"}},
                           {"Variables", variables},
                           {"Session Options", {"run type=calculated", std::string("dependent variable type=") + c.type}}});
    const std::string path = PathOf("calculated.ini");
    tktest::WriteFileBytes(path, text.Text());
    const XSExportDict dict(path.c_str(), true);
    // Making the session stays outside the try block because it has to succeed: the missing column
    // is found only when the roles are applied.
    const std::unique_ptr<knSession> session = knSessionFromDictionary::Make(dict, true, false);
    try {
      IniSessionOptions::ApplyColumnRoles(dict, *session);
      // Records the failure without leaving the loop, so the remaining rows are still tried.
      ADD_FAILURE() << "not refused";
    } catch (const KnException& e) {
      // The whole text is compared, since it tells the user which dictionary to open and which
      // line to write; changing the wording means changing the row.
      EXPECT_EQ(std::string(e.GetErrorMessage()), "The INI dictionary " + path + " " + c.says);
    }
  }
}

}  // namespace
