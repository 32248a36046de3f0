#include "tools/TkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iomanip>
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
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/tkrun_reference.txt")));
  std::string session, knots, apcs;
  int cohort = 0;
  Reference r;
  auto list = [](const std::string& text) {
    std::vector<double> v;
    if (text == "-") return v;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) v.push_back(std::strtod(item.c_str(), nullptr));
    return v;
  };
  while (in >> session >> cohort >> r.k >> knots >> apcs) {
    r.knots = list(knots);
    r.apcs = list(apcs);
    out[session][cohort] = r;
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
      const knTable& model = record.GetModel(record.GetBestFit());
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
    knTable model = record.GetModel(record.GetBestFit());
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

namespace {

// Runs of Hudson's method on cohorts of one by-variable (Cohort = 1, 2, ...)
// with a linear constant-variance model.
class TkRunHudsonTest : public tktest::TempDir {
 protected:
  struct Model {
    int cohort = 0, k = 0;
    double sse = 0.0;
    std::string knots;
  };
  struct Run {
    std::string said;               // standard error of tk-run
    std::vector<Model> models;      // the dump's model lines
    std::map<int, std::string> errors;  // cohort -> the dump's error message
  };

  // series[c] = the responses of cohort c + 1, years 2001 on.
  Run RunOn(const std::vector<std::vector<double>>& series, const std::string& options) {
    std::ostringstream data;
    data << "Cohort\tYear\tRate\n";
    for (size_t c = 0; c < series.size(); ++c)
      for (size_t i = 0; i < series[c].size(); ++i)
        data << c + 1 << "\t" << 2001 + i << "\t" << std::setprecision(17) << series[c][i] << "\n";
    tktest::WriteFileBytes(PathOf("h.txt"), data.str());
    const std::string ini = PathOf("h.ini");
    tktest::WriteFileBytes(ini,
                           "[Datafile Options]\nDatafile name=h.txt\nFile format=UNIX\nField delimiter=tab\n"
                           "Missing character=period\nFields with delimiter in quotes=false\n"
                           "Variable names included=true\n\n[Variables]\nVar1Name=Cohort\nVar1Type=by-var\n"
                           "Var2Name=Year\nVar2Type=independent variable\nVar3Name=Age-Adjusted Rate\n"
                           "Var3Type=dependent variable\n\n[Session Options]\nhet error=constant variance\n"
                           "model=linear\n" +
                               options);
    Run run;
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", PathOf("h.kno"), "--quiet", "--threads", "3"}, err), TkRun::kExitOk)
        << err.str();
    run.said = err.str();
    std::ostringstream dump;
    OutputFileDump::Write(PathOf("h.kno").c_str(), dump);
    std::istringstream in(dump.str());
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
      if (f.size() >= 6 && f[0] == "model")
        run.models.push_back({std::stoi(f[1]), std::stoi(f[3]), std::stod(f[5]), f.size() > 9 ? f[9] : ""});
      if (f.size() >= 4 && f[0] == "error") run.errors[std::stoi(f[1])] = f[3];
    }
    return run;
  }
};

double Hinge(int x, int a, int b) {
  return 10.0 + x - 3.0 * std::max(0, x - a) + 4.0 * std::max(0, x - b);
}

// Noise-free hinges with trendknots on observations that bound two
// minimum-size segments: Hudson's method ends where the grid search does
// (SSE 0), not above it (it gave 8.081 at 3 and 7, and 4.546 at 6 and 10).
TEST_F(TkRunHudsonTest, HudsonsMethodNeverEndsAboveTheGridSearch) {
  std::vector<std::vector<double>> series(2);
  for (int x = 1; x <= 12; ++x) {
    series[0].push_back(Hinge(x, 3, 6));
    series[1].push_back(Hinge(x, 7, 10));
  }
  const std::string k2 = "minimum trendknots=2\nmaximum trendknots=2\n";
  const Run grid = RunOn(series, k2 + "method=grid\n");
  const Run hudson = RunOn(series, k2 + "method=hudsons\n");
  ASSERT_EQ(grid.models.size(), 2u);
  ASSERT_EQ(hudson.models.size(), 2u);
  const char* knots[] = {"2003,2006", "2007,2010"};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(testing::Message() << "cohort " << c);
    EXPECT_LE(hudson.models[c].sse, grid.models[c].sse);
    EXPECT_NEAR(hudson.models[c].sse, 0.0, 1e-12);
    EXPECT_EQ(hudson.models[c].knots, knots[c]);
    EXPECT_EQ(grid.models[c].knots, knots[c]);
  }
}

// Short series: a cohort the observations rule (K + (K - 1) B + 2E) admits
// gets every model from 0 to the maximum; a shorter one is reported as not
// analysed with the observations it needs, and the other cohorts of the
// run are still analysed. Hudson's method stopped the run on them
// ("Partition(8,8) is out of bounds.", "No admissible placement of 4
// trendknots on a grid of 15 points.").
TEST_F(TkRunHudsonTest, ShortSeriesGetTheGridSearchsTreatment) {
  const std::vector<int> sizes = {7, 8, 9, 10, 11, 12, 17, 18, 19, 20, 21};
  std::vector<std::vector<double>> series;
  for (size_t c = 0; c < sizes.size(); ++c) {
    series.emplace_back();
    for (int x = 1; x <= sizes[c]; ++x) series.back().push_back(Hinge(x, 3, 6) + 0.3 * std::sin(1.7 * x + c));
  }
  for (const int maxK : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "maximum " << maxK);
    const int needed = maxK + (maxK - 1) * 2 + 2 * 2;
    const Run run = RunOn(series, "method=hudsons\nminimum trendknots=0\nmaximum trendknots=" +
                                      std::to_string(maxK) + "\nmodel selection method=bic\n");
    std::map<int, int> models;
    for (const Model& m : run.models) ++models[m.cohort];
    for (size_t c = 0; c < sizes.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "n = " << sizes[c]);
      const int cohort = static_cast<int>(c);
      if (sizes[c] >= needed) {
        EXPECT_EQ(models[cohort], maxK + 1);
        EXPECT_EQ(run.errors.count(cohort), 0u);
      } else {
        EXPECT_EQ(models[cohort], 0);
        const std::string says = "Cohort " + std::to_string(cohort) + " (" + std::to_string(cohort + 1) +
                                 ") was not analysed: Too few observations to fit the specified model. Minimum "
                                 "observations required: " +
                                 std::to_string(needed) + ".";
        EXPECT_NE(run.said.find(says), std::string::npos) << run.said;
      }
    }
  }
}

}  // namespace
