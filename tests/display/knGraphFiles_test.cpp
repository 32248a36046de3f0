/*
 * Checks how graph files are named, how the ending selects the image type, and how many graphs an
 * export will write. Cohort and model texts are cleaned of characters unfit for file names and
 * then inserted before the ending.
 */
#include "display/knGraphFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "support/knGraphFixture.h"

namespace {

using namespace knGraphFiles;

TEST(knGraphFiles, SanitizeFilename) {
  // Slashes, backslashes and colons turn into full stops, angle brackets into words, and blanks
  // and the remaining listed signs vanish. The "=" stays, so ">=" becomes "GreaterThan=".
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Male  ", "Male"},
      {"Age <50", "AgeLessThan50"},
      {"Age >= 65", "AgeGreaterThan=65"},
      {"Race: White/Black\\Other", "Race.White.Black.Other"},
      {"a,b\"c|d?e*f g", "abcdefg"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeFilename(c.in), c.out) << c.in;
}

TEST(knGraphFiles, TypeFollowsTheEndingCaseInsensitive) {
  EXPECT_EQ(GetImageType("/tmp/g.bmp"), ImageType::Bmp);
  EXPECT_EQ(GetImageType("/tmp/g.JPG"), ImageType::Jpg);
  EXPECT_EQ(GetImageType("g.png"), ImageType::Png);
  EXPECT_EQ(GetImageType("g.Tiff"), ImageType::Tiff);
  EXPECT_EQ(GetImageType("g.gif"), ImageType::Invalid);
  EXPECT_EQ(GetImageType("g"), ImageType::Invalid);
  EXPECT_EQ(InvalidTypeMessage("g.gif"), "Invalid graph file type: g.gif!");
}

// The cohort (and model) text goes before the whole ending: ".tiff" stays.
TEST(knGraphFiles, PerCohortNamesKeepTheirEnding) {
  EXPECT_EQ(GetCohortGraphFileName("/out/run.Graph.tiff", "Male / 50+"), "/out/run.Graph.Male.50+.tiff");
  EXPECT_EQ(GetCohortGraphFileName("/out/run.Graph.png", "Male", "Sex - Female/ Age 0-49"),
            "/out/run.Graph.Male.vs.Age0-49.png");
  EXPECT_EQ(GetModelGraphFileName("/out/run.Graph.tiff", "Male", GetTrendknotName("Delay: ", 2, true)),
            "/out/run.Graph.Male.Delay.2Trendknots.tiff");
  EXPECT_EQ(GetModelGraphFileName("/out/g.bmp", "A", GetTrendknotName("", 1, true)), "/out/g.A.1Trendknot.bmp");
  EXPECT_EQ(GetTrendknotName("", 3, false), "Could Not Analyze Cohort");
  // The full stop in the directory name is not an ending, so the text goes to the very end.
  EXPECT_EQ(InsertBeforeExtension("/out.d/graph", "A"), "/out.d/graph.A");
}

class knGraphFilesCount : public tktest::GraphOutputTest {};

TEST_F(knGraphFilesCount, CountsGraphsPerMode) {
  knSession s = Session(3);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  std::vector<knCalcData> records;
  // Each record stores a single model, yet the mode All expects 12: three cohorts times the four
  // trendknot counts 0 to 3.
  for (int i = 0; i < 3; ++i)
    records.push_back(tktest::GraphRecord({tktest::GraphModel({{2000, 1, 1, 0.1}, {2001, 2, 2, 0.1}}, {}, {})}, 0));
  Open(s, records);
  EXPECT_EQ(GetExportGraphCount(*handler_, GraphExportMode::None), 0);
  EXPECT_EQ(GetExportGraphCount(*handler_, GraphExportMode::Displayed), 1);
  EXPECT_EQ(GetExportGraphCount(*handler_, GraphExportMode::FinalSelected), 3);
  EXPECT_EQ(GetExportGraphCount(*handler_, GraphExportMode::All), 12);
}

}  // namespace
