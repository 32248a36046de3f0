/*
 * Checks the output settings: 51 numeric options stored as doubles and 4 strings, some of which
 * are tied together, such as the end-range mask and its text list. Defaults come from two sources,
 * the class and the settings table, and SetUninitializedToDefault fills what the settings leave
 * unset. Reading also takes the file's format version, because older records lack the strings or
 * need one value copied from another. One default depends on the locale, so tests that check it
 * set LC_ALL before they build the object.
 */
#include "session/OutputDisplayOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knSessionTools.h"
#include "support/TkTestSupport.h"

namespace {

using O = OutputDisplayOptions;

// Class defaults of the 51 options; id 44 follows the system's separator
// (0 under the "C" locale the tests run in).
const int32_t kClassDefaults[51] = {0, 2, 5, 0, 6, 7, 1, 1, 1, 1, 0, 0, 2, 0, 6, 0, 6, 1, 1, 0, 192, 0, 1, 4, 0, 0,
                                    0, 1, 0, 1, 2, 7, 7, 1, 5, 5, 1, 1, 4, 1, 2, 3, 0, 3, 0, 6, 0, 0, 2, 2, 4};

class OutputDisplayOptionsFile : public tktest::TempDir {
 protected:
  // The record as a file of a format older than 3.1 stores it: options only.
  std::string SaveOptionsOnly(const O& options) {
    const std::string path = PathOf("old.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    // The record stops after the doubles: no string count follows, so a reader that expected one
    // would run past the end.
    out.WriteShort(O::OO_NUM_OPTIONS);
    for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) out.WriteDouble(options.options[id]);
    out.Close();
    return path;
  }
  // Writes the current layout, in which the string list follows the options.
  std::string Save(const O& options) {
    const std::string path = PathOf("new.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    options.Write(&out);
    out.Close();
    return path;
  }
};

TEST(OutputDisplayOptions, NewOptionsHoldTheClassDefaults) {
  // Must come before the object is built, because the constructor takes the decimal separator from
  // the system; a comma locale would make id 44 equal 1.
  tktest::ScopedEnv locale("LC_ALL", "C");
  const O options;
  ASSERT_EQ(options.options.GetNumElements(), 51u);
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(options.GetInt(id), kClassDefaults[id]);
  }
  EXPECT_STREQ(options.GetString(O::OS_AAPC_END_RANGES).GetCString(), "5,10");
  for (int32_t id = 1; id < O::OS_NUM_STRINGS; ++id) EXPECT_TRUE(options.GetString(id).GetIsEmpty());
  // The end-range mask 192 is a bit mask, not a boolean: only 1.0 reads true.
  EXPECT_EQ(options.GetInt(O::OO_AAPC_END_RANGES), 192);
  EXPECT_FALSE(options.GetBool(O::OO_AAPC_END_RANGES));
  EXPECT_TRUE(options.GetBool(O::OO_AAPC_CUSTOM_RANGES));
}

TEST(OutputDisplayOptions, DecimalSeparatorDefaultFollowsACommaLocale) {
  tktest::ScopedEnv locale("LC_ALL", "de_DE.utf8");
  // The locale may not be installed. The separator is then not a comma, and the test is skipped
  // because there is nothing to check.
  if (GetSystemDecimalSeparator() != ',') GTEST_SKIP() << "no comma-decimal locale on this system";
  const O options;
  EXPECT_EQ(options.GetInt(O::OO_DECIMAL_SEPARATOR), 1);
}

TEST(OutputDisplayOptions, NameAndSettingsDefaultTablesMatchTheSettingsFile) {
  EXPECT_EQ(std::size(O::gvsOutputOptionsName), 51u);
  EXPECT_EQ(std::size(O::gvsOutputStringName), 4u);
  struct Name {
    int32_t id;
    const char* key;
  };
  // A sample of the keys, compared exactly, case included: id 23 contains "StrL" and id 25 "Strl".
  const Name names[] = {{0, "Data Tab X Val Prec"},
                        {8, "Model Tab Show Regular Coeffeicents"},
                        {23, "AAPC StrL EndRanges"},
                        {25, "AAPC Strl Custom Ranges"},
                        {41, "Trends Tab P > |t|"},
                        {44, "Decimal Separator"},
                        {50, "Cluster Tab Q Star Prec"}};
  for (const Name& n : names) EXPECT_STREQ(O::gvsOutputOptionsName[n.id].GetCString(), n.key) << n.id;
  EXPECT_STREQ(O::gvsOutputStringName[0].GetCString(), "AAPC EndRanges");
  EXPECT_STREQ(O::gvsOutputStringName[3].GetCString(), "AAPC Final Ranges");

  // These values differ from the class defaults in places: id 2 is 4 here and 5 in a new object.
  // The four entries of 9999 count as unset and are worked out after loading.
  const int32_t settings[51] = {0, 2, 4, 0, 6, 7, 1, 1, 1, 1, 0, 0, 4, 0, 6, 0, 6, 1, 4, 1, 192, 0, 1, 9999, 9999, 9999,
                                9999, 1, 0, 4, 4, 6, 7, 0, 4, 5, 1, 1, 4, 1, 3, 6, 0, 6, 0, 0, 0, 0, 4, 3, 4};
  for (int32_t id = 0; id < 51; ++id) EXPECT_EQ(O::gviOutputOptionsDefaults[id], settings[id]) << id;
}

TEST(OutputDisplayOptions, SettingsDefaultsThenClassDefaultsFillTheStringLengths) {
  // As the settings store loads them: 9999 for ids 23 to 26, then the class
  // defaults computed from the strings.
  tktest::ScopedEnv locale("LC_ALL", "C");
  O options;
  // Fills the list directly, one id after the other, so the 9999 entries arrive just as the table
  // has them.
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) options.options[id] = O::gviOutputOptionsDefaults[id];
  options.SetUninitializedToDefault();
  // The default list "5,10" has 4 characters; the three strings behind ids 24 to 26 are empty and
  // give 0.
  EXPECT_EQ(options.GetInt(O::OO_AAPC_STRL_END_RANGES), 4);
  for (int32_t id = 24; id <= 26; ++id) EXPECT_EQ(options.GetInt(id), 0) << id;
  EXPECT_EQ(options.GetInt(O::OO_MODEL_SSE_PREC), 4);  // the settings value stays
}

// The mask and its text list are restored as a pair. If only the mask went back to 192, the text
// would still say "3" and the two would disagree.
TEST(OutputDisplayOptions, UnsetEndRangeMaskRestoresTheDefaultList) {
  O options;
  options.SetString(O::OS_AAPC_END_RANGES, "3");
  options.options[O::OO_AAPC_END_RANGES] = O::UNSET;
  options.SetUninitializedToDefault();
  EXPECT_EQ(options.GetInt(O::OO_AAPC_END_RANGES), 192);
  EXPECT_STREQ(options.GetString(O::OS_AAPC_END_RANGES).GetCString(), "5,10");
}

TEST(OutputDisplayOptions, BooleanAccessorsAcceptTheBooleanIdsAndTheTwoMasks) {
  // Id 20 is in the list although its default is 192: the accessors accept it, but GetBool gives
  // true only for exactly 1.0.
  const int32_t boolIds[] = {6, 7, 8, 9, 11, 13, 15, 17, 19, 20, 22, 27, 33, 36, 37, 39};
  O options;
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    const bool isBool = std::find(std::begin(boolIds), std::end(boolIds), id) != std::end(boolIds);
    EXPECT_EQ(O::IsBoolOption(id), isBool);
    // Both accessors must refuse a non-boolean id, and the message must name the id that was
    // passed.
    if (!isBool) {
      try {
        options.SetBool(id, true);
        ADD_FAILURE() << "no exception";
      } catch (const KnException& e) {
        EXPECT_EQ(std::string(e.GetErrorMessage()),
                  "Non-Boolean Output Display Option " + std::to_string(id) + " received by function");
        EXPECT_STREQ(e.GetSource(), "OutputDisplayOptions");
      }
      EXPECT_THROW(options.GetBool(id), KnException);
    }
  }
  options.SetBool(O::OO_DATA_SHOW_SES, false);
  EXPECT_FALSE(options.GetBool(O::OO_DATA_SHOW_SES));
  EXPECT_EQ(options.GetInt(O::OO_DATA_SHOW_SES), 0);
}

TEST(OutputDisplayOptions, AnUnsetIdBeyondTheTableIsRefused) {
  O options;
  // The 52nd element gets id 51, for which there is no default. The message is then compared
  // exactly, with its double space before the number and two spaces at the end.
  options.options.AddElement(O::UNSET);
  try {
    options.SetUninitializedToDefault();
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Output Display Option  51 has no initialization value.  ");
    EXPECT_STREQ(e.GetSource(), "OutputDisplayOption");
    EXPECT_NE(std::string(e.GetCallpath()).find("SetUninitializedToDefault()"), std::string::npos);
  }
}

TEST(OutputDisplayOptions, GetIntTruncatesAndRangeErrorsComeFromTheVector) {
  O options;
  // Set in the list itself to get a fraction in; -3.7 becomes -3, not -4.
  options.options[O::OO_DATA_Y_PREC] = -3.7;
  EXPECT_EQ(options.GetInt(O::OO_DATA_Y_PREC), -3);
  try {
    (void)options.GetInt(51);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Index 51 out of range; vector is from 0 to 50");
  }
}

TEST_F(OutputDisplayOptionsFile, RecordRoundTripKeepsOptionsAndStrings) {
  O written;
  written.SetInt(O::OO_MADWD_PREC, 9);
  written.SetString(O::OS_AAPC_CUSTOM_RANGES, "2000-2005,2010-2019");
  // Strings here are stored as characters and a null, without a length, so an empty one takes one
  // byte. The whole record comes to 439 bytes.
  const std::string path = Save(written);
  // 2 + 51*8 + 2 + "5,10\0" + "\0" + "2000-2005,2010-2019\0" + "\0"
  EXPECT_EQ(tktest::ReadFileBytes(path).size(), 2u + 408u + 2u + 5u + 1u + 20u + 1u);

  O read;
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  read.Read(&in, 5.4);
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) EXPECT_EQ(read.options[id], written.options[id]) << id;
  for (int32_t id = 0; id < O::OS_NUM_STRINGS; ++id) EXPECT_EQ(read.strings[id], written.strings[id]) << id;
}

TEST_F(OutputDisplayOptionsFile, OlderFormatVersionsReadAsTheirRecordsWereWritten) {
  struct Case {
    double version;
    bool hasStrings;     // the record carries the string list
    bool copiesKnotPrec; // id 42 takes the value of id 28
  };
  // The versions sit on both sides of two limits. Strings are present from 3.1 on, and the copy
  // from id 28 to id 42 is made up to 4.8 but no longer at 4.9.
  const Case cases[] = {
      {3.05, false, true}, {3.1, true, true},  {3.1000001, true, true},
      {4.8, true, true},   {4.9, true, false}, {5.4, true, false},
  };
  O written;
  // The two precisions must differ for the copy to show: at 4.8 id 42 reads 3, taken from id 28,
  // while at 4.9 it keeps its own stored 1.
  written.SetInt(O::OO_TREND_KNOT_PREC, 3);
  written.SetInt(O::OO_TREND_APC_RANGE_PREC, 1);
  written.SetString(O::OS_AAPC_END_RANGES, "7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string path = c.hasStrings ? Save(written) : SaveOptionsOnly(written);
    O read;
    // This marker shows whether Read touched the strings: for version 3.05 it must still be there
    // afterwards.
    read.SetString(O::OS_AAPC_END_RANGES, "previous");
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    read.Read(&in, c.version);
    // Stopping at exactly the record's end matters because anything stored after it would
    // otherwise be read from the wrong offset.
    EXPECT_EQ(in.Tell64(), static_cast<int64_t>(tktest::ReadFileBytes(path).size()));  // whole record consumed
    EXPECT_STREQ(read.GetString(O::OS_AAPC_END_RANGES).GetCString(), c.hasStrings ? "7" : "previous");
    EXPECT_EQ(read.GetInt(O::OO_TREND_APC_RANGE_PREC), c.copiesKnotPrec ? 3 : 1);
  }
}

TEST_F(OutputDisplayOptionsFile, DamagedRecordsRaiseACorruptFileErrorNamingTheFile) {
  const std::string whole = tktest::ReadFileBytes(Save(O()));
  std::string tooMany = whole;
  tooMany[0] = 52;
  std::string tooManyStrings = whole;
  // Offset 410 is 2 + 51*8, the low byte of the string count, which goes from 4 to 5.
  tooManyStrings[410] = 5;
  // A cut at 100 falls two bytes into the thirteenth value, which starts at 98. The cut by one
  // byte removes only the null of the last, empty string, so that string is missing altogether.
  const std::pair<const char*, std::string> cases[] = {
      {"cut in the options", whole.substr(0, 100)},
      {"cut in the strings", whole.substr(0, whole.size() - 1)},
      {"option count above 51", tooMany},
      {"string count above 4", tooManyStrings},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = PathOf("damaged.bin");
    tktest::WriteFileBytes(path, bytes);
    O read;
    KnIO_File in(path.c_str(), KnIO_File::ModeRead);
    try {
      read.Read(&in, 5.4);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find("Corrupt file '" + path + "'"), std::string::npos)
          << e.GetErrorMessage();
    }
  }
}

}  // namespace
