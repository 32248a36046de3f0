// The bundled sample through the batch runner, as a user starts it: a new
// session from its dictionary asks for the AAPCs over the full range and the
// last 5 and 10 observations, and every model shows all three in tk-dump,
// in the AAPC export of tk-export and in the Trends tab. Each value equals
// tests/data/tools/sample_aapc_reference.txt, written by
// make_sample_aapc_reference.py from the models' trendknots and segment
// APCs (tolerance 1e-9 relative for tk-dump's full digits; half a unit of
// the last printed digit for the export and the table).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/regmodel/TableIntervalEngine.h"
#include "support/TkTestSupport.h"
#include "tools/ExportTool.h"
#include "tools/OutputFileDump.h"
#include "tools/TableDump.h"
#include "tools/TkRun.h"

namespace {

using Key = std::tuple<int, int, int, int>;  // cohort, trendknots, start, end

// Starts with one empty field, so even an empty line gives a result whose first element can be
// read. Empty fields keep their place, which the fixed column numbers in the tests depend on.
// Double quotes are dropped and not interpreted.
std::vector<std::string> Fields(const std::string& line, char delimiter = '\t') {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == delimiter) fields.emplace_back();
    else if (c != '"') fields.back() += c;
  }
  return fields;
}

// A newline at the end of the text adds no empty last line: "a\nb\n" gives two lines. The export's
// line count relies on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads until a record no longer parses, and a repeated key overwrites the earlier value. A cut or
// duplicated table therefore shows up as a wrong size, which SetUp checks.
std::map<Key, double> Reference() {
  std::map<Key, double> reference;
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/sample_aapc_reference.txt")));
  int cohort = 0, k = 0, start = 0, end = 0;
  double aapc = 0.0;
  while (in >> cohort >> k >> start >> end >> aapc) reference[{cohort, k, start, end}] = aapc;
  return reference;
}

// Both ends are included: 2018 to 2022 is five observations, 2013 to 2022 ten. The order is that
// of the tools' output and is part of what the tests compare.
const std::vector<std::pair<int, int>> kRanges = {{1990, 2022}, {2018, 2022}, {2013, 2022}};
// Parallel to kRanges: the same index must mean the same range in both.
const std::vector<std::string> kLabels = {"Full Range", "Last 5", "Last 10"};
constexpr int kCohorts = 6;
constexpr int kModels = 7;  // 0 to 6 trendknots

// Gives each test its own run of the sample in a temporary folder, so the tests share no files.
// The engine is registered once for the suite, before the first run.
class SampleAAPCRangesTest : public tktest::TempDir {
 protected:
  static void SetUpTestSuite() { registerTableIntervalEngine(); }
  void SetUp() override {
    // The override hides the base version, so it has to be called here, before PathOf is used for
    // the copies.
    tktest::TempDir::SetUp();
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
    output_ = PathOf("sample.kno");
    std::ostringstream err;
    // A fatal failure in SetUp keeps the test body from running, so the tests can take the results
    // file for granted.
    ASSERT_EQ(TkRun::Main({PathOf("sample.ini"), "-o", output_, "--quiet", "--threads", "4"}, err), TkRun::kExitOk)
        << err.str();
    reference_ = Reference();
    // 6 cohorts times 7 models times 3 ranges: 126 entries.
    ASSERT_EQ(reference_.size(), static_cast<size_t>(kCohorts * kModels * 3));
  }

  std::string output_;
  std::map<Key, double> reference_;
};

TEST_F(SampleAAPCRangesTest, TkDumpHoldsTheThreeRangesOfEveryModel) {
  std::ostringstream dump;
  OutputFileDump::Write(output_.c_str(), dump);
  // Collects the ranges of each model in the order of the dump, so the final comparison notices a
  // missing, repeated or misplaced range.
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> ranges;
  for (const std::string& line : Lines(dump.str())) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] != "aapc") continue;
    const int cohort = std::stoi(f[1]), k = std::stoi(f[2]);
    const int start = std::stoi(f[3]), end = std::stoi(f[4]);
    ranges[{cohort, k}].emplace_back(start, end);
    const auto want = reference_.find({cohort, k, start, end});
    ASSERT_NE(want, reference_.end()) << line;
    // The tolerance is relative, about 1.5e-9 for an AAPC of -1.5. The fixed 1e-12 keeps it above
    // zero when the reference is 0.
    EXPECT_NEAR(std::stod(f[5]), want->second, 1e-9 * std::fabs(want->second) + 1e-12) << line;
  }
  // 42 models must have appeared; the loop below looks just at models that did, so it would not
  // notice an absent one.
  ASSERT_EQ(ranges.size(), static_cast<size_t>(kCohorts * kModels));
  for (const auto& [model, list] : ranges) EXPECT_EQ(list, kRanges) << model.first << " " << model.second;
}

TEST_F(SampleAAPCRangesTest, TheAAPCExportHoldsTheThreeRangesOfEveryModel) {
  const std::string dir = PathOf("export");
  // True means the folder was newly created, so the export found below comes from this run.
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const char* argv[] = {"tk-export", output_.c_str(), "--all", "--dir", dir.c_str()};
  std::ostringstream out, err;
  ASSERT_EQ(ExportTool::Main(5, argv, out, err), 0) << err.str();
  const std::vector<std::string> lines = Lines(tktest::ReadFileBytes(dir + "/sample.Export.AAPC.txt"));
  // One header line and 126 rows.
  ASSERT_EQ(lines.size(), static_cast<size_t>(1 + kCohorts * kModels * 3));
  const std::vector<std::string> header = Fields(lines[0]);
  // Pins two of the column positions that the loop reads by number.
  ASSERT_EQ(header[3], "AAPC Index");
  ASSERT_EQ(header[6], "AAPC");
  // Rows in order: cohorts (Sex, Region), models, ranges.
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> f = Fields(lines[i]);
    // The row number alone gives the expected cohort, model and range. Row 47 is cohort 47 / 21 =
    // 2, model 47 / 3 % 7 = 1 and range 47 % 3 = 2, the last 10 observations.
    const int row = static_cast<int>(i - 1);
    // Sex 1 with Region 3 gives cohort 2, and Sex 2 with Region 1 gives cohort 3.
    const int cohort = (std::stoi(f[0]) - 1) * 3 + std::stoi(f[1]) - 1;  // Sex 1, 2 by Region 1, 2, 3
    const int k = row / 3 % kModels, range = row % 3;
    EXPECT_EQ(cohort, row / (kModels * 3));
    EXPECT_EQ(std::stoi(f[2]), k);
    EXPECT_EQ(std::stoi(f[3]), range);
    EXPECT_EQ(std::stoi(f[4]), kRanges[static_cast<size_t>(range)].first);
    EXPECT_EQ(std::stoi(f[5]), kRanges[static_cast<size_t>(range)].second);
    // A key that is not in the reference makes at() throw, which fails the test.
    const double want = reference_.at({cohort, k, std::stoi(f[4]), std::stoi(f[5])});
    EXPECT_NEAR(std::stod(f[6]), want, 0.05 + 1e-9);
  }
}

TEST_F(SampleAAPCRangesTest, TheTrendsTabHoldsTheThreeRangesOfEveryModel) {
  for (int cohort = 0; cohort < kCohorts; ++cohort) {
    for (int k = 0; k < kModels; ++k) {
      SCOPED_TRACE(std::to_string(cohort) + " " + std::to_string(k));
      TableDump::Options options;
      options.cohort = cohort;
      options.model = k;
      options.tab = "trends";
      std::ostringstream text;
      TableDump::Write(output_.c_str(), options, text);
      const std::vector<std::string> lines = Lines(text.str());
      size_t at = 0;
      while (at < lines.size() && lines[at].rfind("### grid 14 dgvTrdAAPCGrid", 0) != 0) ++at;
      // The grid takes its heading at this index, the column names on the next line and the three
      // rows at + 2 to at + 4. If the heading was not found, the index equals the number of lines
      // and the check fails here, before a line is read out of range.
      ASSERT_LT(at + 4, lines.size()) << text.str();
      EXPECT_EQ(lines[at + 1], "Cohort\tRange\tLower Endpoint\tUpper Endpoint\tAAPC\tLower CI\tUpper CI\tTest "
                               "Statistic\tP-Value");
      for (int r = 0; r < 3; ++r) {
        const std::vector<std::string> f = Fields(lines[at + 2 + static_cast<size_t>(r)]);
        EXPECT_EQ(f[1], kLabels[static_cast<size_t>(r)]);
        EXPECT_EQ(std::stoi(f[2]), kRanges[static_cast<size_t>(r)].first);
        EXPECT_EQ(std::stoi(f[3]), kRanges[static_cast<size_t>(r)].second);
        std::string aapc = f[4];
        // A star behind the number is a mark, not part of the value.
        if (!aapc.empty() && aapc.back() == '*') aapc.pop_back();
        EXPECT_NEAR(std::stod(aapc), reference_.at({cohort, k, std::stoi(f[2]), std::stoi(f[3])}), 0.05 + 1e-9);
      }
      // After the three rows the dump must end or the next heading must follow, so a fourth row
      // fails. The message is evaluated on failure alone, and then the line exists.
      EXPECT_TRUE(at + 5 >= lines.size() || lines[at + 5].rfind("###", 0) == 0) << lines[at + 5];
    }
  }
}

}  // namespace
