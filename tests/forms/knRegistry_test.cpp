/*
 * Builds knRegistry objects over folders of a temporary directory and checks them from two sides:
 * through their getters, and by opening Settings.ini separately with KnIniFile. A test either lets
 * the constructor create the file, or writes one by hand first to see how it is completed and
 * read. Setters are checked through a second object, so the value has to pass through the file.
 * The folders given to SetFolders and the read, write and parse counters belong to the class, not
 * to an object, so tests put the folders back and compare counters as differences.
 */
#include "forms/knRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "core/KnIniFile.h"
#include "core/KnIniSection.h"
#include "forms/knShellContext.h"
#include "session/DataExportOptions.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knDisplayOptionRanges.h"
#include "support/TkTestSupport.h"

namespace {

// Supplies the paths and the independent view of the file. Each helper opens its own KnIniFile, so
// a check does not depend on what the registry under test holds in memory.
class knRegistryTest : public tktest::TempDir {
 protected:
  std::string Config() const { return PathOf("config"); }
  std::string Data() const { return PathOf("data"); }
  std::string SettingsPath() const { return Config() + "/Settings.ini"; }
  KnString ConfigK() const { return KnString(Config().c_str()); }
  KnString DataK() const { return KnString(Data().c_str()); }

  // The names come back with their brackets, as in "[UserData]", while GetSection() is asked for
  // "UserData" without them. Expected lists therefore carry the brackets.
  std::vector<std::string> SectionNames() const {
    KnIniFile file(SettingsPath().c_str());
    std::vector<std::string> names;
    for (int32_t i = 0; i < file.GetNumSections(); ++i) names.push_back(file.GetSection(i)->GetName());
    return names;
  }
  // The two marker texts keep a missing section, a missing key and an empty value apart, which a
  // plain GetString() result could not do.
  std::string ValueOf(const char* section, const char* key) const {
    KnIniFile file(SettingsPath().c_str());
    KnIniSection* s = file.GetSection(section);
    if (s == nullptr) return "<no section>";
    if (s->FindKey(key) < 0) return "<no key>";
    KnString value;
    return s->GetString(value, key).GetCString();
  }
  // Gives -1 for a missing section, so that it differs from a section that is there with 0 lines.
  int32_t LinesOf(const char* section) const {
    KnIniFile file(SettingsPath().c_str());
    KnIniSection* s = file.GetSection(section);
    return s == nullptr ? -1 : s->GetNumLines();
  }
  // The folders of the objects the shell context makes, for one test.
  struct UseFolders {
    // SetFolders() changes state shared by the whole process. The destructor empties both folders
    // even when an ASSERT leaves the test early, so a later test does not inherit them.
    UseFolders(const KnString& config, const KnString& data) { knRegistry::SetFolders(config, data); }
    ~UseFolders() { knRegistry::SetFolders(KnString(), KnString()); }
  };

  // Must return void because ASSERT_EQ returns from the function it stands in. A failure ends only
  // this helper, not the calling test.
  void WriteSettings(const std::string& text) {
    std::string command = "mkdir -p '" + Config() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    tktest::WriteFileBytes(SettingsPath(), text);
  }
};

// Vectors compare element by element, so tests using this list check the order of the sections as
// well as their presence.
const std::vector<std::string> kDesignedSections = {
    "[Output Display Options]", "[Output String Options]", "[Graph Display Options]",
    "[Filter Options]",         "[Nag Options]",           "[Export Data Options]",
    "[Export Excel Options]",   "[MRU List]",              "[UserData]"};

// Pins down the complete content of a new file: section order, line counts, key order and values,
// and then what each kind of getter makes of them.
TEST_F(knRegistryTest, FreshFileHasDesignedSectionsAndDefaults) {
  knRegistry registry(ConfigK(), DataK());
  EXPECT_TRUE(registry.IsNewSettingsFile());
  EXPECT_EQ(SectionNames(), kDesignedSections);
  EXPECT_EQ(LinesOf("Output Display Options"), 51);
  EXPECT_EQ(LinesOf("Output String Options"), 4);
  EXPECT_EQ(LinesOf("Graph Display Options"), 19);  // ids 19 to 22 have no key
  EXPECT_EQ(LinesOf("Filter Options"), 5);          // "MADWD" is never written
  EXPECT_EQ(LinesOf("Nag Options"), 11);
  EXPECT_EQ(LinesOf("Export Data Options"), 16);
  EXPECT_EQ(LinesOf("Export Excel Options"), 16);

  // The pairs stand in file order because the loop below fetches keys by position. A key that
  // moves fails the test just like a changed value.
  const std::vector<std::pair<std::string, std::string>> userData = {
      {"Default Data Directory", Data()},
      {"Number of Threads", "9999"},
      {"Alpha Level Trendknot Locations", "0.05"},
      {"Alpha Level APC", "0.05"},
      {"Alpha Level AAPC", "0.05"},
      {"Alpha Level Jump And CR", "0.05"},
      {"Random Number Seed", "7160"},
      {"KN Tip Index", "0"},
      {"Welcome To Trendknot Shown#", "0"},
      {"Final Selected Model Default", "False"}};
  KnIniFile file(SettingsPath().c_str());
  const KnIniSection* section = file.GetSection("UserData");
  // Has to be an ASSERT: the loop uses the same index for userData, and a longer section would
  // read past the end of the vector.
  ASSERT_EQ(section->GetNumLines(), static_cast<int32_t>(userData.size()));
  for (int32_t i = 0; i < section->GetNumLines(); ++i) {
    KnString key, value;
    EXPECT_EQ(section->GetKeyByIndex(key, i).GetCString(), userData[i].first);
    EXPECT_EQ(section->GetValueByIndex(value, i).GetCString(), userData[i].second) << userData[i].first;
  }
  EXPECT_EQ(ValueOf("MRU List", "Number MRUs"), "0");
  // The key is absent from a new file, and GetVersionToUpdate() below still answers 0.
  EXPECT_EQ(ValueOf("UserData", "Version to Update"), "<no key>");
  EXPECT_EQ(ValueOf("Filter Options", "Valid All"), "true");
  EXPECT_EQ(ValueOf("Filter Options", "Valid Final"), "false");
  // Export options use 99999 for "not set", while display options use 9999.
  EXPECT_EQ(ValueOf("Export Excel Options", "Export Header Row"), "99999");

  for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) {
    EXPECT_EQ(registry.GetSingleOutputDisplayOption(i), OutputDisplayOptions::gviOutputOptionsDefaults[i]) << i;
  }
  // Only graph options 0 to 18 have a key and can hold a default. Options 19 to 22 read as 9999,
  // the "not set" value.
  for (int32_t i = 0; i < 19; ++i) {
    EXPECT_EQ(registry.GetSingleGraphDisplayOption(i), GraphDisplayOptions::gviGraphDisplayOptionsDefaults[i]) << i;
  }
  for (int32_t i = 19; i < 23; ++i) EXPECT_EQ(registry.GetSingleGraphDisplayOption(i), 9999.0) << i;
  for (int32_t i = 0; i < 11; ++i) EXPECT_TRUE(registry.GetNagOption(i)) << i;
  EXPECT_TRUE(registry.GetFilterOption(FILTER_VALID_ALL));
  // This option has no key in the file, and a filter without a key reads as false.
  EXPECT_FALSE(registry.GetFilterOption(FILTER_MADWD));
  // The variables start at 1, a value the call is not expected to return, so an output it leaves
  // untouched is noticed.
  double knot = 1, apc = 1, aapc = 1, jump = 1;
  int32_t seed = 1;
  registry.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  EXPECT_EQ(knot, 0.05);
  EXPECT_EQ(jump, 0.05);
  EXPECT_EQ(seed, 7160);
  EXPECT_EQ(registry.GetNumThreads(), 9999);
  EXPECT_EQ(registry.GetTimesRun(), 0);
  EXPECT_EQ(registry.GetVersionToUpdate(), 0);
  EXPECT_FALSE(registry.GetFSMDefault());

  // A second object finds the file complete and leaves it as it is.
  const std::string before = tktest::ReadFileBytes(SettingsPath());
  knRegistry again(ConfigK(), DataK());
  EXPECT_FALSE(again.IsNewSettingsFile());
  EXPECT_EQ(tktest::ReadFileBytes(SettingsPath()), before);
}

// The stored counter of 7 is lost with the file. The replacement counts as new and starts at 0,
// unlike an existing file without the counter, which gives 4 in the migration test below.
TEST_F(knRegistryTest, DeletedFileIsRecreatedWithWelcomeCounterZero) {
  { knRegistry registry(ConfigK(), DataK()); registry.SetTimesRun(7); }
  ASSERT_EQ(std::remove(SettingsPath().c_str()), 0);
  knRegistry registry(ConfigK(), DataK());
  EXPECT_TRUE(registry.IsNewSettingsFile());
  EXPECT_EQ(SectionNames(), kDesignedSections);
  EXPECT_EQ(registry.GetTimesRun(), 0);
}

// An existing file lacking nearly everything is completed in place. The count under the old key is
// copied to the new one, so 3 recent files stay 3.
TEST_F(knRegistryTest, OldFileWithOnlyNumMRUsIsMigrated) {
  WriteSettings("[MRU List]\r\nNum MRUs=3\r\n");
  knRegistry registry(ConfigK(), DataK());
  // The file counts as an old one although nearly all of its content was just added. What matters
  // is that it existed before the constructor ran.
  EXPECT_FALSE(registry.IsNewSettingsFile());
  EXPECT_EQ(ValueOf("MRU List", "Number MRUs"), "3");
  EXPECT_EQ(ValueOf("MRU List", "Num MRUs"), "3");  // the old key stays
  EXPECT_EQ(registry.GetNumMRUs(), 3);
  // Every other section appears, the designed ones in their order.
  std::vector<std::string> expected = {"[MRU List]", "[Output Display Options]", "[Output String Options]",
                                       "[Graph Display Options]", "[Filter Options]", "[Nag Options]",
                                       "[Export Data Options]", "[Export Excel Options]", "[UserData]"};
  // "[MRU List]" comes first because a section already present keeps its place and the missing
  // ones follow it.
  EXPECT_EQ(SectionNames(), expected);
  // An old file without the counter is given 4, not the 0 of a fresh file.
  EXPECT_EQ(registry.GetTimesRun(), 4);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(OutputDisplayOptions::OO_MODEL_PARAM_PREC), 6.0);
  // A graph key added to an old file is "not set"; a fresh file holds the default.
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(GraphDisplayOptions::GR_SYMBOL_SIZE), 9999.0);
  EXPECT_TRUE(registry.GetNagOption(NAG_KN_TIPS));
  EXPECT_EQ(registry.GetNumThreads(), 9999);
}

// Shows that each kind of value has its own reading rule, so the getters cannot share one parser
// without changing results for existing files.
TEST_F(knRegistryTest, ReadRulesOfValues) {
  WriteSettings(
      "[Nag Options]\r\nSplashscreen=TRUE\r\nKN Tips=xtruex\r\n"
      "[UserData]\r\nFinal Selected Model Default=TRUE\r\nNumber of Threads=abc\r\nKN Tip Index=12abc\r\n"
      "[Output Display Options]\r\nData Tab X Val Prec=2.750000\r\nData Tab Y Val Prec=x1\r\n");
  knRegistry registry(ConfigK(), DataK());
  EXPECT_FALSE(registry.GetNagOption(NAG_SPLASHSCREEN));  // looks for "true" exactly
  EXPECT_TRUE(registry.GetNagOption(NAG_KN_TIPS));        // "true" anywhere in the value
  EXPECT_TRUE(registry.GetFSMDefault());                  // lower-cased before the test
  // "abc" has no leading digits and reads as 0. That is an allowed thread count, so the default of
  // 9999 is not used.
  EXPECT_EQ(registry.GetNumThreads(), 0);
  // Reading stops at the first character that is no digit: "12abc" gives 12.
  EXPECT_EQ(registry.GetTipIndex(), 12);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(0), 2.75);
  // The fraction is cut off, not rounded: 2.75 gives 2.
  EXPECT_EQ(registry.GetSingleOutputDisplayOptionInt(0), 2);
  // "x1" does not begin with a number, so the digit after the letter is not found. The result is
  // 0, which the Bool getter below reports as false.
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(1), 0.0);
  EXPECT_FALSE(registry.GetSingleOutputDisplayOptionBool(1));
}

// Regression: the numbers of the settings file were trusted (a saturating
// read of "Number MRUs=99999999999" gave 2147483647 recent files). A value
// outside its range reads as the key's default, so a damaged settings file
// never stops the program.
TEST_F(knRegistryTest, NumbersOutsideTheirRangeReadAsTheKeysDefault) {
  using G = GraphDisplayOptions;
  using O = OutputDisplayOptions;
  // Puts values on a bound next to values just beyond it, such as heights and widths of 10000 and
  // 10001. "nan" needs its own cases because every ordered comparison with it is false, so a test
  // for "below minimum or above maximum" alone would accept it.
  WriteSettings(
      "[Output Display Options]\r\nData Tab X Val Prec=2147483647\r\nData Tab Y Val Prec=-1\r\n"
      "Model Tab Squared Error Prec=nan\r\nModel Tab Parameter Estimate Prec=10\r\n"
      "Trends Tab P-Value=2\r\nAAPC StrL EndRanges=9999\r\n"
      "[Graph Display Options]\r\nSymbol Size=21\r\nLine Width=-1\r\nFont Title Size=inf\r\n"
      "Legend Location=4\r\n"
      "[Export Data Options]\r\nField Delimiter=3\r\nHigh Resolution Graph Width=10001\r\n"
      "High Resolution Graph Height=10000\r\nModels=-1\r\n"
      "[MRU List]\r\nNumber MRUs=99999999999\r\n"
      "[UserData]\r\nNumber of Threads=-5\r\nKN Tip Index=99999999999\r\nWelcome To Trendknot Shown#=2147483647\r\n"
      "Version to Update=-3\r\nAlpha Level APC=nan\r\nAlpha Level AAPC=1.5\r\nAlpha Level Jump And CR=0.2\r\n"
      "Alpha Level Trendknot Locations=-0.05\r\nRandom Number Seed=99999999999\r\n");
  knRegistry registry(ConfigK(), DataK());
  // The value is replaced, not clamped to the nearest bound: 2147483647 becomes the key's default
  // of 0.
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_DATA_X_PREC), 0.0);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_DATA_Y_PREC), 2.0);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_MODEL_SSE_PREC), 4.0);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_MODEL_PARAM_PREC), 10.0);  // in range
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_TREND_PVALUE_PREC), 6.0);
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(O::OO_AAPC_STRL_END_RANGES), 9999.0);  // not set
  // The bulk getters have to apply the same ranges as the single ones, so the same damaged keys
  // are read again through them.
  O output;
  registry.GetOutputDisplayOptions(output);
  EXPECT_EQ(output.options[O::OO_DATA_X_PREC], 0.0);
  EXPECT_EQ(output.options[O::OO_TREND_PVALUE_PREC], 6.0);
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(G::GR_SYMBOL_SIZE), 6.0);
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(G::GR_LINE_WIDTH), 1.0);
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(G::GR_FONT_TITLE_SIZE), 10.0);
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(G::GR_LEGEND_LOCATION), 4.0);
  G graph;
  registry.GetGraphDisplayOptions(graph);
  EXPECT_EQ(graph.registryOptions[G::GR_SYMBOL_SIZE], 6.0);
  EXPECT_EQ(graph.registryOptions[G::GR_LEGEND_LOCATION], 4.0);
  // Index 7 is the field delimiter, index 4 the models, and 13 and 14 are the graph width and
  // height. A rejected export value becomes 99999, while the height of exactly 10000 is kept.
  EXPECT_EQ(registry.GetSingleExportOption(7, "Export Data Options"), 99999);
  EXPECT_EQ(registry.GetSingleExportOption(13, "Export Data Options"), 99999);
  EXPECT_EQ(registry.GetSingleExportOption(14, "Export Data Options"), 10000);
  EXPECT_EQ(registry.GetSingleExportOption(4, "Export Data Options"), 99999);
  EXPECT_EQ(registry.GetNumMRUs(), 0);
  EXPECT_EQ(registry.GetNumThreads(), 9999);
  EXPECT_EQ(registry.GetTipIndex(), 0);
  // The fallback for a damaged counter is 4, the value an old file gets, and not the 0 of a new
  // file.
  EXPECT_EQ(registry.GetTimesRun(), 4);
  EXPECT_EQ(registry.GetVersionToUpdate(), 0);
  double knot = 0, apc = 0, aapc = 0, jump = 0;
  int32_t seed = 0;
  registry.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  EXPECT_EQ(knot, 0.05);
  EXPECT_EQ(apc, 0.05);
  EXPECT_EQ(aapc, 0.05);
  // Each level is judged on its own: 0.2 survives although the three other levels are replaced by
  // 0.05.
  EXPECT_EQ(jump, 0.2);  // in range
  EXPECT_EQ(seed, 7160);
}

// Text that is no number reads as 0 (the designed read), and so as the
// key's default where 0 lies outside its range: an alpha level of 0 or a
// graph of 0 pixels never reaches the program.
TEST_F(knRegistryTest, ValuesThatAreNoNumberReadAsZeroOrTheDefault) {
  using Read = std::function<double(knRegistry&)>;
  // The index is captured by value because the returned function is called long after
  // exportOption() has returned. A reference to the parameter would dangle.
  const auto exportOption = [](int32_t i) {
    return [i](knRegistry& r) { return double(r.GetSingleExportOption(i, "Export Data Options")); };
  };
  // Values 0 to 3 pick the level in the argument order of GetUserDataSessionPref(), and 4 picks
  // the seed. For example, alpha(1) reads the APC level.
  const auto alpha = [](int which) {
    return [which](knRegistry& r) {
      double levels[4] = {1, 1, 1, 1};
      int32_t seed = 1;
      r.GetUserDataSessionPref(levels[0], levels[1], levels[2], levels[3], seed);
      return which < 4 ? levels[which] : double(seed);
    };
  };
  // One entry is a line of the settings file and also the label of a failure. A null read marks a
  // section header, which has nothing to check.
  struct Case {
    const char* line;
    Read read;
    double expected;
  };
  // The order matters, since a key belongs to the last header above it. Whether 0 is in range
  // decides the result: a width of "wide" reads as 0, is refused and gives 99999, while a
  // delimiter of "tab" reads as 0 and stays 0. "4.9.1x" gives 4 because only the leading whole
  // number counts.
  const std::vector<Case> cases = {
      {"[Export Data Options]", nullptr, 0},
      {"High Resolution Graph Width=wide", exportOption(DataExportOptions::EO_HIGH_RESOLUTION_GRAPH_WIDTH), 99999},
      {"Field Delimiter=tab", exportOption(DataExportOptions::EO_FIELD_DELIMITER), 0},
      {"[MRU List]", nullptr, 0},
      {"Number MRUs=many", [](knRegistry& r) { return double(r.GetNumMRUs()); }, 0},
      {"[UserData]", nullptr, 0},
      {"Alpha Level APC=five percent", alpha(1), 0.05},
      {"Alpha Level Trendknot Locations=", alpha(0), 0.05},
      {"Random Number Seed=seed", alpha(4), 0},
      {"Welcome To Trendknot Shown#=-", [](knRegistry& r) { return double(r.GetTimesRun()); }, 0},
      {"Version to Update=4.9.1x", [](knRegistry& r) { return double(r.GetVersionToUpdate()); }, 4},
  };
  std::string text;
  for (const Case& c : cases) text += std::string(c.line) + "\r\n";
  WriteSettings(text);
  // Has to come before Settings() is called, since the context opens its object over the folders
  // set at that time.
  UseFolders folders(ConfigK(), DataK());
  // The temporary context is gone after this statement while the reference is used below, so the
  // object must not be owned by the context itself.
  knRegistry& registry = knShellContext().Settings();  // as the program reads them
  ASSERT_EQ(std::string(registry.GetPath()), SettingsPath());
  for (const Case& c : cases) {
    if (c.read) {
      EXPECT_EQ(c.read(registry), c.expected) << c.line;
    }
  }
}

// The program reads the preferences through one object the shell context
// hands on; without one, the context keeps one over the current folders.
TEST_F(knRegistryTest, TheContextHandsOnOneObjectOverTheCurrentFolders) {
  UseFolders folders(ConfigK(), DataK());
  knShellContext context;
  knRegistry& first = context.Settings();
  // Compares addresses, not content: two objects over the same file would look equal but not be
  // shared.
  EXPECT_EQ(&context.Settings(), &first);
  EXPECT_EQ(std::string(first.GetPath()), SettingsPath());
  EXPECT_EQ(ValueOf("UserData", "Default Data Directory"), Data());
  knRegistry::SetFolders(KnString(PathOf("other").c_str()), DataK());
  // A change of folders reaches the next request, here through a new context, without any call to
  // reset the old object.
  EXPECT_EQ(std::string(knShellContext().Settings().GetPath()), PathOf("other") + "/Settings.ini");
  knRegistry::SetFolders(ConfigK(), DataK());
  knRegistry own(KnString(PathOf("own").c_str()), DataK());
  // An object set explicitly takes precedence over the shared one. It is a local variable here, so
  // the context may use it but must not delete it.
  context.settings = &own;
  EXPECT_EQ(&context.Settings(), &own);
}

// The one object lives as long as the program: a file deleted meanwhile is
// made again at its next use, as a new file (no empty file, no notices
// silently off).
TEST_F(knRegistryTest, AFileDeletedWhileTheObjectLivesIsMadeAgain) {
  knRegistry registry(ConfigK(), DataK());
  registry.SetTimesRun(7);
  ASSERT_EQ(std::remove(SettingsPath().c_str()), 0);
  // A plain getter is enough to notice the loss. The file is rebuilt first, so the answer is the 0
  // of a new file and not the 7 stored before.
  EXPECT_EQ(registry.GetTimesRun(), 0);
  EXPECT_TRUE(registry.IsNewSettingsFile());
  EXPECT_EQ(SectionNames(), kDesignedSections);
  ASSERT_EQ(std::remove(SettingsPath().c_str()), 0);
  // Now a setter is the first use after the deletion. It has to rebuild the whole file before
  // storing its own value; otherwise "KN Tips" would be missing and read as false.
  registry.SetNagOption(NAG_SPLASHSCREEN, false);
  EXPECT_EQ(SectionNames(), kDesignedSections);
  EXPECT_EQ(ValueOf("Nag Options", "Splashscreen"), "false");
  EXPECT_EQ(ValueOf("Nag Options", "KN Tips"), "true");
}

// Covers a file that exists but lacks sections while the object is alive. Here nothing is added,
// unlike with a deleted file or in the constructor, and each getter returns a fixed value.
TEST_F(knRegistryTest, MissingSectionsGiveTheirMissingValues) {
  knRegistry registry(ConfigK(), DataK());
  // Another program instance rewrote the file without these sections.
  WriteSettings("[MRU List]\r\nNumber MRUs=2\r\n");
  EXPECT_EQ(registry.GetSingleOutputDisplayOption(3), 9999.0);
  EXPECT_EQ(registry.GetSingleGraphDisplayOption(3), 9999.0);
  EXPECT_EQ(registry.GetSingleExportOption(3, "Export Excel Options"), 99999);
  EXPECT_FALSE(registry.GetNagOption(NAG_SPLASHSCREEN));
  EXPECT_FALSE(registry.GetFilterOption(FILTER_VALID_ALL));
  KnString text("x");
  EXPECT_FALSE(registry.GetOutputDisplayOptionString(0, text));
  // A missing section gives 0, whereas a value out of range in an existing section gives the
  // default of 9999.
  EXPECT_EQ(registry.GetNumThreads(), 0);
  KnString path("x");
  registry.GetUserDataPath(path);
  EXPECT_STREQ(path.GetCString(), "");
  double knot = 1, apc = 1, aapc = 1, jump = 1;
  int32_t seed = 1;
  registry.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  // The levels start at 1, so the sum is 0 only if the call has overwritten them.
  EXPECT_EQ(knot + apc + aapc + jump, 0.0);
  EXPECT_EQ(seed, 0);
  // A setter of a missing section only rewrites the file.
  registry.SetNagOption(NAG_SPLASHSCREEN, true);
  EXPECT_EQ(SectionNames(), std::vector<std::string>{"[MRU List]"});
}

// Sets one value of each kind through one object and reads them all through another, then checks
// that neighbouring keys and the section order are unchanged.
TEST_F(knRegistryTest, SettersRoundTripAndKeepOtherKeys) {
  knRegistry registry(ConfigK(), DataK());
  registry.SetSingleOutputDisplayOption(4, 3.0);
  registry.SetSingleGraphDisplayOption(GraphDisplayOptions::GR_LINE_WIDTH, 2.0);
  registry.SetSingleGraphDisplayOption(GraphDisplayOptions::GR_SHOW_AAPC_LEGEND, 1.0);  // no key: not stored
  // The section name selects the list: index 7 of the Excel options must still read 99999
  // afterwards.
  registry.SetSingleExportOption(7, 2, "Export Data Options");
  registry.SetFilterOption(FILTER_VALID_FINAL, true);
  registry.SetNagOption(NAG_DEFAULT_FONT, false);
  registry.SetNumMRUs(2);
  registry.SetMRUFile(1, KnString("/home/Ann/Data/Rates.kns"));
  registry.SetNumThreads(6);
  registry.SetTipIndex(5);
  registry.SetTimesRun(3);
  registry.SetVersionToUpdate(5401);
  registry.SetUserDataPath(KnString("/home/Ann/Data"));
  registry.SetUserDataSessionPref(0.01, 0.1, 0.025, 0.2, 12345);
  registry.SetFSMDefault(true);
  registry.SetOutputDisplayOptionString(2, KnString("1990-2000,2000-2010"));

  knRegistry fresh(ConfigK(), DataK());
  EXPECT_EQ(fresh.GetSingleOutputDisplayOption(4), 3.0);
  // Whole numbers are written as whole numbers ("3", not "3.000000").
  EXPECT_EQ(ValueOf("Output Display Options", "Model Tab Parameter Estimate Prec"), "3");
  EXPECT_EQ(fresh.GetSingleGraphDisplayOption(GraphDisplayOptions::GR_LINE_WIDTH), 2.0);
  EXPECT_EQ(fresh.GetSingleGraphDisplayOption(GraphDisplayOptions::GR_SHOW_AAPC_LEGEND), 9999.0);
  // The option without a key must not have added a line, so the count is the same as in a fresh
  // file.
  EXPECT_EQ(LinesOf("Graph Display Options"), 19);
  EXPECT_EQ(fresh.GetSingleExportOption(7, "Export Data Options"), 2);
  EXPECT_EQ(fresh.GetSingleExportOption(7, "Export Excel Options"), 99999);
  EXPECT_TRUE(fresh.GetFilterOption(FILTER_VALID_FINAL));
  EXPECT_FALSE(fresh.GetNagOption(NAG_DEFAULT_FONT));
  EXPECT_TRUE(fresh.GetNagOption(NAG_KN_TIPS));
  EXPECT_EQ(fresh.GetNumMRUs(), 2);
  KnString text;
  fresh.GetMRUFile(1, text);
  EXPECT_STREQ(text.GetCString(), "/home/Ann/Data/Rates.kns");  // the case of a path is kept
  // The variable still holds the path of entry 1, so an empty result shows that the getter clears
  // it for an entry that was not set.
  fresh.GetMRUFile(0, text);
  EXPECT_STREQ(text.GetCString(), "");
  EXPECT_EQ(fresh.GetNumThreads(), 6);
  EXPECT_EQ(fresh.GetTipIndex(), 5);
  EXPECT_EQ(fresh.GetTimesRun(), 3);
  EXPECT_EQ(fresh.GetVersionToUpdate(), 5401);
  fresh.GetUserDataPath(text);
  EXPECT_STREQ(text.GetCString(), "/home/Ann/Data");
  double knot = 0, apc = 0, aapc = 0, jump = 0;
  int32_t seed = 0;
  fresh.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  EXPECT_EQ(knot, 0.01);
  EXPECT_EQ(apc, 0.1);
  EXPECT_EQ(aapc, 0.025);
  EXPECT_EQ(jump, 0.2);
  EXPECT_EQ(seed, 12345);
  EXPECT_EQ(ValueOf("UserData", "Alpha Level AAPC"), "0.025");
  EXPECT_TRUE(fresh.GetFSMDefault());
  // This key is written with a capital letter, unlike the "true" of the nag and filter options. It
  // still reads back because its getter lower-cases the text first.
  EXPECT_EQ(ValueOf("UserData", "Final Selected Model Default"), "True");
  EXPECT_TRUE(fresh.GetOutputDisplayOptionString(2, text));
  EXPECT_STREQ(text.GetCString(), "1990-2000,2000-2010");
  EXPECT_EQ(SectionNames(), kDesignedSections);

  // The site address is written only when set.
  EXPECT_STREQ(fresh.GetSiteAddress().GetCString(), knRegistry::kDefaultSiteAddress);
  EXPECT_EQ(ValueOf("UserData", "Web Site Address"), "<no key>");
  // The trailing slash is dropped between setting and getting.
  fresh.SetSiteAddress(KnString("http://127.0.0.1:8080/"));
  EXPECT_STREQ(fresh.GetSiteAddress().GetCString(), "http://127.0.0.1:8080");
}

TEST_F(knRegistryTest, BulkOptionsTouchTheFileOnce) {
  knRegistry registry(ConfigK(), DataK());
  OutputDisplayOptions output;
  // A distinct value of each option's range where it has room (a value
  // outside the range would read as the key's default).
  const auto inRange = [](knDisplayOptionRanges::List list, int32_t i, std::initializer_list<double> candidates) {
    for (const double value : candidates)
      if (knDisplayOptionRanges::Error(list, i, value).GetIsEmpty()) return value;
    return 0.0;
  };
  std::vector<double> outputValues, graphValues;
  for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i)
    outputValues.push_back(inRange(knDisplayOptionRanges::OUTPUT_OPTIONS, i, {i + 0.5, 3.5, 1.5}));
  for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS; ++i)
    graphValues.push_back(inRange(knDisplayOptionRanges::GRAPH_REGISTRY_OPTIONS, i, {100.0 + i, 1.0}));
  for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) output.options[i] = outputValues[i];
  GraphDisplayOptions graph;
  for (int32_t i = 0; i < GraphDisplayOptions::GR_NUM_OPTIONS; ++i) graph.registryOptions[i] = graphValues[i];

  // The counters run for the whole process and already include the constructor's work, so only the
  // differences from here on count.
  const int64_t reads = knRegistry::GetFileReads();
  const int64_t writes = knRegistry::GetFileWrites();
  registry.SetOutputDisplayOptions(output);
  registry.SetGraphDisplayOptions(graph);
  // One write for each bulk call, however many options it carries. Storing them one by one would
  // rewrite the file for each option.
  EXPECT_EQ(knRegistry::GetFileWrites() - writes, 2);
  EXPECT_EQ(knRegistry::GetFileReads() - reads, 2);

  OutputDisplayOptions outputBack;
  // Deliberately too short: the getter has to resize the vector to 51 elements itself and not rely
  // on the caller.
  outputBack.options = KnVector<double>(3, 0, 0.0);
  GraphDisplayOptions graphBack;
  registry.GetOutputDisplayOptions(outputBack);
  registry.GetGraphDisplayOptions(graphBack);
  // The two setters and the two getters each read once, which makes 4 in total, while the getters
  // add no write.
  EXPECT_EQ(knRegistry::GetFileReads() - reads, 4);
  EXPECT_EQ(knRegistry::GetFileWrites() - writes, 2);
  ASSERT_EQ(outputBack.options.GetNumElements(), 51u);
  for (int32_t i = 0; i < OutputDisplayOptions::OO_NUM_OPTIONS; ++i) EXPECT_EQ(outputBack.options[i], outputValues[i]);
  for (int32_t i = 0; i < 19; ++i) EXPECT_EQ(graphBack.registryOptions[i], graphValues[i]);
  for (int32_t i = 19; i < 23; ++i) EXPECT_EQ(graphBack.registryOptions[i], 9999.0);

  // The constructor reads once and writes only when it had to add something.
  const int64_t readsBefore = knRegistry::GetFileReads();
  const int64_t writesBefore = knRegistry::GetFileWrites();
  knRegistry again(ConfigK(), DataK());
  EXPECT_EQ(knRegistry::GetFileReads() - readsBefore, 1);
  EXPECT_EQ(knRegistry::GetFileWrites() - writesBefore, 0);
}

// A read and a parse are counted separately: a file may be looked at often but parsed only when
// its content may have changed. The risk is a stale copy, so the test also changes the file from
// outside.
TEST_F(knRegistryTest, AnUnchangedFileIsParsedOnceAndEveryChangeIsSeen) {
  {
    knRegistry registry(ConfigK(), DataK());
    registry.SetNagOption(3, true);
  }
  // A file last changed a clock tick ago is kept once parsed.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t parses = knRegistry::GetFileParses();
  // Each round builds a new object, so the parsed content has to be shared between objects. One
  // parse is allowed because the kept copy may not yet count as settled.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(knRegistry(ConfigK(), DataK()).GetNagOption(3));
  EXPECT_LE(knRegistry::GetFileParses() - parses, 1);

  // An edit in place of the same size, at once: seen.
  std::string text = tktest::ReadFileBytes(SettingsPath());
  const size_t at = text.find("Splashscreen=true");
  ASSERT_NE(at, std::string::npos);
  // Both texts are 17 characters long, so the file size cannot reveal the change. Nag values are
  // matched in lower case, so "TRUE" reads as false, whereas a stale copy would still give true.
  text.replace(at, 17, "Splashscreen=TRUE");
  tktest::WriteFileBytes(SettingsPath(), text);
  EXPECT_FALSE(knRegistry(ConfigK(), DataK()).GetNagOption(3));

  // What this process writes is read back without parsing.
  knRegistry registry(ConfigK(), DataK());
  registry.SetNagOption(3, true);
  // Taken after the write, so any later increase can only come from reading back what was just
  // written.
  const int64_t afterWrite = knRegistry::GetFileParses();
  EXPECT_TRUE(knRegistry(ConfigK(), DataK()).GetNagOption(3));
  EXPECT_EQ(knRegistry::GetFileParses(), afterWrite);
  EXPECT_EQ(ValueOf("Nag Options", "Splashscreen"), "true");
}

// Walks through the sources of the folder: the two environment variables, then the home folder,
// and last a folder given to SetFolders(), which wins over the home folder.
TEST_F(knRegistryTest, FolderComesFromSetFoldersOrTheEnvironment) {
  setenv("TRENDKNOT_CONFIG_DIR", Config().c_str(), 1);
  setenv("TRENDKNOT_DATA_DIR", Data().c_str(), 1);
  // Empty folders withdraw an earlier choice, so that the environment is consulted.
  knRegistry::SetFolders(KnString(), KnString());
  {
    knRegistry registry;
    EXPECT_EQ(std::string(registry.GetPath()), SettingsPath());
    EXPECT_EQ(ValueOf("UserData", "Default Data Directory"), Data());
  }
  unsetenv("TRENDKNOT_CONFIG_DIR");
  unsetenv("TRENDKNOT_DATA_DIR");
  const std::string home = PathOf("home");
  const char* oldHome = std::getenv("HOME");
  // Copied at once, because the pointer from getenv() may become invalid when setenv() changes the
  // variable.
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  setenv("HOME", home.c_str(), 1);
  // XDG_CONFIG_HOME would take precedence over ".config" in the home folder, so it has to be out
  // of the way for the next check.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(std::string(knRegistry::GetConfigFolder().GetCString()), home + "/.config/Trendknot");
  knRegistry::SetFolders(KnString(PathOf("given").c_str()), KnString());
  EXPECT_EQ(std::string(knRegistry::GetConfigFolder().GetCString()), PathOf("given"));
  knRegistry::SetFolders(KnString(), KnString());
  if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
  if (oldXdg != nullptr) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST_F(knRegistryTest, OutOfRangeIndexRaisesWithCallPath) {
  knRegistry registry(ConfigK(), DataK());
  try {
    // There are 11 nag options, numbered 0 to 10, so 11 is the first index out of range.
    registry.GetNagOption(11);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    // The call path has to name the method with its parameter type, so that a report shows where
    // the bad index arrived.
    EXPECT_NE(std::string(e.GetCallpath()).find("GetNagOption(int)"), std::string::npos);
  }
}

TEST_F(knRegistryTest, UnwritableFolderRaises) {
  WriteSettings("");
  // A file where the folder should be.
  tktest::WriteFileBytes(PathOf("blocked"), "x");
  // A path below an ordinary file cannot be created by any user. Removing write permission would
  // not do, since root ignores it.
  EXPECT_THROW(knRegistry(KnString((PathOf("blocked") + "/sub").c_str()), DataK()), KnException);
}

}  // namespace
