/*
 * Runs the trend calculation on the sample data with several settings and checks what the
 * exporters make of the outputs. The suite calculates five outputs once; most tests open one of
 * them through a handler, export it into a folder of their own and read the files back. Lines and
 * Split take the text apart strictly, so a lost line end or a stray delimiter shows up as a wrong
 * count. Expected values come from the stored results, the output dump, Python readers or golden
 * files. The engine must be registered and the sample data copied before the first calculation.
 */
#include "tools/ExportTool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "engine/regmodel/TableIntervalEngine.h"
#include "export/knExportRun.h"
#include "export/knAAPCExport.h"
#include "export/knTextData.h"
#include "export/knTextPermTest.h"
#include "export/knTextReport.h"
#include "export/knWriteExcel.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"
#include "tools/OutputFileDump.h"
#include "tools/TkRun.h"

namespace {

using N = knExportNames;

// Cuts the text at each line end, which is dropped, so a properly ended text gives no extra entry:
// "a\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line. The line end must not be
// empty, as the search would then never move on. Reading a CRLF text with "\n" leaves a "\r" on
// each line.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t at = text.find(end, start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));  // no line end: a fault the tests catch
      break;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  return lines;
}

// Fields of a line; a delimiter inside double quotes belongs to its field
// (the jump run's analysis-type heading is "Jump, Comparability, Standard").
std::vector<std::string> Split(const std::string& line, char d) {
  // Starting with one empty field means that even an empty line gives one, so taking the first or
  // last field needs no check. A delimiter at the end of the line adds an empty field: "a,b,"
  // gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char ch : line) {
    // The quote itself is kept in the field, so callers can tell a quoted label from a bare one;
    // they compare with the quotes or strip them with Unquoted.
    if (ch == '"') quoted = !quoted;
    if (ch == d && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return fields;
}

// Strips one surrounding pair of quotes. The size check keeps a field that is a single quote
// character whole, since its first and last character are the same one.
std::string Unquoted(const std::string& f) {
  return f.size() >= 2 && f.front() == '"' && f.back() == '"' ? f.substr(1, f.size() - 2) : f;
}

// Lists the folder in the order readdir gives, which is not sorted, so a caller that compares
// names sorts them first. Names with a leading dot are left out, which also drops "." and "..". A
// folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

DataExportOptions Options(int field, int line, int missing, int byVar, bool sameColumn) {
  return DataExportOptions(DataExportOptions::ALL_MODELS, line, missing, field, byVar, 0, 1, false, false, false,
                           sameColumn, false, false, 1024, 1024, true, true);
}

// The calculated outputs are static and shared by the tests, so a test must only read them. What a
// test writes goes under the temporary folder of the base class, through PathOf.
class ExportToolTest : public tktest::TempDir {
 protected:
  // The order matters: the engine is registered before any run needs it, and sample.txt is in the
  // folder before Run, because the settings copied by Run name their data file as plain
  // "sample.txt".
  static void SetUpTestSuite() {
    registerTableIntervalEngine();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/tk_export_outputs_XXXXXX";
    s_dir = mkdtemp(pattern);
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(s_dir + "/sample.txt", tktest::ReadFileBytes(samples + "/sample.txt"));
    s_sample = Run("sample", "");
    s_madwd = Run("madwd", "madwd=true\nmadwd psi value=4.0\n");
    s_minOne = Run("minone", "minimum trendknots=1\n");
    s_pairwise = Run("pairwise", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n");
    s_jump = Run("jump", "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
                         "comparability ratio value=1.05\n");
  }
  // The files go first because rmdir removes only an empty folder.
  static void TearDownTestSuite() {
    for (const std::string& e : Entries(s_dir)) std::remove((s_dir + "/" + e).c_str());
    rmdir(s_dir.c_str());
  }
  // Writes the sample's settings followed by the extra option lines as <name>.ini, calculates them
  // into <name>.kno and returns that path. A failed calculation is recorded by an EXPECT, so the
  // path is returned even then and the tests that open it fail in their turn.
  static std::string Run(const std::string& name, const std::string& options) {
    const std::string ini = s_dir + "/" + name + ".ini";
    tktest::WriteFileBytes(ini, tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.ini")) + options);
    const std::string out = s_dir + "/" + name + ".kno";
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk) << err.str();
    return out;
  }

  // With all left true the choice argument is ignored and AllFor picks the files from what the
  // handler holds; pass false to have the choice used. The base is a path prefix: "<folder>/r"
  // becomes "<folder>/r.Export.Data.txt" and so on. The run is made as not pairwise, so the
  // pairwise tests build their own.
  knExportOutcome Export(const std::string& output, const DataExportOptions& options, const std::string& base,
                         knExportChoice choice = {}, bool all = true) {
    knCalcHandler handler(output.c_str(), nullptr);
    knExportRun run(handler, options, N(base), false);
    return run.Execute(all ? knExportChoice::AllFor(handler, false) : choice);
  }

  // Set once by SetUpTestSuite: the shared folder, then the paths of the outputs that Run
  // returned.
  static std::string s_dir, s_sample, s_madwd, s_minOne, s_pairwise, s_jump;
};
std::string ExportToolTest::s_dir, ExportToolTest::s_sample, ExportToolTest::s_madwd, ExportToolTest::s_minOne,
    ExportToolTest::s_pairwise, ExportToolTest::s_jump;

// The pairwise comparison and jump / comparability-ratio runs: their own
// files, with the same invariants (one field count per file, no trailing
// delimiter, quoted header names).
TEST_F(ExportToolTest, PairwiseAndJumpFiles) {
  // The flag goes both to AllFor and to the run, and picks which special file is expected: the
  // comparison file or the jump model file.
  for (const auto& [output, pairwise] : {std::pair<std::string, bool>{s_pairwise, true}, {s_jump, false}}) {
    SCOPED_TRACE(output);
    const std::string sub = PathOf(pairwise ? "p" : "j");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    knCalcHandler handler(output.c_str(), nullptr);
    const DataExportOptions options = Options(1, 1, 1, 1, false);
    knExportRun run(handler, options, N(sub + "/r"), pairwise);
    const knExportOutcome outcome = run.Execute(knExportChoice::AllFor(handler, pairwise));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string special = sub + (pairwise ? "/r.Export.Comparison.txt" : "/r.Export.Jump.Model.txt");
    EXPECT_NE(std::find(outcome.written.begin(), outcome.written.end(), special), outcome.written.end());
    for (const std::string& file : outcome.written) {
      // The run summary is not a table of delimited fields, so the checks on header and rows do
      // not apply to it.
      if (file.find("Run.Summary") != std::string::npos) continue;
      SCOPED_TRACE(file);
      const std::vector<std::string> lines = Lines(tktest::ReadFileBytes(file), "\n");
      ASSERT_GE(lines.size(), 2u);
      const size_t header = Split(lines[0], ',').size();
      for (const std::string& l : lines) {
        ASSERT_FALSE(l.empty());
        EXPECT_NE(l.back(), ',') << l;
        // Comparison entries carry both cohorts' by-variables; one layout per file.
        if (file == special) {
          EXPECT_EQ(Split(l, ',').size(), header) << l;
        }
      }
    }
    const std::vector<std::string> rows = Lines(tktest::ReadFileBytes(special), "\n");
    // Without this check a file with nothing but a header would pass, as the loop below would have
    // no row to look at.
    EXPECT_GT(rows.size(), 1u);
    if (pairwise) {
      for (size_t r = 1; r < rows.size(); ++r) {
        // The last column holds the outcome of the comparison, in one of two unquoted wordings.
        const std::string last = Split(rows[r], ',').back();
        EXPECT_TRUE(last == "Failed to reject" || last == "Rejected") << rows[r];
      }
    }
  }
}

// The data file of a pairwise run in one column (the export dialog's
// default): one header names every field of the cohorts' and the
// comparisons' rows; a cohort row leaves the second cohort's fields missing.
TEST_F(ExportToolTest, PairwiseDataFileInOneColumnNamesEveryField) {
  const std::string base = PathOf("r");
  knCalcHandler handler(s_pairwise.c_str(), nullptr);
  knExportChoice choice;
  // Only the data file is chosen; the other members of the choice keep their defaults.
  choice.data = true;
  const DataExportOptions options = Options(1, 1, 1, 1, true);
  knExportRun run(handler, options, N(base), true);
  ASSERT_TRUE(run.Execute(choice).ok);
  const std::vector<std::string> lines = Lines(tktest::ReadFileBytes(base + ".Export.Data.txt"), "\n");
  ASSERT_GT(lines.size(), 2u);
  const std::vector<std::string> names = Split(lines[0], ',');
  // Sex and Region appear twice, once for each cohort of a comparison. The columns of the second
  // pair are fields 3 and 4, the cohort ID is field 5 and the year field 6, which the row checks
  // below rely on.
  const std::vector<std::string> start = {"\"Comparison\"", "\"Sex\"", "\"Region\"", "\"Sex\"",
                                          "\"Region\"",     "\"Cohort ID\"", "\"Year\""};
  ASSERT_GE(names.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7), start);
  std::set<std::string> types;
  for (size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string> f = Split(lines[l], ',');
    // This must stop the test on a mismatch, because the fields are then read by index.
    ASSERT_EQ(f.size(), names.size()) << lines[l];
    types.insert(f[0]);
    if (f[0] == "\"No Comparison\"") {
      // The second cohort's Sex and Region and the cohort ID are each a single dot, so joined they
      // read "...".
      EXPECT_EQ(f[3] + f[4] + f[5], "...") << lines[l];
    } else {
      EXPECT_EQ(f[0], "\"Parallel\"");
      EXPECT_TRUE(f[5] == "\"Cohort One\"" || f[5] == "\"Cohort Two\"") << lines[l];
    }
    // stod throws on text that is not a number, so a shifted column fails the test here even
    // before the range is compared.
    EXPECT_GE(std::stod(f[6]), 1990.0) << lines[l];
  }
  // Proves that both kinds of row occurred, so neither branch above went unused.
  EXPECT_EQ(types, (std::set<std::string>{"\"No Comparison\"", "\"Parallel\""}));
}

// The data file of a pairwise run in separate columns, with one header for
// the file and with a header per entry: every row has its header's fields; a
// cohort row under the one header leaves a comparison's further fields
// missing; a comparison's first two groups hold its cohorts' models, as their
// own rows and tk-dump have them.
TEST_F(ExportToolTest, PairwiseDataFileInSeparateColumnsNamesEveryField) {
  // The dump of the same output serves as the reference: its tab-separated lines, told apart by
  // their first field, fill the maps that the exported rows are checked against.
  std::ostringstream dumped;
  OutputFileDump::Write(s_pairwise.c_str(), dumped);
  std::map<std::string, int> record;                   // label -> record
  std::map<int, int> best;                             // record -> selected k
  std::map<std::pair<int, int>, double> knot;          // (record, 1) -> trendknot
  std::map<std::pair<int, int>, std::vector<std::vector<double>>> segments;  // start, end, apc
  std::map<int, std::pair<int, int>> compared;         // record -> its cohorts
  std::istringstream in(dumped.str());
  for (std::string l; std::getline(in, l);) {
    const std::vector<std::string> f = Split(l, '\t');
    if (f[0] == "model") {
      const int r = std::stoi(f[1]), k = std::stoi(f[3]);
      record[f[2]] = r;
      if (f[4] == "1") best[r] = k;
      // The pairwise run allows at most one trendknot, so k is 0 or 1 and only k 1 has a position
      // to remember.
      if (k == 1) knot[{r, k}] = std::stod(f[9]);
    } else if (f[0] == "apc") {
      segments[{std::stoi(f[1]), std::stoi(f[2])}].push_back({std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
    } else if (f[0] == "comparison") {
      compared[std::stoi(f[1])] = {std::stoi(f[2]), std::stoi(f[3])};
    }
  }
  // Six comparisons are expected here; with the six cohorts they make the 12 entries counted
  // further down.
  ASSERT_EQ(compared.size(), 6u);
  for (const bool byGroupHeaders : {false, true}) {
    SCOPED_TRACE(byGroupHeaders ? "a header per entry" : "one header");
    const std::string base = PathOf(byGroupHeaders ? "h" : "o");
    knCalcHandler handler(s_pairwise.c_str(), nullptr);
    knExportChoice choice;
    choice.data = true;
    // Spelled out because the Options helper fixes the tenth argument, a header per entry, to
    // false. The rest is what Options(1, 1, 1, 1, false) would give.
    const DataExportOptions options(DataExportOptions::ALL_MODELS, 1, 1, 1, 1, 0, 1, false, false, byGroupHeaders,
                                    false, false, false, 1024, 1024, true, true);
    knExportRun run(handler, options, N(base), true);
    ASSERT_TRUE(run.Execute(choice).ok);
    const std::vector<std::string> lines = Lines(tktest::ReadFileBytes(base + ".Export.Data.txt"), "\n");
    ASSERT_GT(lines.size(), 2u);
    std::vector<std::string> names;
    std::set<int> entries;
    std::map<std::pair<int, int>, std::map<double, double>> fits;  // (record, k) -> x -> modelled
    int headerLines = 0, cohortGroups = 0;
    for (const std::string& l : lines) {
      const std::vector<std::string> f = Split(l, ',');
      // A line with a "Year" field is a header in either layout. The names in force are replaced
      // each time, so the rows that follow are measured against their own entry's header.
      if (std::find(f.begin(), f.end(), "\"Year\"") != f.end()) {
        names = f;
        ++headerLines;
        continue;
      }
      ASSERT_EQ(f.size(), names.size()) << l;
      // The position of the year tells the layout: 2 when a cohort has its own header with one
      // pair of by-variables, 4 when there is room for two pairs, as in a comparison's header or
      // the one header of the file.
      const size_t year = static_cast<size_t>(std::find(names.begin(), names.end(), "\"Year\"") - names.begin());
      // Under the one header a cohort's row has five leading fields too, so a dot in the third
      // marks it as a cohort and not a comparison.
      const bool comparison = year == 4 && f[2] != ".";
      std::string label = Unquoted(f[0]) + " \\ " + Unquoted(f[1]);
      if (comparison) label += " \\ " + Unquoted(f[2]) + " \\ " + Unquoted(f[3]);
      if (year == 4 && !comparison) {
        EXPECT_EQ(f[3], ".") << l;
      }
      // The label is looked up with count first because operator[] would add an unknown one as
      // record 0 and hide the mismatch.
      ASSERT_TRUE(record.count(label)) << l;
      const int r = record[label];
      entries.insert(r);
      const double x = std::stod(f[year]);
      // A group: the response, then per model its value and flag.
      const size_t groups = (names.size() - year - 1 - (byGroupHeaders ? 0 : 1)) / 5;
      // Five fields make a group: the response and two for each of the models k 0 and k 1. With
      // the one header, 26 names and the year at 4, (26 - 4 - 1 - 1) / 5 is 4; the last 1 is the
      // final model column. A cohort's own header with 8 names and the year at 2 gives (8 - 2 - 1)
      // / 5, which is 1.
      EXPECT_EQ(groups, comparison ? 4u : byGroupHeaders ? 1u : 4u) << l;
      if (byGroupHeaders) {
        // The response stands at year + 1, k 0 at year + 2 and k 1 at year + 4. With a header per
        // entry the selected model is marked by "^" in its name, so a best k of 1 and the year at
        // 2 mean that field 6 is "KN1^".
        EXPECT_EQ(names[year + 2 + 2 * static_cast<size_t>(best.at(r))],
                  "\"KN" + std::to_string(best.at(r)) + "^\"") << l;
      } else {
        EXPECT_EQ(names.back(), "\"Final Selected Model\"");
        // One header serves entries with different selected models, so the choice cannot be marked
        // in a name and is written in each row's last field instead.
        EXPECT_EQ(f.back(), std::to_string(best.at(r))) << l;
      }
      // Maps groups to the records whose models they hold: a comparison's first group is its first
      // cohort and its second group the second, while a cohort's row has only itself.
      const std::vector<int> cohorts =
          comparison ? std::vector<int>{compared.at(r).first, compared.at(r).second} : std::vector<int>{r};
      for (size_t g = 0; g < groups; ++g) {
        const size_t at = year + 1 + 5 * g;
        EXPECT_EQ(names[at], "\"Age-Adjusted Rate\"");
        // Groups past the cohorts: in a cohort's row their five fields must all be dots. A
        // comparison's third and fourth groups are skipped, as the maps for single cohorts say
        // nothing about them.
        if (g >= cohorts.size()) {
          if (!comparison) {
            EXPECT_EQ(f[at] + f[at + 1] + f[at + 2] + f[at + 3] + f[at + 4], ".....") << l;
          }
          continue;
        }
        ++cohortGroups;
        const int c = cohorts[g];
        for (int k = 0; k <= 1; ++k) {
          const std::string& flag = f[at + 2 + 2 * static_cast<size_t>(k)];
          // The flag stands only in the row whose x equals the trendknot. The test of k comes
          // first so that the position is not looked up for k 0, which has none.
          EXPECT_EQ(flag, k == 1 && x == knot.at({c, 1}) ? "Trendknot 1" : ".") << l;
          const std::string& fit = f[at + 1 + 2 * static_cast<size_t>(k)];
          if (fit == ".") continue;
          // emplace keeps the value seen first, so a cohort's fit met again in another row for the
          // same x, its own or a comparison's, is compared with it. Both are parsed from printed
          // text, so exact equality is right.
          const auto [it, added] = fits[{c, k}].emplace(x, std::stod(fit));
          if (!added) {
            EXPECT_EQ(it->second, std::stod(fit)) << "record " << c << " k " << k << ": " << l;
          }
        }
      }
    }
    // With a header per entry there is one for each of the six cohorts and six comparisons.
    EXPECT_EQ(headerLines, byGroupHeaders ? 12 : 1);
    EXPECT_EQ(entries.size(), 12u);
    EXPECT_GT(cohortGroups, 0);
    // The modelled values rise from year to year by their segment's APC.
    int checked = 0;
    for (const auto& [key, values] : fits)
      for (const auto& [x, fit] : values) {
        // Only neighbouring years can be compared; the last year, or one before a gap, has no
        // successor and is passed over.
        const auto next = values.find(x + 1);
        if (next == values.end()) continue;
        for (const std::vector<double>& seg : segments.at(key))
          if (seg[0] <= x && x + 1 <= seg[1]) {
            // Both years must lie in the same segment, as the APC holds only within it. The yearly
            // change is 100 * (next / fit - 1): from 50.0 to 49.0 it is -2. The tolerance of 0.05
            // leaves room for the rounding of the printed values.
            EXPECT_NEAR(100.0 * (next->second / fit - 1.0), seg[2], 0.05) << key.first << " " << key.second << " " << x;
            ++checked;
          }
      }
    // Guards against a pass in which hardly any pair of years matched a segment.
    EXPECT_GT(checked, 300);
  }
}

// A cohort that could not be analysed (Female \ South keeps two years) in
// separate columns: under one header for the file its rows keep every
// field, missing; with a header per entry its header and rows agree.
TEST_F(ExportToolTest, SeparateColumnsKeepTheFieldsOfACohortNotAnalysed) {
  std::string cut;
  std::istringstream rows(tktest::ReadFileBytes(s_dir + "/sample.txt"));
  int kept = 0;
  // Rows that do not begin with codes 2 and 3 are copied and, because || stops early, not counted.
  // Of those that do, the count reaches 1 and 2 for the first two, which are kept, and 3 or more
  // for the rest, which are dropped.
  for (std::string l; std::getline(rows, l);)
    if (l.rfind("2\t3\t", 0) != 0 || ++kept <= 2) cut += l + "\n";
  tktest::WriteFileBytes(PathOf("cut.txt"), cut);
  std::string ini = tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.ini"));
  const std::string key = "Datafile name=sample.txt";
  // If the sample's settings no longer held this line, find would give npos and replace would
  // throw, so the test cannot go on with the uncut data by mistake.
  ini.replace(ini.find(key), key.size(), "Datafile name=cut.txt");
  tktest::WriteFileBytes(PathOf("cut.ini"), ini);
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({PathOf("cut.ini"), "-o", PathOf("cut.kno"), "--quiet", "--threads", "4"}, err),
            TkRun::kExitOk)
      << err.str();
  for (const bool byGroupHeaders : {false, true}) {
    SCOPED_TRACE(byGroupHeaders ? "a header per entry" : "one header");
    const std::string base = PathOf(byGroupHeaders ? "h" : "o");
    knCalcHandler handler(PathOf("cut.kno").c_str(), nullptr);
    knExportChoice choice;
    choice.data = true;
    const DataExportOptions options(DataExportOptions::ALL_MODELS, 1, 1, 1, 1, 0, 1, false, false, byGroupHeaders,
                                    false, false, false, 1024, 1024, true, true);
    knExportRun run(handler, options, N(base), false);
    ASSERT_TRUE(run.Execute(choice).ok);
    std::vector<std::string> names;
    int bad = 0;
    for (const std::string& l : Lines(tktest::ReadFileBytes(base + ".Export.Data.txt"), "\n")) {
      const std::vector<std::string> f = Split(l, ',');
      // Without comparisons there is one pair of by-variables, so the year is the third column
      // with either kind of header.
      if (f[2] == "\"Year\"") {
        names = f;
        continue;
      }
      ASSERT_EQ(f.size(), names.size()) << l;
      // The by-variables are compared with their quotes still on, as the options ask for quoted
      // labels.
      if (f[0] + f[1] != "\"Female\"\"South\"") continue;
      ++bad;
      // Starts after the two by-variables and the year. Under the one header the last field, the
      // final selected model, is left out of the check; with 9 fields that means 3 to 7.
      for (size_t c = 3; c + (byGroupHeaders ? 0 : 1) < f.size(); ++c) EXPECT_EQ(f[c], ".") << l;
    }
    EXPECT_EQ(bad, 2);  // its two years
  }
}

// Every layout on the MADWD output (it has every text file of a plain run
// and the MADWD file): line ends, delimiters, quoting, field counts.
TEST_F(ExportToolTest, LayoutMatrixKeepsTheFileInvariants) {
  // In the order of the field option's values, so that the loop index picks the delimiter the file
  // should have.
  const char delimiters[] = {'\t', ',', ';'};
  // Runs 3 * 2 * 3 * 3 * 2 = 108 layouts, each into a folder named by its values, such as "m0112s"
  // for tab, LF, missing 1, byVar 2 and one column.
  for (int field = 0; field < 3; ++field)
    for (int line = 0; line < 2; ++line)
      for (int missing = 0; missing < 3; ++missing)
        for (int byVar = 0; byVar < 3; ++byVar)
          for (bool same : {true, false}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " line " << line << " missing " << missing
                                            << " byvar " << byVar << " same " << same);
            const std::string sub = PathOf("m" + std::to_string(field) + std::to_string(line) +
                                           std::to_string(missing) + std::to_string(byVar) + (same ? "s" : "c"));
            ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
            const knExportOutcome outcome = Export(s_madwd, Options(field, line, missing, byVar, same), sub + "/r");
            ASSERT_TRUE(outcome.ok) << outcome.error;
            EXPECT_EQ(outcome.status, "Complete.");
            ASSERT_EQ(outcome.written.size(), 8u);
            const std::string end = line == 0 ? "\r\n" : "\n";
            const char d = delimiters[field];
            for (const std::string& file : outcome.written) {
              SCOPED_TRACE(file);
              const std::string text = tktest::ReadFileBytes(file);
              const bool summary = file.find("Run.Summary") != std::string::npos;
              const bool madwd = file.find("MADWD") != std::string::npos;
              if (line == 1) {
                // Checked ahead of the skip below, so the run summary has to keep to the chosen
                // line end too.
                EXPECT_EQ(text.find('\r'), std::string::npos);
              }
              if (summary) continue;
              const std::vector<std::string> lines = Lines(text, end);
              ASSERT_GE(lines.size(), 2u);
              // Lines also accepts a last line without an end, so the end of the text is checked
              // by itself.
              EXPECT_EQ(text.substr(text.size() - end.size()), end);
              const size_t header = Split(lines[0], d).size();
              for (const std::string& l : lines) {
                ASSERT_FALSE(l.empty());
                if (madwd) {
                  // The MADWD file puts a delimiter after its last field as well. Header and rows
                  // both do so, and their field counts still agree.
                  EXPECT_EQ(l.back(), d) << l;
                } else {
                  EXPECT_NE(l.back(), d) << l;
                }
                // Labels with quotes contain no delimiter, so splitting is exact.
                EXPECT_EQ(Split(l, d).size(), header) << l;
              }
              if (!madwd) {
                // Header names are quoted whatever the by-variable option says; that option
                // changes only the labels in the rows.
                for (const std::string& name : Split(lines[0], d)) {
                  EXPECT_TRUE(name.size() >= 2 && name.front() == '"' && name.back() == '"') << name;
                }
              }
              // By-variables in the first data row: codes or labels.
              const std::string first = Split(lines[1], d)[0];
              if (!madwd) {
                // Indexed by byVar: the same first cohort as a code, a quoted label and a bare
                // label.
                const char* const expected[] = {"1", "\"Male\"", "Male"};
                EXPECT_EQ(first, expected[byVar]);
              }
            }
          }
}

// A model that failed MADWD keeps x, observed and SE; the fitted value, the
// flag and the APC read "-".
TEST_F(ExportToolTest, FailedMADWDModelRowsInTheDataFile) {
  knCalcHandler handler(s_madwd.c_str(), nullptr);
  DataExportOptions o = Options(1, 1, 1, 0, true);
  // Has to be set before the write: the APC is one of the ten fields expected in each line.
  handler.GetOutputDisplayOptions().SetBool(OutputDisplayOptions::OO_DATA_SHOW_APCS, true);
  const std::string file = PathOf("d.txt");
  knTextData(handler).Write(file, o);
  int failedRows = 0;
  for (const std::string& l : Lines(tktest::ReadFileBytes(file), "\n")) {
    const std::vector<std::string> f = Split(l, ',');
    // Sex, Region, Year, rate, Model, SE, Flag, APC, Trendknots, Final.
    ASSERT_EQ(f.size(), 10u) << l;
    // A dash in the Model field marks a failed model. The header and the rows of other models are
    // passed over after their field count is checked.
    if (f[4] != "-") continue;
    ++failedRows;
    EXPECT_NE(f[2], "-");
    EXPECT_NE(f[3], "-");
    EXPECT_NE(f[5], "-");
    EXPECT_EQ(f[6], "-");
    EXPECT_EQ(f[7], "-");
  }
  // Ensures that the run had a failed model at all; otherwise the checks above would never have
  // been made.
  EXPECT_GT(failedRows, 0);
}

// The MADWD file names the model by its position and its trendknots by the
// engine's count (they were swapped and off by the minimum).
TEST_F(ExportToolTest, MADWDModelNumberAndTrendknots) {
  const knExportOutcome outcome = Export(s_madwd, Options(0, 1, 1, 2, true), PathOf("w"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const std::vector<std::string> lines =
      Lines(tktest::ReadFileBytes(PathOf("w.Export.MADWD.Results.txt")), "\n");
  ASSERT_GT(lines.size(), 1u);
  knCalcHandler handler(s_madwd.c_str(), nullptr);
  const int minK = handler.GetSession()->GetInt(knSession::NV_MIN_KNOTS);
  const std::vector<std::string> first = Split(lines[1], '\t');
  // The first field joins the two labels, each with a space on either side, hence the two spaces
  // between them.
  EXPECT_EQ(first[0], " Male  Central ");
  const knCalcData::DoubleRows& results = handler.GetCalcData(1).GetMADWDResults();
  ASSERT_GT(results.GetNumElements(), 0u);
  // The first value of a result row is the model's count of trendknots, stored as a double.
  const int k = static_cast<int>(results.GetElement(0).GetElement(0));
  // The position counts from 1 at the smallest model: with a minimum of 0, three trendknots are
  // "#4"; with a minimum of 1 they are "#3".
  EXPECT_EQ(first[1], "#" + std::to_string(k - minK + 1));
  EXPECT_EQ(first[2], std::to_string(k) + " trendknot(s)");
  // Fields 0 to 9 carry text; the delimiter after the last of them makes Split add an empty
  // eleventh.
  EXPECT_EQ(first[10], "");  // every field is followed by the delimiter
  EXPECT_EQ(first[9], "Fail");
}

// With a minimum of one trendknot the final selected model is still the
// record's best fit (the model index is not the count of trendknots).
TEST_F(ExportToolTest, FinalSelectedModelWithMinimumOne) {
  DataExportOptions o = Options(0, 1, 1, 0, true);
  // Only the best model of each record is written, so the rows of the APC file can be matched with
  // the final models.
  o.models = DataExportOptions::BEST_FIT_MODEL_ONLY;
  const knExportOutcome outcome = Export(s_minOne, o, PathOf("f"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  knCalcHandler handler(s_minOne.c_str(), nullptr);
  ASSERT_EQ(handler.GetSession()->GetInt(knSession::NV_MIN_KNOTS), 1);
  const std::vector<std::string> finals =
      Lines(tktest::ReadFileBytes(PathOf("f.Export.Final.Selected.Model.txt")), "\n");
  const std::vector<std::string> apcs = Lines(tktest::ReadFileBytes(PathOf("f.Export.APC.txt")), "\n");
  // One row for each record and the header.
  ASSERT_EQ(static_cast<int>(finals.size()), handler.GetNumCalcData() + 1);
  for (size_t r = 1; r < apcs.size(); ++r) {
    const std::vector<std::string> f = Split(apcs[r], '\t');
    // Finds the final model row with the same by-variables and takes its count of trendknots. The
    // tab that closes the prefix keeps code 1 from matching 10. If no row fits, "?" makes the
    // comparison fail.
    EXPECT_EQ(f[2], [&] {
      for (const std::string& l : finals)
        if (l.rfind(f[0] + "\t" + f[1] + "\t", 0) == 0) return Split(l, '\t')[2];
      return std::string("?");
    }());
  }
  for (int i = 0; i < handler.GetNumCalcData(); ++i) {
    const knCalcData& record = handler.GetCalcData(i);
    // The rows follow the order of the records, one further down because of the header.
    EXPECT_EQ(Split(finals[static_cast<size_t>(i) + 1], '\t')[2], std::to_string(record.GetBestFit()));
    // The best fit is a count of trendknots and the index a place in the list of models: with a
    // minimum of 1, a best fit of 2 is at index 1.
    const int index = record.GetBestFitModelIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(static_cast<int>(record.GetModel(index).GetNumTrendknots()), record.GetBestFit());
  }
}

// An independent reader (python3's csv module) sees the same fields and the
// same numbers as the results.
TEST_F(ExportToolTest, PythonCsvReaderReadsTheSameFields) {
  const knExportOutcome outcome = Export(s_sample, Options(1, 0, 2, 1, true), PathOf("p"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  for (const std::string& file : outcome.written) {
    if (file.find("Run.Summary") != std::string::npos) continue;
    SCOPED_TRACE(file);
    const std::string command =
        "python3 " + tktest::DataPath("tools/export_readback.py") + " '" + file + "' comma > '" + file + ".py'";
    // A nonzero exit, from a missing interpreter or a failing script, ends the test before its
    // output is read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> mine = Lines(tktest::ReadFileBytes(file), "\r\n");
    const std::vector<std::string> theirs = Lines(tktest::ReadFileBytes(file + ".py"), "\n");
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t r = 0; r < mine.size(); ++r) {
      std::vector<std::string> f = Split(mine[r], ',');
      // A csv reader returns fields without their surrounding quotes, so they are taken off here
      // before comparing.
      for (std::string& x : f) x = Unquoted(x);
      // The script separates its fields with the control character 0x1f, so labels that contain a
      // comma need no quoting.
      EXPECT_EQ(f, Split(theirs[r], '\x1f')) << mine[r];
    }
  }
  // The APC values of the final models read back equal the stored APCs.
  knCalcHandler handler(s_sample.c_str(), nullptr);
  const std::vector<std::string> apc = Lines(tktest::ReadFileBytes(PathOf("p.Export.APC.txt.py")), "\n");
  // Counts on through all records, models and segments, in the order the file lists them; row 0 is
  // the header.
  size_t row = 1;
  for (int i = 0; i < handler.GetNumCalcData(); ++i) {
    const knCalcData& record = handler.GetCalcData(i);
    for (int m = 0; m < record.GetNumModels(); ++m)
      for (uint32_t s = 0; s < record.GetModel(m).GetNumLineSegments(); ++s, ++row) {
        ASSERT_LT(row, apc.size());
        const std::vector<std::string> f = Split(apc[row], '\x1f');
        // The tolerance would accept a value rounded to one decimal, which can be off by up to
        // 0.05, with a little to spare for the arithmetic on doubles.
        EXPECT_NEAR(std::stod(f[6]), record.GetModel(m).GetLineSegment(s).GetAPC().GetValue(), 0.051) << apc[row];
        EXPECT_EQ(std::stoi(f[3]), static_cast<int>(s));
      }
  }
  // The file has no rows beyond the segments that were stored.
  EXPECT_EQ(row, apc.size());
}

// Golden files of the sample: data (one column), APC and final model.
TEST_F(ExportToolTest, GoldenFiles) {
  const knExportOutcome outcome = Export(s_sample, Options(0, 0, 1, 0, true), PathOf("g"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  for (const char* kind : {"Data", "APC", "Final.Selected.Model"}) {
    SCOPED_TRACE(kind);
    const std::string golden = tktest::DataPath(std::string("tools/export_sample.Export.") + kind + ".txt");
    const std::string made = tktest::ReadFileBytes(PathOf(std::string("g.Export.") + kind + ".txt"));
    // With this variable set the golden file is overwritten just before the comparison, so the
    // test then passes whatever was made. Look through the changed files before keeping them.
    if (std::getenv("TK_WRITE_GOLDEN") != nullptr) tktest::WriteFileBytes(golden, made);
    EXPECT_EQ(made, tktest::ReadFileBytes(golden));
  }
}

// A failing export stops, keeps its failure status and names the files
// already written; the AAPC comparison file is never created.
TEST_F(ExportToolTest, FailureNamesTheWrittenFiles) {
  const std::string base = PathOf("x");
  ASSERT_EQ(mkdir((base + ".Export.APC.txt").c_str(), 0700), 0);  // the APC file cannot replace a folder
  const knExportOutcome outcome = Export(s_sample, Options(0, 1, 1, 0, true), base);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.status, "Complete.");
  // The status stays at the step that failed, which tells that the data and the estimates were
  // done before it.
  EXPECT_EQ(outcome.status, "Exporting APCs...");
  ASSERT_EQ(outcome.written.size(), 2u);
  EXPECT_EQ(outcome.written[0], base + ".Export.Data.txt");
  EXPECT_EQ(outcome.written[1], base + ".Export.Model.Estimates.txt");
  EXPECT_EQ(outcome.error.find("No Export Files Created."), std::string::npos) << outcome.error;
  EXPECT_NE(outcome.error.find(base + ".Export.Model.Estimates.txt"), std::string::npos) << outcome.error;
  std::vector<std::string> files = Entries(dir_);
  std::sort(files.begin(), files.end());
  // The first name is the folder made above. The list also shows that the failed write left no
  // partial or temporary file under another name.
  EXPECT_EQ(files, (std::vector<std::string>{"x.Export.APC.txt", "x.Export.Data.txt", "x.Export.Model.Estimates.txt"}));

  // Here the target folder does not exist, so already the first file fails and the message says
  // that nothing was made.
  const knExportOutcome none = Export(s_sample, Options(0, 1, 1, 0, true), PathOf("missing/x"));
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.written.empty());
  EXPECT_NE(none.error.find("\n\nNo Export Files Created."), std::string::npos) << none.error;

  knExportChoice aapc;
  aapc.aapc = true;
  ASSERT_TRUE(Export(s_sample, Options(0, 1, 1, 0, true), PathOf("y"), aapc, false).ok);
  // The three entries from before and the one AAPC file.
  EXPECT_EQ(Entries(dir_).size(), 4u);
  EXPECT_NE(access(PathOf("y.Export.AAPC.txt").c_str(), F_OK), -1);
  // access gives -1 for a file that does not exist.
  EXPECT_EQ(access(PathOf("y.Export.AAPC.Comparison.txt").c_str(), F_OK), -1);
}

// A workbook with the data and APC exports has exactly those two sheets,
// and its cells read back (openpyxl) equal the fields of the text files.
TEST_F(ExportToolTest, WorkbookSheetsEqualTheTextFiles) {
  const DataExportOptions o = Options(0, 1, 1, 2, true);
  knExportChoice choice;
  choice.data = choice.apc = true;
  ASSERT_TRUE(Export(s_sample, o, PathOf("t"), choice, false).ok);
  knCalcHandler handler(s_sample.c_str(), nullptr);
  // Uses the same options and choice as the text export above; otherwise the cells and fields
  // could not be compared one to one.
  knExportRun run(handler, o, N(PathOf("t")), false);
  const knExportOutcome outcome = run.ExecuteWorkbook(choice, PathOf("t.xlsx"));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.status, "Excel file has been created.");
  const std::string command = "/usr/bin/python3 '" + tktest::DataPath("tools/workbook_readback.py") + "' '" +
                              PathOf("t.xlsx") + "' > '" + PathOf("t.cells") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::map<std::string, std::map<std::string, std::string>> cells;  // sheet -> reference -> value
  std::string sheet;
  std::vector<std::string> sheets;
  for (const std::string& l : Lines(tktest::ReadFileBytes(PathOf("t.cells")), "\n")) {
    // A line starting with "## " opens a sheet, and the lines after it describe its cells in four
    // tab-separated fields, of which the first is the reference and the last the value.
    if (l.rfind("## ", 0) == 0) {
      sheet = l.substr(3);
      sheets.push_back(sheet);
      continue;
    }
    const std::vector<std::string> f = Split(l, '\t');
    ASSERT_EQ(f.size(), 4u) << l;
    cells[sheet][f[0]] = f[3];
  }
  // Compared as a list, so the order of the sheets counts as well.
  EXPECT_EQ(sheets, (std::vector<std::string>{"Data", "APCs"}));
  for (const auto& [name, file] : {std::pair<std::string, std::string>{"Data", "t.Export.Data.txt"},
                                   std::pair<std::string, std::string>{"APCs", "t.Export.APC.txt"}}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = Lines(tktest::ReadFileBytes(PathOf(file)), "\n");
    size_t compared = 0;
    for (size_t r = 0; r < lines.size(); ++r) {
      const std::vector<std::string> f = Split(lines[r], '\t');
      for (size_t c = 0; c < f.size(); ++c) {
        // Columns count from 0 and rows from 1, so the first field of the header is column 0 in
        // row 1.
        const std::string ref = knWriteExcel::GetCellName(static_cast<int>(c), static_cast<int>(r) + 1);
        const auto at = cells[name].find(ref);
        // An empty field may have no cell in the workbook, so a reference that is not found counts
        // as empty text.
        const std::string value = at == cells[name].end() ? "" : at->second;
        EXPECT_EQ(value, Unquoted(f[c])) << ref;
        ++compared;
      }
    }
    // Makes sure that a real table was compared and not a few stray cells.
    EXPECT_GT(compared, 100u);
  }
}

// Checks the tool by its exit codes and output: 0 for a finished export, 2 for arguments it does
// not accept and 1 for an output file that does not exist.
TEST_F(ExportToolTest, CommandLine) {
  std::ostringstream out, err;
  const std::string dir = PathOf("cli");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The first argument of Main below is the length of this array, so the 8 has to change along
  // with it.
  const char* argv[] = {"tk-export", s_sample.c_str(), "--all", "--dir", dir.c_str(), "--delimiter", "semicolon",
                        "--crlf"};
  EXPECT_EQ(ExportTool::Main(8, argv, out, err), 0) << err.str();
  EXPECT_EQ(Entries(dir).size(), 7u);
  const std::string data = tktest::ReadFileBytes(dir + "/sample.Export.Data.txt");
  // Only the header line is searched, up to the first CRLF: the default tab must have given way to
  // the semicolon.
  EXPECT_EQ(data.substr(0, data.find("\r\n")).find('\t'), std::string::npos);
  EXPECT_NE(data.find(";"), std::string::npos);
  // The tool prints the paths of the files it wrote, one to a line.
  EXPECT_NE(out.str().find(dir + "/sample.Export.Data.txt\n"), std::string::npos);
  // In turn: no arguments at all, no choice of what to export, and a delimiter name that is not
  // known.
  for (auto args : std::vector<std::vector<const char*>>{{"tk-export"},
                                                         {"tk-export", "a.kno", "--dir", "d"},
                                                         {"tk-export", "a.kno", "--all", "--dir", "d", "--delimiter", "pipe"}}) {
    std::ostringstream o, e;
    EXPECT_EQ(ExportTool::Main(static_cast<int>(args.size()), args.data(), o, e), 2);
  }
  std::ostringstream o, e;
  const char* bad[] = {"tk-export", "/no/such.kno", "--all", "--dir", dir.c_str()};
  EXPECT_EQ(ExportTool::Main(5, bad, o, e), 1);
}

}  // namespace

namespace {

// An output of n cohorts made of the sample's records over and over: enough
// entries for the writers to share the records and format them on several
// threads.
std::string ManyCohorts(const std::string& sample, const std::string& path, int n) {
  knCalcHandler handler(sample.c_str(), nullptr);
  std::vector<knCalcData> records;
  // Repeats the sample's records in turn: if it held 6, entry 7 would be record 1 again. They are
  // gathered as copies before the new output is written with the sample's session.
  for (int i = 0; i < n; ++i) records.push_back(handler.GetCalcData(i % handler.GetNumCalcData()));
  tktest::WriteRecordsOutput(*handler.GetSession(), path, records);
  return path;
}

}  // namespace

// The run's shared records, read on several threads and formatted in
// windows on several workers, give the bytes of each writer reading entry
// by entry on its own, in both data layouts.
TEST_F(ExportToolTest, SharedRecordsGiveTheSameFiles) {
  const std::string many = ManyCohorts(s_sample, PathOf("many.kno"), 700);
  for (const bool sameColumn : {true, false}) {
    const DataExportOptions o = Options(1, 0, 2, 0, sameColumn);
    knCalcHandler handler(many.c_str(), nullptr);
    // All 700 entries must be read back, or the shared path would be tried on fewer entries than
    // meant.
    ASSERT_EQ(handler.GetNumCalcData(), 700);
    knExportChoice choice;
    choice.data = choice.modelEstimates = choice.apc = choice.aapc = choice.modelSelection = true;
    choice.finalSelectedModel = true;
    knExportRun run(handler, o, N(PathOf("shared")), false);
    const knExportOutcome outcome = run.Execute(choice);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.written.size(), 6u);
    // From here each writer is called directly with the same handler and options, outside a run,
    // to give the bytes to compare with.
    knTextData(handler).Write(PathOf("alone.data"), o);
    knTextReport(handler).WriteExportFile(PathOf("alone.estimates"), o, false);
    knTextReport(handler).WriteAPCExportFile(PathOf("alone.apc"), o, true);
    Trendknot_MS_ExcelFuncs::WriteAAPCExport(handler, PathOf("alone.aapc").c_str(), o);
    knTextPermTest(handler, false).WriteExportFile(PathOf("alone.selection"), o);
    knTextReport(handler).WriteFinalSelectedModelExportFile(PathOf("alone.final"), o);
    // In the order in which the run writes its files, because the two lists are compared index by
    // index.
    const char* const alone[] = {"alone.data", "alone.estimates", "alone.apc", "alone.aapc", "alone.selection",
                                 "alone.final"};
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(tktest::ReadFileBytes(outcome.written[i]), tktest::ReadFileBytes(PathOf(alone[i])))
          << outcome.written[i] << " same column " << sameColumn;
  }
}

// A cancel before the run: nothing is written, no temporary file stays.
TEST_F(ExportToolTest, CancelledRunLeavesNothing) {
  knCalcHandler handler(s_sample.c_str(), nullptr);
  const DataExportOptions o = Options(0, 0, 1, 0, true);
  knExportRun run(handler, o, N(PathOf("c")), false);
  // Set before Execute is called, so the run meets the cancel at once and not at some point that
  // depends on timing.
  std::atomic<bool> cancel{true};
  const knExportOutcome outcome = run.Execute(knExportChoice::AllFor(handler, false), {}, &cancel);
  EXPECT_FALSE(outcome.ok);
  // The outcome tells a cancel from a failure by this flag; ok is false in both cases.
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.written.empty());
  EXPECT_NE(outcome.status, "Complete.");
  EXPECT_TRUE(Entries(dir_).empty());
}
