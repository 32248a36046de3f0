/*
 * Defines the text tables that other code indexes by position, so an entry may be reworded only
 * with care and must not be moved. The tables stand on their own and no function here reads them.
 * The KnString objects are built during start-up, and C++ fixes no order between source files for
 * that, so another global's initialiser cannot count on finding them filled.
 */
#include "session/knNameTables.h"

// Rows follow KnNagOption: NAG_KN_TIPS is 9 and picks "KN Tips". Each text is a lookup name, so a
// choice stored under an old spelling is not found under a new one.
const KnString gvsNagOptionsName[11] = {
    "Four Trendknots",    "Hudsons Method", "Coincident",        "Splashscreen",
    "Many Cohorts",       "Lower Permutations", "Default Font",  "New Features 4910",
    "Many Observations",  "KN Tips",        "Final Selected Model Only"};

const KnString gvsFilterOptionsName[6] = {"Valid All", "Valid Final", "Invalid", "Excluded", "Multiple", "MADWD"};

// Entry 0 is the choice for an ignored column, so the real roles start at 1; index 3, for example,
// is "Age-Adjusted Rate".
const KnString gvsDataVarNames[14] = {"--skip, not used in Trendknot--",
                                      "Independent Variable",
                                      "By-Variable",
                                      "Age-Adjusted Rate",
                                      "Count",
                                      "Population",
                                      "Standard Error",
                                      "Adjustment Variable",
                                      "Standard Population",
                                      "Numerator",
                                      "Denominator",
                                      "Crude Rate",
                                      "Percent",
                                      "Proportion"};

// The index counts from 0 and the name from 1: index 0 is "MRU File 1", index 9 is "MRU File 10".
const KnString gvsMRUFileName[10] = {"MRU File 1", "MRU File 2", "MRU File 3", "MRU File 4", "MRU File 5",
                                     "MRU File 6", "MRU File 7", "MRU File 8", "MRU File 9", "MRU File 10"};

// The positive label comes first, here and in the jump table, so a bool used directly as the index
// would pick the opposite label.
const KnString gvsDelayLabels[2] = {"Delay", "Non-Delay"};
const KnString gvsJumpLabels[2] = {"Jump", "Non-Jump"};

// A fresh knSession holds -1 in NV_DELAY_VAR_TYPE, which has no entry here; test the value before
// indexing.
const KnString gvsDelayVarLabels[7] = {"Delay Rate",
                                       "Delay Crude Rate",
                                       "Delay Age-Adjusted Rate",
                                       "Delay Trend",
                                       "Delay Crude Rate/Trend",
                                       "Delay Age-Adjusted Rate/Trend",
                                       "Delay Count"};

// Adding 5 to a row of the first half gives its 18-group partner: row 2 is the Canadian file with
// 19 groups, row 7 the one with 18.
const KnString gvsStdPopFilenames[10] = {"US_Std_Million_2000_19AG.txt",
                                         "US_Std_Population_2000_19AG.txt",
                                         "Canadian_Std_Population_2011_19AG.txt",
                                         "European_Std_Million_2011_2030_19AG.txt",
                                         "World_Std_Million_2000_2025_19AG.txt",
                                         "US_Std_Million_2000_18AG.txt",
                                         "US_Std_Population_2000_18AG.txt",
                                         "Canadian_Std_Population_2011_18AG.txt",
                                         "European_Std_Million_2011_2030_18AG.txt",
                                         "World_Std_Million_2000_2025_18AG.txt"};

const KnString gvsStdPopDisplayNames[10] = {
    "2000 U.S.Std Million (19 age groups)",
    "2000 U.S. Std Population (19 age groups - Census P25 - 1130)",
    "2011 Canadian Standard Population (19 age groups)",
    "European(EU-27 plus EFTA 2011-2030) Std Million(19 age groups)",
    "World(WHO 2000 - 2025) Std Million(19 age groups)",
    "2000 U.S.Std Million (18 age groups)",
    "2000 U.S. Std Population (18 age groups - Census P25 - 1130)",
    "2011 Canadian Standard Population (18 age groups)",
    "European(EU-27 plus EFTA 2011-2030) Std Million(18 age groups)",
    "World(WHO 2000 - 2025) Std Million(18 age groups)"};

// Kept as text because the leading zeros matter: "016" read as a number would become 16.
const KnString gvsStdPopStandards[10] = {"201", "203", "016", "014", "010", "200", "204", "015", "013", "009"};

const KnString TRENDKNOTSESSION = "TrendKnotSession";

// Entries 1 and 2 need exactly one int argument, so 5 gives "Last 5 Obs."; entry 0 takes none.
const KnString gvsAAPCRangeLabelFormats[3] = {"Full Range", "Last %d Obs.", "First %d Obs."};
