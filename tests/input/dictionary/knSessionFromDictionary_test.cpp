// knSessionFromDictionary: sessions built from a dictionary, the export
// dictionary (roles from the column headings) and the earlier record form.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DictionaryFixture.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/XSUserDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

using dicttest::DictionaryText;
using dicttest::Section;
using S = knSession;

// Expected as the second half of the error for a bad missing-value character, not as a message of
// its own.
constexpr const char kNotSupported[] =
    "This version of the Quarnel dictionary is not supported by the current version of Trendknot.\n";
constexpr const char kIndependentRequired[] =
    "The independent variable (e.g. year) is required and must be the data column just before the Quarnel "
    "statistics (rate, se, or count).\n\nPlease use the export feature of Quarnel to create a new data file.  On "
    "the Quarnel Table tab put all table variables in the row dimension. List the Independent variable (year) "
    "last.\n";
constexpr const char kNumericIndependent[] =
    "The independent variable (e.g. year) must be a numeric value.\n\n Please use the export feature of Quarnel to "
    "create a new data file. On the Quarnel Table tab put all table variables in the row dimension. List the "
    "Independent variable (year) last and export as a numeric value";
constexpr const char kAdjustmentIssue[] =
    "Trendknot detected Count, Population and Standard Population variables but there appears to be an issue "
    "with the Adjustment Variable.\n\nPlease double check your Quarnel session and make sure the Adjustment "
    "Variable (typically an age variable) is listed last on the Table tab, right below the Independant Variable "
    "(typically a time variable).";

// One column of an export dictionary: its heading and format lines.
struct Column {
  std::string name;
  std::vector<std::string> format;  // "value=label"
};

// Builds format lines that label zero-based values with consecutive years, so YearFormat(2000, 3)
// gives "0=2000", "1=2001" and "2=2002". The count should normally match the number of data lines
// a test asks Export for.
std::vector<std::string> YearFormat(int first, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::to_string(i) + "=" + std::to_string(first + i));
  return lines;
}

class knSessionFromDictionaryTest : public tktest::TempDir {
 public:
  // An export dictionary of the given session type and columns; the data
  // file holds dataLines lines of placeholder values (one cohort).
  DictionaryText Export(const std::string& type, const std::vector<Column>& columns, int dataLines = 12) {
    // The path is the same for every call within a test, so a later Export overwrites this data. A
    // session that reads it has to be built before the next call, which is why the tests nest
    // Export inside FromExport.
    const std::string data = PathOf("data.txt");
    std::string text;
    for (int i = 0; i < dataLines; ++i) {
      // By-variables stay constant, so the whole file is one cohort.
      for (size_t c = 0; c < columns.size(); ++c) {
        // The last column holds the row number and the others hold 0. With three columns, row 5
        // becomes "0", "0", "5" separated by tabs.
        text += (c ? "\t" : "") + std::to_string(c + 1 == columns.size() ? i : 0);
      }
      text += "\n";
    }
    tktest::WriteFileBytes(data, text);
    // A baseline that loads without error for supported session types and columns. The error cases
    // start from it and change single entries with Set, so what they change is what triggers the
    // message.
    DictionaryText dict({
        {"System", {"Output filename=" + data}},
        {"Session Options", {"Type=" + type}},
        {"Export Options",
         {"Variable format=numeric", "Field delimiter=tab", "Missing character=period",
          "Remove thousands separators=true", "Flags included=false", "Variable names included=false"}},
        {"Variables", {}},
    });
    for (size_t i = 0; i < columns.size(); ++i) {
      // Variables are numbered from 1, which is also how the tests count positions: columns[0] is
      // Var1Name and position 1. A column without format lines gets no section at all, not an
      // empty one.
      dict.Set("Variables", "Var" + std::to_string(i + 1) + "Name", columns[i].name);
      if (!columns[i].format.empty()) dict.Add(Section{"Format=" + columns[i].name, columns[i].format});
    }
    return dict;
  }

 protected:
  std::string Write(const DictionaryText& dict) {
    const std::string path = PathOf("export.dic");
    tktest::WriteFileBytes(path, dict.Text());
    return path;
  }
  // The session stays with the fixture: a copy would not carry the load
  // errors and import flags.
  const knSession& FromExport(const DictionaryText& dict, bool ignoreStdPop = false) {
    const XSExportDict read(Write(dict).c_str(), false);
    made_.push_back(knSessionFromDictionary::Make(read, false, ignoreStdPop));
    return *made_.back();
  }

 private:
  // Owns the sessions handed out by FromExport and must not be cleared during a test, since the
  // callers hold plain references into it.
  std::vector<std::unique_ptr<knSession>> made_;
};

// Collects one-based column positions in the order the session keeps its by-variables, so
// comparisons check the order as well as the content.
std::vector<int32_t> ByVarPositions(const knSession& s) {
  std::vector<int32_t> positions;
  for (int16_t i = 0; i < s.GetNumByVars(); ++i) positions.push_back(s.GetByVar(i).GetPosition());
  return positions;
}

// Needs a session whose independent variable has a format, since the pointer is used without a
// check. The labels are those after loading, with any marks the session added to them.
std::vector<std::string> IndependentLabels(const knSession& s) {
  std::vector<std::string> labels;
  const KnFormat* format = s.GetKNVar(S::KV_INDEPENDENT).GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) labels.push_back(format->GetLabel(i).GetCString());
  return labels;
}

// Every option, string, variable, role and by-variable of two sessions.
void ExpectSameSession(const knSession& a, const knSession& b) {
  for (int32_t id = 0; id < S::NUM_NUMERIC_OPTIONS; ++id) {
    SCOPED_TRACE("numeric option " + std::to_string(id));
    // The option's type code picks the getter: 1 is a bool, 2 a double and 3 an integer. Ids with
    // another code are skipped, so they play no part in the comparison.
    switch (S::GetOptionType(id)) {
      case 1:
        EXPECT_EQ(a.GetBool(id), b.GetBool(id));
        break;
      case 2:
        EXPECT_EQ(a.GetDouble(id), b.GetDouble(id));
        break;
      case 3:
        EXPECT_EQ(a.GetInt(id), b.GetInt(id));
        break;
      default:
        break;
    }
  }
  for (int32_t id = 0; id < S::NUM_STRING_OPTIONS; ++id) {
    SCOPED_TRACE("string option " + std::to_string(id));
    KnString x;
    KnString y;
    EXPECT_STREQ(a.GetString(id, x), b.GetString(id, y));
  }
  // Fatal on a mismatch, because the loop below uses the count of one session to index the other.
  ASSERT_EQ(a.GetNumVars(), b.GetNumVars());
  for (int16_t i = 0; i < a.GetNumVars(); ++i) {
    SCOPED_TRACE("variable " + std::to_string(i));
    EXPECT_TRUE(a.GetVar(i) == b.GetVar(i)) << a.GetVar(i).GetName() << " / " << b.GetVar(i).GetName();
  }
  // Roles are compared by position, so a role left unassigned in one session must be unassigned in
  // the other too.
  for (int32_t role = 0; role < S::NUM_ROLES; ++role) {
    SCOPED_TRACE("role " + std::to_string(role));
    EXPECT_EQ(a.GetKNVarPosition(role), b.GetKNVarPosition(role));
  }
  EXPECT_EQ(ByVarPositions(a), ByVarPositions(b));
  EXPECT_EQ(a.IsLoadError(), b.IsLoadError());
  EXPECT_EQ(a.GetNumTrendLines(), b.GetNumTrendLines());
}

TEST_F(knSessionFromDictionaryTest, StatisticCodesOfHeadings) {
  const struct {
    const char* heading;
    int32_t code;
  } cases[] = {
      {"Count", 0},           {" crude rate ", 3},          {"Std Pop", 11},
      {"Standard Population", 11}, {"Age-Adjusted Rate/Trend", 6}, {"Delay Cum Column Percent", 29},
      {"DELAY SE/P-VALUE", 35},    {"Disparity", 41},               {"Year of diagnosis", 42},
      {"", 42},
  };
  // Matching ignores case and outer spaces, so " crude rate " gives 3, and synonyms share a code:
  // "Std Pop" and "Standard Population" both give 11. A heading that is no statistic, the empty
  // one included, gives 42, which marks a table column such as a year.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    EXPECT_EQ(knSessionFromDictionary::GetStatType(KnString(c.heading)), c.code);
  }
}

// Describes an export and the session expected from it. Positions count columns from 1, and a role
// expected at 0 must be unassigned.
struct RoleCase {
  const char* name;
  std::string type;
  std::vector<Column> columns;
  std::vector<int32_t> byVars;
  std::vector<std::pair<int32_t, int32_t>> roles;  // role, position
  int32_t heter;
  int32_t depVarType;
  bool calculated;
};

// Statistic headings take their own roles, and the table columns before them share out the rest.
// Normally the last table column is the independent variable and the earlier ones are
// by-variables. With count, population and standard population together, the last one is the
// adjustment variable instead: for Sex, Year, Age and the three statistics, Sex is the
// by-variable, Year at 2 is independent, Age at 3 adjusts, and no dependent column exists because
// the rate is calculated.
TEST_F(knSessionFromDictionaryTest, ColumnRolesFollowTheHeadings) {
  const std::vector<RoleCase> cases = {
      {"frequency count",
       "Frequency",
       {{"Year", YearFormat(2000, 12)}, {"COUNT", {}}},
       {},
       {{S::KV_INDEPENDENT, 1}, {S::KV_DEPENDENT, 2}, {S::KV_COUNT, 2}},
       1,
       0,
       false},
      {"age-adjusted rates to calculate",
       "Rate",
       {{"Sex", {"0=Male", "1=Female"}},
        {"Year", YearFormat(2000, 12)},
        {"Age", {"0=00-04", "1=05-09"}},
        {"COUNT", {}},
        {"POPULATION", {}},
        {"STANDARD POPULATION", {}}},
       {1},
       {{S::KV_INDEPENDENT, 2},
        {S::KV_ADJUSTMENT, 3},
        {S::KV_COUNT, 4},
        {S::KV_POPULATION, 5},
        {S::KV_STANDARD_POPULATION, 6},
        {S::KV_DEPENDENT, 0}},
       2,
       0,
       true},
      {"crude rate with standard error",
       "Rate",
       {{"Sex", {"0=Male", "1=Female"}}, {"Year", YearFormat(2000, 12)}, {"Crude Rate", {}}, {"Standard Error", {}}},
       {1},
       {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_RATE, 3}, {S::KV_STANDARD_ERROR, 4}},
       2,
       1,
       false},
      {"crude rate/trend",
       "Rate",
       {{"Year", YearFormat(2000, 12)}, {"Crude Rate/Trend", {}}},
       {},
       {{S::KV_INDEPENDENT, 1}, {S::KV_DEPENDENT, 2}, {S::KV_RATE, 2}},
       0,
       1,
       false},
      {"age-adjusted rate without standard error",
       "Rate",
       {{"Race", {"1=White", "2=Black"}}, {"Sex", {"0=Male", "1=Female"}}, {"Year", YearFormat(2000, 12)},
        {"Age-Adjusted Rate", {}}},
       {1, 2},
       {{S::KV_INDEPENDENT, 3}, {S::KV_DEPENDENT, 4}, {S::KV_RATE, 4}},
       0,
       4,
       false},
      {"count with population: Poisson variance of a rate",
       "Rate",
       {{"Year", YearFormat(2000, 12)}, {"Count", {}}, {"Population", {}}},
       {},
       {{S::KV_INDEPENDENT, 1}, {S::KV_DEPENDENT, 2}, {S::KV_COUNT, 2}, {S::KV_POPULATION, 3}},
       4,
       0,
       false},
      {"disparity",
       "Disparity",
       {{"Year", YearFormat(2000, 12)}, {"Disparity", {}}, {"Standard Error", {}}},
       {},
       {{S::KV_INDEPENDENT, 1}, {S::KV_DEPENDENT, 2}, {S::KV_COUNT, 2}, {S::KV_DISPARITY, 2}, {S::KV_STANDARD_ERROR, 3}},
       2,
       5,
       false},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const knSession& s = FromExport(Export(c.type, c.columns));
    // Fatal, since the positions checked below mean nothing for a session that failed to load.
    ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
    EXPECT_EQ(ByVarPositions(s), c.byVars);
    for (const auto& [role, position] : c.roles) {
      SCOPED_TRACE("role " + std::to_string(role));
      EXPECT_EQ(s.GetKNVarPosition(role), position);
    }
    // The variance option follows from the statistics found: a standard error column gives 2, a
    // rate without one gives 0, a lone count gives 1 and a count with a population gives 4. The
    // calculated rate also gives 2, although it has no standard error column.
    EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), c.heter);
    EXPECT_EQ(s.GetInt(S::NV_DEPVAR_TYPE), c.depVarType);
    EXPECT_EQ(s.GetBool(S::NV_DEPVAR_CALCULATED), c.calculated);
    EXPECT_EQ(s.GetInt(S::NV_FIELD_DELIMITER), S::DELIM_TAB);
    EXPECT_EQ(s.GetInt(S::NV_MISSING_CHAR), S::MISSING_PERIOD);
    // This option depends on the session type in the dictionary, not on the column headings.
    EXPECT_EQ(s.GetBool(S::NV_OPT55), c.type == "Disparity");
    EXPECT_EQ(s.GetNumVars(), static_cast<int32_t>(c.columns.size()));
    // Twelve observations in the first cohort support two trendknots.
    EXPECT_EQ(s.GetInt(S::NV_MAX_KNOTS), 2);
  }
}

// A delay statistic is recognised by its heading, and what stands beside it decides the mode.
// "Crude Rate" with "Delay Crude Rate" gives both delay and non-delay, with the delay column at 3
// as the dependent. "Count" with "Delay Count" gives the same mode but keeps the plain count at 2
// as the dependent. A delay count alone gives the delay-adjusted mode and is the dependent itself.
TEST_F(knSessionFromDictionaryTest, DelayStatisticsSetTheDelayOptions) {
  const struct {
    const char* name;
    std::vector<Column> columns;
    int32_t delayVarType;
    int32_t delayMode;
    int32_t dependent;
    int32_t depVarType;
  } cases[] = {
      {"delay crude rate beside the crude rate",
       {{"Year", YearFormat(2000, 12)}, {"Crude Rate", {}}, {"Delay Crude Rate", {}}},
       1,
       S::DELAY_AND_NON_DELAY,
       3,
       1},
      {"delay rate beside the age-adjusted rate",
       {{"Year", YearFormat(2000, 12)}, {"Age-Adjusted Rate", {}}, {"Delay Rate", {}}},
       0,
       S::DELAY_ADJUSTED,
       3,
       4},
      {"delay count beside the count",
       {{"Year", YearFormat(2000, 12)}, {"Count", {}}, {"Delay Count", {}}},
       6,
       S::DELAY_AND_NON_DELAY,
       2,
       0},
      {"delay count alone",
       {{"Year", YearFormat(2000, 12)}, {"Delay Count", {}}},
       6,
       S::DELAY_ADJUSTED,
       2,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const knSession& s = FromExport(Export("Rate", c.columns));
    ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
    EXPECT_EQ(s.GetInt(S::NV_DELAY_DATA), 1);
    EXPECT_EQ(s.GetInt(S::NV_DELAY_VAR_TYPE), c.delayVarType);
    EXPECT_EQ(s.GetInt(S::NV_DELAY_MODE), c.delayMode);
    // In the two rate cases position 3 is the delay column, so the delay rate takes over the
    // dependent role from the ordinary rate at 2.
    EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), c.dependent);
    EXPECT_EQ(s.GetInt(S::NV_DEPVAR_TYPE), c.depVarType);
  }
}

TEST_F(knSessionFromDictionaryTest, IndependentLabelsMarkRangesAndTrendLines) {
  {
    SCOPED_TRACE("ranges and totals");
    const knSession& s = FromExport(
        Export("Rate", {{"Year", {"0=1975", "1=1976", "2=1975-1979", "3=Total"}}, {"Crude Rate", {}}}, 4));
    ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
    // Labels that are not a single year stay in the format but are marked as unused. Here the
    // range and the total are marked, which makes two trend lines, and "Total" comes back in lower
    // case.
    EXPECT_EQ(IndependentLabels(s), (std::vector<std::string>{"1975", "1976", "1975-1979 (not used in calculations)",
                                                              "total (not used in calculations)"}));
    EXPECT_EQ(s.GetInt(S::NV_NUM_TREND_LINES), 2);
    EXPECT_EQ(s.GetNumTrendLines(), 2);
    EXPECT_TRUE(s.GetFoundRangesInIndepVar());
  }
  {
    SCOPED_TRACE("trend export");
    const knSession& s = FromExport(Export(
        "Rate", {{"Year", {"0=1975 Rate", "1=1976 Rate", "2=1975-1976 APC", "3=Trend PC"}}, {"Crude Rate/Trend", {}}},
        4));
    ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
    // In a trend export the word "Rate" is stripped, so "1975 Rate" becomes "1975", while the APC
    // and PC lines keep their wording and only gain the mark. They count as trend lines, again
    // two.
    EXPECT_EQ(IndependentLabels(s), (std::vector<std::string>{"1975", "1976", "1975-1976 APC (not used in calculations)",
                                                              "Trend PC (not used in calculations)"}));
    EXPECT_EQ(s.GetInt(S::NV_NUM_TREND_LINES), 2);
    // The years in "1975-1976 APC" do not set the range flag, unlike the plain "1975-1979" above,
    // so a span on a trend line is kept apart from a real range.
    EXPECT_FALSE(s.GetFoundRangesInIndepVar());
  }
  {
    SCOPED_TRACE("a period inside a year is ignored");
    const knSession& s = FromExport(Export("Rate", {{"Year", {"0=2000.5", "1=2001"}}, {"Crude Rate", {}}}, 2));
    EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
  }
}

// The dictionary is given as a function and not as a value, because Export writes the shared data
// file. Deferring the call to the loop means the file on disk belongs to the case being run.
struct LoadErrorCase {
  const char* name;
  std::function<DictionaryText(knSessionFromDictionaryTest&)> dict;
  std::string text;
  bool countPopStdFound;
};

TEST_F(knSessionFromDictionaryTest, DictionaryProblemsBecomeLoadErrors) {
  // The functions below capture this by reference, so it has to stay in the same scope as the
  // table and the loop that calls them.
  const std::vector<Column> crudeRate = {{"Year", YearFormat(2000, 12)}, {"Crude Rate", {}}};
  const std::vector<LoadErrorCase> cases = {
      {"case listing session",
       [&](knSessionFromDictionaryTest& t) { return t.Export("Case Listing", crudeRate); },
       "Only Quarnel dictionaries from Rate and Frequency sessions or Ombrix Disparity session are supported.\n",
       false},
      {"semicolon with a dash for missing values",
       [&](knSessionFromDictionaryTest& t) {
         // The expected text joins two sentences: the complaint about the dash comes first, then
         // the general one about an unsupported dictionary.
         return t.Export("Rate", crudeRate)
             .Set("Export Options", "Field delimiter", "semi-colon")
             .Set("Export Options", "Missing character", "-");
       },
       std::string("Invalid missing character specified in the export dictionary (period, space, and NA are valid). "
                   " \n") +
           kNotSupported,
       false},
      {"comma with thousands separators",
       [&](knSessionFromDictionaryTest& t) {
         // Flags are switched on here as well, yet the text expected is just the one about commas,
         // so that check takes precedence over the flags check.
         return t.Export("Rate", crudeRate)
             .Set("Export Options", "Field delimiter", "comma")
             .Set("Export Options", "Remove thousands separators", "false")
             .Set("Export Options", "Flags included", "true");
       },
       "The input data file can not include commas as thousands separators if commas are used as the field "
       "delimiter.  \nPlease use the export feature of Quarnel to create a new data file.  Check 'Remove All "
       "Thousands Separators' or use a field delimiter other than the comma.\n",
       false},
      {"flags included",
       [&](knSessionFromDictionaryTest& t) {
         // The value is upper case on purpose: "TRUE" must be understood in the same way as
         // "true".
         return t.Export("Rate", crudeRate).Set("Export Options", "Flags included", "TRUE");
       },
       "The input data file can not include flag characters.  \nPlease use the export feature of Quarnel to create "
       "a new data file. Be sure to check 'Remove Flags' on the Quarnel export dialog.\n",
       false},
      {"quoted labels",
       [&](knSessionFromDictionaryTest& t) {
         return t.Export("Rate", crudeRate).Set("Export Options", "Variable format", "quotedlabels");
       },
       "The input file data file can not contain quotes around any variables.  \nPlease use the export feature of "
       "Quarnel to create a new data file.  Chose 'Output variables as - Numeric Representation'.\n",
       false},
      {"non-numeric years",
       [&](knSessionFromDictionaryTest& t) {
         // "FY2000" is not a number, which is an error in a Rate session. The same labels are
         // accepted in a Disparity session, tested separately below.
         return t.Export("Rate", {{"Year", {"0=FY2000", "1=FY2001"}}, {"Crude Rate", {}}});
       },
       kNumericIndependent, false},
      {"adjustment variable in the wrong place",
       [&](knSessionFromDictionaryTest& t) {
         // Age stands first, so Year, as the last table column, falls into the adjustment place
         // and Age becomes independent. Its labels are not numeric, but because the count,
         // population and standard population were all found, the message is about the adjustment
         // variable and not the plain numeric one.
         return t.Export("Rate", {{"Age", {"0=Infants", "1=Children"}},
                                  {"Year", YearFormat(2000, 2)},
                                  {"Count", {}},
                                  {"Population", {}},
                                  {"Standard Population", {}}});
       },
       kAdjustmentIssue, true},
  };
  for (const LoadErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const knSession& s = FromExport(c.dict(*this));
    EXPECT_TRUE(s.IsLoadError());
    // The whole text is compared, so an extra message appended by another check would fail the
    // case too.
    EXPECT_EQ(std::string(s.GetLoadErrorText()), c.text);
    EXPECT_EQ(s.GetCountPopStdFound(), c.countPopStdFound);
    EXPECT_EQ(s.GetInt(S::NV_MAX_KNOTS), 4);  // not estimated after a load error
  }
}

TEST_F(knSessionFromDictionaryTest, DisparitySessionAcceptsTextLabels) {
  // Uses the labels that stop a Rate session with the numeric-value error, so the session type
  // alone makes the difference.
  const knSession& s = FromExport(Export("Disparity", {{"Group", {"0=FY2000", "1=FY2001"}}, {"Disparity", {}}}, 2));
  EXPECT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
  EXPECT_TRUE(s.GetBool(S::NV_OPT55));
}

TEST_F(knSessionFromDictionaryTest, IgnoringTheStandardPopulationKeepsAgeAsAByVariable) {
  // The statistics start at column 3, which leaves Year at 1 and Age at 2 as the table columns.
  const std::vector<Column> columns = {{"Year", YearFormat(2000, 12)},
                                       {"Age", {"0=00-04", "1=05-09"}},
                                       {"Age-Adjusted Rate", {}},
                                       {"Count", {}},
                                       {"Population", {}},
                                       {"Standard Population", {}}};
  const knSession& s = FromExport(Export("Rate", columns), true);
  // Without the standard population Age is the last table column, so it
  // becomes the independent variable and Year a by-variable.
  EXPECT_FALSE(s.GetBool(S::NV_DEPVAR_CALCULATED));
  EXPECT_EQ(ByVarPositions(s), std::vector<int32_t>{1});
  EXPECT_EQ(s.GetKNVarPosition(S::KV_INDEPENDENT), 2);
  EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 3);
}

// Regression: with the standard population ignored (the user declined to
// calculate age-adjusted rates) its column still took the standard
// population role, so the count, population and standard population roles
// were set as for a calculation: no dependent variable and a standard-error
// model without a standard-error column. Ignored, the count is the dependent
// variable with the Poisson variance of a rate.
TEST_F(knSessionFromDictionaryTest, IgnoredStandardPopulationGivesACountWithPopulationSession) {
  // These are the headings that give the adjustment error when the standard population is used.
  // With it ignored no adjustment variable is taken out, so Year at 2 is independent and Age at 1
  // becomes a by-variable, whose text labels are allowed.
  const std::vector<Column> columns = {{"Age", {"0=Infants", "1=Children"}},
                                       {"Year", YearFormat(2000, 12)},
                                       {"Count", {}},
                                       {"Population", {}},
                                       {"Standard Population", {}}};
  const knSession& s = FromExport(Export("Rate", columns), true);
  ASSERT_FALSE(s.IsLoadError()) << s.GetLoadErrorText();
  EXPECT_FALSE(s.GetCountPopStdFound());
  EXPECT_FALSE(s.GetBool(S::NV_DEPVAR_CALCULATED));
  EXPECT_EQ(ByVarPositions(s), std::vector<int32_t>{1});
  EXPECT_EQ(s.GetKNVarPosition(S::KV_INDEPENDENT), 2);
  EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 3);
  EXPECT_EQ(s.GetKNVarPosition(S::KV_COUNT), 3);
  EXPECT_EQ(s.GetKNVarPosition(S::KV_POPULATION), 4);
  // Position 0 means that no column holds the role, although the file still has the column at 5.
  EXPECT_EQ(s.GetKNVarPosition(S::KV_STANDARD_POPULATION), 0);
  EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), S::HETER_POISSON_CRUDE_RATE);
  EXPECT_EQ(s.GetInt(S::NV_DEPVAR_TYPE), S::DV_COUNT);
}

// Regression: a dictionary with no table column at all used to remove the
// last by-variable position from an empty list, so the user saw an index
// error instead of the message that the independent variable is missing.
TEST_F(knSessionFromDictionaryTest, NoTableColumnGivesTheIndependentVariableLoadError) {
  // Both headings are statistics, so no column is left to be independent. That is reported as a
  // load error on a finished session, not as an exception.
  const knSession& s = FromExport(Export("Rate", {{"Crude Rate", {}}, {"Standard Error", {}}}));
  EXPECT_TRUE(s.IsLoadError());
  EXPECT_EQ(std::string(s.GetLoadErrorText()), kIndependentRequired);
  EXPECT_EQ(s.GetNumByVars(), 0);
}

TEST_F(knSessionFromDictionaryTest, DictionaryWithoutStatisticsRaises) {
  try {
    // Both columns are table columns, so there is nothing to take as the dependent variable.
    // Unlike the load errors above this one is thrown, and no session is added to the fixture.
    FromExport(Export("Rate", {{"Sex", {"0=Male"}}, {"Year", YearFormat(2000, 12)}}));
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Error in dictionary.  Rate, count, or disparity required.");
    EXPECT_STREQ(e.GetSource(), "SetHeterFromDict()");
    const std::string path(e.GetCallpath());
    // The call path lists the inner function before the outer one, so the position of the first
    // name must be the smaller.
    EXPECT_LT(path.find("ReadIniDictionary"), path.find("knSession(const XSExportDict & )")) << path;
  }
}

TEST_F(knSessionFromDictionaryTest, ExportSessionEqualsOneBuiltByHand) {
  const std::vector<Column> columns = {
      {"Sex", {"0=Male", "1=Female"}}, {"Year", YearFormat(2000, 12)}, {"Crude Rate", {}}, {"Standard Error", {}}};
  DictionaryText dict = Export("Rate", columns);
  // Must agree with the heading line put at the top of the data below, or the first row would be
  // read as values.
  dict.Set("Export Options", "Variable names included", "true");
  const std::string data = PathOf("data.txt");
  std::string text = "Sex\tYear\tCrude Rate\tStandard Error\n";
  // Writes two cohorts of twelve rows, one for each sex, with the year index running from 0 to 11
  // inside each.
  for (int sex = 0; sex < 2; ++sex) {
    for (int year = 0; year < 12; ++year) text += std::to_string(sex) + "\t" + std::to_string(year) + "\t5.5\t0.1\n";
  }
  // Replaces the placeholder rows that Export already wrote to this path. It has to happen before
  // FromExport, which reads the file while building the session.
  tktest::WriteFileBytes(data, text);
  const knSession& fromDict = FromExport(dict);
  ASSERT_FALSE(fromDict.IsLoadError()) << fromDict.GetLoadErrorText();

  knSession byHand;
  byHand.SetString(S::SV_INPUT_FILE, data.c_str());
  byHand.SetInt(S::NV_FIELD_DELIMITER, S::DELIM_TAB);
  byHand.SetInt(S::NV_MISSING_CHAR, S::MISSING_PERIOD);
  byHand.SetBool(S::NV_HAS_COLUMN_HEADERS, true);
  // Reads the columns from the file, so the path, the delimiter and the heading option have to be
  // set before this call.
  byHand.CreateVariblesFromDataFile();
  KnFormat sex;
  sex.AddLine("0", "Male", -1);
  sex.AddLine("1", "Female", -1);
  KnFormat year;
  for (int i = 0; i < 12; ++i) year.AddLine(std::to_string(i).c_str(), std::to_string(2000 + i).c_str(), -1);
  // The names are the dictionary section headings with their brackets, so that the hand-made
  // formats mirror the loaded ones.
  for (KnFormat* f : {&sex, &year}) f->SetName(f == &sex ? "[Format=Sex]" : "[Format=Year]");
  // GetVar counts from 0 while role positions count from 1: Year is GetVar(1) here and position 2
  // below.
  byHand.GetVar(0).SetFormat(&sex);
  byHand.GetVar(1).SetFormat(&year);
  byHand.SetKNVarPosition(S::KV_INDEPENDENT, 2);
  byHand.SetKNVarPosition(S::KV_RATE, 3);
  byHand.SetKNVarPosition(S::KV_DEPENDENT, 3);
  byHand.SetKNVarPosition(S::KV_STANDARD_ERROR, 4);
  byHand.AddByVar(byHand.GetVar(0));
  byHand.SetHeterOptions(S::HETER_STANDARD_ERROR);
  byHand.SetInt(S::NV_DEPVAR_TYPE, S::DV_CRUDE_RATE);
  // Comes after the roles and by-variables, because the estimate depends on how many observations
  // the first cohort has.
  byHand.SetInt(S::NV_MAX_KNOTS, byHand.GetEstimatedMaxKNsFromData());
  ExpectSameSession(fromDict, byHand);
}

TEST_F(knSessionFromDictionaryTest, IniDictionaryPositionsGiveByVariablesAndIndependent) {
  const std::string data = PathOf("rates.csv");
  std::string text = "Year,Rate,Sex,Race,Std,Cases\n";
  // Sex and Race are 1 in all seven rows, from 2000 to 2006, so they form a single cohort of seven
  // observations.
  for (int i = 0; i < 7; ++i) text += std::to_string(2000 + i) + ",1.5,1,1,10,3\n";
  tktest::WriteFileBytes(data, text);
  const std::string path = PathOf("ini.dic");
  tktest::WriteFileBytes(path, dicttest::IniDictionary(data).Text());
  // The true here and in Make selects the INI form, in which the dictionary itself states what
  // each column is for, instead of leaving that to the headings.
  const XSExportDict dict(path.c_str(), true);
  const std::unique_ptr<knSession> fromDictMade = knSessionFromDictionary::Make(dict, true, false);
  const knSession& fromDict = *fromDictMade;
  ASSERT_FALSE(fromDict.IsLoadError()) << fromDict.GetLoadErrorText();

  knSession byHand;
  byHand.SetString(S::SV_INPUT_FILE, data.c_str());
  byHand.SetInt(S::NV_FIELD_DELIMITER, S::DELIM_COMMA);
  byHand.SetInt(S::NV_MISSING_CHAR, S::MISSING_NA);
  byHand.SetBool(S::NV_HAS_COLUMN_HEADERS, true);
  byHand.CreateVariblesFromDataFile();
  KnFormat sex;
  sex.SetName("[Format=Sex]");
  sex.AddLine("1", "Male", -1);
  sex.AddLine("2", "Female", -1);
  byHand.GetVar(2).SetFormat(&sex);
  // The by-variables are columns 3 and 4 and come after the independent column 1, an order the
  // heading rules of an export would not give.
  byHand.AddByVar(byHand.GetVar(2));
  byHand.AddByVar(byHand.GetVar(3));
  // No rate, count or dependent role is set by hand, so the comparison also expects the loaded
  // session to leave those roles at their defaults.
  byHand.SetKNVarPosition(S::KV_INDEPENDENT, 1);
  byHand.SetInt(S::NV_MAX_KNOTS, byHand.GetEstimatedMaxKNsFromData());
  byHand.SetInt(S::NV_RATES_PER_N, 100000);  // the INI default of "rates per n"
  byHand.SetInt(S::NV_DEPVAR_TYPE, S::DV_OTHER);  // no response type given: "Other"
  ExpectSameSession(fromDict, byHand);
  EXPECT_EQ(fromDict.GetInt(S::NV_MAX_KNOTS), 1);  // seven observations
}

TEST_F(knSessionFromDictionaryTest, IniDictionaryWithoutIndependentColumnIsALoadError) {
  const std::string path = PathOf("ini.dic");
  DictionaryText text = dicttest::IniDictionary(PathOf("rates.csv"));
  // Replaces the type of the first variable, the one that serves as independent in the test above,
  // so no column is marked as independent any more. The message is the same as for an export
  // without table columns.
  text.Set("Variables", "Var1Type", "year");
  tktest::WriteFileBytes(path, text.Text());
  const XSExportDict dict(path.c_str(), true);
  const std::unique_ptr<knSession> sMade = knSessionFromDictionary::Make(dict, true, false);
  const knSession& s = *sMade;
  EXPECT_TRUE(s.IsLoadError());
  EXPECT_EQ(std::string(s.GetLoadErrorText()), kIndependentRequired);
}

// ---- the earlier dictionary record ----

class knSessionFromUserDict : public tktest::TempDir {
 protected:
  // A complete record for four columns: Sex at 1 as by-variable, Year at 2 as independent, Rate at
  // 3 and its standard error at 4. Positions count from 1. It names data.txt but does not create
  // it, and the tests change single fields of the returned record.
  XSUserDict Record() {
    XSUserDict r;
    r.bNamesIncluded = true;
    r.cFieldDelimiter = '\t';
    r.cMissingChar = '.';
    r.dataFileName.SetFullPath(PathOf("data.txt").c_str());
    KnFormat sex;
    sex.AddLine("0", "Male", -1);
    // The variable keeps its own copy of the format, so the record can be returned after this
    // local one is gone.
    r.vVariables.AddElement(XSVariable("Sex", &sex));
    r.vVariables.AddElement(XSVariable("Year", nullptr));
    r.vVariables.AddElement(XSVariable("Rate", nullptr));
    r.vVariables.AddElement(XSVariable("SE", nullptr));
    r.vTableVarPositions.AddElement(1);
    r.iRatePosition1 = 3;
    r.iStdErrorPosition = 4;
    r.iIndependentPosition = 2;
    r.iErrorVarianceCode = 2;
    return r;
  }
};

TEST_F(knSessionFromUserDict, RecordSessionEqualsOneBuiltByHand) {
  // Built before data.txt is written, which shows that this path takes its variables from the
  // record and not from the data file.
  const std::unique_ptr<knSession> fromRecordMade = knSessionFromDictionary::Make(Record());
  const knSession& fromRecord = *fromRecordMade;
  EXPECT_FALSE(fromRecord.IsLoadError()) << fromRecord.GetLoadErrorText();

  const std::string data = PathOf("data.txt");
  tktest::WriteFileBytes(data, "Sex\tYear\tRate\tSE\n0\t2000\t1\t0.1\n");
  knSession byHand;
  byHand.SetString(S::SV_INPUT_FILE, data.c_str());
  // The delimiter is not set by hand; the comparison expects the default to equal the tab in the
  // record.
  byHand.SetBool(S::NV_HAS_COLUMN_HEADERS, true);
  byHand.SetInt(S::NV_MISSING_CHAR, S::MISSING_PERIOD);
  // Saved here because creating the variables from a file changes this option, and the record path
  // leaves it at its default.
  const int32_t maxKnots = byHand.GetInt(S::NV_MAX_KNOTS);
  byHand.CreateVariblesFromDataFile();
  byHand.SetInt(S::NV_MAX_KNOTS, maxKnots);  // the record path does not estimate it
  KnFormat sex;
  sex.AddLine("0", "Male", -1);
  byHand.GetVar(0).SetFormat(&sex);
  // The record path gives its sessions these fixed version strings and interval method 3, so they
  // have to be set by hand for the two to match.
  byHand.SetString(S::SV_PROGRAM_VERSION, "V5.4.0.0");
  byHand.SetString(S::SV_FILE_VERSION, "5.400");
  byHand.SetInt(S::NV_CI_METHOD, 3);
  byHand.SetKNVarPosition(S::KV_RATE, 3);
  byHand.SetKNVarPosition(S::KV_DEPENDENT, 3);
  byHand.SetKNVarPosition(S::KV_STANDARD_ERROR, 4);
  byHand.SetHeterOptions(2);
  byHand.AddByVar(byHand.GetVar(0));
  byHand.SetKNVarPosition(S::KV_INDEPENDENT, 2);
  ExpectSameSession(fromRecord, byHand);
}

// A record can name both a count and a dependent column, and the variance code decides between
// them. With the code 2 of Record, the count at 3 is replaced by the dependent at 4, and the count
// role moves there too. With code 4 the count at 3 is the dependent variable.
TEST_F(knSessionFromUserDict, RoleAssignmentsReplaceEarlierOnes) {
  XSUserDict r = Record();
  // A position of -1 means the record has no such column, so the rate no longer claims the
  // dependent role.
  r.iRatePosition1 = -1;
  r.iCountPosition = 3;
  r.iDependentPosition = 4;
  const std::unique_ptr<knSession> sMade = knSessionFromDictionary::Make(r);
  const knSession& s = *sMade;
  EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 4);
  EXPECT_EQ(s.GetKNVarPosition(S::KV_COUNT), 4);
  r.iErrorVarianceCode = 4;
  const std::unique_ptr<knSession> poissonMade = knSessionFromDictionary::Make(r);
  const knSession& poisson = *poissonMade;
  EXPECT_EQ(poisson.GetKNVarPosition(S::KV_DEPENDENT), 3);
  EXPECT_EQ(poisson.GetInt(S::NV_HETEROSCEDASTICITY), 4);
}

// Regression: an unknown delimiter or missing-value character used to map to
// code 3 without notice, so the data were split or read wrongly.
TEST_F(knSessionFromUserDict, UnknownDelimiterOrMissingCharacterIsALoadError) {
  // An empty text means the record loads without error. A character that cannot be shown in a
  // message is reported by its code, so '\x01' appears as "character code 1", while '|' is quoted
  // as it is.
  const struct {
    const char* name;
    char delimiter;
    char missing;
    int32_t delimiterCode;
    int32_t missingCode;
    const char* text;
  } cases[] = {
      {"semicolon and period", ';', '.', 3, 1, ""},
      {"comma and space", ',', ' ', 2, 0, ""},
      {"pipe", '|', '.', 0, 1, "Invalid field delimiter \"|\" specified in the dictionary (tab, space, comma, "
                              "semicolon are valid).\n"},
      {"dash for missing", ';', '-', 3, 0,
       "Invalid missing character \"-\" specified in the dictionary (period and space are valid).\n"},
      {"control character", '\x01', '.', 0, 1,
       "Invalid field delimiter character code 1 specified in the dictionary (tab, space, comma, semicolon are "
       "valid).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XSUserDict r = Record();
    r.cFieldDelimiter = c.delimiter;
    r.cMissingChar = c.missing;
    const std::unique_ptr<knSession> sMade = knSessionFromDictionary::Make(r);
    const knSession& s = *sMade;
    EXPECT_EQ(std::string(s.GetLoadErrorText()), c.text);
    EXPECT_EQ(s.IsLoadError(), *c.text != '\0');
    // The codes are checked after an error too: an unknown character falls back to 0, and a bad
    // delimiter does not stop the missing character from being converted. For missing values 0 is
    // also the code of a valid space, so the error text alone tells the two apart.
    EXPECT_EQ(s.GetInt(S::NV_FIELD_DELIMITER), c.delimiterCode);
    EXPECT_EQ(s.GetInt(S::NV_MISSING_CHAR), c.missingCode);
  }
}

TEST_F(knSessionFromUserDict, AbsentIndependentPositionRaises) {
  XSUserDict r = Record();
  // Unlike the rate position, this one may not be absent: -1 is used to look up one of the four
  // variables, so Make throws instead of recording a load error.
  r.iIndependentPosition = -1;
  try {
    knSessionFromDictionary::Make(r);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "-1 is out of bounds in vector of size 4.");
    const std::string path(e.GetCallpath());
    // Both the inner function and the outer one must appear in the path, which shows that the
    // error passed through each of them on its way out.
    EXPECT_NE(path.find("CreateSessionFromUserDict(const IniSessionDict)"), std::string::npos) << path;
    EXPECT_NE(path.find("knSession(const IniSectionDict)"), std::string::npos) << path;
  }
}

}  // namespace
