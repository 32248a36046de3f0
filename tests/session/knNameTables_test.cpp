/*
 * Pins the lengths and texts of the global name tables, which code reaches by fixed index or enum
 * value. Beyond spot checks of single entries, two tests state rules across rows: recent file
 * names are numbered from one, and the standard population tables pair row i with row i + 5.
 */
#include "session/knNameTables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

TEST(knNameTables, EveryTableHasItsFixedLength) {
  EXPECT_EQ(std::size(gvsNagOptionsName), 11u);
  EXPECT_EQ(std::size(gvsFilterOptionsName), 6u);
  EXPECT_EQ(std::size(gvsDataVarNames), 14u);
  EXPECT_EQ(std::size(gvsMRUFileName), 10u);
  EXPECT_EQ(std::size(gvsDelayLabels), 2u);
  EXPECT_EQ(std::size(gvsJumpLabels), 2u);
  EXPECT_EQ(std::size(gvsDelayVarLabels), 7u);
  EXPECT_EQ(std::size(gvsStdPopFilenames), 10u);
  EXPECT_EQ(std::size(gvsStdPopDisplayNames), 10u);
  EXPECT_EQ(std::size(gvsStdPopStandards), 10u);
  EXPECT_EQ(std::size(gvsAAPCRangeLabelFormats), 3u);
}

TEST(knNameTables, EntriesHoldTheSystemsOwnTexts) {
  struct Case {
    // The reference binds to the table entry itself, so a wrong enum value is caught along with a
    // wrong text.
    const KnString& actual;
    const char* expected;
  } cases[] = {
      {gvsNagOptionsName[NAG_FOUR_TRENDKNOTS], "Four Trendknots"},
      {gvsNagOptionsName[NAG_NEW_FEATURES], "New Features 4910"},
      {gvsNagOptionsName[NAG_FINAL_SELECTED_MODEL_ONLY], "Final Selected Model Only"},
      {gvsFilterOptionsName[FILTER_VALID_ALL], "Valid All"},
      {gvsFilterOptionsName[FILTER_MADWD], "MADWD"},
      {gvsDataVarNames[0], "--skip, not used in Trendknot--"},
      {gvsDataVarNames[7], "Adjustment Variable"},
      {gvsDataVarNames[13], "Proportion"},
      {gvsMRUFileName[0], "MRU File 1"},
      {gvsMRUFileName[9], "MRU File 10"},
      {gvsDelayLabels[1], "Non-Delay"},
      {gvsJumpLabels[0], "Jump"},
      {gvsDelayVarLabels[5], "Delay Age-Adjusted Rate/Trend"},
      {gvsDelayVarLabels[6], "Delay Count"},
      {gvsStdPopFilenames[4], "World_Std_Million_2000_2025_19AG.txt"},
      {gvsStdPopDisplayNames[3], "European(EU-27 plus EFTA 2011-2030) Std Million(19 age groups)"},
      {gvsStdPopDisplayNames[6], "2000 U.S. Std Population (18 age groups - Census P25 - 1130)"},
      {gvsStdPopStandards[3], "014"},
      {gvsStdPopStandards[8], "013"},
      {gvsStdPopStandards[9], "009"},
      {TRENDKNOTSESSION, "TrendKnotSession"},
      {gvsAAPCRangeLabelFormats[1], "Last %d Obs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(c.actual.GetCString(), c.expected);
  }
}

TEST(knNameTables, RecentFileSlotsCountFromOne) {
  // Index 0 must give MRU File 1 and index 9 MRU File 10.
  for (size_t i = 0; i < std::size(gvsMRUFileName); ++i)
    EXPECT_EQ(std::string(gvsMRUFileName[i].GetCString()), "MRU File " + std::to_string(i + 1));
}

TEST(knNameTables, StandardPopulationRowsPairTheSameStandardAcrossAgeGroupings) {
  // Rows 0-4 have 19 age groups, rows 5-9 the same standards with 18.
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    std::string name19 = gvsStdPopFilenames[i].GetCString();
    std::string name18 = gvsStdPopFilenames[i + 5].GetCString();
    // The last eight characters hold the age grouping, so cutting them from both names leaves the
    // standard: row 4 gives World_Std_Million_2000_2025_, and row 9 must give the same.
    EXPECT_EQ(name19.substr(name19.size() - 8), "19AG.txt");
    EXPECT_EQ(name18.substr(0, name18.size() - 8), name19.substr(0, name19.size() - 8));
    // The closing bracket is left out of the search because more may follow, as in (18 age groups
    // - Census P25 - 1130).
    EXPECT_NE(std::string(gvsStdPopDisplayNames[i].GetCString()).find("(19 age groups"), std::string::npos);
    EXPECT_NE(std::string(gvsStdPopDisplayNames[i + 5].GetCString()).find("(18 age groups"), std::string::npos);
    // Codes are not compared across the pair, since they may differ: row 3 has 014 and row 8 has
    // 013.
    EXPECT_EQ(gvsStdPopStandards[i].GetLength(), 3u);
  }
}

}  // namespace
