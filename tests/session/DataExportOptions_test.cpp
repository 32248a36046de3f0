/*
 * Checks that an export settings record keeps its seventeen constructor arguments in the right
 * fields and turns its numeric codes into delimiters and missing-value texts. The tests put codes
 * straight into the public fields and then call the getters, so an unsupported code comes to light
 * when its text is asked for, not when it is stored. The last test ties enumerators to the key
 * names under which the settings are kept.
 */
#include "session/DataExportOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"

namespace {

using D = DataExportOptions;

// The record the export window builds: all models, CR LF, blank, tab,
// numeric by-variables, text files, displayed graph.
D WindowDefaults() { return D(0, 0, 0, 0, 0, 0, 0, true, false, true, false, false, false, 2100, 1500, true, true); }

TEST(DataExportOptions, ConstructorStoresEachValueInItsField) {
  // Distinct values, so a swapped argument shows.
  const D o(1, 1, 2, 2, 1, 1, 2, true, false, true, false, true, false, 640, 480, false, true);
  EXPECT_EQ(o.models, 1);
  EXPECT_EQ(o.lineDelimiter, 1);
  EXPECT_EQ(o.missingString, 2);
  EXPECT_EQ(o.fieldDelimiter, 2);
  EXPECT_EQ(o.byVariableFormat, 1);
  EXPECT_EQ(o.exportType, 1);
  EXPECT_EQ(o.graphExportOptions, 2);
  EXPECT_TRUE(o.removeTrendknotFlags);
  EXPECT_FALSE(o.removeBestModelFlags);
  EXPECT_TRUE(o.outputByGroupHeaders);
  EXPECT_FALSE(o.modelsInSameColumn);
  EXPECT_TRUE(o.includeTrendknotEstimates);
  EXPECT_FALSE(o.UseHighResolutionGraphs());
  EXPECT_EQ(o.GetHighResolutionGraphWidth(), 640);
  EXPECT_EQ(o.GetHighResolutionGraphHeight(), 480);
  EXPECT_FALSE(o.GetExportBadCohorts());
  EXPECT_TRUE(o.exportHeaderRow);
  // The export name is not a constructor argument: it starts empty and is filled later through
  // SetExportName.
  EXPECT_TRUE(o.exportName.GetIsEmpty());
  EXPECT_TRUE(o.GetExportBestFitOnly());
  EXPECT_EQ(o.GetByVariableFormat(), 1);
  EXPECT_EQ(o.GetGraphExportOptions(), 2);

  // Naming the copy must leave the source's name empty, which shows that the two records share no
  // name storage.
  D copy(o);
  copy.SetExportName("run1");
  EXPECT_STREQ(copy.exportName.GetCString(), "run1");
  EXPECT_EQ(copy.GetHighResolutionGraphWidth(), 640);
  EXPECT_TRUE(o.exportName.GetIsEmpty());
}

TEST(DataExportOptions, CodesGiveTheirDelimitersAndMissingTexts) {
  D o = WindowDefaults();
  // The window's record has models 0, which does not mean best fit only; the record with models 1
  // in the test above does.
  EXPECT_FALSE(o.GetExportBestFitOnly());
  // The position in each expected array is the code itself, so code 1 must give a comma and code 2
  // a semicolon.
  const char fields[] = {'\t', ',', ';'};
  for (int32_t code = 0; code < 3; ++code) {
    o.fieldDelimiter = code;
    EXPECT_EQ(o.GetFieldDelimeter(), fields[code]) << code;
  }
  const char* lines[] = {"\r\n", "\n"};
  for (int32_t code = 0; code < 2; ++code) {
    o.lineDelimiter = code;
    // The old text shows that the filling overload replaces the string's content: appending would
    // leave "old" in front of the line ending.
    KnString filled("old");
    o.GetLineDelimeter(filled);
    EXPECT_STREQ(filled.GetCString(), lines[code]);
    EXPECT_STREQ(o.GetLineDelimeter().GetCString(), lines[code]);
  }
  const char* missing[] = {" ", ".", "NA"};
  for (int32_t code = 0; code < 3; ++code) {
    o.missingString = code;
    EXPECT_STREQ(o.GetMissingString().GetCString(), missing[code]) << code;
  }
}

TEST(DataExportOptions, UnsupportedCodesRaiseWithTheirCallPath) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*call)(D&);
    const char* message;
    const char* callpath;
  };
  // The codes lie just outside the accepted ranges: 3 after field codes 0 to 2, 2 after line codes
  // 0 and 1, and -1 before missing codes 0 to 2.
  const Case cases[] = {
      {"field", [](D& o) { o.fieldDelimiter = 3; (void)o.GetFieldDelimeter(); }, "Unsupported field delimiter.",
       "GetFieldDelimeter()"},
      {"line", [](D& o) { o.lineDelimiter = 2; (void)o.GetLineDelimeter(); }, "Unsupported line delimiter.",
       "GetLineDelimeter()"},
      {"missing", [](D& o) { o.missingString = -1; (void)o.GetMissingString(); }, "Unsupported missing value code -1.",
       "GetMissingChar()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new record, so the bad code of one case cannot reach the next.
    D o = WindowDefaults();
    try {
      c.call(o);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "DataExportOptions");
      // Only a part of the call path is matched, so other text around the getter's entry does not
      // matter.
      EXPECT_NE(std::string(e.GetCallpath()).find(c.callpath), std::string::npos) << e.GetCallpath();
    }
  }
}

TEST(DataExportOptions, SettingsKeysAreTheSixteenStoredNames) {
  EXPECT_EQ(std::size(D::gvsExportOptionsName), 16u);
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_MODELS_IN_SAME_COLUMN].GetCString(), "All Models in Same Column");
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_REMOVE_TRENDKNOT_FLAGS].GetCString(), "Remove KN Flags");
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_MISSING_CHARACTER].GetCString(), "Missing Character");
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_GRAPHS].GetCString(), "Graphs");
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_HIGH_RESOLUTION_GRAPH_HEIGHT].GetCString(),
               "High Resolution Graph Height");
  EXPECT_STREQ(D::gvsExportOptionsName[D::EO_EXPORT_HEADER_ROW].GetCString(), "Export Header Row");
}

}  // namespace
