/*
 * Tests XSExportDict by building dictionary text in memory, editing one part of it, writing it to
 * a temporary folder and constructing the reader on that path. Reading happens in the constructor,
 * so a test either checks the getters of a finished object or catches the KnException the
 * constructor raised. The second constructor argument selects the mode: false reads an export
 * dictionary, true an ini dictionary with its own section of data-file options. Table-driven tests
 * start each case from a new fixture dictionary, so edits do not add up between cases.
 */
#include "input/dictionary/XSExportDict.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "DictionaryFixture.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "support/TkTestSupport.h"

namespace {

using dicttest::DictionaryText;
using dicttest::RateExportDictionary;
using dicttest::Section;

// The dictionary is a plain value class without virtual operations.
static_assert(!std::is_polymorphic_v<XSExportDict>);

// The base class supplies PathOf, which maps a plain name into the test's temporary folder. The
// helpers below build on it, so dictionary and data files of a test lie side by side unless the
// test makes subfolders.
class XSExportDictTest : public tktest::TempDir {
 protected:
  // Returns the path so the result can go straight into a constructor. With the default name,
  // repeated calls in one test write to the same path, so a dictionary must have been read before
  // the next one is written.
  std::string Write(const DictionaryText& dict, const std::string& name = "export.dic",
                    const std::string& lineEnd = "\n") {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, dict.Text(lineEnd));
    return path;
  }
  // The message of the KnException that reading raises; empty when none.
  static KnException ReadError(const std::string& path, bool ini = false) {
    // The object lives just for the length of the try block, so what is caught comes from reading
    // and not from a later getter. The exception is returned by value because the caught reference
    // ends with the handler.
    try {
      XSExportDict dict(path.c_str(), ini);
    } catch (const KnException& e) {
      return e;
    }
    // A successful read yields a default exception. Callers compare against a non-empty message,
    // so an unexpected success shows up as a failed comparison.
    return KnException();
  }
};

TEST_F(XSExportDictTest, ReadsRateExportWithFormatsAndFlags) {
  const std::string data = PathOf("rates.txt");
  tktest::WriteFileBytes(data, "0\t0\t1.5\n");
  // CR LF line ends and a byte-order mark, as the exporting package writes them.
  const std::string path = PathOf("export.dic");
  // The reader has to drop both the mark and the carriage returns. A kept mark would spoil the
  // first line of the file, and a kept carriage return would end up in values such as "Crude Rate"
  // and fail the exact comparisons below.
  tktest::WriteFileBytes(path, "\xEF\xBB\xBF" + RateExportDictionary(data).Text("\r\n"));

  XSExportDict dict(path.c_str(), false);
  EXPECT_EQ(dict.GetSessionType(), XSExportDict::RATE);
  EXPECT_EQ(dict.GetFieldDelimiter(), '\t');
  EXPECT_STREQ(dict.GetMissingString().GetCString(), ".");
  EXPECT_EQ(dict.GetVarFormat(), XSExportDict::NUMERIC);
  EXPECT_TRUE(dict.FieldsWithDelimiterInQuotes());
  EXPECT_TRUE(dict.RemoveThousandsSeparators());
  EXPECT_FALSE(dict.FlagsIncluded());
  EXPECT_FALSE(dict.VarNamesIncluded());
  EXPECT_FALSE(dict.IsGZipped());
  EXPECT_FALSE(dict.IsUnixFileFormat());
  EXPECT_STREQ(dict.GetDataFileName().GetCString(), data.c_str());
  EXPECT_STREQ(dict.GetDictionaryFileName().GetCString(), path.c_str());
  EXPECT_STREQ(dict.GetDatabaseName().GetCString(), "Incidence - 9 Registries");
  // Titles sit in a zero-based vector, so element 1 is the second title. Variables, in contrast,
  // are numbered from 1.
  ASSERT_EQ(dict.GetTitles().GetNumElements(), 2u);
  EXPECT_STREQ(dict.GetTitles().GetElement(1).GetCString(), "By sex and year");
  KnString type;
  EXPECT_STREQ(dict.GetSessionOptionsSection().GetString(type, "Type").GetCString(), "Rate");

  ASSERT_EQ(dict.GetNumVariables(), 3);
  EXPECT_STREQ(dict.GetVariable(1).GetName(), "Sex");
  EXPECT_STREQ(dict.GetVariable(2).GetName(), "Year of diagnosis");
  EXPECT_STREQ(dict.GetVariable(3).GetName(), "Crude Rate");
  // A position is the same 1-based number GetVariable takes. An unknown name gives -1 here,
  // whereas GetVariable with an unknown name raises an exception.
  EXPECT_EQ(dict.GetVariablePosition(KnString("Crude Rate")), 3);
  EXPECT_EQ(dict.GetVariablePosition(KnString("Count")), -1);

  // One calculated statistic; the two table dimensions carry the formats.
  EXPECT_EQ(dict.GetNumCalculatedVariables(), 1);
  // The three variables split into two kinds, and each kind is numbered from 1 on its own:
  // calculated variable 1 is variable 3 of the whole list, while table variable 2 is also variable
  // 2.
  EXPECT_EQ(dict.GetNumTableVariables(), 2);
  EXPECT_STREQ(dict.GetCalculatedVariable(1).GetName(), "Crude Rate");
  EXPECT_STREQ(dict.GetTableVariable(2).GetName(), "Year of diagnosis");
  EXPECT_STREQ(dict.GetTableVariable(KnString("Sex")).GetName(), "Sex");
  KnString label;
  EXPECT_STREQ(dict.GetVariable(1).GetLabel(1, label), "Female");
  EXPECT_STREQ(dict.GetVariable(KnString("Year of diagnosis")).GetLabel(2, label), "1977");
  EXPECT_EQ(dict.GetVariable(2).GetFormat().GetDataType(), 'I');
  // HasFormat has to be asked before GetFormat, which raises an exception for a variable without a
  // format, as the next test shows for this same variable.
  EXPECT_FALSE(dict.GetVariable(3).HasFormat());
}

TEST_F(XSExportDictTest, LooksUpAndRemovesVariablesWithTheirMessages) {
  XSExportDict dict(Write(RateExportDictionary(PathOf("rates.txt"))).c_str(), false);
  // The calls hold the dictionary by reference and the messages contain its sizes, so they must
  // run before RemoveVariable below. GetVariable turns its number into a vector index first: 0 is
  // reported as -1 and 4 as 3, against a range of 0 to 2. The calculated and table lookups report
  // the number as it was passed, such as 3 of 2.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"index 0", [&] { dict.GetVariable(0); }, "Index -1 out of range; vector is from 0 to 2"},
      {"index 4", [&] { dict.GetVariable(4); }, "Index 3 out of range; vector is from 0 to 2"},
      {"by name", [&] { dict.GetVariable(KnString("Age")); }, "Unable to find Variable Age in Dictionary file."},
      {"calculated by name", [&] { dict.GetCalculatedVariable(KnString("Sex")); }, "Calculated variable Sex not found."},
      {"calculated 2", [&] { dict.GetCalculatedVariable(2); },
       "Attempt to get Calculated variable 2 of 1 Calculated variables."},
      {"table by name", [&] { dict.GetTableVariable(KnString("Crude Rate")); }, "Table variable Crude Rate not found."},
      {"table 3", [&] { dict.GetTableVariable(3); }, "Attempt to get Table variable 3 of 2 Table variables."},
      {"format", [&] { dict.GetVariable(3).GetFormat(); }, "Variable \"Crude Rate\" does not have a format."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached when the call returns normally. Without it, a lookup that wrongly succeeds would
      // pass unnoticed, because the message is compared in the handler alone.
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
    }
  }

  // Removal hands the variable to the caller together with its format, and the later variables
  // move down by one. Year of diagnosis was number 2 and is number 1 from here on.
  XSVariable removed;
  dict.RemoveVariable(removed, 1);
  EXPECT_STREQ(removed.GetName(), "Sex");
  ASSERT_TRUE(removed.HasFormat());
  EXPECT_EQ(removed.GetFormat().GetNumLines(), 2);
  ASSERT_EQ(dict.GetNumVariables(), 2);
  EXPECT_STREQ(dict.GetVariable(1).GetName(), "Year of diagnosis");

  // A table variable found by name is the dictionary's own, edited in place.
  KnFormat grouped;
  grouped.AddLine("0", "1975-1977", -1);
  // The edit goes through the name lookup and is read back through the number lookup. If the name
  // lookup returned a copy, the label for 0 would not change.
  dict.GetTableVariable(KnString("Year of diagnosis")).SetFormat(grouped);
  KnString label;
  EXPECT_STREQ(dict.GetVariable(1).GetLabel(0, label), "1975-1977");
}

// Each case: an edit of the rate dictionary and the reader's message.
struct FailureCase {
  const char* name;
  // Works on a dictionary built for this one case, so an edit may drop whole sections without
  // affecting the cases after it.
  std::function<void(DictionaryText&)> edit;
  std::string message;  // "<file>" stands for the dictionary's path
  // Checked apart from the text because similar errors differ in level: a missing System or Export
  // Options section is Notify, while a missing variable section is Normal.
  KnException::Level level;
};

TEST_F(XSExportDictTest, RefusesBrokenDictionariesWithTheirMessages) {
  // Option words are compared with exact case, so "Tab" and "Numeric" are refused. The MP-SIR case
  // fails although the Variables section is still present, because that type needs a life page;
  // plain Survival accepts Variables and fails here once that is dropped as well. In the last case
  // the added section belongs to Crude Rate, which has no format otherwise, and "low" cannot be
  // read as a number.
  const std::vector<FailureCase> cases = {
      {"capitalised delimiter", [](DictionaryText& d) { d.Set("Export Options", "Field delimiter", "Tab"); },
       "\"Tab\" is not a supported Field delimiter.", KnException::Normal},
      {"missing delimiter", [](DictionaryText& d) { d.Set("Export Options", "Field delimiter", ""); },
       "\"\" is not a supported Field delimiter.", KnException::Normal},
      {"empty session type", [](DictionaryText& d) { d.Set("Session Options", "Type", ""); },
       "No session type specified in dictionary file.", KnException::Normal},
      {"unknown session type", [](DictionaryText& d) { d.Set("Session Options", "Type", "Incidence"); },
       "This type of Dictionary is not supported at this time.", KnException::Normal},
      {"no system section", [](DictionaryText& d) { d.Drop("System"); }, "Section \"[System]\" not found in <file>",
       KnException::Notify},
      {"no export options", [](DictionaryText& d) { d.Drop("Export Options"); },
       "\"Export Options\" section could not be found in <file>", KnException::Notify},
      {"flag that is neither true nor false", [](DictionaryText& d) { d.Set("Export Options", "Flags included", "yes"); },
       "\"yes\" is not a supported value for \"Flags included\".", KnException::Normal},
      {"bad variable format", [](DictionaryText& d) { d.Set("Export Options", "Variable format", "Numeric"); },
       "\"Numeric\" is not a supported format type.", KnException::Normal},
      {"MP-SIR without life page", [](DictionaryText& d) { d.Set("Session Options", "Type", "MP-SIR"); },
       "The Variable Section could not be found.", KnException::Normal},
      {"survival without pages", [](DictionaryText& d) { d.Set("Session Options", "Type", "Survival").Drop("Variables"); },
       "The Variable Section could not be found.", KnException::Normal},
      {"old export without pages", [](DictionaryText& d) { d.Drop("Session Options"); },
       "\"<file>\" is out of date. \n\"Session Options\" section could not be found, and session type could not "
       "be auto-detected.",
       KnException::Notify},
      {"format line with a text value", [](DictionaryText& d) { d.Add(Section{"Format=Crude Rate", {"low=Low"}}); },
       "\"low\" is not a valid long (section \"[Format=Crude Rate]\" of <file>)", KnException::Normal},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryText dict = RateExportDictionary(PathOf("rates.txt"));
    c.edit(dict);
    const std::string path = Write(dict);
    const KnException e = ReadError(path);
    std::string expected = c.message;
    // The marker is six characters long. Each search starts again at the beginning, so the loop
    // relies on the path not containing the marker itself.
    for (size_t at = expected.find("<file>"); at != std::string::npos; at = expected.find("<file>")) {
      expected.replace(at, 6, path);
    }
    EXPECT_EQ(std::string(e.GetErrorMessage()), expected);
    EXPECT_EQ(e.GetLevel(), c.level);
  }
}

TEST_F(XSExportDictTest, FailureNamesTheReadingStepsInItsCallPath) {
  DictionaryText dict = RateExportDictionary(PathOf("rates.txt"));
  // An empty type is refused in the session options step, which runs inside Setup, which in turn
  // runs inside the constructor. That gives three nested levels to look for.
  dict.Set("Session Options", "Type", "");
  const KnException e = ReadError(Write(dict));
  const std::string path(e.GetCallpath());
  // The call path lists the innermost step first, so a smaller offset means a deeper call. The
  // expected order is the session options step, then Setup, then the constructor.
  const size_t inner = path.find("ReadSessionOptionsSection()");
  const size_t setup = path.find("Setup()");
  const size_t outer = path.find("XSExportDict(const char*)");
  ASSERT_NE(inner, std::string::npos) << path;
  EXPECT_LT(inner, setup);
  EXPECT_LT(setup, outer);
  EXPECT_STREQ(e.GetSource(), "XSExportDict");
}

TEST_F(XSExportDictTest, EmptyNameIsRefused) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the list without a common type. Null and empty names are refused with the same
  // message.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    try {
      XSExportDict dict(name, false);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "Empty string pointer passed to constructor.");
    }
  }
}

TEST_F(XSExportDictTest, SessionTypeFollowsTheTypeAndThePageSections) {
  // Has three variables, as many as the rate dictionary's own list, so in the life page cases the
  // session type tells which section was chosen. The other pages have one variable each, so there
  // the count shows it too.
  const Section lifePage{"Life Page Variables", {"Var1Name=Page type", "Var2Name=Interval", "Var3Name=Died"}};
  const Section summaryPage{"Summary Page Variables", {"Var1Name=Interval"}};
  const Section zPage{"Z-Statistics Page Variables", {"Var1Name=Interval"}};
  const Section prevalencePage{"Prevalence Page Variables", {"Var1Name=Count"}};
  // The cases fix the order of preference. For Survival, a life page wins over Variables, and
  // Variables alone gives its own type. Without Session Options the type is worked out from the
  // pages: life wins over summary, and the Variables section that is still present does not decide
  // it. With no page at all such a file is refused, as the failure test above shows.
  const struct {
    const char* name;
    std::function<void(DictionaryText&)> edit;
    int32_t type;
    int32_t numVariables;
  } cases[] = {
      {"frequency", [](DictionaryText& d) { d.Set("Session Options", "Type", "Frequency"); }, XSExportDict::FREQUENCY, 3},
      {"disparity", [](DictionaryText& d) { d.Set("Session Options", "Type", "Disparity"); }, XSExportDict::DISPARITY, 3},
      {"case listing", [](DictionaryText& d) { d.Set("Session Options", "Type", "Case Listing"); },
       XSExportDict::CASE_LISTING, 3},
      {"survival with life page and variables",
       [&](DictionaryText& d) { d.Set("Session Options", "Type", "Survival").Add(lifePage); },
       XSExportDict::SURVIVAL_LIFE_PAGE, 3},
      {"survival with variables only", [](DictionaryText& d) { d.Set("Session Options", "Type", "Survival"); },
       XSExportDict::SURVIVAL_VARIABLES, 3},
      {"survival with summary page",
       [&](DictionaryText& d) { d.Set("Session Options", "Type", "Survival").Drop("Variables").Add(summaryPage); },
       XSExportDict::SURVIVAL_SUMMARY_PAGE, 1},
      {"survival with z page",
       [&](DictionaryText& d) { d.Set("Session Options", "Type", "Survival").Drop("Variables").Add(zPage); },
       XSExportDict::SURVIVAL_Z_STATISTICS_PAGE, 1},
      {"MP-SIR with life page", [&](DictionaryText& d) { d.Set("Session Options", "Type", "MP-SIR").Add(lifePage); },
       XSExportDict::SURVIVAL_LIFE_PAGE, 3},
      {"prevalence",
       [&](DictionaryText& d) {
         // The Variables section with its three entries stays in the file, so an expected count of
         // 1 proves that the prevalence page supplied the list.
         d.Set("Session Options", "Type", "Limited-Duration Prevalence").Add(prevalencePage);
       },
       XSExportDict::PREVALENCE, 1},
      {"old export with summary and life pages",
       [&](DictionaryText& d) { d.Drop("Session Options").Add(summaryPage).Add(lifePage); },
       XSExportDict::SURVIVAL_LIFE_PAGE, 3},
      {"old export with prevalence page",
       [&](DictionaryText& d) { d.Drop("Session Options").Add(prevalencePage); }, XSExportDict::PREVALENCE, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryText text = RateExportDictionary(PathOf("rates.txt"));
    c.edit(text);
    XSExportDict dict(Write(text).c_str(), false);
    EXPECT_EQ(dict.GetSessionType(), c.type);
    EXPECT_EQ(dict.GetNumVariables(), c.numVariables);
  }
}

TEST_F(XSExportDictTest, MissingCharacterWords) {
  // Words are translated to the text that stands for a missing value: "period" becomes a dot, and
  // both "space" and an empty word become one blank.
  const struct {
    const char* word;
    const char* missing;
  } cases[] = {
      {"period", "."}, {"NA", "NA"}, {"space", " "}, {"", " "},
      // Another word is kept, so the session built from the dictionary names it as unsupported.
      {"dash", "dash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    DictionaryText text = RateExportDictionary(PathOf("rates.txt"));
    text.Set("Export Options", "Missing character", c.word);
    XSExportDict dict(Write(text).c_str(), false);
    EXPECT_STREQ(dict.GetMissingString().GetCString(), c.missing);
  }
}

TEST_F(XSExportDictTest, VariableListEndsAtTheFirstEmptyNameAndFindsQuotedFormatSections) {
  DictionaryText text = RateExportDictionary(PathOf("rates.txt"));
  // The unquoted section is dropped first, so the label checked below can come from the quoted one
  // alone. Emptying Var3Name leaves a gap before Var4Name: reading stops at the gap, and the count
  // is 2 instead of 3.
  text.Drop("Format=Sex")
      .Set("Variables", "Var3Name", "")
      .Set("Variables", "Var4Name", "Count")
      .Add(Section{"Format=\"Sex\"", {"0=Male", "1=Female"}});
  XSExportDict dict(Write(text).c_str(), false);
  ASSERT_EQ(dict.GetNumVariables(), 2);
  ASSERT_TRUE(dict.GetVariable(1).HasFormat());
  KnString label;
  EXPECT_STREQ(dict.GetVariable(1).GetLabel(0, label), "Male");
}

TEST_F(XSExportDictTest, DataFileStoredOnAnotherMachineIsFoundBesideTheDictionary) {
  tktest::WriteFileBytes(PathOf("rates.txt"), "0\t0\t1.5\n");
  // The stored folder does not exist here, so the last part of the name, rates.txt, is looked for
  // in the dictionary's folder. This needs the backslash to count as a separator on this platform
  // as well.
  XSExportDict moved(Write(RateExportDictionary("C:\\Exports\\rates.txt")).c_str(), false);
  EXPECT_STREQ(moved.GetDataFileName().GetCString(), PathOf("rates.txt").c_str());

  // A data file that is nowhere keeps the name the dictionary gives.
  XSExportDict missing(Write(RateExportDictionary("C:\\Exports\\other.txt")).c_str(), false);
  // The stored name comes back whole, with its folder. A relative name that is not found is
  // treated differently and gets the dictionary's folder, as the next test shows.
  EXPECT_STREQ(missing.GetDataFileName().GetCString(), "C:\\Exports\\other.txt");
}

// A relative data-file name is relative to the dictionary's folder, in
// both modes, whatever the current folder holds; a name that exists nowhere
// keeps that folder.
TEST_F(XSExportDictTest, RelativeDataFileNamesAreTakenFromTheDictionarysFolder) {
  // Each parent is made before its subfolder, since mkdir creates one level at a time.
  ASSERT_EQ(mkdir(PathOf("dicts").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("dicts/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("cwd").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("cwd/sub").c_str(), 0700), 0);
  tktest::WriteFileBytes(PathOf("dicts/sub/rates.txt"), "0\t0\t1.5\n");
  // A decoy with the same relative name below the folder that will be current. A reader that
  // resolved names against the current folder would find this file and report the wrong path.
  tktest::WriteFileBytes(PathOf("cwd/sub/rates.txt"), "a stray file\n");
  const std::string exportDict = PathOf("dicts/export.dic");
  tktest::WriteFileBytes(exportDict, RateExportDictionary("sub/rates.txt").Text("\n"));
  const std::string iniDict = PathOf("dicts/ini.ini");
  // The detour through the parent folder checks that the name is tidied: the expected result is
  // plain dicts/sub/rates.txt, without the dot parts.
  tktest::WriteFileBytes(iniDict, dicttest::IniDictionary("./sub/../sub/rates.txt").Text("\n"));
  const std::string missingDict = PathOf("dicts/missing.ini");
  tktest::WriteFileBytes(missingDict, dicttest::IniDictionary("none.txt").Text("\n"));
  // The current folder belongs to the whole process, so it is saved here and restored below;
  // otherwise later tests would run in the temporary folder.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(PathOf("cwd").c_str()), 0);
  // All three dictionaries are constructed while the other folder is current, which is when the
  // data-file names are resolved. The getters are checked after the return.
  const XSExportDict fromExport(exportDict.c_str(), false);
  const XSExportDict fromIni(iniDict.c_str(), true);
  const XSExportDict missing(missingDict.c_str(), true);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_STREQ(fromExport.GetDataFileName().GetCString(), PathOf("dicts/sub/rates.txt").c_str());
  EXPECT_STREQ(fromIni.GetDataFileName().GetCString(), PathOf("dicts/sub/rates.txt").c_str());
  EXPECT_STREQ(missing.GetDataFileName().GetCString(), PathOf("dicts/none.txt").c_str());
}

TEST_F(XSExportDictTest, IniModeReadsDatafileOptionsAndColumnRoles) {
  const std::string data = PathOf("rates.csv");
  DictionaryText text = dicttest::IniDictionary(data);
  // Adds a seventh column whose type is not a known role. It still counts as a variable, so the
  // list has seven entries.
  text.Set("Variables", "Var7Name", "Notes").Set("Variables", "Var7Type", "comment");
  text.Add(Section{"Session Options", {"num permutations=999", "method=HUDSONS"}});
  // The flag chooses the mode, not the file extension: this file ends in .dic like the export
  // dictionaries.
  XSExportDict dict(Write(text, "ini.dic").c_str(), true);

  // The session options added above hold no Type, yet the result is RATE. Export mode refuses a
  // dictionary whose type is empty.
  EXPECT_EQ(dict.GetSessionType(), XSExportDict::RATE);
  EXPECT_STREQ(dict.GetDataFileName().GetCString(), data.c_str());
  EXPECT_EQ(dict.GetFieldDelimiter(), ',');
  EXPECT_STREQ(dict.GetMissingString().GetCString(), "NA");
  EXPECT_TRUE(dict.IsUnixFileFormat());
  EXPECT_TRUE(dict.VarNamesIncluded());
  EXPECT_TRUE(dict.RemoveThousandsSeparators());
  EXPECT_FALSE(dict.FlagsIncluded());
  EXPECT_EQ(dict.GetVarFormat(), XSExportDict::NUMERIC);
  EXPECT_STREQ(dict.GetDatabaseName().GetCString(), "No Database Used");

  ASSERT_EQ(dict.GetNumVariables(), 7);
  // Role positions are 1-based column numbers, and -1 means that no column has the role. Several
  // columns may be by-variables, so those positions are kept in a zero-based vector: element 0
  // holds column 3 and element 1 holds column 4.
  EXPECT_EQ(dict.GetIndependentPosition(), 1);
  EXPECT_EQ(dict.GetDependentPosition(), 2);
  ASSERT_EQ(dict.GetByVarPositions().GetNumElements(), 2u);
  EXPECT_EQ(dict.GetByVarPositions().GetElement(0), 3);
  EXPECT_EQ(dict.GetByVarPositions().GetElement(1), 4);
  EXPECT_EQ(dict.GetCountPosition(), 6);
  EXPECT_EQ(dict.GetPopulationPosition(), -1);
  // Roles are compared exactly: "Standard Population" and "comment" give no role.
  EXPECT_EQ(dict.GetStdPopulationPosition(), -1);
  ASSERT_TRUE(dict.GetVariable(3).HasFormat());
  KnString label;
  EXPECT_STREQ(dict.GetVariable(3).GetLabel(2, label), "Female");

  // The typed session options are read from the same file.
  EXPECT_EQ(dict.GetIniSessionOptions().iNumPermutations, 4499);  // read only for the permutation test
  EXPECT_EQ(dict.GetIniSessionOptions().iMethod, 1);
  EXPECT_EQ(dict.GetIniSessionOptions().iSeed, 7160);
}

TEST_F(XSExportDictTest, IniModeFailures) {
  // Flags are words in this mode too, so "1" is refused. The method error shows that session
  // options are checked during construction, and it names the key as 'Method' although the file
  // spells it in lower case.
  const struct {
    const char* name;
    std::function<void(DictionaryText&)> edit;
    std::string message;
  } cases[] = {
      {"no datafile options", [](DictionaryText& d) { d.Drop("Datafile Options"); },
       "Section \"[Datafile Options]\" not found in <file>"},
      {"bad delimiter", [](DictionaryText& d) { d.Set("Datafile Options", "Field delimiter", "pipe"); },
       "\"pipe\" is not a supported Field delimiter."},
      {"no variables", [](DictionaryText& d) { d.Drop("Variables"); }, "The Variable Section could not be found."},
      {"bad flag", [](DictionaryText& d) { d.Set("Datafile Options", "Variable names included", "1"); },
       "\"1\" is not a supported value for \"Variable names included\"."},
      {"bad method", [](DictionaryText& d) { d.Add(Section{"Session Options", {"method=simplex"}}); },
       "Error in ini file: <file>.  simplex is not a valid value for variable 'Method'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryText text = dicttest::IniDictionary(PathOf("rates.csv"));
    c.edit(text);
    const std::string path = Write(text, "ini.dic");
    std::string expected = c.message;
    const size_t at = expected.find("<file>");
    // One replacement is enough, as no message here holds the marker twice. The test for npos is
    // needed because replace throws when its start lies beyond the end of the string.
    if (at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(std::string(ReadError(path, true).GetErrorMessage()), expected);
  }
}

}  // namespace
