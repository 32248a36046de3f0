#include "tools/TkRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "results/knCalcData.h"
#include "tools/OutputFileDump.h"
#include "results/knCalcHandler.h"
#include "results/knEstValue.h"
#include "results/knLineSegment.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"

namespace {

class TkRunTest : public tktest::TempDir {
 protected:
  // The bundled sample with extra [Session Options] lines.
  std::string SampleDictionary(const std::string& name, const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, tktest::ReadFileBytes(samples + "/sample.ini") + options);
    return path;
  }

  // The sample under another name, its first column (Sex: 1 or 2) written
  // as sex gives it, without the [Format=...] sections of its dictionary.
  std::string UnformattedSample(const std::string& name, const std::function<std::string(int)>& sex,
                                const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    std::istringstream in(tktest::ReadFileBytes(samples + "/sample.txt"));
    std::string line, data;
    std::getline(in, line);
    data += line + "\n";
    while (std::getline(in, line)) data += sex(line[0] - '0') + line.substr(1) + "\n";
    tktest::WriteFileBytes(PathOf(name + ".txt"), data);
    std::istringstream dict(tktest::ReadFileBytes(samples + "/sample.ini"));
    std::string ini;
    bool inFormat = false;
    while (std::getline(dict, line)) {
      if (!line.empty() && line[0] == '[') inFormat = line.rfind("[Format=", 0) == 0;
      if (inFormat) continue;
      ini += (line == "Datafile name=sample.txt" ? "Datafile name=" + name + ".txt" : line) + "\n";
    }
    const std::string path = PathOf(name + ".ini");
    tktest::WriteFileBytes(path, ini + options);
    return path;
  }

  // tk-run on the dictionary, then the lines of tk-dump's sections.
  std::vector<std::string> RunAndDump(const std::string& ini) {
    const std::string out = ini.substr(0, ini.size() - 4) + ".kno";
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "3"}, err), TkRun::kExitOk) << err.str();
    std::ostringstream dump;
    OutputFileDump::Write(out.c_str(), dump);
    std::vector<std::string> lines;
    std::istringstream in(dump.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
};

struct Reference {
  int k = 0;
  std::vector<double> knots;
  std::vector<double> apcs;  // empty on the linear scale
};

// tests/data/tools/tkrun_reference.txt, by session and cohort.
std::map<std::string, std::map<int, Reference>> LoadReference() {
  std::map<std::string, std::map<int, Reference>> out;
  // Rows: session, cohort, k, trendknots, APCs; lists comma-separated, "-" when empty.
  for (const tktest::RefLine& line : tktest::ReadRefLines(tktest::DataPath("tools/tkrun_reference.txt"))) {
    Reference r;
    r.k = line.Int(2);
    r.knots = line.NumberList(3);
    r.apcs = line.NumberList(4);
    out[line.Tag()][line.Int(1)] = r;
  }
  return out;
}

// The selected models of the sample through tk-run agree with the
// independent implementation of make_tkrun_reference.py (k and trendknots
// exact, APCs 1e-9 relative).
TEST_F(TkRunTest, SelectedModelsOfTheSampleAgreeWithAnIndependentFit) {
  const auto reference = LoadReference();
  ASSERT_EQ(reference.size(), 4u);
  const std::map<std::string, std::string> options = {
      {"bic-log", "model selection method=bic\n"},
      {"bic-lin", "model selection method=bic\nmodel=linear\n"},
      {"wbic-log", "model selection method=wbic\n"},
  };
  for (const auto& [session, extra] : options) {
    SCOPED_TRACE(session);
    const std::string ini =
        SampleDictionary(session + ".ini", extra + "maximum trendknots=3\nci method=parametric\n");
    const std::string out = PathOf(session + ".kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "3"}, err), TkRun::kExitOk) << err.str();
    knCalcHandler results(out.c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 6);
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(c);
      const Reference& want = reference.at(session).at(c);
      const knCalcData& record = results.GetCalcData(c);
      ASSERT_TRUE(record.GetIsThisAGoodCohort());
      ASSERT_EQ(record.GetBestFit(), want.k);
      const knTable& model = record.GetModel(record.GetBestFitModelIndex());
      ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(want.k));
      for (int t = 0; t < want.k; ++t)
        EXPECT_DOUBLE_EQ(model.GetTrendknot(static_cast<uint32_t>(t)).GetValue(), want.knots[static_cast<size_t>(t)]);
      if (want.apcs.empty()) continue;
      ASSERT_EQ(model.GetNumLineSegments(), want.apcs.size());
      for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s)
        EXPECT_REL_NEAR(model.GetLineSegment(s).GetAPC().GetValue(), want.apcs[s], 1e-9);
    }
  }
}

// The sample as it stands, with the session defaults (WBIC, up to 4
// trendknots, empirical-quantile intervals from resamples): the selected
// models agree with the independent fit, every interval holds its estimate
// and the full-range AAPC is among the results.
TEST_F(TkRunTest, TheDefaultSessionOfTheSampleSelectsTheReferenceModelsWithValidIntervals) {
  const auto reference = LoadReference();
  const std::string ini = SampleDictionary("default.ini", "");
  const std::string out = PathOf("default.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk) << err.str();
  knCalcHandler results(out.c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 6);
  ASSERT_NE(results.GetSession(), nullptr);
  EXPECT_EQ(results.GetSession()->GetInt(knSession::NV_CI_METHOD), knSession::CI_EMPIRICAL_QUANTILE);
  EXPECT_EQ(results.GetSession()->GetInt(knSession::NV_MODEL_SELECTION), knSession::SEL_WBIC);
  auto holds = [](const knEstValue& e) {
    return std::isfinite(e.GetLower()) && std::isfinite(e.GetUpper()) && e.GetLower() < e.GetValue() &&
           e.GetValue() < e.GetUpper();
  };
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const Reference& want = reference.at("default").at(c);
    const knCalcData& record = results.GetCalcData(c);
    ASSERT_TRUE(record.GetIsThisAGoodCohort());
    ASSERT_EQ(record.GetBestFit(), want.k);
    knTable model = record.GetModel(record.GetBestFitModelIndex());
    ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(want.k));
    for (int t = 0; t < want.k; ++t)
      EXPECT_DOUBLE_EQ(model.GetTrendknot(static_cast<uint32_t>(t)).GetValue(), want.knots[static_cast<size_t>(t)]);
    ASSERT_EQ(model.GetNumLineSegments(), want.apcs.size());
    for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
      const knEstValue& apc = model.GetLineSegment(s).GetAPC();
      EXPECT_REL_NEAR(apc.GetValue(), want.apcs[s], 1e-9);
      EXPECT_TRUE(holds(apc)) << "segment " << s << ": " << apc.GetLower() << " " << apc.GetValue() << " "
                              << apc.GetUpper();
    }
    ASSERT_GE(model.GetNumAAPCs(), 1u);
    const knAAPCValue& full = model.GetAAPC(0);
    EXPECT_EQ(full.GetRangeStart(), 1990.0);
    EXPECT_EQ(full.GetRangeEnd(), 2022.0);
    EXPECT_TRUE(holds(full.GetAAPC())) << full.GetAAPC().GetLower() << " " << full.GetAAPC().GetUpper();
  }
}

TEST_F(TkRunTest, ACancelledRunExitsWith130AndLeavesNoFile) {
  const std::string ini = SampleDictionary("s.ini", "ci method=parametric\n");
  const std::set<std::string> before = Files();
  std::atomic<bool> cancel{true};
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "--quiet"}, err, &cancel), TkRun::kExitCancelled) << err.str();
  EXPECT_EQ(Files(), before);
  EXPECT_NE(err.str().find("cancelled"), std::string::npos) << err.str();
}

TEST_F(TkRunTest, OnlyACohortNotAnalysedIsReported) {
  // The sample as it is, then with two years of cohort 1 (Male, Central)
  // out of order.
  const std::string ini = SampleDictionary("sample.ini", "");
  std::ostringstream clean;
  ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("clean.kno"), "--quiet"}, clean), TkRun::kExitOk) << clean.str();
  EXPECT_EQ(clean.str().find("not analysed"), std::string::npos) << clean.str();

  std::string data = tktest::ReadFileBytes(PathOf("sample.txt"));
  const size_t a = data.find("1\t2\t1991\t"), b = data.find("1\t2\t1992\t");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  data.replace(b + 4, 4, "1991");
  data.replace(a + 4, 4, "1992");
  tktest::WriteFileBytes(PathOf("sample.txt"), data);
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("bad.kno"), "--quiet"}, err), TkRun::kExitOk) << err.str();
  const std::string said = err.str();
  EXPECT_NE(said.find("Cohort 1 (Male \\ Central) was not analysed: "), std::string::npos) << said;
  EXPECT_EQ(said.find("not analysed"), said.rfind("not analysed")) << said;
}

TEST_F(TkRunTest, FailuresExitWithOneAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string missing = PathOf("nothing.ini");
  for (const Case& c : {Case{{missing}, "does not exist"}, Case{{}, "no input file"},
                        Case{{missing, "--threads", "zero"}, "--threads needs a whole number"},
                        Case{{missing, "--fast"}, "unknown option --fast"}}) {
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main(c.args, err), TkRun::kExitFailed);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  EXPECT_EQ(Files(), std::set<std::string>());
}

// A dictionary without by-variable formats: the by-variables take their
// data values as labels (numeric codes and text values alike), and every
// fit is the one of the same data with explicit formats.
TEST_F(TkRunTest, ByVariablesWithoutFormatsAreLabelledWithTheirDataValues) {
  const std::string options = "maximum trendknots=2\nci method=parametric\n";
  const std::vector<std::string> formatted = RunAndDump(SampleDictionary("formatted.ini", options));
  const std::vector<std::string> regions = {"1", "2", "3"};
  struct Case {
    const char* name;
    std::function<std::string(int)> sex;
    std::vector<std::string> sexLabels;
  };
  const Case cases[] = {
      {"codes", [](int code) { return std::to_string(code); }, {"1", "2"}},
      {"texts", [](int code) { return std::string(code == 1 ? "M" : "F"); }, {"M", "F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> dumped = RunAndDump(UnformattedSample(c.name, c.sex, options));
    ASSERT_EQ(dumped.size(), formatted.size());
    std::set<std::string> labels;
    for (size_t i = 0; i < dumped.size(); ++i) {
      if (dumped[i].rfind("model\t", 0) != 0) {
        EXPECT_EQ(dumped[i], formatted[i]);
        continue;
      }
      // model, cohort, label, the rest: all but the label as with formats.
      auto fields = [](const std::string& line) {
        const size_t a = line.find('\t', 6);
        const size_t b = line.find('\t', a + 1);
        return std::pair{line.substr(a + 1, b - a - 1), line.substr(0, a) + line.substr(b)};
      };
      const auto [label, rest] = fields(dumped[i]);
      EXPECT_EQ(rest, fields(formatted[i]).second);
      const int cohort = std::stoi(dumped[i].substr(6));
      const size_t sex = static_cast<size_t>(cohort / 3);
      EXPECT_EQ(label, c.sexLabels[sex] + " \\ " + regions[static_cast<size_t>(cohort % 3)]);
      labels.insert(label);
    }
    EXPECT_EQ(labels.size(), 6u);
  }
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// With a minimum above 0 the models start at that number of trendknots:
// tk-dump flags the model of the selected number, and only it, and the
// runner's table shows it. The permutation test's choice is replayed from
// the dumped tests (level alpha / (maxK - k0); reject when p <= level).
TEST_F(TkRunTest, TheSelectedModelIsFlaggedWhenTheMinimumIsAboveZero) {
  struct Case {
    const char* name;
    int minK, maxK;
    const char* options;
  };
  const Case cases[] = {
      {"min1", 1, 3,
       "model selection method=permutation test\nnum permutations=99\npermutations significance level=0.05\n"},
      {"min2max2", 2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = SampleDictionary(std::string(c.name) + ".ini",
                                             "minimum trendknots=" + std::to_string(c.minK) + "\nmaximum trendknots=" +
                                                 std::to_string(c.maxK) + "\nci method=parametric\n" + c.options);
    const std::vector<std::string> lines = RunAndDump(ini);
    std::map<int, std::vector<int>> flagged, ks;
    std::map<int, std::vector<std::pair<std::pair<int, int>, double>>> tests;
    std::map<int, std::string> labels;
    for (const std::string& line : lines) {
      const std::vector<std::string> f = Fields(line);
      if (f[0] == "model") {
        const int cohort = std::stoi(f[1]), k = std::stoi(f[3]);
        ks[cohort].push_back(k);
        labels[cohort] = f[2];
        if (f[4] == "1") flagged[cohort].push_back(k);
      } else if (f[0] == "ftest") {
        tests[std::stoi(f[1])].push_back({{std::stoi(f[2]), std::stoi(f[3])}, std::stod(f[5])});
      }
    }
    knCalcHandler results(PathOf(std::string(c.name) + ".kno").c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 6);
    ASSERT_EQ(ks.size(), 6u);
    std::set<int> chosen;
    std::ostringstream dump;
    for (const std::string& line : lines) dump << line << '\n';
    for (int cohort = 0; cohort < 6; ++cohort) {
      SCOPED_TRACE(cohort);
      std::vector<int> all;
      for (int k = c.minK; k <= c.maxK; ++k) all.push_back(k);
      EXPECT_EQ(ks[cohort], all);
      const knCalcData& record = results.GetCalcData(cohort);
      ASSERT_EQ(flagged[cohort], std::vector<int>{record.GetBestFit()});
      ASSERT_GE(record.GetBestFitModelIndex(), 0);
      EXPECT_EQ(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots(),
                static_cast<uint32_t>(record.GetBestFit()));
      int k0 = c.minK, k1 = c.maxK;
      for (const auto& [pair, p] : tests[cohort]) {
        ASSERT_EQ(pair, std::make_pair(k0, k1));
        if (p <= 0.05 / (c.maxK - k0))
          ++k0;
        else
          --k1;
      }
      EXPECT_EQ(k0, k1);
      EXPECT_EQ(record.GetBestFit(), k0);
      chosen.insert(k0);
    }
    // The case of the fault: the permutation test keeps the minimum of 1.
    if (c.minK == 1) {
      EXPECT_EQ(chosen, (std::set<int>{1, 2}));
    }

    // The runner's table (scripts/run) lists every cohort with its model.
    const std::string dumpFile = PathOf(std::string(c.name) + ".dump"), tableFile = dumpFile + ".table";
    tktest::WriteFileBytes(dumpFile, dump.str());
    const std::string command = "python3 '" + tktest::DataPath("../../scripts/results_table.py") + "' < '" +
                                dumpFile + "' > '" + tableFile + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 not available";
    const std::string table = tktest::ReadFileBytes(tableFile);
    for (int cohort = 0; cohort < 6; ++cohort) {
      const std::string head = "Cohort " + std::to_string(cohort) + ": " + labels[cohort] + "\n  trendknots: " +
                               std::to_string(flagged[cohort].empty() ? -1 : flagged[cohort][0]) + " at ";
      EXPECT_NE(table.find(head), std::string::npos) << head << "\n" << table;
    }
  }
}

TEST_F(TkRunTest, AByVariableWithADecimalValueStopsTheRun) {
  const std::string ini =
      UnformattedSample("decimal", [](int code) { return code == 1 ? std::string("1") : std::string("1.5"); }, "");
  const std::set<std::string> before = Files();
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "--quiet"}, err), TkRun::kExitFailed);
  EXPECT_EQ(err.str(),
            "tk-run: There was a problem creating a format for your selected variable.  By Variables can only be "
            "non-decimal integer values such as 1, 2, 3, 4, etc.\n"
            "tk-run: no format could be built for the by-variable Sex\n");
  EXPECT_EQ(Files(), before);
}

TEST(TkRun, TheOutputNameReplacesTheInputsExtension) {
  EXPECT_EQ(TkRun::DefaultOutputName("a/b/sample.ini"), "a/b/sample.kno");
  EXPECT_EQ(TkRun::DefaultOutputName("a.b/session"), "a.b/session.kno");
}

}  // namespace
